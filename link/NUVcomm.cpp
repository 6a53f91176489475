#include "link/NUVcomm.h"

#include <iostream>
#include <thread>

#include "link/PosixSerialLine.h"
#include "protocol/NUVmessages.h"
#include "protocol/NumberText.h"
#include "protocol/PacketFramer.h"
#include "protocol/Registry.h"

namespace nuv {
namespace {

constexpr int kOpenAttempts = 2;
constexpr std::chrono::seconds kOpenRetryPause{1};

}  // namespace

std::string describeRequest(const NUVPacket& packet, std::uint8_t destination) {
  return std::string(packet.name()) + " to hub " + std::to_string(destination);
}

NUVcomm::NUVcomm(std::unique_ptr<SerialLine> line, NUVComPorts ports)
    : NUVProcessor(line ? std::move(line) : std::make_unique<PosixSerialLine>()),
      ports_(std::move(ports)) {}

void NUVcomm::setFixedPort(std::string path) { fixedPort_ = std::move(path); }

std::vector<comPort> NUVcomm::listPorts() { return ports_.listPorts(); }

void NUVcomm::openActivePort() {
  for (int attempt = 1; !NUVProcessor->isOpen(); ++attempt) {
    try {
      if (fixedPort_) {
        portName_ = *fixedPort_;
      } else {
        const auto hubPorts = listPorts();
        if (hubPorts.empty()) throw SerialError("no hub port found among the USB serial ports");
        portName_ = hubPorts.front().getName();
      }
      NUVProcessor->open(portName_);
    } catch (const SerialError& error) {
      std::cout << "Serial port error: " << error.what() << " retrying..." << std::endl;
      if (attempt == kOpenAttempts) return;
      std::this_thread::sleep_for(kOpenRetryPause);
    }
  }
}

void NUVcomm::closeActivePort() { NUVProcessor->close(); }

bool NUVcomm::isOpen() const { return NUVProcessor->isOpen(); }

void NUVcomm::cancelExchanges() {
  cancelled_ = true;
  NUVProcessor->interruptWait();
}

void NUVcomm::resumeExchanges() { cancelled_ = false; }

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

bool NUVcomm::checkResponse(const NUVPacket& received, const NUVPacket& sent) {
  if (received.type() == Discovery_RSP::kType) return true;
  const RegistryRow* row = findRow(sent.type());
  const bool expectedType = row == nullptr || !row->response || received.type() == *row->response ||
                            received.type() == NACK::kType;
  return expectedType && received.header.refNum == sent.header.msgNum.toInt();
}

// One call of sendAndReceive: transmissions, waiting, framing and answer matching.
class NUVcomm::Exchange {
 public:
  Exchange(NUVcomm& comm, NUVPacket& packet, std::uint8_t destination)
      : comm_(comm),
        line_(*comm.NUVProcessor),
        packet_(packet),
        destination_(destination),
        discovery_(packet.type() == Discovery::kType),
        expectedAnswer_(expectedAnswerOf(packet)),
        framer_(longestAnswerLength()) {}

  ExchangeResult run() {
    // Whatever waits in the input belongs to an earlier exchange.
    line_.discardInput();
    if (comm_.cancelled_) return finish();
    transmit();
    for (;;) {
      if (comm_.cancelled_) return finish();
      const auto now = line_.now();
      if (framer_.inPacket() && now >= lastByte_ + kByteGap) {
        framer_.reset();  // the rest of that answer never came
        corruptSeen_ = true;
      }
      if (corruptSeen_ && !framer_.inPacket() && now >= lastByte_ + kByteGap) {
        // The burst is over and it held nothing usable: the hub did answer, so
        // retransmitting would not help.
        return finish();
      }
      if (now >= windowEnd_) {
        if (!gathered_.empty()) return finish();
        if (++silentTransmissions_ > MaxRetries) return finish();
        transmit();
        continue;
      }
      auto wakeUp = windowEnd_;
      if (framer_.inPacket() || corruptSeen_) wakeUp = std::min(wakeUp, lastByte_ + kByteGap);
      const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(wakeUp - now);
      if (!line_.waitReadable(timeout)) continue;
      const auto bytes = line_.readAvailable();
      lastByte_ = line_.now();
      for (const auto byte : bytes) {
        if (auto frame = framer_.push(byte)) {
          if (auto answer = take(*frame)) return ExchangeResult::answer(std::move(answer));
        }
      }
    }
  }

 private:
  static std::optional<std::uint16_t> expectedAnswerOf(const NUVPacket& packet) {
    const RegistryRow* row = findRow(packet.type());
    return row != nullptr ? row->response : std::nullopt;
  }

  void transmit() {
    packet_.header.destination = destination_;
    packet_.header.msgNum = nextMsgNum_;
    sentNumbers_.push_back(nextMsgNum_++);
    const auto bytes = packet_.getPacketData();
    if (comm_.enablePrinting) {
      std::cout << "--> " << packet_.name() << " :: " << toHexText(bytes, "") << std::endl;
    }
    line_.write(bytes);
    windowEnd_ = line_.now() + kAnswerWait;
  }

  // Handles one complete frame; returns the answer that ends the exchange, if it is one.
  std::unique_ptr<NUVPacket> take(const std::vector<std::uint8_t>& frame) {
    const auto [good, received, computed] = checkPacket(frame);
    if (!good) {
      std::cout << "Invalid ChkSum:  " << int{received} << " == " << int{computed} << std::endl;
      corruptSeen_ = true;
      return nullptr;
    }
    std::unique_ptr<NUVPacket> answer;
    try {
      answer = processPacket(frame);
    } catch (const DecodeError& error) {
      std::cout << "Dropped undecodable packet: " << error.what() << std::endl;
      corruptSeen_ = true;
      return nullptr;
    }
    if (!accepts(*answer)) {
      std::cout << "Dropped unexpected answer: " << answer->name() << " (refNum "
                << answer->header.refNum.toString() << ") to "
                << describeRequest(packet_, destination_) << std::endl;
      return nullptr;
    }
    if (comm_.enablePrinting) {
      std::cout << "<-- " << answer->name() << " :: " << toHexText(frame, "") << std::endl;
    }
    if (!discovery_) return answer;
    gathered_.push_back(std::move(answer));
    windowEnd_ = lastByte_ + kDiscoveryWait;
    return nullptr;
  }

  [[nodiscard]] bool accepts(const NUVPacket& answer) const {
    if (discovery_) return answer.type() == Discovery_RSP::kType;
    const auto refNum = answer.header.refNum.toInt();
    const bool ours =
        std::find(sentNumbers_.begin(), sentNumbers_.end(), refNum) != sentNumbers_.end();
    const bool expectedType =
        !expectedAnswer_ || answer.type() == *expectedAnswer_ || answer.type() == NACK::kType;
    return ours && expectedType;
  }

  ExchangeResult finish() {
    if (gathered_.empty()) return ExchangeResult::silence();
    return ExchangeResult::answers(std::move(gathered_));
  }

  NUVcomm& comm_;
  SerialLine& line_;
  NUVPacket& packet_;
  const std::uint8_t destination_;
  const bool discovery_;
  const std::optional<std::uint16_t> expectedAnswer_;
  PacketFramer framer_;
  int nextMsgNum_ = 0;
  std::vector<std::int64_t> sentNumbers_;
  int silentTransmissions_ = 0;
  SerialLine::Clock::time_point windowEnd_;
  SerialLine::Clock::time_point lastByte_;
  bool corruptSeen_ = false;
  std::vector<std::unique_ptr<NUVPacket>> gathered_;
};

ExchangeResult NUVcomm::sendAndReceive(NUVPacket& packet, std::uint8_t destination) {
  auto result = [&] {
    try {
      return Exchange(*this, packet, destination).run();
    } catch (const SerialError& error) {
      NUVProcessor->close();
      return ExchangeResult::serialFault(error.what());
    }
  }();
  lastOutcome_ = {result.kind(),
                  result.packet() != nullptr ? result.packet()->type() : std::uint16_t{0}};
  return result;
}

}  // namespace nuv
