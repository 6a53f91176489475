#pragma once

#include <QString>
#include <cstdint>

namespace nuv::console {

// One value of a motor readout: the number in decimal, right-aligned in at least three
// characters ("%3d").
QString readoutValue(std::int64_t value);

// The readout of a motor: "Current (mA): <current>", an empty line, "Encoder: <position>".
QString motorReadout(const QString& current, const QString& position);

}  // namespace nuv::console
