#pragma once

// The FTDI access library of the system built for: FTDI's D2xx driver library on Windows,
// libftdi elsewhere. Both are loaded at run time and report a missing library the same way.
#ifdef _WIN32
#include "link/ftdi/D2xx.h"
namespace nuv {
using PlatformFtdi = D2xx;
}
#else
#include "link/ftdi/LibFtdi.h"
namespace nuv {
using PlatformFtdi = LibFtdi;
}
#endif
