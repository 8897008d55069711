/*
 * Fills a test's folder with what labrix needs, runs the program there on a pseudo-terminal and
 * acts as its operator. SetUp must come first: it makes the lookup program, the disc and the PATH
 * that Options hands to the runs. After Start, the typing helpers go by what the screen shows.
 * StartChecked also leaves files that TerminalGivenBack and CheckedExitCode read once its shell
 * has ended, and SoundRuns measures the recorded sound.
 */
#include "tests/labrix/e2e_fixture.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/searchpath.h"

namespace labrix_e2e {

namespace fs = std::filesystem;

namespace {
constexpr double kRate = 48000;
// What the tests' shells and stand-in lookup programs run.
const std::vector<std::string> kTools = {"sh", "stty", "sleep", "head", "tr", "mv", "perl", "prlimit"};
}  // namespace

void E2eTest::SetUp() {
  chmod(dir.c_str(), 0777);  // the unprivileged runs write here too
  fs::create_directories(dir + "/bin");
  // A copy, so that a test can remove or replace it without touching the built program.
  fs::copy_file(QLOOK_EXE, dir + "/bin/qlook");
  const testsupport::ChildResult made = testsupport::RunChild({MKCALLDB_EXE, dir + "/disc", "--count", "3000"});
  ASSERT_EQ(made.status, 0) << made.err;
  std::string why;
  ASSERT_TRUE(testsupport::LinkTools(dir + "/tools", kTools, &why)) << why;
  env_path = dir + "/bin:" + dir + "/tools";
}

testsupport::PtyOptions E2eTest::Options(const std::vector<std::string>& env, bool unprivileged,
                                         const std::string& cwd) const {
  testsupport::PtyOptions o;
  o.cwd = cwd.empty() ? dir : cwd;
  o.env = {"PATH=" + env_path, "LABRIX_PRINTER=" + dir + "/printer.out"};
  o.env.insert(o.env.end(), env.begin(), env.end());
  // The last PATH given is the one the program gets.
  std::string path;
  for (const std::string& e : o.env) {
    if (e.starts_with("PATH=")) path = e.substr(5);
  }
  for (const std::string& outside : testsupport::EntriesOutside(path, dir)) {
    ADD_FAILURE() << "the programs' PATH names a folder the test did not make: '" << outside << "'";
  }
  o.unprivileged = unprivileged;
  o.sound_file = dir + "/sound.raw";
  return o;
}

void E2eTest::Start(Pty& t, const std::vector<std::string>& params, const std::vector<std::string>& env,
                    bool unprivileged) {
  std::vector<std::string> argv = {LABRIX_EXE};
  argv.insert(argv.end(), params.begin(), params.end());
  ASSERT_TRUE(t.Start(argv, Options(env, unprivileged)));
}

void E2eTest::StartChecked(Pty& t, const std::vector<std::string>& params, bool unprivileged) {
  // Semicolons, not &&, so that the exit code and the later modes are recorded even when the
  // program fails; `echo $?` must directly follow it. Parameters go in single quotes and so must
  // hold none.
  std::string cmd = "stty -g > .stty-before; '" + std::string(LABRIX_EXE) + "'";
  for (const std::string& p : params) cmd += " '" + p + "'";
  cmd += "; echo $? > .exit-code; stty -g > .stty-after";
  ASSERT_TRUE(t.Start({"/bin/sh", "-c", cmd}, Options({}, unprivileged)));
}

bool E2eTest::TerminalGivenBack() const {
  const std::string before = ReadFile(".stty-before");
  // Two empty files would compare equal, so an empty first one counts as not given back.
  return !before.empty() && before == ReadFile(".stty-after");
}

int E2eTest::CheckedExitCode() const { return std::atoi(ReadFile(".exit-code").c_str()); }

void E2eTest::WaitMenu(Pty& t, int timeout_ms) {
  ASSERT_TRUE(t.WaitUntil([&] { return t.Text(27, 25, 25) == "Select option to perform."; }, timeout_ms)) << t.Screen();
}

void E2eTest::Command(Pty& t, const std::string& key, const std::string& shows) {
  Type(t, key);
  // The old menu may still show after the key, so `shows` has to appear first; otherwise WaitMenu
  // could succeed before the command has begun.
  ASSERT_TRUE(t.WaitForText(shows)) << t.Screen();
  WaitMenu(t, 60000);
  ASSERT_TRUE(t.WaitUntil([&] { return t.Text(28, 13, 3) == "(Q)"; })) << t.Screen();
}

void E2eTest::Type(Pty& t, const std::string& keys) {
  // The condition never holds, so this is a wait of 150 ms before the keys go out.
  t.WaitUntil([] { return false; }, 150);
  t.Send(keys);
}

void E2eTest::WriteFile(const std::string& name, const std::string& bytes) const {
  testsupport::WriteFile(scratch / name, bytes);
}

std::string E2eTest::ReadFile(const std::string& name) const { return testsupport::ReadFile(scratch / name); }

bool E2eTest::Exists(const std::string& name) const { return testsupport::Exists(scratch / name); }

void E2eTest::RemoveLookup() const { fs::remove(dir + "/bin/qlook"); }

std::vector<std::pair<double, double>> E2eTest::SoundRuns() const {
  const std::string bytes = ReadFile("sound.raw");
  // Samples are 16 bits, low byte first; an odd last byte is dropped.
  std::vector<std::int16_t> s(bytes.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  std::vector<std::pair<double, double>> runs;
  std::size_t i = 0;
  const std::size_t gap = static_cast<std::size_t>(kRate / 50);  // 20 ms of silence parts two runs
  while (i < s.size()) {
    while (i < s.size() && s[i] == 0) ++i;
    if (i == s.size()) break;
    const std::size_t start = i;
    std::size_t last = i, zeros = 0, edges = 0;
    // Silence shorter than `gap` (48000 / 50 = 960 samples) stays inside the run; `last` keeps
    // trailing zeros out of its length.
    for (; i < s.size() && zeros < gap; ++i) {
      if (s[i] == 0) {
        ++zeros;
        continue;
      }
      zeros = 0;
      if (i > start && s[i - 1] != 0 && (s[i - 1] > 0) != (s[i] > 0)) ++edges;
      last = i;
    }
    const double seconds = static_cast<double>(last + 1 - start) / kRate;
    // Two sign changes make a cycle: a square wave of 48 samples a period, 4800 samples long,
    // changes sign 199 times, which gives 100 ms and 199 / 2 / 0.1 = 995 Hz.
    runs.push_back({seconds * 1000, edges / 2.0 / seconds});
  }
  return runs;
}

}  // namespace labrix_e2e
