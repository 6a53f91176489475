/*
 * Runs a program to its end and gathers its output and exit status. The child writes both streams
 * into one pipe, which the parent drains before it waits.
 */
#include "tests/bootloader/ProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

extern char** environ;

namespace nuv::boot::test {
namespace {

[[noreturn]] void throwError(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::array<int, 2> pipeEnds{};
  // Close-on-exec leaves the child only the dup2 copies.
  if (::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) throwError(errno, "pipe2");

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);

  std::vector<std::string> argvText{path};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  // The pointers go into argvText, which must not change until the spawn.
  std::vector<char*> argv;
  for (std::string& argument : argvText) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = -1;
  const int spawnError =
      ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  // posix_spawn returns its error instead of setting errno.
  if (spawnError != 0) {
    ::close(pipeEnds[0]);
    throwError(spawnError, "posix_spawn");
  }

  ProgramResult result;
  std::array<char, 4096> chunk{};
  // Reading comes before waitpid, or a child that fills the pipe would block for ever. End of file
  // needs the parent's own write end closed, as above.
  for (;;) {
    const ssize_t count = ::read(pipeEnds[0], chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    result.output.append(chunk.data(), static_cast<std::size_t>(count));
  }
  ::close(pipeEnds[0]);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives -1.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace nuv::boot::test
