// The label program's procedures on the test machine: emulated screen,
// virtual clock, scripted keyboard, recording speaker, in a scratch folder
// that is the current directory, with the printer going to a file there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/support/scratch.h"
#include "tests/support/shot.h"
#include "tests/support/testdevices.h"

namespace labrix_test {

// The screen as the display showed it, with the tones sounded before it and
// the virtual time.
struct Shot : testsupport::Shot {
  std::size_t tones = 0;
  std::uint64_t ms = 0;
};
using testsupport::EmulatedScreen;

// A display that keeps a picture of the screen each time it is brought up to
// date (before every delay, tone, key wait and the end).
class ShotDisplay final : public pc::Display {
 public:
  explicit ShotDisplay(const pc::test::RecordingSpeaker& speaker, const pc::test::VirtualClock& clock)
      : speaker_(speaker), clock_(clock) {}
  void Present() override;
  void Bell() override { ++bells; }
  void Finish(const char* exit_text) override { finish_text = exit_text; }
  std::vector<Shot> shots;
  std::string finish_text;
  int bells = 0;

 private:
  const pc::test::RecordingSpeaker& speaker_;
  const pc::test::VirtualClock& clock_;
};

class LabrixTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `body`; the exit code when it ends the program, -1 when it returns.
  int Run(const std::function<void()>& body);
  // The command line; argv[0] is added.
  void CommandLine(const std::vector<std::string>& params);

  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // An executable `qlook` in folder `sub` (made if missing) answering with
  // `script` (a shell script body).
  std::string MakeLookup(const std::string& sub, const std::string& script) const;
  // The tones sounded, in Hz.
  std::vector<unsigned> Tones() const;
  // The last picture for which `pred` holds; fails the test when none does.
  const Shot& LastShot(const std::function<bool(const Shot&)>& pred) const;
  const Shot& LastShot() const { return display.shots.back(); }

  testsupport::ScratchDir scratch;
  std::string dir = scratch.path();
  std::string printer;
  pc::test::TestMachine machine;
  ShotDisplay display{machine.speaker, machine.clock};
  std::vector<std::string> args;
  std::vector<char*> argv;
  std::string old_path;
};

}  // namespace labrix_test
