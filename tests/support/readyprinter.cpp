// The far end of a label printer's cable for the private CUPS server's
// backend: appends the job's bytes to a file as they come, and answers every
// status request (ESC A) on the back channel as a ready printer with labels
// loaded does, so that a driver that polls before each label goes on.
//
//   readyprinter OUT [JOB]    (the job from JOB, else from standard input)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Where a CUPS backend writes what the printer says back to its filter.
constexpr int kBackChannel = 3;
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kStatusRequest = 'A';
// Ready, at the top of a label, paper in, no error.
constexpr unsigned char kReady = 0x03;

bool WriteAll(int fd, const unsigned char* data, ssize_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, data, static_cast<std::size_t>(n));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= w;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: readyprinter OUT [JOB]\n");
    return 2;
  }
  const int in = argc == 3 ? open(argv[2], O_RDONLY | O_CLOEXEC) : 0;
  const int out = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) {
    std::perror("readyprinter");
    return 1;
  }
  // An ESC at the end of one read pairs with the first byte of the next.
  bool after_esc = false;
  unsigned char buffer[65536];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::perror("readyprinter");
      return 1;
    }
    if (n == 0) return 0;
    if (!WriteAll(out, buffer, n)) {
      std::perror("readyprinter");
      return 1;
    }
    for (ssize_t i = 0; i < n; ++i) {
      // A byte pair inside raster data may look like a request too; an answer
      // too many only tells the driver once more that all is well.
      if (after_esc && buffer[i] == kStatusRequest) WriteAll(kBackChannel, &kReady, 1);
      after_esc = buffer[i] == kEsc;
    }
  }
}
