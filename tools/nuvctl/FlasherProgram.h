#pragma once

#include <string>
#include <vector>

namespace nuv::ctl {

// Runs rododo (rododo.exe on Windows) with `arguments`, no shell, its output and errors
// going to nuvctl's own, and waits for it: the one next to nuvctl's executable, else the
// one on the PATH. Its exit status; -1 when it could not be started or did not exit
// normally (the reason printed on standard error).
int runFlasherProgram(const std::vector<std::string>& arguments);

}  // namespace nuv::ctl
