#pragma once

#include <string>
#include <vector>

namespace nuv::boot::test {

struct ProgramResult {
  int exitStatus = -1;  // -1 when the program did not exit normally
  std::string output;   // standard output and standard error, interleaved
};

// Runs the program at `path` with `arguments` (no shell) and waits for it to end; a
// program that cannot be started or does not end within a minute fails the test.
ProgramResult runProgram(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace nuv::boot::test
