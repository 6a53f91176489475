/*
 * Creates the contents of the five tabs and hands each to the Application, which owns it from then
 * on. Each content is built with a reference to that Application. This has to run before the first
 * CONNECT, which builds the columns.
 */
#include "console/app/Tabs.h"

#include <memory>

#include "console/app/Application.h"
#include "console/firmware/FirmwareTab.h"
#include "console/panels/gpio/GpioTab.h"
#include "console/panels/i2c/I2CTab.h"
#include "console/panels/motor/MotorTab.h"
#include "console/panels/servo/ServoTab.h"

namespace nuv::console {

void installTabs(Application& app) {
  app.setTabContent(Application::kMotorTab, std::make_unique<MotorTab>(app));
  app.setTabContent(Application::kServoTab, std::make_unique<ServoTab>(app));
  app.setTabContent(Application::kI2CTab, std::make_unique<I2CTab>(app));
  app.setTabContent(Application::kGpioTab, std::make_unique<GpioTab>(app));
  app.setTabContent(Application::kFirmwareTab, std::make_unique<FirmwareTab>(app));
}

}  // namespace nuv::console
