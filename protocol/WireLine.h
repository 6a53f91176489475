#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace nuv {

// One packet on the line, as every log of this project writes it: the simulated hubs'
// wire log, `nuvctl --log` and the console's traffic view. One JSON object per line:
// {"t":0.0123,"bytes":"51 46 0B ...","name":"KeepAlive","destination":2,"checksumOk":true}
// and, where the writer knows them, "direction" ("out" to the hubs, "in" from them),
// "source", "roundTrip_ms" (an answer: since the transmission it answers) and "fields"
// (the decoded payload).
struct WireLine {
  double t = 0;                     // seconds since the log began
  std::vector<std::uint8_t> bytes;  // the whole packet, frame to checksum
  std::string name;                 // registry name, "?" when it cannot be decoded
  std::uint8_t destination = 0;     // header destination
  bool checksumOk = true;
  std::optional<std::string> direction;
  std::optional<std::uint8_t> source;
  std::optional<double> roundTripMs;
  nlohmann::ordered_json fields;  // null when not decoded
};

// The line as one JSON object on one line (no line break).
std::string toJsonLine(const WireLine& line);

}  // namespace nuv
