// getPorts() on Linux: the ttys of USB devices, found through libudev.
#include <libudev.h>

#include <memory>

#include "link/NUVComPorts.h"
#include "link/SerialError.h"

namespace nuv {
namespace {

// The release function is part of the type, so the deleter holds no state and one template serves
// the three libudev handle types.
template <auto unref>
struct Unref {
  template <typename T>
  void operator()(T* object) const {
    unref(object);
  }
};

using Udev = std::unique_ptr<udev, Unref<udev_unref>>;
using UdevEnumerate = std::unique_ptr<udev_enumerate, Unref<udev_enumerate_unref>>;
using UdevDevice = std::unique_ptr<udev_device, Unref<udev_device_unref>>;

}  // namespace

std::vector<comPort> getPorts() {
  const Udev context{udev_new()};
  const UdevEnumerate ttys{context ? udev_enumerate_new(context.get()) : nullptr};
  // Without a context the enumeration is null too, so this one test covers both failures.
  if (!ttys || udev_enumerate_add_match_subsystem(ttys.get(), "tty") < 0 ||
      udev_enumerate_scan_devices(ttys.get()) < 0) {
    throw SerialError("Cannot list the serial ports of this computer");
  }
  std::vector<comPort> ports;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(ttys.get())) {
    const UdevDevice tty{
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry))};
    // A device can vanish between the scan and this lookup; it is skipped and the others are still
    // listed.
    if (!tty) {
      continue;
    }
    // Owned by `tty`, which keeps its parents alive.
    udev_device* usb =
        udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device");
    const char* node = udev_device_get_devnode(tty.get());
    const char* serial = usb != nullptr ? udev_device_get_sysattr_value(usb, "serial") : nullptr;
    // A tty with no USB device above it, such as a virtual console, has a null serial and is
    // dropped here, as is a USB device whose serial is missing or empty.
    if (node != nullptr && serial != nullptr && *serial != '\0') {
      ports.push_back({serial, node});
    }
  }
  return ports;
}

}  // namespace nuv
