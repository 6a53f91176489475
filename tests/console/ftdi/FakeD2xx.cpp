// A stand-in for FTDI's D2xx library, loaded by the tests in its place: two devices (an
// FT230X hub bridge and another FTDI part), and a log of every call the console makes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Status = std::uint32_t;
using Word = std::uint32_t;

constexpr Status kOk = 0;
constexpr Status kInvalidHandle = 1;
constexpr Status kDeviceNotFound = 2;

struct Device {
  const char* serial;
  const char* description;
};
constexpr Device kDevices[] = {{"DQ1A", "FT230X Basic UART"}, {"FT9X", "FT232R USB UART"}};

std::string calls;
// Index into kDevices, or -1 while nothing is open. There is one slot, so a second successful open
// replaces the first.
int openDevice = -1;
// Only its address matters: FT_OpenEx hands it out as the handle and later calls compare against
// it.
int handleToken = 0;

void record(const std::string& call) { calls += call + "\n"; }

std::string hex(unsigned value) {
  // Room for "0x", two digits and the final zero: a byte such as 0x33 takes five characters.
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

extern "C" {

// What the console called since the last FakeD2xx_takeLog(), one call a line.
const char* FakeD2xx_takeLog() {
  // The static copy keeps the returned pointer valid after `calls` is cleared, until the next
  // take.
  static std::string taken;
  taken = calls;
  calls.clear();
  return taken.c_str();
}

Status FT_CreateDeviceInfoList(Word* count) {
  record("FT_CreateDeviceInfoList");
  *count = 2;
  return kOk;
}

Status FT_GetDeviceInfoDetail(Word index, Word* flags, Word* type, Word* id, Word* location,
                              void* serial, void* description, void** handle) {
  record("FT_GetDeviceInfoDetail " + std::to_string(index));
  // index is unsigned, so this one comparison keeps the lookup in range.
  if (index >= 2) return kDeviceNotFound;
  *flags = *type = *id = *location = 0;
  *handle = nullptr;
  std::strcpy(static_cast<char*>(serial), kDevices[index].serial);
  std::strcpy(static_cast<char*>(description), kDevices[index].description);
  return kOk;
}

Status FT_OpenEx(void* argument, Word flags, void** handle) {
  const std::string serial = static_cast<const char*>(argument);
  // flags is logged but does not affect the lookup, which takes the argument as a serial number.
  record("FT_OpenEx " + serial + " " + std::to_string(flags));
  for (int index = 0; index < 2; ++index) {
    if (serial == kDevices[index].serial) {
      openDevice = index;
      *handle = &handleToken;
      return kOk;
    }
  }
  return kDeviceNotFound;
}

Status FT_SetBaudRate(void* handle, std::uint32_t rate) {
  record("FT_SetBaudRate " + std::to_string(rate));
  // Both conditions must hold, so an old handle is refused once FT_Close has run.
  return handle == &handleToken && openDevice >= 0 ? kOk : kInvalidHandle;
}

Status FT_SetBitMode(void* handle, unsigned char mask, unsigned char mode) {
  record("FT_SetBitMode " + hex(mask) + " " + hex(mode));
  return handle == &handleToken && openDevice >= 0 ? kOk : kInvalidHandle;
}

Status FT_Close(void* handle) {
  record("FT_Close");
  // A second close fails too, because the first one set openDevice to -1.
  if (handle != &handleToken || openDevice < 0) return kInvalidHandle;
  openDevice = -1;
  return kOk;
}
}
