#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "link/ExchangeResult.h"
#include "link/NUVcomm.h"
#include "protocol/NUVBytes.h"
#include "protocol/WideInt.h"

namespace nuv {

// The hub's I2C commands, one exchange each. Writes and read requests ignore the
// outcome; queries throw LinkError when the hub's answer is not their response.
// Threads: each sends through `commObj`, so each is called on the one thread that uses that
// NUVcomm (NUVcomm serves one thread at a time).

void i2cWriteSingleByte(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                        std::uint8_t slaveAddress, std::uint8_t byteToWrite);
// Puts the numBytes low-order bytes of bytesToWrite on the bus, least significant first.
// The 121-byte field always goes out at full width, zero above the bytes given.
void i2cWriteMultipleBytes(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                           std::uint8_t slaveAddress, std::uint8_t numBytes, UInt128 bytesToWrite);
// The same for writes longer than 16 bytes: the bytes in bus order (at most 121).
void i2cWriteMultipleBytes(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                           std::uint8_t slaveAddress, std::span<const std::uint8_t> bytesToWrite);
// (i2cStatus, numBytes) of the last write on the bus.
std::pair<std::uint8_t, std::uint8_t> i2cWriteStatusQuery(NUVcomm& commObj,
                                                          std::uint8_t destination,
                                                          std::uint8_t i2cChannel);
void i2cReadSingleByte(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                       std::uint8_t slaveAddress);
void i2cReadMultipleBytes(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                          std::uint8_t slaveAddress, std::uint8_t numBytes);

// What the hub reports about the last read on a bus.
struct I2CReadStatus {
  std::uint8_t i2cStatus;
  std::uint8_t byteRead;
  // The bytes read, first byte least significant; bytes the answer left out read as 0.
  NUVBytes payloadBytes;
};
I2CReadStatus i2cReadStatusQuery(NUVcomm& commObj, std::uint8_t destination,
                                 std::uint8_t i2cChannel);

void i2cConfigureChannel(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                         std::uint8_t speedCode);
std::uint8_t i2cConfigureQuery(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel);

void i2cBlockReadConfig(NUVcomm& commObj, std::uint8_t destination, std::uint8_t i2cChannel,
                        std::uint8_t address, std::uint8_t startRegister,
                        std::uint8_t numberOfBytes, std::uint8_t readInterval_ms);
// Sent with `channel` 0; returns whatever the exchange brought.
ExchangeResult i2cBlockReadQuery(NUVcomm& commObj, std::uint8_t destination);
void imuBlockReadConfig(NUVcomm& commObj, std::uint8_t destination, std::uint8_t startRegister,
                        std::uint8_t numberOfBytes, std::uint8_t readInterval_ms);
// Sent with `channel` 0; returns whatever the exchange brought.
ExchangeResult imuBlockReadQuery(NUVcomm& commObj, std::uint8_t destination);

}  // namespace nuv
