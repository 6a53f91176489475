#include "link/ftdi/LibFtdi.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>

// libftdi's and libusb's types, used through pointers only.
struct ftdi_context;
struct libusb_device;
struct libusb_device_handle;

namespace nuv {
namespace {

struct ftdi_device_list {
  ftdi_device_list* next;
  libusb_device* dev;
};
// The first two members of libftdi's context, in this order in every libftdi1 release.
struct FtdiContextHead {
  void* usbContext;
  libusb_device_handle* usbDevice;
};

constexpr int kFtdiVendor = 0x0403;
constexpr int kFt230xProduct = 0x6015;
constexpr unsigned char kCbusBitBangMode = 0x20;  // BITMODE_CBUS
constexpr int kAutoDetachReattach = 2;            // AUTO_DETACH_REATACH_SIO_MODULE
constexpr int kLibusbNoPermission = -3;           // LIBUSB_ERROR_ACCESS
constexpr int kStringLength = 128;

template <class Function>
bool bind(void* library, const char* name, Function*& function) {
  function = reinterpret_cast<Function*>(::dlsym(library, name));
  return function != nullptr;
}

std::string lastLoaderError(const std::string& fallback) {
  const char* error = ::dlerror();
  return error != nullptr ? error : fallback;
}

}  // namespace

struct LibFtdi::Api {
  ftdi_context* (*ftdiNew)();
  void (*ftdiFree)(ftdi_context*);
  int (*findAll)(ftdi_context*, ftdi_device_list**, int, int);
  void (*listFree)(ftdi_device_list**);
  int (*getStrings)(ftdi_context*, libusb_device*, char*, int, char*, int, char*, int);
  int (*openDescription)(ftdi_context*, int, int, const char*, const char*);
  int (*setBaudRate)(ftdi_context*, int);
  int (*setBitMode)(ftdi_context*, unsigned char, unsigned char);
  int (*usbClose)(ftdi_context*);
  const char* (*errorString)(ftdi_context*);
  // Optional: missing from older libftdi releases, or from libusb.
  int (*setModuleDetachMode)(ftdi_context*, int);
  int (*usbOpen)(libusb_device*, libusb_device_handle**);
  void (*usbCloseHandle)(libusb_device_handle*);
  std::uint8_t (*busNumber)(libusb_device*);
  std::uint8_t (*deviceAddress)(libusb_device*);
  int (*setAutoDetach)(libusb_device_handle*, int);
};

// One libftdi context; closes the device it opened and frees itself.
struct LibFtdi::Context {
  explicit Context(const Api& api) : api(api), ftdi(api.ftdiNew()) {
    if (ftdi == nullptr) throw FtdiError("libftdi could not start (libusb initialisation failed)");
  }
  ~Context() {
    if (opened) api.usbClose(ftdi);
    api.ftdiFree(ftdi);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  [[nodiscard]] std::string error() const { return api.errorString(ftdi); }

  const Api& api;
  ftdi_context* ftdi;
  bool opened = false;
};

std::string noPermissionText(const std::string& device) {
  return "found " + device +
         " but this user may not open it: install "
         "packaging/udev/60-nuv-hub.rules as docs/linux-setup.md describes";
}

LibFtdi::LibFtdi(const std::string& libraryName) {
  library_ = ::dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    loadError_ = lastLoaderError("cannot load " + libraryName);
    return;
  }
  auto api = std::make_unique<Api>();
  const bool complete = bind(library_, "ftdi_new", api->ftdiNew) &&
                        bind(library_, "ftdi_free", api->ftdiFree) &&
                        bind(library_, "ftdi_usb_find_all", api->findAll) &&
                        bind(library_, "ftdi_list_free", api->listFree) &&
                        bind(library_, "ftdi_usb_get_strings", api->getStrings) &&
                        bind(library_, "ftdi_usb_open_desc", api->openDescription) &&
                        bind(library_, "ftdi_set_baudrate", api->setBaudRate) &&
                        bind(library_, "ftdi_set_bitmode", api->setBitMode) &&
                        bind(library_, "ftdi_usb_close", api->usbClose) &&
                        bind(library_, "ftdi_get_error_string", api->errorString);
  if (!complete) {
    loadError_ = lastLoaderError(libraryName + " lacks a libftdi function");
    ::dlclose(library_);
    library_ = nullptr;
    return;
  }
  // dlsym on the library's handle also searches the libraries it depends on (libusb).
  bind(library_, "ftdi_set_module_detach_mode", api->setModuleDetachMode);
  bind(library_, "libusb_open", api->usbOpen);
  bind(library_, "libusb_close", api->usbCloseHandle);
  bind(library_, "libusb_get_bus_number", api->busNumber);
  bind(library_, "libusb_get_device_address", api->deviceAddress);
  bind(library_, "libusb_set_auto_detach_kernel_driver", api->setAutoDetach);
  api_ = std::move(api);
}

LibFtdi::~LibFtdi() {
  close();
  if (library_ != nullptr) ::dlclose(library_);
}

const LibFtdi::Api& LibFtdi::api() const {
  if (!api_) throw FtdiError(loadError_.value_or("libftdi is not loaded"));
  return *api_;
}

std::vector<FtdiDevice> LibFtdi::listDevices() {
  const Api& f = api();
  Context context(f);
  ftdi_device_list* list = nullptr;
  const int count = f.findAll(context.ftdi, &list, 0, 0);  // every known FTDI product
  const std::unique_ptr<ftdi_device_list*, void (*)(ftdi_device_list**)> freeList(&list,
                                                                                  f.listFree);
  if (count < 0) throw FtdiError("cannot list the FTDI devices: " + context.error());

  std::vector<FtdiDevice> devices;
  for (const auto* node = list; node != nullptr; node = node->next) {
    std::array<char, kStringLength> manufacturer{};
    std::array<char, kStringLength> description{};
    std::array<char, kStringLength> serial{};
    if (f.getStrings(context.ftdi, node->dev, manufacturer.data(), kStringLength,
                     description.data(), kStringLength, serial.data(), kStringLength) >= 0) {
      devices.push_back({serial.data(), description.data(), {}});
    } else {
      devices.push_back({{}, {}, whyUnreadable(node->dev, context.error())});
    }
  }
  return devices;
}

std::string LibFtdi::whyUnreadable(libusb_device* device, const std::string& error) const {
  const Api& f = api();
  std::string name = "an FTDI device";
  if (f.busNumber != nullptr && f.deviceAddress != nullptr) {
    std::array<char, 64> path{};
    std::snprintf(path.data(), path.size(), "FTDI device /dev/bus/usb/%03u/%03u",
                  f.busNumber(device), f.deviceAddress(device));
    name = path.data();
  }
  // libftdi does not say why it could not open the device; libusb does.
  libusb_device_handle* handle = nullptr;
  const bool canProbe = f.usbOpen != nullptr && f.usbCloseHandle != nullptr;
  const int opened = canProbe ? f.usbOpen(device, &handle) : 0;
  if (opened == 0 && handle != nullptr) f.usbCloseHandle(handle);
  if (opened == kLibusbNoPermission) return noPermissionText(name);
  return "cannot read the serial number of " + name + ": " + error;
}

void LibFtdi::open(const std::string& serialNumber, int baudRate) {
  const Api& f = api();
  close();
  auto context = std::make_unique<Context>(f);
  if (f.setModuleDetachMode != nullptr) f.setModuleDetachMode(context->ftdi, kAutoDetachReattach);
  const int opened =
      f.openDescription(context->ftdi, kFtdiVendor, kFt230xProduct, nullptr, serialNumber.c_str());
  if (opened < 0) throw FtdiError("cannot open FT230X " + serialNumber + ": " + context->error());
  context->opened = true;
  if (f.setModuleDetachMode == nullptr && f.setAutoDetach != nullptr) {
    // Without the setter, ask libusb itself to attach the serial driver again on close.
    f.setAutoDetach(reinterpret_cast<FtdiContextHead*>(context->ftdi)->usbDevice, 1);
  }
  if (f.setBaudRate(context->ftdi, baudRate) < 0) {
    throw FtdiError("cannot set FT230X " + serialNumber + " to " + std::to_string(baudRate) +
                    " baud: " + context->error());
  }
  open_ = std::move(context);
}

void LibFtdi::setCbusBitBang(std::uint8_t directionMask, std::uint8_t value) {
  directionMask_ = directionMask;
  setCbus(value);
}

void LibFtdi::writeCbus(std::uint8_t value) { setCbus(value); }

void LibFtdi::setCbus(std::uint8_t value) {
  if (!open_) throw FtdiError("no FTDI device is open");
  // CBUS bit-bang takes the direction mask in the high nibble, the levels in the low one.
  const auto bits = static_cast<unsigned char>((directionMask_ << 4) | (value & 0x0F));
  if (api().setBitMode(open_->ftdi, bits, kCbusBitBangMode) < 0) {
    throw FtdiError("cannot set the CBUS pins: " + open_->error());
  }
}

void LibFtdi::close() { open_.reset(); }

}  // namespace nuv
