#pragma once

#include <stdexcept>
#include <string>

namespace nuv::history {

// A history database that could not be used; the text names the database (its URL without a
// password, or its file) and what failed, for the user.
class HistoryError : public std::runtime_error {
 public:
  enum class Kind {
    Unreachable,  // the server could not be reached, or the connection broke: retry later
    Refused,      // not a history database, or one of a newer schema: left as it is
    Failed,       // a statement failed
    BadUrl,       // the URL or path names no database this program may use: nothing tried
  };

  HistoryError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  [[nodiscard]] Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace nuv::history
