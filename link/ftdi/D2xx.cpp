#include "link/ftdi/D2xx.h"

#include <array>
#include <string>

namespace nuv {
namespace {

// The D2xx calling convention and types: DWORD and ULONG are 32 bits, FT_HANDLE a pointer.
#ifdef _WIN32
#define NUV_D2XX_CALL __stdcall
#else
#define NUV_D2XX_CALL
#endif
using Status = std::uint32_t;
using Word = std::uint32_t;
using Handle = void*;

constexpr Status kOk = 0;
constexpr Word kOpenBySerialNumber = 1;           // FT_OPEN_BY_SERIAL_NUMBER
constexpr unsigned char kCbusBitBangMode = 0x20;  // FT_BITMODE_CBUS_BITBANG
constexpr std::size_t kSerialLength = 16;         // FT_GetDeviceInfoDetail's buffers
constexpr std::size_t kDescriptionLength = 64;

constexpr std::array<const char*, 19> kStatusNames = {
    "FT_OK",
    "FT_INVALID_HANDLE",
    "FT_DEVICE_NOT_FOUND",
    "FT_DEVICE_NOT_OPENED",
    "FT_IO_ERROR",
    "FT_INSUFFICIENT_RESOURCES",
    "FT_INVALID_PARAMETER",
    "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE",
    "FT_DEVICE_NOT_OPENED_FOR_WRITE",
    "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED",
    "FT_EEPROM_WRITE_FAILED",
    "FT_EEPROM_ERASE_FAILED",
    "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED",
    "FT_INVALID_ARGS",
    "FT_NOT_SUPPORTED",
    "FT_OTHER_ERROR",
};

// The CBUS bit-bang byte: direction in the high nibble, levels in the low one.
unsigned char cbusByte(std::uint8_t directionMask, std::uint8_t value) {
  return static_cast<unsigned char>(((directionMask & 0x0F) << 4) | (value & 0x0F));
}

}  // namespace

std::string d2xxStatusText(std::uint32_t status) {
  return status < kStatusNames.size() ? kStatusNames[status]
                                      : "FT status " + std::to_string(status);
}

struct D2xx::Api {
  Status(NUV_D2XX_CALL* createDeviceInfoList)(Word*);
  Status(NUV_D2XX_CALL* getDeviceInfoDetail)(Word, Word*, Word*, Word*, Word*, void*, void*,
                                             Handle*);
  Status(NUV_D2XX_CALL* openEx)(void*, Word, Handle*);
  Status(NUV_D2XX_CALL* setBaudRate)(Handle, std::uint32_t);
  Status(NUV_D2XX_CALL* setBitMode)(Handle, unsigned char, unsigned char);
  Status(NUV_D2XX_CALL* close)(Handle);
};

namespace {

template <class Function>
bool bind(const SharedLibrary& library, const char* name, Function*& function) {
  function = library.function<Function>(name);
  return function != nullptr;
}

// Throws FtdiError when `status` is not FT_OK.
void check(Status status, const std::string& action) {
  if (status != kOk) throw FtdiError(action + " failed: " + d2xxStatusText(status));
}

}  // namespace

D2xx::D2xx(const std::string& libraryName) : library_(libraryName) {
  if (!library_.loaded()) {
    loadError_ = library_.error();
    return;
  }
  auto api = std::make_unique<Api>();
  const bool complete = bind(library_, "FT_CreateDeviceInfoList", api->createDeviceInfoList) &&
                        bind(library_, "FT_GetDeviceInfoDetail", api->getDeviceInfoDetail) &&
                        bind(library_, "FT_OpenEx", api->openEx) &&
                        bind(library_, "FT_SetBaudRate", api->setBaudRate) &&
                        bind(library_, "FT_SetBitMode", api->setBitMode) &&
                        bind(library_, "FT_Close", api->close);
  if (!complete) {
    loadError_ = libraryName + " lacks a D2xx function";
    return;
  }
  api_ = std::move(api);
}

D2xx::~D2xx() { close(); }

const D2xx::Api& D2xx::api() const {
  if (!api_) throw FtdiError(*loadError_);
  return *api_;
}

std::vector<FtdiDevice> D2xx::listDevices() {
  const Api& d2xx = api();
  Word count = 0;
  check(d2xx.createDeviceInfoList(&count), "listing the FTDI devices");
  std::vector<FtdiDevice> devices;
  for (Word index = 0; index < count; ++index) {
    Word flags = 0, type = 0, id = 0, location = 0;
    std::array<char, kSerialLength + 1> serial{};
    std::array<char, kDescriptionLength + 1> description{};
    Handle handle = nullptr;
    const Status status = d2xx.getDeviceInfoDetail(index, &flags, &type, &id, &location,
                                                   serial.data(), description.data(), &handle);
    if (status != kOk) {
      devices.push_back({"", "", "cannot read the device's details: " + d2xxStatusText(status)});
      continue;
    }
    devices.push_back({serial.data(), description.data(), ""});
  }
  return devices;
}

void D2xx::open(const std::string& serialNumber, int baudRate) {
  const Api& d2xx = api();
  close();
  std::string serial = serialNumber;
  Handle handle = nullptr;
  check(d2xx.openEx(serial.data(), kOpenBySerialNumber, &handle), "opening " + serialNumber);
  handle_ = handle;
  const Status status = d2xx.setBaudRate(handle_, static_cast<std::uint32_t>(baudRate));
  if (status != kOk) {
    close();
    check(status, "setting the baud rate of " + serialNumber);
  }
}

void D2xx::setCbusBitBang(std::uint8_t directionMask, std::uint8_t value) {
  directionMask_ = directionMask;
  setCbus(value);
}

void D2xx::writeCbus(std::uint8_t value) { setCbus(value); }

void D2xx::setCbus(std::uint8_t value) {
  const Api& d2xx = api();
  if (handle_ == nullptr) throw FtdiError("no FTDI device is open");
  check(d2xx.setBitMode(handle_, cbusByte(directionMask_, value), kCbusBitBangMode),
        "setting the CBUS pins");
}

void D2xx::close() {
  if (handle_ != nullptr && api_) api_->close(handle_);
  handle_ = nullptr;
}

}  // namespace nuv
