// rododo: programs a firmware image into a hub through its serial boot loader.

#include <CLI/CLI.hpp>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>

#include "bootloader/Crc32.h"
#include "bootloader/FirmwareVersion.h"
#include "bootloader/Frame.h"
#include "bootloader/HexText.h"
#include "device/SettingsProfile.h"
#include "link/PlatformSerialLine.h"
#include "link/SerialError.h"
#include "tools/rododo/BootLoaderLink.h"
#include "tools/rododo/FirmwareFile.h"
#include "tools/rododo/FlashFailure.h"
#include "tools/rododo/Flasher.h"
#include "tools/rododo/PortArgument.h"
#include "tools/rododo/RododoExitStatus.h"
#include "tools/rododo/SettingsRestore.h"
#include "version/Version.h"

namespace {

using namespace nuv::rododo;

// Statuses 4 to 7 in this text repeat the values in RododoExitStatus by hand, so a change to that
// enum has to be made here as well.
constexpr const char* kFooter =
    R"(Steps: ping the boot loader, start the download at the application address it
names, send the image in data packets, check the status, verify the CRC-32 of the
written image, run it. Each request is repeated up to 3 times when no answer comes.
The protocol is described in docs/bootloader-protocol.md.

Exit status:
  0  image written, verified and started
  1  the boot loader did not answer, or refused a request
  2  bad command line (port, packet size)
  3  the serial port cannot be opened or failed
  4  the firmware file cannot be read or is empty
  5  verify failed: the written image does not match the file
  6  the boot loader answered something unexpected
  7  the image runs, but the hub did not take every value of --settings

With --settings FILE --hub ADDR (save the profile before with
'nuvctl settings ADDR save --all FILE'), the hub's settings are written again once the
new image answers, and read back. The profile is checked before anything is flashed.)";

#ifdef _WIN32
constexpr const char* kPortHelp =
    "COM port of the hub in boot-loader mode: COM5, or its number alone (5)";
#else
constexpr const char* kPortHelp =
    "Serial device of the hub in boot-loader mode, e.g. /dev/ttyUSB0. A bare number or COMn "
    "names a Windows port and is refused on this system";
#endif

// The initial values are the defaults that the help shows, through capture_default_str() in
// main(). An empty settingsFile means that no settings are restored, and hub then stays 0, which
// --hub itself does not accept.
struct Arguments {
  std::string file;
  std::string port;
  unsigned baud = 230400;
  std::size_t packetSize = 252;
  std::string settingsFile;
  int hub = 0;
};

// The port name, the settings profile and the image are all dealt with before the serial line is
// opened, so a mistake in one of them ends the run with the hub untouched. Failures leave as
// exceptions for main() to report, except an incomplete restore, which is a return value because
// the new image is already running.
int flash(const Arguments& arguments) {
  const std::string device = serialDeviceFor(arguments.port);
  std::optional<nuv::SettingWires> settings;
  if (!arguments.settingsFile.empty()) {
    try {
      settings = nuv::loadProfile(arguments.settingsFile);
    } catch (const nuv::ProfileError& error) {
      // The profile's own error text goes out first, then the FlashFailure adds the usual "rododo:
      // error: " line and the usage status.
      std::cerr << error.what() << std::endl;
      throw FlashFailure(kUsage, "the settings profile was refused; nothing was flashed");
    }
  }
  const auto image = readFirmwareFile(arguments.file);
  std::cout << "Firmware " << arguments.file << ": " << image.size() << " bytes, CRC-32 0x"
            << nuv::boot::hexDigits(nuv::boot::crc32(image)) << ", version \""
            << nuv::boot::firmwareVersionText(image) << "\"" << std::endl;

  {
    // This block ends the life of the line and the link before restoreSettings() uses the same
    // device for hub packets. The link holds a reference to the line, so the line is declared
    // first and destroyed last.
    nuv::PlatformSerialLine line(arguments.baud);
    line.open(device);
    std::cout << "Opened " << device << std::endl;
    BootLoaderLink link(line);
    flashImage(link, image, arguments.packetSize, std::cout);
  }
  // The cast keeps the address unchanged because --hub was limited to 1 to 254. Progress of the
  // flashing goes to standard output, the restore report to standard error.
  if (settings &&
      !restoreSettings(device, static_cast<std::uint8_t>(arguments.hub), *settings, std::cerr)) {
    return kSettingsNotRestored;
  }
  return kFlashed;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"rododo: program a hub's firmware through its serial boot loader"};
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("rododo ") + nuv::kVersion);
  Arguments arguments;
  app.add_option("FILE", arguments.file, "Firmware image to program (raw binary)")->required();
  app.add_option("-c,--port", arguments.port, kPortHelp)->required();
  app.add_option("-b,--baud", arguments.baud, "Baud rate of the boot loader's line")
      ->check(CLI::Validator(
          [](const std::string& text) {
            // A CLI11 validator returns an empty string to accept and the error text to refuse.
            // For "fast" the conversion fails, so supportsBaudRate() is not asked and the message
            // starts "unsupported baud rate fast".
            unsigned rate = 0;
            const bool number = CLI::detail::lexical_cast(text, rate);
            return number && nuv::PlatformSerialLine::supportsBaudRate(rate)
                       ? std::string()
                       : "unsupported baud rate " + text +
                             " (9600, 19200, 38400, 57600, 115200, 230400, 460800 or 921600)";
          },
          "BAUD"))
      ->capture_default_str();
  // The value is an upper limit handed on to flashImage(). Zero is refused, and so is anything
  // above what one data packet can carry.
  app.add_option("-s,--packet-size", arguments.packetSize,
                 "Most image bytes per data packet; the boot loader may take fewer")
      ->check(CLI::Range(std::size_t{1}, nuv::boot::kMaxDataPerPacket))
      ->capture_default_str();

  auto* settings = app.add_option("--settings", arguments.settingsFile,
                                  "Settings profile to write to the hub once the new image "
                                  "answers, each value read back (docs/settings.md)")
                       ->type_name("FILE");
  // The two options require each other, so flash() finds either both or neither: a profile without
  // an address, or an address without a profile, is a usage error.
  app.add_option("--hub", arguments.hub, "Address of the hub whose --settings are restored")
      ->check(CLI::Range(1, 254))
      ->needs(settings);
  // CLI11 looks this name up at once and throws if it is unknown, so --hub has to be added before
  // this line.
  settings->needs("--hub");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version requests also arrive here, with status 0 once their text is printed;
    // CLI11's other codes become kUsage.
    const int status = app.exit(error);
    return status == 0 ? 0 : kUsage;
  }
  // A FlashFailure names its exit status itself. A SerialError, which passes through the link and
  // flashImage() unchanged, always ends as kSerialFault, whether opening the port or the flashing
  // failed.
  try {
    return flash(arguments);
  } catch (const FlashFailure& failure) {
    std::cerr << "rododo: error: " << failure.what() << std::endl;
    return failure.code();
  } catch (const nuv::SerialError& error) {
    std::cerr << "rododo: error: " << error.what() << std::endl;
    return kSerialFault;
  }
}
