#include "dos/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dos/child.h"
#include "dos/environment.h"
#include "dos/names.h"
#include "dos/pathfile.h"
#include "host/cupsjob.h"
#include "host/filekind.h"
#include "host/realclock.h"
#include "host/sheetoptions.h"
#include "host/writeall.h"
#include "pc/pc.h"

namespace dos {
namespace {

constexpr int kLineLimitMs = 10000;
constexpr const char* kJobTitle = "LABRIX labels";
int line_limit_ms = kLineLimitMs;

enum class Kind { kDevice, kCups, kPdf };
Kind kind = Kind::kDevice;
char given[RuleOf(Setting::kPrinter).size];  // the printer as named, or its fallback
const char* target = given;                  // the path, the queue or the PDF file
bool given_too_long = false;
char reason[512];

void SetReason(const char* text) { std::snprintf(reason, sizeof reason, "%s", text); }

// --- The program's own files, never printed into ---

const OwnFile* own_files = nullptr;
std::size_t own_count = 0;
const char* disc = nullptr;  // the disc's folder, whose database is no printer either
// The run's printer is one the program must not write into; `reason` says why.
bool refused = false;

constexpr const char* kDiscDatabase = "the disc's call database";

// The files printing must never write into, each resolved now: the own
// files, then the disc's database and the record file its path file names.
struct Guarded {
  char path[names::kPathMax];
  const char* what;
};
constexpr std::size_t kMaxGuarded = 8;
Guarded guarded[kMaxGuarded];

std::size_t GuardedNow() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < own_count && n < kMaxGuarded; ++i) {
    if (names::Resolve(own_files[i].name, guarded[n].path, sizeof guarded[n].path))
      guarded[n++].what = own_files[i].what;
  }
  if (disc == nullptr || n + 2 > kMaxGuarded) return n;
  char database[names::kPathMax];
  const int length = std::snprintf(database, sizeof database, "%s/%s", disc, pathfile::kDatabasePath);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof database &&
      names::Resolve(database, guarded[n].path, sizeof guarded[n].path)) {
    guarded[n++].what = kDiscDatabase;
  }
  if (pathfile::RecordFile(disc, guarded[n].path, sizeof guarded[n].path)) guarded[n++].what = kDiscDatabase;
  return n;
}

const char* LastName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// True when the names `a` and `b` are one file by the name rule:
// one existing file, the same name in the same folder, or names in the same
// folder that are equal but for case (whichever exists, both resolve to it).
bool OneFile(const char* a, const char* b) {
  if (names::SameTarget(a, b)) return true;
  const char* name_a = LastName(a);
  const char* name_b = LastName(b);
  if (!names::SameButCase(name_a, name_b)) return false;
  char b_beside_a[names::kPathMax];
  const int n = std::snprintf(b_beside_a, sizeof b_beside_a, "%.*s%s", static_cast<int>(name_a - a), a, name_b);
  return n > 0 && static_cast<std::size_t>(n) < sizeof b_beside_a && names::SameTarget(b_beside_a, b);
}

bool RefuseAs(const char* what) {
  std::snprintf(reason, sizeof reason, "refused: it is %s", what);
  return true;
}

// True, with the reason, when `path` (as the user wrote it) names one of the
// guarded files.
bool RefuseOwnName(const char* path) {
  const std::size_t n = GuardedNow();
  for (std::size_t i = 0; i < n; ++i) {
    if (OneFile(path, guarded[i].path)) return RefuseAs(guarded[i].what);
  }
  return false;
}

// True, with the reason, when the open descriptor `fd` is one of the guarded
// files: a link or another name that the names alone did not show.
bool RefuseOwnOpened(int fd) {
  struct stat st, own_st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  const std::size_t n = GuardedNow();
  for (std::size_t i = 0; i < n; ++i) {
    if (stat(guarded[i].path, &own_st) == 0 && own_st.st_dev == st.st_dev && own_st.st_ino == st.st_ino) {
      return RefuseAs(guarded[i].what);
    }
  }
  return false;
}

// A block device is a disk, never a printer: it is not even opened.
bool IsBlockDevice(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISBLK(st.st_mode);
}

bool RefuseBlockDevice() {
  SetReason("refused: it is a block device (a disk), not a printer");
  return true;
}

// True, with the reason, when `file` exists and is neither empty nor a PDF:
// the sheet program would replace it.
bool RefuseNonPdf(const char* file) {
  int error = 0;
  const filekind::Kind found = filekind::Of(file, error);
  if (filekind::MayReplace(found, filekind::Kind::kPdf)) return false;
  if (found == filekind::Kind::kUnknown) {
    std::snprintf(reason, sizeof reason, "refused: it cannot be looked at: %s", std::strerror(error));
  } else {
    SetReason("refused: it exists and is not a PDF");
  }
  return true;
}

// --- A file or device ---

int printer_fd = -1;
int open_error = 0;  // errno of the last failed open
bool regular = false;

struct Identity {
  bool valid = false;
  dev_t dev = 0, rdev = 0;
  ino_t ino = 0;
  bool operator==(const Identity& o) const = default;
};

Identity IdentityOf(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return {};
  return {true, st.st_dev, st.st_rdev, st.st_ino};
}

bool UnderDev(const char* path) { return std::strncmp(path, "/dev/", 5) == 0; }

void MakeRaw(int fd) {
  termios tio;
  if (tcgetattr(fd, &tio) != 0) return;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL;
  tcsetattr(fd, TCSANOW, &tio);
}

// Opens the printer, its path as the user wrote it; `create` makes a missing
// file (never under /dev). A block device is left closed.
void OpenDevice(bool create = true) {
  if (printer_fd >= 0) close(printer_fd);
  printer_fd = -1;
  regular = false;
  if (given_too_long) {
    open_error = ENAMETOOLONG;
    return;
  }
  if (IsBlockDevice(target)) {
    open_error = ENOTTY;
    return;
  }
  int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  if (create && !UnderDev(target)) flags |= O_CREAT;
  printer_fd = open(target, flags, 0666);
  if (printer_fd < 0) {
    open_error = errno;
    return;
  }
  struct stat st;
  const bool known = fstat(printer_fd, &st) == 0;
  if (known && S_ISBLK(st.st_mode)) {  // put there since the look above
    close(printer_fd);
    printer_fd = -1;
    open_error = ENOTTY;
    return;
  }
  regular = known && S_ISREG(st.st_mode);
  if (isatty(printer_fd)) MakeRaw(printer_fd);
}

// A regular file is opened anew for each use, so that one removed since is
// made again instead of written into the removed one; a device that never
// opened gets another chance.
void OpenForUse() {
  if (printer_fd < 0 || regular) OpenDevice();
}

// The line that failed last: how much of it the device `failed_on` took, and
// whether the failure said the device has gone or was never open.
unsigned char failed_line[512];
std::size_t failed_len = 0;
std::size_t failed_taken = 0;
Identity failed_on;
bool failed_gone = false;
// Set by RetryPrinter: the failed line's next try skips this much of it.
bool resuming = false;
std::size_t resume_from = 0;

bool Gone(int error) { return error == ENXIO || error == ENODEV || error == EPIPE || error == EBADF || error == EIO; }

// While a line waits for the device, a signal that ends the program (SIGTERM,
// SIGHUP, SIGINT, SIGQUIT) is acted on within this time, not only once the
// 10 seconds have passed; a Ctrl-C stays for the next key test, as designed.
constexpr std::int64_t kSignalLookMs = 50;

void ActOnEndingSignal() {
  pc::Keyboard& keys = pc::GetKeyboard();
  if (keys.WaitOutside(-1, 0) == pc::Keyboard::Wake::kSignal) keys.EndBySignal();
}

// Hands all of data[0..len) to the device before the deadline, counting in
// `taken` what it took; the descriptor is non-blocking, so a device that
// stops taking bytes is waited for by poll. On failure errno tells why, 0
// for a device that did not answer in time.
bool Deliver(const unsigned char* data, std::size_t len, std::size_t& taken) {
  taken = 0;
  if (printer_fd < 0) {
    errno = open_error;
    return false;
  }
  const std::int64_t deadline = static_cast<std::int64_t>(realclock::NowMs()) + line_limit_ms;
  bool said_ready = false;
  bool presented = false;
  for (;;) {
    const std::size_t n = writeall::WriteAll(printer_fd, data, len);
    data += n;
    len -= n;
    taken += n;
    if (len == 0) return true;
    // The device took what it could for now (or nothing at all): wait for it,
    // with the screen showing what has been printed.
    if (errno != 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!presented) {
      pc::GetDisplay().Present();
      presented = true;
    }
    std::int64_t left = deadline - static_cast<std::int64_t>(realclock::NowMs());
    if (left <= 0) {
      errno = 0;
      return false;
    }
    // A driver without poll support (the parallel port's) reports ready at
    // once: pause between tries instead of spinning.
    if (said_ready) {
      timespec pause{0, 10 * 1000000};
      nanosleep(&pause, nullptr);
    }
    pollfd p{printer_fd, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, kSignalLookMs)));
    ActOnEndingSignal();
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0) {
      errno = (p.revents & POLLNVAL) != 0 ? EBADF : EIO;
      return false;
    }
    said_ready = r > 0;
  }
}

bool DeviceLine(const unsigned char* line, std::size_t total) {
  const bool same_line = resuming && failed_len == total && std::memcmp(failed_line, line, total) == 0;
  resuming = false;
  const std::size_t skip = same_line ? resume_from : 0;
  std::size_t taken = 0;
  if (Deliver(line + skip, total - skip, taken)) {
    failed_len = 0;
    return true;
  }
  const int error = errno;
  SetReason(error != 0 ? std::strerror(error) : "no answer in 10 seconds");
  failed_gone = printer_fd < 0 || Gone(error);
  if (!same_line) {
    failed_on = {};
    failed_taken = 0;
  }
  // A try that reached no device leaves what the last one took as it was.
  if (printer_fd >= 0) {
    failed_on = IdentityOf(printer_fd);
    failed_taken = skip + taken;
  }
  std::memcpy(failed_line, line, total);
  failed_len = total;
  return false;
}

// --- A kept run: the bytes for a CUPS job or for the PDF ---

int spool_fd = -1;
off_t spool_len = 0;
bool run_has_lines = false;

bool Spool(const unsigned char* data, std::size_t len) {
  if (spool_fd < 0) spool_fd = memfd_create("labrix-print-run", MFD_CLOEXEC);
  if (spool_fd < 0) {
    SetReason(std::strerror(errno));
    return false;
  }
  std::size_t done = 0;
  while (done < len) {
    const ssize_t n = pwrite(spool_fd, data + done, len - done, spool_len + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetReason(n < 0 ? std::strerror(errno) : "the print run cannot be kept");
      if (ftruncate(spool_fd, spool_len) != 0) {
        // The partial line stays beyond spool_len, where nothing reads it.
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  spool_len += static_cast<off_t>(len);
  return true;
}

void ClearSpool() {
  spool_len = 0;
  run_has_lines = false;
  if (spool_fd >= 0 && ftruncate(spool_fd, 0) != 0) {
    close(spool_fd);  // a spool that cannot be emptied is made anew
    spool_fd = -1;
  }
}

// The queue of the last job accepted, as the server told it.
cupsjob::Accepted accepted;

bool SubmitJob(const void* data, std::size_t len) {
  return cupsjob::Submit(target, kJobTitle, cupsjob::kRaw, data, len, reason, sizeof reason, nullptr, &accepted);
}

bool SubmitSpool() {
  void* data = mmap(nullptr, static_cast<std::size_t>(spool_len), PROT_READ, MAP_SHARED, spool_fd, 0);
  if (data == MAP_FAILED) {
    SetReason(std::strerror(errno));
    return false;
  }
  const bool ok = SubmitJob(data, static_cast<std::size_t>(spool_len));
  munmap(data, static_cast<std::size_t>(spool_len));
  return ok;
}

// --- The PDF ---

// The first line a program wrote to `fd`, as the reason; false when it
// wrote none.
bool FirstLine(int fd) {
  char line[sizeof reason];
  const ssize_t n = pread(fd, line, sizeof line - 1, 0);
  if (n <= 0) return false;
  line[n] = '\0';
  line[std::strcspn(line, "\r\n")] = '\0';
  if (line[0] == '\0') return false;
  SetReason(line);
  return true;
}

// Runs the sheet program on the LABRIX_SHEET options: `check` asks it only
// to check them (nothing drawn, no file read or written), else it lays the
// kept run out as the PDF. False with the reason.
bool RunSheetProgram(const char* sheet_program, bool check, bool (*on_key)()) {
  if (*sheet_program == '\0') {
    SetReason("lblsheet not found");
    return false;
  }
  char options[RuleOf(Setting::kSheet).size];
  if (!CopyEnv(Setting::kSheet, options, sizeof options, reason, sizeof reason)) return false;
  char* argv[sheetoptions::kMaxSheetWords + 7];
  int words = 0;
  int i = 0;
  argv[i++] = const_cast<char*>("lblsheet");
  if (check) argv[i++] = const_cast<char*>("--check");
  if (!sheetoptions::SplitSheetOptions(options, RuleOf(Setting::kSheet).name, argv + i, words, reason, sizeof reason))
    return false;
  i += words;
  // The label program records its print runs itself.
  if (!check) argv[i++] = const_cast<char*>("--no-record");
  // The run is the child's standard input; the program reads it by name.
  argv[i++] = const_cast<char*>("--");
  argv[i++] = const_cast<char*>("/proc/self/fd/0");
  argv[i++] = const_cast<char*>(target);
  argv[i] = nullptr;
  const int errors = memfd_create("labrix-sheet-errors", MFD_CLOEXEC);
  if (errors < 0) {
    SetReason(std::strerror(errno));
    return false;
  }
  ChildStart start;
  start.program = sheet_program;
  start.argv = argv;
  start.in = check ? -1 : spool_fd;
  start.err = errors;
  start.on_key = on_key;
  const ChildEnd end = RunChild(start);
  const bool said = FirstLine(errors);
  close(errors);
  using How = ChildEnd::How;
  switch (end.how) {
    case How::kExited:
      if (end.code == 0) return true;
      if (!said) std::snprintf(reason, sizeof reason, "lblsheet ended with status %d", end.code);
      return false;
    case How::kSignalled:
      if (!said) std::snprintf(reason, sizeof reason, "lblsheet ended by signal %d", end.code);
      return false;
    case How::kNotStarted:
      std::snprintf(reason, sizeof reason, "lblsheet: %s", std::strerror(end.code));
      return false;
    case How::kBroken:
      SetReason("interrupted");
      return false;
    case How::kStopped:
      SetReason("aborted");
      return false;
  }
  return false;
}

// True, with the reason, when the printer is one the program must not
// write into. A printer file is opened for the check (only once its name
// has passed), so that a link to one of the own files is seen too.
// Refused by what its name shows, without opening it.
bool RefusedUnopened() {
  switch (kind) {
    case Kind::kCups:
      return false;
    case Kind::kPdf:
      return RefuseOwnName(target) || RefuseNonPdf(target);
    case Kind::kDevice:
      return !given_too_long && RefuseOwnName(target);
  }
  return false;
}

bool Refused() {
  if (RefusedUnopened()) return true;
  if (kind != Kind::kDevice) return false;
  if (!given_too_long && IsBlockDevice(target)) return RefuseBlockDevice();
  OpenForUse();
  return RefuseOwnOpened(printer_fd);
}

}  // namespace

void OpenPrinter() {
  // A failed write ends as an I/O error of the program, never by a signal:
  // SIGPIPE (a printer pipe whose reader has gone) and SIGXFSZ (a file-size
  // limit reached while appending labels) are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // A name longer than a path fails as one, with the system's reason, at its first use.
  given_too_long = !CopyEnv(Setting::kPrinter, given, sizeof given, nullptr, 0);
  kind = Kind::kDevice;
  target = given;
  if (std::strncmp(given, "cups:", 5) == 0) {
    kind = Kind::kCups;
    target = given + 5;
  } else if (std::strncmp(given, "pdf:", 4) == 0) {
    kind = Kind::kPdf;
    target = given + 4;
  }
  // A missing file is made at its first use, once it is known to be none of
  // the program's own files.
  if (kind == Kind::kDevice) OpenDevice(false);
}

void KeepPrinterOff(const OwnFile* files, std::size_t count) {
  own_files = files;
  own_count = count;
}

void KeepPrinterOffDisc(const char* disc_folder) { disc = disc_folder; }

const char* PrinterName() { return given; }

const char* PrinterReason() { return reason; }

bool PrinterQueueDriver(const char*& queue, const char*& driver) {
  queue = accepted.queue;
  driver = accepted.driver;
  return kind == Kind::kCups && !accepted.raw;
}

bool PrinterDeviceDown() {
  if (kind != Kind::kDevice || printer_fd >= 0 || given_too_long) return false;
  if (IsBlockDevice(target)) return RefuseBlockDevice();
  struct stat st;
  if (!UnderDev(target) && (stat(target, &st) != 0 || S_ISREG(st.st_mode))) return false;
  SetReason(std::strerror(open_error));
  return true;
}

bool PrinterRefusedUnopened() { return RefusedUnopened(); }

void BeginPrintRun() {
  failed_len = 0;
  resuming = false;
  if (kind == Kind::kCups) ClearSpool();
  run_has_lines = false;
  refused = Refused();
}

bool TryPrinterLine(const char* data, std::size_t len) {
  // One buffer, so that a line and its CR LF go out in one write.
  unsigned char line[sizeof failed_line];
  std::size_t total = std::min(len, sizeof line - 2);
  std::memcpy(line, data, total);
  line[total++] = 0x0D;
  line[total++] = 0x0A;
  if (refused) return false;
  if (kind == Kind::kDevice) return DeviceLine(line, total);
  if (given_too_long) {
    SetReason(std::strerror(ENAMETOOLONG));
    return false;
  }
  if (!Spool(line, total)) return false;
  run_has_lines = true;
  return true;
}

void RetryPrinter() {
  if (refused) {
    refused = Refused();
    return;
  }
  if (kind != Kind::kDevice || failed_len == 0) return;
  resuming = true;
  if (failed_gone) OpenDevice();
  // Only the device that took part of the line holds that part.
  resume_from = failed_on.valid && IdentityOf(printer_fd) == failed_on ? failed_taken : 0;
}

bool EndPrintRun(const char* sheet_program, bool (*on_key)()) {
  if (kind == Kind::kDevice || !run_has_lines) return true;
  // The FILE is looked at again: it may have been made since the run began.
  if (kind == Kind::kPdf && Refused()) return false;
  const bool ok = kind == Kind::kCups ? SubmitSpool() : RunSheetProgram(sheet_program, false, on_key);
  if (ok) ClearSpool();
  return ok;
}

void DropPrintRun() { ClearSpool(); }

bool CheckSheetOptions(const char* sheet_program) {
  return kind != Kind::kPdf || RunSheetProgram(sheet_program, true, nullptr);
}

void PrinterLineFeed(const Where& where) {
  static const unsigned char kLineEnd[] = {0x0D, 0x0A};
  bool ok = false;
  switch (kind) {
    case Kind::kDevice:
      failed_len = 0;
      resuming = false;
      ok = !Refused() && DeviceLine(kLineEnd, sizeof kLineEnd);
      break;
    case Kind::kCups:
      ok = !given_too_long && SubmitJob(kLineEnd, sizeof kLineEnd);
      break;
    case Kind::kPdf:
      // Fed into the next run's stream, as paper moves on a real printer.
      ok = Spool(kLineEnd, sizeof kLineEnd);
      break;
  }
  if (!ok) RunError(kDeviceWriteFault, where);
}

namespace printer_testing {

void SetLineLimitMs(int ms) { line_limit_ms = ms; }

void ClosePrinter() {
  if (printer_fd >= 0) close(printer_fd);
  printer_fd = -1;
  regular = false;
  failed_len = 0;
  resuming = false;
  refused = false;
  if (spool_fd >= 0) close(spool_fd);
  spool_fd = -1;
  spool_len = 0;
  run_has_lines = false;
  accepted = {};
}

}  // namespace printer_testing

}  // namespace dos
