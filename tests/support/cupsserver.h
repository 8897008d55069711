// A private CUPS server for tests: the system's cupsd on a free 127.0.0.1
// port, with its configuration, spool, cache, logs, state and ServerBin in a
// scratch folder of its own; the system's CUPS setup is never read or touched.
// Its queues print through a backend of the tests' own that appends each
// job's bytes to a file, so a test sees exactly what reached the printer:
// the job's own bytes on a raw queue, what the system's filters made of them
// on a PostScript queue.
//
// Queues are administered over a socket in the scratch folder, authenticated
// by peer credentials: only the user running the tests (root, or the user
// cupsd runs as) may add queues, so no other local user can make a queue
// whose backend runs as root.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch.h"

namespace testsupport {

class CupsServer {
 public:
  CupsServer() = default;
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;
  ~CupsServer() { Stop(); }

  // True when cupsd and lpadmin are installed.
  static bool Installed();

  // Starts cupsd and waits until it accepts connections. On success sets
  // CUPS_SERVER to Address() and HOME to a scratch folder (so no user
  // lpoptions or client.conf leak in), clears PRINTER and LPDEST, and makes
  // this process's libcups read them again. False with a reason otherwise.
  bool Start(std::string* reason);

  // "127.0.0.1:PORT" while running.
  const std::string& Address() const { return address_; }

  // Adds an enabled raw queue; returns the file that receives its jobs
  // (created empty), or "" with a reason.
  std::string AddRawQueue(const std::string& name, std::string* reason);

  // Adds an enabled queue with CUPS's generic PostScript driver and the
  // defaults given as lpadmin sets them ("PageSize=A4",
  // "print-scaling-default=fit"); returns the file that receives the
  // PostScript its filters make (created empty), or "" with a reason. Its
  // filters come from cups-filters and Ghostscript.
  std::string AddPostScriptQueue(const std::string& name, const std::vector<std::string>& defaults,
                                 std::string* reason);

  // True when the filters a PostScript queue needs are installed.
  static bool PostScriptInstalled();

  // Adds an enabled queue with a printer's own driver, by the model name
  // lpinfo -m lists ("dymo:0/cups/model/lw450.ppd"), and the defaults given;
  // returns the file that receives the printer's own commands the driver
  // makes (created empty), or "" with a reason. With Answer::kReady the
  // printer answers every status request (ESC A) as a ready label printer
  // with labels loaded, for a driver that waits for paper otherwise.
  enum class Answer { kNothing, kReady };
  std::string AddDriverQueue(const std::string& name, const std::string& model,
                             const std::vector<std::string>& defaults, Answer answer, std::string* reason);

  // Makes `name` the server's default destination.
  bool SetDefault(const std::string& name, std::string* reason);

  // Makes `name` refuse jobs, as a queue does that an administrator stopped.
  bool Reject(const std::string& name, std::string* reason);

  struct Job {
    int id;
    std::string queue, title, format;
    int state;  // IPP job state: 3 pending ... 9 completed
  };
  // Every job the server has seen, oldest first.
  bool Jobs(std::vector<Job>* jobs, std::string* reason) const;

  // Waits until no job is pending, held or printing. False with a reason on a
  // timeout, or when a job ended other than completed (its state and the
  // server's last error line).
  bool WaitJobsDone(int timeout_ms, std::string* reason);

  // Ends cupsd, removes the scratch folder, restores the environment.
  void Stop();

 private:
  bool Launch(std::string* reason);
  bool Lpadmin(const char* const* args, std::string* reason);
  // The file a new queue's jobs go to, made empty; "" when it cannot be.
  std::string QueueFile(const std::string& name, std::string* reason);
  std::string AddModelQueue(const std::string& name, const std::string& model, const std::vector<std::string>& defaults,
                            const char* backend, std::string* reason);
  std::string LastLogError() const;

  // `rel` in the scratch folder.
  std::string At(const std::string& rel) const { return scratch_ ? *scratch_ / rel : std::string(); }

  std::optional<ScratchDir> scratch_;
  std::string address_;
  std::string socket_;
  int port_ = 0;
  pid_t pid_ = -1;
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  Saved saved_[4] = {{"CUPS_SERVER", false, {}}, {"HOME", false, {}}, {"PRINTER", false, {}}, {"LPDEST", false, {}}};
  bool env_changed_ = false;
};

// A server on 127.0.0.1 that takes each connection and ends it at once, as
// a server does that refuses its clients: closed as it comes, closed once
// the request has arrived, or reset. While it runs it is this process's CUPS
// server (CUPS_SERVER), as for CupsServer.
class ClosingServer {
 public:
  enum class Way { kClose, kCloseAfterRequest, kReset };
  explicit ClosingServer(Way way);
  ~ClosingServer();
  ClosingServer(const ClosingServer&) = delete;
  ClosingServer& operator=(const ClosingServer&) = delete;

  // "127.0.0.1:PORT", or "" when no socket could be made.
  const std::string& Address() const { return address_; }

 private:
  void Serve();

  Way way_;
  int fd_ = -1;
  std::string address_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  bool had_server_ = false;
  std::string saved_server_;
};

}  // namespace testsupport
