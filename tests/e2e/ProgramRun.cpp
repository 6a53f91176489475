#include "tests/e2e/ProgramRun.h"

#include <chrono>

#include "tests/support/ChildProcess.h"

namespace nuv::boot::test {
namespace {

using namespace std::chrono_literals;

// How long one run may take before the test kills it and fails.
constexpr auto kRunDeadline = 60s;

}  // namespace

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  nuv::test::ChildProcess child(std::move(argv), nuv::test::ChildProcess::Errors::Merged);
  auto outcome = child.finish(kRunDeadline);
  return {outcome.status, std::move(outcome.output)};
}

}  // namespace nuv::boot::test
