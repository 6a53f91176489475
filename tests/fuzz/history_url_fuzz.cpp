// libFuzzer target: arbitrary bytes as a history database URL (--db, NUV_HISTORY_DB, the
// console's Database field). The URL is read as the history reads it; nothing may throw but
// HistoryError, a text libpq would read as a server's is never taken for a file, and what
// is shown of it (the URL itself, a refusal, libpq's own texts) never holds its password.

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "history/DatabaseUrl.h"
#include "history/HistoryError.h"
#include "history/OutsideText.h"

namespace {

using namespace nuv::history;

void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "broken invariant: %s\n", invariant);
  std::abort();
}

// What libpq reads in `text`: each keyword's value; nothing when it cannot read it.
std::optional<std::map<std::string, std::string>> libpqReading(const std::string& text) {
  if (text.find('\0') != std::string::npos) return std::nullopt;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
  PQfreemem(error);
  if (!options) return std::nullopt;
  std::map<std::string, std::string> values;
  for (auto* option = options; option->keyword; ++option) {
    if (option->val) values[option->keyword] = option->val;
  }
  PQconninfoFree(options);
  return values;
}

// `url` as libpq is given it: a postgres scheme in lower case.
std::string asLibpqTakesIt(std::string url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return url;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme == "postgresql" || scheme == "postgres") return scheme + url.substr(colon);
  return url;
}

// libpq's reading without the values of its password keywords.
std::map<std::string, std::string> withoutPasswords(std::map<std::string, std::string> values) {
  std::erase_if(values, [](const auto& keywordAndValue) {
    return keywordAndValue.first.ends_with("password");
  });
  return values;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(bytes), size);
  const auto reading = libpqReading(asLibpqTakesIt(url));
  std::string password;
  if (reading && reading->contains("password")) password = reading->at("password");

  const std::string shown = shownUrl(url);
  urlWithoutPassword(url);
  // What is shown, read again, has no password but ***.
  if (const auto again = libpqReading(asLibpqTakesIt(shown));
      again && again->contains("password")) {
    const std::string shownPassword = again->at("password");
    require(shownPassword.empty() || shownPassword == "***" ||
                (!password.empty() && shownPassword != password) || password.empty(),
            "the shown URL holds no password");
  }
  // A password long enough to tell, written nowhere else in the URL, is in nothing shown.
  // Written again in what libpq reads as a host, port or database name, it is shown there
  // as that.
  const bool elsewhere =
      reading && std::ranges::any_of(*reading, [&](const auto& keywordAndValue) {
        const auto& [keyword, value] = keywordAndValue;
        return !keyword.ends_with("password") && value.find(password) != std::string::npos;
      });
  const bool telling = password.size() >= 6 && occurrences(shown, password) == 0 && !elsewhere;
  if (telling) {
    require(withoutSecrets("libpq: \"" + password + "\" in " + url, url).find(password) ==
                std::string::npos,
            "a message that quotes the password shows ***");
  }

  try {
    const DatabaseAddress address = addressOf(url);
    require(address.shown == shown || address.kind == DatabaseKind::Sqlite,
            "the address is shown as shownUrl shows it");
    if (address.kind == DatabaseKind::Sqlite) {
      require(!address.target.empty() && address.target != ":memory:",
              "SQLite in memory is never taken");
      require(address.target.find("://") == std::string::npos, "a URL is never a file");
      require(password.empty() || !reading, "text libpq reads with a password is never a file");
    } else {
      require(address.server.rfind("postgresql://", 0) == 0, "a server has an identity");
      // The identity does not depend on the password: it is that of the URL as shown, where
      // showing it changed nothing else libpq reads.
      const auto shownReading = libpqReading(asLibpqTakesIt(shown));
      if (reading && shownReading &&
          withoutPasswords(*reading) == withoutPasswords(*shownReading)) {
        std::string shownIdentity;
        try {
          shownIdentity = addressOf(shown).server;
        } catch (const HistoryError&) {
        }
        require(address.server == shownIdentity, "the server's identity has no password");
      }
    }
  } catch (const HistoryError& error) {
    require(error.kind() == HistoryError::Kind::BadUrl, "a URL is refused as a bad URL");
    if (telling) {
      require(std::string(error.what()).find(password) == std::string::npos,
              "a refusal never quotes the password");
    }
  }
  return 0;
}
