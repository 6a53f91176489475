#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/NUVBytes.h"

namespace nuv {

// Base of every payload record: a fixed, ordered set of named fields created by the
// record's constructor. Records are not copyable, since their fields register here.
class NUVPayload {
 public:
  struct Member {
    std::string_view name;
    NUVBytes* field;
  };

  NUVPayload() = default;
  NUVPayload(const NUVPayload&) = delete;
  NUVPayload& operator=(const NUVPayload&) = delete;
  virtual ~NUVPayload() = default;

  // The fields in wire order (ascending creation number).
  [[nodiscard]] std::vector<NUVBytes*> getOrderedMembers() const;
  // The fields with their names, in wire order.
  [[nodiscard]] const std::vector<Member>& members() const { return members_; }
  // The field of that name, or nullptr.
  [[nodiscard]] NUVBytes* find(std::string_view name) const;
  // Sum of the fields' widths.
  [[nodiscard]] std::size_t wireLength() const;

  [[nodiscard]] std::vector<std::uint8_t> wireForm() const;

 private:
  friend class NUVBytes;
  void addMember(std::string_view name, NUVBytes& field);

  std::vector<Member> members_;
};

}  // namespace nuv
