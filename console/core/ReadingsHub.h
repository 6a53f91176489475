#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/core/Inbox.h"
#include "recording/CsvRecorder.h"
#include "recording/Reading.h"

namespace nuv::console {

// Where every value the console reads goes: the tick's refresh jobs publish each round of
// readings here, on the hub I/O thread; the plots take them on the GUI thread; a
// recording, when one runs, writes them on its own thread. Thread-safe.
class ReadingsHub {
 public:
  // One round of readings (one tick's, one panel's). Never waits for the disk.
  void publish(std::vector<Reading> batch);
  // The readings published since the last call, for the plots.
  [[nodiscard]] std::vector<Reading> takeNew();

  // Writes every reading published from now on to `recorder`'s file; a recording already
  // running is closed first.
  void startRecording(std::unique_ptr<CsvRecorder> recorder);
  // Closes the recording, if one runs, once everything published is written.
  void stopRecording();
  [[nodiscard]] bool recording() const;
  // Why the recording running now could not write, once it could not (it then writes
  // nothing more; stopRecording() ends it).
  [[nodiscard]] std::optional<std::string> recordingFailure() const;

  // How many values were published since the hub was made.
  [[nodiscard]] std::uint64_t published() const;

 private:
  // The plots keep up with a minute of data; unseen readings beyond that are of no use.
  Inbox<Reading> unseen_{100000};
  mutable std::mutex mutex_;
  std::unique_ptr<CsvRecorder> recorder_;
  std::uint64_t published_ = 0;
};

}  // namespace nuv::console
