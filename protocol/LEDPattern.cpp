/*
 * Packs one LED step into a 32-bit word after checking its index: 1, 2, 3, 10 become 0x0102030A.
 */
#include "protocol/LEDPattern.h"

#include <stdexcept>
#include <string>

namespace nuv {

void LEDPattern::set_step(std::size_t step_num, unsigned r, unsigned g, unsigned b, unsigned t) {
  if (step_num >= kSteps) {
    throw std::out_of_range("LED pattern step " + std::to_string(step_num) + " (0 to 14)");
  }
  patt.at(step_num) = (r & 0xFFu) << 24 | (g & 0xFFu) << 16 | (b & 0xFFu) << 8 | (t & 0xFFu);
}

}  // namespace nuv
