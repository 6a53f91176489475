// The README's ser2net configuration and certificate commands, taken from the README as
// they stand, run on this machine: a real ser2net in front of the simulated hubs, reached by
// nuvctl with the README's URLs over raw TCP, RFC 2217, and RFC 2217 in TLS with a client
// certificate. The test puts the simulator's pseudo-terminal for /dev/ttyUSB0, folders of
// its own for /etc/ser2net/ and the bench computer, localhost for the board (commands run
// without sudo, scp is cp) and free ports on 127.0.0.1 for the README's ports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/SimulatedChain.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Ser2net.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kTwoHubs = "hub 2 parent 1\nhub 5 parent 0\n";

std::string readme() {
  std::ifstream file(NUV_SOURCE_DIR "/README.md");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The texts of the ```LANGUAGE blocks in the README's section under `heading`.
std::vector<std::string> blocks(const std::string& text, const std::string& heading,
                                const std::string& language) {
  const auto section = text.find(heading);
  if (section == std::string::npos) {
    ADD_FAILURE() << "no " << heading << " in the README";
    return {};
  }
  const auto sectionEnd = text.find("\n## ", section + heading.size());
  const std::string fence = "```" + language + "\n";
  std::vector<std::string> found;
  for (auto start = text.find(fence, section); start < sectionEnd;
       start = text.find(fence, start + 1)) {
    const auto end = text.find("\n```", start + fence.size());
    if (end == std::string::npos) break;
    found.push_back(text.substr(start + fence.size(), end + 1 - start - fence.size()));
  }
  return found;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

test::ChildProcess::Outcome shellIn(const std::string& folder, const std::string& commands) {
  return test::ChildProcess::shell("cd '" + folder + "' && " + commands + " 2>&1").finish(60s);
}

test::ChildProcess::Outcome discoverIn(const std::string& folder, const std::string& port) {
  return shellIn(folder, "exec " NUVCTL_PATH " --port '" + port + "' discover");
}

TEST(ReadmeSer2net, TheReadmesConfigurationServesTheHubsAsItSays) {
  const auto text = readme();
  const auto heading = std::string("## A hub on the network");
  const auto yaml = blocks(text, heading, "yaml");
  const auto shell = blocks(text, heading, "sh");
  ASSERT_EQ(yaml.size(), 1U);
  ASSERT_EQ(shell.size(), 2U);  // the certificates, and the command that uses them
  ASSERT_THAT(yaml[0], HasSubstr("/dev/ttyUSB0"));

  const auto board = test::newTestFolder("readme-board");
  const auto bench = test::newTestFolder("readme-bench");
  const auto onThisMachine = [&](std::string commands) {
    commands = replaced(commands, "sudo ", "");
    commands = replaced(commands, "scp board.lab:", "cp ");
    commands = replaced(commands, "/etc/ser2net/", board);
    return replaced(commands, "board.lab", "localhost");
  };
  std::ofstream(bench + "certificates.sh") << onThisMachine(shell[0]);
  const auto made = shellIn(bench, "sh -e certificates.sh");
  ASSERT_EQ(made.status, 0) << made.output;

  sim::HubConfig first;
  first.address = 2;
  sim::HubConfig second;
  second.address = 5;
  second.parent = 0;
  sim::SimulatedChain chain({first, second});
  const auto configuration = onThisMachine(replaced(yaml[0], "/dev/ttyUSB0", chain.ptyPath()));

  // Each accepter's TCP port (and address, if any) becomes a free port on 127.0.0.1; the
  // accepters are told apart by their layers.
  std::map<std::string, unsigned short> ports;   // by the README's port
  std::map<std::string, unsigned short> portOf;  // by the URL's scheme
  const std::regex accepter(R"(( accepter: (.*)tcp(?:\(nodelay\))?,)(127\.0\.0\.1,)?([0-9]+)\n)");
  const std::sregex_iterator end;
  const auto freePorts = test::freeLoopbackPorts(static_cast<std::size_t>(std::distance(
      std::sregex_iterator(configuration.cbegin(), configuration.cend(), accepter), end)));
  auto nextPort = freePorts.begin();
  std::string served;
  auto rest = configuration.cbegin();
  for (std::sregex_iterator match(configuration.cbegin(), configuration.cend(), accepter);
       match != end; ++match) {
    const auto port = *nextPort++;
    const std::string layers = (*match)[2];
    const std::string scheme = layers.empty()                                 ? "tcp"
                               : layers == "telnet(rfc2217),"                 ? "rfc2217"
                               : layers.rfind("telnet(rfc2217),ssl(", 0) == 0 ? "rfc2217+tls"
                                                                              : layers;
    ports[(*match)[4]] = port;
    portOf[scheme] = port;
    served.append(rest, (*match)[0].first);
    served += std::string((*match)[1]) + "127.0.0.1," + std::to_string(port) + "\n";
    rest = (*match)[0].second;
  }
  served.append(rest, configuration.cend());
  ASSERT_EQ(ports.size(), 3U) << configuration;
  ASSERT_TRUE(portOf.contains("tcp") && portOf.contains("rfc2217") &&
              portOf.contains("rfc2217+tls"))
      << configuration;
  std::vector<unsigned short> listening;
  for (const auto& [readmePort, port] : ports) listening.push_back(port);
  const test::Ser2net ser2net(served, listening);

  // The URL of the README's command, for this machine.
  std::smatch url;
  ASSERT_TRUE(std::regex_search(shell[1], url, std::regex(R"('(rfc2217\+tls://[^']*)')")));
  const std::string readmeUrl = url[1];
  const std::regex hostAndPort(R"(://[^:/?]+:([0-9]+))");
  std::smatch port;
  ASSERT_TRUE(std::regex_search(readmeUrl, port, hostAndPort));
  ASSERT_EQ(ports[port[1]], portOf["rfc2217+tls"]) << readmeUrl;
  const auto tlsPort = std::to_string(portOf["rfc2217+tls"]);
  const auto tlsUrl = std::regex_replace(readmeUrl, hostAndPort, "://localhost:" + tlsPort);

  const auto discovers = [&](const std::string& portName) {
    const auto run = discoverIn(bench, portName);
    EXPECT_EQ(run.status, 0) << portName << "\n" << run.output;
    EXPECT_EQ(run.output, kTwoHubs) << portName;
    EXPECT_TRUE(ser2net.released(chain.ptyPath()));
  };
  discovers("tcp://127.0.0.1:" + std::to_string(portOf["tcp"]));
  discovers("rfc2217://127.0.0.1:" + std::to_string(portOf["rfc2217"]));
  discovers(tlsUrl);

  // The README's SSH forwarding example names the RFC 2217 port on the board's loopback.
  std::smatch forwarded;
  ASSERT_TRUE(std::regex_search(
      text, forwarded,
      std::regex(
          R"(ssh -L ([0-9]+):127\.0\.0\.1:([0-9]+) board`, then `([a-z0-9+]+)://127\.0\.0\.1:([0-9]+)`)")));
  EXPECT_EQ(forwarded[1], forwarded[4]) << "the URL names the forwarded port";
  EXPECT_EQ(ports[forwarded[2]], portOf[forwarded[3]])
      << "the forwarded port serves " << forwarded[3];

  // The TLS port takes no client without a certificate allowed for its user: none; one for
  // "bench" that was never allowed; one for "guest" in the folder of "bench". The hubs hear
  // nothing from them.
  const auto other = shellIn(bench,
                             "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=bench "
                             "-keyout stranger.key -out stranger.pem >/dev/null && "
                             "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=guest "
                             "-keyout guest.key -out guest.pem >/dev/null && "
                             "cp guest.pem '" +
                                 board + "auth/bench/allowed_certs/' && openssl rehash '" + board +
                                 "auth/bench/allowed_certs'");
  ASSERT_EQ(other.status, 0) << other.output;
  chain.clearWireLog();
  const auto serverOnly = "rfc2217+tls://localhost:" + tlsPort + "?ca=ca.pem";
  for (const auto& refused : {serverOnly, serverOnly + "&cert=stranger.pem&key=stranger.key",
                              serverOnly + "&cert=guest.pem&key=guest.key"}) {
    const auto run = discoverIn(bench, refused);
    EXPECT_NE(run.status, 0) << refused << "\n" << run.output;
    EXPECT_THAT(run.output, Not(HasSubstr("hub 2"))) << refused;
    EXPECT_THAT(run.output, HasSubstr("rfc2217+tls://localhost:" + tlsPort)) << refused;
  }
  EXPECT_TRUE(chain.wireLog().empty());
}

}  // namespace
}  // namespace nuv
