// labrix --batch on 2,048 found calls printing to a PDF, against the sum of
// its two floors, measured in the same run: a bare loop that spawns qlook
// 2,048 times, each time into a freshly made capture file, and lblsheet
// alone on the same 2,048 labels. scripts/bench-labrix runs it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/labrix/mailingfolder.h"
#include "tests/support/scratch.h"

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

void BM_Batch(benchmark::State& state) {
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const std::vector<std::string> env = {"PATH=" + folder + "/bin:/usr/bin:/bin",
                                        "LABRIX_PRINTER=pdf:" + folder + "/batch.pdf"};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = labrixbench::Spawn({LABRIX_EXE, "--batch", "--quiet", "disc"}, env);
    const double ms = labrixbench::MsSince(start);
    batch.Add(ms);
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
    for (const std::string& call : calls) labrixbench::SpawnLookup(qlook, call, capture);
    const double ms = labrixbench::MsSince(start);
    loop.Add(ms);
    state.SetIterationTime(ms / 1000);
  }
  std::filesystem::current_path(back);
}

void BM_LabelSheet(benchmark::State& state) {
  const std::string labels = folder + "/LABRIX.LBL";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = labrixbench::Spawn({folder + "/bin/lblsheet", labels, folder + "/sheet.pdf"}, {});
    const double ms = labrixbench::MsSince(start);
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
  calls = labrixbench::MakeMailingFolder(folder, kCalls, QLOOK_EXE, LBLSHEET_EXE, MKCALLDB_EXE).calls;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (batch.runs > 0 && loop.runs > 0 && sheet.runs > 0) {
    const double floors = loop.Ms() + sheet.Ms();
    std::printf(
        "labrix --batch %.0f ms; floors: spawn loop %.0f ms + lblsheet %.0f ms = %.0f ms; ratio %.2f "
        "(goal: at most %.1f)\n",
        batch.Ms(), loop.Ms(), sheet.Ms(), floors, batch.Ms() / floors, kGoal);
  }
}
