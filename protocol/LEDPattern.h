#pragma once

#include <array>
#include <cstdint>

namespace nuv {

// Colour codes of the status LED.
enum class LEDColor : std::uint8_t { Red = 0, Yellow = 1, Green = 2 };

// A pattern of 15 steps for the status LED, each packed as r<<24 | g<<16 | b<<8 | t,
// so that a step goes out on the wire as t, b, g, r. t is in tenths of a second.
class LEDPattern {
 public:
  static constexpr std::size_t kSteps = 15;

  // Keeps the low 8 bits of every component. Throws std::out_of_range past step 14.
  void set_step(std::size_t step_num, unsigned r, unsigned g, unsigned b, unsigned t);

  std::array<std::uint32_t, kSteps> patt{};
};

}  // namespace nuv
