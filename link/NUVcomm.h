#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "link/ExchangeResult.h"
#include "link/NUVComPorts.h"
#include "link/SerialLine.h"
#include "protocol/LEDPattern.h"
#include "protocol/NUVBytes.h"
#include "protocol/NUVPacket.h"

namespace nuv {

// "GetADC to hub 2": how errors and traces name an exchange.
std::string describeRequest(const NUVPacket& packet, std::uint8_t destination);

// Owns the serial port to the hubs and runs exchanges: one packet out, one answer
// back, retransmitted on silence. Also offers one operation per hub-wide command.
//
// Not thread-safe: one thread at a time may use an instance, except for
// cancelExchanges(), which any thread may call.
class NUVcomm {
 public:
  static constexpr int MaxRetries = 3;
  static constexpr std::chrono::milliseconds kAnswerWait{1000};
  // Longest gap allowed between two bytes of one answer.
  static constexpr std::chrono::milliseconds kByteGap{30};
  // After each Discovery answer, how long to wait for the next hub's.
  static constexpr std::chrono::milliseconds kDiscoveryWait{2000};
  static constexpr std::uint8_t kBroadcast = 255;

  explicit NUVcomm(std::unique_ptr<SerialLine> line = nullptr, NUVComPorts ports = NUVComPorts());

  // Use this device instead of looking for the hub port among the USB serial ports.
  void setFixedPort(std::string path);
  // The hub ports after a fresh enumeration.
  [[nodiscard]] std::vector<comPort> listPorts();
  // Opens the hub port (the fixed one, or the first hub port found) unless it is open.
  // Two attempts, one second apart; failures are printed. Afterwards isOpen() tells.
  void openActivePort();
  void closeActivePort();
  [[nodiscard]] bool isOpen() const;
  // The device of the last opening; kept after the port is closed.
  [[nodiscard]] const std::string& portName() const { return portName_; }

  // One exchange with the hub at `destination`. Sets the packet's destination and
  // message number on every transmission.
  ExchangeResult sendAndReceive(NUVPacket& packet, std::uint8_t destination);

  // Runs one exchange and returns `read(payload)` of its answer as an `Answer`;
  // throws LinkError when the exchange brought no such answer.
  template <class Answer, class Read>
  auto ask(NUVPacket& message, std::uint8_t destination, Read read) {
    const auto result = sendAndReceive(message, destination);
    return read(result.expect<Answer>(describeRequest(message, destination)).payload);
  }

  // Cuts the exchange in flight short and makes every later one end at once, as
  // silence, until resumeExchanges(). Safe to call from any thread (an emergency stop).
  void cancelExchanges();
  void resumeExchanges();

  // Whether the last byte is the checksum of the others: (good, received, computed).
  static std::tuple<bool, std::uint8_t, std::uint8_t> checkPacket(
      std::span<const std::uint8_t> incomingPacket);
  // Decodes a whole packet with a good checksum into its message class.
  static std::unique_ptr<NUVPacket> processPacket(std::span<const std::uint8_t> incomingPacket);
  // Whether `received` is the answer that `sent` expects: the registry's expected
  // type (or NACK) carrying the sent message number, or any Discovery answer.
  static bool checkResponse(const NUVPacket& received, const NUVPacket& sent);

  // How the most recent exchange ended, for callers of operations that drop the
  // result (setters): its kind and, for an answer, the answer's packet type.
  struct Outcome {
    ExchangeResult::Kind kind = ExchangeResult::Kind::Silence;
    std::uint16_t answerType = 0;
  };
  [[nodiscard]] const Outcome& lastOutcome() const { return lastOutcome_; }

  // Exchange trace: every transmission and every accepted answer printed with its bytes.
  bool enablePrinting = false;

  // Hub-wide commands. Operations returning a field throw LinkError when the answer
  // has no such field; those returning nothing ignore the outcome.
  NUVBytes getModuleStatus(std::uint8_t destination);
  ExchangeResult keepAlive(std::uint8_t destination);
  void failSafe(std::uint8_t destination);
  void setNewModuleAddress(std::uint8_t destination, std::uint8_t moduleAddress);
  std::pair<NUVBytes, NUVBytes> queryInterface(std::uint8_t destination,
                                               std::string_view interfaceName);
  void setModuleLEDColor(std::uint8_t destination, std::uint8_t redPower, std::uint8_t greenPower,
                         std::uint8_t bluePower);
  std::tuple<NUVBytes, NUVBytes, NUVBytes> getModuleLEDColor(std::uint8_t destination);
  void setModuleLEDPattern(std::uint8_t destination, const LEDPattern& stepArray);
  ExchangeResult getModuleLEDPattern(std::uint8_t destination);
  void debugLogLevel(std::uint8_t destination, std::uint8_t groupNumber,
                     std::uint8_t verbosityLevel);
  ExchangeResult getBulkInputData(std::uint8_t destination);
  void phoneChargeControl(std::uint8_t destination, std::uint8_t enable);
  NUVBytes phoneChargeQuery(std::uint8_t destination);
  void injectDataLogHint(std::uint8_t destination, std::uint8_t length, std::string_view hintText);
  NUVBytes readVersionString(std::uint8_t destination);
  ExchangeResult getBulkMotorData(std::uint8_t destination);
  ExchangeResult getBulkADCData(std::uint8_t destination);
  ExchangeResult getBulkI2CData(std::uint8_t destination);
  ExchangeResult getBulkServoData(std::uint8_t destination);

 private:
  class Exchange;

  std::unique_ptr<SerialLine> NUVProcessor;
  NUVComPorts ports_;
  std::optional<std::string> fixedPort_;
  std::string portName_;
  std::atomic<bool> cancelled_{false};
  Outcome lastOutcome_;
};

}  // namespace nuv
