#pragma once

#include <string>
#include <string_view>

namespace nuv::ctl {

// A file replaced whole or not at all: its new text goes to a temporary file in the same
// folder, which takes the file's place (rename) once it is written and synced. Until then
// the file keeps what it held; a ReplacedFile never committed removes its temporary file.
// Making one creates the temporary file, so a path that cannot be written is known before
// any work is done.
class ReplacedFile {
 public:
  // Throws std::system_error when no file can be made in the folder of `path`.
  explicit ReplacedFile(std::string path);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Writes `text` and puts it in place of the file. Throws std::system_error when that
  // fails (a full disk, say); the file then keeps what it held.
  void commit(std::string_view text);

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace nuv::ctl
