// ReplacedFile on Windows: the temporary file is written through a C stream, flushed to the
// disk and moved over the file with MoveFileExW, which replaces it in one step.
#include <windows.h>
// After windows.h:
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/nuvctl/ReplacedFile.h"

namespace nuv::ctl {
namespace {

// For errors of the C runtime, whose errno values belong to generic_category. The failed move in
// commit() has a Windows error code and is thrown there with system_category.
[[noreturn]] void fail(const char* what, const std::string& path, int error = errno) {
  throw std::system_error(error, std::generic_category(), std::string(what) + " " + path);
}

}  // namespace

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path)) {
  const std::filesystem::path target(path_);
  // A bare name such as "report.json" has no parent path; its temporary file is then made in "."
  // as ".report.json." and six characters chosen by mkstemp.
  const auto folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp writes the chosen name into its argument, so it needs a writable, null-terminated
  // copy.
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) fail("cannot create a file in", folder.string());
  temporary_ = pattern.data();
}

ReplacedFile::~ReplacedFile() {
  // Closed before it is deleted, since Windows normally refuses to delete an open file.
  if (fd_ >= 0) ::_close(fd_);
  if (!temporary_.empty()) ::_unlink(temporary_.c_str());
}

void ReplacedFile::commit(std::string_view text) {
  while (!text.empty()) {
    // _write may take only part of the text; the loop goes on with the rest.
    const int written = ::_write(fd_, text.data(), static_cast<unsigned>(text.size()));
    if (written <= 0) fail("cannot write", temporary_);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::_commit(fd_) != 0) fail("cannot write", temporary_);
  const int fd = fd_;
  // Cleared before the close, so that the destructor does not close the descriptor again when
  // _close fails.
  fd_ = -1;
  if (::_close(fd) != 0) fail("cannot write", temporary_);
  const auto from = std::filesystem::path(temporary_).wstring();
  const auto to = std::filesystem::path(path_).wstring();
  if (!::MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "cannot replace " + path_);
  }
  // The temporary name is gone after the move; clearing it leaves the destructor nothing to
  // delete.
  temporary_.clear();
}

}  // namespace nuv::ctl
