/*
 * Puts the packets of a wire log into words that a test can compare with plain strings. A record
 * is checked first, then decoded again from its bytes; the one-line text is built from the same
 * field list that tests can ask for on its own.
 */
#include "tests/support/PacketWords.h"

#include "protocol/NUVPacket.h"
#include "protocol/Registry.h"

namespace nuv::test {
namespace {

bool decodable(const WireLine& record) { return record.checksumOk && record.name != "?"; }

std::string valueInWords(const NUVBytes& field, Numbers numbers) {
  const auto bits = 8 * field.numBytes();
  if (numbers == Numbers::Decoded || bits == 0 || bits > 63) return field.toString();
  const auto value = static_cast<long long>(field.toUnsigned());
  // Smallest value with the top bit set. At 16 bits it is 32768, so 57536 becomes 57536 - 65536 =
  // -8000, while 32767 stays. Whole bytes below 64 bits make 56 bits the widest case, so 2 * sign
  // fits.
  const long long sign = 1LL << (bits - 1);
  return std::to_string(value >= sign ? value - 2 * sign : value);
}

}  // namespace

std::vector<FieldInWords> fieldsInWords(const WireLine& record, Numbers numbers) {
  std::vector<FieldInWords> fields;
  if (!decodable(record)) return fields;
  const auto packet = decodePacket(record.bytes);
  for (const auto& member : packet->payloadRecord().members()) {
    fields.push_back({std::string(member.name), valueInWords(*member.field, numbers)});
  }
  return fields;
}

std::string packetInWords(const WireLine& record) {
  if (!decodable(record)) return record.name;
  std::string text = record.name + " to " + std::to_string(record.destination);
  const char* separator = ": ";
  for (const auto& field : fieldsInWords(record, Numbers::Decoded)) {
    text += separator + field.name + " " + field.value;
    separator = ", ";
  }
  return text;
}

std::vector<std::string> packetsInWords(const std::vector<WireLine>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) texts.push_back(packetInWords(record));
  return texts;
}

}  // namespace nuv::test
