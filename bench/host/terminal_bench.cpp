// The real display in a pseudo-terminal: bytes written to the terminal and
// the time from the key that asks for a change until it has been shown,
// read back by a terminal emulator (libvterm), for a full repaint, a window
// opened and closed, and one line of text in a window (written with a line
// end, so that a full window scrolls).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "tests/support/pty.h"

namespace {

void Run(benchmark::State& state, const char* keys, const char* setup) {
  testsupport::Pty run;
  testsupport::PtyOptions options;
  options.reports = true;
  if (!run.Start({TERMINAL_FIXTURE, "bench"}, options) || !run.WaitReport('D')) std::abort();
  // The terminal set up and the label program's fixed screen drawn.
  state.counters["start_bytes"] = static_cast<double>(run.Output().size());
  for (const char* k = setup; *k; ++k) {
    run.Send(std::string(1, *k));
    if (!run.WaitReport('D')) std::abort();
  }
  const std::size_t start = run.Output().size();
  for (auto _ : state) {
    for (const char* k = keys; *k; ++k) {
      run.Send(std::string(1, *k));
      if (!run.WaitReport('D')) std::abort();
    }
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(run.Output().size() - start), benchmark::Counter::kAvgIterations);
  run.Send("q");
  run.WaitExit();
}

void BM_FullRepaint(benchmark::State& state) { Run(state, "p", ""); }
void BM_WindowOpenAndClose(benchmark::State& state) { Run(state, "oc", ""); }
void BM_LineInWindow(benchmark::State& state) { Run(state, "l", "o"); }

BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowOpenAndClose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineInWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
