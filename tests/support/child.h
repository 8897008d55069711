// Child processes: one run to its end (its input fed, its output taken, and
// a bound on how long it may take), or one left running in the background,
// such as a server. Either is ended should the test process die first.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
  int status = -1;  // exit status, or 128 + the signal that ended it
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs argv[0] (searched along PATH) with the arguments in `cwd`, with
// `input` on its standard input; a child still running after `timeout_ms`
// is killed.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd = "/", const std::string& input = "",
                     int timeout_ms = 20000);

// Starts argv[0] (a full path) in the background with exactly `env` as its
// environment, standard input from /dev/null and both outputs appended to
// `log`. Its process id, or -1; the caller waits for it.
pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log);

// Whether process `pid` holds a file open for writing in `folder`, one not
// yet given a name there too: how a test knows a child has begun to write.
bool WritesIn(pid_t pid, const std::string& folder);

// Runs `body` in this process with descriptor `fd` (standard output, say)
// going to a file of its own; what `body` wrote there.
std::string CaptureOutput(int fd, const std::function<void()>& body);

}  // namespace testsupport
