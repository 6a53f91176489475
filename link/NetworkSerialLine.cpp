#include "link/NetworkSerialLine.h"

#include <gensio/gensio.h>
#include <gensio/gensio_os_funcs.h>
#include <gensio/gensio_unix.h>
#include <gensio/sergensio.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "link/NetworkPortName.h"
#include "link/TlsCertificates.h"

namespace nuv {
namespace {

using Clock = SerialLine::Clock;
using std::chrono::milliseconds;

// How often open() asks again whether the server has agreed to RFC 2217.
constexpr milliseconds kNegotiationPoll{10};

gensio_time gensioTime(Clock::duration left) {
  const auto nanoseconds = std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(left),
                                    std::chrono::nanoseconds{0});
  return {static_cast<std::int64_t>(nanoseconds.count() / 1'000'000'000),
          static_cast<std::int32_t>(nanoseconds.count() % 1'000'000'000)};
}

std::string gensioError(int error) { return gensio_err_to_str(error); }

// The first bytes of a file, enough for the first certificate of any CA file.
std::string beginning(std::istream& file) {
  constexpr std::size_t kEnough = 1 << 20;
  std::string text(kEnough, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

// Event loops (gensio OS handlers, each with a selector of its own) of lines gone, for the
// lines to come. gensio keeps global state made with the first handler it saw, so a
// handler is never freed; a program that opens lines one after another reuses one, and
// one with several lines at once has one per line.
class EventLoops {
 public:
  static gensio_os_funcs* take() {
    {
      const std::lock_guard lock(mutex());
      auto& idle = spare();
      if (!idle.empty()) {
        auto* loop = idle.back();
        idle.pop_back();
        return loop;
      }
    }
    gensio_os_funcs* loop = nullptr;
    if (const int error = gensio_unix_funcs_alloc(nullptr, 0, &loop); error != 0) {
      throw SerialError("Network ports: " + gensioError(error));
    }
    return loop;
  }
  static void giveBack(gensio_os_funcs* loop) {
    const std::lock_guard lock(mutex());
    spare().push_back(loop);
  }

 private:
  static std::mutex& mutex() {
    static std::mutex guard;
    return guard;
  }
  // Never destroyed, as the handlers it holds are never freed: they stay reachable until
  // the program has ended, also for the leak checker of the sanitizer builds.
  static std::vector<gensio_os_funcs*>& spare() {
    static auto* const loops = new std::vector<gensio_os_funcs*>;
    return *loops;
  }
};

// Keeps SIGPIPE from ending the program while the scope writes to a socket the server
// has closed (the write then fails with EPIPE instead), without touching the program's
// own handling of SIGPIPE. SIGPIPE goes to the thread that wrote, so with the signal
// blocked here only a write that failed (the scope then ends by an exception) can have
// left one pending; a thread that had it blocked already is left as it was.
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~NoBrokenPipeSignal() {
    if (std::uncaught_exceptions() > exceptions_ && sigismember(&previous_, SIGPIPE) == 0) {
      const timespec now{0, 0};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
  NoBrokenPipeSignal& operator=(const NoBrokenPipeSignal&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

// The gensio state of a line. Every gensio call happens on the thread that uses the line,
// which runs the line's own event loop (EventLoops: a selector no other line uses at the
// same time) only while it waits:
// gensio calls back from inside gensio_os_funcs_service(). interruptWait() signals an
// eventfd that the loop watches, so no signal is needed to wake it.
class NetworkSerialLine::Connection {
 public:
  Connection() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ < 0) throw SerialError("Network ports: cannot make an event descriptor");
    try {
      os_ = EventLoops::take();
    } catch (const SerialError&) {
      ::close(wakeFd_);
      throw;
    }
    if (os_->add_iod(os_, GENSIO_IOD_DEV, wakeFd_, &wakeIod_) != 0 ||
        os_->set_fd_handlers(wakeIod_, this, &Connection::onWake, nullptr, nullptr, nullptr) != 0) {
      if (wakeIod_ != nullptr) os_->release_iod(wakeIod_);
      EventLoops::giveBack(os_);
      ::close(wakeFd_);
      throw SerialError("Network ports: cannot watch the event descriptor");
    }
    os_->set_read_handler(wakeIod_, true);
  }

  ~Connection() {
    close();
    os_->clear_fd_handlers_norpt(wakeIod_);
    os_->release_iod(wakeIod_);
    EventLoops::giveBack(os_);
    ::close(wakeFd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void open(const std::string& url) {
    close();
    NetworkPort port;
    try {
      port = parseNetworkPort(url);
    } catch (const std::invalid_argument& error) {
      throw SerialError(std::string("Cannot open the ") + error.what());
    }
    name_ = displayName(port);
    requireReadableFiles(port);
    const auto layers = gensioLayers(port);
    failure_.reset();
    inbox_.clear();
    const auto deadline = Clock::now() + kConnectTimeout;
    // The connection first; the protocol goes on top of it only once the server is known
    // to be the one named, so nothing at all is sent to another.
    openLayer(deadline, [&](gensio** io) {
      return str_to_gensio(layers.connection.c_str(), os_, &Connection::onEvent, this, io);
    });
    if (port.tls) requireCertificateFor(port.host);
    if (!layers.protocol.empty()) {
      gensio* connection = io_;
      io_ = nullptr;
      openLayer(
          deadline,
          [&](gensio** io) {
            return str_to_gensio_child(connection, layers.protocol.c_str(), os_,
                                       &Connection::onEvent, this, io);
          },
          connection);
    }
    gensio_set_read_callback_enable(io_, true);
    if (port.protocol == NetworkPort::Protocol::Rfc2217) setLineThroughProtocol(deadline);
  }

  void close() {
    if (io_ == nullptr) return;
    bool closed = false;
    if (gensio_close(io_, &Connection::onClosed, &closed) == 0) {
      serviceUntil(Clock::now() + milliseconds{1000}, [&] { return closed; });
    }
    // gensio_free() also ends a close (or an open) that has not completed.
    gensio_free(io_);
    io_ = nullptr;
  }

  [[nodiscard]] bool isOpen() const { return io_ != nullptr; }

  void write(std::span<const std::uint8_t> bytes) {
    requireOpen();
    const NoBrokenPipeSignal noSignal;
    while (!bytes.empty()) {
      gensiods count = 0;
      if (const int error = gensio_write(io_, &count, bytes.data(), bytes.size(), nullptr);
          error != 0) {
        fail("the connection failed (" + gensioError(error) + ")");
      }
      bytes = bytes.subspan(count);
      if (bytes.empty()) return;
      writable_ = false;
      gensio_set_write_callback_enable(io_, true);
      serviceUntil(Clock::now() + kWriteStallTimeout, [&] { return writable_ || failure_; });
      gensio_set_write_callback_enable(io_, false);
      throwIfFailed();
      if (!writable_) fail("the server stopped taking bytes");
    }
  }

  bool waitReadable(milliseconds timeout) {
    requireOpen();
    const auto deadline = Clock::now() + std::max(timeout, milliseconds{0});
    serviceUntil(deadline, [&] { return !inbox_.empty() || interrupted_ || failure_; });
    if (!inbox_.empty()) return true;
    throwIfFailed();
    interrupted_ = false;
    return false;
  }

  std::vector<std::uint8_t> readAvailable() {
    requireOpen();
    // Bytes taken in by the wait are handed over at once; only an empty inbox asks the
    // connection for more.
    if (inbox_.empty()) serviceOnce(Clock::duration::zero());
    if (inbox_.empty()) throwIfFailed();
    return std::exchange(inbox_, {});
  }

  void discardInput() { (void)readAvailable(); }

  void interruptWait() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
  }

 private:
  // Makes a gensio with `make` and opens it as io_: the whole stack, or only the new top
  // when `child` (already open) is below it. Throws with the reason on failure, the line
  // closed (and `child` with it).
  template <class Make>
  void openLayer(Clock::time_point deadline, Make make, gensio* child = nullptr) {
    if (const int error = make(&io_); error != 0) {
      io_ = child;
      fail(gensioError(error), "Cannot open ");
    }
    std::optional<int> opened;
    const int error = child == nullptr ? gensio_open(io_, &Connection::onOpened, &opened)
                                       : gensio_open_nochild(io_, &Connection::onOpened, &opened);
    if (error != 0) fail(gensioError(error), "Cannot open ");
    serviceUntil(deadline, [&] { return opened.has_value(); });
    if (!opened || *opened != 0) {
      fail(opened ? gensioError(*opened) : std::string("no connection within 5 s"), "Cannot open ");
    }
  }

  // The files of a TLS port are checked before connecting, for a plain reason rather than
  // gensio's. Their names are not repeated (the URL is not shown with its files).
  void requireReadableFiles(const NetworkPort& port) {
    struct File {
      const char* what;
      const std::string& name;
      bool certificate;  // holds a certificate in PEM text
    };
    const std::array<File, 3> files{{{"CA file (ca=)", port.caFile, true},
                                     {"certificate file (cert=)", port.certFile, true},
                                     {"key file (key=)", port.keyFile, false}}};
    for (const auto& file : files) {
      if (file.name.empty()) continue;
      std::error_code error;
      const auto status = std::filesystem::status(file.name, error);
      std::ifstream stream;
      std::string problem;
      if (!std::filesystem::exists(status)) {
        problem = "does not exist";
      } else if (std::filesystem::is_directory(status)) {
        problem = "is a folder, not a file";
      } else if (!std::filesystem::is_regular_file(status)) {
        problem = "is not a regular file";
      } else if (stream.open(file.name, std::ios::binary); !stream) {
        problem = "cannot be read";
      } else if (file.certificate && !holdsCertificate(beginning(stream))) {
        problem = "holds no certificate (PEM text)";
      }
      if (!problem.empty()) {
        throw SerialError("Cannot open " + name_ + ": the " + file.what + " " + problem);
      }
    }
  }

  // gensio checks the server's certificate against the CA but not the host it was issued
  // for: any server with a certificate from the same CA would do. So the line checks the
  // host itself, before the protocol's first byte.
  void requireCertificateFor(const std::string& host) {
    std::string certificate(16384, '\0');
    for (;;) {
      gensiods length = certificate.size();
      if (const int error = gensio_control(io_, 0, GENSIO_CONTROL_GET, GENSIO_CONTROL_CERT,
                                           certificate.data(), &length);
          error != 0) {
        fail("the server's certificate cannot be read (" + gensioError(error) + ")",
             "Cannot open ");
      }
      if (length < certificate.size()) {
        certificate.resize(length);
        break;
      }
      certificate.resize(length + 1);
    }
    switch (matchCertificate(certificate, host)) {
      case CertificateMatch::IssuedForHost:
        return;
      case CertificateMatch::IssuedForAnotherHost:
        fail("the server's certificate is signed by the CA but not issued for " + host +
                 ": refused, nothing was sent",
             "Cannot open ");
      case CertificateMatch::Unreadable:
        fail("the server's certificate cannot be read", "Cannot open ");
    }
  }

  // Sets 460800 8N1 through the telnet COM-port option and waits for the server to
  // confirm each setting.
  void setLineThroughProtocol(Clock::time_point deadline) {
    sergensio* serial = gensio_to_sergensio(io_);
    if (serial == nullptr) fail("the server does not offer RFC 2217 line settings");
    struct Setting {
      const char* name;
      int (*set)(sergensio*, unsigned, sergensio_done, void*);
      unsigned wanted;
      std::optional<std::pair<int, unsigned>> answer;  // error and value set
    };
    std::array<Setting, 4> settings{{{"baud rate", sergensio_baud, kHubBaudRate, {}},
                                     {"data bits", sergensio_datasize, 8, {}},
                                     {"parity", sergensio_parity, SERGENSIO_PARITY_NONE, {}},
                                     {"stop bits", sergensio_stopbits, 1, {}}}};
    // Until the server has agreed to the COM-port option (its telnet negotiation may end
    // after the connection is open), gensio refuses the settings as not supported.
    for (auto& setting : settings) {
      for (;;) {
        const int error =
            setting.set(serial, setting.wanted, &Connection::onSettingDone, &setting.answer);
        if (error == 0) break;
        if (error != GE_NOTSUP || Clock::now() >= deadline || failure_) {
          throwIfFailed();
          fail(std::string("setting the ") + setting.name + " failed (" + gensioError(error) + ")");
        }
        serviceOnce(kNegotiationPoll);
      }
    }
    serviceUntil(deadline, [&] {
      return failure_ || std::all_of(settings.begin(), settings.end(),
                                     [](const Setting& s) { return s.answer.has_value(); });
    });
    throwIfFailed();
    for (const auto& setting : settings) {
      if (!setting.answer) {
        fail(std::string("the server did not confirm the ") + setting.name + " within 5 s");
      }
      if (setting.answer->first != 0 || setting.answer->second != setting.wanted) {
        fail(std::string("the server refused the ") + setting.name + " (" +
             std::to_string(setting.wanted) + " asked, " + std::to_string(setting.answer->second) +
             " set)");
      }
    }
  }

  // Runs the event loop until `done` holds or the deadline passes.
  template <class Done>
  void serviceUntil(Clock::time_point deadline, Done done) {
    while (!done()) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return;
      serviceOnce(left);
    }
  }

  void serviceOnce(Clock::duration left) {
    gensio_time timeout = gensioTime(left);
    gensio_os_funcs_service(os_, &timeout);
  }

  void requireOpen() const {
    if (io_ == nullptr) throw SerialError("The serial line is not open");
  }

  void throwIfFailed() {
    if (failure_) fail(*failure_);
  }

  [[noreturn]] void fail(const std::string& reason, const std::string& prefix = "Port ") {
    const std::string text = prefix + name_ + ": " + reason;
    close();
    throw SerialError(text);
  }

  static int onEvent(gensio* io, void* self, int event, int error, unsigned char* buffer,
                     gensiods* length, const char* const* /*auxdata*/) {
    auto& connection = *static_cast<Connection*>(self);
    switch (event) {
      case GENSIO_EVENT_READ:
        if (error != 0) {
          connection.failure_ = error == GE_REMCLOSE
                                    ? std::string("the server closed the connection")
                                    : "the connection failed (" + gensioError(error) + ")";
          gensio_set_read_callback_enable(io, false);
          return 0;
        }
        connection.inbox_.insert(connection.inbox_.end(), buffer, buffer + *length);
        return 0;
      case GENSIO_EVENT_WRITE_READY:
        connection.writable_ = true;
        gensio_set_write_callback_enable(io, false);
        return 0;
      default:
        return GE_NOTSUP;
    }
  }

  static void onOpened(gensio* /*io*/, int error, void* opened) {
    *static_cast<std::optional<int>*>(opened) = error;
  }
  static void onClosed(gensio* /*io*/, void* closed) { *static_cast<bool*>(closed) = true; }
  static void onSettingDone(sergensio* /*serial*/, int error, unsigned value, void* answer) {
    *static_cast<std::optional<std::pair<int, unsigned>>*>(answer) = std::pair{error, value};
  }
  static void onWake(gensio_iod* /*iod*/, void* self) {
    auto& connection = *static_cast<Connection*>(self);
    std::uint64_t count = 0;
    [[maybe_unused]] const auto drained = ::read(connection.wakeFd_, &count, sizeof count);
    connection.interrupted_ = true;
  }

  int wakeFd_ = -1;
  gensio_os_funcs* os_ = nullptr;
  gensio_iod* wakeIod_ = nullptr;
  gensio* io_ = nullptr;
  std::string name_;
  std::vector<std::uint8_t> inbox_;
  std::optional<std::string> failure_;
  bool writable_ = false;
  bool interrupted_ = false;
};

NetworkSerialLine::NetworkSerialLine() : connection_(std::make_unique<Connection>()) {}
NetworkSerialLine::~NetworkSerialLine() = default;

void NetworkSerialLine::open(const std::string& url) { connection_->open(url); }
void NetworkSerialLine::close() { connection_->close(); }
bool NetworkSerialLine::isOpen() const { return connection_->isOpen(); }
void NetworkSerialLine::write(std::span<const std::uint8_t> bytes) { connection_->write(bytes); }
bool NetworkSerialLine::waitReadable(milliseconds timeout) {
  return connection_->waitReadable(timeout);
}
std::vector<std::uint8_t> NetworkSerialLine::readAvailable() {
  return connection_->readAvailable();
}
void NetworkSerialLine::discardInput() { connection_->discardInput(); }
void NetworkSerialLine::interruptWait() { connection_->interruptWait(); }

}  // namespace nuv
