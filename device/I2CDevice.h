#pragma once

#include <cstdint>
#include <string>

#include "link/ExchangeResult.h"
#include "link/NUVcomm.h"
#include "protocol/WideInt.h"

namespace nuv {

// One I2C slave at a 7-bit address on one bus of one hub: byte-level writes and reads
// through the hub. The base of every sensor driver.
//
// Reads cost two exchanges: the read request, then the read-status query whose data
// is the result. A read throws LinkError when the status query gets no usable answer.
class I2CDevice {
 public:
  // Sends nothing. `commObj` is shared and must outlive the device.
  I2CDevice(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule,
            std::uint8_t address);
  I2CDevice(const I2CDevice&) = delete;
  I2CDevice& operator=(const I2CDevice&) = delete;
  virtual ~I2CDevice() = default;

  // The driver's name; "Generic" unless a driver sets its own.
  void setType(std::string type);
  [[nodiscard]] const std::string& getType() const;
  void setChannel(std::uint8_t channel);
  [[nodiscard]] std::uint8_t getChannel() const;
  void setDestination(std::uint8_t destinationModule);
  [[nodiscard]] std::uint8_t getDestination() const;
  void setAddress(std::uint8_t address);
  [[nodiscard]] std::uint8_t getAddress() const;

  // One write transaction holding this byte.
  void writeByte(std::uint8_t byteToWrite);
  // One write transaction of numBytes bytes: byte k is (bytesToWrite >> 8k) & 255, so a
  // register write is writeMultipleBytes(2, register + value * 256).
  void writeMultipleBytes(std::uint8_t numBytes, UInt128 bytesToWrite);
  // One read transaction of one byte.
  std::uint8_t readByte();
  // One read transaction of numBytes bytes; byte k is bits 8k..8k+7 of the result. Only
  // the first 16 bytes fit the result.
  UInt128 readMultipleBytes(std::uint8_t numBytes);
  void setBlockReadConfig(std::uint8_t startRegister, std::uint8_t numberOfBytes,
                          std::uint8_t readInterval_ms);
  // The hub's answer to I2CBlockReadQuery, whatever it is.
  ExchangeResult getBlockReadConfig();

 private:
  // The status query after a read request: its data, keeping the low numBytes bytes.
  UInt128 readResult(std::uint8_t numBytes);

  NUVcomm& commObj_;
  std::uint8_t channel_;
  std::uint8_t destinationModule_;
  std::uint8_t address_;
  std::string type_ = "Generic";
};

}  // namespace nuv
