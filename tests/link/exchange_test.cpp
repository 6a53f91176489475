#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using testing::HasSubstr;

Bytes ackTo(const Bytes& written, int source = 2) {
  ACK ack;
  return answerBytes(ack, source, msgNumOf(written));
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes withBadChecksum(Bytes packet) {
  packet.back() ^= 0x5A;
  return packet;
}

class Exchange : public testing::Test {
 protected:
  Exchange() {
    auto owned = std::make_unique<ScriptedLine>();
    line = owned.get();
    comm = std::make_unique<NUVcomm>(std::move(owned));
    comm->setDiagnostics([this](const std::string& line) { diagnostics += line + "\n"; });
  }

  ExchangeResult keepAlive(int destination = 2) {
    KeepAlive message;
    return comm->sendAndReceive(message, static_cast<std::uint8_t>(destination));
  }

  std::vector<int> writtenNumbers() const {
    std::vector<int> numbers;
    for (const auto& w : line->written()) numbers.push_back(msgNumOf(w.bytes));
    return numbers;
  }

  ScriptedLine* line;
  std::unique_ptr<NUVcomm> comm;
  // The engine's diagnostic lines, each ended by a line break as printing them would.
  std::string diagnostics;
};

TEST_F(Exchange, ImmediateAnswerEndsTheExchangeAtOnce) {
  line->setHub([](ScriptedLine& l, const Bytes& w) { l.deliver(ackTo(w), 1ms); });
  const auto result = keepAlive();
  ASSERT_NE(result.as<ACK>(), nullptr);
  EXPECT_EQ(result.packet()->header.source, 2);
  EXPECT_EQ(writtenNumbers(), std::vector<int>{0});
  EXPECT_EQ(line->written()[0].bytes,
            (Bytes{0x51, 0x46, 0x0B, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x7F, 0x27}));
  EXPECT_LT(line->now() - line->start(), 5ms);
}

TEST_F(Exchange, RemembersHowTheLastExchangeEnded) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    NACK nack;
    l.deliver(answerBytes(nack, 2, msgNumOf(w)));
  });
  keepAlive();
  EXPECT_EQ(comm->lastOutcome().kind, ExchangeResult::Kind::Answer);
  EXPECT_EQ(comm->lastOutcome().answerType, NACK::kType);
  line->setHub(nullptr);
  keepAlive();
  EXPECT_EQ(comm->lastOutcome().kind, ExchangeResult::Kind::Silence);
}

TEST_F(Exchange, SilentHubGetsFourTransmissionsThenSilence) {
  const auto result = keepAlive();
  EXPECT_TRUE(result.isSilence());
  EXPECT_EQ(writtenNumbers(), (std::vector<int>{0, 1, 2, 3}));
  const auto& w = line->written();
  for (std::size_t k = 1; k < w.size(); ++k) EXPECT_EQ(w[k].at - w[k - 1].at, 1000ms);
  EXPECT_EQ(line->now() - line->start(), 4000ms);
}

TEST_F(Exchange, FindsTheAnswerBehindNoiseAndImpossibleFrames) {
  struct Case {
    const char* what;
    Bytes before;
  };
  const Case cases[] = {
      {"noise", {0x00, 0x13, 0x51, 0x00, 0x46, 0xFF}},
      {"declared length 300", {0x51, 0x46, 0x2C, 0x01, 0x02, 0x00}},
      {"second length byte opens the next frame", {0x51, 0x46, 0x2C}},  // next byte is 0x51
      {"declared length below a header", {0x51, 0x46, 0x03, 0x00}},
      {"false frame declaring more than arrives", {0x51, 0x46, 0x20, 0x00}},
      {"false frame whose length bytes open the answer", {0x51, 0x46}},
  };
  for (const auto& c : cases) {
    line->setHub([&](ScriptedLine& l, const Bytes& w) { l.deliver(concat({c.before, ackTo(w)})); });
    EXPECT_NE(keepAlive().as<ACK>(), nullptr) << c.what;
  }
}

TEST_F(Exchange, BadChecksumIsReportedAndAGoodPacketInTheSameBurstTaken) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    l.deliver(concat({withBadChecksum(ackTo(w)), ackTo(w)}));
  });
  diagnostics.clear();
  const auto result = keepAlive();
  const std::string out = diagnostics;
  EXPECT_NE(result.as<ACK>(), nullptr);
  // ACK from hub 2 sums to 0x27 + 0x01 = ... ; the corrupted byte is 0x5A off.
  const Bytes good = ackTo(line->written()[0].bytes);
  const int computed = good.back();
  const int received = computed ^ 0x5A;
  EXPECT_EQ(out, "Invalid ChkSum:  " + std::to_string(received) +
                     " == " + std::to_string(computed) + "\n");
}

TEST_F(Exchange, OnlyCorruptBytesEndTheExchangeWithoutRetransmitting) {
  line->setHub([](ScriptedLine& l, const Bytes& w) { l.deliver(withBadChecksum(ackTo(w))); });
  EXPECT_TRUE(keepAlive().isSilence());
  EXPECT_EQ(line->written().size(), 1u);
}

TEST_F(Exchange, StaleBytesAreEmptiedBeforeTheFirstTransmission) {
  // A late answer of an earlier exchange sits in the input already.
  GetADC_RSP stale;
  stale.payload.adcValue = 1234;
  line->deliver(answerBytes(stale, 2, 0));
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    GetADC_RSP fresh;
    fresh.payload.adcValue = 42;
    l.deliver(answerBytes(fresh, 2, msgNumOf(w)), 2ms);
  });
  GetADC request;
  const auto result = comm->sendAndReceive(request, 2);
  ASSERT_NE(result.as<GetADC_RSP>(), nullptr);
  EXPECT_EQ(result.as<GetADC_RSP>()->payload.adcValue, 42);
}

TEST_F(Exchange, AnswersToOtherMessagesAreDroppedAndTheRightOneTaken) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    ACK wrongNumber;
    GetADC_RSP wrongType;
    l.deliver(concat({answerBytes(wrongNumber, 2, msgNumOf(w) + 7),
                      answerBytes(wrongType, 2, msgNumOf(w))}),
              1ms);
    l.deliver(ackTo(w), 300ms);
  });
  diagnostics.clear();
  const auto result = keepAlive();
  const std::string out = diagnostics;
  EXPECT_NE(result.as<ACK>(), nullptr);
  EXPECT_THAT(out, HasSubstr("Dropped unexpected answer: ACK (refNum 7) from hub 2 to KeepAlive "
                             "to hub 2\n"));
  EXPECT_THAT(out, HasSubstr("Dropped unexpected answer: GetADC_RSP (refNum 0)"));
  EXPECT_EQ(line->written().size(), 1u);
}

TEST_F(Exchange, NackIsAnAnswer) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    NACK nack;
    nack.payload.nackCode = 9;
    l.deliver(answerBytes(nack, 2, msgNumOf(w)));
  });
  GetADC request;
  const auto result = comm->sendAndReceive(request, 2);
  ASSERT_NE(result.as<NACK>(), nullptr);
  try {
    result.expect<GetADC_RSP>("GetADC to hub 2");
    FAIL() << "expected LinkError";
  } catch (const LinkError& error) {
    EXPECT_EQ(error.reason(), LinkError::Reason::UnexpectedAnswer);
    EXPECT_STREQ(error.what(), "GetADC to hub 2 was answered by NACK (code 9)");
  }
}

TEST_F(Exchange, LateAnswerToTheFirstTransmissionIsTakenAndItsTwinIgnoredLater) {
  // The hub answers every transmission 1.2 s late.
  line->setHub([](ScriptedLine& l, const Bytes& w) { l.deliver(ackTo(w), 1200ms); });
  const auto first = keepAlive();
  ASSERT_NE(first.as<ACK>(), nullptr);
  EXPECT_EQ(first.packet()->header.refNum, 0);
  EXPECT_EQ(writtenNumbers(), (std::vector<int>{0, 1}));

  // The answer to retransmission 1 arrives during the next exchange; it must not be
  // taken as that exchange's answer.
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    GetADC_RSP answer;
    answer.payload.adcValue = 7;
    l.deliver(answerBytes(answer, 2, msgNumOf(w)), 1500ms);
  });
  diagnostics.clear();
  GetADC request;
  const auto second = comm->sendAndReceive(request, 2);
  const std::string out = diagnostics;
  ASSERT_NE(second.as<GetADC_RSP>(), nullptr);
  EXPECT_EQ(second.as<GetADC_RSP>()->payload.adcValue, 7);
  EXPECT_THAT(out, HasSubstr("Dropped unexpected answer: ACK (refNum 1) from hub 2 to GetADC"));
}

TEST_F(Exchange, ALateAnswerToAnEarlierExchangeConfirmsNothingOfTheNextOne) {
  // The first exchange's answer to its first transmission comes after the retransmission
  // went out, and the answer to the retransmission later still, while the next exchange of
  // the same type waits for a hub that has stopped answering.
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    l.deliver(ackTo(w), msgNumOf(w) == 0 ? 1200ms : 2500ms);
  });
  ASSERT_NE(keepAlive().as<ACK>(), nullptr);
  line->setHub([](ScriptedLine&, const Bytes&) {});
  diagnostics.clear();
  const auto second = keepAlive();
  const std::string out = diagnostics;
  EXPECT_TRUE(second.isSilence()) << "the stale answer passed for the silent hub's";
  EXPECT_THAT(out, HasSubstr("Dropped unexpected answer: ACK"));
}

TEST_F(Exchange, AnswerSplitByALongGapIsDropped) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    const Bytes ack = ackTo(w);
    if (msgNumOf(w) == 0) {
      l.deliver(Bytes(ack.begin(), ack.begin() + 5));
      l.deliver(Bytes(ack.begin() + 5, ack.end()), 40ms);
    } else {
      l.deliver(ack);
    }
  });
  EXPECT_TRUE(keepAlive().isSilence());
  // A gap within the limit is fine.
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    const Bytes ack = ackTo(w);
    l.deliver(Bytes(ack.begin(), ack.begin() + 5));
    l.deliver(Bytes(ack.begin() + 5, ack.end()), 20ms);
  });
  EXPECT_NE(keepAlive().as<ACK>(), nullptr);
}

TEST_F(Exchange, LongestResponseIsAccepted) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    GetBulkInputData_RSP bulk;
    bulk.payload.motor1Velocity = 0xFFFE;
    l.deliver(answerBytes(bulk, 2, msgNumOf(w)));
  });
  GetBulkInputData request;
  const auto result = comm->sendAndReceive(request, 2);
  ASSERT_NE(result.as<GetBulkInputData_RSP>(), nullptr);
  EXPECT_EQ(result.as<GetBulkInputData_RSP>()->header.length, 152);
  EXPECT_EQ(result.as<GetBulkInputData_RSP>()->payload.motor1Velocity, 0xFFFE);
}

TEST_F(Exchange, UndecodablePacketsAreDroppedWithALine) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    Bytes unknown{0x51, 0x46, 11, 0, 0, 2, 0, 0, 0x34, 0x12};
    unknown.push_back(checksum(unknown));
    Bytes shortStatus{0x51, 0x46, 12,   0,   0, 2, static_cast<std::uint8_t>(msgNumOf(w)),
                      0,    0x03, 0xFF, 0x01};
    shortStatus.push_back(checksum(shortStatus));
    l.deliver(concat({unknown, shortStatus, ackTo(w)}));
  });
  diagnostics.clear();
  const auto result = keepAlive();
  const std::string out = diagnostics;
  EXPECT_NE(result.as<ACK>(), nullptr);
  EXPECT_THAT(out, HasSubstr("Dropped undecodable packet: unknown packet type 4660\n"));
  EXPECT_THAT(out, HasSubstr("Dropped undecodable packet: GetModuleStatus_RSP payload ends"));
}

TEST_F(Exchange, DiscoveryGathersEveryHubInOrder) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    Discovery_RSP first;
    first.payload.parent = 1;
    Discovery_RSP second;
    l.deliver(answerBytes(first, 2, msgNumOf(w)), 5ms);
    l.deliver(answerBytes(second, 5, msgNumOf(w)), 1500ms);
  });
  Discovery discovery;
  const auto result = comm->sendAndReceive(discovery, NUVcomm::kBroadcast);
  ASSERT_EQ(result.kind(), ExchangeResult::Kind::Answers);
  ASSERT_EQ(result.packets().size(), 2u);
  EXPECT_EQ(result.packets()[0]->header.source, 2);
  EXPECT_EQ(result.packets()[1]->header.source, 5);
  EXPECT_EQ(line->written().size(), 1u);
  EXPECT_EQ(line->written()[0].bytes[4], 0xFF);
  // Ends 2 s after the last answer.
  EXPECT_EQ(line->now() - line->start(), 3500ms);
}

TEST_F(Exchange, DiscoveryWaitsAfterTheLastAnswerAsThePolicySays) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    Discovery_RSP answer;
    l.deliver(answerBytes(answer, 2, msgNumOf(w)), 5ms);
  });
  const NUVcomm::PolicyScope quick(
      *comm, {.transmissions = std::nullopt, .answerWait = 1000ms, .discoveryWait = 100ms});
  Discovery discovery;
  EXPECT_EQ(comm->sendAndReceive(discovery, NUVcomm::kBroadcast).packets().size(), 1u);
  EXPECT_EQ(line->now() - line->start(), 105ms);
}

TEST_F(Exchange, DiscoveryEndingInGarbageKeepsWhatItGathered) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    Discovery_RSP answer;
    l.deliver(answerBytes(answer, 2, msgNumOf(w)), 5ms);
    l.deliver(Bytes{0x51, 0x46, 0x0C, 0x00, 0x00}, 100ms);
  });
  Discovery discovery;
  const auto result = comm->sendAndReceive(discovery, NUVcomm::kBroadcast);
  ASSERT_EQ(result.packets().size(), 1u);
  EXPECT_EQ(result.packets()[0]->header.source, 2);
}

TEST_F(Exchange, DiscoveryWithNoHubIsSilence) {
  Discovery discovery;
  EXPECT_TRUE(comm->sendAndReceive(discovery, NUVcomm::kBroadcast).isSilence());
  EXPECT_EQ(line->written().size(), 4u);
}

TEST_F(Exchange, SerialFaultClosesThePort) {
  line->setHub([](ScriptedLine& l, const Bytes&) { l.failNextOperation(); });
  const auto result = keepAlive();
  EXPECT_TRUE(result.isSerialFault());
  EXPECT_FALSE(comm->isOpen());
  // An exchange on the closed port fails at once.
  const auto again = keepAlive();
  EXPECT_TRUE(again.isSerialFault());
  EXPECT_EQ(line->written().size(), 1u);
  EXPECT_THROW(again.expect<ACK>("KeepAlive to hub 2"), LinkError);
}

TEST_F(Exchange, CancelledExchangesEndAsCancelledUntilResumed) {
  // Cancelled while waiting for the first answer.
  line->setHub([this](ScriptedLine&, const Bytes&) { comm->cancelExchanges(); });
  EXPECT_TRUE(keepAlive().isCancelled());
  EXPECT_EQ(line->written().size(), 1u);
  EXPECT_LT(line->now() - line->start(), 1000ms);
  // A cut exchange tells nothing about the hub.
  EXPECT_TRUE(comm->isAnswering(2));
  // Later exchanges send nothing until resumed.
  EXPECT_TRUE(keepAlive().isCancelled());
  EXPECT_EQ(line->written().size(), 1u);
  comm->resumeExchanges();
  line->setHub([](ScriptedLine& l, const Bytes& w) { l.deliver(ackTo(w)); });
  EXPECT_NE(keepAlive().as<ACK>(), nullptr);
}

TEST_F(Exchange, TracePrintsEveryTransmissionAndTheAnswer) {
  comm->enablePrinting = true;
  line->setHub([](ScriptedLine& l, const Bytes& w) { l.deliver(ackTo(w)); });
  diagnostics.clear();
  keepAlive();
  const std::string out = diagnostics;
  EXPECT_EQ(out,
            "--> KeepAlive :: 51460B0002000000047F27\n"
            "<-- ACK :: 51460C0000020000017F0025\n");
}

TEST_F(Exchange, CancellingTheCurrentExchangeLeavesTheNextAlone) {
  line->setHub([this](ScriptedLine&, const Bytes&) { comm->cancelCurrentExchange(); });
  EXPECT_TRUE(keepAlive().isCancelled());
  line->setHub([](ScriptedLine& l, const Bytes& w) { l.deliver(ackTo(w)); });
  EXPECT_NE(keepAlive().as<ACK>(), nullptr);
}

TEST_F(Exchange, AnAnswerFromAnotherHubIsNotTheAnswer) {
  // Hub 3's late ACK arrives while hub 2 is asked; hub 2's own ACK follows.
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    l.deliver(ackTo(w, 3), 1ms);
    l.deliver(ackTo(w, 2), 20ms);
  });
  diagnostics.clear();
  const auto result = keepAlive(2);
  const std::string out = diagnostics;
  ASSERT_NE(result.as<ACK>(), nullptr);
  EXPECT_EQ(result.packet()->header.source, 2);
  EXPECT_THAT(out, HasSubstr("from hub 3 to KeepAlive to hub 2"));
  EXPECT_EQ(comm->linkHealth().at(3).droppedAnswers, 1u);
}

TEST_F(Exchange, DiagnosticsGoWhereTheCallerSaysAndNothingToStandardOutput) {
  std::vector<std::string> lines;
  comm->setDiagnostics([&](const std::string& line) { lines.push_back(line); });
  comm->enablePrinting = true;
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    l.deliver(concat({withBadChecksum(ackTo(w)), ackTo(w)}));
  });
  testing::internal::CaptureStdout();
  keepAlive();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[0], testing::StartsWith("--> KeepAlive"));
  EXPECT_THAT(lines[1], testing::StartsWith("Invalid ChkSum:  "));
  EXPECT_THAT(lines[2], testing::StartsWith("<-- ACK"));
}

TEST_F(Exchange, AHubThatStoppedAnsweringGetsOneTransmissionUntilItAnswersAgain) {
  EXPECT_TRUE(keepAlive().isSilence());
  EXPECT_EQ(line->written().size(), 4u);
  EXPECT_FALSE(comm->isAnswering(2));
  EXPECT_TRUE(comm->isAnswering(3));

  const auto again = keepAlive();
  EXPECT_TRUE(again.isSilence());
  EXPECT_EQ(again.transmissions(), 1);
  EXPECT_EQ(line->written().size(), 5u);

  line->setHub([](ScriptedLine& l, const Bytes& w) { l.deliver(ackTo(w), 3ms); });
  EXPECT_NE(keepAlive().as<ACK>(), nullptr);
  EXPECT_TRUE(comm->isAnswering(2));
  const HubLinkHealth& health = comm->linkHealth().at(2);
  EXPECT_EQ(health.exchanges, 3u);
  EXPECT_EQ(health.noAnswers, 2u);
  EXPECT_EQ(health.retransmissions, 3u);
  EXPECT_EQ(health.medianRoundTrip(), std::chrono::microseconds(3000));

  // An explicit policy overrides what the engine knows.
  line->setHub(nullptr);
  keepAlive();
  ASSERT_FALSE(comm->isAnswering(2));
  const NUVcomm::PolicyScope thorough(*comm, {.transmissions = 4});
  EXPECT_EQ(keepAlive().transmissions(), 4);
}

TEST_F(Exchange, ARetransmissionCrossingALateAnswerIsCounted) {
  line->setHub([](ScriptedLine& l, const Bytes& w) { l.deliver(ackTo(w), 1200ms); });
  const auto result = keepAlive();
  ASSERT_NE(result.as<ACK>(), nullptr);
  EXPECT_EQ(result.transmissions(), 2);
  EXPECT_EQ(comm->lastOutcome().transmissions, 2);
}

TEST_F(Exchange, DiscoveryKeepsItsWindowAfterABadFrameAndAsksAgain) {
  // Hub 5's answer is corrupt (answers collided); hub 7 answers 300 ms later.
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    if (msgNumOf(w) != 0) return;
    Discovery_RSP answer;
    l.deliver(answerBytes(answer, 2, msgNumOf(w)), 5ms);
    l.deliver(withBadChecksum(answerBytes(answer, 5, msgNumOf(w))), 20ms);
    l.deliver(answerBytes(answer, 7, msgNumOf(w)), 300ms);
  });
  Discovery discovery;
  const auto result = comm->sendAndReceive(discovery, NUVcomm::kBroadcast);
  ASSERT_EQ(result.packets().size(), 2u);
  EXPECT_EQ(result.packets()[0]->header.source, 2);
  EXPECT_EQ(result.packets()[1]->header.source, 7);
  // The corrupt answer earned one more round, which hub 5 could have answered.
  EXPECT_EQ(line->written().size(), 2u);
}

TEST_F(Exchange, ALateDiscoveryAnswerIsListedOnce) {
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    Discovery_RSP answer;
    l.deliver(answerBytes(answer, 4, msgNumOf(w)), 1200ms);
  });
  Discovery discovery;
  const auto result = comm->sendAndReceive(discovery, NUVcomm::kBroadcast);
  ASSERT_EQ(result.packets().size(), 1u);
  EXPECT_EQ(result.packets()[0]->header.source, 4);
}

TEST(CheckResponse, MatchesTypeAndMessageNumber) {
  GetADC sent;
  sent.header.msgNum = 2;
  GetADC_RSP right;
  right.header.refNum = 2;
  GetADC_RSP otherNumber;
  otherNumber.header.refNum = 1;
  NACK nack;
  nack.header.refNum = 2;
  ACK ack;
  ack.header.refNum = 2;
  Discovery_RSP discovery;
  discovery.header.refNum = 9;
  std::vector<std::string> reported;
  NUVcomm comm(std::make_unique<ScriptedLine>());
  comm.setDiagnostics([&](const std::string& line) { reported.push_back(line); });
  EXPECT_TRUE(comm.checkResponse(right, sent));
  EXPECT_FALSE(comm.checkResponse(otherNumber, sent));
  EXPECT_FALSE(comm.checkResponse(ack, sent));
  // A Discovery answer answers only a Discovery.
  EXPECT_FALSE(comm.checkResponse(discovery, sent));
  Discovery broadcast;
  EXPECT_TRUE(comm.checkResponse(discovery, broadcast));
  EXPECT_TRUE(reported.empty());
  // A refusal matches too, and is reported with its code and the refused packet.
  nack.payload.nackCode = 4;
  EXPECT_TRUE(comm.checkResponse(nack, sent));
  EXPECT_THAT(reported,
              testing::ElementsAre(HasSubstr("NACK code 4 from hub 0: GetADC :: 51460D")));
}

TEST(CheckPacket, ComparesTheLastByteWithTheSum) {
  const auto [good, received, computed] = NUVcomm::checkPacket(Bytes{0x01, 0x02, 0x03});
  EXPECT_TRUE(good);
  EXPECT_EQ(received, 3);
  EXPECT_EQ(computed, 3);
  EXPECT_FALSE(std::get<0>(NUVcomm::checkPacket(Bytes{0xFF, 0x02, 0x02})));
}

TEST(ExchangeDiagnostics, WithoutASinkTheyGoToStandardOutput) {
  auto owned = std::make_unique<ScriptedLine>();
  ScriptedLine* line = owned.get();
  NUVcomm comm(std::move(owned));
  line->setHub([](ScriptedLine& l, const Bytes& w) {
    l.deliver(concat({withBadChecksum(ackTo(w)), ackTo(w)}));
  });
  testing::internal::CaptureStdout();
  KeepAlive message;
  comm.sendAndReceive(message, 2);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith("Invalid ChkSum:  "));
}

class Opening : public testing::Test {
 protected:
  Opening() {
    auto owned = std::make_unique<ScriptedLine>();
    line = owned.get();
    line->close();
    comm = std::make_unique<NUVcomm>(std::move(owned), NUVComPorts([this] { return ports; }));
    comm->setDiagnostics([this](const std::string& line) { diagnostics += line + "\n"; });
  }
  std::vector<comPort> ports;
  ScriptedLine* line;
  std::unique_ptr<NUVcomm> comm;
  // The engine's diagnostic lines, each ended by a line break as printing them would.
  std::string diagnostics;
};

TEST_F(Opening, OpensTheFirstHubPort) {
  ports = {{"A1234", "/dev/ttyUSB0"}, {"DQ01", "/dev/ttyUSB1"}, {"DQ02", "/dev/ttyUSB2"}};
  comm->openActivePort();
  EXPECT_TRUE(comm->isOpen());
  EXPECT_EQ(comm->portName(), "/dev/ttyUSB1");
  comm->closeActivePort();
  EXPECT_FALSE(comm->isOpen());
  EXPECT_EQ(comm->portName(), "/dev/ttyUSB1");
}

TEST_F(Opening, FixedPortSkipsEnumeration) {
  comm->setFixedPort("/dev/pts/9");
  comm->openActivePort();
  EXPECT_EQ(line->openedPaths(), std::vector<std::string>{"/dev/pts/9"});
}

TEST_F(Opening, GivesUpAfterTwoFailedAttempts) {
  ports = {{"DQ01", "/dev/ttyUSB1"}};
  line->failOpening("Cannot open /dev/ttyUSB1: Device or resource busy");
  diagnostics.clear();
  comm->openActivePort();
  const std::string out = diagnostics;
  EXPECT_FALSE(comm->isOpen());
  EXPECT_EQ(line->openedPaths().size(), 2u);
  EXPECT_EQ(out,
            "Serial port error: Cannot open /dev/ttyUSB1: Device or resource busy retrying...\n"
            "Serial port error: Cannot open /dev/ttyUSB1: Device or resource busy retrying...\n");
}

TEST_F(Opening, NoHubPortLeavesThePortClosed) {
  ports = {{"A1234", "/dev/ttyUSB0"}};
  diagnostics.clear();
  comm->openActivePort();
  const std::string out = diagnostics;
  EXPECT_FALSE(comm->isOpen());
  EXPECT_THAT(out, HasSubstr("no hub port found"));
  EXPECT_TRUE(line->openedPaths().empty());
}

}  // namespace
}  // namespace nuv
