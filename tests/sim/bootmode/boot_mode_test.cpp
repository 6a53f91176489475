// The hub's boot-loader entry through its bridge's CBUS pins, and the simulated chain's
// boot-loader mode.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bootloader/Codes.h"
#include "bootloader/Crc32.h"
#include "bootloader/Frame.h"
#include "bootloader/FrameDecoder.h"
#include "bootloader/Payloads.h"
#include "protocol/NUVmessages.h"
#include "protocol/Registry.h"
#include "sim/SimulatedChain.h"
#include "sim/bootmode/BootPins.h"
#include "tests/support/PtyClient.h"

namespace nuv::sim {
namespace {

using test::kQuiet;
using test::PtyClient;

// One change of the pins, and whether it starts the boot loader.
struct PinStep {
  // Bit mask of the pins being driven: 3 drives both, 1 drives CBUS0 alone, 0 leaves both
  // floating.
  std::uint8_t outputs;
  // Level of each pin, with the same bit positions as `outputs`.
  std::uint8_t levels;
  bool startsBootLoader;
};

// The steps run in order on one BootPins object, so the outcome of a step depends on the ones
// before it.
struct PinCase {
  const char* name;
  std::vector<PinStep> steps;
};

class BootPinsTest : public ::testing::TestWithParam<PinCase> {};

TEST_P(BootPinsTest, BootLoaderStartsWhenResetEndsWithBootSelectLow) {
  BootPins pins;
  const auto& steps = GetParam().steps;
  for (std::size_t step = 0; step < steps.size(); ++step) {
    EXPECT_EQ(pins.drive(steps[step].outputs, steps[step].levels), steps[step].startsBootLoader)
        << "step " << step;
  }
}

// The boot loader starts on the step from {3, 0} to {3, 1}: bit 0 rises while bit 1 is driven low.
// Going from {3, 0} to {3, 3} raises both at once and starts nothing. Bit 1 must really be driven,
// so the same rise of bit 0 with outputs 1 does not count either.
INSTANTIATE_TEST_SUITE_P(
    Sequences, BootPinsTest,
    ::testing::Values(
        PinCase{"ConsoleSequence", {{3, 3, false}, {3, 0, false}, {3, 1, true}, {3, 3, false}}},
        PinCase{"ResetWithBootSelectHigh", {{3, 3, false}, {3, 0, false}, {3, 3, false}}},
        PinCase{"BootSelectLowWithoutReset", {{3, 3, false}, {3, 2, false}, {3, 3, false}}},
        PinCase{"ResetReleasedByFloatingPins", {{3, 0, false}, {0, 0, false}}},
        PinCase{"OnlyCbus0Driven", {{1, 0, false}, {1, 1, false}}},
        PinCase{"EveryEntryRestarts",
                {{3, 0, false}, {3, 1, true}, {3, 3, false}, {3, 0, false}, {3, 1, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

HubConfig hubConfig(std::uint8_t address, std::uint8_t parent) {
  HubConfig config;
  config.address = address;
  config.parent = parent;
  return config;
}

// Chained hub 5 first, then the USB-attached hub 2, and a client on the line.
class ChainBootLoaderTest : public ::testing::Test {
 protected:
  // Sends a request and returns the first answer frame, if one comes within `wait`.
  std::optional<boot::Frame> ask(boot::Command command, std::vector<std::uint8_t> payload = {},
                                 std::chrono::milliseconds wait = test::kArrival) {
    // Each frame takes the next sequence number, which wraps to 0 after 255.
    client.sendRaw(boot::encodeFrame({sequence_++, static_cast<std::uint8_t>(command), payload}));
    boot::FrameDecoder decoder;
    for (;;) {
      // `wait` applies to each read anew, so a frame that arrives in pieces may take longer than
      // `wait` in total.
      const auto bytes = client.receiveBytes(1, wait);
      if (bytes.empty()) return std::nullopt;
      if (auto frames = decoder.feed(bytes); !frames.empty()) return frames.front();
    }
  }

  // Gives nullopt both when no answer comes and when the answer is of another class, as
  // dynamic_cast passes a null pointer through.
  std::optional<std::string> versionOf(std::uint8_t address) {
    ReadVersionString request;
    const auto answer = client.exchange(request, address);
    const auto* version = dynamic_cast<ReadVersionString_RSP*>(answer.get());
    if (version == nullptr) return std::nullopt;
    const auto bytes = version->payload.versionString.wireForm();
    return std::string(bytes.begin(), bytes.end()).c_str();  // up to the first zero byte
  }

  void expectAck(boot::Command command, std::vector<std::uint8_t> payload = {}) {
    const auto answer = ask(command, std::move(payload));
    // ASSERT leaves this helper but not the calling test, which carries on with its next step.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, static_cast<std::uint8_t>(boot::Answer::Ack));
  }

  // The chain is declared before the client because the client needs its pty path; on destruction
  // the client goes first.
  SimulatedChain chain{{hubConfig(5, 0), hubConfig(2, 1)}};
  PtyClient client{chain.ptyPath()};

 private:
  std::uint8_t sequence_ = 0;
};

TEST_F(ChainBootLoaderTest, HubsDoNotSpeakTheBootLoaderProtocol) {
  EXPECT_FALSE(ask(boot::Command::Ping, {}, kQuiet));
  EXPECT_FALSE(chain.inBootLoader());
}

TEST_F(ChainBootLoaderTest, BootLoaderTakesTheLineUntilAVerifiedImageRuns) {
  chain.enterBootLoader();
  EXPECT_TRUE(chain.inBootLoader());
  KeepAlive keepAlive;
  // An ordinary hub packet is now neither answered nor entered in the wire log.
  client.send(keepAlive, 2);
  EXPECT_FALSE(client.receivePacket(kQuiet));
  EXPECT_TRUE(chain.wireLog().empty());

  // The image is 0xFF filler with a version marker at offset 10. The marker has 15 characters, so
  // the terminating zero lands at index 25, and the hub later reports the text after "NUVFW:".
  std::vector<std::uint8_t> image(3000, 0xFF);
  const std::string marker = "NUVFW:hub 7.1.0";
  std::copy(marker.begin(), marker.end(), image.begin() + 10);
  image[10 + marker.size()] = 0;
  const auto info = ask(boot::Command::Ping);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->code, static_cast<std::uint8_t>(boot::Answer::Info));
  const auto layout = boot::InfoAnswer::parse(info->payload);
  ASSERT_TRUE(layout);
  // Start announces the target address and the full image size before data is sent.
  expectAck(boot::Command::Start,
            boot::StartRequest{layout->applicationAddress, static_cast<std::uint32_t>(image.size())}
                .payload());
  // Offsets count from the start of the image, not from the application address. The last packet
  // may be short: with a maximum of 1024, 3000 bytes would go out as 1024, 1024 and 952.
  for (std::size_t offset = 0; offset < image.size(); offset += layout->maxDataPerPacket) {
    const auto end = std::min(image.size(), offset + layout->maxDataPerPacket);
    expectAck(boot::Command::Data,
              boot::DataRequest{static_cast<std::uint32_t>(offset),
                                {image.begin() + static_cast<std::ptrdiff_t>(offset),
                                 image.begin() + static_cast<std::ptrdiff_t>(end)}}
                  .payload());
  }
  // The CRC covers the whole image, filler included, and is checked before Run.
  expectAck(boot::Command::Verify, boot::VerifyRequest{boot::crc32(image)}.payload());
  expectAck(boot::Command::Run);

  EXPECT_FALSE(chain.inBootLoader());
  // The new version shows up on the USB-attached hub 2 alone; chained hub 5 keeps its default.
  EXPECT_EQ(versionOf(2), "hub 7.1.0");
  EXPECT_EQ(versionOf(5), std::string(HubConfig::kDefaultVersion));
}

TEST_F(ChainBootLoaderTest, RefusingBootLoaderKeepsTheLine) {
  chain.enterBootLoader(boot::TargetFault::RefuseData);
  const auto info = boot::InfoAnswer::parse(ask(boot::Command::Ping).value().payload);
  // This fault leaves Start working, so the refusal appears with the first Data packet.
  expectAck(boot::Command::Start, boot::StartRequest{info->applicationAddress, 1000}.payload());
  const auto refused = ask(boot::Command::Data, boot::DataRequest{0, {1, 2, 3}}.payload());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, static_cast<std::uint8_t>(boot::Answer::Nak));
  EXPECT_TRUE(chain.inBootLoader());
}

}  // namespace
}  // namespace nuv::sim
