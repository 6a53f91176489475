#include <gtest/gtest.h>

#include <string>

#include "link/HubPortLine.h"

namespace nuv {
namespace {

std::string openFailure(const std::string& name) {
  HubPortLine line;
  try {
    line.open(name);
  } catch (const SerialError& error) {
    EXPECT_FALSE(line.isOpen());
    return error.what();
  }
  return "opened";
}

// A URL opens a network port where the build has them, and otherwise fails saying so;
// either way the message names the port without what it must not show.
TEST(HubPortLineTest, AUrlIsANetworkPortOrTheBuildSaysItHasNone) {
  const auto refused = openFailure("tcp://127.0.0.1:1");
  if (HubPortLine::offersNetworkPorts()) {
    EXPECT_NE(refused.find("Cannot open tcp://127.0.0.1:1: "), std::string::npos) << refused;
  } else {
    EXPECT_NE(refused.find("has no network ports"), std::string::npos) << refused;
  }
  const auto unreadable = openFailure("rfc2217+tls://user:s3cret@127.0.0.1:1?ca=ca.pem");
  EXPECT_EQ(unreadable.find("s3cret"), std::string::npos) << unreadable;
}

TEST(HubPortLineTest, AnyOtherNameIsTheSerialDevice) {
  const auto missing = openFailure("/nonexistent/hub-port");
  EXPECT_NE(missing.find("/nonexistent/hub-port"), std::string::npos) << missing;
  EXPECT_EQ(missing.find("network"), std::string::npos) << missing;
}

}  // namespace
}  // namespace nuv
