#include "console/app/Tabs.h"

#include "console/shell/Application.h"

namespace nuv::console {

void installTabs(Application& app) { (void)app; }

}  // namespace nuv::console
