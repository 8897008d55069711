// A fresh emulated PC with test devices and a started console for each test,
// and the screen read back as text for golden comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"
#include "screen/console.h"
#include "screen/windows.h"
#include "tests/support/shot.h"
#include "tests/support/testdevices.h"

namespace screen_test {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(pc::Adapter::kVga); }
  void TearDown() override {
    while (screen::WindowTop) screen::CloseWindow();
    EXPECT_EQ(screen::HeapInUse(), 0u);
    screen::SetHeapLimit(std::numeric_limits<std::size_t>::max());
    pc::SetHaltHook(nullptr);
  }
  // Powers on with `adapter`; `before` runs on the bare machine, before the
  // console starts (to preset a mode, for instance).
  template <typename Before>
  void Boot(pc::Adapter adapter, Before before) {
    machine_.Start(adapter);
    before();
    pc::SetHaltHook(pc::test::ThrowHalted);
    console::Start();
  }
  void Boot(pc::Adapter adapter) {
    Boot(adapter, [] {});
  }

  pc::test::TestMachine machine_;
};

inline void SetMode(std::uint16_t ax) {
  pc::Registers r;
  r.ax = ax;
  pc::VideoBios(r);
}

// The 80 x 25 cells of the active page, character and attribute.
inline std::vector<std::uint8_t> Snapshot() { return testsupport::EmulatedScreen().cells; }

// Row `row` (1-based) from column `first` to `last` as glyphs.
inline std::string Text(int row, int first = 1, int last = 80) {
  return testsupport::EmulatedScreen().Glyphs(row, first, last);
}

// Row `row` as one letter per cell: the legend's letter for the attribute,
// '?' for one the legend lacks.
inline std::string Attrs(int row, const std::map<std::uint8_t, char>& legend, int first = 1, int last = 80) {
  const testsupport::Shot screen = testsupport::EmulatedScreen();
  std::string s;
  for (int c = first; c <= last; ++c) {
    const auto it = legend.find(screen.Attr(c, row));
    s += it == legend.end() ? '?' : it->second;
  }
  return s;
}

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

inline std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

}  // namespace screen_test
