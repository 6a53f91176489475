#include "link/NUVcomm.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "link/HubPortLine.h"
#include "link/NetworkPortName.h"
#include "protocol/NUVmessages.h"
#include "protocol/NumberText.h"
#include "protocol/PacketStream.h"
#include "protocol/Registry.h"

namespace nuv {
namespace {

constexpr int kOpenAttempts = 2;
constexpr std::chrono::seconds kOpenRetryPause{1};

void printOnStandardOutput(const std::string& line) { std::cout << line << std::endl; }

// The answer rule: a Discovery answer answers a Discovery; anything else must come
// from the hub addressed, be of the registry's expected type (or a NACK) and refer to
// one of the message numbers sent.
bool answerMatches(const NUVPacket& answer, std::uint16_t sentType, std::uint8_t destination,
                   std::span<const std::int64_t> sentNumbers) {
  // A Discovery type on either side decides alone; source and refNum are not looked at, since
  // several hubs may answer.
  if (sentType == Discovery::kType || answer.type() == Discovery_RSP::kType) {
    return sentType == Discovery::kType && answer.type() == Discovery_RSP::kType;
  }
  if (destination != NUVcomm::kBroadcast && answer.header.source != destination) return false;
  const RegistryRow* row = findRow(sentType);
  // A request without a registry row or a listed response accepts any type, and the other checks
  // decide.
  const bool expectedType = row == nullptr || !row->response || answer.type() == *row->response ||
                            answer.type() == NACK::kType;
  const auto refNum = answer.header.refNum.toInt();
  return expectedType &&
         std::find(sentNumbers.begin(), sentNumbers.end(), refNum) != sentNumbers.end();
}

std::string nackReport(const NACK& nack, const NUVPacket& refused, std::uint8_t destination,
                       std::span<const std::uint8_t> refusedBytes) {
  return "NACK code " + nack.payload.nackCode.toString() + " from hub " +
         std::to_string(destination) + ": " + std::string(refused.name()) +
         " :: " + toHexText(refusedBytes, "");
}

}  // namespace

std::string describeRequest(const NUVPacket& packet, std::uint8_t destination) {
  return std::string(packet.name()) + " to hub " + std::to_string(destination);
}

NUVcomm::NUVcomm(std::unique_ptr<SerialLine> line, NUVComPorts ports)
    : NUVProcessor(line ? std::move(line) : std::make_unique<HubPortLine>()),
      ports_(std::move(ports)),
      diagnostics_(printOnStandardOutput) {}

void NUVcomm::setFixedPort(std::string path) { fixedPort_ = std::move(path); }

std::vector<comPort> NUVcomm::listPorts() { return ports_.listPorts(); }

std::string NUVcomm::bridgeSerial() {
  if (portName_.empty()) return "";
  try {
    ports_.populateSerialPorts();
  } catch (const std::exception&) {
    return "";
  }
  for (const auto& port : ports_.serialPorts()) {
    if (port.getName() == portName_) return port.getSN();
  }
  return "";
}

void NUVcomm::openActivePort() {
  openFailure_.reset();
  for (int attempt = 1; !NUVProcessor->isOpen(); ++attempt) {
    bool noHubPort = false;
    try {
      std::string name;
      if (fixedPort_) {
        name = *fixedPort_;
      } else {
        const auto hubPorts = listPorts();
        noHubPort = hubPorts.empty();
        if (noHubPort) throw SerialError("no hub port found among the USB serial ports");
        name = hubPorts.front().getName();
      }
      portName_ = displayPortName(name);
      NUVProcessor->open(name);
      linkRoundTrips_ = {};
      openFailure_.reset();
    } catch (const PortInUseError& error) {
      // Another program holds the port: a second later it most likely still does. The
      // caller reports lastOpenFailure().
      openFailure_ = OpenFailure{false, error.what(), true};
      return;
    } catch (const SerialError& error) {
      openFailure_ = OpenFailure{noHubPort, error.what()};
      diagnose("Serial port error: " + std::string(error.what()) + " retrying...");
      if (attempt == kOpenAttempts) return;
      std::this_thread::sleep_for(kOpenRetryPause);
    }
  }
}

void NUVcomm::closeActivePort() {
  NUVProcessor->close();
  // Without this, hubs guarded before the close would still be sent keep-alives after the port is
  // opened again.
  guard_.clear();
}

bool NUVcomm::isOpen() const { return NUVProcessor->isOpen(); }

// Scopes nest: each restores the policy it found, so they must end in the reverse order of their
// creation.
NUVcomm::PolicyScope::PolicyScope(NUVcomm& comm, ExchangePolicy policy)
    : comm_(comm), previous_(std::exchange(comm.policy_, policy)) {}

NUVcomm::PolicyScope::~PolicyScope() { comm_.policy_ = previous_; }

void NUVcomm::cancelExchanges() {
  // Set before the wait is interrupted, so the loop that wakes finds it. It stays set and ends
  // every exchange and pause until resumeExchanges.
  cancelled_ = true;
  NUVProcessor->interruptWait();
}

void NUVcomm::resumeExchanges() {
  cancelled_ = false;
  cancelCurrent_ = false;
}

void NUVcomm::cancelCurrentExchange() {
  // Taken by the first exchange or pause that looks, which resets it. With none running it waits
  // and cancels the next one, unless resumeExchanges clears it first.
  cancelCurrent_ = true;
  NUVProcessor->interruptWait();
}

void NUVcomm::guardHubs(std::vector<std::uint8_t> hubs, std::chrono::milliseconds interval) {
  guard_.guard(std::move(hubs), interval, NUVProcessor->now());
}

NUVcomm::GuardedHub::GuardedHub(NUVcomm& comm, std::uint8_t hub)
    : comm_(comm), hub_(hub), added_(comm.guard_.add(hub, comm.NUVProcessor->now())) {}

NUVcomm::GuardedHub::~GuardedHub() {
  // A hub that was guarded before this scope began stays guarded.
  if (added_) comm_.guard_.remove(hub_);
}

// Each round checks cancellation, sends the keep-alives due and only then looks at the time, so
// even a pause of 0 sends them.
NUVcomm::PauseEnd NUVcomm::pause(std::chrono::milliseconds duration) {
  SerialLine& line = *NUVProcessor;
  try {
    const auto end = line.now() + duration;
    for (;;) {
      if (cancelled_ || cancelCurrent_.exchange(false)) return PauseEnd::Cancelled;
      if (!keepGuardedHubsAlive(std::nullopt, {})) return PauseEnd::Cancelled;
      const auto now = line.now();
      if (now >= end) return PauseEnd::Elapsed;
      const auto wakeUp = std::min(end, guard_.nextDue(std::nullopt).value_or(end));
      // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the time is reached; the
      // max below covers a hub already due.
      const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(wakeUp - now);
      // A late answer would only wake the wait again.
      if (line.waitReadable(std::max(timeout, std::chrono::milliseconds{0}))) line.readAvailable();
    }
  } catch (const SerialError& error) {
    line.close();
    diagnose("Serial port error: " + std::string(error.what()));
    return PauseEnd::SerialFault;
  }
}

void NUVcomm::pauseOrThrow(std::chrono::milliseconds duration, const std::string& during) {
  switch (pause(duration)) {
    case PauseEnd::Elapsed:
      return;
    case PauseEnd::Cancelled:
      throw LinkError(LinkError::Reason::Cancelled, during + " was cancelled");
    case PauseEnd::SerialFault:
      throw LinkError(LinkError::Reason::SerialFault, "serial port error during " + during);
  }
}

void NUVcomm::setDiagnostics(DiagnosticSink sink) { diagnostics_ = std::move(sink); }

void NUVcomm::setObserver(LinkObserver observer) { observer_ = std::move(observer); }

void NUVcomm::diagnose(const std::string& line) const {
  if (diagnostics_) diagnostics_(line);
}

std::chrono::milliseconds NUVcomm::stretchedWait(std::chrono::milliseconds wait) const {
  const auto roundTrip = linkRoundTrip();
  if (!roundTrip) return wait;
  const auto needed =
      std::chrono::ceil<std::chrono::milliseconds>(kStretchFactor * *roundTrip) + kStretchMargin;
  return std::max(wait, needed);
}

bool NUVcomm::isAnswering(std::uint8_t address) const {
  // A hub without a record counts as answering, so unless the policy says otherwise its first
  // exchange gets the full number of transmissions.
  const auto it = health_.find(address);
  return it == health_.end() || it->second.answering;
}

std::tuple<bool, std::uint8_t, std::uint8_t> NUVcomm::checkPacket(
    std::span<const std::uint8_t> incomingPacket) {
  if (incomingPacket.empty()) return {false, 0, 0};
  const std::uint8_t received = incomingPacket.back();
  const std::uint8_t computed = checksum(incomingPacket.first(incomingPacket.size() - 1));
  return {received == computed, received, computed};
}

std::unique_ptr<NUVPacket> NUVcomm::processPacket(std::span<const std::uint8_t> incomingPacket) {
  return decodePacket(incomingPacket);
}

bool NUVcomm::checkResponse(const NUVPacket& received, NUVPacket& sent) const {
  const auto destination = static_cast<std::uint8_t>(sent.header.destination.toInt());
  // Only the number now in the header counts; an Exchange also accepts answers to its earlier
  // transmissions.
  const std::int64_t sentNumber = sent.header.msgNum.toInt();
  if (!answerMatches(received, sent.type(), destination, {&sentNumber, 1})) return false;
  if (const auto* nack = dynamic_cast<const NACK*>(&received)) {
    diagnose(nackReport(*nack, sent, destination, sent.getPacketData()));
  }
  return true;
}

// One call of sendAndReceive: transmissions, waiting, framing and answer matching.
class NUVcomm::Exchange {
 public:
  // `keepsHubsAlive`: the exchange makes way for the guard's keep-alives (which are
  // exchanges that do not).
  Exchange(NUVcomm& comm, NUVPacket& packet, std::uint8_t destination, bool keepsHubsAlive = true)
      : comm_(comm),
        line_(*comm.NUVProcessor),
        packet_(packet),
        destination_(destination),
        discovery_(packet.type() == Discovery::kType),
        transmissions_(comm.policy_.transmissions.value_or(
            discovery_ || comm.isAnswering(destination) ? MaxRetries + 1 : 1)),
        answerWait_(comm.stretchedWait(comm.policy_.answerWait)),
        stretched_(answerWait_ > comm.policy_.answerWait),
        keepsHubsAlive_(keepsHubsAlive && !discovery_ && destination != kBroadcast),
        discoveryWait_(comm.stretchedWait(comm.policy_.discoveryWait)),
        stream_(longestAnswerLength()),
        outer_(comm.waiting_) {}

  ExchangeResult run() {
    // Whatever waits in the input belongs to an earlier exchange, or to the one whose wait
    // this keep-alive interrupts.
    if (outer_ == nullptr) line_.discardInput();
    if (cancelled()) return ExchangeResult::cancelled();
    if (keepsHubsAlive_ && !comm_.keepGuardedHubsAlive(destination_, kGuardSlack)) {
      return ExchangeResult::cancelled();
    }
    transmit();
    for (;;) {
      if (cancelled()) return ExchangeResult::cancelled();
      const auto now = line_.now();
      const bool quiet = now >= lastByte_ + kByteGap;
      if (stream_.inPacket() && quiet) {
        // The rest of that frame never came: it was a false start, or cut off.
        noteCorruption();
        if (auto answer = takeFirst(stream_.endOfBurst())) {
          return ExchangeResult::answer(std::move(answer));
        }
      }
      if (corruptSeen_ && quiet && !discovery_) {
        // The burst is over and it held nothing usable: the hub did answer, so
        // retransmitting would not help.
        return finish();
      }
      // Before the guard's keep-alives: they may take longer than the guard's interval (a
      // slow link stretches their wait), and must not hold this wait open for ever.
      if (now >= windowEnd_) {
        if (!moreTransmissions()) return finish();
        transmit();
        continue;
      }
      if (guardDue()) {
        // The keep-alives hand over this exchange's answer if it comes meanwhile.
        comm_.waiting_ = this;
        const auto except = now >= answerOverdueAt() ? std::nullopt : std::optional(destination_);
        const bool kept = comm_.keepGuardedHubsAlive(except, {});
        comm_.waiting_ = nullptr;
        if (handedOver_) return ExchangeResult::answer(std::move(handedOver_));
        if (!kept) return ExchangeResult::cancelled();
        continue;
      }
      auto wakeUp = windowEnd_;
      if (stream_.inPacket() || (corruptSeen_ && !discovery_)) {
        wakeUp = std::min(wakeUp, lastByte_ + kByteGap);
      } else if (const auto due = guardWakeUp()) {
        wakeUp = std::min(wakeUp, *due);
      }
      const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(wakeUp - now);
      if (!line_.waitReadable(std::max(timeout, std::chrono::milliseconds{0}))) continue;
      const auto bytes = line_.readAvailable();
      lastByte_ = line_.now();
      bytesArrived_ += bytes.size();
      if (auto answer = takeFirst(stream_.feed(bytes))) {
        return ExchangeResult::answer(std::move(answer));
      }
    }
  }

  // What the exchange adds to the health of the hubs it met.
  void recordHealth(const ExchangeResult& result) {
    for (const auto& [source, count] : droppedFrom_) comm_.health_[source].droppedAnswers += count;
    if (discovery_ || destination_ == kBroadcast || result.isCancelled() ||
        result.isSerialFault()) {
      return;
    }
    HubLinkHealth& health = comm_.health_[destination_];
    ++health.exchanges;
    if (stretched_) ++health.stretchedWaits;
    health.retransmissions += static_cast<unsigned>(sentNumbers_.size() - 1);
    health.badChecksums += badChecksums_;
    if (result.packet() != nullptr) {
      health.answering = true;
      if (roundTrip_) health.addRoundTrip(*roundTrip_);
    } else {
      ++health.noAnswers;
      // Garbled bytes still mean someone is there; only a hub that sent nothing at all
      // (other hubs' answers aside) is taken as not answering.
      if (bytesArrived_ == othersBytes_) health.answering = false;
    }
  }

  [[nodiscard]] int transmissions() const { return static_cast<int>(sentNumbers_.size()); }

 private:
  // Reading cancelCurrent_ also resets it, so a true result must be acted on at once: a second
  // call would not see it again.
  [[nodiscard]] bool cancelled() const {
    return comm_.cancelled_ || comm_.cancelCurrent_.exchange(false);
  }

  // When a guarded hub's keep-alive may interrupt the wait for this answer: once the
  // hub is due and the answer is kGuardSlack late, between frames. An answer that comes
  // during the keep-alive is handed over to this exchange.
  // The hub waited on is kept alive too, as an answer wait is longer than the guard's
  // interval and a lost answer would leave it hearing nothing until the retransmission;
  // but only once its answer is overdue (answerOverdueAt()): before then a keep-alive
  // would cross that answer on its way, and its own answer would come late.
  [[nodiscard]] std::optional<SerialLine::Clock::time_point> guardWakeUp() const {
    if (!keepsHubsAlive_ || stream_.inPacket() || corruptSeen_) return std::nullopt;
    auto due = comm_.guard_.nextDue(destination_);
    if (const auto own = comm_.guard_.dueAt(destination_)) {
      const auto at = std::max(*own, answerOverdueAt());
      due = due ? std::min(*due, at) : at;
    }
    if (!due) return std::nullopt;
    return std::max(*due, sentAt_.back() + kGuardSlack);
  }
  // When the answer to the last transmission is later than the hub's usual round trip by
  // kGuardSlack (kGuardSlack late for a hub not yet heard).
  [[nodiscard]] SerialLine::Clock::time_point answerOverdueAt() const {
    std::chrono::microseconds usual{0};
    if (const auto health = comm_.health_.find(destination_); health != comm_.health_.end()) {
      usual = health->second.medianRoundTrip().value_or(usual);
    }
    return sentAt_.back() + usual + kGuardSlack;
  }
  [[nodiscard]] bool guardDue() const {
    const auto wakeUp = guardWakeUp();
    return wakeUp && line_.now() >= *wakeUp;
  }

  void report(LinkEvent::Kind kind, std::span<const std::uint8_t> bytes,
              const NUVPacket* packet = nullptr,
              std::optional<std::chrono::microseconds> roundTrip = std::nullopt) const {
    if (comm_.observer_) comm_.observer_({kind, bytes, packet, destination_, roundTrip});
  }

  void noteCorruption() {
    corruptSeen_ = true;
    corruptInRound_ = true;
  }

  [[nodiscard]] bool moreTransmissions() {
    if (discovery_) {
      // Answers that collided leave a hub unheard: one more round asks again.
      if (!gathered_.empty() && !corruptInRound_) return false;
      // Reset so that the next round is judged on its own bytes; transmissions_ still bounds the
      // rounds.
      corruptInRound_ = false;
    }
    return transmissions() < transmissions_;
  }

  void transmit() {
    // The header must be filled before getPacketData builds the bytes. Every transmission takes a
    // new number and the old ones stay valid: after 7 and 8, a late answer to 7 still matches.
    packet_.header.destination = destination_;
    packet_.header.msgNum = comm_.nextMsgNum_;
    sentNumbers_.push_back(comm_.nextMsgNum_++);
    const auto bytes = packet_.getPacketData();
    if (comm_.enablePrinting)
      comm_.diagnose("--> " + std::string(packet_.name()) + " :: " + toHexText(bytes, ""));
    line_.write(bytes);
    report(LinkEvent::Kind::Sent, bytes, &packet_);
    sentAt_.push_back(line_.now());
    // The request itself counts as the guard's packet to this hub, which puts off its next
    // keep-alive.
    comm_.guard_.noteSent(destination_, sentAt_.back());
    windowEnd_ = line_.now() + answerWait_;
  }

  // Handles frames in order up to the first that ends the exchange; returns that answer.
  std::unique_ptr<NUVPacket> takeFirst(const std::vector<PacketStream::Frame>& frames) {
    for (const auto& frame : frames) {
      if (auto answer = take(frame)) return answer;
    }
    return nullptr;
  }

  void noteOthersAnswer(const NUVPacket& answer, const std::vector<std::uint8_t>& bytes) {
    if (answer.header.source.toInt() != destination_) othersBytes_ += bytes.size();
  }

  // Handles one complete frame; returns the answer that ends the exchange, if it is one.
  std::unique_ptr<NUVPacket> take(const PacketStream::Frame& frame) {
    if (!frame.checksumOk) {
      const auto [good, received, computed] = checkPacket(frame.bytes);
      comm_.diagnose("Invalid ChkSum:  " + std::to_string(received) +
                     " == " + std::to_string(computed));
      report(LinkEvent::Kind::BadChecksum, frame.bytes);
      noteCorruption();
      ++badChecksums_;
      return nullptr;
    }
    std::unique_ptr<NUVPacket> answer;
    try {
      answer = processPacket(frame.bytes);
    } catch (const DecodeError& error) {
      comm_.diagnose("Dropped undecodable packet: " + std::string(error.what()));
      report(LinkEvent::Kind::Undecodable, frame.bytes);
      noteCorruption();
      return nullptr;
    }
    if (discovery_ && alreadyGathered(*answer)) return nullptr;  // it answered a retransmission
    if (!matches(*answer) && outer_ != nullptr && outer_->matches(*answer)) {
      noteOthersAnswer(*answer, frame.bytes);
      outer_->handedOver_ = outer_->accept(std::move(answer), frame.bytes, lastByte_);
      return nullptr;
    }
    if (!matches(*answer)) {
      const auto source = static_cast<std::uint8_t>(answer->header.source.toInt());
      comm_.diagnose("Dropped unexpected answer: " + std::string(answer->name()) + " (refNum " +
                     answer->header.refNum.toString() + ") from hub " + std::to_string(source) +
                     " to " + describeRequest(packet_, destination_));
      ++droppedFrom_[source];
      noteOthersAnswer(*answer, frame.bytes);
      report(LinkEvent::Kind::Dropped, frame.bytes, answer.get());
      return nullptr;
    }
    if (!discovery_) return accept(std::move(answer), frame.bytes, lastByte_);
    if (comm_.enablePrinting) {
      comm_.diagnose("<-- " + std::string(answer->name()) + " :: " + toHexText(frame.bytes, ""));
    }
    if (gathered_.empty()) {
      // The first hub answers Discovery at once: the link's round trip.
      comm_.linkRoundTrips_.add(
          std::chrono::duration_cast<std::chrono::microseconds>(lastByte_ - sentAt_.back()));
    }
    report(LinkEvent::Kind::Answer, frame.bytes, answer.get());
    gathered_.push_back(std::move(answer));
    windowEnd_ = lastByte_ + discoveryWait_;
    return nullptr;
  }

  // Whether `answer` answers this exchange.
  [[nodiscard]] bool matches(const NUVPacket& answer) const {
    return answerMatches(answer, packet_.type(), destination_, sentNumbers_);
  }

  // Takes the answer that ends this (non-Discovery) exchange, whose last byte came at
  // `at`: reports it, records its round trip and returns it.
  std::unique_ptr<NUVPacket> accept(std::unique_ptr<NUVPacket> answer,
                                    std::span<const std::uint8_t> bytes,
                                    SerialLine::Clock::time_point at) {
    if (comm_.enablePrinting) {
      comm_.diagnose("<-- " + std::string(answer->name()) + " :: " + toHexText(bytes, ""));
    }
    if (const auto* nack = dynamic_cast<const NACK*>(answer.get())) {
      comm_.diagnose(nackReport(*nack, packet_, destination_, packet_.getPacketData()));
    }
    const auto answered =
        std::find(sentNumbers_.begin(), sentNumbers_.end(), answer->header.refNum.toInt());
    roundTrip_ = std::chrono::duration_cast<std::chrono::microseconds>(
        at - sentAt_[static_cast<std::size_t>(answered - sentNumbers_.begin())]);
    comm_.linkRoundTrips_.add(*roundTrip_);
    report(LinkEvent::Kind::Answer, bytes, answer.get(), roundTrip_);
    return answer;
  }

  // Whether a hub that answered late, and so answered the retransmission too, is listed.
  [[nodiscard]] bool alreadyGathered(const NUVPacket& answer) const {
    return std::any_of(gathered_.begin(), gathered_.end(), [&](const auto& earlier) {
      return earlier->header.source == answer.header.source.toInt();
    });
  }

  // Only a Discovery fills gathered_, so any other exchange that gets here ends in silence, even
  // if garbled bytes came.
  ExchangeResult finish() {
    if (gathered_.empty()) return ExchangeResult::silence();
    return ExchangeResult::answers(std::move(gathered_));
  }

  NUVcomm& comm_;
  SerialLine& line_;
  NUVPacket& packet_;
  const std::uint8_t destination_;
  const bool discovery_;
  const int transmissions_;
  const std::chrono::milliseconds answerWait_;
  const bool stretched_;  // answerWait_ is longer than the policy's, for a slow link
  const bool keepsHubsAlive_;
  const std::chrono::milliseconds discoveryWait_;
  PacketStream stream_;
  std::vector<std::int64_t> sentNumbers_;
  std::vector<SerialLine::Clock::time_point> sentAt_;
  SerialLine::Clock::time_point windowEnd_;
  SerialLine::Clock::time_point lastByte_;
  bool corruptSeen_ = false;
  bool corruptInRound_ = false;
  std::size_t bytesArrived_ = 0;
  // Of those, the bytes of good answers from other hubs (a late answer to a keep-alive).
  std::size_t othersBytes_ = 0;
  unsigned badChecksums_ = 0;
  std::map<std::uint8_t, unsigned> droppedFrom_;
  std::optional<std::chrono::microseconds> roundTrip_;
  std::vector<std::unique_ptr<NUVPacket>> gathered_;
  // The exchange whose wait this keep-alive interrupts, and that exchange's answer when
  // one of its keep-alives received it.
  Exchange* const outer_;
  std::unique_ptr<NUVPacket> handedOver_;
};

// Exchange is used directly instead of sendAndReceive, so keep-alives leave health_ and
// lastOutcome_ alone. Silence or a NACK is ignored; a SerialError passes to the caller, which
// closes the line.
bool NUVcomm::keepGuardedHubsAlive(std::optional<std::uint8_t> except,
                                   std::chrono::milliseconds overdue) {
  auto due = guard_.due(NUVProcessor->now(), except, overdue);
  // A hub known not to answer costs the wait for its answer: the others go first.
  std::stable_partition(due.begin(), due.end(), [this](auto hub) { return isAnswering(hub); });
  for (const auto hub : due) {
    KeepAlive keepAlive;
    const PolicyScope once(*this, {1, kGuardAnswerWait});
    // The nested exchange may have used up cancelCurrent_, so the caller must learn of the
    // cancellation from this false. The last constructor argument keeps a keep-alive from serving
    // the guard in turn, which would recurse.
    if (Exchange(*this, keepAlive, hub, false).run().isCancelled()) return false;
  }
  return true;
}

ExchangeResult NUVcomm::sendAndReceive(NUVPacket& packet, std::uint8_t destination) {
  Exchange exchange(*this, packet, destination);
  auto result = [&] {
    try {
      return exchange.run();
    } catch (const SerialError& error) {
      NUVProcessor->close();
      return ExchangeResult::serialFault(error.what());
    }
  }();
  result.setTransmissions(exchange.transmissions());
  exchange.recordHealth(result);
  lastOutcome_ = outcomeOf(result);
  return result;
}

std::vector<ExchangeResult> NUVcomm::sendEachOnce(std::span<const Request> requests) {
  for (const auto& request : requests) {
    if (request.destination == kBroadcast || request.packet->type() == Discovery::kType) {
      throw std::invalid_argument("sendEachOnce() is for requests to one hub each");
    }
  }
  SerialLine& line = *NUVProcessor;
  std::vector<std::optional<ExchangeResult>> results(requests.size());
  std::vector<std::int64_t> numbers(requests.size());
  std::vector<SerialLine::Clock::time_point> sentAt(requests.size());
  std::size_t sent = 0;
  std::vector<std::optional<std::chrono::microseconds>> roundTrips(requests.size());
  std::map<std::uint8_t, bool> heardFrom;  // per hub: whether a good frame of it came
  bool corruptSeen = false;
  const auto report = [this](LinkEvent::Kind kind, std::span<const std::uint8_t> bytes,
                             const NUVPacket* packet, std::uint8_t destination,
                             std::optional<std::chrono::microseconds> roundTrip = {}) {
    if (observer_) observer_({kind, bytes, packet, destination, roundTrip});
  };
  // The answer `answer` (whose last byte came at `at`) is for the first request it matches.
  const auto take = [&](std::unique_ptr<NUVPacket> answer, std::span<const std::uint8_t> bytes,
                        SerialLine::Clock::time_point at) {
    const auto source = static_cast<std::uint8_t>(answer->header.source.toInt());
    heardFrom[source] = true;
    for (std::size_t k = 0; k < requests.size(); ++k) {
      const auto& request = requests[k];
      if (results[k] ||
          !answerMatches(*answer, request.packet->type(), request.destination, {&numbers[k], 1})) {
        continue;
      }
      if (enablePrinting)
        diagnose("<-- " + std::string(answer->name()) + " :: " + toHexText(bytes, ""));
      if (const auto* nack = dynamic_cast<const NACK*>(answer.get())) {
        diagnose(nackReport(*nack, *request.packet, request.destination,
                            request.packet->getPacketData()));
      }
      roundTrips[k] = std::chrono::duration_cast<std::chrono::microseconds>(at - sentAt[k]);
      linkRoundTrips_.add(*roundTrips[k]);
      report(LinkEvent::Kind::Answer, bytes, answer.get(), request.destination, roundTrips[k]);
      results[k] = ExchangeResult::answer(std::move(answer));
      return;
    }
    diagnose("Dropped unexpected answer: " + std::string(answer->name()) + " (refNum " +
             answer->header.refNum.toString() + ") from hub " + std::to_string(source));
    ++health_[source].droppedAnswers;
    report(LinkEvent::Kind::Dropped, bytes, answer.get(), source);
  };
  const auto isCancelled = [this] { return cancelled_ || cancelCurrent_.exchange(false); };
  const auto pending = [&] {
    return std::any_of(results.begin(), results.end(), [](const auto& r) { return !r; });
  };
  const auto fillPending = [&](const std::function<ExchangeResult()>& make) {
    for (auto& result : results) {
      if (!result) result = make();
    }
  };
  try {
    line.discardInput();
    if (isCancelled() || !keepGuardedHubsAlive(std::nullopt, kGuardSlack)) {
      fillPending(ExchangeResult::cancelled);
    }
    if (pending()) {
      for (std::size_t k = 0; k < requests.size(); ++k) {
        NUVPacket& packet = *requests[k].packet;
        packet.header.destination = requests[k].destination;
        packet.header.msgNum = nextMsgNum_;
        numbers[k] = nextMsgNum_++;
        const auto bytes = packet.getPacketData();
        if (enablePrinting)
          diagnose("--> " + std::string(packet.name()) + " :: " + toHexText(bytes, ""));
        line.write(bytes);
        report(LinkEvent::Kind::Sent, bytes, &packet, requests[k].destination);
        sentAt[k] = line.now();
        guard_.noteSent(requests[k].destination, sentAt[k]);
        ++sent;
      }
    }
    PacketStream stream(longestAnswerLength());
    const auto waitEnd = line.now() + stretchedWait(policy_.answerWait);
    // A frame under way at the end of the wait gets its bytes' time to complete, once:
    // bytes that keep coming (noise) do not hold the wait open.
    auto end = waitEnd;
    while (pending()) {
      if (isCancelled()) {
        fillPending(ExchangeResult::cancelled);
        break;
      }
      const auto now = line.now();
      if (now >= end) break;
      const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(end - now);
      if (!line.waitReadable(std::max(timeout, std::chrono::milliseconds{0}))) continue;
      const auto bytes = line.readAvailable();
      const auto at = line.now();
      auto frames = stream.feed(bytes);
      end = stream.inPacket() ? std::max(waitEnd, std::min(at + kByteGap, waitEnd + kByteGap))
                              : waitEnd;
      for (auto& frame : frames) {
        if (!frame.checksumOk) {
          const auto [good, received, computed] = checkPacket(frame.bytes);
          diagnose("Invalid ChkSum:  " + std::to_string(received) +
                   " == " + std::to_string(computed));
          report(LinkEvent::Kind::BadChecksum, frame.bytes, nullptr, 0);
          corruptSeen = true;
          continue;
        }
        try {
          take(processPacket(frame.bytes), frame.bytes, at);
        } catch (const DecodeError& error) {
          diagnose("Dropped undecodable packet: " + std::string(error.what()));
          report(LinkEvent::Kind::Undecodable, frame.bytes, nullptr, 0);
          corruptSeen = true;
        }
      }
    }
    fillPending(ExchangeResult::silence);
  } catch (const SerialError& error) {
    line.close();
    const std::string reason = error.what();
    fillPending([&] { return ExchangeResult::serialFault(reason); });
  }

  std::vector<ExchangeResult> done;
  for (std::size_t k = 0; k < requests.size(); ++k) {
    auto& result = *results[k];
    result.setTransmissions(k < sent ? 1 : 0);
    if (!result.isCancelled() && !result.isSerialFault()) {
      HubLinkHealth& health = health_[requests[k].destination];
      ++health.exchanges;
      if (stretchedWait(policy_.answerWait) > policy_.answerWait) ++health.stretchedWaits;
      if (result.packet() != nullptr) {
        health.answering = true;
        health.addRoundTrip(*roundTrips[k]);
      } else {
        ++health.noAnswers;
        // As for one exchange: garbled bytes may have been this hub's.
        if (!heardFrom[requests[k].destination] && !corruptSeen) health.answering = false;
      }
    }
    done.push_back(std::move(result));
  }
  if (!done.empty()) lastOutcome_ = outcomeOf(done.back());
  return done;
}

NUVcomm::Outcome NUVcomm::outcomeOf(const ExchangeResult& result) {
  Outcome outcome{result.kind(), result.transmissions(),
                  result.packet() != nullptr ? result.packet()->type() : std::uint16_t{0},
                  std::nullopt};
  if (const auto* nack = result.as<NACK>()) {
    outcome.nackCode = static_cast<int>(nack->payload.nackCode.toInt());
  }
  return outcome;
}

}  // namespace nuv
