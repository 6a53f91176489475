#pragma once

#include <QObject>
#include <array>
#include <csignal>

class QSocketNotifier;
class QWidget;

namespace nuv::console {

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT (Ctrl-C, the terminal closed, kill)
// close `window` as its close button does, so the hubs that may be live are stopped before
// the program ends, instead of ending it at once. A signal that comes again meanwhile
// changes nothing: the stop under way runs to its end. One at a time in a program.
class TerminalSignals : public QObject {
 public:
  explicit TerminalSignals(QWidget& window);
  ~TerminalSignals() override;
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  static constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

 private:
  QSocketNotifier* notifier_ = nullptr;
  std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace nuv::console
