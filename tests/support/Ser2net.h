#pragma once

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace nuv::test {

// How a ser2net in a test serves its device.
enum class Served { Raw, Rfc2217, Rfc2217Tls };

// A certificate and its key, made by TestCertificates.
struct IssuedCertificate {
  std::string cert;
  std::string key;
};

// A throw-away certificate authority and a certificate it signed for 127.0.0.1, made with
// openssl in `folder`: what a TLS server in a test presents and its client checks.
struct TestCertificates {
  explicit TestCertificates(const std::string& folder);

  // One more certificate signed by this CA, as FILE.pem and FILE.key in the folder: for
  // the subject's common name `commonName`, and `subjectAltName` in openssl's notation
  // ("IP:127.0.0.1,DNS:localhost"; empty for none).
  [[nodiscard]] IssuedCertificate issue(const std::string& file, const std::string& commonName,
                                        const std::string& subjectAltName) const;

  std::string folder;
  std::string caFile;
  std::string serverCert;
  std::string serverKey;
};

// A new empty folder for the files of one test's server, named after `name`.
[[nodiscard]] std::string newTestFolder(const std::string& name);

// A free TCP port on 127.0.0.1 (for a server a test starts next).
[[nodiscard]] unsigned short freeLoopbackPort();
// `count` free TCP ports on 127.0.0.1, all different (one after another, freeLoopbackPort()
// may give the same port again).
[[nodiscard]] std::vector<unsigned short> freeLoopbackPorts(std::size_t count);

// Waits until something listens on 127.0.0.1:`port`; false after 10 s.
[[nodiscard]] bool listensOn(unsigned short port);

// ser2net serving `device` on 127.0.0.1 only, with a configuration written to a folder of
// its own, stopped (killed) when this goes. The test fails when it does not start.
class Ser2net {
 public:
  Ser2net(const std::string& device, Served served);
  // ser2net with `configuration` (its YAML as it stands); waits until it listens on each
  // of `ports`. Its url() is empty and its port() is the first of `ports`.
  Ser2net(const std::string& configuration, const std::vector<unsigned short>& ports);

  // The URL a client opens: tcp://, rfc2217:// or rfc2217+tls://...?ca=FILE.
  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] unsigned short port() const { return port_; }

  // Waits until ser2net has closed `device` (it keeps a device for a moment after its
  // client has gone, and refuses another connection to it meanwhile); false after 10 s.
  [[nodiscard]] bool released(const std::string& device) const;

 private:
  std::string folder_;
  unsigned short port_;
  std::string url_;
  ChildProcess process_;
};

}  // namespace nuv::test
