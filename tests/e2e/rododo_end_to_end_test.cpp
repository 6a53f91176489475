/*
 * Runs the whole rododo program against a simulated boot loader and judges it from outside, by its
 * exit status, its printed text and the image the target ended up starting. A test writes an image
 * to a temporary file and creates the boot loader before the run, because both paths go on the
 * command line. Once the program has exited, stop() hands back the target for inspection.
 * Parameterized suites repeat this flow with damaged answers, which rododo has to survive, and
 * with faults or tight flash layouts, which have to end in an error. The closing tests pass a file
 * or port that cannot be used.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bootloader/BootLoaderTarget.h"
#include "bootloader/Payloads.h"
#include "tests/e2e/ProgramRun.h"
#include "tests/e2e/PtyBootLoader.h"

namespace nuv::boot::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// A file in a directory of its own that goes away with the test.
class TemporaryFile {
 public:
  explicit TemporaryFile(const Bytes& content) {
    std::string pattern = (std::filesystem::temp_directory_path() / "rododo-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the buffer it is given, so the pattern has to be a
    // writable string and not a literal.
    directory_ = ::mkdtemp(pattern.data());
    path_ = (directory_ / "hub.bin").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement; the
    // file is complete before rododo can open it.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
  }
  ~TemporaryFile() { std::filesystem::remove_all(directory_); }
  // A copy would remove the directory in its own destructor while the first object still hands out
  // the path.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::filesystem::path directory_;
  std::string path_;
};

// 5000 bytes that name their version, in the packet size the console asks for it leaves
// a short last packet.
Bytes firmwareImage() {
  Bytes image(5000);
  // The cast keeps the low eight bits, so the values start 7, 38, 69 and repeat after 256 bytes.
  // Neighbouring bytes differ, which lets the image comparison notice shifted or swapped data.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31 + 7);
  const std::string marked = "NUVFW:Corvane Hub 2.0.0";
  std::copy(marked.begin(), marked.end(), image.begin() + 1200);
  // The marker fills bytes 1200 to 1222 and this zero ends it at 1223. The pattern would have put
  // 0x20, a space, there, and the version text would have no clear end for the exact comparison
  // with startedVersion().
  image[1200 + marked.size()] = 0x00;
  return image;
}

// This build's rododo, or the program NUV_TEST_RODODO names (the Windows build run under
// Wine, see scripts/test-windows).
ProgramResult runRododo(const std::vector<std::string>& arguments) {
  const char* other = std::getenv("NUV_TEST_RODODO");
  // A variable that is set but empty counts as unset, so clearing it in a script falls back to
  // this build's program.
  return runProgram(other != nullptr && *other != '\0' ? other : RODODO_PATH, arguments);
}

// With packets of 252 bytes the 5000-byte image takes 19 full packets (4788 bytes) and a last one
// of 212. The failure case for small packets relies on the same 252.
std::vector<std::string> consoleArguments(const std::string& file, const std::string& port) {
  return {file, "-c", port, "-b", "230400", "-s", "252"};
}

TEST(RododoEndToEnd, ProgramsVerifiesAndStartsTheImage) {
  const Bytes image = firmwareImage();
  const TemporaryFile file(image);
  PtyBootLoader bootLoader;

  const ProgramResult result = runRododo(consoleArguments(file.path(), bootLoader.devicePath()));

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Written 5000 of 5000 bytes (100%)"));
  EXPECT_THAT(result.output, HasSubstr("Verified: CRC-32"));
  const BootLoaderTarget& target = bootLoader.stop();
  // ASSERT leaves the test here if nothing was started, so the dereferences below never touch an
  // empty result.
  ASSERT_TRUE(target.started());
  EXPECT_EQ(target.started()->image, image);
  EXPECT_EQ(target.startedVersion(), "Corvane Hub 2.0.0");
}

// Selects the Ack whose payload names Run and lets other answers pass, Acks of other commands
// included. The parse result is tested before it is dereferenced, as a payload may not parse as an
// Ack.
bool acknowledgesRun(const Frame& answer) {
  const auto ack = AckAnswer::parse(answer.payload);
  return answer.code == static_cast<std::uint8_t>(Answer::Ack) && ack &&
         ack->command == static_cast<std::uint8_t>(Command::Run);
}

// The damage member is a factory, not the predicate itself: a test calls it to get a predicate of
// its own, so a counter inside starts at zero for that boot loader. EveryTenthAnswer then hits
// answers 10, 20, 30 and so on.
struct DamageCase {
  std::string name;
  std::function<AnswerDamage()> damage;
};

class RododoOnADamagingLine : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RododoOnADamagingLine, RepeatsRequestsAndStillDeliversTheWholeImage) {
  const Bytes image = firmwareImage();
  const TemporaryFile file(image);
  PtyBootLoader bootLoader({}, TargetFault::None, GetParam().damage());

  const ProgramResult result = runRododo(consoleArguments(file.path(), bootLoader.devicePath()));

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Firmware started"));
  const BootLoaderTarget& target = bootLoader.stop();
  ASSERT_TRUE(target.started());
  EXPECT_EQ(target.started()->image, image);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RododoOnADamagingLine,
    ::testing::Values(
        // A data packet repeated after a lost Ack must not be written twice.
        DamageCase{"EveryTenthAnswer",
                   [] { return [count = 0](const Frame&) mutable { return ++count % 10 == 0; }; }},
        // The boot loader has left when the Ack of Run goes missing.
        DamageCase{"TheAcknowledgementOfRun", [] { return AnswerDamage(acknowledgesRun); }}),
    [](const auto& info) { return info.param.name; });

// One way to fail and how rododo has to report it. The message is the text after "rododo: error: "
// and may stop early, since it is matched as a substring; VerifyMismatch ends at "0x" to leave the
// checksum digits open. The name becomes part of the test name, so it must be unique and free of
// spaces.
struct FailureCase {
  std::string name;
  TargetFault fault;
  FlashLayout layout;
  int exitStatus;
  std::string message;
};

class RododoFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RododoFailure, ExitsNonZeroWithItsMessageAndStartsNothing) {
  const TemporaryFile file(firmwareImage());
  PtyBootLoader bootLoader(GetParam().layout, GetParam().fault);
  const ProgramResult result = runRododo(consoleArguments(file.path(), bootLoader.devicePath()));

  EXPECT_EQ(result.exitStatus, GetParam().exitStatus) << result.output;
  EXPECT_THAT(result.output, HasSubstr("rododo: error: " + GetParam().message));
  // The exit status alone would not show that the target was left alone; this asks the target
  // itself.
  EXPECT_FALSE(bootLoader.stop().started());
}

// Each layout breaks one limit: 4000 bytes of room are too few for the 5000-byte image, while
// 128-byte packets are too small for the 252 on the command line, though the image would fit.
const FlashLayout kRoomFor4000{0x00008000, 4000, 1024};
const FlashLayout kSmallPackets{0x00008000, 1048576, 128};

INSTANTIATE_TEST_SUITE_P(
    Cases, RododoFailure,
    ::testing::Values(
        FailureCase{"NoAnswer",
                    TargetFault::Silent,
                    {},
                    1,
                    "the boot loader did not answer the ping request"},
        FailureCase{"RefusedData",
                    TargetFault::RefuseData,
                    {},
                    1,
                    "the boot loader refused the data request: the flash memory could not be "
                    "written (at offset 0)"},
        FailureCase{"VerifyMismatch",
                    TargetFault::CorruptImage,
                    {},
                    5,
                    "verify failed: the image written to the hub has CRC-32 0x"},
        FailureCase{"ImageLargerThanTheApplicationArea", TargetFault::None, kRoomFor4000, 1,
                    "the boot loader refused the start request: the image size is zero or larger "
                    "than the application area (the application area holds 4000 bytes)"},
        FailureCase{"PacketsLargerThanTheBootLoaderTakes", TargetFault::None, kSmallPackets, 2,
                    "packet size 252 is larger than the boot loader takes (128 bytes)"}),
    [](const auto& info) { return info.param.name; });

TEST(RododoEndToEnd, RefusesAnUnreadableFile) {
  // The port is a working one, which leaves the missing file as the reason for status 4.
  PtyBootLoader bootLoader;
  const ProgramResult result =
      runRododo(consoleArguments("/nonexistent/hub.bin", bootLoader.devicePath()));
  EXPECT_EQ(result.exitStatus, 4);
  EXPECT_THAT(result.output,
              HasSubstr("rododo: error: cannot read firmware file /nonexistent/hub.bin"));
}

TEST(RododoEndToEnd, RefusesAWindowsPortNumberWithAHint) {
  const TemporaryFile file(firmwareImage());
  const ProgramResult result = runRododo(consoleArguments(file.path(), "7"));
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_THAT(result.output, HasSubstr("rododo: error: -c 7 names the Windows port COM7, which "
                                       "does not exist on this system; pass the serial device "
                                       "path instead"));
}

TEST(RododoEndToEnd, ReportsAPortThatCannotBeOpened) {
  const TemporaryFile file(firmwareImage());
  const ProgramResult result = runRododo(consoleArguments(file.path(), "/dev/nonexistent-tty"));
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_THAT(result.output, HasSubstr("rododo: error: Cannot open /dev/nonexistent-tty"));
}

}  // namespace
}  // namespace nuv::boot::test
