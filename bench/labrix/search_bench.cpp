// The cost of one lookup in a search run. labrix: the real program in a
// pseudo-terminal with sound off, timed from the S key to the menu's return,
// less the 600 ms wait that closes the search. loop: the least a search can
// do per call: spawn qlook with its output in a freshly created capture
// file, read the capture back and append a six-line block in one write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/labrix/mailingfolder.h"
#include "tests/support/pty.h"
#include "tests/support/scratch.h"

namespace {

constexpr int kCalls = 2047;
constexpr double kClosingWaitMs = 600;

std::string folder;
std::vector<std::string> calls;
// Zero means the benchmark has not run; main prints the ratio only when both are above zero.
double labrix_us = 0, loop_us = 0;

// The match is exact, so a reworded prompt would leave the waits below running to their limits.
bool MenuShown(const testsupport::Pty& t) { return t.Text(27, 25, 25) == "Select option to perform."; }

void BM_LabrixSearch(benchmark::State& state) {
  for (auto _ : state) {
    std::filesystem::remove(folder + "/LABRIX.LBL");
    testsupport::Pty t;
    testsupport::PtyOptions options;
    options.cwd = folder;
    options.env = {"PATH=" + folder + "/bin:/usr/bin:/bin", "LABRIX_PRINTER=" + folder + "/printer.out"};
    t.Start({LABRIX_EXE, "disc", "N"}, options);
    if (!t.WaitUntil([&] { return MenuShown(t); }, 30000)) state.SkipWithError("no menu");
    t.WaitUntil([] { return false; }, 200);
    const auto start = std::chrono::steady_clock::now();
    t.Send("S");
    t.WaitUntil([&] { return !MenuShown(t); }, 10000);
    t.WaitUntil([&] { return MenuShown(t); }, 600000);
    const double ms = labrixbench::MsSince(start);
    state.SetIterationTime((ms - kClosingWaitMs) / 1000);
    labrix_us = (ms - kClosingWaitMs) * 1000 / kCalls;
    t.Send("Q");
    t.WaitExit(10000);
    if (std::filesystem::file_size(folder + "/LABRIX.LBL") == 0) state.SkipWithError("no labels");
  }
  state.counters["per_call_us"] = labrix_us;
}

// One lookup as the loop does it; false when the call was not found.
bool LoopLookup(const std::string& qlook, const std::string& call, const std::string& capture, int label_fd) {
  labrixbench::SpawnLookup(qlook, call, capture);
  char buf[4096];
  const int in = open(capture.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t n = read(in, buf, sizeof buf - 1);
  close(in);
  buf[n > 0 ? n : 0] = '\0';
  // Lines 7 to 10 of the answer.
  char* line[11] = {};
  char* p = buf;
  for (int i = 1; i <= 10 && p; ++i) {
    line[i] = p;
    p = std::strstr(p, "\r\n");
    if (p) *p = '\0', p += 2;
  }
  if (!line[7] || std::strncmp(line[7], "call:", 5) == 0) return false;
  char block[256];
  const int len = std::snprintf(block, sizeof block, "\x0E* %s *\r\n%.31s\r\n%.31s\r\n%.31s\r\n\r\n\r\n", call.c_str(),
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
    for (const std::string& call : calls) found += LoopLookup(qlook, call, capture, label_fd);
    close(label_fd);
    const double ms = labrixbench::MsSince(start);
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
  calls = labrixbench::MakeMailingFolder(folder, kCalls, QLOOK_EXE, "", MKCALLDB_EXE).calls;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (labrix_us > 0 && loop_us > 0) {
    std::printf("per call: labrix %.0f us, spawn loop %.0f us, ratio %.2f (goal: at most 1.15)\n", labrix_us, loop_us,
                labrix_us / loop_us);
  }
}
