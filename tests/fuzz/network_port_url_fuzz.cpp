// libFuzzer target: arbitrary bytes as a network port URL (--port, nuvhub.Bus(port=...), the
// console's "Remote hub…" field). Nothing may throw but std::invalid_argument; a URL that is
// read gives gensio a port it reads the same way (no layer or setting of its own made from
// the URL's text) and a shown name that reads back to the same port; and no refusal or shown
// name quotes the URL's user information, which may hold a password.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "link/NetworkPortName.h"

namespace {

using nuv::NetworkPort;

void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "broken invariant: %s\n", invariant);
  std::abort();
}

// What a program says about `url`: the refusal, or the name shown.
std::string said(const std::string& url) {
  try {
    return nuv::displayName(nuv::parseNetworkPort(url));
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
}

bool sameEndpoint(const NetworkPort& a, const NetworkPort& b) {
  return a.protocol == b.protocol && a.tls == b.tls && a.host == b.host && a.port == b.port;
}

void checkRead(const std::string& url, const NetworkPort& port) {
  require(!port.host.empty() && port.host.size() <= 253, "a host of 1 to 253 characters");
  require(std::all_of(port.host.begin(), port.host.end(),
                      [](unsigned char c) {
                        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
                      }),
          "a host of letters, digits, '.', '-' and ':'");
  require(port.port != 0, "a TCP port from 1");
  require(port.tls == !port.caFile.empty(), "a CA file exactly for TLS");
  require(port.certFile.empty() == port.keyFile.empty(), "a client certificate and its key");
  for (const auto* file : {&port.caFile, &port.certFile, &port.keyFile}) {
    require(std::none_of(file->begin(), file->end(),
                         [](unsigned char c) {
                           return c < 0x20 || c == 0x7f || c == ',' || c == '(' || c == ')';
                         }),
            "a file name gensio reads as one option value");
  }
  const auto layers = nuv::gensioLayers(port);
  const std::string end = "tcp(nodelay)," + port.host + "," + std::to_string(port.port);
  require(
      layers.connection.size() >= end.size() &&
          layers.connection.compare(layers.connection.size() - end.size(), end.size(), end) == 0,
      "the connection ends with the host and port");
  require(layers.connection.find('\0') == std::string::npos, "no NUL for gensio");
  require(layers.protocol.empty() || layers.protocol == "telnet(rfc2217)", "a known protocol");

  const auto shown = nuv::displayName(port);
  require(nuv::displayPortName(url) == shown, "the port is shown by its display name");
  const auto again = nuv::parseNetworkPort(shown + (port.tls ? "?ca=ca.pem" : ""));
  require(sameEndpoint(again, port), "the shown name reads back to the same port");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(bytes), size);
  try {
    checkRead(url, nuv::parseNetworkPort(url));
  } catch (const std::invalid_argument&) {
    if (nuv::isNetworkPortName(url)) {
      require(nuv::displayPortName(url) == "a network port URL that cannot be read",
              "a URL that cannot be read is not shown");
    }
  }

  // The user information: between "://" and an '@' before the query. Whatever is said
  // about the URL holds it only if it says the same with the information made unreadable.
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return 0;
  const auto start = scheme + 3;
  const auto at = url.find('@', start);
  if (at == std::string::npos || at - start < 6) return 0;
  const std::string secret = url.substr(start, at - start);
  const std::string message = said(url);
  if (message.find(secret) == std::string::npos) return 0;
  std::string hidden = url;
  hidden.replace(start, secret.size(), std::string(secret.size(), '\x01'));
  require(said(hidden).find(secret) != std::string::npos,
          "no refusal or shown name quotes the user information");
  return 0;
}
