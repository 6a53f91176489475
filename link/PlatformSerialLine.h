#pragma once

// The serial line of the system the programs are built for.
#ifdef _WIN32
#include "link/Win32SerialLine.h"
namespace nuv {
using PlatformSerialLine = Win32SerialLine;
}
#else
#include "link/PosixSerialLine.h"
namespace nuv {
using PlatformSerialLine = PosixSerialLine;
}
#endif
