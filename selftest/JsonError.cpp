#include "selftest/JsonError.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

namespace nuv::selftest {
namespace {

using Json = nlohmann::json;

// nlohmann's id of a number too large for a double ("1e400").
constexpr int kNumberOverflow = 406;

// Follows the keys down to the value being read and stops at the first error.
class Locator : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t& name) override {
    keys_.back() = name;
    return true;
  }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t position, const std::string& lastToken,
                   const nlohmann::detail::exception& error) override {
    position_ = position;
    what_ = error.id == kNumberOverflow ? lastToken + " is out of range"
                                        : "not valid JSON: " + reason(error.what());
    return false;
  }

  [[nodiscard]] std::size_t position() const { return position_; }
  [[nodiscard]] const std::string& what() const { return what_; }
  // "battery.max".
  [[nodiscard]] std::string keyPath() const {
    std::string path;
    for (const auto& key : keys_) {
      if (!key.empty()) path += (path.empty() ? "" : ".") + key;
    }
    return path;
  }

 private:
  bool enter() {
    keys_.emplace_back();
    return true;
  }
  bool leave() {
    keys_.pop_back();
    return true;
  }
  // The message without nlohmann's id and position, which the caller says its own way:
  // "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error ..."
  // becomes "syntax error ...".
  static std::string reason(std::string_view message) {
    const auto id = message.find("] ");
    if (id != std::string_view::npos) message.remove_prefix(id + 2);
    const auto column = message.find("column ");
    const auto colon = message.find(": ", column == std::string_view::npos ? 0 : column);
    if (column != std::string_view::npos && colon != std::string_view::npos) {
      message.remove_prefix(colon + 2);
    }
    return std::string(message);
  }

  std::vector<std::string> keys_;
  std::size_t position_ = 0;
  std::string what_;
};

}  // namespace

std::optional<std::string> jsonError(std::string_view json) {
  Locator locator;
  if (Json::sax_parse(json, &locator)) return std::nullopt;
  // The position is just past the character that showed the error.
  const auto end =
      json.begin() + static_cast<std::ptrdiff_t>(
                         std::min(json.size(), std::max<std::size_t>(locator.position(), 1) - 1));
  const auto line = 1 + std::count(json.begin(), end, '\n');
  const std::string keys = locator.keyPath();
  return "line " + std::to_string(line) + (keys.empty() ? "" : ", " + keys) + ": " + locator.what();
}

}  // namespace nuv::selftest
