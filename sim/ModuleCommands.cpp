// Hub-wide commands: status, keep-alive, fail-safe, address, LED, debug log, discovery,
// phone charging, version text and the bulk reads.

#include <span>

#include "sim/BulkGroups.h"
#include "sim/CommandHelpers.h"

namespace nuv::sim {
namespace {

// The upper bound for SetNewModuleAddress, itself excluded: a hub can be given 1 to 254.
constexpr std::size_t kBroadcastAddress = 255;

// Sets its flag with OR, so status bits raised earlier survive. GetModuleStatus can clear the flag
// again, but leaves the failSafes count alone.
void failSafe(HubState& hub) {
  hub.disableOutputs();
  hub.module.statusWord |= ModuleState::kFailSafeOccurred;
  ++hub.module.failSafes;
}

void addStatusCommands(CommandTable& table) {
  on<GetModuleStatus>(table, [](CommandContext& c, const GetModuleStatus_Payload& p) {
    ModuleState& module = c.hub.module;
    // The answer is filled before the clearing below, so the sender sees the very bits it clears.
    // In the other order a clearing query would report zeros and the alerts would be lost.
    auto answer = respond<GetModuleStatus_RSP>([&](GetModuleStatus_RSP_Payload& r) {
      r.statusWord = module.statusWord;
      r.motorAlerts = module.motorAlerts;
    });
    // Any nonzero value clears both words together. With 0 the query changes nothing, and asking
    // again gives the same bits until something else alters them.
    if (p.clearStatus != 0) {
      module.statusWord = 0;
      module.motorAlerts = 0;
    }
    return answer;
  });
  on<KeepAlive>(table, [](CommandContext& c, const KeepAlive_Payload&) {
    // The handler only counts the command; it touches neither the outputs nor the status word.
    ++c.hub.module.keepAlives;
    return ack();
  });
  on<FailSafe>(table, [](CommandContext& c, const FailSafe_Payload&) {
    failSafe(c.hub);
    return ack();
  });
  on<SetNewModuleAddress>(table, [](CommandContext& c, const SetNewModuleAddress_Payload& p) {
    const std::size_t address = number(p.moduleAddress);
    // Compared before the cast to a byte, which would turn 256 into 0. A refused command leaves
    // the old address in place.
    if (address == 0 || address >= kBroadcastAddress) return nack(NackCode::kBadValue);
    c.hub.module.address = static_cast<std::uint8_t>(address);
    return ack();
  });
  on<Discovery>(table, [](CommandContext& c, const Discovery_Payload&) {
    return respond<Discovery_RSP>(
        [&](Discovery_RSP_Payload& r) { r.parent = c.hub.module.parent; });
  });
  on<DebugLogLevel>(table, [](CommandContext& c, const DebugLogLevel_Payload& p) {
    // Group and level are cut to a byte and not checked further, so this command has no kBadValue
    // answer. A later command for the same group replaces its level.
    c.hub.module.debugLevels[static_cast<std::uint8_t>(number(p.groupNumber))] =
        static_cast<std::uint8_t>(number(p.verbosityLevel));
    return ack();
  });
  on<InjectDataLogHint>(table, [](CommandContext& c, const InjectDataLogHint_Payload& p) {
    const std::size_t length = number(p.length);
    // Keeps the end iterator below inside the text field. A length of 0 passes and leaves an empty
    // hint.
    if (length > p.hintText.numBytes()) return nack(NackCode::kBadValue);
    // Held in a local so that both iterators passed to assign() belong to the same sequence.
    const auto text = p.hintText.wireForm();
    c.hub.module.dataLogHint.assign(text.begin(),
                                    text.begin() + static_cast<std::ptrdiff_t>(length));
    return ack();
  });
}

void addLedCommands(CommandTable& table) {
  on<SetModuleLEDColor>(table, [](CommandContext& c, const SetModuleLEDColor_Payload& p) {
    auto& color = c.hub.module.ledColor;
    // The positions matter: GetModuleLEDColor reads red, green and blue back as elements 0, 1 and
    // 2.
    color = {static_cast<std::uint8_t>(number(p.redPower)),
             static_cast<std::uint8_t>(number(p.greenPower)),
             static_cast<std::uint8_t>(number(p.bluePower))};
    return ack();
  });
  on<GetModuleLEDColor>(table, [](CommandContext& c, const GetModuleLEDColor_Payload&) {
    return respond<GetModuleLEDColor_RSP>([&](GetModuleLEDColor_RSP_Payload& r) {
      const auto& color = c.hub.module.ledColor;
      r.redPower = color[0];
      r.greenPower = color[1];
      r.bluePower = color[2];
    });
  });
  // The pattern records hold the steps, and nothing else, in step order.
  on<SetModuleLEDPattern>(table, [](CommandContext& c, const SetModuleLEDPattern_Payload& p) {
    const auto steps = p.getOrderedMembers();
    // The bound is kLedPatternSteps and not the size of the record, so the record must have at
    // least that many members. A member placed ahead of the steps would shift all of them by one.
    for (std::size_t k = 0; k < kLedPatternSteps; ++k) {
      c.hub.module.ledPattern[k] = static_cast<std::uint32_t>(steps[k]->toUnsigned());
    }
    return ack();
  });
  on<GetModuleLEDPattern>(table, [](CommandContext& c, const GetModuleLEDPattern_Payload&) {
    return respond<GetModuleLEDPattern_RSP>([&](GetModuleLEDPattern_RSP_Payload& r) {
      const auto steps = r.getOrderedMembers();
      // The pointers lead into r itself, so assigning through them fills the answer. This mirrors
      // the loop of SetModuleLEDPattern and depends on the same member order.
      for (std::size_t k = 0; k < kLedPatternSteps; ++k) *steps[k] = c.hub.module.ledPattern[k];
    });
  });
}

void addInterfaceCommands(CommandTable& table) {
  on<PhoneChargeControl>(table, [](CommandContext& c, const PhoneChargeControl_Payload& p) {
    // Any nonzero value switches charging on. The query answers from the bool, so an enable of 2
    // reads back as 1.
    c.hub.module.phoneCharging = p.enable != 0;
    return ack();
  });
  on<PhoneChargeQuery>(table, [](CommandContext& c, const PhoneChargeQuery_Payload&) {
    return respond<PhoneChargeQuery_RSP>(
        [&](PhoneChargeQuery_RSP_Payload& r) { r.enable = c.hub.module.phoneCharging ? 1 : 0; });
  });
  on<ReadVersionString>(table, [](CommandContext& c, const ReadVersionString_Payload&) {
    return respond<ReadVersionString_RSP>([&](ReadVersionString_RSP_Payload& r) {
      const std::string& text = c.hub.module.version;
      r.length = text.size();
      // The span looks at the string's own characters as bytes, without a copy. size() leaves out
      // the terminating zero, so length and data both cover the text alone.
      r.versionString.setBytes(
          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    });
  });
}

// The full answer and the partial ones share the same fill functions, so a group is worked out in
// one place for both. Each handler uses the one c.now for its values and its time stamp, which
// makes them belong to the same instant.
void addBulkCommands(CommandTable& table) {
  on<GetBulkInputData>(table, [](CommandContext& c, const GetBulkInputData_Payload&) {
    return respond<GetBulkInputData_RSP>([&](GetBulkInputData_RSP_Payload& r) {
      r.digitalInputs = c.hub.pinLevels();
      fillMotorGroup(r, c.hub, c.now);
      fillAnalogGroup(r, c.hub, c.now);
      fillServoGroup(r, c.hub);
      fillI2CGroup(r, c.hub, c.now);
      r.mototonicTime = monotonicMilliseconds(c.now);
    });
  });
  on<GetBulkMotorData>(table, [](CommandContext& c, const GetBulkMotorData_Payload&) {
    return respond<GetBulkMotorData_RSP>([&](GetBulkMotorData_RSP_Payload& r) {
      fillMotorGroup(r, c.hub, c.now);
      r.monotonicTime = monotonicMilliseconds(c.now);
    });
  });
  on<GetBulkADCData>(table, [](CommandContext& c, const GetBulkADCData_Payload&) {
    return respond<GetBulkADCData_RSP>([&](GetBulkADCData_RSP_Payload& r) {
      fillAnalogGroup(r, c.hub, c.now);
      r.monotonicTime = monotonicMilliseconds(c.now);
    });
  });
  on<GetBulkI2CData>(table, [](CommandContext& c, const GetBulkI2CData_Payload&) {
    return respond<GetBulkI2CData_RSP>([&](GetBulkI2CData_RSP_Payload& r) {
      fillI2CGroup(r, c.hub, c.now);
      r.monotonicTime = monotonicMilliseconds(c.now);
    });
  });
  on<GetBulkServoData>(table, [](CommandContext& c, const GetBulkServoData_Payload&) {
    return respond<GetBulkServoData_RSP>([&](GetBulkServoData_RSP_Payload& r) {
      // Takes no time, unlike the other groups; the time below still tells when the answer was
      // made.
      fillServoGroup(r, c.hub);
      r.monotonicTime = monotonicMilliseconds(c.now);
    });
  });
}

}  // namespace

// Single entry point of the hub-wide commands: a handler group that is not called here never
// reaches the table.
void addModuleCommands(CommandTable& table) {
  addStatusCommands(table);
  addLedCommands(table);
  addInterfaceCommands(table);
  addBulkCommands(table);
}

}  // namespace nuv::sim
