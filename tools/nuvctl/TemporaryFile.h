#pragma once

#include <string>

namespace nuv::ctl {

// A new, empty file beside another, under a hidden name of its own (".NAME.XXXXXX"),
// open for writing.
struct TemporaryFile {
  int fd = -1;
  std::string name;
};

// Creates the temporary file beside `path`. Throws std::system_error
// ("cannot create a file in FOLDER: reason") when the folder takes no new file.
TemporaryFile createTemporaryBeside(const std::string& path);

}  // namespace nuv::ctl
