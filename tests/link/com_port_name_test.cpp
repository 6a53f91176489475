#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/ComPortName.h"

namespace nuv {
namespace {

struct NameCase {
  const char* name;
  std::optional<unsigned> number;
  const char* devicePath;
  const char* flasherArgument;
};

class ComPortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ComPortNameTest, NumberDevicePathAndFlasherArgument) {
  EXPECT_EQ(comPortNumber(GetParam().name), GetParam().number);
  EXPECT_EQ(win32DevicePath(GetParam().name), GetParam().devicePath);
  EXPECT_EQ(flasherPortArgument(GetParam().name), GetParam().flasherArgument);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ComPortNameTest,
    ::testing::Values(
        NameCase{"COM5", 5u, R"(\\.\COM5)", "5"}, NameCase{"com12", 12u, R"(\\.\COM12)", "12"},
        NameCase{R"(\\.\COM7)", 7u, R"(\\.\COM7)", "7"}, NameCase{"COM07", 7u, R"(\\.\COM7)", "7"},
        NameCase{"COM", std::nullopt, "COM", "COM"}, NameCase{"COM0", std::nullopt, "COM0", "COM0"},
        NameCase{"COM7x", std::nullopt, "COM7x", "COM7x"},
        NameCase{"COM-1", std::nullopt, "COM-1", "COM-1"},
        NameCase{"/dev/ttyUSB0", std::nullopt, "/dev/ttyUSB0", "/dev/ttyUSB0"},
        NameCase{"5", std::nullopt, "5", "5"}, NameCase{"", std::nullopt, "", ""}));

struct InstanceCase {
  const char* instanceId;
  std::optional<std::string> serial;
};

class InstanceIdTest : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(InstanceIdTest, SerialNumber) {
  EXPECT_EQ(serialNumberFromInstanceId(GetParam().instanceId), GetParam().serial);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, InstanceIdTest,
    ::testing::Values(InstanceCase{R"(FTDIBUS\VID_0403+PID_6015+DK0ABCDEA\0000)", "DK0ABCDE"},
                      InstanceCase{R"(ftdibus\VID_0403+PID_6015+DQ2X91A\0000)", "DQ2X91"},
                      InstanceCase{R"(FTDIBUS\VID_0403+PID_6015\0000)", std::nullopt},
                      InstanceCase{R"(USB\VID_2E8A&PID_000A\E66038B713)", "E66038B713"},
                      InstanceCase{R"(USB\VID_2E8A&PID_000A\6&1A2B3C4D&0&2)", std::nullopt},
                      InstanceCase{R"(USB\VID_2E8A&PID_000A)", std::nullopt},
                      InstanceCase{R"(ACPI\PNP0501\1)", std::nullopt},
                      InstanceCase{"", std::nullopt}));

}  // namespace
}  // namespace nuv
