/*
 * Checks how a version text is read from a raw image: the text after the first "NUVFW:" marker
 * counts, up to a non-printable byte, the end of the image or the length limit, and without such a
 * text the CRC-32 of the image names it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bootloader/FirmwareVersion.h"

namespace nuv::boot {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The 64 leading bytes force a search for the marker, and the default tail ends the text with a
// zero byte. An empty tail lets the text run to the end of the image.
Bytes imageWith(const std::string& text, Bytes tail = {0x00, 0xFF}) {
  Bytes image(64, 0xEE);
  const Bytes inserted = bytesOf(text);
  image.insert(image.end(), inserted.begin(), inserted.end());
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

struct VersionCase {
  std::string name;
  Bytes image;
  std::string version;
};

class FirmwareVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(FirmwareVersion, IsTheMarkedTextOrNamesTheChecksum) {
  EXPECT_EQ(firmwareVersionText(GetParam().image), GetParam().version);
}

const std::string k41Characters(41, 'v');

// The s suffix keeps the zero byte in front of the second marker; as a plain literal the string
// would end there and be empty. A marker with no text after it falls back to the checksum, like no
// marker at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareVersion,
    ::testing::Values(VersionCase{"TextUpToTheZeroByte", imageWith("NUVFW:Corvane Hub 2.1.0"),
                                  "Corvane Hub 2.1.0"},
                      VersionCase{"TextUpToTheFirstNonPrintableByte",
                                  imageWith("NUVFW:1.4\nbuild 7"), "1.4"},
                      VersionCase{"TextAtTheVeryEnd", imageWith("NUVFW:3.0", {}), "3.0"},
                      VersionCase{"FirstMarkerWins",
                                  imageWith("NUVFW:first", bytesOf("\0NUVFW:second"s)), "first"},
                      VersionCase{"CutToTheVersionField", imageWith("NUVFW:" + k41Characters),
                                  std::string(kMaxVersionLength, 'v')},
                      VersionCase{"NoMarker", Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'},
                                  "custom firmware crc CBF43926"},
                      VersionCase{"MarkerWithoutText", Bytes{'N', 'U', 'V', 'F', 'W', ':', 0x00},
                                  "custom firmware crc 906D93D8"},
                      VersionCase{"EmptyImage", Bytes{}, "custom firmware crc 00000000"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace nuv::boot
