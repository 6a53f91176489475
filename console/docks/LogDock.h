#pragma once

#include <QDockWidget>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace nuv::console {

// The "Log" dock: the diagnostic lines of the exchange engine and the console (checksum
// errors, a failed CONNECT, hubs a stop did not reach), the last 1000. Lines arrive
// through `takeNew`, which a timer calls.
class LogDock : public QDockWidget {
 public:
  using Source = std::function<std::vector<std::string>()>;

  explicit LogDock(Source takeNew, QWidget* parent = nullptr);

  // Appends the lines that came since the last update; the timer calls it too.
  void showNewLines();

 private:
  Source takeNew_;
  QPlainTextEdit* Log_text = nullptr;
  QTimer timer_;
};

}  // namespace nuv::console
