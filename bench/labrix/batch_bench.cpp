// labrix --batch on 2,048 found calls printing to a PDF, against the sum of
// its two floors, measured in the same run: a bare loop that spawns qlook
// 2,048 times, each time into a freshly made capture file, and lblsheet
// alone on the same 2,048 labels. scripts/bench-labrix runs it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/scratch.h"
#include "tools/calldb/generator.h"

// Times three things in one process and prints how the first compares with the sum of the other
// two. main makes the scratch folder and the list of calls, then the benchmarks run in the order
// they are registered, each adding its wall times to a Mean of its own. BM_LabelSheet reads the
// LABRIX.LBL that BM_Batch leaves in the folder, so it can't run usefully without it. The child
// programs are started and waited for one at a time through Run.
extern char** environ;

namespace {

constexpr int kCalls = 2048;
// Only printed beside the ratio: a run above it still exits with 0.
constexpr double kGoal = 1.2;

// Set by main before anything else uses it. It must be an absolute path, as two of the benchmarks
// change directory and go on building paths from it.
std::string folder;
std::vector<std::string> calls;
// Mean wall time of the iterations run so far.
struct Mean {
  double total_ms = 0;
  int runs = 0;
  void Add(double ms) { total_ms += ms, ++runs; }
  // Runs of 900, 1000 and 1100 ms give 3000 / 3 = 1000; with no runs yet the mean is 0 rather than
  // a division by zero.
  double Ms() const { return runs ? total_ms / runs : 0; }
};
Mean batch, loop, sheet;

// bin is made first because copy_file does not create directories. The list is flushed when its
// stream closes at the end of this function, before a benchmark can start.
void MakeFolder() {
  std::filesystem::create_directories(folder + "/bin");
  std::filesystem::copy_file(QLOOK_EXE, folder + "/bin/qlook");
  std::filesystem::copy_file(LBLSHEET_EXE, folder + "/bin/lblsheet");
  if (testsupport::RunChild({MKCALLDB_EXE, folder + "/disc", "--count", "3000"}).status != 0) std::abort();
  std::ofstream list(folder + "/TOLV.LBL", std::ios::binary);
  for (int n = 0; n < kCalls; ++n) {
    calls.push_back(GeneratedStation(static_cast<std::uint32_t>(n)).call);
    list << "1$" << calls.back() << "$\r\n";
  }
}

// Runs argv[0] (a path) with `env` (empty: this program's) and `out` as its
// standard output (-1: this program's), its standard error /dev/null, and
// waits for it: its exit status.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made on descriptor 1 stays open across the exec even when `out` itself is
  // close-on-exec.
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args, envp;
  // The pointers lead into the caller's strings, which outlive the spawn; both arrays need a
  // closing null.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid;
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Stays -1 when the spawn fails, which WIFEXITED does not take for an exit, so a failed start
  // and a death by signal both return -1.
  int status = -1;
  if (error == 0) waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Batch(benchmark::State& state) {
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const std::vector<std::string> env = {"PATH=" + folder + "/bin:/usr/bin:/bin",
                                        "LABRIX_PRINTER=pdf:" + folder + "/batch.pdf"};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = Run({LABRIX_EXE, "--batch", "--quiet", "disc"}, env);
    const double ms = Since(start);
    batch.Add(ms);
    // Manual time is given in seconds: 1500 ms is passed as 1.5.
    state.SetIterationTime(ms / 1000);
    if (status != 0) state.SkipWithError("the batch run failed");
  }
  std::filesystem::current_path(back);
  if (std::filesystem::file_size(folder + "/LABRIX.LBL") == 0) state.SkipWithError("no labels");
}

void BM_SpawnLoop(benchmark::State& state) {
  const std::string qlook = folder + "/bin/qlook";
  const std::string capture = folder + "/temp.dat";
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(folder + "/disc");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& call : calls) {
      // O_EXCL refuses an existing file, so the capture of the previous call has to go first;
      // making the file anew is part of the cost measured.
      unlink(capture.c_str());
      const int out = open(capture.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      Run({qlook, call, "null"}, {}, out);
      close(out);
    }
    const double ms = Since(start);
    loop.Add(ms);
    state.SetIterationTime(ms / 1000);
  }
  std::filesystem::current_path(back);
}

void BM_LabelSheet(benchmark::State& state) {
  const std::string labels = folder + "/LABRIX.LBL";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = Run({folder + "/bin/lblsheet", labels, folder + "/sheet.pdf"}, {});
    const double ms = Since(start);
    sheet.Add(ms);
    state.SetIterationTime(ms / 1000);
    if (status != 0) state.SkipWithError("lblsheet failed");
  }
}

// The batch run first: its label file is what lblsheet lays out alone.
BENCHMARK(BM_Batch)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpawnLoop)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelSheet)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const testsupport::ScratchDir scratch;
  folder = scratch.path();
  MakeFolder();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A benchmark filter can leave one out, and its mean of 0 would spoil the ratio. Means of 2750,
  // 2000 and 500 ms give 2750 / 2500 = 1.10.
  if (batch.runs > 0 && loop.runs > 0 && sheet.runs > 0) {
    const double floors = loop.Ms() + sheet.Ms();
    std::printf(
        "labrix --batch %.0f ms; floors: spawn loop %.0f ms + lblsheet %.0f ms = %.0f ms; ratio %.2f "
        "(goal: at most %.1f)\n",
        batch.Ms(), loop.Ms(), sheet.Ms(), floors, batch.Ms() / floors, kGoal);
  }
}
