#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "link/NetworkPortName.h"

namespace nuv {
namespace {

using Protocol = NetworkPort::Protocol;

struct ReadCase {
  const char* url;
  const char* connection;  // the layers handed to gensio
  const char* protocol;
  const char* display;  // how programs show the port
};

class NetworkPortReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(NetworkPortReadTest, GivesTheTransportAndTheNameShown) {
  const auto port = parseNetworkPort(GetParam().url);
  const auto layers = gensioLayers(port);
  EXPECT_EQ(layers.connection, GetParam().connection);
  EXPECT_EQ(layers.protocol, GetParam().protocol);
  EXPECT_EQ(displayName(port), GetParam().display);
  EXPECT_EQ(displayPortName(GetParam().url), GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, NetworkPortReadTest,
    ::testing::Values(
        ReadCase{"tcp://bench-7.lab:2000", "tcp(nodelay),bench-7.lab,2000", "",
                 "tcp://bench-7.lab:2000"},
        ReadCase{"RFC2217://10.0.0.5:3001/", "tcp(nodelay),10.0.0.5,3001", "telnet(rfc2217)",
                 "rfc2217://10.0.0.5:3001"},
        ReadCase{"tcp://[::1]:2000", "tcp(nodelay),::1,2000", "", "tcp://[::1]:2000"},
        ReadCase{"rfc2217+tls://rig:2002?ca=/etc/nuv/ca.pem",
                 "ssl(CA=/etc/nuv/ca.pem),tcp(nodelay),rig,2002", "telnet(rfc2217)",
                 "rfc2217+tls://rig:2002"},
        ReadCase{"tcp+tls://rig:2003?ca=ca.pem&cert=me.pem&key=me.key",
                 "ssl(CA=ca.pem,cert=me.pem,key=me.key),tcp(nodelay),rig,2003", "",
                 "tcp+tls://rig:2003"},
        // Percent-encoded file names are read as such; a '%' itself is %25.
        ReadCase{"tcp+tls://rig:2003?ca=/home/ana/My%20certs/ca%25.pem",
                 "ssl(CA=/home/ana/My certs/ca%.pem),tcp(nodelay),rig,2003", "",
                 "tcp+tls://rig:2003"},
        ReadCase{"tcp://0000000000000000000000000000000000000000000000000000000000002000.lab:"
                 "02000",
                 "tcp(nodelay),"
                 "0000000000000000000000000000000000000000000000000000000000002000.lab,2000",
                 "",
                 "tcp://0000000000000000000000000000000000000000000000000000000000002000.lab:"
                 "2000"}));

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
        RefusedCase{"tcp+tls://rig:2000?ca=ca.pem&cert=me.pem", "both cert=FILE and key=FILE"},
        // Hostile forms of the parts above.
        RefusedCase{"tcp://s3cret@rig:2000", "passwords do not belong"},
        RefusedCase{"tcp://admin%3As3cret%40rig:2000", "only letters"},
        RefusedCase{"tcp://admin:s3cret@[::1]:2000", "passwords do not belong"},
        RefusedCase{"tcp://rig%2Cssl:2000", "only letters"},
        RefusedCase{"tcp+tls://rig:2000?ca=a%2Cb.pem", "without ','"},
        RefusedCase{"tcp+tls://rig:2000?ca=a%29.pem", "without ','"},
        RefusedCase{"tcp+tls://rig:2000?ca=ca%zz.pem", "two hex digits"},
        RefusedCase{"tcp+tls://rig:2000?ca=ca.pem%2", "two hex digits"},
        RefusedCase{"tcp+tls://rig:2000?ca=ca.pem%", "two hex digits"},
        RefusedCase{"tcp+tls://rig:2000?ca=ca%00.pem", "control characters"},
        RefusedCase{"tcp+tls://rig:2000?ca=ca%0A.pem", "control characters"},
        RefusedCase{"tcp+tls://rig:2000?ca=", "names no file"},
        RefusedCase{"tcp+tls://rig:2000?ca=a.pem&ca=s3cret.pem", "each be given once"},
        RefusedCase{"tcp://rig:2000#s3cret", "from 1 to 65535"},
        RefusedCase{"tcp://rig:2000/s3cret", "from 1 to 65535"},
        RefusedCase{"tcp://rig:-2000", "from 1 to 65535"},
        RefusedCase{"tcp://rig:18446744073709551617", "from 1 to 65535"},
        RefusedCase{"tcp://[]:2000", "host is missing"},
        RefusedCase{"tcp://[::1]2000", "TCP port is missing"},
        RefusedCase{"tcp://rig :2000", "only letters"},
        RefusedCase{"tcp:///dev/ttyUSB0", "only letters"},
        RefusedCase{"://rig:2000", "unknown kind of port"}));

// Bytes no URL holds: NUL anywhere, and a host longer than DNS allows.
TEST(NetworkPortRefusedBytesTest, NulAndOverlongHostsAreRefused) {
  using namespace std::string_literals;
  for (const auto& url : {"tcp://rig\0s3cret:2000"s, "tcp://rig:2000\0"s,
                          "tcp+tls://rig:2000?ca=ca.pem\0,cert=s3cret"s, "tc\0p://rig:2000"s,
                          "tcp://" + std::string(254, 'a') + ":2000"}) {
    EXPECT_THROW((void)parseNetworkPort(url), std::invalid_argument) << url.size();
    EXPECT_EQ(displayPortName(url), "a network port URL that cannot be read");
  }
  EXPECT_NO_THROW((void)parseNetworkPort("tcp://" + std::string(253, 'a') + ":2000"));
  const std::string longFile(100000, 'f');
  EXPECT_EQ(parseNetworkPort("tcp+tls://rig:2000?ca=" + longFile).caFile, longFile);
}

TEST(NetworkPortNameTest, OnlyAUrlIsANetworkPort) {
  EXPECT_TRUE(isNetworkPortName("rfc2217://rig:2000"));
  EXPECT_TRUE(isNetworkPortName("ftp://rig"));  // a URL, refused when opened
  EXPECT_FALSE(isNetworkPortName("/dev/ttyUSB0"));
  EXPECT_FALSE(isNetworkPortName("COM7"));
  EXPECT_EQ(displayPortName("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

}  // namespace
}  // namespace nuv
