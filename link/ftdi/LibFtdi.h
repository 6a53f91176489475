#pragma once

#include <memory>
#include <optional>
#include <string>

#include "link/ftdi/FtdiAccess.h"

struct libusb_device;

namespace nuv {

// FTDI access through libftdi1, loaded at run time so that the console starts (and does
// everything but the boot-loader entry) on systems without it.
//
// Opening detaches the kernel's serial driver from the bridge; the device is opened so that
// closing it attaches the driver again, which brings the hub's serial port back for the
// flasher.
class LibFtdi : public FtdiAccess {
 public:
  static constexpr const char* kLibraryName = "libftdi1.so.2";

  // Loads the library; never throws. loadError() tells whether it worked.
  explicit LibFtdi(const std::string& libraryName = kLibraryName);
  ~LibFtdi() override;
  LibFtdi(const LibFtdi&) = delete;
  LibFtdi& operator=(const LibFtdi&) = delete;

  // The loader's message when the library (or one of its functions) could not be loaded.
  [[nodiscard]] const std::optional<std::string>& loadError() const { return loadError_; }

  // Without the library every operation but close() throws FtdiError with the load error.
  std::vector<FtdiDevice> listDevices() override;
  void open(const std::string& serialNumber, int baudRate) override;
  void setCbusBitBang(std::uint8_t directionMask, std::uint8_t value) override;
  void writeCbus(std::uint8_t value) override;
  void close() override;

 private:
  struct Api;
  struct Context;

  const Api& api() const;
  // The line that tells why the device's strings could not be read.
  std::string whyUnreadable(libusb_device* device, const std::string& error) const;
  void setCbus(std::uint8_t value);

  void* library_ = nullptr;
  std::unique_ptr<Api> api_;
  std::optional<std::string> loadError_;
  std::unique_ptr<Context> open_;
  std::uint8_t directionMask_ = 0;
};

// The line to print when a device was found but may not be opened: it names the device
// node and how to grant access.
std::string noPermissionText(const std::string& device);

}  // namespace nuv
