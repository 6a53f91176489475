/*
 * Turns a network port URL into a checked NetworkPort, and that back into display text or gensio's
 * notation. Parsing goes from the outside in: the scheme picks the protocol and TLS, the query is
 * cut off at the first '?', then host and port are read, and the file settings last. Each step
 * either fills fields of the one NetworkPort or ends in refuse(), so a caller gets a complete port
 * or an exception. The gensio text is built by plain joining without escaping, so it relies on the
 * character checks made while parsing.
 */
#include "link/NetworkPortName.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace nuv {
namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::size_t kLongestHostName = 253;  // as DNS allows

struct Scheme {
  std::string_view name;
  NetworkPort::Protocol protocol;
  bool tls;
};
// Names are in lower case because schemeNamed() compares them with lowered input; an entry with a
// capital would never match.
constexpr std::array<Scheme, 4> kSchemes{{
    {"tcp", NetworkPort::Protocol::Raw, false},
    {"rfc2217", NetworkPort::Protocol::Rfc2217, false},
    {"tcp+tls", NetworkPort::Protocol::Raw, true},
    {"rfc2217+tls", NetworkPort::Protocol::Rfc2217, true},
}};

// Callers pass fixed texts, never parts of the input, which keeps the URL out of the messages.
// Being [[noreturn]], it also lets schemeNamed() end without a return.
[[noreturn]] void refuse(const std::string& why) {
  throw std::invalid_argument("network port: " + why);
}

std::string lowered(std::string_view text) {
  std::string result(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7f may have.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

const Scheme& schemeNamed(std::string_view name) {
  const auto wanted = lowered(name);
  for (const auto& scheme : kSchemes) {
    if (scheme.name == wanted) return scheme;
  }
  refuse("unknown kind of port (tcp://, rfc2217://, tcp+tls:// and rfc2217+tls:// are known)");
}

bool isHostCharacter(unsigned char c, bool bracketed) {
  return std::isalnum(c) != 0 || c == '.' || c == '-' || (bracketed && c == ':');
}

std::uint16_t portNumber(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing `end` with the end of the text refuses trailing characters such as "2000x". Signs
  // and spaces are refused by from_chars, and a number too large for unsigned comes back as an
  // error.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value == 0 ||
      value > 65535) {
    refuse("the TCP port must be a number from 1 to 65535 (HOST:PORT)");
  }
  return static_cast<std::uint16_t>(value);
}

// HOST:PORT, HOST a name, an IPv4 address or [an IPv6 address].
void readAuthority(std::string_view authority, NetworkPort& port) {
  if (authority.find('@') != std::string_view::npos) {
    refuse(
        "user names and passwords do not belong in a port URL (use TLS with a client "
        "certificate: ?cert=FILE&key=FILE)");
  }
  const bool bracketed = !authority.empty() && authority.front() == '[';
  std::string_view host;
  std::string_view rest;
  if (bracketed) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) refuse("an IPv6 address needs its closing ']'");
    // For "[::1]:2000", `close` is 4, so the host is "::1" without its brackets and the rest is
    // ":2000".
    host = authority.substr(1, close - 1);
    rest = authority.substr(close + 1);
  } else {
    // The last colon splits host from port. An IPv6 address without brackets, such as
    // fe80::1:2000, leaves "fe80::1" as the host, which the character check then refuses for its
    // colons. With no colon the whole text is the host, and the missing port is reported below.
    const auto colon = authority.rfind(':');
    host = authority.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
  }
  if (host.empty()) refuse("the host is missing (HOST:PORT)");
  if (host.size() > kLongestHostName) refuse("the host name is longer than 253 characters");
  if (!std::all_of(host.begin(), host.end(),
                   [&](unsigned char c) { return isHostCharacter(c, bracketed); })) {
    refuse("the host may hold only letters, digits, '.' and '-' (or an IPv6 address in [])");
  }
  if (rest.empty() || rest.front() != ':') refuse("the TCP port is missing (HOST:PORT)");
  port.host = std::string(host);
  port.port = portNumber(rest.substr(1));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

std::string percentDecoded(std::string_view value) {
  std::string decoded;
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] != '%') {
      decoded += value[at];
      continue;
    }
    // The bounds test covers both digits, and the second is read only if the first was valid, so a
    // value ending in "%" or "%2" is refused without reading past its end.
    const int high = at + 2 < value.size() ? hexDigit(value[at + 1]) : -1;
    const int low = high < 0 ? -1 : hexDigit(value[at + 2]);
    if (low < 0) {
      refuse("a '%' in a file name must be followed by two hex digits (%20 for a space)");
    }
    // "%2C" gives 2 * 16 + 12 = 44, a comma. A '+' stays a '+'.
    decoded += static_cast<char>(high * 16 + low);
    at += 2;
  }
  return decoded;
}

// A file named in the query: gensio reads its options up to ',' and ')'.
std::string fileName(std::string_view value) {
  const auto name = percentDecoded(value);
  if (name.empty()) refuse("a file setting in the URL names no file");
  // Checked after decoding, so that "%2C" cannot bring in a comma that would end the option early
  // in the text gensioLayers() builds.
  if (name.find_first_of(",()") != std::string::npos) {
    refuse("a file in the URL must be named without ',', '(' and ')'");
  }
  // This includes "%00": the gensio text is passed on as a C string, which a zero byte would cut
  // short. Bytes from 0x80 up pass, so UTF-8 names work.
  if (std::any_of(name.begin(), name.end(),
                  [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
    refuse("a file in the URL must be named without control characters");
  }
  return name;
}

// Needs port.tls to be set already. A trailing '&' is harmless, but an empty item between two of
// them is refused as an unknown setting.
void readQuery(std::string_view query, NetworkPort& port) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Only the first '=' splits, so a file name may contain others.
    const auto equals = item.find('=');
    const auto key = item.substr(0, equals);
    const auto value =
        equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
    std::string* field = key == "ca"     ? &port.caFile
                         : key == "cert" ? &port.certFile
                         : key == "key"  ? &port.keyFile
                                         : nullptr;
    if (field == nullptr) refuse("unknown setting in the URL (ca=, cert= and key= are known)");
    if (!port.tls) refuse("ca=, cert= and key= belong to TLS ports (tcp+tls://, rfc2217+tls://)");
    // A non-empty field means the key was seen before; this works because fileName() never returns
    // an empty name.
    if (!field->empty()) refuse("ca=, cert= and key= may each be given once");
    *field = fileName(value);
  }
}

}  // namespace

bool isNetworkPortName(std::string_view name) {
  return name.find(kSchemeSeparator) != std::string_view::npos;
}

NetworkPort parseNetworkPort(std::string_view url) {
  const auto separator = url.find(kSchemeSeparator);
  if (separator == std::string_view::npos) refuse("not a URL (KIND://HOST:PORT)");
  const Scheme& scheme = schemeNamed(url.substr(0, separator));
  NetworkPort port;
  port.protocol = scheme.protocol;
  port.tls = scheme.tls;
  auto rest = url.substr(separator + kSchemeSeparator.size());
  const auto question = rest.find('?');
  // With the query removed first, an '@' or ':' in a file name cannot be taken for part of the
  // host.
  auto authority = rest.substr(0, question);
  if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
  readAuthority(authority, port);
  if (question != std::string_view::npos) readQuery(rest.substr(question + 1), port);
  if (port.tls && port.caFile.empty()) {
    refuse(
        "a TLS port needs ?ca=FILE, the CA certificate that the server's certificate is "
        "checked against");
  }
  if (port.certFile.empty() != port.keyFile.empty()) {
    refuse("a client certificate needs both cert=FILE and key=FILE");
  }
  return port;
}

std::string displayName(const NetworkPort& port) {
  std::string scheme = port.protocol == NetworkPort::Protocol::Rfc2217 ? "rfc2217" : "tcp";
  if (port.tls) scheme += "+tls";
  // The host is stored without brackets, and parsing allows a colon only inside them, so a colon
  // means they must be put back.
  const bool v6 = port.host.find(':') != std::string::npos;
  return scheme + "://" + (v6 ? "[" + port.host + "]" : port.host) + ":" +
         std::to_string(port.port);
}

std::string displayPortName(std::string_view name) {
  if (!isNetworkPortName(name)) return std::string(name);
  try {
    return displayName(parseNetworkPort(name));
  } catch (const std::invalid_argument&) {
    return "a network port URL that cannot be read";
  }
}

GensioLayers gensioLayers(const NetworkPort& port) {
  GensioLayers layers;
  if (port.protocol == NetworkPort::Protocol::Rfc2217) layers.protocol = "telnet(rfc2217)";
  if (port.tls) {
    layers.connection = "ssl(CA=" + port.caFile;
    if (!port.certFile.empty()) {
      layers.connection += ",cert=" + port.certFile + ",key=" + port.keyFile;
    }
    layers.connection += "),";
  }
  // Layers are listed from the top down, with TLS before the TCP it runs over. An IPv6 host needs
  // no brackets here, since a comma separates it from the port.
  layers.connection += "tcp(nodelay)," + port.host + "," + std::to_string(port.port);
  return layers;
}

}  // namespace nuv
