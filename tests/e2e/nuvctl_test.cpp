// nuvctl run as a program against the simulated hub chain.
//
// With NUV_TEST_HUB_PORT set (scripts/test-hub), the same tests run against the hubs on
// that serial port instead: those that need the simulator's faults or its insides skip,
// the others use the real hubs' addresses and read what they check from the hubs' own
// answers. Motors and servos move only with NUV_TEST_HUB_MOTORS=1, and every test ends
// with an E-STOP of every hub.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/ADCChannel.h"
#include "protocol/NUVmessages.h"
#include "sim/SimulatedChain.h"
#include "sim/SimulatedHub.h"
#include "tests/support/ChildProcess.h"

namespace nuv {
namespace {

using testing::HasSubstr;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long one nuvctl run may take before the test kills it and fails.
constexpr auto kRunDeadline = 60s;
// How long a test waits for something a running nuvctl is to bring about.
constexpr auto kWaitDeadline = 20s;

// The nuvctl under test: this build's, or the command NUV_TEST_NUVCTL names (the Windows
// build run under Wine, see scripts/test-windows).
std::string nuvctlCommand() {
  const char* other = std::getenv("NUV_TEST_NUVCTL");
  return other != nullptr && *other != '\0' ? other : NUVCTL_PATH;
}

using Run = test::ChildProcess::Outcome;

// nuvctl started as a child process with its output on a pipe. `streams` says what the
// output holds ("2>&1": both, "2>/dev/null": only standard output). The shell execs
// nuvctl, so signals reach it as from a terminal.
class NuvctlProcess {
 public:
  explicit NuvctlProcess(const std::string& arguments, const std::string& streams = "2>&1")
      : child_(test::ChildProcess::shell("exec " + nuvctlCommand() + " " + arguments + " " +
                                         streams)) {}

  void signal(int number) const { child_.signal(number); }
  [[nodiscard]] pid_t pid() const { return child_.pid(); }

  // The whole output and the exit status. A run that outlives kRunDeadline is killed and
  // fails the test.
  Run finish() { return child_.finish(kRunDeadline); }

 private:
  test::ChildProcess child_;
};

Run nuvctl(const std::string& arguments, const std::string& streams = "2>&1") {
  return NuvctlProcess(arguments, streams).finish();
}

// Polls `condition` until it holds; false when kWaitDeadline passes first.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + kWaitDeadline;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The hubs on NUV_TEST_HUB_PORT, when it is set: a bench with real hubs.
struct RealHubs {
  std::string port;
  bool motors = false;                    // NUV_TEST_HUB_MOTORS=1: motors may turn, servos move
  std::vector<std::pair<int, int>> hubs;  // address and parent, in discovery order
};

const std::optional<RealHubs>& realHubs() {
  static const std::optional<RealHubs> hubs = []() -> std::optional<RealHubs> {
    const char* port = std::getenv("NUV_TEST_HUB_PORT");
    if (port == nullptr || *port == '\0') return std::nullopt;
    const char* motors = std::getenv("NUV_TEST_HUB_MOTORS");
    RealHubs real{port, motors != nullptr && std::string(motors) == "1", {}};
    const auto found = nlohmann::json::parse(
        nuvctl("--port '" + real.port + "' --json discover", "2>/dev/null").output, nullptr, false);
    if (!found.is_array()) return real;
    for (const auto& hub : found) {
      real.hubs.emplace_back(hub.value("address", 0), hub.value("parent", 0));
    }
    return real;
  }();
  return hubs;
}

// The test needs the simulated hubs: their faults, their insides, their chips.
#define SIMULATED_HUBS_ONLY() \
  if (realHubs()) GTEST_SKIP() << "needs the simulated hubs"
// The test turns motors or moves servos.
#define MOVES_OUTPUTS() \
  if (realHubs() && !realHubs()->motors) GTEST_SKIP() << "turns motors (test-hub --motors)"

class Nuvctl : public testing::Test {
 protected:
  Nuvctl() : chain(hubs()) {}

  void SetUp() override {
    if (realHubs() && realHubs()->hubs.empty()) FAIL() << "no hub answers on " << realHubs()->port;
  }
  // On real hubs nothing is left running.
  void TearDown() override {
    if (realHubs()) nuvctl(port() + "estop");
  }

  static std::vector<sim::HubConfig> hubs() {
    sim::HubConfig first;
    first.address = 2;
    first.chips = {{1, sim::ChipKind::Lumo}, {2, sim::ChipKind::Zent}, {3, sim::ChipKind::Kiro}};
    sim::HubConfig second;
    second.address = 5;
    second.parent = 0;
    return {first, second};
  }

  std::string port() const {
    return "--port '" + (realHubs() ? realHubs()->port : chain.ptyPath()) + "' ";
  }

  // The hubs (address, parent) in discovery order; the first, and the second (the first
  // again on a bench with one hub).
  std::vector<std::pair<int, int>> hubList() const {
    if (realHubs()) return realHubs()->hubs;
    std::vector<std::pair<int, int>> list;
    for (const auto& hub : hubs()) list.emplace_back(hub.address, hub.parent);
    return list;
  }
  std::string first() const { return std::to_string(hubList().front().first); }
  std::string second() const { return std::to_string(hubList().back().first); }
  // An address no hub has.
  std::string absent() const {
    for (int address = 9;; ++address) {
      const auto list = hubList();
      if (std::none_of(list.begin(), list.end(), [&](const auto& h) { return h.first == address; }))
        return std::to_string(address);
    }
  }

  // A field of the hub's answer to `request` ("GetMotorChannelEnable motorChannel=1"), as
  // the hub itself tells it: the simulated hubs' insides are not needed.
  long asked(const std::string& address, const std::string& request, const std::string& field) {
    const auto run = nuvctl(port() + "--json send --to " + address + " " + request, "2>/dev/null");
    const auto json = nlohmann::json::parse(run.output, nullptr, false);
    if (json.is_discarded() || !json.contains("fields")) return -1;
    return json["fields"].value(field, -1L);
  }

  // What `read` makes of the state of the hub at `address`.
  template <class Read>
  auto inHub(std::uint8_t address, Read read) {
    decltype(read(std::declval<const sim::HubState&>())) value{};
    chain.withHub(address, [&](sim::SimulatedHub& hub) { value = read(hub.state()); });
    return value;
  }

  // Which motors and servos of the hub at `address` are enabled.
  std::vector<std::string> enabledOutputs(std::uint8_t address) {
    return inHub(address, [](const sim::HubState& hub) {
      std::vector<std::string> enabled;
      for (std::size_t n = 0; n < hub.motors.size(); ++n) {
        if (hub.motors[n].enabled) enabled.push_back("motor " + std::to_string(n));
      }
      for (std::size_t n = 0; n < hub.servos.size(); ++n) {
        if (hub.servos[n].enabled) enabled.push_back("servo " + std::to_string(n));
      }
      return enabled;
    });
  }

  // The names of the packets the hubs received, in order.
  std::vector<std::string> received() const {
    std::vector<std::string> names;
    for (const auto& record : chain.wireLog()) names.push_back(record.name);
    return names;
  }

  sim::SimulatedChain chain;
};

TEST_F(Nuvctl, DiscoverListsTheHubs) {
  std::string text;
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [address, parent] : hubList()) {
    text += "hub " + std::to_string(address) + " parent " + std::to_string(parent) + "\n";
    list.push_back({{"address", address}, {"parent", parent}});
  }
  const auto run = nuvctl(port() + "discover");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, text);
  const auto json = nuvctl(port() + "--json discover");
  EXPECT_EQ(json.output, list.dump() + "\n");
}

TEST_F(Nuvctl, SendPrintsTheAnswerInPayloadOrder) {
  auto run = nuvctl(port() + "send --to " + first() + " KeepAlive");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "ACK attnReq=0\n");
  run = nuvctl(port() + "send --to " + second() +
               " SetModuleLEDColor redPower=255 greenPower=0x10 bluePower=3");
  EXPECT_EQ(run.status, 0);
  run = nuvctl(port() + "send --to " + second() + " GetModuleLEDColor");
  EXPECT_EQ(run.output, "GetModuleLEDColor_RSP redPower=255 greenPower=16 bluePower=3\n");
  run = nuvctl(port() + "--json send --to " + second() + " GetModuleLEDColor");
  EXPECT_EQ(run.output, "{\"message\":\"GetModuleLEDColor_RSP\",\"source\":" + second() +
                            ",\"fields\":{\"redPower\":255,\"greenPower\":16,\"bluePower\":3}}\n");
  // The hub's LED as it was at power-up.
  nuvctl(port() + "send --to " + second() + " SetModuleLEDColor redPower=0 greenPower=255");
}

TEST_F(Nuvctl, ExitStatuses) {
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const std::string to = "send --to " + first();
  const Case cases[] = {
      {"send --to " + absent() + " KeepAlive", 1, "no answer to KeepAlive to hub " + absent()},
      {to + " NoSuchMessage", 2, "unknown message \"NoSuchMessage\""},
      {to + " GetADC channel=1", 2, "GetADC has no field \"channel\""},
      {to + " GetADC adcChannel=abc", 2, "bad value for adcChannel"},
      {to + " SetMotorConstantPower powerLevel=-32769", 2, "does not fit"},
      {to, 2, "message is required"},
      {to + " SetModuleLEDColor redPower=0x0FF", 0, "ACK"},
      {to + " SetModuleLEDColor redPower=0x100", 2, "wider than the field's 1 bytes"},
  };
  for (const auto& c : cases) {
    const auto run = nuvctl(port() + c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_THAT(run.output, HasSubstr(c.message)) << c.arguments;
  }
  const auto missing = nuvctl("--port /dev/nonexistent-port discover");
  EXPECT_EQ(missing.status, 3);
  EXPECT_THAT(missing.output, HasSubstr("cannot open /dev/nonexistent-port"));
  nuvctl(port() + to + " SetModuleLEDColor redPower=0 greenPower=255");
}

TEST_F(Nuvctl, MotorRunsAcrossCallsWithoutStartUpMessages) {
  MOVES_OUTPUTS();
  const std::string hub = first();
  auto run = nuvctl(port() + "motor " + hub + " 1 power 16000");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "hub=" + hub + " motor=1 power=16000 enabled=1\n");
  // Addressed directly: no Discovery, no start-up messages that would reset the motor.
  if (!realHubs()) {
    EXPECT_EQ(received(),
              (std::vector<std::string>{"SetMotorConstantPower", "SetMotorChannelEnable"}));
  }

  const auto first = nuvctl(port() + "--json motor " + hub + " 1 read");
  ASSERT_EQ(first.status, 0) << first.output;
  const auto second = nuvctl(port() + "--json motor " + hub + " 1 read");
  const auto positionOf = [](const std::string& json) {
    const auto at = json.find("\"position\":");
    return std::stol(json.substr(at + 11));
  };
  EXPECT_GT(positionOf(second.output), positionOf(first.output));
  EXPECT_THAT(first.output, HasSubstr("\"current_mA\":"));
  EXPECT_EQ(asked(hub, "GetMotorChannelEnable motorChannel=1", "enabled"), 1);

  run = nuvctl(port() + "motor " + hub + " 1 pid velocity 1.5 0.25 0");
  EXPECT_EQ(run.output, "hub=" + hub + " motor=1 loop=velocity p=1.5 i=0.25 d=0.0\n");
  run = nuvctl(port() + "motor " + hub + " 1 off");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(asked(hub, "GetMotorChannelEnable motorChannel=1", "enabled"), 0);
}

TEST_F(Nuvctl, ServoPinsAndAnalogInputs) {
  const std::string hub = first();
  if (!realHubs() || realHubs()->motors) {
    const std::string servo = second();
    EXPECT_EQ(nuvctl(port() + "servo " + servo + " 4 pulse 1200").status, 0);
    EXPECT_EQ(nuvctl(port() + "servo " + servo + " 4 period 15000").status, 0);
    EXPECT_EQ(asked(servo, "GetServoPulseWidth servoChannel=4", "pulseWidth"), 1200);
    EXPECT_EQ(asked(servo, "GetServoConfiguration servoChannel=4", "framePeriod"), 15000);
    EXPECT_EQ(asked(servo, "GetServoEnable servoChannel=4", "enabled"), 1);
  }

  EXPECT_EQ(nuvctl(port() + "dio " + hub + " 6 out").status, 0);
  EXPECT_EQ(nuvctl(port() + "dio " + hub + " 6 set 1").status, 0);
  EXPECT_EQ(asked(hub, "GetDIODirection dioPin=6", "directionOutput"), 1);
  EXPECT_EQ(nuvctl(port() + "dio " + hub + " 6 get").output, "hub=" + hub + " pin=6 input=1\n");
  EXPECT_EQ(nuvctl(port() + "dio " + hub + " 6 set 0").status, 0);
  EXPECT_EQ(nuvctl(port() + "dio " + hub + " 6 in").status, 0);

  const auto adc = nuvctl(port() + "adc " + hub + " 3");
  EXPECT_EQ(adc.status, 0);
  EXPECT_THAT(adc.output, HasSubstr("hub=" + hub + " channel=3 adcValue="));
  EXPECT_EQ(nuvctl(port() + "adc " + hub + " 15").status, 2);
}

// The unit of each channel's reading is printed with it.
TEST_F(Nuvctl, AdcPrintsTheUnitOfItsChannel) {
  struct Case {
    int channel;
    std::string unit;
  };
  for (const auto& [channel, unit] : {Case{0, "mV"}, Case{3, "mV"}, Case{4, "mA"}, Case{11, "mA"},
                                      Case{12, "mV"}, Case{13, "mV"}, Case{14, "°C"}}) {
    const auto run = nuvctl(port() + "adc " + first() + " " + std::to_string(channel));
    EXPECT_EQ(run.status, 0) << channel;
    EXPECT_THAT(run.output, HasSubstr(" unit=" + unit + "\n")) << channel;
    const auto json = nlohmann::json::parse(
        nuvctl(port() + "--json adc " + first() + " " + std::to_string(channel)).output, nullptr,
        false);
    ASSERT_FALSE(json.is_discarded()) << channel;
    EXPECT_EQ(json.value("unit", ""), unit) << channel;
  }
}

// --port, --json and --log may follow the subcommand as well as precede it.
TEST_F(Nuvctl, GlobalOptionsFollowTheSubcommandToo) {
  const auto after = nuvctl("adc " + first() + " 0 " + port() + "--json");
  EXPECT_EQ(after.status, 0) << after.output;
  EXPECT_EQ(nlohmann::json::parse(after.output, nullptr, false).value("channel", -1), 0);
  const std::string log = testing::TempDir() + "nuvctl-after-subcommand.jsonl";
  std::remove(log.c_str());
  EXPECT_EQ(nuvctl("motor " + first() + " 0 read " + port() + "--log " + log).status, 0);
  std::ifstream written(log);
  EXPECT_TRUE(written.good()) << log;
}

// A nested subcommand's help shows the whole command line that reaches it.
TEST_F(Nuvctl, NestedHelpShowsTheWholeUsage) {
  struct Case {
    std::string command;
    std::string usage;
  };
  for (const auto& [command, usage] :
       {Case{"motor 2 0 power --help", "nuvctl motor ADDR CH power [OPTIONS] P"},
        Case{"motor --help", "nuvctl motor [OPTIONS] ADDR CH SUBCOMMAND"},
        Case{"dio 2 3 set --help", "nuvctl dio ADDR PIN set [OPTIONS] VALUE"}}) {
    const auto run = nuvctl(command);
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_THAT(run.output, HasSubstr(usage)) << command << "\n" << run.output;
  }
}

TEST_F(Nuvctl, VersionAddressAndEmergencyStop) {
  if (realHubs()) {
    // A real hub's address is not changed here: it would outlive the test.
    EXPECT_THAT(nuvctl(port() + "version " + first()).output,
                testing::StartsWith("hub=" + first() + " version="));
    if (realHubs()->motors) nuvctl(port() + "motor " + first() + " 0 power 1000");
    const auto run = nuvctl(port() + "estop");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const auto& [address, parent] : hubList()) {
      EXPECT_THAT(run.output, HasSubstr("hub=" + std::to_string(address) + " stopped=true\n"));
    }
    EXPECT_EQ(asked(first(), "GetMotorChannelEnable motorChannel=0", "enabled"), 0);
    return;
  }
  EXPECT_EQ(nuvctl(port() + "version 5").output,
            "hub=5 version=NUV Corvane Hub 1.0.0 (simulated)\n");
  EXPECT_EQ(nuvctl(port() + "address 5 9").status, 0);
  EXPECT_EQ(nuvctl(port() + "send --to 9 KeepAlive").output, "ACK attnReq=0\n");

  nuvctl(port() + "motor 9 0 power 1000");
  chain.clearWireLog();
  const auto run = nuvctl(port() + "estop");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "hub=2 stopped=true\nhub=9 stopped=true\n");
  const auto names = received();
  EXPECT_EQ(std::count(names.begin(), names.end(), "SetMotorChannelEnable"), 8);
  EXPECT_EQ(std::count(names.begin(), names.end(), "SetServoEnable"), 12);
  EXPECT_FALSE(inHub(9, [](const sim::HubState& h) { return h.motors[0].enabled; }));
}

TEST_F(Nuvctl, SensorsAreProbedAndPolled) {
  SIMULATED_HUBS_ONLY();
  struct Case {
    int bus;
    std::string sensor;
    std::string reading;
  };
  const Case cases[] = {
      {1, "lumo", "distance_mm="},
      {2, "zent", "red="},
      {3, "kiro", "red="},
  };
  for (const auto& c : cases) {
    const auto bus = std::to_string(c.bus);
    const auto probe = nuvctl(port() + "i2c 2 " + bus + " probe");
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.output, "hub=2 bus=" + bus + " sensor=" + c.sensor + " initialised=true\n");
    const auto poll = nuvctl(port() + "i2c 2 " + bus + " poll --count 2 --interval-ms 10");
    EXPECT_EQ(std::count(poll.output.begin(), poll.output.end(), '\n'), 2) << poll.output;
    EXPECT_THAT(poll.output, HasSubstr("sensor=" + c.sensor + " " + c.reading)) << c.sensor;
  }
  const auto empty = nuvctl(port() + "i2c 5 2 probe");
  EXPECT_EQ(empty.status, 1);
  EXPECT_THAT(empty.output, HasSubstr("no sensor came up on I2C bus 2 of hub 5"));

  const auto imu = nuvctl(port() + "--json imu 2 poll --count 1");
  EXPECT_EQ(imu.status, 0);
  EXPECT_THAT(imu.output, HasSubstr("\"gravity_z\":"));

  // Raw register access: the distance chip's identity registers C0 to C2.
  EXPECT_EQ(nuvctl(port() + "i2c 2 1 read 0x29 0xC0 3").output,
            "hub=2 bus=1 device=41 register=192 bytes=EE AA 10\n");
  EXPECT_EQ(nuvctl(port() + "i2c 2 3 write 0x39 0x80 0x03").status, 0);
  EXPECT_EQ(nuvctl(port() + "i2c 2 1 read 0x29 0xC0 17").status, 2);
}

TEST_F(Nuvctl, EmergencyStopReportsWhatEachHubConfirmed) {
  SIMULATED_HUBS_ONLY();
  struct Case {
    const char* what;
    std::function<void()> fault;
    std::string arguments;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {"every hub confirms", [] {}, "estop 2 5", 0, "hub=2 stopped=true\nhub=5 stopped=true\n"},
      {"a hub refuses the motor disables",
       [this] { chain.setRefused(5, SetMotorChannelEnable::kType, true); }, "estop 2 5", 1,
       "hub=2 stopped=true\n"
       "hub=5 stopped=false reason=the hub refused the disable of motor 0 (NACK code 4)\n"},
      {"a silent hub, named first", [this] { chain.setSilent(2, true); }, "estop 2 5", 1,
       "hub=2 stopped=false reason=no answer to the disable of motor 0\nhub=5 stopped=true\n"},
  };
  for (const auto& c : cases) {
    chain.setRefused(5, SetMotorChannelEnable::kType, false);
    chain.setSilent(2, false);
    c.fault();
    chain.clearWireLog();
    const auto run = nuvctl(port() + c.arguments, "2>/dev/null");
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
    EXPECT_EQ(run.output, c.output) << c.what;
    // Hubs named on the command line are stopped without a Discovery first.
    const auto names = received();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Discovery"), 0) << c.what;
  }

  // With hub 2 silent, hub 5's ten disables all went out before hub 2's retransmissions.
  std::vector<int> destinations;
  for (const auto& record : chain.wireLog()) destinations.push_back(record.destination);
  ASSERT_GE(destinations.size(), 20u + 4u);
  EXPECT_EQ(std::vector<int>(destinations.begin(), destinations.begin() + 10),
            std::vector<int>(10, 2))
      << "one quick try of each of hub 2's disables first";
  EXPECT_EQ(std::vector<int>(destinations.begin() + 10, destinations.begin() + 20),
            std::vector<int>(10, 5));
  EXPECT_EQ(std::count(destinations.begin(), destinations.end(), 2), 10 + 4 + 9)
      << "then hub 2's first disable with all its retransmissions, the nine others once more";

  chain.setSilent(2, false);
  chain.setRefused(2, SetServoEnable::kType, true);
  const auto json = nuvctl(port() + "--json estop 2", "2>/dev/null");
  EXPECT_EQ(json.output,
            "{\"hub\":2,\"stopped\":false,\"reason\":\"the hub refused the disable of servo 0 "
            "(NACK code 4)\"}\n");
}

TEST_F(Nuvctl, EmergencyStopWithTheCablePulledMidwayIsASerialFault) {
  SIMULATED_HUBS_ONLY();
  chain.setSilent(2, true);
  NuvctlProcess running(port() + "estop 5 2");
  // Hub 5 is stopped; the cable goes while hub 2's disables are being retried.
  const auto toHub2 = [this] {
    const auto log = chain.wireLog();
    return std::count_if(log.begin(), log.end(), [](const auto& r) { return r.destination == 2; });
  };
  // The quick round sends hub 2 each of its 10 disables once, beside hub 5's; the 11th
  // packet is the first retry, after hub 5's answers are in.
  ASSERT_TRUE(eventually([&] { return toHub2() >= 11; })) << "hub 2's retries never came";
  chain.pullCable();
  const auto run = running.finish();
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_THAT(run.output, HasSubstr("hub=5 stopped=true"));
  EXPECT_THAT(run.output, HasSubstr("hub=2 stopped=false reason=serial port error"));
}

TEST_F(Nuvctl, SelfTestPrintsItsTableWritesItsReportAndExitsByTheVerdict) {
  const std::string html = testing::TempDir() + "nuvctl-selftest.html";
  if (realHubs()) {
    // A real hub's verdict is its own; the table, the verdict line and the report are there.
    const auto run = nuvctl(port() + "selftest " + first() + " --report " + html);
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("RESULT  CHECK                   MEASURED"));
    EXPECT_THAT(run.output, HasSubstr("Verdict: "));
    std::ifstream page(html);
    const std::string text((std::istreambuf_iterator<char>(page)),
                           std::istreambuf_iterator<char>());
    EXPECT_THAT(text, HasSubstr("<h1>Self-test of hub " + first() + "</h1>"));
    return;
  }
  auto run = nuvctl(port() + "selftest 2 --report " + html);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("RESULT  CHECK                   MEASURED"));
  EXPECT_THAT(run.output,
              HasSubstr("PASS    firmware version        NUV Corvane Hub 1.0.0 (simulated)"));
  EXPECT_THAT(run.output, HasSubstr("SKIP    motor 3"));
  EXPECT_THAT(run.output, HasSubstr("Verdict: PASS (hub 2: 16 passed, 0 failed, 5 skipped)\n"));
  std::ifstream page(html);
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("<h1>Self-test of hub 2</h1>"));
  EXPECT_THAT(text, HasSubstr("Verdict: <strong>PASS</strong>"));

  chain.setFixedReading(2, ADC_BatteryMonitor, 9000);
  const std::string json = testing::TempDir() + "nuvctl-selftest.json";
  run = nuvctl(port() + "--json selftest 2 --report " + json, "2>/dev/null");
  EXPECT_EQ(run.status, 1) << run.output;
  const auto printed = nlohmann::json::parse(run.output);
  EXPECT_EQ(printed["schema"], "nuv-selftest/2");
  EXPECT_EQ(printed["verdict"], "FAIL");
  EXPECT_EQ(printed["checks"][3]["name"], "battery");
  EXPECT_EQ(printed["checks"][3]["measured"], "9000 mV");
  EXPECT_EQ(printed["checks"][3]["values"][0]["value"], 9000);
  EXPECT_EQ(printed["checks"][3]["values"][0]["unit"], "mV");
  std::ifstream written(json);
  EXPECT_EQ(nlohmann::json::parse(written), printed) << "the file holds the same report";
}

TEST_F(Nuvctl, SelfTestRefusesWhatItCannotUse) {
  const std::string limits = testing::TempDir() + "nuvctl-limits.json";
  std::ofstream(limits) << R"({"battery": {"minimum": 10000}})";
  const std::string huge = testing::TempDir() + "nuvctl-limits-huge.json";
  std::ofstream(huge) << "{\"battery\":\n {\"max\": 1e400}}";
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {port() + "selftest 2 --power 9000", 2, "--power requires --motors"},
      {port() + "selftest 2 --motors --power 0", 2, "--power 0 turns no motor"},
      {port() + "selftest 2 --report out.txt", 2, "the report file must end in .html or .json"},
      {port() + "selftest 2 --limits " + limits, 2, "battery: unknown key \"minimum\""},
      {port() + "selftest 2 --limits " + huge, 2,
       "limits file " + huge + ": line 2, battery.max: 1e400 is out of range"},
      {port() + "selftest 2 --limits /nonexistent/limits.json", 2, "cannot be read"},
      {port() + "selftest 255", 2, "ADDR"},
      {"--port /dev/nonexistent-port selftest 2", 3, "cannot open /dev/nonexistent-port"},
  };
  for (const auto& c : cases) {
    const auto run = nuvctl(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.message)) << c.arguments;
  }
  if (!realHubs()) {
    EXPECT_TRUE(chain.wireLog().empty()) << "nothing reached the hubs";
  }
}

TEST_F(Nuvctl, SelfTestHelpWarnsOfWhatMoves) {
  const auto help = nuvctl("selftest --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.output, HasSubstr("The servos move to their centre (1500 µs): free them first"));
  EXPECT_THAT(help.output, HasSubstr("The motors turn: free them first"));
}

// A signal that ends `selftest --motors` while motor 1 turns, and a second one, if any,
// during the stop that follows: either way the hub confirms every disable before nuvctl
// exits.
TEST_F(Nuvctl, SelfTestInterruptedStopsTheHubAsEStopDoes) {
  SIMULATED_HUBS_ONLY();
  struct Case {
    const char* what;
    int first;
    int second;  // 0: none
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, 0},
      {"SIGHUP: the terminal closed", SIGHUP, 0},
      {"SIGQUIT", SIGQUIT, 0},
      {"Ctrl-C, and Ctrl-C again during the stop", SIGINT, SIGINT},
      {"SIGHUP, and SIGTERM during the stop", SIGHUP, SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chain.setAnswerDelay(2, 0ms);
    chain.withHub(2, [](sim::SimulatedHub& hub) {
      for (auto& motor : hub.state().motors) motor.enabled = false;
    });
    NuvctlProcess running(port() + "selftest 2 --motors");
    ASSERT_TRUE(eventually([this] {
      return inHub(2, [](const sim::HubState& h) { return h.motors[1].enabled; });
    })) << "motor 1 never turned";
    // The stop's disables are answered late, so that a second signal meets the stop.
    chain.setAnswerDelay(2, 300ms);
    chain.clearWireLog();
    running.signal(c.first);
    if (c.second != 0) {
      ASSERT_TRUE(eventually([this] {
        const auto names = received();
        return std::count(names.begin(), names.end(), "SetMotorChannelEnable") > 0;
      })) << "no stop followed the first signal";
      running.signal(c.second);
    }
    const auto run = running.finish();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("SKIP    motor 1"));
    EXPECT_THAT(run.output, HasSubstr("nuvctl: interrupted; every motor and servo of hub 2 is "
                                      "disabled"));
    EXPECT_THAT(run.output, HasSubstr("Verdict: INCOMPLETE (hub 2: stopped by E-STOP; "));
    EXPECT_EQ(enabledOutputs(2), std::vector<std::string>{});
  }
}

// A switch-off the hub refuses fails its check; nuvctl then stops the hub itself, and says
// so when the hub does not confirm that either.
TEST_F(Nuvctl, SelfTestWarnsOfOutputsThatMayStillBeEnabled) {
  SIMULATED_HUBS_ONLY();
  chain.addRefusal(2, {SetServoEnable::kType, "enable", 0, 3});  // servo 2's disable on
  auto run = nuvctl(port() + "selftest 2");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_THAT(run.output, HasSubstr("PASS    servo 1"));
  EXPECT_THAT(run.output, HasSubstr("servo 2 may still be enabled: the hub refused the disable of "
                                    "servo 2 of hub 2 (NACK code 4)"));
  EXPECT_THAT(run.output,
              HasSubstr("nuvctl: a switch-off was not confirmed; hub 2 did not confirm "
                        "the stop: the hub refused the disable of servo 0 (NACK code 4)"));
  EXPECT_THAT(run.output, HasSubstr("Warning: hub 2 did not confirm every switch-off: a motor or "
                                    "servo may still be enabled\n"));

  run = nuvctl(port() + "--json selftest 2", "2>/dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(nlohmann::json::parse(run.output)["outputsMayBeEnabled"], true);
}

// The report file is written once the test is done, whole or not at all: a run that never
// reaches a hub leaves an earlier report as it was, and no temporary file stays behind.
TEST_F(Nuvctl, SelfTestReportFileIsReplacedOnlyByAWholeReport) {
  SIMULATED_HUBS_ONLY();
  const std::string folder = testing::TempDir() + "nuvctl-report/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string report = folder + "hub2.json";
  std::ofstream(report) << "the earlier report\n";
  const auto text = [&] {
    std::ifstream file(report);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  };
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename());
    }
    return names;
  };

  auto run = nuvctl("--port /dev/nonexistent-port selftest 2 --report " + report);
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_EQ(text(), "the earlier report\n") << "nothing ran, so nothing was written";
  EXPECT_EQ(files(), std::vector<std::string>{"hub2.json"});

  run = nuvctl(port() + "selftest 2 --report " + report);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(nlohmann::json::parse(text())["hub"], 2);
  EXPECT_EQ(files(), std::vector<std::string>{"hub2.json"});

  run = nuvctl(port() + "selftest 2 --report " + folder + "missing/hub2.json");
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_THAT(run.output,
              HasSubstr("cannot write the report file " + folder + "missing/hub2.json"));
}

TEST_F(Nuvctl, I2CCommandsTellAMissingChipFromSuccess) {
  SIMULATED_HUBS_ONLY();
  // Nothing sits at 0x30 on bus 1 of hub 2.
  auto run = nuvctl(port() + "i2c 2 1 read 0x30 0x00 4");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("no device at 0x30 on bus 1 of hub 2"));
  run = nuvctl(port() + "i2c 2 1 write 0x30 0x10 0x01 0x02");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.output, HasSubstr("no device at 0x30 on bus 1 of hub 2"));
  run = nuvctl(port() + "i2c 2 1 write 0x29 0x88 0x00");
  EXPECT_EQ(run.output, "hub=2 bus=1 device=41 written=2\n");
}

TEST_F(Nuvctl, ARetransmittedI2CReadNeverReturnsShiftedBytes) {
  SIMULATED_HUBS_ONLY();
  // Every answer comes 1.2 s late, so every request goes out twice and runs twice.
  chain.setAnswerDelay(2, std::chrono::milliseconds(1200));
  // The read is done again from its register until it went out once, or it fails.
  const auto run = nuvctl(port() + "i2c 2 1 read 0x29 0xC0 3");
  if (run.status == 0) {
    EXPECT_THAT(run.output, HasSubstr("bytes=EE AA 10"));
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.output, HasSubstr("may have run twice"));
  }
}

TEST_F(Nuvctl, UnderJsonStandardOutputHoldsOnlyJson) {
  SIMULATED_HUBS_ONLY();
  chain.setCorruptChecksums(5, true);
  chain.setNoiseBetweenPackets(true);
  const auto run = nuvctl(port() + "--json --trace discover", "2>/dev/null");
  EXPECT_EQ(run.output, "[{\"address\":2,\"parent\":1}]\n");
  const auto both = nuvctl(port() + "--json discover");
  EXPECT_THAT(both.output, HasSubstr("Invalid ChkSum:  ")) << "diagnostics go to standard error";
}

TEST(NuvctlDiscovery, KeepsEveryHubThroughBadFramesAndSlowHubs) {
  SIMULATED_HUBS_ONLY();
  std::vector<sim::HubConfig> hubs(3);
  hubs[0].address = 2;
  hubs[1].address = 5;
  hubs[2].address = 7;
  hubs[1].parent = hubs[2].parent = 0;
  sim::SimulatedChain chain(hubs);
  const std::string discover = "--port " + chain.ptyPath() + " discover";
  // Hub 5's answer is broken; hub 7 answers 300 ms after it; hub 2 answers so late that
  // it answers the retransmission too.
  chain.setCorruptChecksums(5, true);
  chain.setAnswerDelay(7, std::chrono::milliseconds(300));
  chain.setAnswerDelay(2, std::chrono::milliseconds(1300));
  // Listed in the order the answers came.
  EXPECT_EQ(nuvctl(discover, "2>/dev/null").output, "hub 7 parent 0\nhub 2 parent 1\n");
}

TEST_F(Nuvctl, LogsEveryPacketAsJsonLinesAndPollsAsCsv) {
  SIMULATED_HUBS_ONLY();
  const std::string log = ::testing::TempDir() + "nuvctl-log.jsonl";
  const auto run = nuvctl(port() + "--log " + log + " i2c 2 1 poll --count 2 --interval-ms 0 --csv",
                          "2>/dev/null");
  ASSERT_EQ(run.status, 0) << run.output;
  std::istringstream rows(run.output);
  std::string row;
  std::getline(rows, row);
  EXPECT_EQ(row, "time,hub,channel,quantity,value,unit");
  int values = 0;
  while (std::getline(rows, row)) {
    EXPECT_THAT(row,
                testing::MatchesRegex("20[0-9-]+T[0-9:]+\\.[0-9]{3}Z,2,bus 1,distance,[0-9]+,mm"));
    ++values;
  }
  EXPECT_EQ(values, 2);

  // One line per packet each way; the packets sent are the ones the hubs received.
  std::ifstream lines(log);
  int out = 0;
  int in = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto json = nlohmann::json::parse(line);
    EXPECT_TRUE(json.contains("t") && json.contains("bytes") && json.contains("name"));
    (json.at("direction") == "out" ? out : in) += 1;
    if (json.at("direction") == "in") {
      EXPECT_TRUE(json.contains("roundTrip_ms")) << line;
    }
  }
  EXPECT_EQ(out, static_cast<int>(chain.wireLog().size()));
  EXPECT_EQ(in, out);
}

// The hub's own guard (on in the simulated hubs, as in hub firmware) cuts what nuvctl
// enabled once nuvctl is gone, unless --hold keeps the hub alive. Each case enables one
// output and, once nuvctl has ended (or been signalled), watches the hub's insides
// without sending it a packet.
struct HoldCase {
  std::string command;           // after "ADDR CH"
  std::string output;            // as enabledOutputs() names it
  std::optional<int> signalled;  // sent once the output runs; else nuvctl ends by itself
  int status;
  std::string printed;  // nuvctl's last line
};

class NuvctlHold : public Nuvctl, public testing::WithParamInterface<HoldCase> {};

TEST_P(NuvctlHold, TheHubsGuardCutsTheOutputUnlessHeldAndAHoldEndsConfirmedOff) {
  SIMULATED_HUBS_ONLY();
  const HoldCase& c = GetParam();
  const auto keepAliveTimeouts = [this] {
    return inHub(2, [](const sim::HubState& hub) { return hub.module.keepAliveTimeouts; });
  };
  const auto runs = [&] {
    const auto enabled = enabledOutputs(2);
    return std::find(enabled.begin(), enabled.end(), c.output) != enabled.end();
  };
  NuvctlProcess running(port() + c.command);
  ASSERT_TRUE(eventually(runs)) << "the output never ran";
  const auto started = Clock::now();
  if (c.signalled) {
    // Held past the hub's guard: the hold's keep-alives, not luck, kept the output on.
    std::this_thread::sleep_for(sim::HubConfig::kDefaultKeepAliveTimeout + 500ms);
    EXPECT_TRUE(runs()) << "cut during the hold";
    running.signal(*c.signalled);
  }
  const auto run = running.finish();
  const auto ended = Clock::now();
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_THAT(run.output, HasSubstr(c.printed));
  if (c.command.find("--hold") != std::string::npos) {
    EXPECT_TRUE(enabledOutputs(2).empty()) << "disabled as nuvctl ended";
    EXPECT_EQ(keepAliveTimeouts(), 0u) << "the hub's guard fired during the hold";
    std::printf("[ figure ] %s: ran %.1f s\n", c.command.c_str(),
                std::chrono::duration<double>(ended - started).count());
    return;
  }
  // Left enabled, as on a real hub: until the hub's guard cuts it.
  ASSERT_TRUE(eventually([&] { return !runs(); })) << "the hub's guard never cut it";
  const auto cut = Clock::now();
  EXPECT_EQ(keepAliveTimeouts(), 1u);
  std::printf("[ figure ] %s: cut by the hub's guard %.2f s after nuvctl ended\n",
              c.command.c_str(), std::chrono::duration<double>(cut - ended).count());
  // The next status read says so.
  const auto status = nuvctl(port() + "--json send --to 2 GetModuleStatus clearStatus=1");
  EXPECT_THAT(status.output, HasSubstr("\"statusWord\":2"));
  EXPECT_THAT(status.output, HasSubstr("nuvctl: hub 2 says that its keep-alive guard cut every "
                                       "motor and servo"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NuvctlHold,
    testing::Values(HoldCase{"motor 2 0 power 8000", "motor 0", std::nullopt, 0, "enabled=1"},
                    HoldCase{"servo 2 4 pulse 1500", "servo 4", std::nullopt, 0, "enabled=1"},
                    HoldCase{"motor 2 1 power 8000 --hold 3.5", "motor 1", std::nullopt, 0,
                             "hub=2 motor=1 power=8000 enabled=0"},
                    HoldCase{"servo 2 2 pulse 1500 --hold 3.5", "servo 2", std::nullopt, 0,
                             "hub=2 servo=2 pulseWidth_us=1500 enabled=0"},
                    // Ctrl-C is how a hold without a number ends.
                    HoldCase{"motor 2 3 power -8000 --hold", "motor 3", SIGINT, 0, "enabled=0"},
                    // A signal ends a hold of a given length early, as it ends any switch-on.
                    HoldCase{"motor 2 2 power 8000 --hold 60", "motor 2", SIGTERM, 1,
                             "interrupted; motor 2 of hub 2 is disabled"}));

TEST_F(Nuvctl, AHoldDuringWhichTheHubsGuardFiredFails) {
  SIMULATED_HUBS_ONLY();
  NuvctlProcess running(port() + "motor 2 0 power 8000 --hold 8");
  // The hold has begun (its status read is done) once its first keep-alive arrives.
  ASSERT_TRUE(eventually([this] { return std::ranges::count(received(), "KeepAlive") > 0; }));
  ASSERT_FALSE(enabledOutputs(2).empty());
  // Deaf for longer than its guard: the hold's keep-alives do not reach it.
  chain.setSilent(2, true);
  ASSERT_TRUE(eventually([this] { return enabledOutputs(2).empty(); }));
  chain.setSilent(2, false);
  const auto run = running.finish();
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_THAT(run.output, HasSubstr("motor 0 of hub 2 is disabled, but during the hold hub 2 "
                                    "said that its keep-alive guard cut every motor and servo"));
}

TEST_F(Nuvctl, HoldRefusesANumberThatIsNoLength) {
  for (const auto* length : {"0", "-1", "x", "1e9"}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(nuvctl(port() + "motor 2 0 power 8000 --hold " + length).status, 2);
  }
  EXPECT_THAT(received(), testing::IsEmpty());
}

// One program at a time on a port: while one nuvctl holds it, a second one fails at once
// with exit status 3, names the holder, and sends nothing; once the holder is killed
// outright, the port opens again at once (the lock died with it).
TEST_F(Nuvctl, ASecondNuvctlOnAHeldPortIsToldWhoHoldsItAndSendsNothing) {
  SIMULATED_HUBS_ONLY();
  NuvctlProcess holder(port() + "motor 2 0 power 8000 --hold");
  // The hold has begun (its status read is done) once its first keep-alive arrives.
  ASSERT_TRUE(eventually([this] { return std::ranges::count(received(), "KeepAlive") > 0; }));
  ASSERT_FALSE(enabledOutputs(2).empty());
  chain.clearWireLog();
  const auto asked = Clock::now();
  const auto second = nuvctl(port() + "discover");
  const auto answered = Clock::now();
  EXPECT_EQ(second.status, 3) << second.output;
  EXPECT_THAT(second.output,
              HasSubstr("is in use by nuvctl (PID " + std::to_string(holder.pid()) + ")"));
  EXPECT_THAT(second.output, HasSubstr(chain.ptyPath()));
  for (const auto& name : received()) EXPECT_EQ(name, "KeepAlive") << "only the holder's";
  std::printf("[ figure ] in-use error after %.1f ms\n",
              std::chrono::duration<double, std::milli>(answered - asked).count());

  holder.signal(SIGKILL);
  holder.finish();
  const auto again = nuvctl(port() + "discover");
  EXPECT_EQ(again.status, 0) << again.output;
}

TEST_F(Nuvctl, SerialFaultExitsWithThree) {
  SIMULATED_HUBS_ONLY();
  // The cable is pulled while nuvctl waits for a silent hub (pulling it before the
  // call would free the pty's name for another test's pty).
  chain.setSilent(2, true);
  NuvctlProcess running(port() + "send --to 2 KeepAlive");
  ASSERT_TRUE(eventually([this] { return !chain.wireLog().empty(); })) << "no KeepAlive came";
  chain.pullCable();
  const auto run = running.finish();
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.output, HasSubstr("serial port error"));
}

}  // namespace
}  // namespace nuv
