// A TLS server is taken only when its certificate, signed by the CA of the URL, was issued
// for the host the URL names: a real ser2net presents certificates from one throw-away CA
// for this host and for others, in front of a pseudo-terminal that shows every byte that
// gets through.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/NetworkSerialLine.h"
#include "link/SerialError.h"
#include "sim/UniqueFd.h"
#include "tests/support/PtyMaster.h"
#include "tests/support/Ser2net.h"

namespace nuv {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

struct ServerName {
  const char* file;
  const char* commonName;
  const char* subjectAltName;
  const char* host;  // in the client's URL
  bool taken;
};

// ser2net serves the pseudo-terminal over TLS (no telnet on its side: a client's telnet
// negotiation would reach the pseudo-terminal as bytes) on one port per certificate.
constexpr ServerName kServerNames[] = {
    {"ip", "127.0.0.1", "IP:127.0.0.1", "127.0.0.1", true},
    {"dns", "localhost", "DNS:localhost", "localhost", true},
    {"dns-upper", "localhost", "DNS:LocalHost", "localhost", true},
    {"common-name-only", "localhost", "", "localhost", true},
    {"other-dns", "bench-9.lab", "DNS:bench-9.lab", "127.0.0.1", false},
    {"other-dns-by-name", "bench-9.lab", "DNS:bench-9.lab", "localhost", false},
    {"other-ip", "10.1.2.3", "IP:10.1.2.3", "127.0.0.1", false},
    {"dns-for-an-address", "localhost", "DNS:localhost", "127.0.0.1", false},
    {"address-for-a-name", "127.0.0.1", "IP:127.0.0.1", "localhost", false},
    // The subject's common name counts only when the certificate names no DNS names.
    {"san-overrules-cn", "localhost", "DNS:bench-9.lab", "localhost", false},
    {"partial-wildcard", "x", "DNS:local*", "localhost", false},
};

std::string urlOf(const std::string& scheme, const ServerName& name, unsigned short port,
                  const test::TestCertificates& ca) {
  return scheme + "://" + name.host + ":" + std::to_string(port) + "?ca=" + ca.caFile;
}

// The far end of a served line, held open by the test too, so that it reads as waiting for
// bytes (and not as hung up) while ser2net has it closed between clients.
struct Device {
  test::PtyMaster master;
  sim::UniqueFd heldOpen{::open(master.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)};
};

TEST(TlsServerName, OnlyAServerCertifiedForTheHostOfTheUrlIsTaken) {
  // ser2net gives a device to one connection at a time: each server that is taken has a
  // device of its own; the refused ones share one that nothing may reach.
  std::vector<std::unique_ptr<Device>> devices;
  const Device refusedDevice;
  ASSERT_TRUE(refusedDevice.heldOpen.valid());
  const test::TestCertificates ca(test::newTestFolder("tls-names"));
  std::vector<test::IssuedCertificate> issued;
  for (const auto& name : kServerNames) {
    issued.push_back(ca.issue(name.file, name.commonName, name.subjectAltName));
    devices.push_back(name.taken ? std::make_unique<Device>() : nullptr);
  }
  // The ports last, just before ser2net takes them.
  const auto ports = test::freeLoopbackPorts(std::size(kServerNames));
  std::string configuration = "%YAML 1.1\n---\n";
  for (std::size_t i = 0; i < std::size(kServerNames); ++i) {
    const auto& name = kServerNames[i];
    const auto& device = name.taken ? devices[i]->master : refusedDevice.master;
    configuration += std::string("connection: &") + name.file +
                     "\n  accepter: ssl(key=" + issued[i].key + ",cert=" + issued[i].cert +
                     "),tcp,127.0.0.1," + std::to_string(ports[i]) + "\n  connector: serialdev," +
                     device.slavePath() + ",460800n81,local\n  options:\n    chardelay: false\n";
  }
  const test::Ser2net server(configuration, ports);

  // Refused, with a reason and the port as programs show it; nothing gets through (a
  // refused RFC 2217 client does not even begin its telnet negotiation).
  for (std::size_t i = 0; i < std::size(kServerNames); ++i) {
    const auto& name = kServerNames[i];
    if (name.taken) continue;
    for (const std::string scheme : {"tcp+tls", "rfc2217+tls"}) {
      NetworkSerialLine line;
      const auto url = urlOf(scheme, name, ports[i], ca);
      try {
        line.open(url);
        ADD_FAILURE() << "took the server with the certificate " << name.file << " for " << url;
      } catch (const SerialError& error) {
        EXPECT_THAT(error.what(), AllOf(HasSubstr("Cannot open " + scheme + "://" + name.host +
                                                  ":" + std::to_string(ports[i]) + ": "),
                                        HasSubstr(std::string("not issued for ") + name.host),
                                        Not(HasSubstr("?ca="))))
            << name.file;
      }
      EXPECT_FALSE(line.isOpen());
    }
  }
  EXPECT_TRUE(refusedDevice.master.receive(1).empty())
      << "bytes reached the device from a refused client";

  // Taken: bytes go through both ways (the device echoes them; the line runs its event
  // loop, which sends what was written, while it waits for the answer).
  for (std::size_t i = 0; i < std::size(kServerNames); ++i) {
    const auto& name = kServerNames[i];
    if (!name.taken) continue;
    NetworkSerialLine line;
    const auto url = urlOf("tcp+tls", name, ports[i], ca);
    try {
      line.open(url);
    } catch (const SerialError& error) {
      ADD_FAILURE() << "refused the server with the certificate " << name.file << ": "
                    << error.what();
      continue;
    }
    const std::vector<std::uint8_t> bytes{'h', 'u', 'b', static_cast<std::uint8_t>(i)};
    const auto& device = devices[i]->master;
    std::thread echo([&] { device.send(device.receive(bytes.size())); });
    line.write(bytes);
    std::vector<std::uint8_t> echoed;
    while (echoed.size() < bytes.size() && line.waitReadable(test::PtyMaster::kArrival)) {
      const auto more = line.readAvailable();
      echoed.insert(echoed.end(), more.begin(), more.end());
    }
    echo.join();
    EXPECT_EQ(echoed, bytes) << name.file;
  }
}

struct FileCase {
  const char* query;  // %s is the test's folder
  const char* reason;
};

// The files of a TLS URL are checked before anything connects: the refusal says which file
// is wrong and how, and names the port as programs show it, without the file's name.
TEST(TlsServerName, FilesThatCannotServeAreRefusedBeforeConnecting) {
  const test::TestCertificates ca(test::newTestFolder("tls-files"));
  std::ofstream(ca.folder + "garbage.pem") << "not a certificate\n";
  std::vector<FileCase> cases{
      {"ca=%smissing-s3cret.pem", "the CA file (ca=) does not exist"},
      {"ca=%s", "the CA file (ca=) is a folder, not a file"},
      {"ca=/dev/zero", "the CA file (ca=) is not a regular file"},
      {"ca=%sgarbage.pem", "the CA file (ca=) holds no certificate"},
      {"ca=%sserver.key", "the CA file (ca=) holds no certificate"},
      {"ca=%sca.pem&cert=%smissing-s3cret.pem&key=%sserver.key",
       "the certificate file (cert=) does not exist"},
      {"ca=%sca.pem&cert=%sserver.key&key=%sserver.key",
       "the certificate file (cert=) holds no certificate"},
      {"ca=%sca.pem&cert=%sserver.pem&key=%s", "the key file (key=) is a folder"},
  };
  std::ofstream(ca.folder + "locked.pem") << "locked\n";
  std::filesystem::permissions(ca.folder + "locked.pem", std::filesystem::perms::none);
  if (!std::ifstream(ca.folder + "locked.pem")) {  // not when the tests run as root
    cases.push_back({"ca=%slocked.pem", "the CA file (ca=) cannot be read"});
  }
  // Nothing listens on the port: a refusal is the file's, not the connection's.
  for (const auto& [query, reason] : cases) {
    std::string filled = query;
    for (auto at = filled.find("%s"); at != std::string::npos; at = filled.find("%s")) {
      filled.replace(at, 2, ca.folder);
    }
    NetworkSerialLine line;
    const std::string url =
        "tcp+tls://127.0.0.1:" + std::to_string(test::freeLoopbackPort()) + "?" + filled;
    try {
      line.open(url);
      ADD_FAILURE() << "opened " << url;
    } catch (const SerialError& error) {
      EXPECT_THAT(error.what(),
                  AllOf(HasSubstr("Cannot open tcp+tls://127.0.0.1:"), HasSubstr(reason),
                        Not(HasSubstr("s3cret")), Not(HasSubstr(ca.folder))))
          << query;
    }
    EXPECT_FALSE(line.isOpen());
  }
}

}  // namespace
}  // namespace nuv
