/*
 * Checks the limit and converts it to and from its register form; encoding does not apply the
 * validity check.
 */
#include "sensors/LumoSignalRate.h"

#include <cmath>

namespace nuv {

bool signalRateLimitIsValid(double limit_Mcps) { return limit_Mcps >= 0.0 && limit_Mcps <= 51.99; }

std::uint16_t encodeSignalRateLimit(double limit_Mcps) {
  if (!std::isfinite(limit_Mcps)) return 0;
  double fixed = std::fmod(std::trunc(limit_Mcps * 128), 65536.0);
  // fmod keeps the sign: a limit of -1 gives -128, stored as 65408.
  if (fixed < 0) fixed += 65536.0;
  return static_cast<std::uint16_t>(fixed);
}

double decodeSignalRateLimit(std::uint16_t registerValue) { return registerValue / 128.0; }

}  // namespace nuv
