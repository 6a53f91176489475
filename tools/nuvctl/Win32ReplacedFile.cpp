// ReplacedFile on Windows: the temporary file is written through a C stream, flushed to the
// disk and moved over the file with MoveFileExW, which replaces it in one step.
#include <windows.h>
// After windows.h:
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/nuvctl/ReplacedFile.h"
#include "tools/nuvctl/TemporaryFile.h"

namespace nuv::ctl {
namespace {

[[noreturn]] void fail(const char* what, const std::string& path) {
  const int error = errno;
  throw std::system_error(error, std::generic_category(), std::string(what) + " " + path);
}

}  // namespace

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path)) {
  auto temporary = createTemporaryBeside(path_);
  fd_ = temporary.fd;
  temporary_ = std::move(temporary.name);
}

ReplacedFile::~ReplacedFile() {
  if (fd_ >= 0) ::_close(fd_);
  if (!temporary_.empty()) ::_unlink(temporary_.c_str());
}

void ReplacedFile::commit(std::string_view text) {
  while (!text.empty()) {
    const int written = ::_write(fd_, text.data(), static_cast<unsigned>(text.size()));
    if (written <= 0) fail("cannot write", temporary_);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::_commit(fd_) != 0) fail("cannot write", temporary_);
  const int fd = fd_;
  fd_ = -1;
  if (::_close(fd) != 0) fail("cannot write", temporary_);
  const auto from = std::filesystem::path(temporary_).wstring();
  const auto to = std::filesystem::path(path_).wstring();
  if (!::MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "cannot replace " + path_);
  }
  temporary_.clear();
}

}  // namespace nuv::ctl
