/*
 * Runs a private CUPS server in a scratch folder, so that tests can print and read back the bytes
 * that a queue delivers. Start builds the folder tree, launches cupsd through StartChild and
 * points this process's environment at it; the queue methods then call lpadmin over the server's
 * local socket and return the file each queue writes to. Jobs and WaitJobsDone ask the server over
 * TCP, and Stop ends cupsd before it removes the folder and restores the environment. A second,
 * much smaller server accepts connections just to close them, for testing how a client copes with
 * failure.
 */
#include "tests/support/cupsserver.h"

#include <cups/cups.h>
#include <dirent.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "host/realclock.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/searchpath.h"

namespace testsupport {
namespace {

// Debian's CUPS helpers (filters, daemons, backends).
constexpr const char* kSystemServerBin = "/usr/lib/cups";
// The name is used twice, as the script's file name under bin/backend and as the scheme of the
// device URI. cupsd finds the backend by that scheme, so the two must agree.
constexpr const char* kBackend = "testfile";
// The same, as a label printer that answers its driver's status requests.
constexpr const char* kReadyBackend = "testready";
// CUPS's generic PostScript driver, and the filter that turns PDF into
// PostScript (cups-filters, by way of Ghostscript).
constexpr const char* kGenericPostScript = "/usr/share/cups/drv/sample.drv";
constexpr const char* kPdfToPs = "/usr/lib/cups/filter/pdftops";
// This bounds several waits separately: cupsd's start, each lpadmin run, the connection made by
// Jobs, and cupsd's end.
constexpr int kWaitMs = 10000;
// The PATH of the server and its administration tool, which run the system's
// filters (Ghostscript among them); no program of the project runs under
// them, so the system's folders are safe here.
constexpr const char* kChildPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

long NowMs() { return static_cast<long>(realclock::NowMs()); }

// Sleeps 2 ms between two looks at a condition, so that the polling loops do not keep a processor
// busy.
void Pause() {
  const timespec step{0, 2 * 1000 * 1000};
  nanosleep(&step, nullptr);
}

bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  // The qualified name reaches the two-argument helper, which this function would otherwise hide.
  // The chmod sets the exact mode whatever the umask is.
  return testsupport::WriteFile(path, text) && chmod(path.c_str(), mode) == 0;
}

// A word for sh, quoted so that no character in it means anything.
std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A port that was free a moment ago; cupsd is told to fail if it is taken since.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // The port in the address stays 0, which asks the kernel to choose one; getsockname then tells
  // which. A result of 0 means failure.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

bool Connectable(const sockaddr* addr, socklen_t size) {
  const int fd = socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, addr, size) == 0;
  close(fd);
  return ok;
}

bool TcpConnectable(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return Connectable(reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

bool LocalConnectable(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path must fit together with its terminating zero, so a path exactly as long as the array
  // is refused.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return Connectable(reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

// Waits for `pid` to end within `ms`; its wait status, or -1 if it is still running.
int Reap(pid_t pid, long ms) {
  const long deadline = NowMs() + ms;
  for (;;) {
    int status = 0;
    // WNOHANG makes this a look without waiting, so `ms` of 0 checks once and returns.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    // A child that can no longer be waited for is reported as ended, in the form of a wait status
    // with exit code 127. Callers looking for -1 then do not wait on for it.
    if (done < 0 && errno != EINTR) return 127 << 8;
    if (NowMs() >= deadline) return -1;
    Pause();
  }
}

std::string UserName(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* gr = getgrgid(gid);
  // There is no fallback to the number here, unlike in UserName: an empty result lets Launch
  // refuse with a reason.
  return gr ? gr->gr_name : "";
}

void SaveEnv(const char* name, bool* set, std::string* value) {
  // A variable that is unset and one that is set but empty both give an empty value; `set` tells
  // them apart when they are restored.
  const char* now = getenv(name);
  *set = now != nullptr;
  *value = now ? now : "";
}

// A backend that appends each job's bytes to the file its device URI names,
// in the server's output folder only: by cat, or through the ready printer.
std::string BackendScript(const std::string& name, const std::string& out) {
  // CUPS runs a backend with five arguments when the job comes on standard input, and with a sixth
  // naming a file otherwise. This command serves the first case and copy_file the second.
  const std::string copy =
      name == kReadyBackend ? ShellQuote(TESTSUPPORT_READY_PRINTER) + " \"$out\"" : "cat >>\"$out\"";
  const std::string copy_file =
      name == kReadyBackend ? ShellQuote(TESTSUPPORT_READY_PRINTER) + " \"$out\" \"$6\"" : "cat -- \"$6\" >>\"$out\"";
  // Run without arguments, the script describes its device, as CUPS expects. Otherwise it checks
  // the path: '*' in a case pattern also matches a slash, so deeper paths and ".." must be caught
  // by the first arm, before the second accepts a name. With the folder /t/out, /t/out/label is
  // written, while /t/out/a/b falls through to the error.
  return "#!/bin/sh\n"
         "if [ $# -eq 0 ]; then echo 'direct " +
         name + " \"Unknown\" \"Test file\"'; exit 0; fi\n" + "out=${DEVICE_URI#" + name + ":}\n" +
         "case $out in\n"
         "  " +
         ShellQuote(out) + "/*/* | " + ShellQuote(out) + "/.. ) ;;\n" + "  " + ShellQuote(out) +
         "/?*) if [ $# -ge 6 ]; then exec " + copy_file + "; else exec " + copy + "; fi ;;\n" + "esac\n" +
         "echo \"ERROR: $out is not in the test output folder\" >&2\n" + "exit 1\n";
}

}  // namespace

bool CupsServer::Installed() { return !SystemTool("cupsd").empty() && !SystemTool("lpadmin").empty(); }

bool CupsServer::Start(std::string* reason) {
  if (!Installed()) {
    *reason = "cupsd or lpadmin is not installed (Debian packages cups-daemon, cups-client)";
    return false;
  }
  // A second Start first ends the earlier server and puts the environment back, so that the values
  // saved below are the caller's own.
  Stop();
  const char* tmp = getenv("TMPDIR");
  // Readable by all, as a ScratchDir is: cupsd running as root runs its
  // helpers as the lp user.
  scratch_.emplace(tmp && *tmp ? tmp : "/tmp");
  socket_ = At("cups.sock");
  // Checked early, because LocalConnectable could never reach such a socket and the start would
  // just run into its deadline.
  if (socket_.size() >= sizeof(sockaddr_un::sun_path)) {
    *reason = "the scratch folder's path is too long for a socket: " + socket_;
    Stop();
    return false;
  }
  // mkdir makes one level at a time, so each parent stands before its children in the list.
  for (const char* dir :
       {"etc", "etc/ssl", "spool", "spool/tmp", "cache", "log", "state", "bin", "bin/backend", "out", "home"}) {
    if (mkdir(At(dir).c_str(), 0755) != 0) {
      *reason = "cannot make " + At(dir);
      Stop();
      return false;
    }
  }
  // Job output stays private to the user running the tests, though the folders around it are
  // readable by all.
  chmod(At("out").c_str(), 0700);
  // The system's helpers, by link; only the backend folder is our own.
  for (const char* dir : {"filter", "daemon", "monitor", "notifier", "driver", "cgi-bin"}) {
    const std::string from = std::string(kSystemServerBin) + "/" + dir;
    // A helper folder that this system lacks is left out rather than linked to nothing.
    if (access(from.c_str(), F_OK) == 0) symlink(from.c_str(), At(std::string("bin/") + dir).c_str());
  }
  const std::string backends = std::string(kSystemServerBin) + "/backend";
  if (DIR* dir = opendir(backends.c_str())) {
    // The backends are linked one by one, since bin/backend has to be a real folder that can also
    // take the two test scripts.
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      symlink((backends + "/" + entry->d_name).c_str(), At(std::string("bin/backend/") + entry->d_name).c_str());
    }
    closedir(dir);
  }
  // Mode 0700: cupsd running as root runs such a backend as root, so that it
  // can write into the scratch folder of whoever started the tests.
  for (const char* name : {kBackend, kReadyBackend}) {
    if (!WriteFile(At(std::string("bin/backend/") + name), BackendScript(name, At("out")), 0700)) {
      *reason = "cannot write the test backend";
      Stop();
      return false;
    }
  }
  // A port taken between FreePort and cupsd's bind ends cupsd: try another.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each Launch picks a new port and writes the configuration again. After the third failure the
    // reason of that last attempt is the one reported.
    if (Launch(reason)) break;
    if (attempt == 2) {
      Stop();
      return false;
    }
  }
  // The environment is touched only once the server answers, so the failing exits above have
  // nothing to restore. env_changed_ tells Stop that the saved values are valid.
  for (auto& saved : saved_) SaveEnv(saved.name, &saved.set, &saved.value);
  env_changed_ = true;
  setenv("CUPS_SERVER", address_.c_str(), 1);
  // An empty home keeps the user's own lpoptions, with their default printer and options, out of
  // the tests. PRINTER and LPDEST are removed because they too name a default printer.
  setenv("HOME", At("home").c_str(), 1);
  unsetenv("PRINTER");
  unsetenv("LPDEST");
  // Drops the server name libcups may have cached, so that it reads CUPS_SERVER again.
  cupsSetServer(nullptr);
  return true;
}

bool CupsServer::Launch(std::string* reason) {
  port_ = FreePort();
  if (!port_) {
    *reason = "no free port on 127.0.0.1";
    return false;
  }
  const std::string s = scratch_->path();
  const bool root = geteuid() == 0;
  // As root cupsd runs helpers as lp and lets the system group (root)
  // administer; as anyone else it runs everything as that user, whose own
  // group is then the system group.
  const std::string group = GroupName(getegid());
  if (!root && group.empty()) {
    *reason = "the tests' group " + std::to_string(getegid()) + " has no name, which cupsd needs";
    return false;
  }
  // The folders cupsd writes to lie in the scratch folder, and just its read-only data comes from
  // the system. "FatalErrors config listen" makes cupsd exit when it cannot bind its port, which
  // the wait loop below notices and Start answers with another attempt.
  const std::string files =
      "ServerRoot " + s +
      "/etc\n"
      "ServerKeychain " +
      s +
      "/etc/ssl\n"
      "RequestRoot " +
      s +
      "/spool\n"
      "TempDir " +
      s +
      "/spool/tmp\n"
      "CacheDir " +
      s +
      "/cache\n"
      "StateDir " +
      s +
      "/state\n"
      "ServerBin " +
      s +
      "/bin\n"
      "ErrorLog " +
      s +
      "/log/error_log\n"
      "AccessLog " +
      s +
      "/log/access_log\n"
      "PageLog " +
      s +
      "/log/page_log\n"
      "Printcap " +
      s +
      "/printcap\n"
      "DataDir /usr/share/cups\n"
      "DocumentRoot /usr/share/cups/doc-root\n"
      "CreateSelfSignedCerts no\n"
      "FatalErrors config listen\n" +
      (root ? std::string("User lp\nGroup lp\nSystemGroup root\n")
            : "User " + UserName(geteuid()) + "\nGroup " + group + "\nSystemGroup " + group + "\n");
  const std::string local = "  Order allow,deny\n  Allow from 127.0.0.1\n  Allow from localhost\n";
  const std::string admin = "    AuthType Default\n    Require user @SYSTEM\n    Order deny,allow\n";
  const std::string owner = "    Require user @OWNER @SYSTEM\n    Order deny,allow\n";
  // Two settings matter to WaitJobsDone. "ErrorPolicy abort-job" gives a failed job a final state
  // instead of a retry or a stopped queue, and "PreserveJobHistory Yes" keeps ended jobs in the
  // list so that their state can still be read.
  const std::string conf =
      "Listen 127.0.0.1:" + std::to_string(port_) +
      "\n"
      "Listen " +
      socket_ +
      "\n"
      "LogLevel info\n"
      "Browsing No\n"
      "BrowseLocalProtocols none\n"
      "DefaultShared No\n"
      "WebInterface No\n"
      "ErrorPolicy abort-job\n"
      "PreserveJobHistory Yes\n"
      "<Location />\n" +
      local +
      "</Location>\n"
      "<Location /admin>\n  AuthType Default\n  Require user @SYSTEM\n" +
      local +
      "</Location>\n"
      "<Policy default>\n"
      "  JobPrivateAccess default\n  JobPrivateValues none\n"
      "  SubscriptionPrivateAccess default\n  SubscriptionPrivateValues default\n"
      "  <Limit Create-Job Print-Job Print-URI Validate-Job>\n    Order deny,allow\n  </Limit>\n"
      "  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes"
      " Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job"
      " Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job"
      " Cancel-Job CUPS-Authenticate-Job>\n" +
      owner +
      "  </Limit>\n"
      "  <Limit CUPS-Get-Document>\n    AuthType Default\n" +
      owner +
      "  </Limit>\n"
      "  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class"
      " CUPS-Set-Default CUPS-Get-Devices Pause-Printer Resume-Printer Enable-Printer Disable-Printer"
      " Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer"
      " Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job"
      " Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>\n" +
      admin +
      "  </Limit>\n"
      "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
      "</Policy>\n";
  if (!WriteFile(s + "/cups-files.conf", files, 0644) || !WriteFile(s + "/cupsd.conf", conf, 0644)) {
    *reason = "cannot write the cupsd configuration";
    return false;
  }
  // With -f cupsd stays in the foreground, so pid_ is the server itself and not a launcher that
  // exits at once.
  pid_ = StartChild({SystemTool("cupsd"), "-f", "-c", s + "/cupsd.conf", "-s", s + "/cups-files.conf"},
                    {kChildPath, "HOME=" + s + "/home", "LC_ALL=C"}, s + "/log/cupsd.out");
  if (pid_ < 0) {
    *reason = "cannot start cupsd: " + std::string(std::strerror(errno));
    return false;
  }
  const long deadline = NowMs() + kWaitMs;
  // Both ways in must answer: clients and Jobs use the TCP port, Lpadmin the local socket.
  while (!TcpConnectable(port_) || !LocalConnectable(socket_)) {
    const bool ended = Reap(pid_, 0) >= 0;
    if (ended || NowMs() >= deadline) {
      *reason =
          std::string(ended ? "cupsd ended at start" : "cupsd did not listen within 10 s") + ": " + LastLogError();
      if (!ended) {
        kill(pid_, SIGKILL);
        Reap(pid_, kWaitMs);
      }
      // By now the process has been reaped or killed, and its number may go to another one, so
      // Stop must not signal it.
      pid_ = -1;
      return false;
    }
    Pause();
  }
  address_ = "127.0.0.1:" + std::to_string(port_);
  return true;
}

bool CupsServer::Lpadmin(const char* const* args, std::string* reason) {
  // A clean environment, as cupsd has.
  std::vector<std::string> argv{"/usr/bin/env",        "-i", kChildPath, "HOME=" + At("home"), "LC_ALL=C",
                                SystemTool("lpadmin"), "-h", socket_};
  // `args` ends with a null pointer, which every caller has to supply.
  for (; *args; ++args) argv.push_back(*args);
  const ChildResult r = RunChild(argv, "/", "", kWaitMs);
  if (r.status == 0 && !r.timed_out) return true;
  *reason = "lpadmin failed: " + r.out + r.err + LastLogError();
  return false;
}

std::string CupsServer::QueueFile(const std::string& name, std::string* reason) {
  const std::string file = At("out/" + name);
  // The name becomes a file directly in the output folder, the one place the backend script
  // accepts, so a slash is refused. The file exists from here on, even before a first job.
  if (pid_ < 0 || name.empty() || name.find('/') != std::string::npos || !WriteFile(file, "", 0644)) {
    *reason = "no server running, or a bad queue name";
    return "";
  }
  return file;
}

std::string CupsServer::AddRawQueue(const std::string& name, std::string* reason) {
  const std::string file = QueueFile(name, reason);
  if (file.empty()) return "";
  const std::string uri = std::string(kBackend) + ":" + file;
  // lpadmin warns that raw queues are deprecated; they are how CUPS 2.x
  // passes bytes unchanged.
  const char* args[] = {"-p", name.c_str(), "-E", "-v", uri.c_str(), "-m", "raw", nullptr};
  return Lpadmin(args, reason) ? file : "";
}

bool CupsServer::PostScriptInstalled() {
  // Three things are needed: the driver that describes the queue, the filter to PostScript, and
  // the Ghostscript program that does its work.
  return access(kGenericPostScript, R_OK) == 0 && access(kPdfToPs, X_OK) == 0 && !SystemTool("gs").empty();
}

std::string CupsServer::AddPostScriptQueue(const std::string& name, const std::vector<std::string>& defaults,
                                           std::string* reason) {
  if (!PostScriptInstalled()) {
    *reason = "the PostScript filters are not installed (Debian packages cups-filters, ghostscript)";
    return "";
  }
  return AddModelQueue(name, "drv:///sample.drv/generic.ppd", defaults, kBackend, reason);
}

std::string CupsServer::AddDriverQueue(const std::string& name, const std::string& model,
                                       const std::vector<std::string>& defaults, Answer answer, std::string* reason) {
  // The answer chooses just the backend: kReady takes the one that replies to a driver's status
  // requests, any other value the plain copy.
  return AddModelQueue(name, model, defaults, answer == Answer::kReady ? kReadyBackend : kBackend, reason);
}

std::string CupsServer::AddModelQueue(const std::string& name, const std::string& model,
                                      const std::vector<std::string>& defaults, const char* backend,
                                      std::string* reason) {
  const std::string file = QueueFile(name, reason);
  if (file.empty()) return "";
  const std::string uri = std::string(backend) + ":" + file;
  // The pointers borrow from the parameters and from `uri`, which live until Lpadmin returns. Two
  // defaults give 12 entries: seven fixed, two for each option, and the closing null.
  std::vector<const char*> args{"-p", name.c_str(), "-E", "-v", uri.c_str(), "-m", model.c_str()};
  for (const std::string& option : defaults) {
    args.push_back("-o");
    args.push_back(option.c_str());
  }
  args.push_back(nullptr);
  return Lpadmin(args.data(), reason) ? file : "";
}

bool CupsServer::SetDefault(const std::string& name, std::string* reason) {
  const char* args[] = {"-d", name.c_str(), nullptr};
  return Lpadmin(args, reason);
}

bool CupsServer::Reject(const std::string& name, std::string* reason) {
  // The queue remains and keeps its settings, but the server turns new jobs away.
  const char* args[] = {"-p", name.c_str(), "-o", "printer-is-accepting-jobs=false", nullptr};
  return Lpadmin(args, reason);
}

bool CupsServer::Jobs(std::vector<Job>* jobs, std::string* reason) const {
  jobs->clear();
  // Connects by address and port rather than through the libcups default, so the answer comes from
  // this server whatever CUPS_SERVER says.
  http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, kWaitMs, nullptr);
  if (!http) {
    *reason = "cannot reach the private CUPS server";
    return false;
  }
  cups_job_t* found = nullptr;
  // The 0 asks for the jobs of all users, and the last argument includes those that have ended. A
  // negative count means the request failed; the loop then adds nothing.
  const int count = cupsGetJobs2(http, &found, nullptr, 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i)
    jobs->push_back({found[i].id, found[i].dest ? found[i].dest : "", found[i].title ? found[i].title : "",
                     found[i].format ? found[i].format : "", found[i].state});
  cupsFreeJobs(count, found);
  if (count < 0) *reason = std::string("Get-Jobs failed: ") + cupsLastErrorString();
  httpClose(http);
  return count >= 0;
}

bool CupsServer::WaitJobsDone(int timeout_ms, std::string* reason) {
  const long deadline = NowMs() + timeout_ms;
  std::vector<Job> jobs;
  for (;;) {
    if (!Jobs(&jobs, reason)) return false;
    bool active = false;
    std::string ended;
    for (const Job& job : jobs) {
      // The IPP states are ordered: pending, held and processing (3 to 5) come before stopped (6),
      // and canceled, aborted and completed (7 to 9) after it. A job in state 8 is thus not
      // active, but is noted in `ended`.
      active |= job.state < IPP_JSTATE_STOPPED;
      if (job.state != IPP_JSTATE_COMPLETED && job.state >= IPP_JSTATE_STOPPED)
        ended += "job " + std::to_string(job.id) + " ended in state " + std::to_string(job.state) + "; ";
    }
    // An empty list also counts as done, so the jobs must be submitted before this is called. A
    // failed job stays in the history and makes later calls on the same server fail too.
    if (!active && ended.empty()) return true;
    if (!active) {
      *reason = ended + LastLogError();
      return false;
    }
    if (NowMs() >= deadline) {
      *reason = "jobs still active after " + std::to_string(timeout_ms) + " ms";
      return false;
    }
    Pause();
  }
}

std::string CupsServer::LastLogError() const {
  std::stringstream log(ReadFile(At("log/error_log")));
  std::string line, last;
  // cupsd starts each log line with a letter for its level, E for errors; the last such line wins.
  // What cupsd printed itself is added whole, since a failure before the log is open shows up
  // there.
  while (std::getline(log, line))
    if (line.rfind("E ", 0) == 0) last = line;
  const std::string out = ReadFile(At("log/cupsd.out"));
  return last.empty() && out.empty() ? "(no error logged)" : last + out;
}

void CupsServer::Stop() {
  // Without a running server this part is skipped, so Stop may be called repeatedly and from a
  // half-finished Start.
  if (pid_ > 0) {
    // cupsd can miss a SIGTERM that lands just before it waits (then it
    // sleeps on for a second): repeat it until cupsd ends.
    const long deadline = NowMs() + kWaitMs;
    int status = -1;
    while (status == -1 && NowMs() < deadline) {
      kill(pid_, SIGTERM);
      status = Reap(pid_, 10);
    }
    if (status == -1) {
      kill(pid_, SIGKILL);
      Reap(pid_, kWaitMs);
    }
    pid_ = -1;
  }
  // The folder goes only after cupsd has ended, as the server still writes its logs and state
  // there until then.
  scratch_.reset();
  address_.clear();
  port_ = 0;
  if (env_changed_) {
    for (const auto& saved : saved_) {
      if (saved.set)
        setenv(saved.name, saved.value.c_str(), 1);
      else
        unsetenv(saved.name);
    }
    env_changed_ = false;
    cupsSetServer(nullptr);
  }
}

ClosingServer::ClosingServer(Way way) : way_(way) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  // On failure address_ stays empty, no thread starts and the environment is untouched; the
  // destructor goes by that.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
    return;
  address_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  SaveEnv("CUPS_SERVER", &had_server_, &saved_server_);
  setenv("CUPS_SERVER", address_.c_str(), 1);
  cupsSetServer(nullptr);
  // The thread starts last, since Serve uses the descriptor as soon as it runs. Connections made
  // before then wait in the listen queue.
  thread_ = std::thread([this] { Serve(); });
}

ClosingServer::~ClosingServer() {
  stop_ = true;
  // The thread must be finished before the descriptor is closed, or it could poll a number that
  // has since been given to another file.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  if (address_.empty()) return;
  if (had_server_)
    setenv("CUPS_SERVER", saved_server_.c_str(), 1);
  else
    unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
}

void ClosingServer::Serve() {
  while (!stop_) {
    pollfd wait{fd_, POLLIN, 0};
    // The short timeout returns to the loop condition, so that a stop is noticed within about 20
    // ms when no client is connected.
    if (poll(&wait, 1, 20) <= 0) continue;
    const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (way_ == Way::kCloseAfterRequest) {
      char buffer[4096];
      pollfd request{client, POLLIN, 0};
      // Waits up to 2 s for the request and takes one read of it, at most 4096 bytes, so the
      // client has sent something before the connection goes away.
      if (poll(&request, 1, 2000) > 0 && read(client, buffer, sizeof buffer) < 0) {
        // Closed below all the same.
      }
    }
    if (way_ == Way::kReset) {
      // Lingering switched on with a time of zero makes close send a reset instead of the normal
      // end of the connection.
      const linger reset{1, 0};
      setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    close(client);
  }
}

}  // namespace testsupport
