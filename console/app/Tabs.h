#pragma once

namespace nuv::console {

class Application;

// Gives every tab its contents.
void installTabs(Application& app);

}  // namespace nuv::console
