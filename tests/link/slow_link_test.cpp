// The exchange engine on a slow link (a hub served on the network): its waits stretch to
// the round trip it measures, so answering hubs are neither retransmitted to nor given up
// on, and no late answer turns up in a later exchange.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "tests/support/HubPackets.h"
#include "tests/support/ScriptedLine.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::answerBytes;
using test::Bytes;
using test::msgNumOf;
using test::ScriptedLine;
using testing::HasSubstr;

constexpr std::size_t kDestinationOffset = 4;

// Hubs 2 and 3 ACK every packet one round trip after it was written.
class SlowLinkTest : public testing::TestWithParam<milliseconds> {
 protected:
  SlowLinkTest() {
    auto owned = std::make_unique<ScriptedLine>();
    line = owned.get();
    comm = std::make_unique<NUVcomm>(std::move(owned));
    comm->setDiagnostics([this](const std::string& text) { diagnostics.push_back(text); });
    line->setHub([this](ScriptedLine& l, const Bytes& written) {
      const int destination = written.at(kDestinationOffset);
      if (destination != 2 && destination != 3) return;
      ACK ack;
      l.deliver(answerBytes(ack, destination, msgNumOf(written)), roundTrip());
    });
  }

  [[nodiscard]] static milliseconds roundTrip() { return GetParam(); }

  ExchangeResult ledColour(std::uint8_t hub) {
    SetModuleLEDColor colour;
    return comm->sendAndReceive(colour, hub);
  }

  // A few exchanges at the default wait, which lets the engine measure the link.
  void measureTheLink() {
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(ledColour(2).packet() != nullptr);
  }

  ScriptedLine* line;
  std::unique_ptr<NUVcomm> comm;
  std::vector<std::string> diagnostics;
};

TEST_P(SlowLinkTest, AShortWaitStillGetsTheAnswerOfAnAnsweringHub) {
  measureTheLink();
  ASSERT_TRUE(comm->linkRoundTrip().has_value());
  EXPECT_GE(*comm->linkRoundTrip(), roundTrip());

  // The emergency stop's quick round: one transmission, a short wait.
  const NUVcomm::PolicyScope quick(*comm, {.transmissions = 1, .answerWait = 100ms});
  const auto result = ledColour(3);
  EXPECT_TRUE(result.packet() != nullptr)
      << "hub 3 answered after " << roundTrip().count() << " ms";
  EXPECT_EQ(result.transmissions(), 1);
  const auto& health = comm->linkHealth().at(3);
  EXPECT_EQ(health.stretchedWaits, roundTrip() * 2 + 20ms > 100ms ? 1u : 0u);
  EXPECT_EQ(health.retransmissions, 0u);
}

TEST_P(SlowLinkTest, GuardedHubsKeepAliveWithoutLateAnswersOrRetransmissions) {
  measureTheLink();
  comm->guardHubs({2, 3}, 200ms);
  for (int n = 0; n < 20; ++n) {
    EXPECT_TRUE(ledColour(2).packet() != nullptr);
    EXPECT_EQ(comm->pause(150ms), NUVcomm::PauseEnd::Elapsed);
  }
  EXPECT_TRUE(ledColour(3).packet() != nullptr);
  for (const auto& [hub, health] : comm->linkHealth()) {
    EXPECT_EQ(health.retransmissions, 0u) << "hub " << int(hub);
    EXPECT_EQ(health.droppedAnswers, 0u) << "hub " << int(hub);
    EXPECT_EQ(health.noAnswers, 0u) << "hub " << int(hub);
  }
  EXPECT_THAT(diagnostics, testing::Not(testing::Contains(HasSubstr("Dropped unexpected answer"))));
}

INSTANTIATE_TEST_SUITE_P(RoundTrips, SlowLinkTest, testing::Values(1ms, 20ms, 50ms, 150ms, 300ms),
                         [](const auto& info) {
                           return std::to_string(info.param.count()) + "ms";
                         });

TEST(SlowLinkMeasure, AFreshPortForgetsTheOldLinksRoundTrip) {
  auto owned = std::make_unique<ScriptedLine>();
  auto* line = owned.get();
  NUVcomm comm(std::move(owned));
  comm.setDiagnostics(nullptr);
  line->setHub([](ScriptedLine& l, const Bytes& written) {
    ACK ack;
    l.deliver(answerBytes(ack, 2, msgNumOf(written)), 150ms);
  });
  comm.setFixedPort("tcp://127.0.0.1:2000");
  comm.openActivePort();
  SetModuleLEDColor colour;
  ASSERT_TRUE(comm.sendAndReceive(colour, 2).packet() != nullptr);
  EXPECT_EQ(comm.stretchedWait(50ms), 2 * *comm.linkRoundTrip() / 1ms * 1ms + 20ms);
  comm.closeActivePort();
  comm.openActivePort();
  EXPECT_FALSE(comm.linkRoundTrip().has_value());
  EXPECT_EQ(comm.stretchedWait(50ms), 50ms);
}

}  // namespace
}  // namespace nuv
