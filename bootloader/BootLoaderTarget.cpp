/*
 * Carries out boot-loader requests against an image held in memory. Decoded frames pass the
 * silence and repeat checks, then a handler picked by command code changes the shared image, byte
 * count and state and builds the answer. The state goes from Idle through Receiving and Complete
 * to Verified, so a download needs Start, Data in offset order, Verify, then Run. A valid Start
 * begins afresh from any state until Run is accepted.
 */
#include "bootloader/BootLoaderTarget.h"

#include <algorithm>
#include <stdexcept>

#include "bootloader/Crc32.h"
#include "bootloader/FirmwareVersion.h"
#include "bootloader/Payloads.h"

namespace nuv::boot {
namespace {

constexpr std::uint8_t kErasedByte = 0xFF;

std::uint8_t codeOf(Answer answer) { return static_cast<std::uint8_t>(answer); }

}  // namespace

BootLoaderTarget::BootLoaderTarget(FlashLayout layout, TargetFault fault)
    : layout_(layout), fault_(fault) {
  if (layout_.maxDataPerPacket == 0 || layout_.maxDataPerPacket > kMaxDataPerPacket) {
    throw std::invalid_argument("boot loader packet size must be 1 to " +
                                std::to_string(kMaxDataPerPacket));
  }
}

// One chunk may complete several requests; their answers are joined in request order.
std::vector<std::uint8_t> BootLoaderTarget::onBytes(std::span<const std::uint8_t> received) {
  std::vector<std::uint8_t> reply;
  for (const Frame& request : decoder_.feed(received)) {
    if (const auto answer = onFrame(request)) {
      const auto bytes = encodeFrame(*answer);
      reply.insert(reply.end(), bytes.begin(), bytes.end());
    }
  }
  return reply;
}

std::optional<Frame> BootLoaderTarget::onFrame(const Frame& request) {
  // A request dropped here is not remembered, so once the Silent fault is lifted a retry is
  // carried out as new.
  if (started_ || fault_ == TargetFault::Silent) {
    return std::nullopt;
  }
  // Must precede carryOut: if the Ack of a 100-byte packet at offset 0 is lost, carrying the
  // repeat out would give OutOfOrder, as received_ is already 100.
  if (lastRequest_ == request) {
    return lastAnswer_;
  }
  lastAnswer_ = carryOut(request);
  lastRequest_ = request;
  return lastAnswer_;
}

std::optional<std::string> BootLoaderTarget::startedVersion() const {
  if (!started_) return std::nullopt;
  return started_->version;
}

Frame BootLoaderTarget::carryOut(const Frame& request) {
  const auto command = static_cast<Command>(request.code);
  switch (command) {
    case Command::Start:
      return start(request);
    case Command::Data:
      return data(request);
    case Command::Verify:
      return verify(request);
    case Command::Ping:
      return request.payload.empty() ? info(request) : nak(request, ErrorCode::BadLength);
    case Command::Status:
      return request.payload.empty() ? status(request) : nak(request, ErrorCode::BadLength);
    case Command::Run:
      return request.payload.empty() ? run(request) : nak(request, ErrorCode::BadLength);
  }
  // Reached by codes that match no case.
  return nak(request, ErrorCode::UnknownCommand);
}

Frame BootLoaderTarget::start(const Frame& request) {
  const auto parsed = StartRequest::parse(request.payload);
  if (!parsed) return nak(request, ErrorCode::BadLength);
  if (parsed->address != layout_.applicationAddress) {
    return nak(request, ErrorCode::BadAddress, layout_.applicationAddress);
  }
  // Size 0 could not complete: empty Data is refused and any byte would overrun. These checks
  // precede every change, so a refused Start leaves the current download intact.
  if (parsed->size == 0 || parsed->size > layout_.applicationCapacity) {
    return nak(request, ErrorCode::BadSize, layout_.applicationCapacity);
  }
  image_.assign(parsed->size, kErasedByte);
  received_ = 0;
  state_ = TargetState::Receiving;
  return ack(request, parsed->size);
}

Frame BootLoaderTarget::data(const Frame& request) {
  const auto parsed = DataRequest::parse(request.payload);
  if (!parsed || parsed->bytes.empty() || parsed->bytes.size() > layout_.maxDataPerPacket) {
    return nak(request, ErrorCode::BadLength, layout_.maxDataPerPacket);
  }
  if (state_ == TargetState::Idle) return nak(request, ErrorCode::NotStarted);
  if (parsed->offset != received_) return nak(request, ErrorCode::OutOfOrder, received_);
  // Compares with the room left, which cannot wrap because received_ stays within the image size.
  // With 960 of 1000 bytes received, a 64-byte packet is refused whole. A Complete or Verified
  // image has no room, so only a new Start can alter it.
  if (parsed->bytes.size() > image_.size() - received_) {
    return nak(request, ErrorCode::Overrun, static_cast<std::uint32_t>(image_.size()));
  }
  // Follows the ordinary checks, so malformed or misplaced packets keep their own errors. Nothing
  // is stored and the same offset stays due.
  if (fault_ == TargetFault::RefuseData) {
    return nak(request, ErrorCode::WriteFailed, parsed->offset);
  }
  std::copy(parsed->bytes.begin(), parsed->bytes.end(), image_.begin() + received_);
  if (fault_ == TargetFault::CorruptImage && parsed->offset == 0) {
    image_.front() = static_cast<std::uint8_t>(~image_.front());
  }
  received_ += static_cast<std::uint32_t>(parsed->bytes.size());
  // A 250-byte image sent in packets of 100 passes 100 and 200 as Receiving and turns Complete at
  // 250.
  state_ = received_ == image_.size() ? TargetState::Complete : TargetState::Receiving;
  return ack(request, received_);
}

// The error reported is the latest refusal; neither later successes nor a new Start clear it.
Frame BootLoaderTarget::status(const Frame& request) const {
  const StatusAnswer answer{state_, received_, static_cast<std::uint32_t>(image_.size()),
                            lastError_};
  return Frame{request.sequence, codeOf(Answer::Status), answer.payload()};
}

Frame BootLoaderTarget::verify(const Frame& request) {
  const auto parsed = VerifyRequest::parse(request.payload);
  if (!parsed) return nak(request, ErrorCode::BadLength);
  if (state_ == TargetState::Idle) return nak(request, ErrorCode::NotStarted);
  if (state_ == TargetState::Receiving) return nak(request, ErrorCode::Incomplete, received_);
  const std::uint32_t written = crc32(image_);
  if (written != parsed->crc) {
    // Withdraws an earlier Verified, so Run is refused again. The bytes stay, so Verify can be
    // repeated without a new download.
    state_ = TargetState::Complete;
    return nak(request, ErrorCode::ChecksumMismatch, written);
  }
  state_ = TargetState::Verified;
  return ack(request, written);
}

Frame BootLoaderTarget::run(const Frame& request) {
  if (state_ != TargetState::Verified) return nak(request, ErrorCode::NotVerified);
  // Setting started_ silences onFrame from the next request on; the Ack for this Run is still
  // returned.
  started_ = StartedFirmware{image_, firmwareVersionText(image_)};
  return ack(request, 0);
}

Frame BootLoaderTarget::info(const Frame& request) const {
  const InfoAnswer answer{kProtocolVersion, layout_.maxDataPerPacket, layout_.applicationAddress,
                          layout_.applicationCapacity};
  return Frame{request.sequence, codeOf(Answer::Info), answer.payload()};
}

Frame BootLoaderTarget::ack(const Frame& request, std::uint32_t value) const {
  return Frame{request.sequence, codeOf(Answer::Ack), AckAnswer{request.code, value}.payload()};
}

// Each refusal passes through here, which keeps lastError_ current for Status.
Frame BootLoaderTarget::nak(const Frame& request, ErrorCode error, std::uint32_t detail) {
  lastError_ = error;
  return Frame{request.sequence, codeOf(Answer::Nak),
               NakAnswer{request.code, error, detail}.payload()};
}

}  // namespace nuv::boot
