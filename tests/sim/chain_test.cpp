/*
 * Drives a simulated chain of hubs over a pseudo-terminal and checks what comes back, what stays
 * unanswered and what the chain records. A client frames a request with a destination and a
 * message number; the hub's answer carries its own address as source and that number as refNum,
 * which ties answers to requests. Faults such as silence, delay, refusals or a pulled cable are
 * switched on through the chain object, and hub state is reached through withHub(). Tests that
 * expect silence first collect the answers they are due, then wait kQuiet for a further packet.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"
#include "sim/SimulatedChain.h"
#include "tests/support/PtyClient.h"

namespace nuv::sim {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::kQuiet;
using test::PtyClient;

// Sets only the two fields that place a hub in the chain; the others keep the defaults of
// HubConfig.
HubConfig hubConfig(std::uint8_t address, std::uint8_t parent) {
  HubConfig config;
  config.address = address;
  config.parent = parent;
  return config;
}

// A receive that timed out becomes a null packet, so callers need just one null check for "nothing
// came" before they look at the answer.
std::unique_ptr<NUVPacket> decoded(const std::optional<Bytes>& bytes) {
  return bytes ? decodePacket(*bytes) : nullptr;
}

int headerValue(const NUVBytes& field) { return static_cast<int>(field.toInt()); }

// Hubs 2 (parent 1) and 5 (parent 0) on one pty, and a client on it.
class ChainTest : public ::testing::Test {
 protected:
  // The chain must be declared before the client: the client opens the path the chain provides,
  // and reverse destruction closes the client first.
  SimulatedChain chain{{hubConfig(2, 1), hubConfig(5, 0)}};
  PtyClient client{chain.ptyPath()};
};

// Sent to 255, the broadcast address, so one request yields two answers. Both carry refNum 3, and
// their order is that of the constructor's list: 2, then 5.
TEST_F(ChainTest, DiscoveryIsAnsweredByEveryHubInChainOrder) {
  Discovery discovery;
  client.send(discovery, 255, 3);

  struct Expected {
    int source, parent;
  };
  for (const Expected expected : {Expected{2, 1}, Expected{5, 0}}) {
    const auto answer = decoded(client.receivePacket());
    const auto* rsp = dynamic_cast<Discovery_RSP*>(answer.get());
    ASSERT_NE(rsp, nullptr);
    EXPECT_EQ(headerValue(rsp->header.source), expected.source);
    EXPECT_EQ(headerValue(rsp->header.destination), 0);
    EXPECT_EQ(headerValue(rsp->header.refNum), 3);
    EXPECT_EQ(headerValue(rsp->payload.parent), expected.parent);
  }
  // Both answers have been taken by now, so any further packet would mean that a hub answered
  // twice.
  EXPECT_FALSE(client.receivePacket(kQuiet));
}

TEST_F(ChainTest, CommandsGetTheirExpectedAnswerFromTheAddressedHub) {
  struct Case {
    const char* message;
    std::uint8_t destination;
    const char* answer;
  };
  // The lookup by name is dereferenced directly, so each message here must be one the registry
  // knows.
  const Case cases[] = {
      {"KeepAlive", 2, "ACK"},
      {"KeepAlive", 5, "ACK"},
      {"GetModuleStatus", 5, "GetModuleStatus_RSP"},
      {"ReadVersionString", 2, "ReadVersionString_RSP"},
      {"GetModuleLEDColor", 2, "GetModuleLEDColor_RSP"},
      {"GetBulkInputData", 5, "GetBulkInputData_RSP"},
      {"StartProgramDownload", 2, "NACK"},
  };
  // Incremented before each exchange, so the requests carry 1, 2, 3 and so on, and an answer left
  // over from an earlier case would fail the refNum check.
  std::uint8_t msgNum = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto request = findRow(*findTypeByName(c.message))->makePacket();
    const auto answer = client.exchange(*request, c.destination, ++msgNum);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->name(), c.answer);
    EXPECT_EQ(headerValue(answer->header.source), c.destination);
    EXPECT_EQ(headerValue(answer->header.refNum), msgNum);
  }
}

// The ACK still comes from the old address, 2; the new one holds from the next packet on. The hub
// keeps its place in the chain, hence {7, 5} at the end.
TEST_F(ChainTest, AddressChangeMovesTheHub) {
  SetNewModuleAddress change;
  change.payload.moduleAddress = 7;
  const auto ack = client.exchange(change, 2, 1);
  ASSERT_NE(dynamic_cast<ACK*>(ack.get()), nullptr);
  EXPECT_EQ(headerValue(ack->header.source), 2);

  KeepAlive toOld;
  KeepAlive toNew;
  client.send(toOld, 2, 2);
  client.send(toNew, 7, 3);
  // The request to address 2 went out first, with number 2. Reading refNum 3 first, and then
  // nothing, shows that the old address no longer answers.
  const auto answer = decoded(client.receivePacket());
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(headerValue(answer->header.source), 7);
  EXPECT_EQ(headerValue(answer->header.refNum), 3);
  EXPECT_FALSE(client.receivePacket(kQuiet));
  EXPECT_EQ(chain.hubAddresses(), (std::vector<std::uint8_t>{7, 5}));
}

// Three packets that must stay unanswered: one to an address without a hub, one with a wrong
// checksum, and a broadcast of a command other than Discovery. The valid KeepAlive, number 4, goes
// last as a marker: if its answer is the first to arrive, the others drew none.
TEST_F(ChainTest, PacketsNobodyShouldAnswerGoUnanswered) {
  KeepAlive noHub;
  client.send(noHub, 9, 1);
  Bytes badChecksum = KeepAlive().getPacketData();
  badChecksum[6] = 2;  // msgNum changed after the checksum was computed
  client.sendRaw(badChecksum);
  GetModuleStatus broadcastCommand;
  client.send(broadcastCommand, 255, 3);
  KeepAlive last;
  client.send(last, 5, 4);

  const auto answer = decoded(client.receivePacket());
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(headerValue(answer->header.refNum), 4);
  EXPECT_FALSE(client.receivePacket(kQuiet));
}

TEST_F(ChainTest, WireLogRecordsEveryReceivedPacket) {
  KeepAlive keepAlive;
  const Bytes first = client.send(keepAlive, 2, 0);
  GetModuleStatus status;
  const Bytes second = client.send(status, 5, 1);
  // Flipping one bit of the last byte spoils the checksum alone, so the log can still name the
  // packet and its destination.
  Bytes broken = first;
  broken.back() ^= 0x01;
  client.sendRaw(broken);
  // A well-framed packet of a type the catalogue does not know.
  Bytes unknown = first;
  // Byte 9 is the high byte of the type, which is sent low byte first: 04 7F becomes 04 20. The
  // checksum is then recomputed over all but the last byte, so that only the type is wrong.
  unknown[9] = 0x20;
  unknown.back() = checksum(Bytes(unknown.begin(), unknown.end() - 1));
  client.sendRaw(unknown);
  // Only the first two packets are answered. Waiting for the quiet after them also gives the chain
  // time to log the last two before the log is read.
  ASSERT_TRUE(client.receivePacket());
  ASSERT_TRUE(client.receivePacket());
  ASSERT_FALSE(client.receivePacket(kQuiet));

  const auto log = chain.wireLog();
  ASSERT_EQ(log.size(), 4u);
  struct Expected {
    const Bytes& bytes;
    const char* name;
    int destination;
    bool checksumOk;
  };
  const Expected expected[] = {
      {first, "KeepAlive", 2, true},
      {second, "GetModuleStatus", 5, true},
      {broken, "KeepAlive", 2, false},
      {unknown, "?", 2, true},
  };
  for (std::size_t k = 0; k < log.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(log[k].bytes, expected[k].bytes);
    EXPECT_EQ(log[k].name, expected[k].name);
    EXPECT_EQ(log[k].destination, expected[k].destination);
    EXPECT_EQ(log[k].checksumOk, expected[k].checksumOk);
    // Times may be equal but must not go back: the log is in order of arrival.
    if (k > 0) {
      EXPECT_GE(log[k].t, log[k - 1].t);
    }
  }
  chain.clearWireLog();
  EXPECT_TRUE(chain.wireLog().empty());
}

// Hub 5 gets a broadcast and a command of its own while silent. The answers must both come from
// hub 2, and the red power must still be 0 rather than 9, which shows that the command was dropped
// and not just left unacknowledged.
TEST_F(ChainTest, SilentHubNeitherActsNorAnswers) {
  chain.setSilent(5, true);
  Discovery discovery;
  client.send(discovery, 255, 1);
  SetModuleLEDColor color;
  color.payload.redPower = 9;
  client.send(color, 5, 2);
  KeepAlive keepAlive;
  client.send(keepAlive, 2, 3);

  for (const char* name : {"Discovery_RSP", "ACK"}) {
    const auto answer = decoded(client.receivePacket());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->name(), name);
    EXPECT_EQ(headerValue(answer->header.source), 2);
  }
  EXPECT_FALSE(client.receivePacket(kQuiet));
  chain.withHub(5, [](SimulatedHub& hub) { EXPECT_EQ(hub.state().module.ledColor[0], 0); });

  // Silence is reversible: the same hub answers the next request.
  chain.setSilent(5, false);
  EXPECT_NE(client.exchange(keepAlive, 5, 4), nullptr);
}

TEST_F(ChainTest, LateHubAnswersAfterAPromptOne) {
  // Long enough that a busy machine cannot reorder the two requests.
  chain.setAnswerDelay(2, 1500ms);
  KeepAlive late;
  KeepAlive prompt;
  client.send(late, 2, 1);
  client.send(prompt, 5, 2);

  // Hub 5 was asked second but answers first, so a delay on one hub does not hold up the others.
  for (const int source : {5, 2}) {
    const auto answer = decoded(client.receivePacket());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(headerValue(answer->header.source), source);
  }
}

TEST_F(ChainTest, CorruptedChecksumsOnlyFromTheFaultyHub) {
  chain.setCorruptChecksums(2, true);
  for (const int address : {2, 5}) {
    KeepAlive keepAlive;
    client.send(keepAlive, static_cast<std::uint8_t>(address), 1);
    const auto answer = client.receivePacket();
    ASSERT_TRUE(answer);
    // Recomputed from the raw bytes, because the bad checksum is itself the thing under test: the
    // last byte must match the checksum of those before it for hub 5 and differ for hub 2.
    const bool good = checksum(Bytes(answer->begin(), answer->end() - 1)) == answer->back();
    EXPECT_EQ(good, address == 5) << "hub " << address;
  }
}

TEST_F(ChainTest, NoiseComesBeforeAnswersAndNeverOpensAFrame) {
  chain.setNoiseBetweenPackets(true);
  KeepAlive keepAlive;
  client.send(keepAlive, 2, 1);
  Bytes arrived;
  // An ACK is 12 bytes long, one more than the 11 of a KeepAlive. With no frame byte yet, find()
  // returns the end, the difference is 0 and reading goes on.
  const auto answerComplete = [&] {
    const auto start = std::find(arrived.begin(), arrived.end(), kFrameBytes[0]);
    return arrived.end() - start >= 12;
  };
  while (!answerComplete()) {
    const Bytes more = client.receiveBytes(1);
    ASSERT_FALSE(more.empty());
    arrived.insert(arrived.end(), more.begin(), more.end());
  }

  // The search stops at the first frame byte, so noise containing that value would shift the start
  // and break the length or decoding checks below.
  const auto frameStart = std::find(arrived.begin(), arrived.end(), kFrameBytes[0]);
  const auto junk = frameStart - arrived.begin();
  EXPECT_GE(junk, 1);
  EXPECT_LE(junk, 8);
  ASSERT_EQ(arrived.end() - frameStart, 12);
  EXPECT_EQ(decodePacket(Bytes(frameStart, arrived.end()))->name(), "ACK");
}

// The refusal applies to one type on one hub, is answered with NACK code 4, and is lifted by the
// same call with false.
TEST_F(ChainTest, RefusedTypeIsAnsweredWithNack) {
  chain.setRefused(2, KeepAlive::kType, true);
  KeepAlive keepAlive;
  const auto answer = client.exchange(keepAlive, 2, 1);
  const auto* nack = dynamic_cast<NACK*>(answer.get());
  ASSERT_NE(nack, nullptr);
  EXPECT_EQ(headerValue(nack->payload.nackCode), 4);

  chain.setRefused(2, KeepAlive::kType, false);
  EXPECT_NE(dynamic_cast<ACK*>(client.exchange(keepAlive, 2, 2).get()), nullptr);
}

// Refusals narrowed to one value of a field and to the Nth matching request on: the hub
// carries out what is not refused, so a test can make only a switch-off fail.
TEST_F(ChainTest, RefusalsCanBeNarrowedToAValueAndToTheNthRequestOn) {
  struct Case {
    std::string what;
    Refusal refusal;
    std::vector<int> enables;   // the `enabled` field of the requests, in order
    std::vector<bool> refused;  // which of them the hub refused
  };
  const auto type = SetMotorChannelEnable::kType;
  // Reads channel 1 from the hub's own state, since an answer alone would not show whether the
  // command was carried out.
  const auto motorEnabled = [this] {
    bool enabled = false;
    chain.withHub(2, [&](SimulatedHub& hub) { enabled = hub.state().motors[1].enabled; });
    return enabled;
  };
  // A refusal gives the type, a field, the value it must have, and the first matching request to
  // refuse; an empty field name matches any request. In the last case the disables are requests 0,
  // 2 and 4: the first passes, the second and third are refused, and the enables between them are
  // not counted.
  const Case cases[] = {
      {"only the disables", {type, "enabled", 0, 1}, {1, 0, 1, 0}, {false, true, false, true}},
      {"from the third on", {type, "", 0, 3}, {1, 0, 1, 0}, {false, false, true, true}},
      {"disables from the second disable on",
       {type, "enabled", 0, 2},
       {0, 1, 0, 1, 0},
       {false, false, true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Lifts the previous case's refusal, which would otherwise act together with the new one.
    chain.setRefused(2, type, false);
    chain.addRefusal(2, c.refusal);
    for (std::size_t k = 0; k < c.enables.size(); ++k) {
      SCOPED_TRACE("request " + std::to_string(k));
      // Motor state carries over from one request and case to the next, so a refused request is
      // compared with the state just before it, not with a fixed value.
      const bool before = motorEnabled();
      SetMotorChannelEnable enable;
      enable.payload.motorChannel = 1;
      enable.payload.enabled = c.enables[k];
      const auto answer = client.exchange(enable, 2, static_cast<std::uint8_t>(k));
      ASSERT_NE(answer, nullptr);
      if (c.refused[k]) {
        ASSERT_NE(dynamic_cast<NACK*>(answer.get()), nullptr);
        EXPECT_EQ(headerValue(static_cast<NACK&>(*answer).payload.nackCode), 4);
        EXPECT_EQ(motorEnabled(), before) << "not carried out";
      } else {
        EXPECT_NE(dynamic_cast<ACK*>(answer.get()), nullptr);
        EXPECT_EQ(motorEnabled(), c.enables[k] != 0) << "carried out";
      }
    }
  }
  // Other types stay untouched, and setRefused(false) lifts every refusal of the type.
  KeepAlive keepAlive;
  EXPECT_NE(dynamic_cast<ACK*>(client.exchange(keepAlive, 2, 9).get()), nullptr);
  chain.setRefused(2, type, false);
  SetMotorChannelEnable disable;
  EXPECT_NE(dynamic_cast<ACK*>(client.exchange(disable, 2, 10).get()), nullptr);
  // A misspelt field name is rejected when the refusal is added, rather than becoming a refusal
  // that never matches.
  EXPECT_THROW(chain.addRefusal(2, {type, "enable"}), std::invalid_argument) << "it is `enabled`";
}

TEST_F(ChainTest, PulledCableHangsUpTheClient) {
  chain.pullCable();
  EXPECT_TRUE(chain.cablePulled());

  // poll() reports POLLHUP whether or not it is asked for, so POLLIN is enough here.
  pollfd fd{client.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&fd, 1, 1000), 1);
  EXPECT_NE(fd.revents & POLLHUP, 0);
  char byte = 0;
  // Either end of file (0) or an error (-1) is a valid sign of the hang-up; what must not come is
  // data.
  EXPECT_LE(::read(client.fd(), &byte, 1), 0);
  EXPECT_LT(::open(chain.ptyPath().c_str(), O_RDWR | O_NOCTTY), 0);
}

// The fixture's client stays open while others come and go; the last exchange shows that their
// closing did not hang up the line for it.
TEST_F(ChainTest, PortCanBeClosedAndOpenedAgain) {
  for (int round = 0; round < 3; ++round) {
    PtyClient again(chain.ptyPath());
    KeepAlive keepAlive;
    EXPECT_NE(again.exchange(keepAlive, 2, static_cast<std::uint8_t>(round)), nullptr);
  }
  KeepAlive keepAlive;
  EXPECT_NE(client.exchange(keepAlive, 5, 9), nullptr);
}

// A client opens the slave exclusively (flock, then TIOCEXCL). One killed outright never
// clears TIOCEXCL, and the chain's own slave descriptor keeps the terminal alive: without
// the chain lifting it, every later opener but root would be refused.
TEST(ChainExclusivity, ExclusivityWithoutALockHolderIsLiftedAndWithOneIsKept) {
  SimulatedChain chain({hubConfig(2, 1)});
  const auto exclusive = [&chain] {
    const int fd = ::open(chain.ptyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Stays -1 if the open is refused and the ioctl fails with it, so a refusal counts as
    // exclusive. Root can open the terminal all the same, and then the ioctl gives the real flag.
    int state = -1;
    ::ioctl(fd, TIOCGEXCL, &state);
    ::close(fd);
    return state != 0;
  };
  // Polls every 10 ms for up to 5 s and returns the state as it finally is, not whether the wait
  // succeeded: waitedWhether(false) gives false when the exclusivity was lifted.
  const auto waitedWhether = [&](bool wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (exclusive() != wanted && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return exclusive();
  };
  {
    // A living client: its lock, then TIOCEXCL.
    const int fd = ::open(chain.ptyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
    std::this_thread::sleep_for(300ms);  // several of the chain's looks
    EXPECT_TRUE(exclusive()) << "lifted under a living holder";
    // It dies: the descriptor closes, the lock goes, TIOCEXCL stays.
    ::close(fd);
  }
  EXPECT_FALSE(waitedWhether(false)) << "the dead client's TIOCEXCL was never lifted";
  KeepAlive keepAlive;
  EXPECT_NE(PtyClient(chain.ptyPath()).exchange(keepAlive, 2, 1), nullptr);
}

// withHub() works on the live state in both directions: a command's effect is visible there, and
// an edit made there shows in the next answer. "edited" has 6 characters, hence the length. An
// address without a hub throws instead of being ignored.
TEST_F(ChainTest, WithHubReadsAndChangesTheStateBehindTheAnswers) {
  SetModuleLEDColor color;
  color.payload.redPower = 10;
  color.payload.greenPower = 20;
  color.payload.bluePower = 30;
  ASSERT_NE(client.exchange(color, 5, 1), nullptr);
  chain.withHub(5, [](SimulatedHub& hub) {
    EXPECT_EQ(hub.state().module.ledColor, (std::array<std::uint8_t, 3>{10, 20, 30}));
    hub.state().module.version = "edited";
  });

  ReadVersionString read;
  const auto answer = client.exchange(read, 5, 2);
  const auto* version = dynamic_cast<ReadVersionString_RSP*>(answer.get());
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(headerValue(version->payload.length), 6);
  EXPECT_THROW(chain.withHub(9, [](SimulatedHub&) {}), std::out_of_range);
  EXPECT_THROW(chain.setSilent(9, true), std::out_of_range);
}

TEST(ChainLog, WritesOneJsonLinePerReceivedPacket) {
  // Declared outside the block because the chain writes to it; the block ends the chain before the
  // lines are read, so no record can still be on its way.
  std::ostringstream lines;
  {
    SimulatedChain chain({hubConfig(2, 1)}, ChainOptions{.jsonLog = &lines});
    PtyClient client(chain.ptyPath());
    KeepAlive keepAlive;
    ASSERT_NE(client.exchange(keepAlive, 2, 0), nullptr);
    Discovery discovery;
    ASSERT_NE(client.exchange(discovery, 255, 1), nullptr);
  }
  std::istringstream in(lines.str());
  std::string line;
  std::vector<nlohmann::json> records;
  while (std::getline(in, line)) records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 2u);
  // Two frame bytes, the length 0x000B low byte first, destination 2, source 0, message number 0,
  // refNum 0, the type low byte first, then the checksum: the low byte of the sum of the preceding
  // bytes, here 0x127, so 27.
  EXPECT_EQ(records[0]["bytes"], "51 46 0B 00 02 00 00 00 04 7F 27");
  EXPECT_EQ(records[0]["name"], "KeepAlive");
  EXPECT_EQ(records[0]["destination"], 2);
  EXPECT_EQ(records[0]["checksumOk"], true);
  EXPECT_TRUE(records[0]["t"].is_number());
  EXPECT_EQ(records[1]["bytes"], "51 46 0B 00 FF 00 01 00 0F 7F 30");
  EXPECT_EQ(records[1]["name"], "Discovery");
}

// Refused at construction: a chain without hubs, address 0, to which the hubs send their answers,
// the broadcast address 255, and a version string of 41 characters. The last config keeps its
// default address, so that its version is the only thing set.
TEST(ChainConfiguration, RejectsImpossibleChains) {
  HubConfig longVersion;
  longVersion.version = std::string(41, 'x');
  const std::vector<std::vector<HubConfig>> chains = {
      {}, {hubConfig(0, 1)}, {hubConfig(255, 1)}, {longVersion}};
  for (const auto& hubs : chains) {
    EXPECT_THROW(SimulatedChain{hubs}, std::invalid_argument);
  }
}

}  // namespace
}  // namespace nuv::sim
