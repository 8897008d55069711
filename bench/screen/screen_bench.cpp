// Saving and restoring screen areas, and a dialog opening and closing, with
// plain block copies (VGA) and with retrace-synchronised stores (CGA).
#include <benchmark/benchmark.h>

#include <vector>

#include "screen/console.h"
#include "screen/direct.h"
#include "screen/windows.h"
#include "tests/support/testdevices.h"

namespace {

// Times screen work on a simulated machine, once for each adapter. Each benchmark starts its own
// machine through StartScreen, with argument 0 for VGA and 1 for CGA, and then repeats a pair of
// calls that undo each other, so every iteration begins from the same screen.
void StartScreen(pc::test::TestMachine& m, bool snow) {
  m.Start(snow ? pc::Adapter::kCga : pc::Adapter::kVga);
  console::Start();
  screen::SetupScreen();
}

void BM_SaveRestoreWholeScreen(benchmark::State& state) {
  pc::test::TestMachine m;
  StartScreen(m, state.range(0) != 0);
  console::Window(1, 1, 80, 25);
  // The buffer is sized after the window is set to the whole screen, as AreaSize takes no
  // arguments.
  std::vector<std::uint8_t> buffer(screen::AreaSize());
  for (auto _ : state) {
    screen::SaveArea(buffer.data());
    screen::RestoreArea(buffer.data());
    benchmark::ClobberMemory();
  }
  state.counters["status_reads/iter"] =
      benchmark::Counter(static_cast<double>(pc::GetCounters().status_reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SaveRestoreWholeScreen)->ArgName("snow")->Arg(0)->Arg(1);

void BM_OpenCloseDialog(benchmark::State& state) {
  pc::test::TestMachine m;
  StartScreen(m, state.range(0) != 0);
  // OpenDialog takes its place, size and title from these globals, so they are set before the
  // loop.
  screen::DlgX = 18;
  screen::DlgY = 8;
  screen::DlgWidth = 46;
  screen::DlgHeight = 7;
  screen::DlgTitle = "ERROR";
  for (auto _ : state) {
    screen::OpenDialog();
    screen::CloseWindow();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCloseDialog)->ArgName("snow")->Arg(0)->Arg(1);

}  // namespace
