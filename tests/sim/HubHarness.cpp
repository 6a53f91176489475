/*
 * Passes requests to a simulated hub and hands back its answers, taking both directions through
 * their encoded bytes. The I2C helpers build on send(): a read is started with one packet, and its
 * data is fetched with a separate status query. Failed expectations are reported to the running
 * test without stopping it.
 */
#include "HubHarness.h"

#include <gtest/gtest.h>

#include "protocol/Registry.h"
#include "sim/AnswerEncoding.h"

namespace nuv::sim::test {

HubHarness::HubHarness(const HubConfig& config) : hub(config) {}

const NUVPacket& HubHarness::send(NUVPacket& request, double now) {
  // The destination has to be set before encoding, since the checksum covers it.
  request.header.destination = hub.address();
  const auto received = decodePacket(request.getPacketData());
  auto answer = hub.handle(*received, now);
  lastAnswerBytes_ = encodeAnswer(*answer);
  // The header's length counts the whole frame, including the trailing checksum byte.
  EXPECT_EQ(lastAnswerBytes_.size(), static_cast<std::size_t>(answer->header.length.toInt()));
  const Bytes body(lastAnswerBytes_.begin(), lastAnswerBytes_.end() - 1);
  EXPECT_EQ(checksum(body), lastAnswerBytes_.back());
  // The vector holds pointers, so returned references stay valid when it grows.
  answers_.push_back(decodePacket(lastAnswerBytes_));
  return *answers_.back();
}

void HubHarness::i2cWrite(std::uint8_t bus, std::uint8_t address, const Bytes& bytes, double now) {
  const auto& answer = send<I2CWriteMultipleBytes>(
      [&](I2CWriteMultipleBytes_Payload& p) {
        p.i2cChannel = bus;
        p.slaveAddress = address;
        p.numBytes = bytes.size();
        p.bytesToWrite.setBytes(bytes);
      },
      now);
  EXPECT_NE(as<ACK>(answer), nullptr);
}

Bytes HubHarness::i2cRead(std::uint8_t bus, std::uint8_t address, std::size_t count, double now) {
  const auto& started = send<I2CReadMultipleBytes>(
      [&](I2CReadMultipleBytes_Payload& p) {
        p.i2cChannel = bus;
        p.slaveAddress = address;
        p.numBytes = count;
      },
      now);
  EXPECT_NE(as<ACK>(started), nullptr);
  const auto& status =
      send<I2CReadStatusQuery>([&](I2CReadStatusQuery_Payload& p) { p.i2cChannel = bus; }, now);
  const auto* answer = as<I2CReadStatusQuery_RSP>(status);
  if (answer == nullptr) {
    ADD_FAILURE() << "no read status answer";
    return {};
  }
  const auto data = answer->payload.payloadBytes.wireForm();
  // byteRead trims the data, because an answer to a failed read still carries one filler byte.
  return {data.begin(),
          data.begin() + static_cast<std::ptrdiff_t>(answer->payload.byteRead.toInt())};
}

Bytes HubHarness::readRegisters(std::uint8_t bus, std::uint8_t address, std::uint8_t reg,
                                std::size_t count, double now) {
  // A write of one byte just sets the register index, from which the read then continues.
  i2cWrite(bus, address, {reg}, now);
  return i2cRead(bus, address, count, now);
}

}  // namespace nuv::sim::test
