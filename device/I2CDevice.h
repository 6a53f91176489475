#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/ExchangeResult.h"
#include "link/LinkError.h"
#include "link/NUVcomm.h"
#include "protocol/WideInt.h"

namespace nuv {

// One I2C slave at a 7-bit address on one bus of one hub: byte-level writes and reads
// through the hub. The base of every sensor driver.
//
// Reads cost two exchanges: the read request, then the read-status query whose data
// is the result. A read throws LinkError when the hub does not acknowledge the request
// or answer the status query, and LinkError (Reason::NoDevice) when the hub reports
// that the transaction failed (no device acknowledged it). A read request that went out
// more than once may have run more than once and moved the chip's register index on:
// the read is then done again as a whole, from the register index written before it,
// or fails; shifted bytes are never returned.
// Threads: a device (and so every sensor driver) sends through the NUVcomm it was given, which
// serves one thread at a time, so it is called on that NUVcomm's thread only (the console's hub I/O
// thread, nuvctl's main thread, the thread holding a Python Bus).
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

  // One write transaction holding this byte (for a register chip, its register index).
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

  // "0x29 on bus 1 of hub 2": how errors name this device.
  [[nodiscard]] std::string describe() const;

 protected:
  // The exchange object, for waits between transactions (NUVcomm::pause).
  [[nodiscard]] NUVcomm& comm() const { return commObj_; }
  // Why the last exchange, `what` to this device, was not acknowledged with ACK; nothing
  // when it was.
  [[nodiscard]] std::optional<LinkError> unacknowledged(const char* what) const;

 private:
  // One read: `request` sends the read request; then the status query.
  UInt128 read(std::uint8_t numBytes, const std::function<void()>& request);
  // The status query after a read request: its data, keeping the low numBytes bytes.
  UInt128 readResult(std::uint8_t numBytes);

  NUVcomm& commObj_;
  std::uint8_t channel_;
  std::uint8_t destinationModule_;
  std::uint8_t address_;
  std::string type_ = "Generic";
  // The last single-byte write, until the next read: where a read that has to be
  // repeated starts again, and whether the hub took it.
  struct IndexWrite {
    std::uint8_t index;
    std::optional<LinkError> failure;
  };
  std::optional<IndexWrite> indexWrite_;
};

}  // namespace nuv
