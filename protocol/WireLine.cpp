/*
 * A packet record is written as compact JSON, with keys in insertion order and unknown optional
 * values left out.
 */
#include "protocol/WireLine.h"

#include "protocol/NumberText.h"

namespace nuv {

std::string toJsonLine(const WireLine& line) {
  nlohmann::ordered_json json = {
      {"t", line.t},
      {"bytes", toHexText(line.bytes, " ")},
      {"name", line.name},
      {"destination", line.destination},
      {"checksumOk", line.checksumOk},
  };
  if (line.direction) json["direction"] = *line.direction;
  if (line.source) json["source"] = *line.source;
  if (line.roundTripMs) json["roundTrip_ms"] = *line.roundTripMs;
  // Null means not decoded; an empty object, from a packet without payload fields, is still
  // written.
  if (!line.fields.is_null()) json["fields"] = line.fields;
  return json.dump();
}

}  // namespace nuv
