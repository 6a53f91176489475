#pragma once

#include <QWidget>
#include <memory>

#include "console/shell/Application.h"

namespace nuv::console {

// The top-level window: title, icon, and the close request routed to joinThreads.
class MainWindow : public QWidget {
 public:
  explicit MainWindow(std::unique_ptr<HubSession> session);

  [[nodiscard]] Application& application() { return app_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Application app_;
};

}  // namespace nuv::console
