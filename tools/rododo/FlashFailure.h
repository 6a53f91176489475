#pragma once

#include <stdexcept>
#include <string>

#include "tools/rododo/RododoExitStatus.h"

namespace nuv::rododo {

// Ends the run: what went wrong, and the exit status that says so.
class FlashFailure : public std::runtime_error {
 public:
  FlashFailure(RododoExitStatus code, const std::string& message)
      : std::runtime_error(message), code_(code) {}

  [[nodiscard]] RododoExitStatus code() const { return code_; }

 private:
  RododoExitStatus code_;
};

}  // namespace nuv::rododo
