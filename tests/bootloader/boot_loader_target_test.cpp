/*
 * Drives a BootLoaderTarget with a 64-byte application area through its command sequence: Start
 * erases, Data fills the image in order, Verify compares the checksum and Run hands the image
 * over. The fixture wraps each request in a frame with a running sequence number and gives it to
 * onFrame directly; encoded bytes come in only where onBytes is tested. Its helpers sort the
 * answers into Ack, Nak and Status, and the tests then check the state, the stored image or the
 * detail of a refusal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bootloader/BootLoaderTarget.h"
#include "bootloader/Crc32.h"
#include "bootloader/FrameDecoder.h"
#include "bootloader/Payloads.h"

namespace nuv::boot {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A small application area, so that every limit is reached with a few bytes.
constexpr FlashLayout kLayout{0x1000, 64, 16};

// A request without its sequence number, which send() adds, so the same value can stand in a table
// of cases and be sent at any point of a test.
struct Request {
  Command command;
  Bytes payload;
};

// The size comes first here although StartRequest takes the address first, so that the address can
// default to the one the layout accepts.
Request start(std::uint32_t size, std::uint32_t address = kLayout.applicationAddress) {
  return {Command::Start, StartRequest{address, size}.payload()};
}
// The count is not limited: 0 and 17 bytes are built as readily as 16, which the refusal cases
// rely on. The default fill must stay the one behind kCrcOfTwentyFills.
Request data(std::uint32_t offset, std::size_t count, std::uint8_t fill = 0x3C) {
  return {Command::Data, DataRequest{offset, Bytes(count, fill)}.payload()};
}
Request verify(std::uint32_t crc) { return {Command::Verify, VerifyRequest{crc}.payload()}; }
Request bare(Command command) { return {command, {}}; }

// Twenty image bytes: a version text and its terminating zero byte.
const std::string kVersionText = "NUVFW:Corvane 2.0";
Bytes twentyByteImage() {
  Bytes image(kVersionText.begin(), kVersionText.end());
  // The text has 17 characters, so this adds three zero bytes, the first of which ends the text.
  image.resize(20, 0x00);
  return image;
}

class BootLoaderTargetTest : public ::testing::Test {
 protected:
  // Sends the request with the next sequence number; returns the answer.
  std::optional<Frame> send(const Request& request) {
    // The number goes up even when no answer comes. Two equal requests therefore travel as
    // different frames; under one number the second would count as a repeat and not be carried
    // out.
    const Frame frame{sequence_++, static_cast<std::uint8_t>(request.command), request.payload};
    const auto answer = target.onFrame(frame);
    if (answer) {
      EXPECT_EQ(answer->sequence, frame.sequence);
    }
    return answer;
  }

  // Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a failure a
  // default AckAnswer comes back, so callers may read its value without a check.
  AckAnswer expectAck(const Request& request) {
    const auto answer = send(request);
    EXPECT_TRUE(answer && answer->code == static_cast<std::uint8_t>(Answer::Ack));
    const auto ack = answer ? AckAnswer::parse(answer->payload) : std::nullopt;
    EXPECT_TRUE(ack && ack->command == static_cast<std::uint8_t>(request.command));
    return ack.value_or(AckAnswer{});
  }

  // Empty covers three outcomes: silence, an answer other than Nak, and a Nak whose payload does
  // not parse. Callers that read the result assert it first.
  std::optional<NakAnswer> refusal(const Request& request) {
    const auto answer = send(request);
    if (!answer || answer->code != static_cast<std::uint8_t>(Answer::Nak)) return std::nullopt;
    return NakAnswer::parse(answer->payload);
  }

  // Asks through the protocol instead of reading the target, so it uses up a sequence number and
  // needs a target that still answers.
  StatusAnswer status() {
    const auto answer = send(bare(Command::Status));
    EXPECT_TRUE(answer && answer->code == static_cast<std::uint8_t>(Answer::Status));
    return StatusAnswer::parse(answer->payload).value_or(StatusAnswer{});
  }

  // Stops short of Verify, leaving the target Complete. Twenty bytes go out as 16 at offset 0 and
  // 4 at offset 16; the minimum keeps the last chunk inside the image.
  void download(const Bytes& image) {
    expectAck(start(static_cast<std::uint32_t>(image.size())));
    for (std::size_t offset = 0; offset < image.size(); offset += kLayout.maxDataPerPacket) {
      const std::size_t count =
          std::min<std::size_t>(kLayout.maxDataPerPacket, image.size() - offset);
      const Bytes chunk(image.begin() + offset, image.begin() + offset + count);
      expectAck({Command::Data, DataRequest{static_cast<std::uint32_t>(offset), chunk}.payload()});
    }
  }

  BootLoaderTarget target{kLayout};
  std::uint8_t sequence_ = 0;
};

TEST_F(BootLoaderTargetTest, PingAnswersWithTheLayout) {
  const auto answer = send(bare(Command::Ping));
  ASSERT_TRUE(answer && answer->code == static_cast<std::uint8_t>(Answer::Info));
  const auto info = InfoAnswer::parse(answer->payload);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->protocolVersion, kProtocolVersion);
  EXPECT_EQ(info->applicationAddress, kLayout.applicationAddress);
  EXPECT_EQ(info->applicationCapacity, kLayout.applicationCapacity);
  EXPECT_EQ(info->maxDataPerPacket, kLayout.maxDataPerPacket);
}

TEST_F(BootLoaderTargetTest, DownloadsVerifiesAndStartsAnImage) {
  const Bytes image = twentyByteImage();
  EXPECT_EQ(status().state, TargetState::Idle);

  expectAck(start(20));
  // Start leaves as many erased bytes as were announced, not the whole 64-byte area.
  EXPECT_EQ(target.image(), Bytes(20, 0xFF));
  // The split after 16 bytes falls before the last character of the version text, so the version
  // can only be read from the joined image.
  const Bytes first(image.begin(), image.begin() + 16);
  const Bytes rest(image.begin() + 16, image.end());
  // The Ack of Data carries the total received so far: 16 here, and 20 after the 4 bytes of the
  // second packet.
  EXPECT_EQ(expectAck({Command::Data, DataRequest{0, first}.payload()}).value, 16u);
  const StatusAnswer halfway = status();
  EXPECT_EQ(halfway.state, TargetState::Receiving);
  EXPECT_EQ(halfway.received, 16u);
  EXPECT_EQ(halfway.size, 20u);
  EXPECT_EQ(expectAck({Command::Data, DataRequest{16, rest}.payload()}).value, 20u);
  EXPECT_EQ(status().state, TargetState::Complete);

  EXPECT_EQ(expectAck(verify(crc32(image))).value, crc32(image));
  EXPECT_EQ(status().state, TargetState::Verified);
  // Verifying does not start the image; the version appears only after Run.
  EXPECT_FALSE(target.startedVersion());
  expectAck(bare(Command::Run));

  ASSERT_TRUE(target.started());
  EXPECT_EQ(target.started()->image, image);
  EXPECT_EQ(target.startedVersion(), "Corvane 2.0");
}

TEST_F(BootLoaderTargetTest, AnswersNothingOnceRunHasStartedTheImage) {
  download(twentyByteImage());
  expectAck(verify(crc32(twentyByteImage())));
  expectAck(bare(Command::Run));
  EXPECT_FALSE(send(bare(Command::Ping)));
}

TEST_F(BootLoaderTargetTest, AnswersARepeatedRequestAgainWithoutCarryingItOutTwice) {
  expectAck(start(20));
  // Built by hand because send() would give the second copy a new number. Written twice, the 16
  // bytes would make 32, more than the announced 20, so an equal answer and a count of 16 show
  // that the packet was carried out once.
  const Frame chunk{sequence_++, static_cast<std::uint8_t>(Command::Data),
                    DataRequest{0, Bytes(16, 0x11)}.payload()};
  const auto first = target.onFrame(chunk);
  const auto repeated = target.onFrame(chunk);
  ASSERT_TRUE(first);
  EXPECT_EQ(repeated, first);
  EXPECT_EQ(status().received, 16u);

  // The same bytes under a new sequence number are a new request, out of order by now.
  const auto again = refusal(data(0, 16, 0x11));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->error, ErrorCode::OutOfOrder);
  EXPECT_EQ(again->detail, 16u);
}

TEST_F(BootLoaderTargetTest, StatusReportsTheLastRefusal) {
  // The target is still Idle, so there is nothing verified to run. The Nak itself is not looked
  // at; the point is that a later Status still names its error.
  refusal(bare(Command::Run));
  EXPECT_EQ(status().lastError, ErrorCode::NotVerified);
}

TEST_F(BootLoaderTargetTest, ANewStartErasesAndBeginsAgain) {
  download(Bytes(20, 0x42));
  // A size other than the first 20 makes leftovers of the old image show in the length as well as
  // in the content.
  expectAck(start(8));
  EXPECT_EQ(target.image(), Bytes(8, 0xFF));
  EXPECT_EQ(status().state, TargetState::Receiving);
}

TEST_F(BootLoaderTargetTest, RefusesToBeBuiltWithoutAUsablePacketSize) {
  EXPECT_THROW(BootLoaderTarget(FlashLayout{0, 64, 0}), std::invalid_argument);
  EXPECT_THROW(BootLoaderTarget(FlashLayout{0, 64, kMaxDataPerPacket + 1}), std::invalid_argument);
}

struct RefusalCase {
  std::string name;
  std::vector<Request> before;  // accepted first
  Request request;
  ErrorCode error;
  std::uint32_t detail;
};

class TargetRefusal : public BootLoaderTargetTest,
                      public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TargetRefusal, NaksWithTheErrorAndItsDetail) {
  // Each of these must be acknowledged, or the refusal would be tested from the wrong state.
  for (const Request& request : GetParam().before) expectAck(request);
  const auto answer = refusal(GetParam().request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->command, static_cast<std::uint8_t>(GetParam().request.command));
  EXPECT_EQ(answer->error, GetParam().error);
  EXPECT_EQ(answer->detail, GetParam().detail);
}

// Checksum of the image that data(0, 16) and data(16, 4) leave behind when both use the default
// fill.
const std::uint32_t kCrcOfTwentyFills = crc32(Bytes(20, 0x3C));

// The detail gives the sender a value to compare with. Data at offset 9 after 8 bytes gets 8, the
// offset expected next; 5 bytes at 16 would end at 21 and get 20, the announced size; a wrong
// checksum gets the one computed over the stored bytes. Errors with no such value carry 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetRefusal,
    ::testing::Values(
        RefusalCase{
            "UnknownCommand", {}, {static_cast<Command>(0x42), {}}, ErrorCode::UnknownCommand, 0},
        RefusalCase{"PingWithPayload", {}, {Command::Ping, {0x00}}, ErrorCode::BadLength, 0},
        RefusalCase{"StartTooShort", {}, {Command::Start, Bytes(7)}, ErrorCode::BadLength, 0},
        RefusalCase{"StartAtAnotherAddress",
                    {},
                    start(20, 0x2000),
                    ErrorCode::BadAddress,
                    kLayout.applicationAddress},
        RefusalCase{"StartOfNothing", {}, start(0), ErrorCode::BadSize, 64},
        RefusalCase{"StartOverTheCapacity", {}, start(65), ErrorCode::BadSize, 64},
        RefusalCase{"DataBeforeStart", {}, data(0, 4), ErrorCode::NotStarted, 0},
        RefusalCase{"DataWithoutBytes", {start(20)}, data(0, 0), ErrorCode::BadLength, 16},
        RefusalCase{"DataOverThePacketSize", {start(20)}, data(0, 17), ErrorCode::BadLength, 16},
        RefusalCase{"DataWithAGap", {start(20), data(0, 8)}, data(9, 4), ErrorCode::OutOfOrder, 8},
        RefusalCase{
            "DataPastTheEnd", {start(20), data(0, 16)}, data(16, 5), ErrorCode::Overrun, 20},
        RefusalCase{"VerifyBeforeStart", {}, verify(0), ErrorCode::NotStarted, 0},
        RefusalCase{
            "VerifyIncomplete", {start(20), data(0, 16)}, verify(0), ErrorCode::Incomplete, 16},
        RefusalCase{"VerifyWrongChecksum",
                    {start(20), data(0, 16), data(16, 4)},
                    verify(kCrcOfTwentyFills + 1),
                    ErrorCode::ChecksumMismatch,
                    kCrcOfTwentyFills},
        RefusalCase{"RunUnverified",
                    {start(20), data(0, 16), data(16, 4)},
                    bare(Command::Run),
                    ErrorCode::NotVerified,
                    0}),
    [](const auto& info) { return info.param.name; });

TEST_F(BootLoaderTargetTest, RefuseDataFaultRefusesEveryDataPacket) {
  target.setFault(TargetFault::RefuseData);
  // Start is still accepted under this fault, so the refusal below comes from the data packet
  // alone.
  expectAck(start(20));
  const auto answer = refusal(data(0, 16));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, ErrorCode::WriteFailed);
  EXPECT_EQ(status().received, 0u);
}

TEST_F(BootLoaderTargetTest, CorruptImageFaultMakesVerifyFail) {
  target.setFault(TargetFault::CorruptImage);
  const Bytes image = twentyByteImage();
  download(image);
  Bytes stored = image;
  // The fault inverts the first stored byte: 'N', 0x4E, becomes 0xB1. The data packets are
  // acknowledged all the same, and the damage shows only when Verify computes the checksum.
  stored.front() = static_cast<std::uint8_t>(~stored.front());
  const auto answer = refusal(verify(crc32(image)));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error, ErrorCode::ChecksumMismatch);
  EXPECT_EQ(answer->detail, crc32(stored));
}

TEST_F(BootLoaderTargetTest, SilentFaultAnswersNothing) {
  target.setFault(TargetFault::Silent);
  EXPECT_FALSE(send(bare(Command::Ping)));
  EXPECT_TRUE(target.onBytes(encodeFrame(Frame{9, 0x01, {}})).empty());
}

TEST(BootLoaderTargetBytes, AnswersEveryFrameInTheReceivedBytes) {
  BootLoaderTarget target(kLayout);
  Bytes received = {0x00, 0x17};  // noise on the line first
  for (const Frame& request : {Frame{1, 0x01, {}}, Frame{2, 0x04, {}}}) {
    const Bytes bytes = encodeFrame(request);
    received.insert(received.end(), bytes.begin(), bytes.end());
  }
  // Split inside the second frame: its answer waits for the rest.
  const std::size_t split = received.size() - 3;
  FrameDecoder answers;
  // Two noise bytes and two frames of 9 bytes make 20, so the split is at 17: the first call gets
  // the first frame whole and 6 bytes of the second, whose checksum is cut.
  const auto first = answers.feed(target.onBytes(std::span(received).first(split)));
  const auto second = answers.feed(target.onBytes(std::span(received).subspan(split)));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].sequence, 1);
  EXPECT_EQ(first[0].code, static_cast<std::uint8_t>(Answer::Info));
  EXPECT_EQ(second[0].sequence, 2);
  EXPECT_EQ(second[0].code, static_cast<std::uint8_t>(Answer::Status));
}

}  // namespace
}  // namespace nuv::boot
