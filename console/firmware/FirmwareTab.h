#pragma once

#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "console/firmware/DeviceInfoPanel.h"
#include "console/firmware/FirmwareFrame.h"
#include "console/firmware/FlashTools.h"
#include "console/tabs/TabContent.h"
#include "link/NUVcomm.h"

namespace nuv::console {

class TabHost;
struct HubSession;

// The "Firmware" tab: the firmware versions, a hub's address change, and flashing a firmware
// image: E-STOP, the hub's boot loader entered through its FT230X's CBUS pins, then the
// flasher run on the hub's port without holding up the window.
//
// The tab's contents are built once, into the Firmware tab's frame, when the tab is made;
// CONNECT adds one address panel per hub and the firmware version of hub 0.
class FirmwareTab : public TabContent {
 public:
  explicit FirmwareTab(TabHost& app, FlashTools tools = FlashTools::standard());
  // Removes the tab's contents from the window.
  ~FirmwareTab() override;
  FirmwareTab(const FirmwareTab&) = delete;
  FirmwareTab& operator=(const FirmwareTab&) = delete;

  // CONNECT: fresh address panels, each showing its hub's address, and the version label.
  void build(QWidget* frame, const ConnectionInfo& hubs) override;
  void showAnswering(const std::vector<bool>& answering) override;

 private:
  // Where the flasher will reach the hub, found on the hub I/O thread.
  struct FlashPort {
    std::string argument;    // the device path; empty when there is none
    bool noHubPort = false;  // never connected, and no hub port listed either
  };

  void buildFirmwareFrame(QWidget* frame);
  // "Set Address" of panel moduleNumber.
  void set_address_callback(int moduleNumber);
  // "Choose .bin file".
  void firmware_bin_select();
  // "Flash".
  void firmware_flash();
  // On the hub I/O thread, after the E-STOP: the FT230X search and the boot-loader entry,
  // then the port. Nothing when the flash stops here.
  std::optional<FlashPort> enterBootLoaderMode(HubSession& session, std::ostream& out) const;
  // Back on the GUI thread: the port checks, the status text, the flasher run.
  void runFlasher(const QString& path, const FlashPort& port);
  void showAddresses(const std::vector<std::uint8_t>& addresses);
  // A box about "Set Address" (named `name`), its text printed too.
  void reportAddress(const char* name, const QString& text);
  // The serial device of the bridge with that serial number, waited for up to
  // kPortReturnTimeout; nothing when it does not come.
  std::optional<std::string> awaitPortOf(NUVcomm& comm, const std::string& serialNumber) const;
  // The information box "Invalid Firmware" with `text`; report also prints the text.
  void showInvalidFirmware(const QString& text);
  // Flash and CONNECT are off while a flash is under way.
  void setFlashing(bool flashing);
  void reportInvalidFirmware(const QString& text);

  static constexpr std::chrono::milliseconds kPortReturnTimeout{5000};
  static constexpr std::chrono::milliseconds kPortPollPause{100};

  TabHost& app_;
  FlashTools tools_;
  QPointer<FirmwareFrame> firmware;
  // Hub m's address panel at m.
  std::vector<QPointer<DeviceInfoPanel>> devce_info;
  // The file chosen last, valid or not; Flash checks it again.
  std::optional<QString> filename;
};

}  // namespace nuv::console
