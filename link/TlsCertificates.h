#pragma once

#include <string>
#include <string_view>

namespace nuv {

// Whether a TLS server's certificate was issued for the host a client asked for, by the
// rules of RFC 6125 as OpenSSL implements them: an IP address is matched against the
// certificate's IP addresses only; a name against its DNS names (a '*' standing for the
// whole leftmost label only), or against its subject's common name when it names no DNS
// names at all. Letter case does not count.
enum class CertificateMatch { IssuedForHost, IssuedForAnotherHost, Unreadable };

// `certificate` in PEM text, as gensio gives the peer's (GENSIO_CONTROL_CERT).
[[nodiscard]] CertificateMatch matchCertificate(std::string_view certificate,
                                                const std::string& host);

// Whether `text` (a file's contents) begins with a certificate in PEM text, as a CA file
// and a client certificate file must.
[[nodiscard]] bool holdsCertificate(std::string_view text);

}  // namespace nuv
