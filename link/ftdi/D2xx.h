#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "link/ftdi/FtdiAccess.h"
#include "link/ftdi/SharedLibrary.h"

namespace nuv {

// FTDI access through FTDI's D2xx driver library (ftd2xx.dll, which the FTDI driver installs
// on Windows), loaded at run time so that the console starts, and does everything but the
// boot-loader entry, where the driver is missing. The same five operations as LibFtdi, and
// the same load report for the start-up check.
class D2xx : public FtdiAccess {
 public:
#ifdef _WIN32
  static constexpr const char* kLibraryName = "ftd2xx.dll";
#else
  static constexpr const char* kLibraryName = "libftd2xx.so";
#endif

  // Loads the library; never throws. loadError() tells whether it worked.
  explicit D2xx(const std::string& libraryName = kLibraryName);
  ~D2xx() override;
  D2xx(const D2xx&) = delete;
  D2xx& operator=(const D2xx&) = delete;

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

  const Api& api() const;
  void setCbus(std::uint8_t value);

  SharedLibrary library_;
  std::unique_ptr<Api> api_;
  std::optional<std::string> loadError_;
  void* handle_ = nullptr;  // the open device
  std::uint8_t directionMask_ = 0;
};

// The text of a D2xx status code (FT_DEVICE_NOT_FOUND, ...).
[[nodiscard]] std::string d2xxStatusText(std::uint32_t status);

}  // namespace nuv
