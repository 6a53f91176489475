/*
 * Runs the flasher as a child process with nuvctl's environment and standard streams, waits for it
 * and hands back its exit status. A copy beside nuvctl's executable is preferred to one on the
 * PATH.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "tools/nuvctl/FlasherProgram.h"

extern char** environ;

namespace nuv::ctl {
namespace {

constexpr const char* kFlasher = "rododo";

// rododo beside nuvctl's own executable, else the bare name for the PATH.
std::string flasherPath() {
  // With an error code the call does not throw: where /proc cannot be read, the PATH decides.
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto beside = self.parent_path() / kFlasher;
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return kFlasher;
}

}  // namespace

int runFlasherProgram(const std::vector<std::string>& arguments) {
  const std::string program = flasherPath();
  // argv points into these strings, so `words` must not change once the pointers are taken.
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Puts nuvctl's buffered output ahead of what the child writes to the same stream.
  std::cout << std::flush;
  pid_t child = 0;
  // posix_spawnp returns the error number itself, and searches the PATH only for a name without a
  // slash.
  if (const int failed =
          ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ)) {
    std::cerr << "nuvctl: cannot start " << kFlasher << ": " << std::strerror(failed)
              << " (put it next to nuvctl or on the PATH)" << std::endl;
    return -1;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A signal may interrupt the wait while the child still runs, so only other errors give up.
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal has no exit status and gives -1, as a failed start does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace nuv::ctl
