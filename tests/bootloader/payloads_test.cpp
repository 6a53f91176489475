/*
 * Fixes the byte layout of the request and answer payloads and checks that parsing reverses it.
 * Expected bytes are written out by hand, because a round trip alone would also pass if encoder
 * and parser shared the same wrong order. Parsing reports a malformed payload as an empty
 * optional.
 */
#include "bootloader/Payloads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace nuv::boot {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 5000 is 0x1388 and goes out as 88 13 00 00. DataRequest carries no count: whatever follows its 4
// offset bytes is data. The extra parentheses keep the commas inside the braces from splitting the
// macro arguments.
TEST(Payloads, EncodeEveryFieldLittleEndianInWireOrder) {
  EXPECT_EQ((StartRequest{0x00008000, 5000}.payload()),
            (Bytes{0x00, 0x80, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00}));
  EXPECT_EQ((DataRequest{0x01020304, {0xAA, 0xBB}}.payload()),
            (Bytes{0x04, 0x03, 0x02, 0x01, 0xAA, 0xBB}));
  EXPECT_EQ((VerifyRequest{0xCBF43926}.payload()), (Bytes{0x26, 0x39, 0xF4, 0xCB}));
  EXPECT_EQ((InfoAnswer{1, 252, 0x00008000, 0x00100000}.payload()),
            (Bytes{0x01, 0xFC, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00}));
  EXPECT_EQ((StatusAnswer{TargetState::Complete, 300, 400, ErrorCode::Overrun}.payload()),
            (Bytes{0x02, 0x2C, 0x01, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00, 0x07}));
  EXPECT_EQ((AckAnswer{0x03, 504}.payload()), (Bytes{0x03, 0xF8, 0x01, 0x00, 0x00}));
  EXPECT_EQ((NakAnswer{0x05, ErrorCode::ChecksumMismatch, 0x11223344}.payload()),
            (Bytes{0x05, 0x09, 0x44, 0x33, 0x22, 0x11}));
}

// The assertion leaves only this helper, not the calling test, but it does keep compare from
// reading an empty optional. The fields are compared by the caller's lambda, so a new field has to
// be added there as well.
template <typename Payload>
void expectRoundTrip(const Payload& value, const auto& compare) {
  const auto parsed = Payload::parse(value.payload());
  ASSERT_TRUE(parsed.has_value());
  compare(*parsed, value);
}

TEST(Payloads, ParseWhatTheyEncode) {
  expectRoundTrip(StartRequest{0xFFFFFFFF, 1}, [](const auto& a, const auto& b) {
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.size, b.size);
  });
  expectRoundTrip(DataRequest{504, Bytes(252, 0x5A)}, [](const auto& a, const auto& b) {
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.bytes, b.bytes);
  });
  // 1024 does not fit in one byte, so losing the high byte of the packet size would show.
  expectRoundTrip(InfoAnswer{1, 1024, 0x08004000, 65536}, [](const auto& a, const auto& b) {
    EXPECT_EQ(a.protocolVersion, b.protocolVersion);
    EXPECT_EQ(a.maxDataPerPacket, b.maxDataPerPacket);
    EXPECT_EQ(a.applicationAddress, b.applicationAddress);
    EXPECT_EQ(a.applicationCapacity, b.applicationCapacity);
  });
  expectRoundTrip(StatusAnswer{TargetState::Verified, 9, 9, ErrorCode::WriteFailed},
                  [](const auto& a, const auto& b) {
                    EXPECT_EQ(a.state, b.state);
                    EXPECT_EQ(a.received, b.received);
                    EXPECT_EQ(a.size, b.size);
                    EXPECT_EQ(a.lastError, b.lastError);
                  });
  expectRoundTrip(NakAnswer{0x02, ErrorCode::BadSize, 77}, [](const auto& a, const auto& b) {
    EXPECT_EQ(a.command, b.command);
    EXPECT_EQ(a.error, b.error);
    EXPECT_EQ(a.detail, b.detail);
  });
}

// The lengths lie one byte beside the accepted ones, such as 7 and 9 around the 8 of StartRequest.
// The StatusAnswer has its correct 10 bytes, so only the state value 4 can be the reason for its
// refusal.
TEST(Payloads, ParseNothingFromAWrongLengthOrAnUnknownState) {
  EXPECT_FALSE(StartRequest::parse(Bytes(7)).has_value());
  EXPECT_FALSE(StartRequest::parse(Bytes(9)).has_value());
  EXPECT_FALSE(DataRequest::parse(Bytes(3)).has_value());
  EXPECT_TRUE(DataRequest::parse(Bytes(4)).has_value());  // no bytes: the target judges
  EXPECT_FALSE(VerifyRequest::parse(Bytes(5)).has_value());
  EXPECT_FALSE(InfoAnswer::parse(Bytes(10)).has_value());
  EXPECT_FALSE(AckAnswer::parse(Bytes(4)).has_value());
  EXPECT_FALSE(NakAnswer::parse(Bytes(7)).has_value());
  EXPECT_FALSE(StatusAnswer::parse(Bytes{0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0}).has_value());
}

}  // namespace
}  // namespace nuv::boot
