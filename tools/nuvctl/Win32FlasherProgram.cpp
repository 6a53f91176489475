#include <process.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "tools/nuvctl/FlasherProgram.h"

namespace nuv::ctl {

int runFlasherProgram(const std::vector<std::string>& arguments) {
  // _spawnvp hands the words to the program's command line as they are: each is quoted.
  std::vector<std::string> words{"rododo.exe"};
  for (const auto& argument : arguments) words.push_back("\"" + argument + "\"");
  std::vector<const char*> argv;
  for (const auto& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  std::cout << std::flush;
  const auto status = ::_spawnvp(_P_WAIT, "rododo.exe", argv.data());
  if (status < 0) {
    std::cerr << "nuvctl: cannot start rododo.exe: " << std::strerror(errno)
              << " (put it next to nuvctl.exe or on the PATH)" << std::endl;
    return -1;
  }
  return static_cast<int>(status);
}

}  // namespace nuv::ctl
