/*
 * Fetches a hub's status in one exchange and narrows its wire fields into a ModuleStatus.
 */
#include "device/ModuleStatus.h"

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"

namespace nuv {

ModuleStatus moduleStatusOf(const GetModuleStatus_RSP_Payload& answer) {
  return {static_cast<std::uint32_t>(answer.statusWord.toInt()),
          static_cast<std::uint8_t>(answer.motorAlerts.toInt())};
}

ModuleStatus readModuleStatus(NUVcomm& comm, std::uint8_t address) {
  GetModuleStatus request;
  // The hub clears its status on this request, so callers must keep the result.
  request.payload.clearStatus = 1;
  return comm.ask<GetModuleStatus_RSP>(
      request, address,
      [](const GetModuleStatus_RSP_Payload& answer) { return moduleStatusOf(answer); });
}

}  // namespace nuv
