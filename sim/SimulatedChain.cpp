/*
 * Plays a chain of hubs behind a pseudo-terminal, with one thread doing all the reading and
 * writing. Client bytes go through receive to answer, which lets the addressed hubs handle each
 * request and stores the encoded answers in scheduled_ by due time. releaseDueAnswers moves the
 * due ones to output_, and flushOutput writes as much as the terminal takes. mutex_ guards the
 * hubs and fault settings, which other threads change through the setters; the serving thread uses
 * the two queues without it.
 */
#include "sim/SimulatedChain.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"
#include "sim/AnalogReadings.h"
#include "sim/AnswerEncoding.h"

namespace nuv::sim {
namespace {

constexpr std::uint8_t kBroadcast = 255;
// Lets the log show a destination even for a frame that does not decode.
constexpr std::size_t kDestinationOffset = 4;

// How often the serving thread looks for a client that died holding the pseudo-terminal.
constexpr std::chrono::nanoseconds kExclusivityCheck = std::chrono::milliseconds(100);

// Splits the wait because tv_nsec must stay below one second: 1.25 s becomes {1, 250000000}.
timespec toTimespec(std::chrono::nanoseconds wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((wait - seconds).count())};
}

}  // namespace

SimulatedChain::SimulatedChain(std::vector<HubConfig> hubs, ChainOptions options)
    : options_(options),
      wireLog_(options.jsonLog),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      faultRandom_(options.seed),
      reader_(longestPacketLength()) {
  if (hubs.empty()) throw std::invalid_argument("a chain needs at least one hub");
  if (!wake_.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
  hubs_.reserve(hubs.size());
  for (const auto& config : hubs) hubs_.emplace_back(config);
  // Started last, since serve() uses the other members at once, and a throw above then leaves no
  // running thread behind.
  thread_ = std::thread([this] { serve(); });
}

// The thread must be joined before the members it uses go away; destroying a joinable std::thread
// would also end the program.
SimulatedChain::~SimulatedChain() { stopServing(); }

double SimulatedChain::secondsSinceStart(Clock::time_point time) const {
  return std::chrono::duration<double>(time - start_).count();
}

std::vector<std::uint8_t> SimulatedChain::hubAddresses() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> addresses;
  for (const auto& hub : hubs_) addresses.push_back(hub.address());
  return addresses;
}

// Callers hold mutex_ during the call and for as long as they use the returned reference.
SimulatedHub& SimulatedChain::hubAt(std::uint8_t address) {
  const auto it = std::find_if(hubs_.begin(), hubs_.end(), [address](const SimulatedHub& hub) {
    return hub.address() == address;
  });
  if (it == hubs_.end())
    throw std::out_of_range("no simulated hub at address " + std::to_string(address));
  return *it;
}

void SimulatedChain::withHub(std::uint8_t address,
                             const std::function<void(SimulatedHub&)>& visit) {
  const std::lock_guard lock(mutex_);
  SimulatedHub& hub = hubAt(address);
  // Brings the hub up to the present, so that visit sees current values. The lock is held
  // throughout, so a slow visit also holds up the answers.
  hub.advanceTo(secondsSinceStart(Clock::now()));
  visit(hub);
}

void SimulatedChain::setSilent(std::uint8_t address, bool silent) {
  const std::lock_guard lock(mutex_);
  // Applies from the next request handled; answers already scheduled still go out.
  hubAt(address).faults.silent = silent;
}

void SimulatedChain::setKeepsSettings(std::uint8_t address, bool keeps) {
  const std::lock_guard lock(mutex_);
  hubAt(address).faults.keepsSettings = keeps;
}

void SimulatedChain::setAnswerDelay(std::uint8_t address, std::chrono::milliseconds delay) {
  const std::lock_guard lock(mutex_);
  hubAt(address).faults.answerDelay = delay;
}

void SimulatedChain::setCorruptChecksums(std::uint8_t address, bool corrupt) {
  const std::lock_guard lock(mutex_);
  hubAt(address).faults.corruptChecksums = corrupt;
}

void SimulatedChain::setRefused(std::uint8_t address, std::uint16_t packetType, bool refused) {
  if (refused) {
    Refusal everyRequest;
    everyRequest.type = packetType;
    addRefusal(address, everyRequest);
    return;
  }
  const std::lock_guard lock(mutex_);
  // Drops every refusal of the type, including those limited to a field value that addRefusal
  // added, and repeated ones.
  std::erase_if(hubAt(address).faults.refusals,
                [packetType](const Refusal& refusal) { return refusal.type == packetType; });
}

void SimulatedChain::addRefusal(std::uint8_t address, Refusal refusal) {
  const RegistryRow* row = findRow(refusal.type);
  if (row == nullptr) {
    throw std::invalid_argument("no packet type " + std::to_string(refusal.type));
  }
  // A throwaway packet of the type serves to look up the field, so a misspelt name fails here in
  // the caller.
  if (!refusal.field.empty() && row->makePacket()->payloadRecord().find(refusal.field) == nullptr) {
    throw std::invalid_argument(std::string(row->name) + " has no field \"" + refusal.field + "\"");
  }
  const std::lock_guard lock(mutex_);
  hubAt(address).faults.refusals.push_back(std::move(refusal));
}

void SimulatedChain::setMotorFault(std::uint8_t address, std::uint8_t motor,
                                   MotorChannel::Fault fault) {
  const std::lock_guard lock(mutex_);
  SimulatedHub& hub = hubAt(address);
  // Up to now the motor ran as it was.
  hub.advanceTo(secondsSinceStart(Clock::now()));
  // at() throws std::out_of_range for a motor number of 4 or more.
  hub.state().motors.at(motor).fault = fault;
}

void SimulatedChain::setFixedReading(std::uint8_t address, std::uint8_t channel,
                                     std::uint16_t reading) {
  if (channel >= kAdcChannelCount) {
    throw std::out_of_range("ADC channel " + std::to_string(channel) + " does not exist");
  }
  const std::lock_guard lock(mutex_);
  hubAt(address).state().fixedReadings[channel] = reading;
}

void SimulatedChain::removeImu(std::uint8_t address) {
  const std::lock_guard lock(mutex_);
  hubAt(address).state().i2c[kImuBus].detach(chipAddress(ChipKind::Imu));
}

void SimulatedChain::setNoiseBetweenPackets(bool noise) {
  const std::lock_guard lock(mutex_);
  noise_ = noise;
}

void SimulatedChain::setAnswerLoss(double fraction) {
  const std::lock_guard lock(mutex_);
  answerLoss_ = fraction;
}

void SimulatedChain::setCollisions(double probability) {
  const std::lock_guard lock(mutex_);
  collisions_ = probability;
}

void SimulatedChain::pullCable() {
  // Comes before the lock: the serving thread takes mutex_ too, so joining it while holding the
  // lock could wait forever. It also comes before the close, because that thread uses pty_ without
  // locking.
  stopServing();
  const std::lock_guard lock(mutex_);
  pty_.close();
  cablePulled_ = true;
}

bool SimulatedChain::cablePulled() const {
  const std::lock_guard lock(mutex_);
  return cablePulled_;
}

void SimulatedChain::stopServing() {
  // Makes a second call harmless, as when the destructor runs after pullCable.
  if (!thread_.joinable()) return;
  stopping_ = true;
  const std::uint64_t one = 1;
  // Makes the eventfd readable, which ends a waiting ppoll at once. stopping_ is set before this,
  // so the woken thread sees it.
  [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
  thread_.join();
}

void SimulatedChain::serve() {
  while (!stopping_) {
    // POLLOUT is asked for only with output pending; a writable terminal would otherwise end every
    // wait immediately.
    const short events = static_cast<short>(POLLIN | (output_.empty() ? 0 : POLLOUT));
    std::array<pollfd, 2> fds{{{pty_.masterFd(), events, 0}, {wake_.get(), POLLIN, 0}}};
    // At the latest after kExclusivityCheck, for a client that died holding the slave.
    auto wait = kExclusivityCheck;
    if (!scheduled_.empty()) {
      // An answer due in 30 ms gives a 30 ms wait, one due in 400 ms gives 100 ms, and an overdue
      // one gives zero.
      wait = std::clamp(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            scheduled_.begin()->first - Clock::now()),
                        std::chrono::nanoseconds::zero(), wait);
    }
    const timespec timeout = toTimespec(wait);
    pty_.releaseStaleExclusivity();
    if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (stopping_) return;
    // With a slave descriptor held open, a hang-up or error means the pty is unusable.
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
    const auto now = Clock::now();
    // All steps share one `now`, so a first answer without delay is due, and written, in the same
    // pass that read its request.
    if ((fds[0].revents & POLLIN) != 0) receive(now);
    releaseDueAnswers(now);
    flushOutput();
  }
}

void SimulatedChain::receive(Clock::time_point now) {
  std::array<std::uint8_t, 4096> buffer{};
  const ssize_t count = ::read(pty_.masterFd(), buffer.data(), buffer.size());
  // Covers a read that finds nothing as well as a failed one; the next poll decides how to go on.
  if (count <= 0) return;
  const std::span bytes(buffer.data(), static_cast<std::size_t>(count));
  // Bytes for which this returns true never reach the packet reader.
  if (serveBootLoader(bytes)) return;
  for (const auto& frame : reader_.feed(bytes)) answer(frame, now);
}

void SimulatedChain::answer(const PacketStream::Frame& frame, Clock::time_point now) {
  const double t = secondsSinceStart(now);
  WireRecord record;
  record.t = t;
  record.bytes = frame.bytes;
  record.name = "?";
  record.destination = frame.bytes[kDestinationOffset];
  record.checksumOk = frame.checksumOk;
  std::unique_ptr<NUVPacket> request;
  try {
    request = decodePacket(frame.bytes);
    record.name = request->name();
  } catch (const DecodeError&) {
    // Logged as "?" and not answered.
  }
  // Logged before the checks below, so frames with a bad checksum or unknown content appear too.
  wireLog_.add(std::move(record));
  if (!frame.checksumOk || request == nullptr) return;

  const std::lock_guard lock(mutex_);
  const auto destination = static_cast<std::uint8_t>(request->header.destination.toInt());
  // Discovery reaches every hub that is not silent; other packets reach only a hub whose own
  // address matches.
  const bool discovery = destination == kBroadcast && request->type() == Discovery::kType;
  int answered = 0;
  std::optional<decltype(scheduled_)::iterator> previous;
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  for (auto& hub : hubs_) {
    if (hub.faults.silent || !(discovery || hub.address() == destination)) continue;
    auto answerPacket = hub.handle(*request, t);
    auto bytes = encodeAnswer(*answerPacket);
    // Flipping every bit guarantees a value different from the right checksum.
    if (hub.faults.corruptChecksums) bytes.back() ^= 0xFF;
    // With no delay, three hubs answering a Discovery are due at now, now + spacing and now + 2 *
    // spacing. A silent hub takes no slot, but a lost answer does, since it is counted before the
    // loss is drawn.
    const auto due = now + hub.faults.answerDelay + answered * options_.answerSpacing;
    ++answered;
    // Draws lie in [0, 1), so a fraction of 0 loses nothing and 1 loses every answer.
    if (chance(faultRandom_) < answerLoss_) continue;
    if (previous && chance(faultRandom_) < collisions_) {
      // This answer starts in the middle of the previous one.
      auto& earlier = (*previous)->second;
      // A 10-byte answer is split after byte 5 and this one goes in between. Both leave at the
      // earlier due time, and a further answer may collide with the merged bytes again.
      earlier.insert(earlier.begin() + static_cast<std::ptrdiff_t>(earlier.size() / 2),
                     bytes.begin(), bytes.end());
      continue;
    }
    previous = scheduled_.emplace(due, std::move(bytes));
  }
}

void SimulatedChain::releaseDueAnswers(Clock::time_point now) {
  bool noise = false;
  {
    // Copies the flag so that the loop below runs without the lock.
    const std::lock_guard lock(mutex_);
    noise = noise_;
  }
  while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
    if (noise) {
      std::uniform_int_distribution<int> count(1, 8);
      std::uniform_int_distribution<int> junk(0, 254);
      for (int k = count(noiseRandom_); k > 0; --k) {
        const int byte = junk(noiseRandom_);
        // Skips the first frame byte so that junk can't look like the start of a packet: were that
        // byte 10, a draw of 9 stays 9 and 10 becomes 11, which is why draws end at 254.
        output_.push_back(static_cast<std::uint8_t>(byte >= kFrameBytes[0] ? byte + 1 : byte));
      }
    }
    const auto& bytes = scheduled_.begin()->second;
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    scheduled_.erase(scheduled_.begin());
  }
}

void SimulatedChain::flushOutput() {
  if (output_.empty()) return;
  const ssize_t written = ::write(pty_.masterFd(), output_.data(), output_.size());
  // A partial write keeps the rest in order: 100 of 300 bytes written leaves 200 for the next
  // pass. A failed write keeps everything.
  if (written > 0) output_.erase(output_.begin(), output_.begin() + written);
}

}  // namespace nuv::sim
