/*
 * Runs the nuv-hubsim program as a child process and checks its command line, signals and exit
 * status from outside. A test starts it with some options, reads the pseudo-terminal's path from
 * the first line of output, and talks to the simulated hubs there through a PtyClient. That line
 * has to be read before connecting, since it is the only source of the path. The tests that
 * connect end with a signal and expect status 0; malformed options must make the program exit by
 * itself with status 2.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bootloader/Codes.h"
#include "bootloader/Frame.h"
#include "bootloader/FrameDecoder.h"
#include "protocol/ADCChannel.h"
#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PtyClient.h"

namespace nuv::sim {
namespace {

using namespace std::chrono_literals;
using test::kQuiet;
using test::PtyClient;

// How long nuv-hubsim may take to exit once it is asked to.
constexpr auto kExitDeadline = 10s;
// How long nuv-hubsim may take to print its first line.
constexpr auto kFirstLineWait = 3s;

// nuv-hubsim run as a child process with its standard output on a pipe.
class HubSimProcess {
 public:
  explicit HubSimProcess(std::vector<std::string> arguments) : child_(withProgram(arguments)) {}

  // The first line of standard output, without its line break.
  std::string firstLine() { return child_.readLine(kFirstLineWait); }

  // Returns without waiting, for a signal the program is meant to survive, such as SIGUSR1 below.
  void signal(int signal) { child_.signal(signal); }
  // Sends `signal` and returns the exit status.
  int stop(int signal) {
    child_.signal(signal);
    return waitForExit();
  }
  // The exit status; -1 for a program killed by a signal, or still running after
  // kExitDeadline (then it is killed and the test fails).
  int waitForExit() { return child_.waitForExit(kExitDeadline); }

 private:
  // Takes the list by value, so the program's path can be put in front as argv[0] without changing
  // the caller's arguments.
  static std::vector<std::string> withProgram(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), NUV_HUBSIM_PATH);
    return arguments;
  }

  nuv::test::ChildProcess child_;
};

// Neither --hub names a parent here: the first hub then reports parent 1 and the second parent 0.
TEST(HubSimProgram, PrintsItsPtyAndServesTheChainUntilSignalled) {
  HubSimProcess hubsim({"--hub", "2", "--hub", "5", "--version", "5=five"});
  const std::string line = hubsim.firstLine();
  ASSERT_EQ(line.rfind("PTY /dev/", 0), 0u) << line;

  // Drops the four characters of "PTY ", so "PTY /dev/pts/4" leaves "/dev/pts/4".
  PtyClient client(line.substr(4));
  Discovery discovery;
  client.send(discovery, 255, 0);
  // One broadcast brings one answer per hub. The loop also fixes their order: hub 2, the first in
  // the chain, has to answer before hub 5.
  for (const int source : {2, 5}) {
    const auto answer = client.receivePacket();
    ASSERT_TRUE(answer);
    const auto packet = decodePacket(*answer);
    EXPECT_EQ(packet->name(), "Discovery_RSP");
    EXPECT_EQ(packet->header.source.toInt(), source);
    EXPECT_EQ(static_cast<Discovery_RSP&>(*packet).payload.parent.toInt(), source == 2 ? 1 : 0);
  }
  ReadVersionString version;
  const auto answer = client.exchange(version, 5, 1);
  ASSERT_NE(answer, nullptr);
  // The length belongs to the text given with --version for hub 5: "five" has 4 characters.
  EXPECT_EQ(static_cast<ReadVersionString_RSP&>(*answer).payload.length.toInt(), 4);

  EXPECT_EQ(hubsim.stop(SIGTERM), 0);
}

TEST(HubSimProgram, ScenarioAndFaultOptionsReachTheHubs) {
  HubSimProcess hubsim({"--hub", "3:0", "--silent", "3", "--dio-input", "3:6=1"});
  const std::string line = hubsim.firstLine();
  ASSERT_EQ(line.rfind("PTY ", 0), 0u);
  PtyClient client(line.substr(4));
  KeepAlive keepAlive;
  client.send(keepAlive, 3, 0);
  // Silence can only be shown by waiting: the test passes when nothing has arrived within kQuiet.
  EXPECT_FALSE(client.receivePacket(kQuiet));
  EXPECT_EQ(hubsim.stop(SIGINT), 0);
}

// The requests are disable, enable, disable, disable. With enable=0 and from=2 the first disable
// passes, the enable does not match the value, and the refusal then holds for the second disable
// and the one after it.
TEST(HubSimProgram, NackCanRefuseOneValueFromTheNthRequestOn) {
  HubSimProcess hubsim({"--nack", "2:SetServoEnable:enable=0:from=2"});
  const std::string line = hubsim.firstLine();
  ASSERT_EQ(line.rfind("PTY ", 0), 0u);
  PtyClient client(line.substr(4));
  const auto answerTo = [&](int enable, std::uint8_t msgNum) {
    SetServoEnable request;
    request.payload.servoChannel = 3;
    request.payload.enable = enable;
    const auto answer = client.exchange(request, 2, msgNum);
    // A missing answer becomes the text "nothing", so a failed check tells silence apart from a
    // NACK and no null pointer is followed.
    return answer ? std::string(answer->name()) : std::string("nothing");
  };
  EXPECT_EQ(answerTo(0, 0), "ACK") << "the first disable is carried out";
  EXPECT_EQ(answerTo(1, 1), "ACK") << "enables are never refused";
  EXPECT_EQ(answerTo(0, 2), "NACK") << "the second disable is refused";
  EXPECT_EQ(answerTo(0, 3), "NACK");
  EXPECT_EQ(hubsim.stop(SIGTERM), 0);
}

// Hub 2, with parent 1, is the one on USB although it is listed second, so the option goes by the
// parent and not by the order of the arguments.
TEST(HubSimProgram, BootLoaderOptionStartsTheUsbAttachedHubInItsBootLoader) {
  HubSimProcess hubsim({"--hub", "5:0", "--hub", "2:1", "--boot-loader"});
  const std::string line = hubsim.firstLine();
  ASSERT_EQ(line.rfind("PTY ", 0), 0u);
  PtyClient client(line.substr(4));

  client.sendRaw(boot::encodeFrame({0, static_cast<std::uint8_t>(boot::Command::Ping), {}}));
  boot::FrameDecoder decoder;
  std::vector<boot::Frame> answers;
  // The length of the answer is not known beforehand, so bytes are fed to the decoder one at a
  // time until it yields a frame. An empty read means that none came in time and ends the test
  // instead of looping on.
  while (answers.empty()) {
    const auto byte = client.receiveBytes(1);
    ASSERT_FALSE(byte.empty()) << "no answer to Ping";
    answers = decoder.feed(byte);
  }
  EXPECT_EQ(answers.front().code, static_cast<std::uint8_t>(boot::Answer::Info));

  KeepAlive keepAlive;
  // Hub 5 was not put in its boot loader itself, but it sits behind hub 2 and cannot be reached
  // while hub 2 is in its own.
  client.send(keepAlive, 5, 0);
  EXPECT_FALSE(client.receivePacket(kQuiet));
  EXPECT_EQ(hubsim.stop(SIGTERM), 0);
}

TEST(HubSimProgram, UserSignalOnePullsTheCableAndTheProgramRunsOn) {
  HubSimProcess hubsim({});
  const std::string line = hubsim.firstLine();
  ASSERT_EQ(line.rfind("PTY ", 0), 0u);
  PtyClient client(line.substr(4));

  hubsim.signal(SIGUSR1);
  pollfd fd{client.fd(), POLLIN, 0};
  // poll() reports POLLHUP even though only POLLIN is asked for, so a return of 1 may mean either;
  // the next check tells which.
  ASSERT_EQ(::poll(&fd, 1, static_cast<int>(test::kArrival.count())), 1);
  EXPECT_NE(fd.revents & POLLHUP, 0);
  EXPECT_EQ(hubsim.stop(SIGTERM), 0);
}

// Hub 2's answer to `request`, as an Answer; throws when none or another came.
template <class Answer>
std::unique_ptr<Answer> answerOfHub2(PtyClient& client, NUVPacket& request) {
  auto answer = client.exchange(request, 2);
  // A null answer also casts to null, so silence and a wrong type share this branch. The check
  // comes before release(): when it throws, `answer` still owns the packet and frees it.
  if (dynamic_cast<Answer*>(answer.get()) == nullptr) {
    throw std::runtime_error("unexpected answer to " + std::string(request.name()));
  }
  return std::unique_ptr<Answer>(static_cast<Answer*>(answer.release()));
}

TEST(HubSimProgram, PeripheralFaultOptionsReachTheHub) {
  HubSimProcess hubsim({"--dead-encoder", "2:1", "--stalled-motor", "2:2", "--rail", "2:5v=4300",
                        "--rail", "2:battery=9000", "--temperature", "2=95", "--no-imu", "2"});
  const std::string line = hubsim.firstLine();
  ASSERT_EQ(line.rfind("PTY ", 0), 0u);
  PtyClient client(line.substr(4));
  const auto adc = [&](int channel) {
    GetADC read;
    read.payload.adcChannel = channel;
    return answerOfHub2<GetADC_RSP>(client, read)->payload.adcValue.toInt();
  };
  EXPECT_EQ(adc(ADC_5VMonitor), 4300);
  EXPECT_EQ(adc(ADC_BatteryMonitor), 9000);
  EXPECT_EQ(adc(ADC_CPUTemp), 95);

  I2CReadSingleByte imuRead;
  imuRead.payload.i2cChannel = 0;
  imuRead.payload.slaveAddress = 0x28;
  // The hub acknowledges the read request even though no chip is there. The failure shows only in
  // the status query that follows, so checking the ACK alone would miss it.
  answerOfHub2<ACK>(client, imuRead);
  I2CReadStatusQuery status;
  status.payload.i2cChannel = 0;
  EXPECT_EQ(answerOfHub2<I2CReadStatusQuery_RSP>(client, status)->payload.i2cStatus.toInt(), 1)
      << "no chip at 0x28";

  // Motor 0 is sound, 1 has a dead encoder, 2 is stalled.
  for (const int motor : {0, 1, 2}) {
    SetMotorConstantPower power;
    power.payload.motorChannel = motor;
    power.payload.powerLevel = 16384;
    answerOfHub2<ACK>(client, power);
    SetMotorChannelEnable enable;
    enable.payload.motorChannel = motor;
    enable.payload.enabled = 1;
    answerOfHub2<ACK>(client, enable);
  }
  // The currents are compared with motor 0's and not with fixed numbers: within 30 for the dead
  // encoder, more than 500 above for the stalled motor.
  EXPECT_NEAR(adc(ADC_Motor1), adc(ADC_Motor0), 30) << "a dead encoder's motor draws its current";
  EXPECT_GT(adc(ADC_Motor2), adc(ADC_Motor0) + 500) << "a stalled motor draws more";
  const auto position = [&](int motor) {
    GetMotorEncoderPosition read;
    read.payload.motorChannel = motor;
    return answerOfHub2<GetMotorEncoderPosition_RSP>(client, read)->payload.currentPosition.toInt();
  };
  // Motor 0 serves as the clock. Once its position has changed, the zeros of motors 1 and 2 come
  // from their faults; read at once, they could be zero merely because no motor had turned yet.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (position(0) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "motor 0 never moved";
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(position(1), 0);
  EXPECT_EQ(position(2), 0);
  EXPECT_EQ(hubsim.stop(SIGTERM), 0);
}

// --keepalive-timeout, given and left out: the guard of every hub either cut its motor
// after a silence longer than the timeout, or kept it running.
struct GuardCase {
  // Empty when the option is left out, which tests the program's default.
  std::vector<std::string> option;
  std::chrono::milliseconds silence;  // longer than the timeout, whatever the machine's load
  bool cuts;
};

class HubSimGuard : public testing::TestWithParam<GuardCase> {};

// Enables a motor on both hubs, sends nothing for the length of the silence, then reads from each
// hub whether its guard acted.
TEST_P(HubSimGuard, KeepAliveTimeoutOptionSetsEveryHubsGuard) {
  std::vector<std::string> arguments = {"--hub", "2", "--hub", "5"};
  arguments.insert(arguments.end(), GetParam().option.begin(), GetParam().option.end());
  HubSimProcess hubsim(arguments);
  const std::string line = hubsim.firstLine();
  ASSERT_EQ(line.rfind("PTY ", 0), 0u);
  PtyClient client(line.substr(4));
  for (const std::uint8_t hub : {2, 5}) {
    SetMotorChannelEnable enable;
    enable.payload.motorChannel = 3;
    enable.payload.enabled = 1;
    const auto answer = client.exchange(enable, hub, 1);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->name(), "ACK");
  }
  // Any request in this span could count as a sign of life and keep the guard from acting, so the
  // test only sleeps.
  std::this_thread::sleep_for(GetParam().silence);
  for (const std::uint8_t hub : {2, 5}) {
    SCOPED_TRACE(hub);
    GetModuleStatus status;
    status.payload.clearStatus = 1;
    const auto answer = client.exchange(status, hub, 2);
    ASSERT_NE(answer, nullptr);
    // A guard that cut the motor leaves 0x02 as the whole status word; one that did not leaves 0,
    // so any other status bit fails the test too.
    EXPECT_EQ(static_cast<GetModuleStatus_RSP&>(*answer).payload.statusWord.toInt(),
              GetParam().cuts ? 0x02 : 0x00)
        << "keep-alive timeout";
    // The status word only reports the timeout; this read shows that the motor channel itself was
    // switched off, or left on.
    GetMotorChannelEnable read;
    read.payload.motorChannel = 3;
    const auto enabled = client.exchange(read, hub, 3);
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(static_cast<GetMotorChannelEnable_RSP&>(*enabled).payload.enabled.toInt(),
              GetParam().cuts ? 0 : 1);
  }
  EXPECT_EQ(hubsim.stop(SIGTERM), 0);
}

// A timeout of 200 ms is outlasted by 300 ms of silence. The last two rows share the same 2800 ms,
// so the motor that keeps running in the last one shows that 0 turns the guard off and does not
// select the default.
INSTANTIATE_TEST_SUITE_P(Options, HubSimGuard,
                         testing::Values(GuardCase{{"--keepalive-timeout", "200"}, 300ms, true},
                                         // A real hub's guard, on without the option.
                                         GuardCase{{}, 2800ms, true},
                                         GuardCase{{"--keepalive-timeout", "0"}, 2800ms, false}));

TEST(HubSimProgram, RejectsMalformedOptionsWithStatusTwo) {
  // The rows mix values that cannot be parsed, names that do not exist, a hub given twice and
  // numbers out of range. For example, from=0 is refused because requests are counted from 1, and
  // hub 9 is refused because no --hub option adds it.
  const std::vector<std::vector<std::string>> cases = {
      {"--hub", "0"},
      {"--hub", "2", "--hub", "2"},
      {"--hub", "x"},
      {"--version", "9=abc"},
      {"--i2c", "2:4=lumo"},
      {"--i2c", "2:1=radar"},
      {"--dio-input", "2:8=1"},
      {"--nack", "2:NoSuchMessage"},
      {"--nack", "2:SetServoEnable:enabled=0"},
      {"--nack", "2:SetServoEnable:enable=256"},
      {"--nack", "2:SetServoEnable:enable=x"},
      {"--nack", "2:KeepAlive:from=0"},
      {"--nack", "2:KeepAlive:after=3"},
      {"--delay", "2"},
      {"--dead-encoder", "2:4"},
      {"--stalled-motor", "9:0"},
      {"--rail", "2:3v3=3300"},
      {"--rail", "2:5v=70000"},
      {"--temperature", "2"},
      {"--no-imu", "9"},
      {"--keepalive-timeout", "-1"},
      {"--no-such-option"},
  };
  for (const auto& arguments : cases) {
    // Names the failing row by its last argument, as the status alone would not tell the rows
    // apart.
    SCOPED_TRACE(arguments.back());
    HubSimProcess hubsim(arguments);
    // A crash or a hang gives -1 here, so 2 means that the program refused the arguments and ended
    // by itself.
    EXPECT_EQ(hubsim.waitForExit(), 2);
  }
}

}  // namespace
}  // namespace nuv::sim
