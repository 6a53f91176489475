// nuvctl reaching the simulated hubs through a real ser2net on 127.0.0.1: raw TCP, RFC 2217,
// and RFC 2217 inside TLS with a throw-away certificate authority.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/SimulatedChain.h"
#include "sim/SimulatedHub.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Ser2net.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;
using test::Served;
using testing::HasSubstr;
using testing::Not;

constexpr auto kRunDeadline = 60s;

test::ChildProcess::Outcome nuvctl(const std::string& port, const std::string& arguments) {
  return test::ChildProcess::shell("exec " NUVCTL_PATH " --port '" + port + "' " + arguments +
                                   " 2>&1")
      .finish(kRunDeadline);
}

std::vector<sim::HubConfig> twoHubs() {
  sim::HubConfig first;
  first.address = 2;
  sim::HubConfig second;
  second.address = 5;
  second.parent = 0;
  return {first, second};
}

class NuvctlRemote : public testing::TestWithParam<Served> {
 protected:
  NuvctlRemote() : chain(twoHubs()), server(chain.ptyPath(), GetParam()) {}

  bool motorEnabled(std::uint8_t hub, std::size_t motor) {
    bool enabled = false;
    chain.withHub(hub, [&](sim::SimulatedHub& h) { enabled = h.state().motors[motor].enabled; });
    return enabled;
  }

  sim::SimulatedChain chain;
  test::Ser2net server;
};

TEST_P(NuvctlRemote, DiscoversDrivesStopsAndSelfTestsTheHubs) {
  auto run = nuvctl(server.url(), "discover");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "hub 2 parent 1\nhub 5 parent 0\n");

  run = nuvctl(server.url(), "motor 5 1 power 16000");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "hub=5 motor=1 power=16000 enabled=1\n");
  EXPECT_TRUE(motorEnabled(5, 1));

  run = nuvctl(server.url(), "estop");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "hub=2 stopped=true\nhub=5 stopped=true\n");
  EXPECT_FALSE(motorEnabled(5, 1));

  run = nuvctl(server.url(), "selftest 2");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Verdict: PASS (hub 2: "));
}

INSTANTIATE_TEST_SUITE_P(Served, NuvctlRemote,
                         testing::Values(Served::Raw, Served::Rfc2217, Served::Rfc2217Tls),
                         [](const auto& info) {
                           switch (info.param) {
                             case Served::Raw:
                               return std::string("RawTcp");
                             case Served::Rfc2217:
                               return std::string("Rfc2217");
                             case Served::Rfc2217Tls:
                               return std::string("Rfc2217Tls");
                           }
                           return std::string();
                         });

// A server whose certificate the given CA did not sign is refused, and so is one whose
// certificate was issued for another host, and a server that is not there; the tool names
// the port and what failed, and sends nothing.
TEST(NuvctlRemoteRefused, UnverifiedOrMisnamedServerAndNoServer) {
  sim::SimulatedChain chain(twoHubs());
  const test::Ser2net server(chain.ptyPath(), Served::Rfc2217Tls);
  const std::string otherCa =
      testing::TempDir() + "other-ca-" + std::to_string(server.port()) + "/";
  std::filesystem::create_directories(otherCa);
  const test::TestCertificates other(otherCa);
  const std::string url =
      "rfc2217+tls://127.0.0.1:" + std::to_string(server.port()) + "?ca=" + other.caFile;
  auto run = nuvctl(url, "discover");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_THAT(run.output, HasSubstr("nuvctl: cannot open rfc2217+tls://127.0.0.1:" +
                                    std::to_string(server.port())));
  EXPECT_TRUE(chain.wireLog().empty());

  // The server's certificate is issued for 127.0.0.1 alone, not for the name localhost.
  auto byName = server.url();
  byName.replace(byName.find("127.0.0.1"), 9, "localhost");
  run = nuvctl(byName, "discover");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_THAT(run.output,
              HasSubstr("Cannot open rfc2217+tls://localhost:" + std::to_string(server.port()) +
                        ": the server's certificate is signed by the CA but not "
                        "issued for localhost: refused, nothing was sent"));
  EXPECT_THAT(run.output, Not(HasSubstr("?ca=")));
  EXPECT_TRUE(chain.wireLog().empty());

  run = nuvctl("tcp://127.0.0.1:" + std::to_string(test::freeLoopbackPort()), "discover");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_THAT(run.output, HasSubstr("Connection refused"));

  run = nuvctl("tcp://admin:s3cret@127.0.0.1:1", "discover");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_THAT(run.output, Not(HasSubstr("s3cret")));
}

}  // namespace
}  // namespace nuv
