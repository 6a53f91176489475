#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace nuv::safety {

// One packet a simulated hub received.
struct TappedPacket {
  double t = 0;  // seconds since the chain started
  std::string name;
  std::uint8_t destination = 0;
  std::vector<std::uint8_t> bytes;
};

// The simulated chain's wire log, taken as it grows: the chain writes every packet it
// receives into stream() as a JSON line (ChainOptions::jsonLog), and take() hands over the
// packets written since the last call. Taking never misses a packet, however long a run
// goes. stream() is written by the chain's thread, take() called from any other.
class WireTap {
 public:
  WireTap();
  WireTap(const WireTap&) = delete;
  WireTap& operator=(const WireTap&) = delete;

  [[nodiscard]] std::ostream& stream() { return stream_; }
  [[nodiscard]] std::vector<TappedPacket> take();

 private:
  class Lines : public std::streambuf {
   public:
    std::vector<std::string> take();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

   private:
    std::mutex mutex_;
    std::string partial_;
    std::vector<std::string> lines_;
  };

  Lines lines_;
  std::ostream stream_;
};

}  // namespace nuv::safety
