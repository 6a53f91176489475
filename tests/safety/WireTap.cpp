/*
 * Collects the text written to the stream into lines under a mutex, and parses finished lines into
 * packets only when they are taken, on the caller's thread.
 */
#include "tests/safety/WireTap.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace nuv::safety {
namespace {

// Reads hex tokens separated by whitespace: "02 ff" gives {2, 255}, an empty string no bytes.
std::vector<std::uint8_t> bytesOf(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  std::istringstream in(hex);
  for (std::string token; in >> token;) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
  }
  return bytes;
}

}  // namespace

WireTap::WireTap() : stream_(&lines_) {}

std::vector<TappedPacket> WireTap::take() {
  std::vector<TappedPacket> packets;
  for (const auto& line : lines_.take()) {
    const auto json = nlohmann::json::parse(line);
    packets.push_back({json.at("t").get<double>(), json.at("name").get<std::string>(),
                       json.at("destination").get<std::uint8_t>(),
                       bytesOf(json.at("bytes").get<std::string>())});
  }
  return packets;
}

std::vector<std::string> WireTap::Lines::take() {
  const std::lock_guard lock(mutex_);
  // An unfinished line stays in partial_ for a later call, so the JSON parser is not handed half a
  // line.
  return std::exchange(lines_, {});
}

WireTap::Lines::int_type WireTap::Lines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char character = traits_type::to_char_type(c);
  // xsputn locks mutex_ itself; it is not recursive, so it must not be held here.
  xsputn(&character, 1);
  return c;
}

std::streamsize WireTap::Lines::xsputn(const char* text, std::streamsize count) {
  const std::lock_guard lock(mutex_);
  for (std::streamsize k = 0; k < count; ++k) {
    if (text[k] == '\n') {
      // One write may end mid-line: "a\nb" completes "a" and leaves "b" in partial_.
      lines_.push_back(std::exchange(partial_, {}));
    } else {
      partial_ += text[k];
    }
  }
  return count;
}

}  // namespace nuv::safety
