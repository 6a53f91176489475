#include "history/DatabaseUrl.h"

#include <cstdlib>
#include <regex>

namespace nuv::history {

bool isPostgresUrl(const std::string& url) {
  return url.starts_with("postgresql://") || url.starts_with("postgres://");
}

std::string urlWithoutPassword(const std::string& url) {
  if (!isPostgresUrl(url)) return url;
  // scheme://user:password@host -> scheme://user@host
  static const std::regex userPassword(R"(^([a-z]+://[^:/@?]*):[^@/?]*@)");
  // ...?password=x&... -> ...?...
  static const std::regex passwordParameter(R"(([?&])password=[^&]*(&?))");
  std::string shown = std::regex_replace(url, userPassword, "$1@");
  shown = std::regex_replace(shown, passwordParameter, "$1");
  if (shown.ends_with("?") || shown.ends_with("&")) shown.pop_back();
  return shown;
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
  if (isPostgresUrl(url)) return openPostgres(url);
  return openSqlite(url.starts_with("sqlite:") ? url.substr(7) : url);
}

}  // namespace nuv::history
