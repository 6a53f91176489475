/*
 * Plays the hubs at the far end of a scripted line: the line hands each written packet to
 * answer(), which decodes it, builds the reply its registry row names and delivers that back with
 * a delay. The public members are consulted at each command, so a test can change the hubs'
 * behaviour between exchanges. The line's own log of writes is the record that sent() decodes anew
 * on each call.
 */
#include "tests/support/FakeHub.h"

#include <chrono>
#include <iomanip>

#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"
#include "tests/support/HubPackets.h"

namespace nuv::test {
namespace {

constexpr std::size_t kPayloadStart = 10;  // frame (2) and header (8)

}  // namespace

FakeHub::FakeHub(NUVComPorts ports) {
  auto line = std::make_unique<ScriptedLine>(
      [this](ScriptedLine& l, const Bytes& written) { answer(l, written); });
  // Taken before ownership moves into the exchange object; the line must therefore not be used
  // after that object is gone.
  line_ = line.get();
  owned_ = std::make_unique<NUVcomm>(std::move(line), std::move(ports));
  comm_ = owned_.get();
}

void FakeHub::answer(ScriptedLine& line, const Bytes& written) {
  if (silent) return;
  const auto command = decodePacket(written);
  if (command->type() == Discovery::kType) {
    auto delay = std::chrono::milliseconds{0};
    // Answers are spaced 5 ms apart, the first at 5 ms and the second at 10 ms; a silent address
    // takes up no slot.
    for (const auto& [address, parent] : discoveryAnswers) {
      if (silentAddresses.contains(address)) continue;
      Discovery_RSP reply;
      reply.payload.parent = parent;
      line.deliver(answerBytes(reply, address, msgNumOf(written)),
                   delay += std::chrono::milliseconds{5});
    }
    return;
  }
  const auto expected = findRow(command->type())->response;
  if (!expected || silentAddresses.contains(written.at(4))) return;
  if (ignores && ignores(*command)) return;
  const bool nack = nackTypes.contains(command->type());
  auto reply = findRow(nack ? NACK::kType : *expected)->makePacket();
  // A NACKed command never reaches fill, so state a test keeps there stays as if the command was
  // not carried out. reshape below sees NACKs as well.
  if (fill && !nack) fill(*reply, *command);
  auto bytes = answerBytes(*reply, written.at(4), msgNumOf(written));
  if (reshape) reshape(bytes);
  line.deliver(bytes, answerDelay ? answerDelay(*command) : std::chrono::milliseconds{0});
}

std::vector<FakeHub::Sent> FakeHub::sent() const {
  std::vector<Sent> result;
  const auto& written = line_->written();
  // Starts at the mark forget() left; the log itself is not shortened.
  for (std::size_t k = forgotten_; k < written.size(); ++k) {
    const auto& bytes = written[k].bytes;
    result.push_back({bytes.at(4), std::string(decodePacket(bytes)->name()),
                      Bytes(bytes.begin() + kPayloadStart, bytes.end() - 1)});
  }
  return result;
}

std::vector<std::string> FakeHub::sentNames() const {
  std::vector<std::string> names;
  for (const auto& s : sent()) names.push_back(s.name);
  return names;
}

void PrintTo(const FakeHub::Sent& sent, std::ostream* out) {
  *out << sent.name << " to " << sent.destination << " [" << std::hex << std::setfill('0');
  // As an int, since a std::uint8_t would print as a character.
  for (const auto byte : sent.payload) *out << ' ' << std::setw(2) << int{byte};
  *out << " ]" << std::dec;
}

void FakeHub::forget() { forgotten_ = line_->written().size(); }

}  // namespace nuv::test
