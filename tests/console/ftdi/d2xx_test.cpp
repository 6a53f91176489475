// The D2xx access (the console's FTDI library on Windows) against a stand-in library that
// logs every call: loading, the device list, and the boot-loader entry's CBUS sequence.
#include "link/ftdi/D2xx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "device/firmware/BootLoaderEntry.h"
#include "link/ftdi/SharedLibrary.h"

namespace nuv::console {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class D2xxTest : public ::testing::Test {
 protected:
  D2xxTest() : logOf(FAKE_D2XX_PATH) { FakeLog(); }

  // The calls since the last look.
  std::string FakeLog() {
    auto* take = logOf.function<const char*()>("FakeD2xx_takeLog");
    return take != nullptr ? take() : "(the stand-in library did not load)";
  }

  SharedLibrary logOf;  // the same library D2xx loads: the loader hands out one copy
  D2xx d2xx{FAKE_D2XX_PATH};
};

TEST_F(D2xxTest, LoadsTheLibrary) { EXPECT_FALSE(d2xx.loadError().has_value()); }

TEST_F(D2xxTest, ListsEveryDeviceWithSerialNumberAndDescription) {
  const auto devices = d2xx.listDevices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].fields(), (std::vector<std::string>{"DQ1A", "FT230X Basic UART"}));
  EXPECT_EQ(devices[1].fields(), (std::vector<std::string>{"FT9X", "FT232R USB UART"}));
  EXPECT_EQ(FakeLog(),
            "FT_CreateDeviceInfoList\nFT_GetDeviceInfoDetail 0\nFT_GetDeviceInfoDetail 1\n");
}

TEST_F(D2xxTest, BootLoaderEntryDrivesCbusThreeZeroOneThree) {
  std::ostringstream out;
  const auto serial = findFt230x(d2xx, out);
  ASSERT_EQ(serial, "DQ1A") << out.str();
  FakeLog();
  std::vector<std::chrono::milliseconds> pauses;
  enterBootLoader(
      d2xx, *serial, [&](std::chrono::milliseconds wait) { pauses.push_back(wait); }, out);
  // Direction 3 in the high nibble, the levels in the low one, CBUS bit-bang mode 0x20.
  EXPECT_EQ(FakeLog(),
            "FT_OpenEx DQ1A 1\nFT_SetBaudRate 115200\nFT_SetBitMode 0x33 0x20\n"
            "FT_SetBitMode 0x30 0x20\nFT_SetBitMode 0x31 0x20\nFT_SetBitMode 0x33 0x20\n"
            "FT_Close\n");
  EXPECT_EQ(pauses.size(), 2u);
  EXPECT_THAT(out.str(), HasSubstr("board is in program mode, LED should not be flashing"));
}

TEST_F(D2xxTest, DeviceThatIsNotThereIsAnErrorWithTheDriversReason) {
  try {
    d2xx.open("DX99", 115200);
    FAIL() << "opened a device that is not there";
  } catch (const FtdiError& error) {
    EXPECT_THAT(error.what(), HasSubstr("DX99"));
    EXPECT_THAT(error.what(), HasSubstr("FT_DEVICE_NOT_FOUND"));
  }
  EXPECT_THROW(d2xx.writeCbus(0), FtdiError);
}

// What the start-up check reports when the driver is missing, as LibFtdi does: a load error
// that names the library, and operations that throw it.
TEST(D2xxLoadTest, MissingLibraryIsReportedAndEveryOperationThrowsIt) {
  D2xx missing("libno-such-ftd2xx.so");
  ASSERT_TRUE(missing.loadError().has_value());
  EXPECT_THAT(*missing.loadError(), HasSubstr("libno-such-ftd2xx.so"));
  try {
    (void)missing.listDevices();
    FAIL() << "listed devices without the library";
  } catch (const FtdiError& error) {
    EXPECT_EQ(error.what(), *missing.loadError());
  }
  EXPECT_NO_THROW(missing.close());
}

TEST(D2xxLoadTest, LibraryWithoutTheD2xxFunctionsIsRefused) {
  D2xx other("libc.so.6");
  ASSERT_TRUE(other.loadError().has_value());
  EXPECT_THAT(*other.loadError(), StartsWith("libc.so.6 lacks a D2xx function"));
  EXPECT_THROW(other.open("DQ1A", 115200), FtdiError);
}

TEST(D2xxStatusTest, NamesTheDriversCodes) {
  EXPECT_EQ(d2xxStatusText(2), "FT_DEVICE_NOT_FOUND");
  EXPECT_EQ(d2xxStatusText(4), "FT_IO_ERROR");
  EXPECT_EQ(d2xxStatusText(99), "FT status 99");
}

}  // namespace
}  // namespace nuv::console
