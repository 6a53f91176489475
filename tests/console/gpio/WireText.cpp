/*
 * Turns logged packets into one line of text each, so that tests can compare whole packets as
 * strings.
 */
#include "tests/console/gpio/WireText.h"

#include "protocol/NUVPacket.h"
#include "protocol/Registry.h"

namespace nuv::console::test {

std::string describe(const sim::WireRecord& record) {
  // Must come before decoding, because the decoded packet is dereferenced below without a further
  // check.
  if (!record.checksumOk || record.name == "?") return record.name;
  const auto packet = decodePacket(record.bytes);
  std::string text = record.name + " to " + std::to_string(record.destination);
  // The colon is added only with the first field.
  const char* separator = ": ";
  for (const auto& member : packet->payloadRecord().members()) {
    text += separator + std::string(member.name) + " " + member.field->toString();
    separator = ", ";
  }
  return text;
}

std::vector<std::string> describe(const std::vector<sim::WireRecord>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) texts.push_back(describe(record));
  return texts;
}

}  // namespace nuv::console::test
