// The real labrix and qlook in an 80 x 25 pseudo-terminal, in a scratch
// folder with a generated disc, the printer a file and the sound going to a
// file through the sound library's file plugin. The programs' PATH names
// only the folder's bin/ (qlook) and tools/ (the system tools the tests'
// shells run, linked), so that nothing installed on the machine is found.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty.h"
#include "tests/support/scratch.h"

namespace labrix_e2e {

using testsupport::Pty;

class E2eTest : public testing::Test {
 protected:
  void SetUp() override;

  // The program's environment and terminal, in `cwd` (the folder when empty);
  // `env` adds to the environment. A PATH that names anything outside the
  // folder fails the test.
  testsupport::PtyOptions Options(const std::vector<std::string>& env = {}, bool unprivileged = false,
                                  const std::string& cwd = "") const;
  // labrix with `params` in the folder.
  void Start(Pty& t, const std::vector<std::string>& params, const std::vector<std::string>& env = {},
             bool unprivileged = false);
  // labrix run by a shell that notes the terminal's settings before and
  // after it; true when they are the same.
  void StartChecked(Pty& t, const std::vector<std::string>& params, bool unprivileged = false);
  bool TerminalGivenBack() const;
  int CheckedExitCode() const;
  void WaitMenu(Pty& t, int timeout_ms = 15000);
  // Presses `key` at the menu, waits for `shows`, then until the menu is back.
  void Command(Pty& t, const std::string& key, const std::string& shows);
  // Types `keys` a little after the screen showed what the test waited for:
  // a key typed while the program is still on its way to the key wait is
  // thrown away there, as typed-ahead keys are.
  static void Type(Pty& t, const std::string& keys);

  // Files in the folder.
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void RemoveLookup() const;

  // The sound runs played so far: length in ms and frequency in Hz, told
  // apart by silence.
  std::vector<std::pair<double, double>> SoundRuns() const;

  testsupport::ScratchDir scratch;
  std::string dir = scratch.path();
  std::string env_path;  // folders in `dir` only
};

}  // namespace labrix_e2e
