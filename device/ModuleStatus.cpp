#include "device/ModuleStatus.h"

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"

namespace nuv {

ModuleStatus readModuleStatus(NUVcomm& comm, std::uint8_t address) {
  GetModuleStatus request;
  request.payload.clearStatus = 1;
  return comm.ask<GetModuleStatus_RSP>(request, address, [](const auto& answer) {
    return ModuleStatus{static_cast<std::uint32_t>(answer.statusWord.toInt()),
                        static_cast<std::uint8_t>(answer.motorAlerts.toInt())};
  });
}

}  // namespace nuv
