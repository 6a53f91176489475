#pragma once

#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "console/core/HubJob.h"
#include "console/firmware/DeviceInfoPanel.h"
#include "console/firmware/FirmwareFrame.h"
#include "console/firmware/FlashTools.h"
#include "console/tabs/TabContent.h"
#include "device/firmware/FlashPort.h"
#include "device/firmware/KeptSettings.h"
#include "link/NUVcomm.h"

namespace nuv::console {

class TabHost;
struct HubSession;

// The "Firmware" tab: the firmware versions, a hub's address change, and flashing a firmware
// image: E-STOP, the hub's address (and on request its settings) kept, the hub's boot loader
// entered through its FT230X's CBUS pins, the flasher run on the hub's port without holding
// up the window, then the address and settings written back and read back.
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
  void buildFirmwareFrame(QWidget* frame);
  // "Set Address" of panel moduleNumber.
  void set_address_callback(int moduleNumber);
  // "Choose .bin file".
  void firmware_bin_select();
  // "Flash": refused for a network port before anything is stopped; else flash(path).
  void firmware_flash();
  // The flash proper: the E-STOP routine, the hub kept (keepBeforeFlash), the boot-loader
  // entry, then runFlasher.
  void flash(const QString& path);
  // On the hub I/O thread, after the E-STOP: the address of the hub on USB and, when the user
  // asked for it, its settings. Nothing when no hub was connected; a KeptHub with unread keys
  // when they could not all be read. `out` tells the user.
  std::optional<KeptHub> keepBeforeFlash(HubSession& session, bool withSettings,
                                         std::ostream& out) const;
  // Once the boot loader is entered: the kept settings also as a profile file of the user's,
  // for a flash that does not get to write them back; `out` names it.
  void saveKeptSettings(const KeptHub& kept, std::ostream& out) const;
  // Back on the GUI thread: the port checks, the status text, the flasher run, then the
  // hub's restore.
  // `notes`: what was kept of the hub, shown after the flasher's texts.
  void runFlasher(const QString& path, const FlashPort& port, const std::optional<KeptHub>& kept,
                  const QString& notes);
  // After a flasher run that programmed the hub: its address and settings back, each read
  // back, and the outcome in the window.
  void restoreAfterFlash(const KeptHub& kept);
  // Posts to the GUI thread, for the jobs whose end must always come back.
  GuiPost guiPost();
  void showAddresses(const std::vector<std::uint8_t>& addresses);
  // A box about "Set Address" (named `name`), its text printed too.
  void reportAddress(const char* name, const QString& text);
  // The information box "Invalid Firmware" with `text`; report also prints the text.
  void showInvalidFirmware(const QString& text);
  // Flash and CONNECT are off while a flash is under way.
  void setFlashing(bool flashing);
  void reportInvalidFirmware(const QString& text);

  TabHost& app_;
  FlashTools tools_;
  QPointer<FirmwareFrame> firmware;
  // Hub m's address panel at m.
  std::vector<QPointer<DeviceInfoPanel>> devce_info;
  // The file chosen last, valid or not; Flash checks it again.
  std::optional<QString> filename;
};

}  // namespace nuv::console
