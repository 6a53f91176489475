#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nuv {

// A hub served on the network by a serial-port server (ser2net), named by a URL where a
// serial device path would go:
//
//   tcp://HOST:PORT             raw bytes; the server's own line settings
//   rfc2217://HOST:PORT         telnet with COM-port control: 460800 8N1 set by the client
//   tcp+tls://HOST:PORT?ca=FILE, rfc2217+tls://HOST:PORT?ca=FILE
//                               the same inside TLS, the server's certificate verified
//                               against the CA certificates in FILE; &cert=FILE&key=FILE
//                               add a client certificate for servers that ask for one
//
// HOST is a name, an IPv4 address or an IPv6 address in brackets; a TLS server's
// certificate must be issued for it. A FILE may be percent-encoded (%20 for a space). Plain
// text functions, the same on every system.
struct NetworkPort {
  enum class Protocol { Raw, Rfc2217 };

  Protocol protocol = Protocol::Raw;
  bool tls = false;
  std::string host;
  std::uint16_t port = 0;
  std::string caFile;    // TLS only; required
  std::string certFile;  // TLS only; with keyFile, or neither
  std::string keyFile;
};

// Whether `name` is meant as a network port (it has a "scheme://"), as opposed to a
// serial device path or a COM port name.
[[nodiscard]] bool isNetworkPortName(std::string_view name);

// Reads a network port URL; throws std::invalid_argument saying what is wrong. The message
// never repeats the URL: it may hold a user name or password, which are refused.
[[nodiscard]] NetworkPort parseNetworkPort(std::string_view url);

// How programs show the port: "rfc2217+tls://HOST:PORT" (without its files).
[[nodiscard]] std::string displayName(const NetworkPort& port);

// How programs show any port name: a network port as displayName() gives it, a URL that
// cannot be read as "a network port URL that cannot be read" (it is not repeated), any
// other name as it is.
[[nodiscard]] std::string displayPortName(std::string_view name);

// The port in the notation of the gensio library, in two layers opened one after the other
// (a TLS server's name is checked in between, before anything is sent): the connection,
// e.g. "ssl(CA=/etc/ca.pem),tcp(nodelay),bench.local,2000" (small packets go out at once,
// not held for the acknowledgement of the one before), and the protocol on top of it,
// "telnet(rfc2217)" or nothing for raw bytes.
struct GensioLayers {
  std::string connection;
  std::string protocol;
};
[[nodiscard]] GensioLayers gensioLayers(const NetworkPort& port);

}  // namespace nuv
