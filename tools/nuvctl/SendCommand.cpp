/*
 * Builds one catalogue message from the command line, sends it to a hub address and prints what
 * came back. addSendCommand registers the options and stores an Action; send does the exchange
 * when that Action runs. Results go to standard output as text or JSON, while the guard notice
 * goes to standard error, so the results can still be parsed.
 */
#include <iostream>

#include "device/ModuleStatus.h"
#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/FieldAssignment.h"
#include "tools/nuvctl/Output.h"

namespace nuv::ctl {
namespace {

struct SendOptions {
  int destination = 0;
  std::string message;
  std::vector<std::string> fields;
};

// An answer that says a hub's guard cut its outputs is said so, beside its fields.
void noteGuard(const NUVPacket& answer) {
  // The pointer cast gives null for another type of answer, so this can be called on whatever
  // packet came back.
  const auto* status = dynamic_cast<const GetModuleStatus_RSP*>(&answer);
  if (status == nullptr || !moduleStatusOf(status->payload).keepAliveTimedOut()) return;
  std::cerr << "nuvctl: hub " << status->header.source.toInt() << " says that "
            << kKeepAliveTimedOutText << std::endl;
}

int send(const GlobalOptions& options, const SendOptions& send) {
  // Name and packet are settled before the port is opened, so an unknown message ends with kUsage
  // and nothing sent.
  const auto type = findTypeByName(send.message);
  if (!type) throw Failure(tools::kUsage, "unknown message \"" + send.message + "\"");
  auto packet = findRow(*type)->makePacket();
  for (const auto& assignment : send.fields) assignField(*packet, assignment);

  NUVcomm comm;
  openHubPort(comm, options);
  const auto destination = static_cast<std::uint8_t>(send.destination);
  const auto result = comm.sendAndReceive(*packet, destination);
  requireAnswer(result, describeRequest(*packet, destination));
  if (result.kind() == ExchangeResult::Kind::Answers) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& answer : result.packets()) {
      noteGuard(*answer);
      if (options.json) {
        list.push_back(packetJson(*answer));
      } else {
        std::cout << packetText(*answer) << "\n";
      }
    }
    if (options.json) std::cout << list.dump() << std::endl;
  } else if (noteGuard(*result.packet()); options.json) {
    // The guard notice has already run in the condition's init statement, for JSON and text alike.
    // A single answer prints as a bare object, several as one array.
    std::cout << packetJson(*result.packet()).dump() << std::endl;
  } else {
    std::cout << packetText(*result.packet()) << std::endl;
  }
  return tools::kOk;
}

}  // namespace

void addSendCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  // Shared with the callback and the Action, because the fields are filled and read after this
  // function has returned.
  auto send_ = std::make_shared<SendOptions>();
  auto* command =
      app.add_subcommand("send", "Send one message of the catalogue and print the answer");
  command->add_option("--to", send_->destination, "Address of the hub (255: every hub)")
      ->required()
      ->check(CLI::Range(0, 255));
  command->add_option("message", send_->message, "Message class name, e.g. KeepAlive")->required();
  command->add_option("fields", send_->fields,
                      "Payload fields as name=value (decimal, negative or 0x-hexadecimal)");
  command->callback(
      [&options, &action, send_] { action = [&options, send_] { return send(options, *send_); }; });
}

}  // namespace nuv::ctl
