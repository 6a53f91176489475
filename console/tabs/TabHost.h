#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/core/ConnectionInfo.h"
#include "console/core/HubRunner.h"
#include "recording/Reading.h"

class QWidget;

namespace nuv::console {

// What a tab asks of the window that holds it, and nothing more: hub work run on the hub I/O
// thread, results shown on the GUI thread, the tick's refresh job, readings for the plots
// and a recording, and the firmware tab's flash and addresses. The window (Application)
// is the host; the tabs know no more of it than this.
//
// Threads: every member is called on the GUI thread, but onGui() and publish(), which any
// thread may call (the hub work and the refresh jobs run on the hub I/O thread).
class TabHost {
 public:
  // Work on the hubs, run on the hub I/O thread.
  using HubWork = HubRunner::Work;
  // A refresh job: run on the hub I/O thread at every tick.
  using Job = HubRunner::Work;

  virtual ~TabHost() = default;

  enum TabIndex { kMotorTab, kServoTab, kI2CTab, kGpioTab, kFirmwareTab };

  // What the last CONNECT learned of the hubs.
  [[nodiscard]] virtual const ConnectionInfo& hubs() const = 0;
  // The frame the tab's columns are built into.
  [[nodiscard]] virtual QWidget* tabFrame(TabIndex tab) const = 0;

  // A user's command to the hubs: ahead of the tick's work, which it cuts short.
  virtual void hubWork(HubWork work) = 0;
  // For slider drags: a queued, not yet started command with the same key is replaced.
  virtual void hubWorkCoalesced(const std::string& key, HubWork work) = 0;
  // Runs `action` on the GUI thread; callable from any thread.
  virtual void onGui(std::function<void()> action) = 0;
  // One round of values a refresh job read; callable from any thread.
  virtual void publish(std::vector<Reading> batch) = 0;
  // Replaces the job list by the keep-alive job followed by `refresh`, if any.
  virtual void replaceJobs(Job refresh = nullptr) = 0;
  // Runs `action` on the GUI thread each time the E-STOP routine has put the window into
  // its stopped state, for as long as the host lives.
  virtual void onStopped(std::function<void()> action) = 0;

  // "Flash" with a valid file: the E-STOP routine, then `enterBootLoader` on the hub
  // thread; CONNECT stays off until flashFinished(). When `enterBootLoader` throws or never
  // runs, the flash has ended and `failed` hears why.
  virtual void flashRequested(HubWork enterBootLoader,
                              std::function<void(const std::string&)> failed = nullptr) = 0;
  virtual void flashFinished() = 0;
  // The port the hub work opens: the one chosen (a serial device or a network port's URL),
  // empty for the first hub port found.
  [[nodiscard]] virtual std::string chosenPort() const = 0;
  // The hubs' addresses changed (by module number), as the Firmware tab confirmed them.
  virtual void addressesChanged(std::vector<std::uint8_t> addresses) = 0;
};

}  // namespace nuv::console
