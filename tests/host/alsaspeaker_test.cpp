#include "host/alsaspeaker.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scratch.h"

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
// for the length it was held (`held_ms`, within `ms_tolerance` in all),
// starting at the run's first sample.
void ExpectCue(const Samples& s, std::pair<std::size_t, std::size_t> run, const Cue& cue,
               const std::vector<double>& held_ms, double hz_tolerance, double ms_tolerance) {
  double total_ms = 0;
  for (double ms : held_ms) total_ms += ms;
  EXPECT_NEAR((run.second - run.first) * 1000.0 / kRate, total_ms, ms_tolerance);
  // Away from the ends by the tolerance, each window holds one tone alone.
  const std::size_t trim = static_cast<std::size_t>((ms_tolerance + 1) * kRate / 1000);
  double at_ms = 0;
  for (std::size_t i = 0; i < cue.size(); ++i) {
    const std::size_t at = run.first + static_cast<std::size_t>(at_ms * kRate / 1000);
    const std::size_t n = static_cast<std::size_t>(held_ms[i] * kRate / 1000);
    ASSERT_LE(at + n, s.size());
    EXPECT_NEAR(Hz(s.data() + at + trim, n - 2 * trim), cue[i].hz, cue[i].hz * hz_tolerance) << cue[i].hz;
    at_ms += held_ms[i];
  }
}

// The nominal lengths of a cue's tones.
std::vector<double> Nominal(const Cue& cue) {
  std::vector<double> ms;
  for (const Step& step : cue) ms.push_back(step.ms);
  return ms;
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
    ExpectCue(s, runs[0], *cue, Nominal(*cue), 0.002, 0.05);
  }
}

class AlsaDevice : public ::testing::Test {
 protected:
  // Runs `body` in a child process whose ALSA configuration is `config`
  // alone and whose standard error goes to a file; returns that output.
  std::string InChild(const std::string& config, void (*body)()) {
    const std::string conf = dir_ + "/asound.conf", err = dir_ + "/stderr";
    testsupport::WriteFile(conf, config);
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
    return testsupport::ReadFile(err);
  }
  testsupport::ScratchDir scratch_;
  std::string dir_ = scratch_.path();
};

// Where PlayCues writes how long each tone was really kept on: under load a
// sleep may overrun, and the device must sound each tone for as long as the
// program kept it on, not for the nominal length.
std::string held_file;

// Plays the three cues as the program does, keeping each tone on for its
// length by the clock, with silence between them.
void PlayCues() {
  alsaspeaker::AlsaSpeaker speaker;
  if (!speaker.HasDevice()) _exit(3);
  std::ofstream held(held_file);
  auto at = std::chrono::steady_clock::now();
  for (const Cue* cue : {&kRising, &kFalling, &kBeep}) {
    auto on = std::chrono::steady_clock::now();
    for (const Step& step : *cue) {
      speaker.Tone(step.hz);
      at += std::chrono::milliseconds(step.ms);
      std::this_thread::sleep_until(at);
      const auto now = std::chrono::steady_clock::now();
      held << std::chrono::duration<double, std::milli>(now - on).count() << "\n";
      on = now;
    }
    speaker.Silence();
    at += std::chrono::milliseconds(cue == &kRising ? 300 : 100);  // the stream stops, then starts again
    std::this_thread::sleep_until(at);
    at = std::chrono::steady_clock::now();
  }
  held.close();
  speaker.Drain();
}

TEST_F(AlsaDevice, CuesReachTheDefaultDeviceAtTheirFrequenciesAndLengths) {
  const std::string raw = dir_ + "/out.raw";
  held_file = dir_ + "/held";
  const std::string err = InChild(
      "pcm.!default { type file slave.pcm \"sink\" file \"" + raw + "\" format \"raw\" }\npcm.sink { type null }\n",
      PlayCues);
  EXPECT_EQ(err, "");
  const std::string bytes = testsupport::ReadFile(raw);
  Samples s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  const auto runs = Runs(s);
  ASSERT_EQ(runs.size(), 3u) << s.size() << " samples";
  std::ifstream held(held_file);
  std::size_t run = 0;
  for (const Cue* cue : {&kRising, &kFalling, &kBeep}) {
    std::vector<double> ms;
    for (std::size_t i = 0; i < cue->size(); ++i) {
      double m = 0;
      ASSERT_TRUE(held >> m);
      ms.push_back(m);
    }
    ExpectCue(s, runs[run++], *cue, ms, 0.01, 1.5);
  }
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
  const std::string config =
      "pcm.!default { type file slave.pcm \"sink\" file \"/nonexistent/out.raw\" }\n"
      "pcm.sink { type nosuchplugin }\n";
  EXPECT_EQ(InChild(config, ToneWithoutDevice), "");
}

}  // namespace
