/*
 * Offers probing, polling, raw reads and raw writes on an I2C bus, and polling of the hub's
 * inertial unit. Parsing fills one shared I2COptions per command, and the callback of the chosen
 * subcommand stores an action that runs afterwards. The sensor subcommands go through probe(),
 * which leaves the driver in the channel's device map for the readings that follow. Raw access
 * adds a plain chip under the same key and checks its writes through the outcome that the link
 * remembers.
 */
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "device/NUVI2C.h"
#include "protocol/NumberText.h"
#include "recording/CsvFormat.h"
#include "sensors/SensorProbe.h"
#include "sensors/SensorReadings.h"
#include "tools/ExitStatus.h"
#include "tools/nuvctl/Commands.h"
#include "tools/nuvctl/DeviceAction.h"
#include "tools/nuvctl/Output.h"
#include "tools/nuvctl/Target.h"

namespace nuv::ctl {
namespace {

// Where the probed driver is kept in the bus's device map.
constexpr const char* kSensorKey = "nuvctl";
// The most bytes one register read or write from the command line moves.
constexpr int kMaxTransfer = 16;

// Each subcommand uses only its part: polling takes count, intervalMs and csv, `read` takes
// device, registerIndex and length, and `write` takes device and bytes. For `imu`, the channel in
// target keeps its default of 0.
struct I2COptions {
  Target target;  // hub and bus
  int count = 1;
  int intervalMs = 500;
  int device = 0;
  int registerIndex = 0;
  int length = 1;
  std::vector<int> bytes;
  bool csv = false;
};

// One round of readings as a record: each value under its quantity, with its unit unless
// it is a plain count.
nlohmann::ordered_json readingRecord(const std::vector<SensorReading>& values) {
  nlohmann::ordered_json record;
  for (const auto& value : values) {
    // A quantity "pressure" in "hPa" gets the key "pressure_hPa", while one in "count" keeps its
    // bare name. Two values with the same key would leave only the later one in the record.
    record[value.unit == "count" ? value.quantity : value.quantity + "_" + value.unit] =
        value.value;
  }
  return record;
}

// One round of readings as CSV rows of `channel` of hub `hub`.
void printCsv(int hub, const std::string& channel, const std::vector<SensorReading>& values) {
  // The clock is read once, so all rows of a round carry the same time and can be grouped by it.
  const auto now = std::chrono::system_clock::now();
  for (const auto& value : values) {
    std::cout << csvRow({now, static_cast<std::uint8_t>(hub), channel, value.quantity, value.value,
                         value.unit})
              << '\n';
  }
  // The rows end in a plain newline, which does not flush; flushing here lets a program reading
  // from a pipe see each round as soon as it is complete.
  std::cout << std::flush;
}

// Repeats `body` count times, interval apart.
template <class Body>
void repeat(int count, int intervalMs, Body body) {
  for (int k = 0; k < count; ++k) {
    // The pause falls between rounds only: a count of 3 at 500 ms sleeps twice, about 1000 ms in
    // all. The time that the body takes comes on top, so the interval is not a fixed sampling
    // rate.
    if (k != 0) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    body();
  }
}

// capture_default_str copies the current values into the help text, so the struct must already
// hold its defaults (1 reading, 500 ms) when this is called. An interval of 0 is allowed and polls
// without a pause.
void addPollOptions(CLI::App& command, I2COptions& i2c) {
  command.add_option("--count", i2c.count, "How many readings")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  command.add_option("--interval-ms", i2c.intervalMs, "Pause between readings")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  command.add_flag("--csv", i2c.csv,
                   "Print CSV instead, one row per value: time (ISO-8601, UTC), hub, channel, "
                   "quantity, value, unit");
}

// Probes the bus the way the console's INIT does; throws Failure when nothing came up.
BusProbe probe(NUVcomm& comm, I2CChannel& channel, const I2COptions& i2c) {
  const auto found = probeBus(comm, channel, i2c.target.hub(), kSensorKey);
  // Throwing here lets the callers use found.sensor, and the driver stored under kSensorKey,
  // without a check of their own.
  if (!found.initialised) {
    throw Failure(tools::kFailed, "no sensor came up on I2C bus " +
                                      std::to_string(i2c.target.channel) + " of hub " +
                                      std::to_string(i2c.target.address));
  }
  return found;
}

}  // namespace

void addI2CCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  // The callbacks below copy this pointer into the actions they store, which keeps the parsed
  // values alive after this function has returned. What they capture by reference, `options` and
  // `action`, must outlive them on the caller's side.
  auto i2c = std::make_shared<I2COptions>();
  auto* command = app.add_subcommand("i2c", "Probe, poll, read or write a chip on an I2C bus");
  addTargetOptions(*command, i2c->target, "BUS", "I2C bus", 3);
  command->require_subcommand(1);

  command
      ->add_subcommand("probe", "Look for each sensor nuvctl knows (" + sensorNames() +
                                    ", in that order) and bring up the first one found")
      ->callback([&, i2c] {
        action = onDevice<I2CChannel>(
            options, i2c, [&options](NUVcomm& comm, I2CChannel& channel, I2COptions& o) {
              const auto found = probe(comm, channel, o);
              printRecord({{"hub", o.target.address},
                           {"bus", o.target.channel},
                           {"sensor", sensorInfo(found.sensor).name},
                           {"initialised", true}},
                          options.json);
            });
      });

  auto* poll = command->add_subcommand("poll", "Bring the sensor up and print its readings");
  addPollOptions(*poll, *i2c);
  poll->callback([&, i2c] {
    action = onDevice<I2CChannel>(
        options, i2c, [&options](NUVcomm& comm, I2CChannel& channel, I2COptions& o) {
          const auto found = probe(comm, channel, o);
          // The lookup relies on the successful probe just before it; at() would throw for a
          // missing key. The reference serves every round, so the map entry must stay in place
          // while polling.
          auto& driver = *channel.getDevices().at(kSensorKey);
          // The header comes after the probe, so a bus without a sensor leaves standard output
          // empty, and it is printed once however many rounds follow.
          if (o.csv) std::cout << kCsvHeader << '\n';
          repeat(o.count, o.intervalMs, [&] {
            const auto values = readSensor(driver, found.sensor);
            if (o.csv)
              return printCsv(o.target.address, "bus " + std::to_string(o.target.channel), values);
            // The sensor name goes in first and the readings are merged behind it, which is also
            // the order in which they are printed.
            nlohmann::ordered_json record{{"sensor", sensorInfo(found.sensor).name}};
            record.update(readingRecord(values));
            printRecord(record, options.json);
          });
        });
  });

  auto* read = command->add_subcommand("read", "Read N bytes from register REG of chip DEV");
  read->add_option("DEV", i2c->device, "7-bit chip address")->required()->check(CLI::Range(0, 127));
  read->add_option("REG", i2c->registerIndex, "Register index")
      ->required()
      ->check(CLI::Range(0, 255));
  read->add_option("N", i2c->length, "Byte count, 1 to 16")
      ->required()
      ->check(CLI::Range(1, kMaxTransfer));
  read->callback([&, i2c] {
    action = onDevice<I2CChannel>(
        options, i2c, [&options](NUVcomm& comm, I2CChannel& channel, I2COptions& o) {
          auto& chip = channel.addDevice(static_cast<std::uint8_t>(o.device), kSensorKey);
          // The read below names no register, so the index has to be written to the chip first to
          // select where reading starts.
          chip.writeByte(static_cast<std::uint8_t>(o.registerIndex));
          // writeByte reports nothing here, so its failure shows only in the last outcome of
          // `comm`. The check must come before the next exchange replaces that outcome.
          requireAcknowledged(comm, "the register select");
          const UInt128 value = chip.readMultipleBytes(static_cast<std::uint8_t>(o.length));
          std::vector<std::uint8_t> bytes;
          // The lowest eight bits are the first byte: a value of 0x0201 with length 2 prints as 01
          // 02. The limit of 16 bytes is exactly what the 128-bit value can hold.
          for (int k = 0; k < o.length; ++k)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
          printRecord({{"hub", o.target.address},
                       {"bus", o.target.channel},
                       {"device", o.device},
                       {"register", o.registerIndex},
                       {"bytes", toHexText(bytes, " ")}},
                      options.json);
        });
  });

  auto* write = command->add_subcommand(
      "write",
      "Write bytes to chip DEV in one transaction (the first is usually a register index)");
  write->add_option("DEV", i2c->device, "7-bit chip address")
      ->required()
      ->check(CLI::Range(0, 127));
  write->add_option("BYTE", i2c->bytes, "1 to 16 bytes, decimal or 0x-hexadecimal")
      ->required()
      ->check(CLI::Range(0, 255));
  write->callback([&, i2c] {
    // This runs while the command line is being parsed, so the error is reported as a usage error
    // and no port is opened. The lower limit of one byte comes from required().
    if (i2c->bytes.size() > kMaxTransfer) {
      throw CLI::ValidationError("BYTE", "at most 16 bytes in one write");
    }
    action = onDevice<I2CChannel>(
        options, i2c, [&options](NUVcomm& comm, I2CChannel& channel, I2COptions& o) {
          UInt128 value = 0;
          for (std::size_t k = 0; k < o.bytes.size(); ++k) {
            // The first byte lands in the lowest bits: 0x10 followed by 0xFF gives 0xFF10. Each
            // byte is widened before the shift, because shifts reach 120 bits for the sixteenth
            // byte, far beyond an int.
            value |= static_cast<UInt128>(o.bytes[k]) << (8 * k);
          }
          auto& chip = channel.addDevice(static_cast<std::uint8_t>(o.device), kSensorKey);
          chip.writeMultipleBytes(static_cast<std::uint8_t>(o.bytes.size()), value);
          requireAcknowledged(comm, "the I2C write");
          // The hub took the command; whether a chip took the bytes, its write status tells.
          const auto [status, written] =
              i2cWriteStatusQuery(comm, o.target.hub(), o.target.number());
          if (status != 0) {
            throw Failure(tools::kFailed, "no device at " + chip.describe() + " (I2C status " +
                                              std::to_string(status) + ")");
          }
          // `written` is the count from the write status, not the number of bytes given on the
          // command line.
          printRecord({{"hub", o.target.address},
                       {"bus", o.target.channel},
                       {"device", o.device},
                       {"written", written}},
                      options.json);
        });
  });
}

void addImuCommand(CLI::App& app, const GlobalOptions& options, Action& action) {
  auto i2c = std::make_shared<I2COptions>();
  auto* command = app.add_subcommand("imu", "Read the hub's inertial unit on I2C bus 0");
  // Without a channel name only ADDR is asked for; the bus is not a choice here.
  addTargetOptions(*command, i2c->target);
  command->require_subcommand(1);
  auto* poll = command->add_subcommand("poll",
                                       "Bring the IMU up and print heading, roll, "
                                       "pitch (degrees) and gravity (m/s^2)");
  addPollOptions(*poll, *i2c);
  poll->callback([&, i2c] {
    // This action opens the port itself instead of going through onDevice, and passes bus 0 to the
    // IMU as a constant. The port must be open before initSensor, and initSensor must come before
    // the first reading.
    action = [&options, i2c] {
      NUVcomm comm;
      openHubPort(comm, options);
      IMU imu(comm, 0, i2c->target.hub());
      imu.initSensor();
      if (i2c->csv) std::cout << kCsvHeader << '\n';
      repeat(i2c->count, i2c->intervalMs, [&] {
        // Angles and gravity come from two separate calls, so the values of one round need not
        // belong to the same instant.
        const auto euler = imu.getAllEuler();
        const auto gravity = imu.getGravity();
        // CSV carries the unit in a column of its own, while the keys of the record leave it out:
        // degrees for the angles and m/s^2 for gravity.
        if (i2c->csv) {
          return printCsv(i2c->target.address, "imu",
                          {{"heading", euler.heading, "deg"},
                           {"roll", euler.roll, "deg"},
                           {"pitch", euler.pitch, "deg"},
                           {"gravity x", gravity.x, "m/s^2"},
                           {"gravity y", gravity.y, "m/s^2"},
                           {"gravity z", gravity.z, "m/s^2"}});
        }
        printRecord({{"hub", i2c->target.address},
                     {"heading", euler.heading},
                     {"roll", euler.roll},
                     {"pitch", euler.pitch},
                     {"gravity_x", gravity.x},
                     {"gravity_y", gravity.y},
                     {"gravity_z", gravity.z}},
                    options.json);
      });
      return tools::kOk;
    };
  });
}

}  // namespace nuv::ctl
