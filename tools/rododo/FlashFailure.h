#pragma once

#include <stdexcept>
#include <string>

#include "tools/rododo/ExitCode.h"

namespace nuv::rododo {

// Ends the run: what went wrong, and the exit status that says so.
class FlashFailure : public std::runtime_error {
 public:
  FlashFailure(ExitCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}

  [[nodiscard]] ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

}  // namespace nuv::rododo
