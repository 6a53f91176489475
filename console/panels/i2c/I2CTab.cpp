#include "console/panels/i2c/I2CTab.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <tuple>
#include <utility>

#include "console/core/HubReading.h"
#include "console/panels/i2c/I2CDeviceKeys.h"
#include "console/panels/i2c/I2CPanel.h"
#include "console/panels/i2c/ImuPanel.h"
#include "console/panels/i2c/SensorReadouts.h"
#include "console/tabs/TabHost.h"
#include "console/widgets/FailureText.h"
#include "console/widgets/PanelWidgets.h"
#include "console/widgets/ReadoutAge.h"
#include "device/NUVModule.h"
#include "link/LinkError.h"
#include "sensors/SensorBehaviour.h"

namespace nuv::console {
namespace {

constexpr int kDeviceLabelWidth = 39;
constexpr int kValueLabelWidth = 23;

// The driver stored under `key` on a bus of hub `module`, if any.
I2CDevice* storedDriver(HubSession& session, int module, int bus, const std::string& key) {
  Module* hub = session.module(module);
  if (hub == nullptr) return nullptr;
  auto& devices = hub->i2cChannels()[bus].getDevices();
  const auto stored = devices.find(key);
  return stored == devices.end() ? nullptr : stored->second.get();
}

// The driver stored under `key` on a bus of hub `module`, when it is a `Driver`.
template <class Driver>
Driver* storedDriver(HubSession& session, int module, int bus, const std::string& key) {
  return dynamic_cast<Driver*>(storedDriver(session, module, bus, key));
}

// The text `read` makes from the hub's answers, or why they did not come; nothing when
// the reads were cut short (by E-STOP or a command), which tells nothing of the sensor.
template <class Read>
std::optional<std::string> readout(Read read) {
  try {
    return read();
  } catch (const LinkError& failure) {
    if (failure.reason() == LinkError::Reason::Cancelled) return std::nullopt;
    return failureText(failure).toStdString();
  } catch (const std::exception&) {
    return kNoAnswerText;
  }
}

std::string busName(int bus) { return "bus " + std::to_string(bus); }

QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A found sensor's own label is padded to the label's width; the panel's defaults are not.
QString labelText(std::string_view text, const char* defaultText, int width) {
  const QString label = qText(text);
  return label == defaultText ? label : label.leftJustified(width);
}

// A frame of the tab's grid that holds one panel.
QFrame* panelCell(QWidget* frame) {
  auto* cell = new QFrame(frame);
  auto* layout = new QVBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  return cell;
}

}  // namespace

I2CTab::I2CTab(TabHost& app_) : app(app_) {
  // E-STOP drops a probe still queued and cuts one under way short: its panel gets its
  // "INIT" back, and whatever such a probe reports later is not shown.
  app.onStopped([this] {
    ++stops_;
    for (std::size_t index = 0; index < busStates_.size(); ++index) {
      if (!busStates_[index].initRunning) continue;
      busStates_[index].initRunning = false;
      if (i2c_chan* panel = I2C_packs[index]) panel->Config_button->setText(i2c_chan::kInitCaption);
    }
  });
}

void I2CTab::build(QWidget* frame, const ConnectionInfo& hubs) {
  I2C_packs.clear();
  IMUs.clear();
  busStates_.assign(static_cast<std::size_t>(hubs.moduleCount()) * kBusesPerHub, BusState{});
  auto* grid = new QGridLayout(frame);
  for (int m = 0; m < hubs.moduleCount(); ++m) {
    QFrame* imuCell = panelCell(frame);
    auto* imu = new imu_box(imuCell, [this, m] { imuAdd(m); });
    imuCell->layout()->addWidget(imu);
    grid->addWidget(imuCell, 0, m, Qt::AlignLeft | Qt::AlignVCenter);
    IMUs.push_back(imu);

    for (int b = 0; b < kBusesPerHub; ++b) {
      QFrame* busCell = panelCell(frame);
      busCell->setFrameShape(QFrame::Panel);
      busCell->setFrameShadow(QFrame::Sunken);
      busCell->setLineWidth(5);
      auto* panel = new i2c_chan(
          busCell, [this, m, b] { colorSenseAdd(m, b); }, [this, m, b] { colorSensePoll(m, b); });
      panel->i2c_pack->setTitle(QString("Module: %1 I2C Bus: %2").arg(m).arg(b));
      busCell->layout()->addWidget(panel);
      grid->addWidget(busCell, b + 1, m);
      I2C_packs.push_back(panel);
    }
    grid->setColumnStretch(m, 1);
  }
  for (int row = 0; row <= kBusesPerHub; ++row) grid->setRowStretch(row, 1);
}

void I2CTab::showAnswering(const std::vector<bool>& answering) {
  nuv::console::showAnswering(answering, [this](int module) {
    std::vector<QWidget*> panels{imuPanel(module)};
    for (int bus = 0; bus < kBusesPerHub; ++bus) panels.push_back(busPanel(module, bus));
    return panels;
  });
}

void I2CTab::colorSenseAdd(int module, int bus) {
  i2c_chan* panel = busPanel(module, bus);
  if (panel == nullptr) return;
  BusState& state = busStates_[busIndex(module, bus)];
  if (state.initRunning) return;  // the probe already under way will answer
  state.initRunning = true;
  panel->Config_button->setText("Wait");
  app.hubWork([this, module, bus, stops = stops_](HubSession& session) {
    BusProbe probe;
    if (Module* hub = session.module(module)) {
      probe = probeBus(*session.commMod, hub->i2cChannels()[bus], hub->getModuleAddress(),
                       busDeviceKey(module, bus));
    }
    app.onGui([this, module, bus, probe, stops] {
      if (stops == stops_) showProbe(module, bus, probe);
    });
  });
}

void I2CTab::showProbe(int module, int bus, const BusProbe& probe) {
  i2c_chan* panel = busPanel(module, bus);
  if (panel == nullptr) return;
  BusState& state = busStates_[busIndex(module, bus)];
  state.initRunning = false;
  state.storedSensor = probe.storedSensor;

  const SensorInfo& sensor = sensorInfo(probe.sensor);
  panel->I2C_label->setText(
      labelText(sensor.deviceLabel, i2c_chan::kDefaultDeviceText, kDeviceLabelWidth));
  panel->Val_label->setText(
      labelText(sensor.valueLabel, i2c_chan::kDefaultValueText, kValueLabelWidth));
  const QString found = qText(sensor.foundText);
  panel->I2C_value->setText(probe.initialised ? found : QString("Device did not initialize"));
  forgetReadout(*panel->I2C_value);  // what INIT found, until the first reading
  panel->Config_button->setText(i2c_chan::kInitCaption);
  if (probe.initialised) panel->Poll_button->setEnabled(true);
}

void I2CTab::colorSensePoll(int module, int bus) {
  if (busPanel(module, bus) == nullptr) return;
  // A driver of no sensor of the table gets the refresh of the last one, the fallback.
  const SensorKind sensor =
      busStates_[busIndex(module, bus)].storedSensor.value_or(kSensors.back().kind);
  app.replaceJobs([this, module, bus, sensor](HubSession& session) {
    refreshSensor(session, module, bus, sensor);
  });
}

void I2CTab::updateLumoSensor(HubSession& session, int module, int bus) {
  refreshSensor(session, module, bus, SensorKind::Lumo);
}

void I2CTab::updateColorDeviceZent(HubSession& session, int module, int bus) {
  refreshSensor(session, module, bus, SensorKind::Zent);
}

void I2CTab::updateColorDevice(HubSession& session, int module, int bus) {
  refreshSensor(session, module, bus, SensorKind::Kiro);
}

// The refresh leaves the readout alone when the bus's driver is not the sensor's: an
// "INIT" still running when "POLL" was pressed has replaced it.
void I2CTab::refreshSensor(HubSession& session, int module, int bus, SensorKind sensor) {
  const SensorBehaviour& behaviour = sensorBehaviour(sensor);
  I2CDevice* driver = storedDriver(session, module, bus, busDeviceKey(module, bus));
  if (driver == nullptr || !behaviour.drives(*driver)) return;
  bool read = false;
  std::vector<Reading> values;
  const auto text = readout([&] {
    const auto readings = behaviour.read(*driver);
    read = true;
    const Module& hub = *session.module(module);
    for (const auto& reading : readings) {
      values.push_back(readingOf(hub, busName(bus), reading.quantity, reading.value, reading.unit));
    }
    return behaviour.readout(readings);
  });
  if (!text) return;
  app.publish(std::move(values));
  app.onGui([this, module, bus, sensor, text = *text, read] {
    i2c_chan* panel = busPanel(module, bus);
    if (panel == nullptr) return;
    panel->I2C_value->setText(QString::fromStdString(text));
    showRefreshed(*panel->I2C_value);
    panel->Val_label->setText(qText(sensorInfo(sensor).valueLabel));
    if (read && sensorBehaviour(sensor).readoutFitsFont) {
      panel->I2C_value->setFont(
          QFont(QApplication::font().family(), readoutPointSize(text.size())));
    }
  });
}

void I2CTab::imuAdd(int module) {
  app.hubWork([module](HubSession& session) {
    Module* hub = session.module(module);
    if (hub == nullptr) return;
    IMU& imu = hub->i2cChannels()[kImuBus].addIMU(imuDeviceKey(module));
    try {
      imu.initSensor();
    } catch (const std::exception&) {
      // An IMU that does not come up shows whatever its readings give.
    }
  });
  // The refresh runs at the next tick, after the IMU's bring-up queued above.
  app.replaceJobs(
      [this, module](HubSession& session) { updateImuDevice(session, module, kImuBus); });
}

void I2CTab::updateImuDevice(HubSession& session, int module, int bus) {
  auto* imu = storedDriver<IMU>(session, module, bus, imuDeviceKey(module));
  if (imu == nullptr) return;
  std::string euler;
  std::vector<Reading> values;
  const auto read = readout([&] {
    const EulerAngles angles = imu->getAllEuler();
    const Vector3 vector = imu->getGravity();
    const Module& hub = *session.module(module);
    for (const auto& [quantity, value, unit] :
         {std::tuple{"heading", angles.heading, "deg"}, std::tuple{"roll", angles.roll, "deg"},
          std::tuple{"pitch", angles.pitch, "deg"}, std::tuple{"gravity x", vector.x, "m/s^2"},
          std::tuple{"gravity y", vector.y, "m/s^2"}, std::tuple{"gravity z", vector.z, "m/s^2"}}) {
      values.push_back(readingOf(hub, "imu", quantity, value, unit));
    }
    euler = eulerReadout(angles);
    return gravityReadout(vector);
  });
  if (!read) return;
  app.publish(std::move(values));
  const std::string gravity = *read;
  // When the reads failed, both readouts say why.
  if (euler.empty()) euler = gravity;
  app.onGui([this, module, euler, gravity] {
    if (imu_box* panel = imuPanel(module)) {
      panel->Euler_value->setText(QString::fromStdString(euler));
      panel->Accel_value->setText(QString::fromStdString(gravity));
      showRefreshed(*panel->Euler_value);
      showRefreshed(*panel->Accel_value);
    }
  });
}

i2c_chan* I2CTab::busPanel(int module, int bus) const {
  if (module < 0 || bus < 0 || bus >= kBusesPerHub) return nullptr;
  const std::size_t index = busIndex(module, bus);
  return index < I2C_packs.size() ? I2C_packs[index] : nullptr;
}

imu_box* I2CTab::imuPanel(int module) const {
  return module >= 0 && static_cast<std::size_t>(module) < IMUs.size() ? IMUs[module] : nullptr;
}

std::size_t I2CTab::busIndex(int module, int bus) {
  return static_cast<std::size_t>(module) * kBusesPerHub + static_cast<std::size_t>(bus);
}

}  // namespace nuv::console
