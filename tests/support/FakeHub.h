#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/NUVcomm.h"
#include "protocol/NUVPacket.h"
#include "tests/support/ScriptedLine.h"

namespace nuv::test {

// Hubs behind a scripted line: every command is answered at once by the hub it is
// addressed to, with the answer its type expects (ACK or its own response), unless
// the hubs are silent or the command's type is set to be NACKed.
class FakeHub {
 public:
  // Fills the answer to a command. Sees every command, so it can keep state too.
  using Fill = std::function<void(NUVPacket& answer, const NUVPacket& command)>;

  // One transmission as the hubs received it.
  struct Sent {
    int destination;
    std::string name;
    Bytes payload;

    friend bool operator==(const Sent&, const Sent&) = default;
    friend void PrintTo(const Sent& sent, std::ostream* out);
  };

  // `ports`: the serial ports the engine lists (the computer's own unless given).
  explicit FakeHub(NUVComPorts ports = NUVComPorts());

  [[nodiscard]] NUVcomm& comm() { return *comm_; }
  // Hands the exchange object to an owner that outlives this use of it (a console's
  // session); comm() still reaches it.
  [[nodiscard]] std::unique_ptr<NUVcomm> releaseComm() { return std::move(owned_); }
  [[nodiscard]] ScriptedLine& line() { return *line_; }

  // Every transmission since the last forget(), in order.
  [[nodiscard]] std::vector<Sent> sent() const;
  [[nodiscard]] std::vector<std::string> sentNames() const;
  void forget();

  Fill fill;
  // Rewrites the bytes of every answer just before it is sent.
  std::function<void(Bytes& answer)> reshape;
  // How late the answer to a command arrives (at once when unset).
  std::function<std::chrono::milliseconds(const NUVPacket& command)> answerDelay;
  bool silent = false;
  // Hubs that neither act nor answer, Discovery included, while the others do.
  std::set<int> silentAddresses;
  std::set<std::uint16_t> nackTypes;
  // Commands the hubs neither act on nor answer (a lost packet), when it says so.
  std::function<bool(const NUVPacket& command)> ignores;
  // (address, parent) of the hubs that answer a Discovery, in order of their answers.
  std::vector<std::pair<int, int>> discoveryAnswers;

 private:
  void answer(ScriptedLine& line, const Bytes& written);

  ScriptedLine* line_;
  std::unique_ptr<NUVcomm> owned_;
  NUVcomm* comm_;
  std::size_t forgotten_ = 0;
};

// A Fill that sets the payload of answers of one type and leaves the others alone.
template <class Answer, class Set>
FakeHub::Fill answering(Set set) {
  return [set](NUVPacket& answer, const NUVPacket&) {
    if (auto* typed = dynamic_cast<Answer*>(&answer)) set(typed->payload);
  };
}

// Bytes of a 16-bit value, least significant first.
inline Bytes le16(int value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

}  // namespace nuv::test
