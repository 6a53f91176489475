#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "link/NetworkPortName.h"

namespace nuv {
namespace {

using Protocol = NetworkPort::Protocol;

struct ReadCase {
  const char* url;
  const char* gensio;   // the transport handed to gensio
  const char* display;  // how programs show the port
};

class NetworkPortReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(NetworkPortReadTest, GivesTheTransportAndTheNameShown) {
  const auto port = parseNetworkPort(GetParam().url);
  EXPECT_EQ(gensioDescription(port), GetParam().gensio);
  EXPECT_EQ(displayName(port), GetParam().display);
  EXPECT_EQ(displayPortName(GetParam().url), GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, NetworkPortReadTest,
    ::testing::Values(ReadCase{"tcp://bench-7.lab:2000", "tcp(nodelay),bench-7.lab,2000",
                               "tcp://bench-7.lab:2000"},
                      ReadCase{"RFC2217://10.0.0.5:3001/",
                               "telnet(rfc2217),tcp(nodelay),10.0.0.5,3001",
                               "rfc2217://10.0.0.5:3001"},
                      ReadCase{"tcp://[::1]:2000", "tcp(nodelay),::1,2000", "tcp://[::1]:2000"},
                      ReadCase{"rfc2217+tls://rig:2002?ca=/etc/nuv/ca.pem",
                               "telnet(rfc2217),ssl(CA=/etc/nuv/ca.pem),tcp(nodelay),rig,2002",
                               "rfc2217+tls://rig:2002"},
                      ReadCase{"tcp+tls://rig:2003?ca=ca.pem&cert=me.pem&key=me.key",
                               "ssl(CA=ca.pem,cert=me.pem,key=me.key),tcp(nodelay),rig,2003",
                               "tcp+tls://rig:2003"}));

struct RefusedCase {
  const char* url;
  const char* reason;  // part of the message
};

class NetworkPortRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// A URL that cannot be used is refused with the reason, and never repeated: it may carry a
// password.
TEST_P(NetworkPortRefusedTest, SaysWhyWithoutRepeatingTheUrl) {
  try {
    (void)parseNetworkPort(GetParam().url);
    FAIL() << "accepted " << GetParam().url;
  } catch (const std::invalid_argument& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
  }
  EXPECT_EQ(displayPortName(GetParam().url), "a network port URL that cannot be read");
}

INSTANTIATE_TEST_SUITE_P(
    Urls, NetworkPortRefusedTest,
    ::testing::Values(
        RefusedCase{"http://rig:80", "unknown kind of port"},
        RefusedCase{"tcp://admin:s3cret@rig:2000", "passwords do not belong"},
        RefusedCase{"tcp://rig", "TCP port is missing"},
        RefusedCase{"tcp://rig:0", "from 1 to 65535"},
        RefusedCase{"tcp://rig:70000", "from 1 to 65535"},
        RefusedCase{"tcp://rig:20x0", "from 1 to 65535"},
        RefusedCase{"tcp://:2000", "host is missing"},
        RefusedCase{"tcp://rig,ssl:2000", "only letters"},
        RefusedCase{"tcp://[::1:2000", "closing ']'"},
        RefusedCase{"rfc2217+tls://rig:2000", "needs ?ca=FILE"},
        RefusedCase{"tcp://rig:2000?ca=ca.pem", "belong to TLS ports"},
        RefusedCase{"tcp+tls://rig:2000?ca=ca.pem&password=s3cret", "unknown setting"},
        RefusedCase{"tcp+tls://rig:2000?ca=a,b.pem", "without ','"},
        RefusedCase{"tcp+tls://rig:2000?ca=ca.pem&cert=me.pem", "both cert=FILE and key=FILE"}));

TEST(NetworkPortNameTest, OnlyAUrlIsANetworkPort) {
  EXPECT_TRUE(isNetworkPortName("rfc2217://rig:2000"));
  EXPECT_TRUE(isNetworkPortName("ftp://rig"));  // a URL, refused when opened
  EXPECT_FALSE(isNetworkPortName("/dev/ttyUSB0"));
  EXPECT_FALSE(isNetworkPortName("COM7"));
  EXPECT_EQ(displayPortName("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

}  // namespace
}  // namespace nuv
