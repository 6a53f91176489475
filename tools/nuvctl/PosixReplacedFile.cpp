// ReplacedFile on POSIX systems: the temporary file is written, synced and renamed over the
// file, which replaces it in one step.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "tools/nuvctl/ReplacedFile.h"
#include "tools/nuvctl/TemporaryFile.h"

namespace nuv::ctl {
namespace {

// Throws the error of the call that just failed: "<what> <path>: <reason>". Nothing is
// built before errno is read.
[[noreturn]] void fail(const char* what, const std::string& path) {
  const int error = errno;
  throw std::system_error(error, std::generic_category(), std::string(what) + " " + path);
}

// The mode a new file gets here: the existing file's, or what the umask leaves of 0666.
mode_t modeFor(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 0777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path)) {
  auto temporary = createTemporaryBeside(path_);
  fd_ = temporary.fd;
  temporary_ = std::move(temporary.name);
  ::fchmod(fd_, modeFor(path_));
}

ReplacedFile::~ReplacedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacedFile::commit(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail("cannot write", temporary_);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd_) != 0) fail("cannot write", temporary_);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("cannot write", temporary_);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot replace", path_);
  temporary_.clear();
}

}  // namespace nuv::ctl
