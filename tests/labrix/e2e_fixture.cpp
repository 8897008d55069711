#include "tests/labrix/e2e_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace labrix_e2e {

namespace fs = std::filesystem;

namespace {
constexpr double kRate = 48000;
}

void E2eTest::SetUp() {
  char tmpl[] = "/tmp/labrix-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = tmpl;
  chmod(dir.c_str(), 0777);  // the unprivileged runs write here too
  fs::create_directories(dir + "/bin");
  fs::copy_file(QLOOK_EXE, dir + "/bin/qlook");
  ASSERT_EQ(std::system((std::string(MKCALLDB_EXE) + " " + dir + "/disc --count 3000 >/dev/null").c_str()), 0);
  std::ofstream(dir + "/asound.conf") << "pcm.!default { type file slave.pcm \"sink\" file \"" << dir
                                      << "/sound.raw\" format \"raw\" }\npcm.sink { type null }\n";
  env_path = dir + "/bin:/usr/local/bin:/usr/bin:/bin";
}

void E2eTest::TearDown() {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

void E2eTest::Start(PtyTerminal& t, const std::vector<std::string>& params, const std::vector<std::string>& env,
                    bool unprivileged) {
  std::vector<std::string> argv = {LABRIX_EXE};
  argv.insert(argv.end(), params.begin(), params.end());
  std::vector<std::string> all_env = {"PATH=" + env_path, "LABRIX_PRINTER=" + dir + "/printer.out",
                                      "ALSA_CONFIG_PATH=" + dir + "/asound.conf"};
  all_env.insert(all_env.end(), env.begin(), env.end());
  ASSERT_TRUE(t.Start(argv, dir, all_env, unprivileged));
}

void E2eTest::StartChecked(PtyTerminal& t, const std::vector<std::string>& params, bool unprivileged) {
  std::string cmd = "stty -g > .stty-before; '" + std::string(LABRIX_EXE) + "'";
  for (const std::string& p : params) cmd += " '" + p + "'";
  cmd += "; echo $? > .exit-code; stty -g > .stty-after";
  std::vector<std::string> argv = {"/bin/sh", "-c", cmd};
  std::vector<std::string> env = {"PATH=" + env_path, "LABRIX_PRINTER=" + dir + "/printer.out",
                                  "ALSA_CONFIG_PATH=" + dir + "/asound.conf"};
  ASSERT_TRUE(t.Start(argv, dir, env, unprivileged));
}

bool E2eTest::TerminalGivenBack() const {
  const std::string before = ReadFile(".stty-before");
  return !before.empty() && before == ReadFile(".stty-after");
}

int E2eTest::CheckedExitCode() const { return std::atoi(ReadFile(".exit-code").c_str()); }

void E2eTest::WaitMenu(PtyTerminal& t, int timeout_ms) {
  ASSERT_TRUE(t.WaitUntil([&] { return t.Text(27, 25, 25) == "Select option to perform."; }, timeout_ms))
      << t.Screen();
}

void E2eTest::Type(PtyTerminal& t, const std::string& keys) {
  t.WaitUntil([] { return false; }, 150);
  t.Send(keys);
}

void E2eTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(fs::path(dir) / name, std::ios::binary) << bytes;
}

std::string E2eTest::ReadFile(const std::string& name) const {
  std::ifstream in(fs::path(dir) / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool E2eTest::Exists(const std::string& name) const { return fs::exists(fs::path(dir) / name); }

void E2eTest::RemoveLookup() const { fs::remove(dir + "/bin/qlook"); }

std::vector<std::pair<double, double>> E2eTest::SoundRuns() const {
  const std::string bytes = ReadFile("sound.raw");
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
    runs.push_back({seconds * 1000, edges / 2.0 / seconds});
  }
  return runs;
}

}  // namespace labrix_e2e
