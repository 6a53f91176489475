#pragma once

#include "tools/ExitStatus.h"

namespace nuv::ctl {

// nuvctl's exit statuses: the shared ones (tools/ExitStatus.h), then its own from 4 on.
enum NuvctlExitStatus : int {
  // A self-test whose run could be kept nowhere (neither in the chosen history database nor,
  // for a server, in the local outbox), whatever its verdict.
  kNotKept = 4,
};

}  // namespace nuv::ctl
