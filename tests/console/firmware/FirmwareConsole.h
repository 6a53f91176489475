#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "device/firmware/BootLoaderEntry.h"
#include "link/ftdi/FtdiAccess.h"
#include "tests/console/ConsoleFixture.h"

class QPushButton;

namespace nuv::console::test {

// A console on simulated hubs whose Firmware tab uses the FTDI access handed to useBridge(),
// looks for the flasher in `flasherDirectories` (then on the PATH), and "chooses" the files
// handed to choose().
class FirmwareConsole : public ConsoleFixture {
 public:
  explicit FirmwareConsole(QStringList flasherDirectories = {},
                           std::vector<sim::HubConfig> hubs = defaultHubs(),
                           std::optional<NUVComPorts::PortSource> ports = std::nullopt);

  // Makes a fresh Firmware tab that uses `bridge`, and `pause` for the waits between the
  // CBUS steps (by default real waits).
  void useBridge(std::shared_ptr<FtdiAccess> bridge, Pause pause = {});

  // "Choose .bin file", the dialog answering with `path`.
  void choose(const QString& path);
  // "Flash", then waits until the flash has ended (Flash enabled again). False on timeout.
  bool flash();
  // Whether CONNECT was off at some time during the last flash.
  [[nodiscard]] bool connectOffDuringFlash() const { return connectOffDuringFlash_; }

  [[nodiscard]] QPushButton& button(const QString& name) const;
  // The text box's whole text.
  [[nodiscard]] QString statusText() const;
  [[nodiscard]] QString versionText() const;
  // The open message boxes, as "title: text", in the order they were opened.
  [[nodiscard]] QStringList messageBoxes() const;
  void closeMessageBoxes();
  // True once the window shows the E-STOP state: E-STOP disabled, "Disconnected".
  [[nodiscard]] bool stopped() const;

 private:
  QStringList flasherDirectories_;
  QString chosen_;
  bool connectOffDuringFlash_ = false;
};

}  // namespace nuv::console::test
