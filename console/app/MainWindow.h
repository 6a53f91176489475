#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "console/shell/Application.h"

namespace nuv::console {

// The top-level window: title, icon, and the close request routed to joinThreads. Closed
// during a flash, it first asks; if the user still quits, the window goes at once but the
// program ends only once the flasher has finished, so the hub is not left half-programmed.
class MainWindow : public QWidget {
 public:
  explicit MainWindow(std::unique_ptr<HubSession> session);

  [[nodiscard]] Application& application() { return app_; }

  // Asks whether to quit while a flash is under way; true to quit. A message box unless
  // replaced (tests answer it themselves).
  std::function<bool()> confirmQuitDuringFlash;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void quit();

  Application app_;
  bool quitWhenFlashed_ = false;
};

}  // namespace nuv::console
