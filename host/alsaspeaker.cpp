#include "host/alsaspeaker.h"

#include <alsa/asoundlib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

#include "host/realclock.h"

namespace alsaspeaker {
namespace {

constexpr std::int16_t kAmplitude = 8000;
constexpr unsigned kBufferUs = 100000;                  // room on the device
constexpr snd_pcm_uframes_t kStartFrames = kRate / 50;  // 20 ms queued before it starts
constexpr auto kTick = std::chrono::milliseconds(5);    // render step while sounding
constexpr std::uint64_t kIdleUs = 200000;               // silence after which the stream stops

// ALSA reports its errors on stderr, which is the screen: they are dropped,
// and a device that fails simply stays silent.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* Pcm(void* p) { return static_cast<snd_pcm_t*>(p); }

}  // namespace

void SquareWave::Render(std::int16_t* out, std::size_t n) {
  if (hz_ == 0) {
    for (std::size_t i = 0; i < n; ++i) out[i] = 0;
    return;
  }
  const double step = static_cast<double>(hz_) / kRate;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = phase_ < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
    phase_ += step;
    if (phase_ >= 1) phase_ -= 1;
  }
}

AlsaSpeaker::AlsaSpeaker() : worker_([this] { Run(); }) {}

AlsaSpeaker::~AlsaSpeaker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void AlsaSpeaker::Tone(unsigned hz) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return;
    changes_.push_back({realclock::NowUs(), hz});
  }
  wake_.notify_all();
}

void AlsaSpeaker::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t ticket = ++drains_asked_;
  wake_.notify_all();
  wake_.wait(lock, [&] { return drains_done_ >= ticket || failed_; });
}

bool AlsaSpeaker::HasDevice() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return opened_ || failed_; });
  return opened_;
}

void AlsaSpeaker::Run() {
  // Signals are for the program's own thread, which restores the terminal.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  const bool ok = Open();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    (ok ? opened_ : failed_) = true;
    if (!ok) changes_.clear();
  }
  wake_.notify_all();
  if (!ok) return;
  Play();
  snd_pcm_close(Pcm(pcm_));
}

bool AlsaSpeaker::Open() {
  snd_lib_error_set_handler(Quiet);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  snd_pcm_sw_params_t* sw = nullptr;
  bool ok = snd_pcm_nonblock(pcm, 0) == 0 &&
            snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, kBufferUs) == 0 &&
            snd_pcm_sw_params_malloc(&sw) == 0 && snd_pcm_sw_params_current(pcm, sw) == 0 &&
            snd_pcm_sw_params_set_start_threshold(pcm, sw, kStartFrames) == 0 && snd_pcm_sw_params(pcm, sw) == 0;
  if (sw) snd_pcm_sw_params_free(sw);
  if (!ok) {
    snd_pcm_close(pcm);
    return false;
  }
  pcm_ = pcm;
  return true;
}

// Renders the stream from its last sample up to `until_us`, applying each
// change at the sample of its time, and hands the samples to the device.
void AlsaSpeaker::RenderUntil(std::uint64_t until_us) {
  std::int16_t block[1024];
  for (;;) {
    std::uint64_t target = (until_us - start_us_) * kRate / 1000000;
    if (target <= samples_) return;
    std::uint64_t change_at = ~std::uint64_t{0};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (!changes_.empty()) {
        const std::uint64_t at = (changes_.front().at_us - start_us_) * kRate / 1000000;
        if (at > samples_) {
          change_at = at;
          break;
        }
        hz_ = changes_.front().hz;
        changes_.pop_front();
      }
    }
    wave_.SetHz(hz_);
    std::uint64_t n = std::min<std::uint64_t>({target, change_at, samples_ + 1024}) - samples_;
    wave_.Render(block, n);
    samples_ += n;
    for (std::int16_t* p = block; n > 0;) {
      snd_pcm_sframes_t put = snd_pcm_writei(Pcm(pcm_), p, n);
      if (put < 0) {
        // An underrun loses no samples' timing: the stream restarts with them.
        if (snd_pcm_recover(Pcm(pcm_), static_cast<int>(put), 1) < 0) return;
        continue;
      }
      p += put;
      n -= static_cast<std::uint64_t>(put);
    }
  }
}

void AlsaSpeaker::Play() {
  bool active = false;
  std::uint64_t quiet_since = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (active) {
      wake_.wait_for(lock, kTick, [this] { return quit_ || drains_done_ < drains_asked_; });
    } else {
      wake_.wait(lock, [this] { return quit_ || drains_done_ < drains_asked_ || !changes_.empty(); });
      if (quit_) return;
      if (changes_.empty()) {  // a drain with nothing sounding
        drains_done_ = drains_asked_;
        wake_.notify_all();
        continue;
      }
      active = true;
      start_us_ = changes_.front().at_us;
      samples_ = 0;
      hz_ = 0;
      snd_pcm_prepare(Pcm(pcm_));
    }
    const std::uint64_t drain_to = drains_asked_;
    const bool quit = quit_;
    lock.unlock();
    const std::uint64_t now = realclock::NowUs();
    RenderUntil(now);
    lock.lock();
    if (hz_ != 0 || !changes_.empty()) quiet_since = now;
    if (!quit && drains_done_ == drain_to && now - quiet_since < kIdleUs) continue;
    lock.unlock();
    snd_pcm_drain(Pcm(pcm_));  // what was rendered plays out
    lock.lock();
    active = false;
    if (quit) return;
    drains_done_ = drain_to;
    wake_.notify_all();
  }
}

}  // namespace alsaspeaker
