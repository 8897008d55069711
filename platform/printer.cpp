#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/names.h"

namespace dos {
namespace {

constexpr int kLineLimitMs = 10000;
int line_limit_ms = kLineLimitMs;
int printer_fd = -1;

std::int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool UnderDev(const char* path) { return std::strncmp(path, "/dev/", 5) == 0; }

void MakeRaw(int fd) {
  termios tio;
  if (tcgetattr(fd, &tio) != 0) return;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL;
  tcsetattr(fd, TCSANOW, &tio);
}

// Writes all of data[0..len) before the deadline; the descriptor is
// non-blocking, so a device that stops taking bytes is waited for by poll.
bool WriteAll(const unsigned char* data, std::size_t len) {
  if (printer_fd < 0) return false;
  std::int64_t deadline = NowMs() + line_limit_ms;
  bool said_ready = false;
  while (len > 0) {
    ssize_t n = write(printer_fd, data, len);
    if (n > 0) {
      data += n;
      len -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    std::int64_t left = deadline - NowMs();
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
  return true;
}

}  // namespace

void OpenPrinter() {
  std::signal(SIGPIPE, SIG_IGN);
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
  // One buffer, so that a short line and its CR LF go out in one write.
  unsigned char line[512];
  if (len + 2 > sizeof line) {
    return WriteAll(reinterpret_cast<const unsigned char*>(data), len) &&
           WriteAll(reinterpret_cast<const unsigned char*>("\r\n"), 2);
  }
  std::memcpy(line, data, len);
  line[len] = 0x0D;
  line[len + 1] = 0x0A;
  return WriteAll(line, len + 2);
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
