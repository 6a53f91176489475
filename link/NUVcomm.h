#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "link/ExchangeResult.h"
#include "link/KeepAliveGuard.h"
#include "link/LinkEvent.h"
#include "link/LinkHealth.h"
#include "link/NUVComPorts.h"
#include "link/SerialLine.h"
#include "protocol/LEDPattern.h"
#include "protocol/NUVBytes.h"
#include "protocol/NUVPacket.h"

namespace nuv {

// "GetADC to hub 2": how errors and traces name an exchange.
std::string describeRequest(const NUVPacket& packet, std::uint8_t destination);

// How many times an exchange transmits and how long it waits for an answer each time.
struct ExchangePolicy {
  // Unset: four transmissions to a hub that answers, one to a hub known not to answer
  // (so a silent hub does not hold everyone else for four seconds an exchange).
  std::optional<int> transmissions;
  std::chrono::milliseconds answerWait{1000};
  // After each Discovery answer, how long to wait for the next hub's.
  std::chrono::milliseconds discoveryWait{2000};
};

// Where the engine's diagnostic lines go ("Invalid ChkSum: ...", "Serial port error: ...",
// the exchange trace). By default they are printed on standard output.
using DiagnosticSink = std::function<void(const std::string& line)>;

// Owns the serial port to the hubs and runs exchanges: one packet out, one answer
// back, retransmitted on silence. Also offers one operation per hub-wide command, keeps
// per hub how its exchanges went (linkHealth()) and keeps the guarded hubs alive
// (guardHubs()) through long commands.
//
// Not thread-safe: one thread at a time may use an instance, except for
// cancelExchanges() and cancelCurrentExchange(), which any thread may call.
class NUVcomm {
 public:
  static constexpr int MaxRetries = 3;
  static constexpr std::chrono::milliseconds kAnswerWait{1000};
  // Longest gap allowed between two bytes of one answer.
  static constexpr std::chrono::milliseconds kByteGap{30};
  static constexpr std::uint8_t kBroadcast = 255;
  // How often the guard keeps a hub alive unless told otherwise.
  static constexpr std::chrono::milliseconds kKeepAliveInterval = KeepAliveGuard::kDefaultInterval;
  // How long a guard's keep-alive waits for its ACK (it goes out once). This wait, and
  // every policy's answerWait and discoveryWait, are stretched on a slow link
  // (stretchedWait()).
  static constexpr std::chrono::milliseconds kGuardAnswerWait{50};
  // How far a guarded hub's keep-alive may slip behind its interval: before an exchange
  // it waits this much longer (so a caller keeping the hubs alive on its own cadence is
  // not doubled), and an exchange's wait makes way for it only once its own answer is
  // this late.
  static constexpr std::chrono::milliseconds kGuardSlack{50};

  explicit NUVcomm(std::unique_ptr<SerialLine> line = nullptr, NUVComPorts ports = NUVComPorts());

  // Use this device instead of looking for the hub port among the USB serial ports: a
  // serial device, or a network port's URL (NetworkPortName.h).
  void setFixedPort(std::string path);
  // Back to looking for the hub port among the USB serial ports.
  void clearFixedPort() { fixedPort_.reset(); }
  [[nodiscard]] const std::optional<std::string>& fixedPort() const { return fixedPort_; }
  // The hub ports after a fresh enumeration.
  [[nodiscard]] std::vector<comPort> listPorts();
  // Opens the hub port (the fixed one, or the first hub port found) unless it is open.
  // Two attempts, one second apart (one when another program holds the port); failures are
  // printed. Afterwards isOpen() tells, and lastOpenFailure() why not.
  void openActivePort();
  // Why the last openActivePort() left the port closed.
  struct OpenFailure {
    bool noHubPort = false;  // no USB serial port is a hub's
    std::string reason;      // the serial-port error (a refused permission names the fix)
    bool inUse = false;      // another program holds the port (PortInUseError); nothing was sent
  };
  [[nodiscard]] const std::optional<OpenFailure>& lastOpenFailure() const { return openFailure_; }
  void closeActivePort();
  [[nodiscard]] bool isOpen() const;
  // The device of the last opening, a network port as displayPortName() shows it (without
  // its files); kept after the port is closed.
  [[nodiscard]] const std::string& portName() const { return portName_; }
  // The USB serial number of the bridge behind portName(), from a fresh enumeration of the
  // serial ports; "" for a port without one (a pty, a network port) or when the ports cannot
  // be listed.
  [[nodiscard]] std::string bridgeSerial();

  // One exchange with the hub at `destination`. Sets the packet's destination and
  // message number on every transmission.
  ExchangeResult sendAndReceive(NUVPacket& packet, std::uint8_t destination);

  // One request of sendEachOnce(): the packet, which gets its destination and message
  // number there, and the hub it goes to.
  struct Request {
    NUVPacket* packet = nullptr;
    std::uint8_t destination = 0;
  };
  // Many exchanges at the cost of one round trip: sends every request once, back to back,
  // without waiting for answers, then collects their answers until each has come or the
  // policy's answerWait (stretchedWait()) has passed since the last transmission. One
  // result per request, in order: its answer, or silence (there is no retransmission),
  // cancelled or a serial fault as from sendAndReceive(). Each request counts as one
  // exchange in linkHealth(). Guarded hubs overdue are kept alive first, as before an
  // exchange; the wait for the answers does not make way for keep-alives, so it is for
  // short waits. Not for Discovery nor the broadcast address (std::invalid_argument).
  std::vector<ExchangeResult> sendEachOnce(std::span<const Request> requests);

  // Runs one exchange and returns `read(payload)` of its answer as an `Answer`;
  // throws LinkError when the exchange brought no such answer.
  template <class Answer, class Read>
  auto ask(NUVPacket& message, std::uint8_t destination, Read read) {
    const auto result = sendAndReceive(message, destination);
    return read(result.expect<Answer>(describeRequest(message, destination)).payload);
  }

  // Exchanges in this scope follow `policy`; the previous policy returns when the
  // returned guard goes.
  class PolicyScope {
   public:
    PolicyScope(NUVcomm& comm, ExchangePolicy policy);
    ~PolicyScope();
    PolicyScope(const PolicyScope&) = delete;
    PolicyScope& operator=(const PolicyScope&) = delete;

   private:
    NUVcomm& comm_;
    ExchangePolicy previous_;
  };
  [[nodiscard]] const ExchangePolicy& policy() const { return policy_; }

  // Cuts the exchange in flight short and makes every later one end at once, as
  // cancelled, until resumeExchanges(). Safe to call from any thread (an emergency stop).
  void cancelExchanges();
  void resumeExchanges();
  // Cuts only the exchange in flight (or else the next one) short, as cancelled. Safe
  // to call from any thread (more urgent work is waiting).
  void cancelCurrentExchange();
  // Withdraws a cancelCurrentExchange() that no exchange has taken yet.
  void clearCurrentCancellation() { cancelCurrent_ = false; }

  // The keep-alive guard. From now on each hub in `hubs` gets a KeepAlive whenever it was
  // sent no packet for `interval`, as soon as the line is free: during pause(), while an
  // exchange waits for an answer that is kGuardSlack late (the hub waited on too, once its
  // answer is kGuardSlack later than its usual round trip), and before an exchange once
  // the hub is kGuardSlack overdue. Such a keep-alive goes out once and waits
  // kGuardAnswerWait at most, so a silent hub holds nothing up; it counts in neither
  // linkHealth() nor lastOutcome(). Replaces the hubs guarded before. closeActivePort()
  // and clearGuard() end the guard.
  void guardHubs(std::vector<std::uint8_t> hubs,
                 std::chrono::milliseconds interval = kKeepAliveInterval);
  void clearGuard() { guard_.clear(); }
  [[nodiscard]] const std::vector<std::uint8_t>& guardedHubs() const { return guard_.hubs(); }

  // Guards one more hub for the life of the scope (at the guard's interval); a hub
  // guarded already stays guarded afterwards.
  class GuardedHub {
   public:
    GuardedHub(NUVcomm& comm, std::uint8_t hub);
    ~GuardedHub();
    GuardedHub(const GuardedHub&) = delete;
    GuardedHub& operator=(const GuardedHub&) = delete;

   private:
    NUVcomm& comm_;
    std::uint8_t hub_;
    bool added_;
  };

  // How a pause() ended.
  enum class PauseEnd {
    Elapsed,
    Cancelled,    // as an exchange would be: cancelExchanges(), cancelCurrentExchange()
    SerialFault,  // the port failed, or was not open; it is closed
  };
  // Waits `duration` on the line's clock, keeping the guarded hubs alive meanwhile: what
  // long commands do instead of sleeping. Ends at once when cancelled, like an exchange.
  // Bytes that arrive meanwhile answer nobody and are dropped.
  [[nodiscard]] PauseEnd pause(std::chrono::milliseconds duration);
  // pause(), throwing LinkError (Cancelled or SerialFault) when the pause was cut short;
  // `during` names the wait for the error ("the motor run").
  void pauseOrThrow(std::chrono::milliseconds duration, const std::string& during);

  void setDiagnostics(DiagnosticSink sink);
  // Every packet sent and received from now on goes to `observer` too (a traffic view, a
  // log); nothing when empty.
  void setObserver(LinkObserver observer);
  // Prints one diagnostic line through the sink.
  void diagnose(const std::string& line) const;

  // The link's own round trip: the fastest of the recent answers from any hub since the
  // port was opened, so a hub that takes its time over a command does not count (a direct
  // cable: well under a millisecond; a network port: the network's round trip too);
  // nothing before the first answer.
  [[nodiscard]] std::optional<std::chrono::microseconds> linkRoundTrip() const {
    return linkRoundTrips_.fastest();
  }
  // How long to wait for an answer that `wait` was asked for, on this link: never less than
  // kStretchFactor link round trips plus kStretchMargin, so a hub that answers is not
  // retransmitted to, nor given up on, before its answer can arrive. Exchanges whose wait
  // this made longer count in their hub's stretchedWaits.
  [[nodiscard]] std::chrono::milliseconds stretchedWait(std::chrono::milliseconds wait) const;
  static constexpr int kStretchFactor = 2;
  static constexpr std::chrono::milliseconds kStretchMargin{20};

  // How the exchanges with each hub went since the last resetLinkHealth(); hubs never
  // addressed are not listed and count as answering.
  [[nodiscard]] const std::map<std::uint8_t, HubLinkHealth>& linkHealth() const { return health_; }
  [[nodiscard]] bool isAnswering(std::uint8_t address) const;
  void resetLinkHealth() { health_.clear(); }

  // Whether the last byte is the checksum of the others: (good, received, computed).
  static std::tuple<bool, std::uint8_t, std::uint8_t> checkPacket(
      std::span<const std::uint8_t> incomingPacket);
  // Decodes a whole packet with a good checksum into its message class.
  static std::unique_ptr<NUVPacket> processPacket(std::span<const std::uint8_t> incomingPacket);
  // Whether `received` is the answer that `sent` expects: the registry's expected
  // type (or NACK) from the hub it went to, carrying the sent message number, or any
  // Discovery answer. A NACK is reported through the diagnostic sink with its code.
  bool checkResponse(const NUVPacket& received, NUVPacket& sent) const;

  // How the most recent exchange ended, for callers of operations that drop the
  // result (setters): its kind, how often the packet went out and, for an answer, the
  // answer's packet type and, for a NACK, its code.
  struct Outcome {
    ExchangeResult::Kind kind = ExchangeResult::Kind::Silence;
    int transmissions = 0;
    std::uint16_t answerType = 0;
    std::optional<int> nackCode;
  };
  [[nodiscard]] const Outcome& lastOutcome() const { return lastOutcome_; }
  // What lastOutcome() says after an exchange that ended with `result`.
  [[nodiscard]] static Outcome outcomeOf(const ExchangeResult& result);

  // Exchange trace: every transmission and every accepted answer printed, with its bytes,
  // through the diagnostic sink.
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

  // Sends a KeepAlive to every guarded hub but `except` that is due (KeepAliveGuard::due),
  // answering hubs first. False when one was cancelled: the caller ends as cancelled too.
  // A SerialError of the line passes through.
  bool keepGuardedHubsAlive(std::optional<std::uint8_t> except, std::chrono::milliseconds overdue);

  std::unique_ptr<SerialLine> NUVProcessor;
  NUVComPorts ports_;
  std::optional<std::string> fixedPort_;
  std::string portName_;
  std::optional<OpenFailure> openFailure_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> cancelCurrent_{false};
  ExchangePolicy policy_;
  DiagnosticSink diagnostics_;
  LinkObserver observer_;
  std::map<std::uint8_t, HubLinkHealth> health_;
  RoundTripWindow linkRoundTrips_;  // of every hub's answers since the port was opened
  Exchange* waiting_ = nullptr;     // the exchange whose wait the guard's keep-alives interrupt
  Outcome lastOutcome_;
  KeepAliveGuard guard_;
  // The message number of the next transmission. It runs on from one exchange to the next
  // (wrapping at 256), so an answer that comes late to an earlier exchange never refers to
  // a transmission of a later one and is dropped there.
  std::uint8_t nextMsgNum_ = 0;
};

}  // namespace nuv
