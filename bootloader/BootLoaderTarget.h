#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bootloader/Codes.h"
#include "bootloader/Frame.h"
#include "bootloader/FrameDecoder.h"

namespace nuv::boot {

// Where the boot loader puts the application and how much it takes at a time.
struct FlashLayout {
  std::uint32_t applicationAddress = 0x00008000;
  std::uint32_t applicationCapacity = 1048576;
  // 1 to kMaxDataPerPacket.
  std::uint16_t maxDataPerPacket = kMaxDataPerPacket;
};

// Misbehaviour on request, for the failure paths of a flasher.
enum class TargetFault {
  None,
  RefuseData,    // every Data request is refused with WriteFailed
  CorruptImage,  // the first image byte is stored inverted, so Verify finds a mismatch
  Silent,        // nothing is ever answered
};

// What the boot loader started after a verified image and Run.
struct StartedFirmware {
  std::vector<std::uint8_t> image;
  std::string version;  // firmwareVersionText() of the image
};

// The device side of the boot-loader protocol, without any transport: received bytes go
// in, the bytes to send back come out. It holds the application area in memory.
//
// Every request with a good frame is answered exactly once, with its sequence number:
// Ping with Info, Status with Status, every other request with Ack or Nak. Frames that do
// not decode are dropped unanswered (the flasher retries). A request that repeats the
// previous one exactly (same sequence number, code and payload), as a flasher sends it
// when an answer got lost, is answered again from memory without being carried out twice.
// Once Run has been accepted the boot loader has left: nothing more is answered.
// Not thread-safe.
class BootLoaderTarget {
 public:
  // Throws std::invalid_argument when maxDataPerPacket is 0 or over kMaxDataPerPacket.
  explicit BootLoaderTarget(FlashLayout layout = {}, TargetFault fault = TargetFault::None);

  // Takes bytes received on the line; returns the bytes to send back (possibly none).
  std::vector<std::uint8_t> onBytes(std::span<const std::uint8_t> received);
  // Takes one received request; returns its answer, if any.
  std::optional<Frame> onFrame(const Frame& request);

  void setFault(TargetFault fault) { fault_ = fault; }

  [[nodiscard]] const FlashLayout& layout() const { return layout_; }
  // Where the download stands; Verified also after Run.
  [[nodiscard]] TargetState state() const { return state_; }
  // The application area as far as the current download declared it (0xFF where not
  // written yet); empty before Start.
  [[nodiscard]] const std::vector<std::uint8_t>& image() const { return image_; }
  // Set once Run has started a verified image.
  [[nodiscard]] const std::optional<StartedFirmware>& started() const { return started_; }
  [[nodiscard]] std::optional<std::string> startedVersion() const;

 private:
  Frame carryOut(const Frame& request);
  Frame start(const Frame& request);
  Frame data(const Frame& request);
  Frame status(const Frame& request) const;
  Frame verify(const Frame& request);
  Frame run(const Frame& request);
  [[nodiscard]] Frame info(const Frame& request) const;
  [[nodiscard]] Frame ack(const Frame& request, std::uint32_t value) const;
  Frame nak(const Frame& request, ErrorCode error, std::uint32_t detail = 0);

  FlashLayout layout_;
  TargetFault fault_;
  FrameDecoder decoder_;
  TargetState state_ = TargetState::Idle;
  std::vector<std::uint8_t> image_;
  std::uint32_t received_ = 0;
  ErrorCode lastError_ = ErrorCode::None;
  std::optional<Frame> lastRequest_;
  Frame lastAnswer_;
  std::optional<StartedFirmware> started_;
};

}  // namespace nuv::boot
