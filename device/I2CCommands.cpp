// The hub's I2C commands: each builds one message and runs one exchange.

#include "device/I2CCommands.h"

#include <algorithm>
#include <array>

#include "protocol/NUVmessages.h"

namespace nuv {

// The hub's answer is dropped here. I2CDevice::writeByte takes the outcome from
// commObj.lastOutcome() right afterwards, so no other exchange may come between.
void i2cWriteSingleByte(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                        std::uint8_t slaveAddress, std::uint8_t byteToWrite) {
  I2CWriteSingleByte message;
  message.payload.i2cChannel = i2cChannel;
  message.payload.slaveAddress = slaveAddress;
  message.payload.byteToWrite = byteToWrite;
  commObj.sendAndReceive(message, destination);
}

void i2cWriteMultipleBytes(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                           std::uint8_t slaveAddress, std::uint8_t numBytes, UInt128 bytesToWrite) {
  // Only the bytes named go out; anything above them in the integer is dropped.
  std::array<std::uint8_t, sizeof(UInt128)> bytes{};
  // Capped at the 16 bytes of the integer, so the array is not overrun and the largest shift below
  // is 120 bits.
  const std::size_t count = std::min<std::size_t>(numBytes, bytes.size());
  for (std::size_t k = 0; k < count; ++k) {
    // The cast keeps the low 8 bits after the shift: 0x0C3D with count 2 gives 0x3D, then 0x0C.
    bytes[k] = static_cast<std::uint8_t>(bytesToWrite >> (8 * k));
  }
  I2CWriteMultipleBytes message;
  message.payload.i2cChannel = i2cChannel;
  message.payload.slaveAddress = slaveAddress;
  // Goes out as the caller gave it, not as the capped count. Writes longer than 16 bytes belong in
  // the span overload, where the data can be given in full.
  message.payload.numBytes = numBytes;
  message.payload.bytesToWrite.setBytes(std::span(bytes).first(count));
  commObj.sendAndReceive(message, destination);
}

void i2cWriteMultipleBytes(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                           std::uint8_t slaveAddress, std::span<const std::uint8_t> bytesToWrite) {
  I2CWriteMultipleBytes message;
  message.payload.i2cChannel = i2cChannel;
  message.payload.slaveAddress = slaveAddress;
  // Length and data come from the same span, so they agree. The length is not checked here;
  // callers must stay within the field's width.
  message.payload.numBytes = bytesToWrite.size();
  message.payload.bytesToWrite.setBytes(bytesToWrite);
  commObj.sendAndReceive(message, destination);
}

std::pair<std::uint8_t, std::uint8_t> i2cWriteStatusQuery(NUVcomm& commObj,
                                                          std::uint8_t destination,
                                                          std::uint8_t i2cChannel) {
  I2CWriteStatusQuery message;
  message.payload.i2cChannel = i2cChannel;
  // The lambda narrows the response fields to plain bytes, so callers need not know the message
  // types.
  return commObj.ask<I2CWriteStatusQuery_RSP>(message, destination, [](const auto& answer) {
    return std::pair(static_cast<std::uint8_t>(answer.i2cStatus.toUnsigned()),
                     static_cast<std::uint8_t>(answer.numBytes.toUnsigned()));
  });
}

// Only asks for the read; the byte itself is fetched afterwards with i2cReadStatusQuery. A request
// sent more than once may read the chip twice, which I2CDevice::read detects from the transmission
// count in lastOutcome().
void i2cReadSingleByte(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                       std::uint8_t slaveAddress) {
  I2CReadSingleByte message;
  message.payload.i2cChannel = i2cChannel;
  message.payload.slaveAddress = slaveAddress;
  commObj.sendAndReceive(message, destination);
}

void i2cReadMultipleBytes(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                          std::uint8_t slaveAddress, std::uint8_t numBytes) {
  I2CReadMultipleBytes message;
  message.payload.i2cChannel = i2cChannel;
  message.payload.slaveAddress = slaveAddress;
  message.payload.numBytes = numBytes;
  commObj.sendAndReceive(message, destination);
}

// The query names a bus but no slave address, so it must follow its own read request before
// another read on that bus takes its place.
I2CReadStatus i2cReadStatusQuery(NUVcomm& commObj, std::uint8_t destination,
                                 std::uint8_t i2cChannel) {
  I2CReadStatusQuery message;
  message.payload.i2cChannel = i2cChannel;
  // The data stays a byte sequence instead of an integer, so nothing is cut to 16 bytes here;
  // I2CDevice::readResult makes that cut.
  return commObj.ask<I2CReadStatusQuery_RSP>(message, destination, [](const auto& answer) {
    return I2CReadStatus{static_cast<std::uint8_t>(answer.i2cStatus.toUnsigned()),
                         static_cast<std::uint8_t>(answer.byteRead.toUnsigned()),
                         answer.payloadBytes};
  });
}

void i2cConfigureChannel(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                         std::uint8_t speedCode) {
  I2CConfigureChannel message;
  message.payload.i2cChannel = i2cChannel;
  message.payload.speedCode = speedCode;
  commObj.sendAndReceive(message, destination);
}

std::uint8_t i2cConfigureQuery(NUVcomm& commObj, std::uint8_t destination,
                               std::uint8_t i2cChannel) {
  I2CConfigureQuery message;
  message.payload.i2cChannel = i2cChannel;
  return commObj.ask<I2CConfigureQuery_RSP>(message, destination, [](const auto& answer) {
    return static_cast<std::uint8_t>(answer.speedCode.toUnsigned());
  });
}

// The bus, the slave address and the register range are all fixed here. i2cBlockReadQuery takes
// only the hub address, so a caller cannot choose a device when querying.
void i2cBlockReadConfig(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                        std::uint8_t address, std::uint8_t startRegister,
                        std::uint8_t numberOfBytes, std::uint8_t readInterval_ms) {
  I2CBlockReadConfig message;
  message.payload.channel = i2cChannel;
  message.payload.address = address;
  message.payload.startRegister = startRegister;
  message.payload.numberOfBytes = numberOfBytes;
  message.payload.readInterval_ms = readInterval_ms;
  commObj.sendAndReceive(message, destination);
}

// No response type is checked, unlike in the queries built on ask, so the caller must look at what
// the result holds.
ExchangeResult i2cBlockReadQuery(NUVcomm& commObj, std::uint8_t destination) {
  I2CBlockReadQuery message;
  return commObj.sendAndReceive(message, destination);
}

// Takes no bus or slave address: the message carries just the register range and the interval, and
// the hub address selects the target.
void imuBlockReadConfig(NUVcomm& commObj, std::uint8_t destination, std::uint8_t startRegister,
                        std::uint8_t numberOfBytes, std::uint8_t readInterval_ms) {
  IMUBlockReadConfig message;
  message.payload.startRegister = startRegister;
  message.payload.numberOfBytes = numberOfBytes;
  message.payload.readInterval_ms = readInterval_ms;
  commObj.sendAndReceive(message, destination);
}

ExchangeResult imuBlockReadQuery(NUVcomm& commObj, std::uint8_t destination) {
  IMUBlockReadQuery message;
  return commObj.sendAndReceive(message, destination);
}

}  // namespace nuv
