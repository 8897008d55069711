#include "platform/alsaspeaker.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using alsaspeaker::kRate;
using Samples = std::vector<std::int16_t>;

struct Step {
  unsigned hz;
  unsigned ms;
};
using Cue = std::vector<Step>;

const Cue kRising = {{600, 50}, {801, 50}, {1002, 50}, {1203, 50}, {1404, 50}, {1605, 50}};
const Cue kFalling = {{1600, 80}, {1399, 80}, {1198, 80}, {997, 80}, {796, 80}, {595, 80}};
const Cue kBeep = {{820, 80}};

// The frequency of a square wave from its first to its last edge.
double Hz(const std::int16_t* s, std::size_t n) {
  long first = -1, last = -1, edges = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((s[i] > 0) == (s[i - 1] > 0)) continue;
    if (first < 0) first = static_cast<long>(i);
    last = static_cast<long>(i);
    ++edges;
  }
  if (edges < 3) return 0;
  return (edges - 1) / 2.0 / (static_cast<double>(last - first) / kRate);
}

// The runs of sound in `s`, each from its first to its last non-zero sample,
// told apart by at least 50 ms of silence.
std::vector<std::pair<std::size_t, std::size_t>> Runs(const Samples& s) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t zeros = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) {
      ++zeros;
      continue;
    }
    if (runs.empty() || zeros >= kRate / 20) runs.push_back({i, i + 1});
    runs.back().second = i + 1;
    zeros = 0;
  }
  return runs;
}

// Each tone of `cue` at its frequency (within `hz_tolerance`, a fraction)
// for its length (within `ms_tolerance`), starting at sample `start`.
void ExpectCue(const Samples& s, std::pair<std::size_t, std::size_t> run, const Cue& cue, double hz_tolerance,
               double ms_tolerance) {
  double total_ms = 0;
  for (const Step& step : cue) total_ms += step.ms;
  EXPECT_NEAR((run.second - run.first) * 1000.0 / kRate, total_ms, ms_tolerance);
  // Away from the ends by the tolerance, each window holds one tone alone.
  const std::size_t trim = static_cast<std::size_t>((ms_tolerance + 1) * kRate / 1000);
  std::size_t at = run.first;
  for (const Step& step : cue) {
    const std::size_t n = step.ms * kRate / 1000;
    ASSERT_LE(at + n, s.size());
    EXPECT_NEAR(Hz(s.data() + at + trim, n - 2 * trim), step.hz, step.hz * hz_tolerance) << step.hz;
    at += n;
  }
}

TEST(SquareWave, CuesHaveEachToneAtItsFrequencyForItsLength) {
  for (const Cue* cue : {&kRising, &kFalling, &kBeep}) {
    alsaspeaker::SquareWave wave;
    Samples s(kRate / 10, 0);  // leading silence
    for (const Step& step : *cue) {
      wave.SetHz(step.hz);
      const std::size_t at = s.size();
      s.resize(at + step.ms * kRate / 1000);
      wave.Render(s.data() + at, s.size() - at);
    }
    wave.SetHz(0);
    const std::size_t at = s.size();
    s.resize(at + kRate / 10);
    wave.Render(s.data() + at, s.size() - at);
    const auto runs = Runs(s);
    ASSERT_EQ(runs.size(), 1u);
    ExpectCue(s, runs[0], *cue, 0.002, 0.05);
  }
}

class AlsaDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/alsaspeaker_test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Runs `body` in a child process whose ALSA configuration is `config`
  // alone and whose standard error goes to a file; returns that output.
  std::string InChild(const std::string& config, void (*body)()) {
    const std::string conf = dir_ + "/asound.conf", err = dir_ + "/stderr";
    std::ofstream(conf) << config;
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      body();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(err);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

// Plays the three cues as the program does, keeping each tone on for its
// length by the clock, with silence between them.
void PlayCues() {
  alsaspeaker::AlsaSpeaker speaker;
  if (!speaker.HasDevice()) _exit(3);
  auto at = std::chrono::steady_clock::now();
  for (const Cue* cue : {&kRising, &kFalling, &kBeep}) {
    for (const Step& step : *cue) {
      speaker.Tone(step.hz);
      at += std::chrono::milliseconds(step.ms);
      std::this_thread::sleep_until(at);
    }
    speaker.Silence();
    at += std::chrono::milliseconds(cue == &kRising ? 300 : 100);  // the stream stops, then starts again
    std::this_thread::sleep_until(at);
  }
  speaker.Drain();
}

TEST_F(AlsaDevice, CuesReachTheDefaultDeviceAtTheirFrequenciesAndLengths) {
  const std::string raw = dir_ + "/out.raw";
  const std::string err = InChild("pcm.!default { type file slave.pcm \"sink\" file \"" + raw +
                                      "\" format \"raw\" }\npcm.sink { type null }\n",
                                  PlayCues);
  EXPECT_EQ(err, "");
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  Samples s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  const auto runs = Runs(s);
  ASSERT_EQ(runs.size(), 3u) << s.size() << " samples";
  ExpectCue(s, runs[0], kRising, 0.01, 3);
  ExpectCue(s, runs[1], kFalling, 0.01, 3);
  ExpectCue(s, runs[2], kBeep, 0.01, 3);
}

void ToneWithoutDevice() {
  alsaspeaker::AlsaSpeaker speaker;
  if (speaker.HasDevice()) _exit(3);
  const auto start = std::chrono::steady_clock::now();
  speaker.Tone(820);
  speaker.Silence();
  speaker.Drain();
  if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100)) _exit(4);
}

TEST_F(AlsaDevice, NoDeviceIsSilentQuickAndQuiet) {
  // A sink whose plugin is missing: ALSA would report that on stderr.
  const std::string config = "pcm.!default { type file slave.pcm \"sink\" file \"/nonexistent/out.raw\" }\n"
                             "pcm.sink { type nosuchplugin }\n";
  EXPECT_EQ(InChild(config, ToneWithoutDevice), "");
}

}  // namespace
