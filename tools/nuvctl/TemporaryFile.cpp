/*
 * Creates a uniquely named file in the target's own folder and returns its open descriptor and
 * name; closing and removing it are left to the caller.
 */
#include "tools/nuvctl/TemporaryFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace nuv::ctl {

TemporaryFile createTemporaryBeside(const std::string& path) {
  const std::filesystem::path target(path);
  // A bare name such as "a.bin" has no parent, so the pattern becomes "./.a.bin.XXXXXX".
  const auto folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp replaces the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  const std::string folderName = folder.string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    // errno is saved first because building the message could change it.
    const int error = errno;
    throw std::system_error(error, std::generic_category(),
                            "cannot create a file in " + folderName);
  }
  return {fd, pattern.data()};
}

}  // namespace nuv::ctl
