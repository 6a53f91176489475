/*
 * Carries out a programming run as a fixed series of request/answer steps over one link. Nearly
 * all answers pass through expectAnswer, which returns a decoded payload or throws, so a step
 * starts only after the one before it was accepted. The ping supplies the application address and
 * packet limit that the later steps depend on. Repeating unanswered requests is left to the link,
 * except for Run, which has its own loop here.
 */
#include "tools/rododo/Flasher.h"

#include <algorithm>
#include <string>

#include "bootloader/Crc32.h"
#include "bootloader/HexText.h"
#include "bootloader/Payloads.h"
#include "bootloader/Refusal.h"
#include "tools/rododo/FlashFailure.h"

namespace nuv::rododo {
namespace {

using boot::Answer;
using boot::Command;

std::string hex(std::uint32_t value) { return "0x" + boot::hexDigits(value); }

std::string requestName(Command command) { return std::string(boot::commandName(command)); }

[[noreturn]] void badAnswer(Command command, const std::string& what) {
  throw FlashFailure(kBadAnswer,
                     "unexpected answer to the " + requestName(command) + " request: " + what);
}

// The payload of an answer of the expected kind; a Nak becomes the failure it reports.
template <typename Payload>
Payload expectAnswer(Command command, const boot::Frame& answer, Answer expected) {
  // A Nak is handled before the comparison with the expected code; otherwise a refusal would be
  // reported as kBadAnswer and its reason would be lost.
  if (answer.code == static_cast<std::uint8_t>(Answer::Nak)) {
    const auto refusal = boot::NakAnswer::parse(answer.payload);
    if (!refusal) badAnswer(command, "a refusal that does not decode");
    throw FlashFailure(kRefused, "the boot loader refused the " + requestName(command) +
                                     " request: " + boot::refusalText(*refusal));
  }
  if (answer.code != static_cast<std::uint8_t>(expected)) {
    badAnswer(command, "answer code " + hex(answer.code));
  }
  const auto payload = Payload::parse(answer.payload);
  if (!payload) badAnswer(command, "a payload that does not decode");
  return *payload;
}

// Start, Data, Verify and Run are all acknowledged with the same answer code, so the command
// echoed in the payload is what ties an Ack to its request.
boot::AckAnswer expectAck(Command command, const boot::Frame& answer) {
  const auto ack = expectAnswer<boot::AckAnswer>(command, answer, Answer::Ack);
  if (ack.command != static_cast<std::uint8_t>(command)) {
    badAnswer(command, "an acknowledgement of another request");
  }
  return ack;
}

boot::InfoAnswer ping(BootLoaderLink& link, std::ostream& progress) {
  boot::Frame answer;
  // Only the exchange is inside the try block: the hint about boot-loader mode suits a failed
  // exchange, not an answer that arrived but was wrong. The rethrown failure keeps its original
  // exit status.
  try {
    answer = link.exchange(Command::Ping);
  } catch (const FlashFailure& failure) {
    throw FlashFailure(failure.code(), std::string(failure.what()) +
                                           "; is the hub in boot-loader mode on this port?");
  }
  const auto info = expectAnswer<boot::InfoAnswer>(Command::Ping, answer, Answer::Info);
  if (info.protocolVersion != boot::kProtocolVersion) {
    badAnswer(Command::Ping, "boot-loader protocol version " +
                                 std::to_string(info.protocolVersion) + ", rododo speaks " +
                                 std::to_string(boot::kProtocolVersion));
  }
  // The unary plus promotes a character-sized integer to int, so that it prints as a number and
  // not as a character.
  progress << "Boot loader found: protocol " << +info.protocolVersion << ", application at "
           << hex(info.applicationAddress) << ", room for " << info.applicationCapacity
           << " bytes, up to " << info.maxDataPerPacket << " bytes per packet" << std::endl;
  return info;
}

// Requires packetSize to be at least 1, because the offset advances by the chunk size and an empty
// chunk would never end the loop. The last chunk is cut to what remains: 600 bytes at 252 per
// packet go out as 252, 252 and 96, at offsets 0, 252 and 504.
void sendData(BootLoaderLink& link, std::span<const std::uint8_t> image, std::size_t packetSize,
              std::ostream& progress) {
  int tenthsReported = 0;
  for (std::size_t offset = 0; offset < image.size();) {
    const auto chunk = image.subspan(offset, std::min(packetSize, image.size() - offset));
    const boot::DataRequest request{static_cast<std::uint32_t>(offset),
                                    {chunk.begin(), chunk.end()}};
    const auto ack = expectAck(Command::Data, link.exchange(Command::Data, request.payload()));
    offset += chunk.size();
    // The Ack to a Data request carries the running total, not the size of this packet; after the
    // second packet of 252 bytes it must be 504.
    if (ack.value != offset) {
      badAnswer(Command::Data, "the boot loader counts " + std::to_string(ack.value) +
                                   " bytes received, rododo sent " + std::to_string(offset));
    }
    // Integer division rounds down, and a line appears only when a new tenth is reached. With 600
    // bytes in packets of 252, the lines say 40%, 80% and 100%. The divisor cannot be zero, since
    // an empty image never enters the loop.
    const int tenths = static_cast<int>(offset * 10 / image.size());
    if (tenths > tenthsReported) {
      tenthsReported = tenths;
      progress << "Written " << offset << " of " << image.size() << " bytes (" << tenths * 10
               << "%)" << std::endl;
    }
  }
}

// Both the received count and the announced size must equal the image size, and the state must be
// Complete, before a verify is requested.
void checkStatus(BootLoaderLink& link, std::size_t size, std::ostream& progress) {
  const auto status = expectAnswer<boot::StatusAnswer>(
      Command::Status, link.exchange(Command::Status), Answer::Status);
  if (status.state != boot::TargetState::Complete || status.received != size ||
      status.size != size) {
    badAnswer(Command::Status, "the boot loader is " + std::string(boot::describe(status.state)) +
                                   " with " + std::to_string(status.received) + " of " +
                                   std::to_string(status.size) + " bytes");
  }
  progress << "Boot loader holds all " << size << " bytes" << std::endl;
}

// A mismatch has its own failure naming both checksums.
void verify(BootLoaderLink& link, std::uint32_t crc, std::ostream& progress) {
  const auto answer = link.exchange(Command::Verify, boot::VerifyRequest{crc}.payload());
  // Only a decodable ChecksumMismatch is picked out here, with the refusal's detail printed as the
  // CRC-32 of the written image. Any other Nak falls through to expectAck, which reports it as
  // kRefused, or as kBadAnswer when it does not decode.
  if (answer.code == static_cast<std::uint8_t>(Answer::Nak)) {
    const auto refusal = boot::NakAnswer::parse(answer.payload);
    if (refusal && refusal->error == boot::ErrorCode::ChecksumMismatch) {
      throw FlashFailure(kVerifyMismatch,
                         "verify failed: the image written to the hub has CRC-32 " +
                             hex(refusal->detail) + ", the file has " + hex(crc));
    }
  }
  expectAck(Command::Verify, answer);
  progress << "Verified: CRC-32 " << hex(crc) << std::endl;
}

// The boot loader acknowledges Run and then leaves, so a repeated Run would meet the new
// firmware instead. When the Ack does not come, a ping tells the two cases apart: the boot
// loader still answering means Run was lost on its way, and it is sent again; silence
// means the boot loader has left and the firmware runs.
void run(BootLoaderLink& link, std::ostream& progress) {
  for (int attempt = 0; attempt < link.attempts(); ++attempt) {
    // A single sending, so that the link does not repeat Run by itself before the ping has shown
    // who is listening.
    if (const auto answer = link.tryExchange(Command::Run, {}, 1)) {
      expectAck(Command::Run, *answer);
      progress << "Firmware started" << std::endl;
      return;
    }
    // Any answer to the ping counts as a sign of life; its content is not examined. The ping gets
    // the full number of sendings, because one lost ping would otherwise pass for a started
    // firmware.
    if (!link.tryExchange(Command::Ping, {}, link.attempts())) {
      progress << "Firmware started (the acknowledgement of run was lost; the boot loader "
                  "no longer answers)"
               << std::endl;
      return;
    }
  }
  // Reached when every Run went unanswered although the ping after it was answered each time.
  throw FlashFailure(kNoAnswer, "the boot loader answers but did not acknowledge the run request");
}

}  // namespace

void flashImage(BootLoaderLink& link, std::span<const std::uint8_t> image, std::size_t packetSize,
                std::ostream& progress) {
  const auto info = ping(link, progress);
  // Checked before Start, so a packet size that is too large ends the run while the old
  // application is still in place.
  if (packetSize > info.maxDataPerPacket) {
    throw FlashFailure(kUsage, "packet size " + std::to_string(packetSize) +
                                   " is larger than the boot loader takes (" +
                                   std::to_string(info.maxDataPerPacket) + " bytes)");
  }

  progress << "Erasing and starting the download of " << image.size() << " bytes at "
           << hex(info.applicationAddress) << std::endl;
  const boot::StartRequest start{info.applicationAddress, static_cast<std::uint32_t>(image.size())};
  expectAck(Command::Start, link.exchange(Command::Start, start.payload()));

  sendData(link, image, packetSize, progress);
  checkStatus(link, image.size(), progress);

  // The checksum is taken from the same bytes in memory that were sent, so a file changed on disk
  // meanwhile has no effect. A mismatch throws, and Run is never sent.
  verify(link, boot::crc32(image), progress);

  run(link, progress);
}

}  // namespace nuv::rododo
