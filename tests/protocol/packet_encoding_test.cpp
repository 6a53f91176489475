/*
 * Checks whole packets against fixed bytes in both directions. Encoding starts from a message
 * object whose header and payload fields are set, and getPacketData lays them out and completes
 * the length and checksum. Decoding hands raw bytes to decodePacket, which picks the message class
 * from the type number, so the tests cast the result to the class they expect. Ten header bytes
 * come before the payload and one checksum byte after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/LEDPattern.h"
#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"

namespace nuv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The header has to be filled in before getPacketData, because the checksum covers the destination
// and message number too.
Bytes encodeTo(NUVPacket& packet, int destination, int msgNum) {
  packet.header.destination = destination;
  packet.header.msgNum = msgNum;
  return packet.getPacketData();
}

TEST(PacketEncoding, KnownByteVectors) {
  KeepAlive keepAlive;
  // The header runs: 51 46, length, destination, source, message number, reference number, type.
  // Length and type take two bytes each, low byte first, so type 0x7F04 goes out as 04 7F.
  EXPECT_EQ(encodeTo(keepAlive, 2, 0),
            (Bytes{0x51, 0x46, 0x0B, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x7F, 0x27}));
  // Encoding also stores the checksum in the packet object: the ten bytes before it add up to
  // 0x127, which leaves 0x27.
  EXPECT_EQ(keepAlive.chkSum, 0x27);

  Discovery discovery;
  EXPECT_EQ(encodeTo(discovery, 255, 0),
            (Bytes{0x51, 0x46, 0x0B, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x0F, 0x7F, 0x2F}));

  SetMotorConstantPower power;
  power.payload.motorChannel = 1;
  power.payload.powerLevel = -1000;
  EXPECT_EQ(encodeTo(power, 2, 0), (Bytes{0x51, 0x46, 0x0E, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0F,
                                          0x10, 0x01, 0x18, 0xFC, 0xDB}));

  GetModuleStatus status;
  status.payload.clearStatus = 1;
  EXPECT_EQ(encodeTo(status, 3, 0),
            (Bytes{0x51, 0x46, 0x0C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x7F, 0x01, 0x29}));

  SetServoPulseWidth servo;
  servo.payload.servoChannel = 0;
  servo.payload.pulseWidth = 1500;
  EXPECT_EQ(encodeTo(servo, 2, 0), (Bytes{0x51, 0x46, 0x0E, 0x00, 0x02, 0x00, 0x00, 0x00, 0x21,
                                          0x10, 0x00, 0xDC, 0x05, 0xB9}));

  I2CReadStatusQuery query;
  query.payload.i2cChannel = 1;
  EXPECT_EQ(encodeTo(query, 2, 1),
            (Bytes{0x51, 0x46, 0x0C, 0x00, 0x02, 0x00, 0x01, 0x00, 0x29, 0x10, 0x01, 0xE0}));
}

TEST(PacketEncoding, WideDataFieldGoesOutWholeZeroFilled) {
  I2CWriteMultipleBytes write;
  write.payload.numBytes = 2;
  write.payload.bytesToWrite = 0x1234;
  const Bytes bytes = encodeTo(write, 2, 0);
  // Ten header bytes, three payload bytes ahead of the data, 121 data bytes and the checksum make
  // 135. The length does not shrink with numBytes, which is 2 here.
  ASSERT_EQ(bytes.size(), 135u);
  EXPECT_EQ(write.header.length, 135);
  EXPECT_EQ(bytes[13], 0x34);
  EXPECT_EQ(bytes[14], 0x12);
  // The range starts after the two data bytes at 13 and 14 and stops before the checksum, which is
  // not zero.
  EXPECT_TRUE(std::all_of(bytes.begin() + 15, bytes.end() - 1, [](auto b) { return b == 0; }));
}

TEST(PacketEncoding, LedColourAndPatternPayloads) {
  SetModuleLEDColor colour;
  colour.payload.redPower = 255;
  colour.payload.greenPower = 0;
  colour.payload.bluePower = 16;
  const Bytes bytes = encodeTo(colour, 2, 0);
  EXPECT_EQ(colour.header.length, 14);
  EXPECT_EQ(Bytes(bytes.begin() + 10, bytes.begin() + 13), (Bytes{0xFF, 0x00, 0x10}));

  LEDPattern pattern;
  pattern.set_step(0, 255, 0, 0, 10);
  // The first component, 256, is 0x100 and leaves 0x00. The four components share one number with
  // the first in the highest byte, so on the wire they appear in reverse: 03 02 01 00.
  pattern.set_step(1, 256, 1, 2, 3);  // components keep their low 8 bits
  SetModuleLEDPattern message;
  message.payload.rgbtStep0 = pattern.patt[0];
  message.payload.rgbtStep1 = pattern.patt[1];
  EXPECT_EQ(message.payload.rgbtStep0.wireForm(), (Bytes{0x0A, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(message.payload.rgbtStep1.wireForm(), (Bytes{0x03, 0x02, 0x01, 0x00}));
  EXPECT_THROW(pattern.set_step(15, 0, 0, 0, 0), std::out_of_range);
}

TEST(PacketEncoding, PayloadOrderIsTheSameForEveryInstanceOfAClass) {
  SetMotorTargetPosition first;
  SetMotorTargetPosition second;
  // Creation numbers differ between instances, so only their relative order within one payload may
  // decide the layout, not their absolute values.
  EXPECT_NE(first.payload.motorChannel.memberOrder(), second.payload.motorChannel.memberOrder());
  for (auto* packet : {&first, &second}) {
    packet->payload.motorChannel = 3;
    packet->payload.position = -2;
    packet->payload.atTargetTolerance = 0x0102;
  }
  EXPECT_EQ(first.getPacketData(), second.getPacketData());
  const auto members = first.payloadRecord().members();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].name, "motorChannel");
  EXPECT_EQ(members[1].name, "position");
  EXPECT_EQ(members[2].name, "atTargetTolerance");
}

TEST(PacketDecoding, DecodesHeaderAndUnsignedFields) {
  GetMotorEncoderPosition_RSP answer;
  answer.header.source = 2;
  answer.header.refNum = 1;
  // Four bytes of FF go out for -1 and decode as 2^32 - 1 = 4294967295; code that needs a signed
  // position must convert it itself.
  answer.payload.currentPosition = -1;
  const Bytes raw = answer.getPacketData();

  const auto decoded = decodePacket(raw);
  auto* position = dynamic_cast<GetMotorEncoderPosition_RSP*>(decoded.get());
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->payload.currentPosition, 4294967295LL);
  EXPECT_EQ(position->header.source, 2);
  EXPECT_EQ(position->header.refNum, 1);
  EXPECT_EQ(position->header.length, 15);
  EXPECT_EQ(position->name(), "GetMotorEncoderPosition_RSP");
}

TEST(PacketDecoding, ShortDataFieldsTakeWhatCameAndTextKeepsItsZeroBytes) {
  // I2C status answer with three data bytes.
  Bytes raw{0x51, 0x46, 16, 0, 0, 2, 0, 0, 0x29, 0x90, 0x00, 0x03, 0x0A, 0x0B, 0x0C};
  raw.push_back(checksum(raw));
  auto decoded = decodePacket(raw);
  auto& status = dynamic_cast<I2CReadStatusQuery_RSP&>(*decoded);
  EXPECT_EQ(status.payload.payloadBytes, 0x0C0B0A);

  // Version text shorter than its 40-byte field.
  Bytes version{0x51, 0x46, 16, 0, 0, 2, 0, 0, 0x30, 0x90, 0x04, 'H', 'u', 'b', '1'};
  version.push_back(checksum(version));
  decoded = decodePacket(version);
  // Trailing zero bytes belong to the field's full width, so a reader that wants only the text
  // must use the count byte, 4 here, or trim them.
  const auto wire = dynamic_cast<ReadVersionString_RSP&>(*decoded).payload.versionString.wireForm();
  ASSERT_EQ(wire.size(), 40u);
  EXPECT_EQ(std::string(wire.begin(), wire.begin() + 4), "Hub1");
  EXPECT_TRUE(std::all_of(wire.begin() + 4, wire.end(), [](auto b) { return b == 0; }));
}

TEST(PacketDecoding, UndecodablePacketsThrow) {
  // Unknown type 0x1234.
  Bytes unknown{0x51, 0x46, 11, 0, 0, 2, 0, 0, 0x34, 0x12};
  // A matching checksum and length leave the unknown type as the only thing wrong with this
  // packet.
  unknown.push_back(checksum(unknown));
  EXPECT_THROW(decodePacket(unknown), DecodeError);

  // GetModuleStatus_RSP whose payload ends before its second field.
  Bytes truncated{0x51, 0x46, 12, 0, 0, 2, 0, 0, 0x03, 0xFF, 0x01};
  // One payload byte arrives where the class has two one-byte fields. A wide last field may be
  // partly filled, but a field that gets no bytes at all is an error.
  truncated.push_back(checksum(truncated));
  EXPECT_THROW(decodePacket(truncated), DecodeError);

  // Five bytes cannot hold the ten-byte header and the checksum, even though the declared length
  // agrees with the size.
  EXPECT_THROW(decodePacket(Bytes{0x51, 0x46, 5, 0, 0}), DecodeError);
}

TEST(PacketDecoding, ExtraPayloadBytesAreIgnored) {
  // An ACK is 12 bytes long; this one declares 14, and 0x99 and 0x98 follow its single payload
  // byte.
  Bytes raw{0x51, 0x46, 14, 0, 0, 2, 0, 0, 0x01, 0x7F, 0x05, 0x99, 0x98};
  raw.push_back(checksum(raw));
  const auto decoded = decodePacket(raw);
  EXPECT_EQ(dynamic_cast<ACK&>(*decoded).payload.attnReq, 5);
}

}  // namespace
}  // namespace nuv
