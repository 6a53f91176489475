/*
 * Sets up the two-hub simulated chain and connects the comm object to its pseudo-terminal, so
 * tests built on the fixture start with an open port.
 */
#include "tests/device/settings/SettingsBench.h"

namespace nuv::test {
namespace {

std::vector<sim::HubConfig> twoHubs() {
  sim::HubConfig first;
  first.address = SettingsBench::kFirst;
  sim::HubConfig second;
  second.address = SettingsBench::kSecond;
  second.parent = 0;
  return {first, second};
}

}  // namespace

SettingsBench::SettingsBench() : chain(twoHubs()) {
  // The port path comes from the chain, which is declared before comm and so exists first.
  comm.setFixedPort(chain.ptyPath());
  comm.openActivePort();
}

std::vector<std::string> SettingsBench::received() const {
  std::vector<std::string> names;
  for (const auto& record : chain.wireLog()) names.push_back(record.name);
  return names;
}

}  // namespace nuv::test
