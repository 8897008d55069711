// A child process run to its end: its input fed, its output taken, and a
// bound on how long it may take.
#pragma once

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
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& cwd = "/",
                     const std::string& input = "", int timeout_ms = 20000);

// Runs `body` in this process with descriptor `fd` (standard output, say)
// going to a file of its own; what `body` wrote there.
std::string CaptureOutput(int fd, const std::function<void()>& body);

}  // namespace testsupport
