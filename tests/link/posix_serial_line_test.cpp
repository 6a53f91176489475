#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "link/PortPermission.h"
#include "link/PosixSerialLine.h"
#include "tests/support/PtyMaster.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using test::PtyMaster;

// Generous bound for bytes that are on their way; only keeps a broken test from hanging.
constexpr std::chrono::milliseconds kArrival = 5s;

// Holds each value from 0 to 255 once, including those a terminal may act on, such as 0x03, 0x0D
// and 0x11.
Bytes everyByteValue() {
  Bytes bytes(256);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// Collects what the line receives until `count` bytes came or nothing more arrives.
Bytes receiveOnLine(PosixSerialLine& line, std::size_t count) {
  Bytes bytes;
  // Bytes may come in several chunks, hence the loop. A wait that times out ends it with a short
  // result, so a lost byte shows as a failed comparison. Surplus bytes in the last chunk are kept
  // and show up too.
  while (bytes.size() < count && line.waitReadable(kArrival)) {
    const Bytes chunk = line.readAvailable();
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
  return bytes;
}

class PosixSerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    line.open(far.slavePath());
    // A fatal failure in SetUp keeps the test body from running on a line that is not open.
    ASSERT_TRUE(line.isOpen());
  }

  // Declared before the line and so destroyed after it: the line closes while the far end still
  // exists.
  PtyMaster far;
  PosixSerialLine line;
};

TEST_F(PosixSerialLineTest, ConfiguresRaw460800EightNOne) {
  // Terminal settings belong to the device, not to one descriptor, so a second open of the same
  // slave reads what the line has set.
  const int fd = ::open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  ::close(fd);

  EXPECT_EQ(::cfgetispeed(&settings), B460800);
  EXPECT_EQ(::cfgetospeed(&settings), B460800);
  // The mask covers size, parity, stop and flow control bits, so equality with CS8 alone means
  // eight bits, no parity, one stop bit and no RTS/CTS.
  EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  // Left on, such flags would alter a binary stream: ICANON holds input back until a line ends,
  // ISIG turns bytes like 0x03 into signals, and IXON below takes 0x11 and 0x13 as flow control.
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
}

TEST(PosixSerialLineBaudRate, RunsAtTheRateItWasMadeFor) {
  PtyMaster far;
  PosixSerialLine line(230400);
  line.open(far.slavePath());
  const int fd = ::open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&settings), B230400);
  EXPECT_THROW(PosixSerialLine(12345), std::invalid_argument);
  // Zero deserves its own check because termios does define B0, as a request to hang up.
  EXPECT_FALSE(PosixSerialLine::supportsBaudRate(0));
}

TEST_F(PosixSerialLineTest, CarriesEveryByteValueUnchangedBothWays) {
  far.send(everyByteValue());
  EXPECT_EQ(receiveOnLine(line, 256), everyByteValue());

  line.write(everyByteValue());
  EXPECT_EQ(far.receive(256), everyByteValue());
}

TEST_F(PosixSerialLineTest, WriteHandsOverMoreThanTheDeviceBuffers) {
  Bytes big(1 << 20);
  std::iota(big.begin(), big.end(), std::uint8_t{7});
  Bytes received;
  // The reader has to run during the write: nothing else empties the terminal's buffer, and the
  // write would fail as in the next test. Joining before the comparison makes `received` safe to
  // read.
  std::thread reader([&] { received = far.receive(big.size()); });
  line.write(big);
  reader.join();
  EXPECT_EQ(received, big);
}

TEST_F(PosixSerialLineTest, WriteThatTheDeviceNeverTakesFailsAndCloses) {
  const Bytes big(1 << 20, 0x55);
  // Nobody reads the far end, so the buffer fills up; the write must give up with an error instead
  // of blocking for good.
  EXPECT_THROW(line.write(big), SerialError);
  EXPECT_FALSE(line.isOpen());
}

TEST_F(PosixSerialLineTest, WaitWithoutBytesTimesOut) {
  EXPECT_FALSE(line.waitReadable(20ms));
  EXPECT_FALSE(line.waitReadable(0ms));
  // Having nothing to read is no fault: the result is empty and the line stays open, unlike in the
  // failure tests below.
  EXPECT_TRUE(line.readAvailable().empty());
  EXPECT_TRUE(line.isOpen());
}

TEST_F(PosixSerialLineTest, InterruptEndsAWaitFromAnotherThread) {
  std::thread stopper([this] {
    // Gives the main thread time to enter its wait before the interrupt comes.
    std::this_thread::sleep_for(20ms);
    line.interruptWait();
  });
  EXPECT_FALSE(line.waitReadable(60s));  // returns long before the timeout
  stopper.join();
  EXPECT_TRUE(line.isOpen());
  // An interrupt is used up by one wait; bytes still arrive afterwards.
  far.send({9});
  EXPECT_EQ(receiveOnLine(line, 1), Bytes{9});
}

TEST_F(PosixSerialLineTest, DiscardInputDropsWaitingBytesButNotLaterOnes) {
  far.send({1, 2, 3, 4});
  // Makes sure bytes have arrived before the discard; otherwise they could turn up after it and
  // fail the next check.
  ASSERT_TRUE(line.waitReadable(kArrival));
  line.discardInput();
  EXPECT_FALSE(line.waitReadable(20ms));

  far.send({5});
  EXPECT_EQ(receiveOnLine(line, 1), Bytes{5});
}

TEST_F(PosixSerialLineTest, OpenDropsBytesReceivedBeforeIt) {
  far.send({9, 9, 9});
  ASSERT_TRUE(line.waitReadable(kArrival));
  // Opens the line again without closing it first. The old 9s must be gone, so the first byte read
  // is the 1 sent afterwards.
  line.open(far.slavePath());
  far.send({1});
  EXPECT_EQ(receiveOnLine(line, 1), Bytes{1});
}

TEST_F(PosixSerialLineTest, DestructorReleasesTheDevice) {
  // SetUp left the fixture's line open on the same slave; it has to let go first, so that
  // slaveClosed() depends on `scoped` alone.
  line.close();
  {
    PosixSerialLine scoped;
    scoped.open(far.slavePath());
    EXPECT_FALSE(far.slaveClosed());
  }
  EXPECT_TRUE(far.slaveClosed());
}

// One line at a time on a device: a second one is refused, before it touches the device,
// with the holder's name and PID (here this test program, whose command name the system
// keeps to 15 characters); once the first closes, the device is free again.
TEST_F(PosixSerialLineTest, ASecondLineIsRefusedUntilTheFirstClosesAndTouchesNothing) {
  far.send({7, 8});
  ASSERT_TRUE(line.waitReadable(kArrival));
  PosixSerialLine second;
  try {
    second.open(far.slavePath());
    ADD_FAILURE() << "a second line opened the device";
  } catch (const PortInUseError& error) {
    std::ifstream comm("/proc/self/comm");
    std::string program;
    std::getline(comm, program);
    EXPECT_THAT(error.what(),
                testing::HasSubstr("Serial port " + far.slavePath() + " is in use by " + program +
                                   " (PID " + std::to_string(::getpid()) + ")"));
  }
  EXPECT_FALSE(second.isOpen());
  // The first line's input is still there, and nothing was sent.
  EXPECT_EQ(receiveOnLine(line, 2), (Bytes{7, 8}));
  EXPECT_TRUE(far.receive(1).empty());

  line.close();
  second.open(far.slavePath());
  EXPECT_TRUE(second.isOpen());
  second.close();
  const int fd = ::open(far.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  int exclusive = -1;
  EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "closing clears TIOCEXCL";
  ::close(fd);
}

// An operation of the line, run once the far end has gone or the line is closed.
struct Operation {
  const char* name;
  std::function<void(PosixSerialLine&)> run;
};

// Puts the operation's name in the test name instead of an index. GoogleTest needs these names to
// be unique and free of spaces and punctuation.
std::string operationName(const ::testing::TestParamInfo<Operation>& info) {
  return info.param.name;
}

const Bytes kSomeBytes{1, 2, 3};

// waitReadable belongs here too: on a dead or closed line it must throw, not return false as it
// does on a timeout.
const Operation kOperations[] = {
    {"write", [](PosixSerialLine& l) { l.write(kSomeBytes); }},
    {"waitReadable", [](PosixSerialLine& l) { (void)l.waitReadable(20ms); }},
    {"readAvailable", [](PosixSerialLine& l) { (void)l.readAvailable(); }},
    {"discardInput", [](PosixSerialLine& l) { l.discardInput(); }},
};

class PulledCableTest : public PosixSerialLineTest,
                        public ::testing::WithParamInterface<Operation> {};

TEST_P(PulledCableTest, FailsAndLeavesTheLineClosed) {
  far.closeMaster();
  EXPECT_THROW(GetParam().run(line), SerialError);
  EXPECT_FALSE(line.isOpen());
  // The first run meets the vanished device and closes the line; this one must fail because the
  // line is now closed.
  EXPECT_THROW(GetParam().run(line), SerialError);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, PulledCableTest, ::testing::ValuesIn(kOperations),
                         operationName);

class ClosedLineTest : public PosixSerialLineTest,
                       public ::testing::WithParamInterface<Operation> {};

TEST_P(ClosedLineTest, Throws) {
  line.close();
  // A second close must do no harm.
  line.close();
  EXPECT_FALSE(line.isOpen());
  EXPECT_THROW(GetParam().run(line), SerialError);

  PosixSerialLine neverOpened;
  EXPECT_THROW(GetParam().run(neverOpened), SerialError);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, ClosedLineTest, ::testing::ValuesIn(kOperations),
                         operationName);

// Message of the SerialError that opening `path` raises; empty when it opens.
std::string openFailure(PosixSerialLine& line, const std::string& path) {
  try {
    line.open(path);
  } catch (const SerialError& error) {
    return error.what();
  }
  return {};
}

TEST(PosixSerialLineOpenTest, MissingDeviceNamesPathAndReason) {
  PosixSerialLine line;
  const std::string message = openFailure(line, "/dev/ttyNoSuchPort7");
  EXPECT_NE(message.find("/dev/ttyNoSuchPort7"), std::string::npos) << message;
  EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  EXPECT_FALSE(line.isOpen());
}

TEST(PosixSerialLineOpenTest, DeviceThatIsNotATtyIsRefusedAndReleased) {
  PosixSerialLine line;
  // /dev/null exists and can be opened, so the refusal comes from its not being a terminal, and
  // the line must not stay open after it.
  const std::string message = openFailure(line, "/dev/null");
  EXPECT_NE(message.find("/dev/null"), std::string::npos) << message;
  EXPECT_FALSE(line.isOpen());
}

TEST(PortPermissionTest, MessageNamesTheGroupAndTheFix) {
  const std::string message = permissionDeniedMessage("/dev/ttyUSB0", "dialout");
  EXPECT_EQ(message,
            "Permission denied opening /dev/ttyUSB0. The device belongs to the group \"dialout\": "
            "add your user to it with `sudo usermod -aG dialout $USER`, then log out and log in "
            "again.");
}

// An empty group name means the group is unknown, so the message leaves out the usermod advice.
TEST(PortPermissionTest, MessageWithoutKnownGroupStillNamesTheDevice) {
  const std::string message = permissionDeniedMessage("/dev/ttyUSB0", "");
  EXPECT_NE(message.find("Permission denied opening /dev/ttyUSB0"), std::string::npos);
  EXPECT_EQ(message.find("usermod"), std::string::npos);
}

TEST(PortPermissionTest, OwningGroupIsTheFileGroup) {
  // A new file normally takes the effective group of the process that creates it, so this is the
  // name to expect.
  const group* own = ::getgrgid(::getegid());
  ASSERT_NE(own, nullptr);
  // mkstemp writes the final name into this array, so it cannot be a pointer to a literal.
  char path[] = "/tmp/nuv-port-permission-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(owningGroupName(path), own->gr_name);
  ::unlink(path);

  // A path that cannot be looked up gives an empty name, the same input the previous test passes
  // to the message.
  EXPECT_EQ(owningGroupName("/dev/ttyNoSuchPort7"), "");
}

}  // namespace
}  // namespace nuv
