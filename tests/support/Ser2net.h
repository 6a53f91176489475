#pragma once

#include <string>

#include "tests/support/ChildProcess.h"

namespace nuv::test {

// How a ser2net in a test serves its device.
enum class Served { Raw, Rfc2217, Rfc2217Tls };

// A throw-away certificate authority and a certificate it signed for 127.0.0.1, made with
// openssl in `folder`: what a TLS server in a test presents and its client checks.
struct TestCertificates {
  explicit TestCertificates(const std::string& folder);
  std::string caFile;
  std::string serverCert;
  std::string serverKey;
};

// A free TCP port on 127.0.0.1 (for a server a test starts next).
[[nodiscard]] unsigned short freeLoopbackPort();

// Waits until something listens on 127.0.0.1:`port`; false after 10 s.
[[nodiscard]] bool listensOn(unsigned short port);

// ser2net serving `device` on 127.0.0.1 only, with a configuration written to a folder of
// its own, stopped (killed) when this goes. The test fails when it does not start.
class Ser2net {
 public:
  Ser2net(const std::string& device, Served served);

  // The URL a client opens: tcp://, rfc2217:// or rfc2217+tls://...?ca=FILE.
  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] unsigned short port() const { return port_; }

 private:
  std::string folder_;
  unsigned short port_;
  std::string url_;
  ChildProcess process_;
};

}  // namespace nuv::test
