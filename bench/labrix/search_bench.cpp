// The cost of one lookup in a search run. labrix: the real program in a
// pseudo-terminal with sound off, timed from the S key to the menu's return,
// less the 600 ms wait that closes the search. loop: the least a search can
// do per call: spawn qlook with its output in a freshly created capture
// file, read the capture back and append a six-line block in one write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/pty.h"
#include "tests/support/scratch.h"
#include "tools/calldb/generator.h"

// Compares the time per call of a search in the real program with that of a bare spawn loop over
// the same calls. main builds the folder and the call list, both benchmarks run once over the
// whole list, and each leaves its microseconds per call in a global from which main prints the
// ratio. BM_LabrixSearch drives the program by keys and watches its screen, while BM_SpawnLoop
// calls LoopLookup for one call after another.
extern char** environ;

namespace {

constexpr int kCalls = 2047;
constexpr double kClosingWaitMs = 600;

std::string folder;
std::vector<std::string> calls;
// Zero means the benchmark has not run; main prints the ratio only when both are above zero.
double labrix_us = 0, loop_us = 0;

// The call of generated station n.
std::string Station(int n) { return GeneratedStation(static_cast<std::uint32_t>(n)).call; }

void MakeFolder() {
  std::filesystem::create_directories(folder + "/bin");
  std::filesystem::copy_file(QLOOK_EXE, folder + "/bin/qlook");
  if (testsupport::RunChild({MKCALLDB_EXE, folder + "/disc", "--count", "3000"}).status != 0) std::abort();
  std::ofstream list(folder + "/TOLV.LBL", std::ios::binary);
  for (int n = 0; n < kCalls; ++n) {
    calls.push_back(Station(n));
    list << "1$" << calls.back() << "$\r\n";
  }
}

// The match is exact, so a reworded prompt would leave the waits below running to their limits.
bool MenuShown(const testsupport::Pty& t) { return t.Text(27, 25, 25) == "Select option to perform."; }

void BM_LabrixSearch(benchmark::State& state) {
  for (auto _ : state) {
    // Removed so that the size check at the end judges the labels of this run, not of an earlier
    // one.
    std::filesystem::remove(folder + "/LABRIX.LBL");
    testsupport::Pty t;
    testsupport::PtyOptions options;
    options.cwd = folder;
    options.env = {"PATH=" + folder + "/bin:/usr/bin:/bin", "LABRIX_PRINTER=" + folder + "/printer.out"};
    t.Start({LABRIX_EXE, "disc", "N"}, options);
    if (!t.WaitUntil([&] { return MenuShown(t); }, 30000)) state.SkipWithError("no menu");
    // The condition is never true, so this is a plain pause before the clock starts.
    t.WaitUntil([] { return false; }, 200);
    const auto start = std::chrono::steady_clock::now();
    t.Send("S");
    // The menu must be seen to go before its return is awaited: it is still on the screen just
    // after the key is sent, and the second wait would otherwise end at once.
    t.WaitUntil([&] { return !MenuShown(t); }, 10000);
    t.WaitUntil([&] { return MenuShown(t); }, 600000);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime((ms - kClosingWaitMs) / 1000);
    // With 4694 ms measured, 4094 ms are left after the closing wait, and 4094 * 1000 / 2047 is
    // 2000 us per call.
    labrix_us = (ms - kClosingWaitMs) * 1000 / kCalls;
    t.Send("Q");
    t.WaitExit(10000);
    if (std::filesystem::file_size(folder + "/LABRIX.LBL") == 0) state.SkipWithError("no labels");
  }
  state.counters["per_call_us"] = labrix_us;
}

// One lookup as the loop does it; false when the call was not found.
bool LoopLookup(const char* qlook, const char* call, const char* capture, int label_fd) {
  // Unlinking first makes the open below create a new file for each call instead of emptying the
  // old one.
  unlink(capture);
  const int out = open(capture, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  char* argv[] = {const_cast<char*>(qlook), const_cast<char*>(call), const_cast<char*>("null"), nullptr};
  pid_t pid;
  posix_spawn(&pid, qlook, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out);
  int status;
  waitpid(pid, &status, 0);
  char buf[4096];
  // Opened only after the child has been waited for, so the whole answer is there to read.
  const int in = open(capture, O_RDONLY | O_CLOEXEC);
  const ssize_t n = read(in, buf, sizeof buf - 1);
  close(in);
  // The read left a byte for this NUL; an empty capture or a failed read gives an empty string.
  buf[n > 0 ? n : 0] = '\0';
  // Lines 7 to 10 of the answer.
  char* line[11] = {};
  char* p = buf;
  // Cuts the answer in place: each line end becomes a NUL and the next line starts two bytes on.
  // "a\r\nb" gives line[1] "a" and line[2] "b", then p is null and the later entries stay null.
  for (int i = 1; i <= 10 && p; ++i) {
    line[i] = p;
    p = std::strstr(p, "\r\n");
    if (p) *p = '\0', p += 2;
  }
  // Fewer than seven lines, or a seventh that starts with "call:", counts as not found, and no
  // block is written.
  if (!line[7] || std::strncmp(line[7], "call:", 5) == 0) return false;
  char block[256];
  // Each address line is cut to 31 characters, so the block takes at most 110 bytes besides the
  // call.
  const int len = std::snprintf(block, sizeof block, "\x0E* %s *\r\n%.31s\r\n%.31s\r\n%.31s\r\n\r\n\r\n", call,
                                line[8] ? line[8] : "", line[9] ? line[9] : "", line[10] ? line[10] : "");
  return write(label_fd, block, static_cast<std::size_t>(len)) == len;
}

void BM_SpawnLoop(benchmark::State& state) {
  const std::string qlook = folder + "/bin/qlook";
  const std::string capture = folder + "/temp.dat";
  const std::string labels = folder + "/loop.lbl";
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(folder + "/disc");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int label_fd = open(labels.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    int found = 0;
    // Each true adds one to found. The total is checked below, since a call not found skips its
    // write and would make the loop look cheaper.
    for (const std::string& call : calls) found += LoopLookup(qlook.c_str(), call.c_str(), capture.c_str(), label_fd);
    close(label_fd);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    loop_us = ms * 1000 / kCalls;
    if (found != kCalls) state.SkipWithError("not every call was found");
  }
  std::filesystem::current_path(back);
  state.counters["per_call_us"] = loop_us;
}

// One iteration already covers all the calls, and manual time keeps the program's start and exit
// out of the result.
BENCHMARK(BM_LabrixSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpawnLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const testsupport::ScratchDir scratch;
  folder = scratch.path();
  MakeFolder();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Both figures are needed, as a filter may have left one benchmark out; 2600 us against 2000 us
  // prints a ratio of 1.30.
  if (labrix_us > 0 && loop_us > 0) {
    std::printf("per call: labrix %.0f us, spawn loop %.0f us, ratio %.2f (goal: at most 1.3)\n", labrix_us, loop_us,
                labrix_us / loop_us);
  }
}
