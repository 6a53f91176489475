// Requests sent back to back and their answers collected together, against scripted hubs
// on a virtual clock.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "link/NUVcomm.h"
#include "protocol/NUVmessages.h"
#include "tests/support/HubPackets.h"
#include "tests/support/ScriptedLine.h"

namespace nuv {
namespace {

using namespace std::chrono_literals;
using test::answerBytes;
using test::Bytes;
using test::msgNumOf;
using test::ScriptedLine;

constexpr std::size_t kDestinationOffset = 4;

class SendEachOnce : public testing::Test {
 protected:
  SendEachOnce() {
    auto owned = std::make_unique<ScriptedLine>();
    line = owned.get();
    comm = std::make_unique<NUVcomm>(std::move(owned));
    comm->setDiagnostics([this](const std::string& text) { diagnostics.push_back(text); });
  }

  // A motor disable to each of `hubs`, in order.
  std::vector<ExchangeResult> disableMotorOf(const std::vector<std::uint8_t>& hubs) {
    packets.clear();
    std::vector<NUVcomm::Request> requests;
    for (const auto hub : hubs) {
      auto& packet = packets.emplace_back(std::make_unique<SetMotorChannelEnable>());
      requests.push_back({packet.get(), hub});
    }
    return comm->sendEachOnce(requests);
  }

  ScriptedLine* line;
  std::unique_ptr<NUVcomm> comm;
  std::vector<std::unique_ptr<NUVPacket>> packets;
  std::vector<std::string> diagnostics;
};

TEST_F(SendEachOnce, EveryRequestGoesOutBeforeAnyAnswerAndGetsItsOwn) {
  // Hub 3 answers first, hub 2 later, hub 4 never; and hub 2 answers its second request
  // with a NACK. A stray ACK from hub 2, to a message number not sent, confirms nothing.
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    const int hub = w.at(kDestinationOffset);
    if (hub == 4) return;
    if (hub == 2 && msgNumOf(w) == 3) {
      NACK nack;
      l.deliver(answerBytes(nack, hub, msgNumOf(w)), 20ms);
      return;
    }
    ACK ack;
    l.deliver(answerBytes(ack, hub, msgNumOf(w)), hub == 2 ? 30ms : 5ms);
    if (hub == 3) l.deliver(answerBytes(ack, 2, 200), 1ms);
  });
  const auto results = disableMotorOf({2, 3, 4, 2});

  ASSERT_EQ(results.size(), 4u);
  for (const auto& written : line->written()) EXPECT_EQ(written.at, line->start());
  EXPECT_EQ(line->written().size(), 4u) << "nothing is retransmitted";
  ASSERT_NE(results[0].as<ACK>(), nullptr);
  EXPECT_EQ(results[0].packet()->header.source, 2);
  ASSERT_NE(results[1].as<ACK>(), nullptr);
  EXPECT_EQ(results[1].packet()->header.source, 3);
  EXPECT_TRUE(results[2].isSilence());
  ASSERT_NE(results[3].as<NACK>(), nullptr);
  EXPECT_EQ(NUVcomm::outcomeOf(results[3]).answerType, NACK::kType);

  EXPECT_TRUE(comm->isAnswering(2));
  EXPECT_FALSE(comm->isAnswering(4));
  EXPECT_EQ(comm->linkHealth().at(2).exchanges, 2u);
  EXPECT_EQ(comm->linkHealth().at(2).droppedAnswers, 1u);
  EXPECT_EQ(comm->linkHealth().at(4).noAnswers, 1u);
  EXPECT_LE(line->now() - line->start(), comm->policy().answerWait + 1ms);
}

TEST_F(SendEachOnce, AnswersThatAllCameEndTheWaitAtOnce) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    ACK ack;
    l.deliver(answerBytes(ack, w.at(kDestinationOffset), msgNumOf(w)), 2ms);
  });
  const auto results = disableMotorOf({2, 5});
  for (const auto& result : results) EXPECT_NE(result.as<ACK>(), nullptr);
  EXPECT_LT(line->now() - line->start(), 10ms);
}

TEST_F(SendEachOnce, BytesThatKeepComingDoNotHoldTheWaitOpen) {
  // A noisy line: a stray byte every 10 ms for 3 s, and no answer among them.
  line->setHub([](ScriptedLine& l, const Bytes&) {
    for (int k = 1; k <= 300; ++k) l.deliver({0x00}, k * 10ms);
  });
  const auto results = disableMotorOf({2});
  EXPECT_TRUE(results.front().isSilence());
  EXPECT_LE(line->now() - line->start(), comm->policy().answerWait + NUVcomm::kByteGap);
}

TEST_F(SendEachOnce, CancelledOrAFailingPortEndsEveryRequest) {
  comm->cancelExchanges();
  for (const auto& result : disableMotorOf({2, 3})) EXPECT_TRUE(result.isCancelled());
  EXPECT_TRUE(line->written().empty());
  comm->resumeExchanges();

  line->failNextOperation();
  for (const auto& result : disableMotorOf({2, 3})) EXPECT_TRUE(result.isSerialFault());
  EXPECT_FALSE(comm->isOpen());
}

TEST_F(SendEachOnce, TakesNoBroadcastNorDiscovery) {
  EXPECT_THROW(disableMotorOf({NUVcomm::kBroadcast}), std::invalid_argument);
  Discovery discovery;
  const NUVcomm::Request request{&discovery, 2};
  EXPECT_THROW(comm->sendEachOnce({&request, 1}), std::invalid_argument);
}

}  // namespace
}  // namespace nuv
