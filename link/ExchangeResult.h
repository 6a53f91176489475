#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/LinkError.h"
#include "protocol/NUVPacket.h"

namespace nuv {

// The outcome of one exchange: a decoded answer, the list of Discovery answers,
// silence (no good answer: "true"), a serial fault that closed the port ("false"), or
// cancelled (an emergency stop or more urgent work cut it short; nothing is known of
// the hub).
class ExchangeResult {
 public:
  enum class Kind { Answer, Answers, Silence, SerialFault, Cancelled };

  static ExchangeResult answer(std::unique_ptr<NUVPacket> packet);
  static ExchangeResult answers(std::vector<std::unique_ptr<NUVPacket>> packets);
  static ExchangeResult silence();
  static ExchangeResult serialFault(std::string reason);
  static ExchangeResult cancelled();

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool isSilence() const { return kind_ == Kind::Silence; }
  [[nodiscard]] bool isSerialFault() const { return kind_ == Kind::SerialFault; }
  [[nodiscard]] bool isCancelled() const { return kind_ == Kind::Cancelled; }
  // How many times the packet went out. More than one means the hub may have carried
  // it out more than once: a retransmission crosses a late answer.
  [[nodiscard]] int transmissions() const { return transmissions_; }
  void setTransmissions(int count) { transmissions_ = count; }
  // The decoded answer, or nullptr.
  [[nodiscard]] NUVPacket* packet() const { return packet_.get(); }
  // The Discovery answers in order of arrival (empty unless kind() is Answers).
  [[nodiscard]] const std::vector<std::unique_ptr<NUVPacket>>& packets() const { return packets_; }
  [[nodiscard]] const std::string& serialFaultReason() const { return faultReason_; }

  // The answer as the given message class, or nullptr.
  template <class Message>
  [[nodiscard]] Message* as() const {
    return dynamic_cast<Message*>(packet_.get());
  }
  // The answer as the given message class; throws LinkError naming what came instead.
  // `request` describes the exchange for the error text ("GetADC to hub 2").
  template <class Message>
  Message& expect(const std::string& request) const {
    if (auto* message = as<Message>()) return *message;
    throw failure(request);
  }

 private:
  ExchangeResult(Kind kind) : kind_(kind) {}
  [[nodiscard]] LinkError failure(const std::string& request) const;

  Kind kind_;
  std::unique_ptr<NUVPacket> packet_;
  std::vector<std::unique_ptr<NUVPacket>> packets_;
  std::string faultReason_;
  int transmissions_ = 0;
};

}  // namespace nuv
