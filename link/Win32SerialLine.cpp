/*
 * Drives a Windows COM port with overlapped I/O behind the SerialLine interface. Reads and writes
 * start an operation, wait for it and collect its result through Handles::finish(), which must
 * happen before the OVERLAPPED and the buffer go out of scope. waitReadable() detects new input by
 * really reading one byte, which it parks in received_; readAvailable() hands that byte out ahead
 * of the driver's queue. A failure on an open port goes through fail(), which closes the line
 * before it throws, so open() has to come again before further use.
 */
#include "link/Win32SerialLine.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "link/ComPortName.h"

namespace nuv {
namespace {

constexpr const char* kDisconnected = "the device was disconnected";

constexpr unsigned kBaudRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// The errors Windows serial drivers report once the USB device has gone.
bool meansDisconnected(DWORD error) {
  switch (error) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    // On a port that is already open this code counts as a vanished device; when CreateFileW()
    // reports it, open() takes it for a port in use instead.
    case ERROR_ACCESS_DENIED:
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
    case ERROR_HANDLE_EOF:
    case ERROR_INVALID_HANDLE:
      return true;
    default:
      return false;
  }
}

// The system's text for `error`, without its trailing line break.
std::string errorText(DWORD error) {
  char* buffer = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? std::string(buffer, length) : "error " + std::to_string(error);
  ::LocalFree(buffer);
  // The full stop goes too: "Access is denied.\r\n" becomes "Access is denied", which
  // failWithError() can put in parentheses.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

std::wstring wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // port names are ASCII
}

// Raw bytes at `baudRate` 8N1 without flow control; DTR and RTS asserted.
bool applyLineSettings(HANDLE port, unsigned baudRate) {
  DCB settings{};
  settings.DCBlength = sizeof settings;
  // Starts from the driver's current settings, so the fields not set below keep the values it had.
  if (!::GetCommState(port, &settings)) return false;
  settings.BaudRate = baudRate;
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  settings.fBinary = TRUE;
  settings.fParity = FALSE;
  settings.fOutxCtsFlow = FALSE;
  settings.fOutxDsrFlow = FALSE;
  settings.fDtrControl = DTR_CONTROL_ENABLE;
  settings.fDsrSensitivity = FALSE;
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  settings.fNull = FALSE;
  settings.fRtsControl = RTS_CONTROL_ENABLE;
  settings.fAbortOnError = FALSE;
  // No time-outs: a read returns once it has every byte it asked for. Waits and reads of
  // what is waiting size their reads accordingly.
  COMMTIMEOUTS timeouts{};
  return ::SetCommState(port, &settings) && ::SetCommTimeouts(port, &timeouts);
}

}  // namespace

// The destructor closes the events only. The port belongs to Win32SerialLine::close(), which the
// line's destructor calls before this object goes.
struct Win32SerialLine::Handles {
  HANDLE port = INVALID_HANDLE_VALUE;
  HANDLE readDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE writeDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Auto-reset: a signal is used up by the one wait that it ends.
  HANDLE interrupt = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);

  Handles() = default;
  ~Handles() {
    for (HANDLE event : {readDone, writeDone, interrupt}) {
      if (event != nullptr) ::CloseHandle(event);
    }
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;

  // Waits for the overlapped operation to end and returns its byte count, or the error.
  DWORD finish(OVERLAPPED& operation, DWORD& error) const {
    DWORD count = 0;
    // TRUE makes this block until the driver has let go of the buffer. That matters after
    // CancelIoEx() as well, which only requests the cancellation.
    error = ::GetOverlappedResult(port, &operation, &count, TRUE) ? 0 : ::GetLastError();
    return count;
  }
};

Win32SerialLine::Win32SerialLine(unsigned baudRate)
    : handles_(std::make_unique<Handles>()), baudRate_(baudRate) {
  // Throwing here still destroys the finished handles_ member, which closes its events.
  if (!supportsBaudRate(baudRate)) {
    throw std::invalid_argument("unsupported baud rate " + std::to_string(baudRate));
  }
}

bool Win32SerialLine::supportsBaudRate(unsigned baudRate) {
  return std::find(std::begin(kBaudRates), std::end(kBaudRates), baudRate) != std::end(kBaudRates);
}

Win32SerialLine::~Win32SerialLine() { close(); }

void Win32SerialLine::open(const std::string& path) {
  close();
  const std::string device = win32DevicePath(path);
  // Share mode 0 makes the opening exclusive: while this handle lives, another open of the port is
  // refused, usually with ERROR_ACCESS_DENIED.
  HANDLE port = ::CreateFileW(wide(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      throw SerialError("Cannot open " + path + ": no such serial port");
    }
    if (error == ERROR_ACCESS_DENIED) {
      throw PortInUseError("Serial port " + path +
                           " is in use by another program. One program at a time can use a hub "
                           "port: close the other one first.");
    }
    throw SerialError("Cannot open " + path + ": " + errorText(error));
  }
  // Stored before the port is configured, so that a failure below closes it by way of fail().
  handles_->port = port;
  path_ = path;
  received_.clear();
  if (!applyLineSettings(port, baudRate_)) {
    failWithError("not usable as a serial line", ::GetLastError());
  }
  if (!::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR)) {
    failWithError("discarding stale input failed", ::GetLastError());
  }
}

void Win32SerialLine::close() {
  if (handles_->port != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handles_->port);
    handles_->port = INVALID_HANDLE_VALUE;
  }
  received_.clear();
}

bool Win32SerialLine::isOpen() const { return handles_->port != INVALID_HANDLE_VALUE; }

void Win32SerialLine::write(std::span<const std::uint8_t> bytes) {
  requireOpen();
  while (!bytes.empty()) {
    OVERLAPPED operation{};
    operation.hEvent = handles_->writeDone;
    ::ResetEvent(operation.hEvent);
    // At most 65536 bytes go out per operation: 100000 bytes leave as 65536 and then 34464, each
    // with its own stall timeout.
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 16));
    if (!::WriteFile(handles_->port, bytes.data(), size, nullptr, &operation) &&
        ::GetLastError() != ERROR_IO_PENDING) {
      failWithError("write failed", ::GetLastError());
    }
    const bool stalled =
        ::WaitForSingleObject(operation.hEvent, static_cast<DWORD>(kWriteStallTimeout.count())) !=
        WAIT_OBJECT_0;
    if (stalled) ::CancelIoEx(handles_->port, &operation);
    DWORD error = 0;
    const DWORD written = handles_->finish(operation, error);
    // An aborted write is judged by its byte count: if some bytes went out, the loop carries on
    // with the rest; if none did, the device has stalled.
    if (error != 0 && error != ERROR_OPERATION_ABORTED) failWithError("write failed", error);
    if (written == 0) fail("the device stopped taking bytes");
    bytes = bytes.subspan(written);
  }
}

bool Win32SerialLine::waitReadable(std::chrono::milliseconds timeout) {
  requireOpen();
  // The parked byte has left the driver's queue, so bytesWaiting() no longer counts it. Returning
  // here leaves a pending interrupt signal set for the next wait that blocks.
  if (!received_.empty() || bytesWaiting() > 0) return true;
  std::uint8_t byte = 0;
  OVERLAPPED operation{};
  operation.hEvent = handles_->readDone;
  ::ResetEvent(operation.hEvent);
  // With no time-outs set, this read stays pending until a byte arrives, which turns its event
  // into the "input is here" signal.
  if (!::ReadFile(handles_->port, &byte, 1, nullptr, &operation) &&
      ::GetLastError() != ERROR_IO_PENDING) {
    failWithError("read failed", ::GetLastError());
  }
  const HANDLE events[] = {operation.hEvent, handles_->interrupt};
  const DWORD waited = ::WaitForMultipleObjects(
      2, events, FALSE, static_cast<DWORD>(std::max<long long>(timeout.count(), 0)));
  if (waited != WAIT_OBJECT_0) ::CancelIoEx(handles_->port, &operation);
  DWORD error = 0;
  const DWORD count = handles_->finish(operation, error);
  // The byte can arrive between the end of the wait and the cancellation. It is kept and reported
  // even after a timeout or an interrupt; otherwise it would be lost from the stream.
  if (count == 1) {
    received_.push_back(byte);
    return true;
  }
  // No byte, and the wait ended by timeout or interrupt: an ordinary false, with the line still
  // open.
  if (error == ERROR_OPERATION_ABORTED || (error == 0 && waited != WAIT_OBJECT_0)) return false;
  if (error != 0) failWithError("read failed", error);
  // The read ended by itself without the byte it waited for: the device is gone.
  fail(kDisconnected);
}

void Win32SerialLine::interruptWait() { ::SetEvent(handles_->interrupt); }

std::vector<std::uint8_t> Win32SerialLine::readAvailable() {
  requireOpen();
  std::vector<std::uint8_t> bytes = std::move(received_);
  received_.clear();
  // Asks for exactly what is queued, since a larger read would block until it was filled. With one
  // parked byte and 5 queued, the buffer grows from 1 to 6 and the read starts at index 1. The
  // loop picks up bytes that arrive meanwhile.
  for (std::size_t waiting = bytesWaiting(); waiting > 0; waiting = bytesWaiting()) {
    const std::size_t start = bytes.size();
    bytes.resize(start + waiting);
    OVERLAPPED operation{};
    operation.hEvent = handles_->readDone;
    ::ResetEvent(operation.hEvent);
    if (!::ReadFile(handles_->port, bytes.data() + start, static_cast<DWORD>(waiting), nullptr,
                    &operation) &&
        ::GetLastError() != ERROR_IO_PENDING) {
      failWithError("read failed", ::GetLastError());
    }
    DWORD error = 0;
    const DWORD count = handles_->finish(operation, error);
    if (error != 0) failWithError("read failed", error);
    bytes.resize(start + count);
  }
  return bytes;
}

void Win32SerialLine::discardInput() {
  requireOpen();
  // PurgeComm() reaches only the driver's queue, so the parked byte has to be dropped separately.
  received_.clear();
  if (!::PurgeComm(handles_->port, PURGE_RXCLEAR)) {
    failWithError("discarding input failed", ::GetLastError());
  }
}

std::size_t Win32SerialLine::bytesWaiting() {
  DWORD errors = 0;
  COMSTAT status{};
  // Called for the queue length in `status`; the line error flags it also returns, such as framing
  // errors, are ignored and do not fail the line.
  if (!::ClearCommError(handles_->port, &errors, &status)) {
    failWithError("reading the port's state failed", ::GetLastError());
  }
  return status.cbInQue;
}

void Win32SerialLine::requireOpen() const {
  if (!isOpen()) {
    throw SerialError("The serial line is not open");
  }
}

void Win32SerialLine::fail(const std::string& reason) {
  const std::string text = "Serial port " + path_ + ": " + reason;
  close();
  throw SerialError(text);
}

void Win32SerialLine::failWithError(const std::string& action, unsigned long error) {
  // For a lost device the text drops `action`: ERROR_GEN_FAILURE during a read gives "the device
  // was disconnected (...)", not "read failed: ...".
  fail(meansDisconnected(error) ? std::string(kDisconnected) + " (" + errorText(error) + ")"
                                : action + ": " + errorText(error));
}

}  // namespace nuv
