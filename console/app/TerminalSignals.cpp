#include "console/app/TerminalSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <stdexcept>

namespace nuv::console {
namespace {

// The handler's end and the GUI thread's end of a socket pair: the handler only writes a
// byte, which is all a signal handler may safely do; the GUI thread does the rest.
int signalSockets[2] = {-1, -1};

extern "C" void onTerminalSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
  errno = saved;
}

}  // namespace

TerminalSignals::TerminalSignals(QWidget& window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
    throw std::runtime_error("cannot watch the terminal's signals");
  }
  notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [&window] {
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(signalSockets[1], &byte, 1);
    window.close();
  });
  struct sigaction action {};
  action.sa_handler = onTerminalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t k = 0; k < kSignals.size(); ++k) {
    ::sigaction(kSignals[k], &action, &previous_[k]);
  }
}

TerminalSignals::~TerminalSignals() {
  for (std::size_t k = 0; k < kSignals.size(); ++k)
    ::sigaction(kSignals[k], &previous_[k], nullptr);
  delete notifier_;
  for (int& socket : signalSockets) {
    ::close(socket);
    socket = -1;
  }
}

}  // namespace nuv::console
