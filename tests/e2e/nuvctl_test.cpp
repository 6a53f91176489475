// nuvctl run as a program against the simulated hub chain.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "sim/SimulatedChain.h"

namespace nuv {
namespace {

using testing::HasSubstr;

struct Run {
  int status = -1;
  std::string output;  // standard output and standard error
};

Run nuvctl(const std::string& arguments) {
  const std::string command = std::string(NUVCTL_PATH) + " " + arguments + " 2>&1";
  Run run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class Nuvctl : public testing::Test {
 protected:
  Nuvctl() : chain(hubs()) {}

  static std::vector<sim::HubConfig> hubs() {
    sim::HubConfig first;
    first.address = 2;
    sim::HubConfig second;
    second.address = 5;
    second.parent = 0;
    return {first, second};
  }

  std::string port() const { return "--port " + chain.ptyPath() + " "; }

  sim::SimulatedChain chain;
};

TEST_F(Nuvctl, DiscoverListsTheHubs) {
  const auto run = nuvctl(port() + "discover");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "hub 2 parent 1\nhub 5 parent 0\n");
  const auto json = nuvctl(port() + "--json discover");
  EXPECT_EQ(json.output, "[{\"address\":2,\"parent\":1},{\"address\":5,\"parent\":0}]\n");
}

TEST_F(Nuvctl, SendPrintsTheAnswerInPayloadOrder) {
  auto run = nuvctl(port() + "send --to 2 KeepAlive");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "ACK attnReq=0\n");
  run = nuvctl(port() + "send --to 5 SetModuleLEDColor redPower=255 greenPower=0x10 bluePower=3");
  EXPECT_EQ(run.status, 0);
  run = nuvctl(port() + "send --to 5 GetModuleLEDColor");
  EXPECT_EQ(run.output, "GetModuleLEDColor_RSP redPower=255 greenPower=16 bluePower=3\n");
  run = nuvctl(port() + "--json send --to 5 GetModuleLEDColor");
  EXPECT_EQ(run.output,
            "{\"message\":\"GetModuleLEDColor_RSP\",\"source\":5,\"fields\":"
            "{\"redPower\":255,\"greenPower\":16,\"bluePower\":3}}\n");
}

TEST_F(Nuvctl, ExitStatuses) {
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"send --to 9 KeepAlive", 1, "no answer to KeepAlive to hub 9"},
      {"send --to 2 NoSuchMessage", 2, "unknown message \"NoSuchMessage\""},
      {"send --to 2 GetADC channel=1", 2, "GetADC has no field \"channel\""},
      {"send --to 2 GetADC adcChannel=abc", 2, "bad value for adcChannel"},
      {"send --to 2 SetMotorConstantPower powerLevel=-32769", 2, "does not fit"},
      {"send --to 2", 2, "message is required"},
  };
  for (const auto& c : cases) {
    const auto run = nuvctl(port() + c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_THAT(run.output, HasSubstr(c.message)) << c.arguments;
  }
  const auto missing = nuvctl("--port /dev/nonexistent-port discover");
  EXPECT_EQ(missing.status, 3);
  EXPECT_THAT(missing.output, HasSubstr("cannot open /dev/nonexistent-port"));
}

TEST_F(Nuvctl, SerialFaultExitsWithThree) {
  chain.pullCable();
  const auto run = nuvctl(port() + "send --to 2 KeepAlive");
  EXPECT_EQ(run.status, 3);
}

}  // namespace
}  // namespace nuv
