// The exchange engine against the simulated hub chain over a real pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <thread>

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "sim/SimulatedChain.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;

// Sets only the address and the parent; everything else in the configuration keeps its default.
sim::HubConfig hubAt(std::uint8_t address, std::uint8_t parent) {
  sim::HubConfig hub;
  hub.address = address;
  hub.parent = parent;
  return hub;
}

class LinkOverPty : public testing::Test {
 protected:
  LinkOverPty() : chain({hubAt(2, 1), hubAt(5, 0)}) {
    comm.setFixedPort(chain.ptyPath());
    comm.openActivePort();
  }

  std::vector<sim::WireRecord> received(std::string_view name) const {
    std::vector<sim::WireRecord> records;
    for (auto& record : chain.wireLog()) {
      if (record.name == name) records.push_back(record);
    }
    return records;
  }

  // The chain is declared before the engine, so its pseudo-terminal exists before the port is
  // opened and is destroyed only after the engine is gone.
  sim::SimulatedChain chain;
  NUVcomm comm;
};

TEST_F(LinkOverPty, DiscoveryFindsEveryHubInChainOrder) {
  ASSERT_TRUE(comm.isOpen());
  Discovery discovery;
  const auto result = comm.sendAndReceive(discovery, NUVcomm::kBroadcast);
  ASSERT_EQ(result.packets().size(), 2u);
  const auto& first = dynamic_cast<const Discovery_RSP&>(*result.packets()[0]);
  const auto& second = dynamic_cast<const Discovery_RSP&>(*result.packets()[1]);
  EXPECT_EQ(first.header.source, 2);
  EXPECT_EQ(first.payload.parent, 1);
  EXPECT_EQ(second.header.source, 5);
  EXPECT_EQ(second.payload.parent, 0);
  // One request was enough: with both answers intact, the engine does not ask a second time.
  EXPECT_EQ(received("Discovery").size(), 1u);
}

TEST_F(LinkOverPty, KeepAliveIsAcknowledged) {
  const auto result = comm.keepAlive(5);
  ASSERT_NE(result.as<ACK>(), nullptr);
  EXPECT_EQ(result.packet()->header.source, 5);
  const auto log = received("KeepAlive");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].destination, 5);
}

// Four transmissions are the first one and three repeats, after which the engine gives up.
TEST_F(LinkOverPty, SilentHubGetsFourTransmissions) {
  chain.setSilent(2, true);
  EXPECT_TRUE(comm.keepAlive(2).isSilence());
  const auto log = received("KeepAlive");
  ASSERT_EQ(log.size(), 4u);
  // Each repeat carries a new message number, 0 to 3, in byte 6 of the packet. That lets an answer
  // be matched to the transmission it belongs to.
  for (std::size_t k = 0; k < log.size(); ++k) EXPECT_EQ(log[k].bytes[6], k) << "message number";
  EXPECT_TRUE(comm.isOpen());
}

TEST_F(LinkOverPty, FaultyLineStillDeliversTheRightAnswer) {
  chain.setNoiseBetweenPackets(true);
  chain.setAnswerDelay(5, 1200ms);  // the first answer comes after the retransmission
  const auto late = comm.keepAlive(5);
  ASSERT_NE(late.as<ACK>(), nullptr);
  chain.setAnswerDelay(5, 0ms);
  // The answer to the retransmission is not taken for the next exchange's answer.
  GetADC request;
  // The hub acknowledged both keep-alives, so one ACK can still be on its way when this request
  // goes out. Had the engine taken it for the answer, as<GetADC_RSP>() would be null.
  const auto adc = comm.sendAndReceive(request, 5);
  EXPECT_NE(adc.as<GetADC_RSP>(), nullptr);
}

TEST_F(LinkOverPty, CorruptAnswersAreReportedAndGiveNoAnswer) {
  chain.setCorruptChecksums(2, true);
  std::string diagnostics;
  comm.setDiagnostics([&](const std::string& line) { diagnostics += line + "\n"; });
  // A damaged answer counts as none, so the caller sees silence; only the diagnostics tell it from
  // a hub that sent nothing.
  EXPECT_TRUE(comm.keepAlive(2).isSilence());
  EXPECT_NE(diagnostics.find("Invalid ChkSum:  "), std::string::npos);
}

TEST_F(LinkOverPty, PulledCableClosesThePort) {
  chain.pullCable();
  const auto result = comm.keepAlive(2);
  EXPECT_TRUE(result.isSerialFault());
  EXPECT_FALSE(comm.isOpen());
  // The second call finds the port already closed and has to report the same fault, not silence.
  EXPECT_TRUE(comm.keepAlive(2).isSerialFault());
}

TEST_F(LinkOverPty, AnEmergencyStopFromAnotherThreadEndsAPause) {
  comm.guardHubs({2, 5});
  // The pause is under way once the guard's keep-alives reach the hubs.
  auto pause = std::async(std::launch::async, [this] { return comm.pause(30s); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (received("KeepAlive").size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(received("KeepAlive").size(), 2u) << "the pause sent no keep-alive";
  comm.cancelExchanges();
  // Waiting for the keep-alives takes at most about 10 s and this wait another 10 s. Together they
  // stay below the 30 s of the pause, so it cannot be ready merely because its time ran out.
  ASSERT_EQ(pause.wait_for(10s), std::future_status::ready) << "the pause went on";
  EXPECT_EQ(pause.get(), NUVcomm::PauseEnd::Cancelled);
}

TEST_F(LinkOverPty, AddressChangeTakesEffect) {
  comm.setNewModuleAddress(5, 9);
  // The hub must answer at 9 straight away, without the port being opened again.
  EXPECT_NE(comm.keepAlive(9).as<ACK>(), nullptr);
  EXPECT_EQ(comm.getModuleStatus(9), 0);
}

}  // namespace
}  // namespace nuv

namespace nuv {
namespace {

// The chain of a lossy bus: three hubs whose answers get lost or collide.
class LossyBus : public testing::Test {
 protected:
  // The tests below depend on which answers chance removes, so another seed or rate can change
  // their results.
  LossyBus() : chain({hubAt(2, 1), hubAt(5, 0), hubAt(7, 0)}, {.seed = 7}) {
    comm.setFixedPort(chain.ptyPath());
    comm.openActivePort();
    comm.setDiagnostics([](const std::string&) {});
  }

  sim::SimulatedChain chain;
  NUVcomm comm;
};

TEST_F(LossyBus, LostAnswersAreRecoveredByRetransmission) {
  chain.setAnswerLoss(0.3);
  int answered = 0;
  // At a loss of 0.3, four independent tries all fail with a chance of 0.3^4, about 0.008. Over 20
  // exchanges that would happen in roughly one run in seven, so 20 answers out of 20 rest on the
  // fixed seed.
  for (int k = 0; k < 20; ++k) answered += comm.keepAlive(5).as<ACK>() != nullptr ? 1 : 0;
  EXPECT_EQ(answered, 20);
  const HubLinkHealth& health = comm.linkHealth().at(5);
  EXPECT_GT(health.retransmissions, 0u);
  // A lost answer that a repeat makes good counts as a retransmission only, not as an exchange
  // without an answer.
  EXPECT_EQ(health.noAnswers, 0u);
  EXPECT_TRUE(health.answering);
}

TEST_F(LossyBus, DiscoveryAsksAgainWhenAnswersCollide) {
  chain.setCollisions(0.5);
  Discovery discovery;
  const auto result = comm.sendAndReceive(discovery, NUVcomm::kBroadcast);
  std::vector<int> found;
  for (const auto& answer : result.packets()) found.push_back(answer->header.source.toInt());
  // Answers from several rounds need not come in chain order, hence the sort. Comparing the whole
  // list also shows that a hub heard in two rounds appears only once.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int>{2, 5, 7}));
  EXPECT_GT(result.transmissions(), 1) << "a collision broke an answer: one more round";
}

// The bridge's serial number is that of the port the engine opened, from a fresh listing;
// none for a port the listing does not know, or when nothing can be listed.
TEST(BridgeSerial, IsThatOfTheOpenedPortAmongThoseListed) {
  sim::SimulatedChain chain({hubAt(2, 1)});
  struct Case {
    const char* what;
    NUVComPorts::PortSource ports;
    std::string serial;
  };
  const std::string pty = chain.ptyPath();
  const Case cases[] = {
      {"listed",
       [pty] {
         // The opened port is second in the list, so taking the first entry would give "A10" and
         // fail. The next case has the same serial number under another path and must give none.
         return std::vector<comPort>{{"A10", "/dev/ttyS9"}, {"DQ0042", pty}};
       },
       "DQ0042"},
      {"not listed",
       [] {
         return std::vector<comPort>{{"DQ0042", "/dev/ttyUSB7"}};
       },
       ""},
      {"no listing", []() -> std::vector<comPort> { throw std::runtime_error("no udev"); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NUVcomm comm(nullptr, NUVComPorts(c.ports));
    EXPECT_EQ(comm.bridgeSerial(), "") << "no port opened yet";
    comm.setFixedPort(pty);
    comm.openActivePort();
    // The port opens in all three cases, even when the listing throws: a fixed port does not
    // depend on being listed.
    ASSERT_TRUE(comm.isOpen());
    EXPECT_EQ(comm.bridgeSerial(), c.serial);
  }
}

}  // namespace
}  // namespace nuv
