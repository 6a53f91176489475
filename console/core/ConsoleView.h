#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/core/ConnectionInfo.h"
#include "link/LinkHealth.h"

namespace nuv::console {

// What the window shows of the console's state.
struct WindowState {
  std::string status = "Disconnected";
  bool emergencyStopEnabled = true;
  bool channelTabsEnabled = true;  // "DC Motors" to "GPIO Control"
  bool connectEnabled = true;
  bool selfTestEnabled = false;  // "Self-test…": hubs connected and nothing else under way

  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The window as the controller drives it; the controller calls it on the GUI thread.
class ConsoleView {
 public:
  virtual ~ConsoleView() = default;

  virtual void show(const WindowState& state) = 0;
  // The line beside the status text: a stop under way, hubs that did not confirm it.
  virtual void showNote(const std::string& note) = 0;
  // Whether each hub (by module number) answered its last exchange.
  virtual void showAnswering(const std::vector<bool>& answering) = 0;
  // How the exchanges with each hub (by module number) went since CONNECT.
  virtual void showLinkHealth(const std::vector<HubLinkHealth>& health) = 0;
  // A recording was closed (E-STOP, CONNECT, the window closing).
  virtual void showRecordingStopped() = 0;
  // One column per hub in every tab; the view then announces the connection.
  virtual void buildColumns(const ConnectionInfo& hubs) = 0;
  // CONNECT found no hub to talk to; `text` says why and what to do.
  virtual void reportConnectFailure(const std::string& text) = 0;
  // Asks for tick() once, 500 ms from now.
  virtual void scheduleTick() = 0;
  // Hub `module` confirmed the disable of some of its channels behind the panels' back (a
  // self-test, a stop of that hub): bit k of `motors` is motor k, of `servos` servo k. Those
  // panels show the channel off; the others keep what they show.
  virtual void showSwitchedOff(int module, std::uint8_t motors, std::uint8_t servos) = 0;
  // The window shows the stopped state: every answering hub confirmed its stop (the note
  // names the hubs not confirmed yet, which may still be retried).
  virtual void showStopped() = 0;
  // A line for the console's log: what went wrong or was left over that no panel shows
  // ("CONNECT failed: ..."). It goes through the exchange engine's diagnostic sink.
  virtual void diagnose(const std::string& line) = 0;
  // The window was closed and the stop it called for has ended: no hub work runs any more,
  // the program may end. `notStopped` is that stop's note when it could not confirm every
  // hub stopped (it names the hubs that may still be live), empty otherwise.
  virtual void closingFinished(const std::string& notStopped) = 0;
};

}  // namespace nuv::console
