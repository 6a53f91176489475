/*
 * Turns link events into JSON log lines: the call operator stamps an event with the seconds since
 * the log was constructed, and wireLineOf copies its bytes, name and decoded fields into the
 * WireLine that gets printed.
 */
#include "link/PacketLog.h"

#include "protocol/PacketJson.h"

namespace nuv {
namespace {

constexpr std::size_t kDestinationOffset = 4;
constexpr std::size_t kSourceOffset = 5;

}  // namespace

WireLine wireLineOf(const LinkEvent& event, double t) {
  WireLine line;
  line.t = t;
  line.bytes.assign(event.bytes.begin(), event.bytes.end());
  line.name = event.packet != nullptr ? std::string(event.packet->name()) : "?";
  // Both address bytes are taken together, so an event of five bytes or fewer keeps the WireLine's
  // initial destination and source.
  if (line.bytes.size() > kSourceOffset) {
    line.destination = line.bytes[kDestinationOffset];
    line.source = line.bytes[kSourceOffset];
  }
  line.checksumOk = event.kind != LinkEvent::Kind::BadChecksum;
  line.direction = event.kind == LinkEvent::Kind::Sent ? "out" : "in";
  if (event.roundTrip) line.roundTripMs = static_cast<double>(event.roundTrip->count()) / 1000.0;
  if (event.packet != nullptr) line.fields = fieldsJson(*event.packet);
  return line;
}

void PacketLog::operator()(const LinkEvent& event) {
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  out_ << toJsonLine(wireLineOf(event, t)) << std::endl;
}

}  // namespace nuv
