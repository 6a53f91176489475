/*
 * Enumerates serial ports through a replaceable source and keeps apart those whose serial number
 * marks a hub's bridge.
 */
#include "link/NUVComPorts.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

namespace nuv {
namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string comPort::getNumber() const {
  // Searching backwards, COM12 stops at 2 and then at M; base() turns both into the forward range
  // 12. Without digits the range is empty.
  const auto lastDigit = std::find_if(name.rbegin(), name.rend(), isDigit);
  const auto beforeRun = std::find_if_not(lastDigit, name.rend(), isDigit);
  return {beforeRun.base(), lastDigit.base()};
}

bool isHubPort(std::string_view sn) { return sn.size() > 2 && sn.front() == 'D'; }

NUVComPorts::NUVComPorts(PortSource source) : source_(std::move(source)) {}

void NUVComPorts::populateSerialPorts() {
  std::vector<comPort> ports = source_();
  std::vector<comPort> hubPorts;
  std::copy_if(ports.begin(), ports.end(), std::back_inserter(hubPorts),
               [](const comPort& port) { return isHubPort(port.sn); });
  // Replaced only after source_ has succeeded, so a throw leaves both old lists.
  serialPorts_ = std::move(ports);
  NUVPorts_ = std::move(hubPorts);
}

std::vector<comPort> NUVComPorts::listPorts() {
  populateSerialPorts();
  return NUVPorts_;
}

}  // namespace nuv
