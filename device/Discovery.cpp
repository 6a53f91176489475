/*
 * Broadcasts one Discovery message and turns each Discovery_RSP among the answers into a Module,
 * initialised and owned by the caller.
 */
#include "device/NUVModule.h"
#include "protocol/NUVmessages.h"

namespace nuv {

std::vector<std::unique_ptr<Module>> discovery(NUVcomm& commObj) {
  Discovery message;
  const auto result = commObj.sendAndReceive(message, NUVcomm::kBroadcast);
  std::vector<std::unique_ptr<Module>> modules;
  for (const auto& answer : result.packets()) {
    // An answer of another type gives a null pointer here and is skipped.
    const auto* hub = dynamic_cast<const Discovery_RSP*>(answer.get());
    if (hub == nullptr) continue;
    auto& module = modules.emplace_back(std::make_unique<Module>(
        commObj, static_cast<std::uint8_t>(hub->header.source.toUnsigned()),
        static_cast<std::uint8_t>(hub->payload.parent.toUnsigned())));
    module->init_periphs();
  }
  return modules;
}

}  // namespace nuv
