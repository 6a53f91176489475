#include "console/panels/gpio/GpioTab.h"

#include <QFrame>
#include <QGridLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <array>
#include <cstdint>
#include <optional>

#include "console/core/HubReading.h"
#include "console/panels/CommandFailure.h"
#include "console/panels/gpio/AnalogPanel.h"
#include "console/panels/gpio/DigitalPanel.h"
#include "console/panels/gpio/IoPanel.h"
#include "console/widgets/PanelWidgets.h"
#include "link/LinkError.h"

namespace nuv::console {
namespace {

// Puts `panel` into a sunken frame with a 5 px border that fills cell (row, column) of
// `grid`; the cell's row and column share the extra space evenly with the others.
void placeInCell(QGridLayout& grid, int row, int column, QWidget* panel) {
  // Created without a parent: the layouts take over both widgets, so the panel ends up owned by
  // this frame and the frame by the widget that `grid` lays out.
  auto* frame = new QFrame;
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame->setLineWidth(5);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel);
  grid.addWidget(frame, row, column);
  grid.setRowStretch(row, 1);
  grid.setColumnStretch(column, 1);
}

}  // namespace

GpioTab::GpioTab(TabHost& app) : app_(app) {}

void GpioTab::build(QWidget* frame, const ConnectionInfo& hubs) {
  IO_packs.clear();
  Analog_panels.clear();
  Digital_panels.clear();
  // The frames' own borders part the panels: no margins of the grids around them, so two
  // hubs fit a 1280×800 screen whole.
  auto* columns = new QGridLayout(frame);
  columns->setContentsMargins(0, 0, 0, 0);
  for (int m = 0; m < hubs.moduleCount(); ++m) {
    auto* io = new IoPanel([this, m] { analogAdd(m); });
    io->setModuleNumber(m);
    placeInCell(*columns, 0, m, io);
    IO_packs.push_back(io);

    auto* analog = new QGridLayout(io->analogArea());
    analog->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kAnalogInputs; ++i) {
      auto* panel = new AnalogPanel;
      panel->setInputNumber(i);
      placeInCell(*analog, i, 0, panel);
      Analog_panels.push_back(panel);
    }

    auto* digital = new QGridLayout(io->digitalArea());
    digital->setContentsMargins(0, 0, 0, 0);
    for (int d = 0; d < kDigitalPins; ++d) {
      auto* panel = new DigitalPanel({
          .setInputCallback = [this, m, d] { digitalSetAsInput(m, d); },
          .setOutputCallback = [this, m, d] { digitalSetAsOutput(m, d); },
          .digital_set = [this, m, d] { digitalSetCallback(m, d); },
          .digital_poll = [this, m, d] { digitalAdd(m, d); },
      });
      panel->setPinNumber(d);
      placeInCell(*digital, d / 2, d % 2, panel);
      Digital_panels.push_back(panel);
    }
  }
}

void GpioTab::showAnswering(const std::vector<bool>& answering) {
  // The qualified name is needed, since the member function of the same name hides the free one.
  nuv::console::showAnswering(answering, [this](int module) {
    return std::vector<QWidget*>{
        static_cast<std::size_t>(module) < IO_packs.size() ? IO_packs[module] : nullptr};
  });
}

void GpioTab::analogAdd(int m) { app_.replaceJobs(analogUpdate(m)); }

TabHost::Job GpioTab::analogUpdate(int m) const {
  std::array<QPointer<AnalogPanel>, kAnalogInputs> panels;
  for (int i = 0; i < kAnalogInputs; ++i) panels[i] = analogPanel(m, i);
  return [app = &app_, m, panels](HubSession& session) {
    Module* module = session.module(m);
    if (module == nullptr) return;
    // Once the hub fails to answer, the inputs after it are not asked this round.
    std::array<std::optional<std::uint16_t>, kAnalogInputs> millivolts;
    try {
      for (int i = 0; i < kAnalogInputs; ++i) millivolts[i] = module->adcPins()[i].getADC(0);
    } catch (const LinkError& failure) {
      // A read cut short tells nothing; the inputs without a reading show that they could
      // not be read.
      if (failure.reason() == LinkError::Reason::Cancelled) return;
    }
    std::vector<Reading> values;
    for (int i = 0; i < kAnalogInputs; ++i) {
      if (millivolts[i]) {
        values.push_back(readingOf(*module, "analog " + std::to_string(i), "voltage",
                                   *millivolts[i] / 1000.0, "V"));
      }
    }
    app->publish(std::move(values));
    app->onGui([panels, millivolts] {
      for (int i = 0; i < kAnalogInputs; ++i) {
        if (panels[i]) panels[i]->showReading(millivolts[i]);
      }
    });
  };
}

void GpioTab::digitalSetAsInput(int m, int d) {
  pinWork(m, d, "the input direction", [](DIOPin& pin) { pin.setAsInput(); });
  digitalPanel(m, d)->showAsInput();
}

void GpioTab::digitalSetAsOutput(int m, int d) {
  app_.replaceJobs();
  QPointer<DigitalPanel> panel = digitalPanel(m, d);
  panel->showAsOutput();
  const int direction = panel->directionChanges();
  // The box shows the level the hub reports the output drives, not one it was never sent.
  app_.hubWork([app = &app_, m, d, panel, direction](HubSession& session) {
    Module* module = session.module(m);
    if (module == nullptr) return;
    DIOPin& pin = module->dioPins()[d];
    pin.setAsOutput();
    const auto failure = commandFailure(session, "the output direction");
    std::optional<std::uint8_t> level;
    if (!failure) {
      try {
        level = pin.getInput();
      } catch (const LinkError& error) {
        if (error.reason() == LinkError::Reason::Cancelled) return;
      }
    }
    app->onGui([panel, failure, level, direction] {
      if (!panel) return;
      showCommandConfirmed(*panel, failure);
      if (panel->directionChanges() == direction) panel->showInputRead(level);
    });
  });
}

void GpioTab::digitalSetCallback(int m, int d) {
  // Read now, on the GUI thread, and copied into the work: the hub I/O thread must not touch the
  // check box, and a later click must not alter this command.
  const auto level = static_cast<std::uint8_t>(digitalPanel(m, d)->boxState());
  pinWork(m, d, "the output level", [level](DIOPin& pin) { pin.setOutput(level); });
}

void GpioTab::digitalAdd(int m, int d) { app_.replaceJobs(digitalUpdate(m, d)); }

TabHost::Job GpioTab::digitalUpdate(int m, int d) const {
  QPointer<DigitalPanel> panel = digitalPanel(m, d);
  // A level read for this direction; a reading that comes back after the user changed
  // the direction is dropped.
  const int direction = panel->directionChanges();
  return [app = &app_, m, d, panel, direction](HubSession& session) {
    Module* module = session.module(m);
    if (module == nullptr) return;
    std::optional<std::uint8_t> level;
    try {
      level = module->dioPins()[d].getInput();
    } catch (const LinkError& failure) {
      if (failure.reason() == LinkError::Reason::Cancelled) return;
      // No level: the panel shows that the pin could not be read.
    }
    if (level) app->publish({readingOf(*module, "pin " + std::to_string(d), "input", *level, "")});
    app->onGui([panel, level, direction] {
      if (panel && panel->directionChanges() == direction) panel->showInputRead(level);
    });
  };
}

IoPanel* GpioTab::ioPanel(int m) const { return IO_packs.at(m); }

// at() throws for a hub that was not built, but an input out of range can land on another hub:
// input 2 of hub 1 is at 6, and so would be input 6 of hub 0.
AnalogPanel* GpioTab::analogPanel(int m, int input) const {
  return Analog_panels.at(m * kAnalogInputs + input);
}

DigitalPanel* GpioTab::digitalPanel(int m, int pin) const {
  return Digital_panels.at(m * kDigitalPins + pin);
}

// `what` is kept as a bare pointer until the work has run, so it must be a string literal or live
// as long.
void GpioTab::pinWork(int m, int d, const char* what, std::function<void(DIOPin&)> work) {
  QPointer<DigitalPanel> panel = digitalPanel(m, d);
  app_.hubWork([app = &app_, m, d, what, panel, work = std::move(work)](HubSession& session) {
    Module* module = session.module(m);
    if (module == nullptr) return;
    work(module->dioPins()[d]);
    // The capture evaluates commandFailure() here, still on the hub I/O thread and right after the
    // command. Called inside the GUI part, it could see the outcome of a later command.
    app->onGui([panel, failure = commandFailure(session, what)] {
      if (panel) showCommandConfirmed(*panel, failure);
    });
  });
}

}  // namespace nuv::console
