#include "console/panels/gpio/ReadoutText.h"

namespace nuv::console {

std::string voltsText(unsigned millivolts) {
  // The three decimals of the millivolts, leading zeros kept, trailing ones dropped.
  std::string decimals = std::to_string(1000 + millivolts % 1000).substr(1);
  while (decimals.size() > 1 && decimals.back() == '0') decimals.pop_back();
  return std::to_string(millivolts / 1000) + "." + decimals;
}

}  // namespace nuv::console
