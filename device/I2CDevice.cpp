/*
 * Turns byte-level access to one I2C address into hub exchanges. A write is one exchange; a read
 * sends a request, checks its acknowledgement and then fetches the data with a status query.
 * writeByte leaves its byte and outcome in indexWrite_, which the next read uses up, either to
 * report a failed index write or to start again from that register. Outcomes come from the shared
 * commObj_, so each check must directly follow its exchange.
 */
#include "device/I2CDevice.h"

#include <algorithm>
#include <utility>

#include "device/I2CCommands.h"
#include "link/Acknowledgement.h"
#include "link/LinkError.h"

namespace nuv {

I2CDevice::I2CDevice(NUVcomm& commObj, std::uint8_t channel, std::uint8_t destinationModule,
                     std::uint8_t address)
    : commObj_(commObj),
      channel_(channel),
      destinationModule_(destinationModule),
      address_(address) {}

void I2CDevice::setType(std::string type) { type_ = std::move(type); }
const std::string& I2CDevice::getType() const { return type_; }
void I2CDevice::setChannel(std::uint8_t channel) { channel_ = channel; }
std::uint8_t I2CDevice::getChannel() const { return channel_; }
void I2CDevice::setDestination(std::uint8_t destinationModule) {
  destinationModule_ = destinationModule;
}
std::uint8_t I2CDevice::getDestination() const { return destinationModule_; }
void I2CDevice::setAddress(std::uint8_t address) { address_ = address; }
std::uint8_t I2CDevice::getAddress() const { return address_; }

namespace {

// A read request that may have run twice is tried this many times in all.
constexpr int kReadAttempts = 3;

// Gives two digits, high nibble first, so 5 becomes "0x05".
std::string hexByte(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

}  // namespace

void I2CDevice::writeByte(std::uint8_t byteToWrite) {
  i2cWriteSingleByte(commObj_, destinationModule_, channel_, address_, byteToWrite);
  // A failed write does not throw here. The failure is kept for the next read, which would
  // otherwise return bytes from the wrong register.
  indexWrite_ = IndexWrite{byteToWrite, unacknowledged("the I2C register index write")};
}

void I2CDevice::writeMultipleBytes(std::uint8_t numBytes, UInt128 bytesToWrite) {
  i2cWriteMultipleBytes(commObj_, destinationModule_, channel_, address_, numBytes, bytesToWrite);
  // A longer write may leave the chip at another register, so the remembered index can no longer
  // serve as a restart point.
  indexWrite_.reset();
}

std::uint8_t I2CDevice::readByte() {
  return static_cast<std::uint8_t>(
      read(1, [this] { i2cReadSingleByte(commObj_, destinationModule_, channel_, address_); }));
}

UInt128 I2CDevice::readMultipleBytes(std::uint8_t numBytes) {
  return read(numBytes, [this, numBytes] {
    i2cReadMultipleBytes(commObj_, destinationModule_, channel_, address_, numBytes);
  });
}

std::string I2CDevice::describe() const {
  return hexByte(address_) + " on bus " + std::to_string(channel_) + " of hub " +
         std::to_string(destinationModule_);
}

UInt128 I2CDevice::read(std::uint8_t numBytes, const std::function<void()>& request) {
  // Taken and cleared in one step: a second read without a new writeByte has no register to
  // restart from.
  const auto indexWrite = std::exchange(indexWrite_, std::nullopt);
  if (indexWrite && indexWrite->failure) throw *indexWrite->failure;
  for (int attempt = 1;; ++attempt) {
    request();
    if (auto failure = unacknowledged("the I2C read request")) throw *failure;
    // Sent once, the request cannot have run twice, so the bytes start where they should.
    if (commObj_.lastOutcome().transmissions <= 1) return readResult(numBytes);
    // Attempts 1 and 2 rewrite the index and try again; a third one that needed retransmission
    // gives up.
    if (!indexWrite || attempt == kReadAttempts) {
      throw LinkError(LinkError::Reason::NoAnswer,
                      "the I2C read of " + describe() +
                          " went out more than once and may have run twice; its bytes cannot "
                          "be trusted");
    }
    // Back to the register the read was to start at.
    i2cWriteSingleByte(commObj_, destinationModule_, channel_, address_, indexWrite->index);
    // The transmission count does not matter for this write, as setting the same index twice
    // selects the same register.
    if (auto failure = unacknowledged("the I2C register index write")) throw *failure;
  }
}

std::optional<LinkError> I2CDevice::unacknowledged(const char* what) const {
  // The nuv:: is needed: without it the name would find this member, not the free function.
  const auto failure = nuv::unacknowledged(commObj_.lastOutcome());
  if (!failure) return std::nullopt;
  return LinkError(failure->reason, failure->about(std::string(what) + " of " + describe()));
}

UInt128 I2CDevice::readResult(std::uint8_t numBytes) {
  const auto status = i2cReadStatusQuery(commObj_, destinationModule_, channel_);
  // Checked before the data is used, since bytes of a failed transaction mean nothing.
  if (status.i2cStatus != 0) {
    throw LinkError(LinkError::Reason::NoDevice, "no device at " + describe() + " (I2C status " +
                                                     std::to_string(status.i2cStatus) + ")");
  }
  const std::size_t kept = std::min<std::size_t>(numBytes, sizeof(UInt128));
  UInt128 value = 0;
  for (std::size_t k = 0; k < kept; ++k) {
    // Widened before the shift, so that high bytes are not lost: bytes 0x34, 0x12 give 0x1234.
    value |= static_cast<UInt128>(status.payloadBytes.byteAt(k)) << (8 * k);
  }
  return value;
}

void I2CDevice::setBlockReadConfig(std::uint8_t startRegister, std::uint8_t numberOfBytes,
                                   std::uint8_t readInterval_ms) {
  i2cBlockReadConfig(commObj_, destinationModule_, channel_, address_, startRegister, numberOfBytes,
                     readInterval_ms);
}

ExchangeResult I2CDevice::getBlockReadConfig() {
  return i2cBlockReadQuery(commObj_, destinationModule_);
}

}  // namespace nuv
