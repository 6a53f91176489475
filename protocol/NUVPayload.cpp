#include "protocol/NUVPayload.h"

#include <algorithm>

namespace nuv {

void NUVPayload::addMember(std::string_view name, NUVBytes& field) {
  // Fields register from the record's constructor, one after the other, so the
  // order of registration is the ascending order of creation numbers: the wire order.
  members_.push_back({name, &field});
}

std::vector<NUVBytes*> NUVPayload::getOrderedMembers() const {
  std::vector<NUVBytes*> fields;
  fields.reserve(members_.size());
  for (const auto& member : members_) fields.push_back(member.field);
  return fields;
}

NUVBytes* NUVPayload::find(std::string_view name) const {
  const auto it = std::find_if(members_.begin(), members_.end(),
                               [&](const Member& member) { return member.name == name; });
  return it == members_.end() ? nullptr : it->field;
}

std::size_t NUVPayload::wireLength() const {
  std::size_t length = 0;
  for (const auto& member : members_) length += member.field->numBytes();
  return length;
}

std::vector<std::uint8_t> NUVPayload::wireForm() const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(wireLength());
  for (const auto& member : members_) {
    const auto fieldBytes = member.field->wireForm();
    bytes.insert(bytes.end(), fieldBytes.begin(), fieldBytes.end());
  }
  return bytes;
}

}  // namespace nuv
