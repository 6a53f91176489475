#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/NUVComPorts.h"

namespace nuv {

void PrintTo(const comPort& port, std::ostream* out) {
  *out << "{sn \"" << port.sn << "\", name \"" << port.name << "\"}";
}

namespace {

struct NumberCase {
  const char* name;
  const char* number;
};

class ComPortNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ComPortNumberTest, IsTheLastRunOfDigits) {
  const comPort port{"DQ01", GetParam().name};
  EXPECT_EQ(port.getNumber(), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Names, ComPortNumberTest,
                         ::testing::Values(NumberCase{"COM12", "12"}, NumberCase{"COM3", "3"},
                                           NumberCase{"/dev/ttyUSB0", "0"},
                                           NumberCase{"/dev/ttyACM10", "10"},
                                           NumberCase{"/dev/pts/7", "7"},
                                           NumberCase{"/dev/tty2x", "2"},
                                           NumberCase{"/dev/ttyUSB", ""}, NumberCase{"", ""}));

TEST(ComPortTest, GettersReturnTheMembers) {
  const comPort port{"DQ2X91", "/dev/ttyUSB1"};
  EXPECT_EQ(port.getSN(), "DQ2X91");
  EXPECT_EQ(port.getName(), "/dev/ttyUSB1");
}

struct HubRuleCase {
  const char* sn;
  bool hub;
};

class HubPortRuleTest : public ::testing::TestWithParam<HubRuleCase> {};

TEST_P(HubPortRuleTest, BeginsWithDAndIsLongerThanTwo) {
  EXPECT_EQ(isHubPort(GetParam().sn), GetParam().hub) << GetParam().sn;
}

INSTANTIATE_TEST_SUITE_P(SerialNumbers, HubPortRuleTest,
                         ::testing::Values(HubRuleCase{"DQ0KZ3RT", true}, HubRuleCase{"D12", true},
                                           HubRuleCase{"DQ", false}, HubRuleCase{"D", false},
                                           HubRuleCase{"", false}, HubRuleCase{"dQ0KZ3RT", false},
                                           HubRuleCase{"AD12345", false},
                                           HubRuleCase{"FT4ABCD", false}));

// A port source that hands out one prepared list per enumeration.
class ScriptedPorts {
 public:
  explicit ScriptedPorts(std::vector<std::vector<comPort>> rounds) : rounds_(std::move(rounds)) {}

  std::vector<comPort> operator()() { return rounds_.at(calls_++); }
  [[nodiscard]] int calls() const { return calls_; }

 private:
  std::vector<std::vector<comPort>> rounds_;
  int calls_ = 0;
};

const comPort kHubA{"DQ0KZ3RT", "/dev/ttyUSB0"};
const comPort kOther{"A50285BI", "/dev/ttyUSB1"};
const comPort kHubB{"DN4F11", "/dev/ttyUSB2"};

TEST(NUVComPortsTest, StartsEmpty) {
  const NUVComPorts ports{[] { return std::vector<comPort>{kHubA}; }};
  EXPECT_TRUE(ports.serialPorts().empty());
  EXPECT_TRUE(ports.NUVPorts().empty());
}

TEST(NUVComPortsTest, PopulateKeepsEveryPortAndPicksHubPortsInOrder) {
  NUVComPorts ports{[] { return std::vector<comPort>{kHubA, kOther, kHubB}; }};
  ports.populateSerialPorts();
  EXPECT_EQ(ports.serialPorts(), (std::vector<comPort>{kHubA, kOther, kHubB}));
  EXPECT_EQ(ports.NUVPorts(), (std::vector<comPort>{kHubA, kHubB}));
}

TEST(NUVComPortsTest, EachEnumerationReplacesBothLists) {
  ScriptedPorts script{{{kHubA, kOther}, {kOther}, {}}};
  NUVComPorts ports{std::ref(script)};

  EXPECT_EQ(ports.listPorts(), std::vector<comPort>{kHubA});
  EXPECT_EQ(ports.listPorts(), std::vector<comPort>{});
  EXPECT_EQ(ports.serialPorts(), std::vector<comPort>{kOther});

  ports.populateSerialPorts();
  EXPECT_TRUE(ports.serialPorts().empty());
  EXPECT_TRUE(ports.NUVPorts().empty());
  EXPECT_EQ(script.calls(), 3);
}

TEST(NUVComPortsTest, EnumeratesThisComputerWithoutThrowing) {
  std::vector<comPort> found;
  ASSERT_NO_THROW(found = getPorts());
  for (const comPort& port : found) {
    EXPECT_FALSE(port.getSN().empty());
    EXPECT_EQ(port.getName().rfind("/dev/", 0), 0u) << port.getName();
  }
  EXPECT_NO_THROW(NUVComPorts{}.populateSerialPorts());
}

}  // namespace
}  // namespace nuv
