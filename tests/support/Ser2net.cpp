/*
 * Starts a real ser2net process for a test and gives the test what it needs around it: a folder,
 * free ports, certificates and a URL. The configuration is written into the folder before the
 * process starts, and the constructors return only after the ports listen or the wait has run out.
 * Failures are recorded as test failures rather than thrown. Readiness and release of the device
 * are both observed through /proc, polled every 20 ms for up to 10 s.
 */
#include "tests/support/Ser2net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/Loopback.h"

namespace nuv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQuiet = " >/dev/null 2>&1";

// Runs ser2net with the configuration in `folder`/ser2net.yaml.
ChildProcess ser2netIn(const std::string& folder) {
  // -n: stays in the foreground; -d: logs on standard error; -P: its pid file here.
  return ChildProcess({"/usr/sbin/ser2net", "-n", "-d", "-c", folder + "ser2net.yaml", "-P",
                       folder + "ser2net.pid"});
}

}  // namespace

std::string newTestFolder(const std::string& name) {
  auto path = std::filesystem::path(::testing::TempDir()) /
              (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(freeLoopbackPort()));
  std::filesystem::create_directories(path);
  // The trailing slash is part of the contract: the callers append file names directly.
  return path.string() + "/";
}

// `folder` must end in a slash. The file paths are built by appending to it, and parent_path()
// then strips just the slash, so "/tmp/ser2net-12-40001/" gives the CA the name
// "ser2net-12-40001". The server certificate comes last because issue() signs with the ca.pem and
// ca.key made here.
TestCertificates::TestCertificates(const std::string& folder)
    : folder(folder),
      caFile(folder + "ca.pem"),
      serverCert(folder + "server.pem"),
      serverKey(folder + "server.key") {
  // Named after its folder: two CAs of one test have names of their own.
  const std::string commands =
      "cd '" + folder +
      "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=nuv-test-ca " +
      std::filesystem::path(folder).parent_path().filename().string() +
      "' -keyout ca.key -out ca.pem" + kQuiet;
  if (std::system(commands.c_str()) != 0) ADD_FAILURE() << "openssl could not make a CA";
  (void)issue("server", "127.0.0.1", "IP:127.0.0.1");
}

// Runs three steps joined by &&, so a failing one stops the rest: a new key with a signing
// request, the extension file, then the signature by the CA.
IssuedCertificate TestCertificates::issue(const std::string& file, const std::string& commonName,
                                          const std::string& subjectAltName) const {
  // Without a name the extension file holds just a newline, and the certificate gets no
  // subjectAltName.
  const std::string extensions = subjectAltName.empty() ? "" : "subjectAltName=" + subjectAltName;
  const std::string commands =
      "cd '" + folder + "' && openssl req -newkey rsa:2048 -nodes -subj '/CN=" + commonName +
      "' -keyout '" + file + ".key' -out '" + file + ".csr'" + kQuiet + " && printf '" +
      extensions + "\\n' > '" + file + ".ext' && openssl x509 -req -in '" + file +
      ".csr' -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile '" + file + ".ext' -out '" +
      file + ".pem'" + kQuiet;
  if (std::system(commands.c_str()) != 0) {
    ADD_FAILURE() << "openssl could not make the certificate " << file;
  }
  // The paths are returned even after a failure, which the test has recorded by then.
  return {folder + file + ".pem", folder + file + ".key"};
}

unsigned short freeLoopbackPort() { return freeLoopbackPorts(1).front(); }

std::vector<unsigned short> freeLoopbackPorts(std::size_t count) {
  // Each socket stays bound until all are chosen, so no port is chosen twice.
  std::vector<int> bound;
  std::vector<unsigned short> ports;
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to port 0 lets the kernel choose a free port; getsockname() then tells which one.
    auto address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no free port on 127.0.0.1";
    }
    if (fd >= 0) bound.push_back(fd);
    // Added on failure too, so the result has `count` entries and front() is valid for a count of
    // 1.
    ports.push_back(ntohs(address.sin_port));
  }
  for (const int fd : bound) ::close(fd);
  return ports;
}

bool listensOn(unsigned short port) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  while (std::chrono::steady_clock::now() < deadline) {
    // Read from the kernel's table rather than by connecting, which would make the server
    // open its device once for nothing.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, address, remote, state;
      fields >> slot >> address >> remote >> state;
      // State 0A is a listening socket; a mere connection from or to this port has another state.
      if (address == local && state == "0A") return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The lambda runs while process_ is initialised. It may use folder_ and port_ and assign url_
// because the class declares all three before process_; moving process_ ahead of them would break
// this.
Ser2net::Ser2net(const std::string& device, Served served)
    : folder_(newTestFolder("ser2net")), port_(freeLoopbackPort()), process_([&] {
        std::string accepter = "tcp(nodelay),127.0.0.1," + std::to_string(port_);
        std::string scheme = "tcp";
        std::string query;
        if (served == Served::Rfc2217) {
          accepter = "telnet(rfc2217)," + accepter;
          scheme = "rfc2217";
        } else if (served == Served::Rfc2217Tls) {
          const TestCertificates certificates(folder_);
          // Layers are listed from the outermost inwards: telnet over ssl over tcp. The
          // certificates object goes at the end of this block, but its files stay in the folder
          // for ser2net and the client.
          accepter = "telnet(rfc2217),ssl(key=" + certificates.serverKey +
                     ",cert=" + certificates.serverCert + ")," + accepter;
          scheme = "rfc2217+tls";
          query = "?ca=" + certificates.caFile;
        }
        url_ = scheme + "://127.0.0.1:" + std::to_string(port_) + query;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before ser2net reads it.
        std::ofstream(folder_ + "ser2net.yaml")
            << "%YAML 1.1\n---\n"
            << "connection: &hub\n"
            << "  accepter: " << accepter << "\n"
            << "  connector: serialdev," << device << ",460800n81,local\n"
            << "  options:\n    kickolduser: true\n    chardelay: false\n";
        return ser2netIn(folder_);
      }()) {
  if (!listensOn(port_)) ADD_FAILURE() << "ser2net does not listen on " << port_;
}

Ser2net::Ser2net(const std::string& configuration, const std::vector<unsigned short>& ports)
    : folder_(newTestFolder("ser2net")), port_(ports.empty() ? 0 : ports.front()), process_([&] {
        std::ofstream(folder_ + "ser2net.yaml") << configuration;
        return ser2netIn(folder_);
      }()) {
  for (const auto port : ports) {
    if (!listensOn(port)) ADD_FAILURE() << "ser2net does not listen on " << port;
  }
}

bool Ser2net::released(const std::string& device) const {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Each entry here is a link to what the process has open. `device` must be spelled as the link
  // shows it, such as /dev/pts/5, since the comparison is of paths and not of devices.
  const auto descriptors = "/proc/" + std::to_string(process_.pid()) + "/fd";
  const auto holds = [&] {
    // A descriptor closed during the scan makes read_symlink() return an empty path instead of
    // throwing. A directory that cannot be opened has no entries and so counts as not holding the
    // device.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
      if (std::filesystem::read_symlink(entry.path(), error) == device) return true;
    }
    return false;
  };
  while (holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace nuv::test
