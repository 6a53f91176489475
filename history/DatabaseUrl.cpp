#include "history/DatabaseUrl.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <vector>

#include "history/HistoryError.h"

namespace nuv::history {
namespace {

constexpr const char* kHidden = "***";

// The longest database URL taken (longer ones are refused, and not shown): far more than any
// server's needs, and short enough for the regular expressions below.
constexpr std::size_t kLongestUrl = 2048;

std::string tooLong(const std::string& url) {
  return "(a URL of " + std::to_string(url.size()) + " bytes)";
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The scheme of "scheme:..." in lower case ("" when there is none). One letter before the
// colon is a Windows drive, not a scheme.
std::string schemeOf(const std::string& url) {
  static const std::regex scheme(R"(^([A-Za-z][A-Za-z0-9+.\-]+):)");
  const std::string start = url.substr(0, 64);  // of any length the expression can take
  std::smatch match;
  return std::regex_search(start, match, scheme) ? lower(match[1].str()) : std::string();
}

bool isPostgresScheme(const std::string& scheme) {
  return scheme == "postgresql" || scheme == "postgres";
}

// "word =" at the start, with any white space around the word: libpq's key=value form, or
// a mistyped one.
bool looksLikeKeywords(const std::string& url) {
  constexpr const char* kWhiteSpace = " \t\n\v\f\r";
  const auto word = url.find_first_not_of(kWhiteSpace);
  if (word == std::string::npos) return false;
  auto end = word;
  while (end < url.size() &&
         (std::isalpha(static_cast<unsigned char>(url[end])) != 0 || url[end] == '_')) {
    ++end;
  }
  const auto equals = url.find_first_not_of(kWhiteSpace, end);
  return end > word && equals != std::string::npos && url[equals] == '=';
}

// The percent-decoded text ("%40" -> "@"); a malformed escape stays as it is.
std::string percentDecoded(const std::string& text) {
  std::string decoded;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '%' && k + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[k + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[k + 2]))) {
      decoded += static_cast<char>(std::stoi(text.substr(k + 1, 2), nullptr, 16));
      k += 2;
    } else {
      decoded += text[k];
    }
  }
  return decoded;
}

std::string percentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::string_view("-._~").find(c) != std::string_view::npos) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

// Where the parts of "scheme://user:password@host/db?k=v" are, as libpq reads them: the user
// part runs to the first "@" before any "/" (a "?" in the password belongs to it).
struct UrlParts {
  std::size_t authority = 0;                 // after "://"
  std::size_t password = std::string::npos;  // the password's first character
  std::size_t passwordEnd = std::string::npos;
  std::size_t query = std::string::npos;  // the "?" of the parameters
};
std::optional<UrlParts> urlParts(const std::string& url) {
  // After "scheme:" and its slashes, however many were typed; or after a "://" further on.
  std::size_t authority = 0;
  if (const std::string scheme = schemeOf(url); !scheme.empty()) {
    authority = url.find_first_not_of('/', scheme.size() + 1);
  } else if (const auto separator = url.find("://"); separator != std::string::npos) {
    authority = separator + 3;
  } else {
    return std::nullopt;
  }
  if (authority == std::string::npos) authority = url.size();
  UrlParts parts;
  parts.authority = authority;
  std::size_t p = parts.authority;
  while (p < url.size() && url[p] != '@' && url[p] != '/') ++p;
  std::size_t after = parts.authority;
  if (p < url.size() && url[p] == '@') {
    const auto colon = url.find(':', parts.authority);
    if (colon < p) {
      parts.password = colon + 1;
      parts.passwordEnd = p;
    }
    after = p + 1;
  }
  parts.query = url.find('?', after);
  return parts;
}

// Every key=value parameter of the URL's query whose key names a password ("password",
// "sslpassword"), as [start of value, end of value).
std::vector<std::pair<std::size_t, std::size_t>> passwordParameters(const std::string& url,
                                                                    std::size_t query) {
  std::vector<std::pair<std::size_t, std::size_t>> values;
  std::size_t start = query + 1;
  while (start <= url.size()) {
    std::size_t end = url.find('&', start);
    if (end == std::string::npos) end = url.size();
    const auto equals = url.find('=', start);
    if (equals < end && lower(url.substr(start, equals - start)).ends_with("password")) {
      values.emplace_back(equals + 1, end);
    }
    start = end + 1;
  }
  return values;
}

// The values of the password keys of key=value text ("password=x", "sslpassword = 'a b'").
const std::regex& keywordPassword() {
  static const std::regex pattern(R"(([A-Za-z_]*password\s*=\s*)('(?:[^'\\]|\\.)*'?|\S*))",
                                  std::regex::icase);
  return pattern;
}

// libpq's reading of key=value text or a URL: each keyword's value, or why it cannot.
struct Parsed {
  std::map<std::string, std::string> values;
  std::optional<std::string> error;
};
Parsed parsedByLibpq(const std::string& text) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
  Parsed parsed;
  if (!options) {
    std::string why = error ? error : "libpq cannot read it";
    PQfreemem(error);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    parsed.error = why;
    return parsed;
  }
  for (auto* option = options; option->keyword; ++option) {
    if (option->val && *option->val) parsed.values[option->keyword] = option->val;
  }
  PQconninfoFree(options);
  return parsed;
}

// `url` as libpq is given it: a postgres scheme in lower case.
std::string libpqText(const std::string& url) {
  const std::string scheme = schemeOf(url);
  return isPostgresScheme(scheme) ? scheme + url.substr(scheme.size()) : url;
}

// The passwords written in `url`: as given, percent-decoded, and as libpq reads them.
std::vector<std::string> secretsOf(const std::string& url) {
  std::vector<std::string> secrets;
  const auto add = [&](const std::string& secret) {
    if (secret.empty()) return;
    secrets.push_back(secret);
    const std::string decoded = percentDecoded(secret);
    if (decoded != secret) secrets.push_back(decoded);
  };
  if (const auto parts = urlParts(url)) {
    if (parts->password != std::string::npos) {
      add(url.substr(parts->password, parts->passwordEnd - parts->password));
    }
    if (parts->query != std::string::npos) {
      for (const auto& [start, end] : passwordParameters(url, parts->query)) {
        add(url.substr(start, end - start));
      }
    }
  }
  for (auto it = std::sregex_iterator(url.begin(), url.end(), keywordPassword());
       it != std::sregex_iterator(); ++it) {
    std::string value = (*it)[2].str();
    add(value);
    if (value.size() >= 2 && value.front() == '\'') add(value.substr(1, value.size() - 2));
  }
  for (const auto& [keyword, value] : parsedByLibpq(libpqText(url)).values) {
    if (lower(keyword).ends_with("password")) add(value);
  }
  // The longest first, so that a password inside another is not left half shown.
  std::sort(secrets.begin(), secrets.end(),
            [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return secrets;
}

// `url` with each password replaced by `replacement`, or removed with its separator when
// `replacement` is nothing.
std::string replacedPasswords(const std::string& url,
                              const std::optional<std::string>& replacement) {
  const bool keywords = schemeOf(url).empty() && looksLikeKeywords(url);
  if (const auto parts = keywords ? std::nullopt : urlParts(url)) {
    std::string shown = url;
    // From the end, so that the earlier positions stay true.
    if (parts->query != std::string::npos) {
      const auto values = passwordParameters(url, parts->query);
      for (auto it = values.rbegin(); it != values.rend(); ++it) {
        if (replacement) {
          shown.replace(it->first, it->second - it->first, *replacement);
          continue;
        }
        // "?password=x&a=b" -> "?a=b", "?a=b&password=x" -> "?a=b"
        const std::size_t separator = shown.find_last_of("?&", it->first - 1);
        if (it->second < shown.size()) {
          shown.erase(separator + 1, it->second + 1 - (separator + 1));
        } else {
          shown.erase(separator, it->second - separator);
        }
      }
    }
    if (parts->password != std::string::npos) {
      if (replacement) {
        shown.replace(parts->password, parts->passwordEnd - parts->password, *replacement);
      } else {
        shown.erase(parts->password - 1, parts->passwordEnd - parts->password + 1);
      }
    }
    return shown;
  }
  if (!keywords) return url;
  return std::regex_replace(url, keywordPassword(), replacement ? "$1" + *replacement : "");
}

// What libpq connects to when `values` leave it open: its defaults (PGHOST, PGPORT, PGUSER,
// the login name, port 5432), and a database named after the user.
std::string canonicalServer(std::map<std::string, std::string> values) {
  if (PQconninfoOption* defaults = PQconndefaults()) {
    for (auto* option = defaults; option->keyword; ++option) {
      if (option->val && *option->val && !values.contains(option->keyword)) {
        values[option->keyword] = option->val;
      }
    }
    PQconninfoFree(defaults);
  }
  const auto value = [&](const char* key) { return values.contains(key) ? values[key] : ""; };
  const std::string user = value("user");
  const std::string database = values.contains("dbname") ? value("dbname") : user;
  std::string host = value("host").empty() ? value("hostaddr") : value("host");
  const bool socket = host.empty() || host.front() == '/' || host.front() == '@';
  if (!socket) host = lower(host);
  const std::string port = value("port").empty() ? "5432" : value("port");
  std::string server = "postgresql://" + percentEncoded(user) + "@" +
                       (socket ? "" : host + ":" + port) + "/" + percentEncoded(database);
  if (socket) server += "?host=" + percentEncoded(host) + "&port=" + port;
  return server;
}

HistoryError badUrl(const std::string& url, const std::string& why) {
  return HistoryError(HistoryError::Kind::BadUrl,
                      "the history database " + shownUrl(url) + " cannot be used: " + why);
}

DatabaseAddress sqliteAddress(const std::string& url, std::string path) {
  if (path.empty() || path == ":memory:" || path.find("mode=memory") != std::string::npos) {
    throw badUrl(url,
                 "that is an SQLite database in memory or a temporary one, which would lose every "
                 "run; name a file");
  }
  if (path.find("://") != std::string::npos ||
      std::regex_search(path, std::regex("password\\s*=", std::regex::icase))) {
    throw badUrl(url,
                 "it looks like a server's URL, not a file; a PostgreSQL URL starts with "
                 "postgresql:// (for a file of that name, write ./ before it)");
  }
  return {DatabaseKind::Sqlite, std::move(path), std::move(path), ""};
}

}  // namespace

DatabaseAddress addressOf(const std::string& url) {
  if (url.size() > kLongestUrl) {
    throw badUrl(url, "it is longer than " + std::to_string(kLongestUrl) + " bytes");
  }
  const std::string scheme = schemeOf(url);
  if (scheme == "sqlite") {
    auto address = sqliteAddress(url, url.substr(7));
    address.shown = url;
    return address;
  }
  std::string target;
  if (isPostgresScheme(scheme)) {
    target = libpqText(url);
  } else if (!scheme.empty()) {
    throw badUrl(url, "unknown scheme \"" + scheme +
                          ":\"; give a postgresql:// URL, libpq's key=value form or the path of "
                          "an SQLite file (for a file of that name, write ./ before it)");
  } else if (looksLikeKeywords(url)) {
    target = url;
  } else {
    auto address = sqliteAddress(url, url);
    address.shown = url;
    return address;
  }
  const Parsed parsed = parsedByLibpq(target);
  if (parsed.error) throw badUrl(url, withoutSecrets(*parsed.error, url));
  return {DatabaseKind::Postgres, target, shownUrl(url), canonicalServer(parsed.values)};
}

bool isPostgresUrl(const std::string& url) {
  return isPostgresScheme(schemeOf(url)) || (schemeOf(url).empty() && looksLikeKeywords(url));
}

std::string shownUrl(const std::string& url) {
  return url.size() > kLongestUrl ? tooLong(url) : replacedPasswords(url, kHidden);
}

std::string urlWithoutPassword(const std::string& url) {
  return url.size() > kLongestUrl ? tooLong(url) : replacedPasswords(url, std::nullopt);
}

std::string withoutSecrets(std::string text, const std::string& url) {
  if (url.size() > kLongestUrl) return text;  // never connected to, never quoted
  const std::string shown = shownUrl(url);
  for (std::size_t at = 0; !url.empty() && (at = text.find(url, at)) != std::string::npos;) {
    text.replace(at, url.size(), shown);
    at += shown.size();
  }
  for (const auto& secret : secretsOf(url)) {
    for (std::size_t at = 0; (at = text.find(secret, at)) != std::string::npos;) {
      text.replace(at, secret.size(), kHidden);
      at += 3;
    }
  }
  return text;
}

std::string defaultDatabasePath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  if (data && *data) {
    folder = data;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home ? home : ".") + "/.local/share";
  }
  return folder + "/nuv-hub-interface/history.sqlite";
}

std::string chosenDatabase(const std::optional<std::string>& given) {
  if (given && !given->empty()) return *given;
  const char* variable = std::getenv(kDatabaseVariable);
  if (variable && *variable) return variable;
  return defaultDatabasePath();
}

std::unique_ptr<Database> connect(const std::string& url) {
  const DatabaseAddress address = addressOf(url);
  if (address.kind == DatabaseKind::Postgres) return openPostgres(address.target);
  return openSqlite(address.target);
}

}  // namespace nuv::history
