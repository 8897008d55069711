#include "dos/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dos/names.h"
#include "dos/writeall.h"
#include "host/realclock.h"

namespace dos {
namespace {

constexpr int kLineLimitMs = 10000;
int line_limit_ms = kLineLimitMs;
int printer_fd = -1;

bool UnderDev(const char* path) { return std::strncmp(path, "/dev/", 5) == 0; }

void MakeRaw(int fd) {
  termios tio;
  if (tcgetattr(fd, &tio) != 0) return;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL;
  tcsetattr(fd, TCSANOW, &tio);
}

// A line that failed part-way: what the device already took of it, so that
// retrying that same line sends only the rest and nothing prints twice.
unsigned char failed_line[512];
std::size_t failed_len = 0;
std::size_t failed_taken = 0;

// Hands all of data[0..len) to the device before the deadline, counting in
// `taken` what it took; the descriptor is non-blocking, so a device that
// stops taking bytes is waited for by poll.
bool Deliver(const unsigned char* data, std::size_t len, std::size_t& taken) {
  taken = 0;
  if (printer_fd < 0) return false;
  const std::int64_t deadline = static_cast<std::int64_t>(realclock::NowMs()) + line_limit_ms;
  bool said_ready = false;
  for (;;) {
    const std::size_t n = WriteAll(printer_fd, data, len);
    data += n;
    len -= n;
    taken += n;
    if (len == 0) return true;
    // The device took what it could for now (or nothing at all): wait for it.
    if (errno != 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    std::int64_t left = deadline - static_cast<std::int64_t>(realclock::NowMs());
    if (left <= 0) return false;
    // A driver without poll support (the parallel port's) reports ready at
    // once: pause between tries instead of spinning.
    if (said_ready) {
      timespec pause{0, 10 * 1000000};
      nanosleep(&pause, nullptr);
    }
    pollfd p{printer_fd, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0) return false;
    said_ready = r > 0;
  }
}

}  // namespace

void OpenPrinter() {
  // A failed write ends as an I/O error of the program, never by a signal:
  // SIGPIPE (a printer pipe whose reader has gone) and SIGXFSZ (a file-size
  // limit reached while appending labels) are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const char* name = std::getenv("LABRIX_PRINTER");
  if (name == nullptr || *name == '\0') name = "/dev/lp0";
  char path[names::kPathMax];
  if (!names::Resolve(name, path, sizeof path)) return;
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  if (!UnderDev(path)) flags |= O_CREAT | O_APPEND;
  printer_fd = open(path, flags, 0666);
  if (printer_fd >= 0 && isatty(printer_fd)) MakeRaw(printer_fd);
}

bool TryPrinterLine(const char* data, std::size_t len) {
  // One buffer, so that a line and its CR LF go out in one write.
  unsigned char line[sizeof failed_line];
  std::size_t total = std::min(len, sizeof line - 2);
  std::memcpy(line, data, total);
  line[total++] = 0x0D;
  line[total++] = 0x0A;
  std::size_t skip = 0;
  if (failed_len == total && std::memcmp(failed_line, line, total) == 0) skip = failed_taken;
  std::size_t taken = 0;
  bool ok = Deliver(line + skip, total - skip, taken);
  failed_len = 0;
  if (ok) return true;
  std::memcpy(failed_line, line, total);
  failed_len = total;
  failed_taken = skip + taken;
  return false;
}

void PrinterLine(const char* data, std::size_t len, const Where& where) {
  if (!TryPrinterLine(data, len)) RunError(kDeviceWriteFault, where);
}

namespace printer_testing {

void SetLineLimitMs(int ms) { line_limit_ms = ms; }

void ClosePrinter() {
  if (printer_fd >= 0) close(printer_fd);
  printer_fd = -1;
}

}  // namespace printer_testing

}  // namespace dos
