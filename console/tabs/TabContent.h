#pragma once

#include <cstdint>
#include <vector>

#include "console/core/ConnectionInfo.h"

class QWidget;

namespace nuv::console {

// The panels of one tab, one column per hub.
class TabContent {
 public:
  virtual ~TabContent() = default;
  // Builds the columns into `frame`, which CONNECT has emptied; one column per hub.
  virtual void build(QWidget* frame, const ConnectionInfo& hubs) = 0;
  // Marks the columns of the hubs (by module number) that did not answer their last
  // exchange, and unmarks the others.
  virtual void showAnswering(const std::vector<bool>& answering) = 0;
  // Hub `module` confirmed the disable of some channels behind the panels' back (a
  // self-test, a stop of that hub): bit k of `motors` is motor k, of `servos` servo k. The
  // panels of those channels that show a running output show it off; the others keep what
  // they show. Most tabs show no running output.
  virtual void showSwitchedOff(int /*module*/, std::uint8_t /*motors*/, std::uint8_t /*servos*/) {}
};

}  // namespace nuv::console
