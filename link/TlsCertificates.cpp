/*
 * Parses the first certificate of a PEM text with OpenSSL, then either reports that there is one
 * or matches it against a host, a null parse result becoming false or Unreadable.
 */
#include "link/TlsCertificates.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <limits>
#include <memory>

namespace nuv {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

std::unique_ptr<X509, X509Free> firstCertificate(std::string_view pem) {
  // BIO_new_mem_buf() takes an int length and reads a negative one as "NUL-terminated", so a size
  // that does not fit is turned away first.
  if (pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
  const std::unique_ptr<BIO, BioFree> text(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!text) return nullptr;
  return std::unique_ptr<X509, X509Free>(PEM_read_bio_X509(text.get(), nullptr, nullptr, nullptr));
}

}  // namespace

bool holdsCertificate(std::string_view text) { return firstCertificate(text) != nullptr; }

CertificateMatch matchCertificate(std::string_view certificate, const std::string& host) {
  const auto read = firstCertificate(certificate);
  if (!read) return CertificateMatch::Unreadable;
  // X509_check_ip_asc() returns -2 for a host that is not an IP address: then it is a name.
  constexpr int kNotAnAddress = -2;
  int matched = X509_check_ip_asc(read.get(), host.c_str(), 0);
  if (matched == kNotAnAddress) {
    matched = X509_check_host(read.get(), host.data(), host.size(),
                              X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr);
  }
  if (matched < 0) return CertificateMatch::Unreadable;
  return matched == 1 ? CertificateMatch::IssuedForHost : CertificateMatch::IssuedForAnotherHost;
}

}  // namespace nuv
