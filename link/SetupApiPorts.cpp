// getPorts() on Windows: the present COM ports, found through SetupAPI. The USB serial
// number comes from the instance id of each port's device (see serialNumberFromInstanceId),
// the COM name from the device's "PortName" setting.
#include <windows.h>
// After windows.h:
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/ComPortName.h"
#include "link/NUVComPorts.h"
#include "link/SerialError.h"

namespace nuv {
namespace {

struct DeviceListDeleter {
  void operator()(void* list) const { ::SetupDiDestroyDeviceInfoList(list); }
};
using DeviceList = std::unique_ptr<void, DeviceListDeleter>;

// Each wide unit outside ASCII becomes one question mark, so the result has as many characters as
// the input.
std::string narrow(const std::wstring& text) {
  std::string ascii;
  for (const wchar_t c : text) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return ascii;
}

std::optional<std::string> instanceId(HDEVINFO list, SP_DEVINFO_DATA& device) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1]{};
  if (!::SetupDiGetDeviceInstanceIdW(list, &device, id, MAX_DEVICE_ID_LEN + 1, nullptr)) {
    return std::nullopt;
  }
  return narrow(id);
}

std::optional<std::string> portName(HDEVINFO list, SP_DEVINFO_DATA& device) {
  const HKEY key =
      ::SetupDiOpenDevRegKey(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
  // This call reports failure with INVALID_HANDLE_VALUE, not with a null key.
  if (key == INVALID_HANDLE_VALUE) return std::nullopt;
  wchar_t name[64]{};
  // Holds back one character of the zeroed buffer, because a registry string may be stored without
  // its terminator. With 2-byte characters that offers 126 of 128 bytes, and the last character
  // stays zero.
  DWORD size = sizeof name - sizeof(wchar_t);
  DWORD type = 0;
  const LONG result =
      ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  ::RegCloseKey(key);
  // A value too long for the buffer returns an error code as well, so it gives no name instead of
  // a truncated one.
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return narrow(name);
}

}  // namespace

std::vector<comPort> getPorts() {
  const DeviceList list{
      ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT)};
  if (list.get() == INVALID_HANDLE_VALUE) {
    throw SerialError("Cannot list the serial ports of this computer");
  }
  std::vector<comPort> ports;
  SP_DEVINFO_DATA device{};
  // SetupAPI requires the structure size to be set before the first enumeration call.
  device.cbSize = sizeof device;
  // The loop ends at the first index for which the call fails, normally the one after the last
  // device.
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list.get(), index, &device); ++index) {
    const auto id = instanceId(list.get(), device);
    const auto serial = id ? serialNumberFromInstanceId(*id) : std::nullopt;
    const auto name = portName(list.get(), device);
    // The ports class also holds printer ports, so the name has to pass as a COM port; devices
    // without a serial number are left out.
    if (serial && !serial->empty() && name && comPortNumber(*name)) {
      ports.push_back({*serial, *name});
    }
  }
  return ports;
}

}  // namespace nuv
