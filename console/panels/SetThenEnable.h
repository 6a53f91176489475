#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "console/panels/CommandFailure.h"
#include "console/tabs/TabHost.h"
#include "console/widgets/PanelWidgets.h"
#include "device/NUVModule.h"

namespace nuv::console {

// The hub work of a motor or servo panel's value: sends the value to the output
// `outputOf(hub)` of hub `module` with `set` (`what` names it: "the power"), then the
// enable, then shows on `panel` whether the hub confirmed both.
template <class Panel, class OutputOf, class Set>
TabHost::HubWork setThenEnable(TabHost& app, QPointer<Panel> panel, int module, OutputOf outputOf,
                               const char* what, Set set) {
  return [&app, panel, module, outputOf, what, set](HubSession& session) {
    Module* hub = session.module(module);
    if (hub == nullptr) return;
    auto& output = outputOf(*hub);
    set(output);
    auto failure = commandFailure(session, what);
    output.enable();
    if (!failure) failure = commandFailure(session, "the enable");
    app.onGui([panel, failure] {
      if (panel) showCommandConfirmed(*panel, failure);
    });
  };
}

}  // namespace nuv::console
