// The PC speaker on the host's sound: a square wave through ALSA's default
// device. A worker thread renders the tones by the monotonic clock, so each
// tone sounds for exactly as long as the program kept it on, across any
// delay, whatever the device's own pace; where no device opens, tones are
// silent and the program's timing is unchanged.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "pc/pc.h"

namespace alsaspeaker {

constexpr unsigned kRate = 48000;  // samples per second, one channel

// A square wave at a frequency that may change between calls; the phase
// runs on, so a change makes no click.
class SquareWave {
 public:
  void SetHz(unsigned hz) { hz_ = hz; }
  // Appends `n` samples (silence at 0 Hz).
  void Render(std::int16_t* out, std::size_t n);

 private:
  unsigned hz_ = 0;
  double phase_ = 0;  // in cycles, 0 to 1
};

class AlsaSpeaker final : public pc::Speaker {
 public:
  // Starts the worker, which opens the device.
  AlsaSpeaker();
  ~AlsaSpeaker() override;
  void Tone(unsigned hz) override;
  void Silence() override { Tone(0); }
  // Plays out what has sounded so far and returns when the device is done.
  void Drain() override;
  // False once it is known that no device opened (for tests).
  bool HasDevice();

 private:
  struct Change {
    std::uint64_t at_us;  // monotonic
    unsigned hz;
  };
  void Run();
  bool Open();
  void Play();
  void RenderUntil(std::uint64_t until_us);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Change> changes_;
  bool opened_ = false, failed_ = false, quit_ = false;
  std::uint64_t drains_asked_ = 0, drains_done_ = 0;

  // Worker-only state.
  void* pcm_ = nullptr;  // snd_pcm_t
  SquareWave wave_;
  unsigned hz_ = 0;
  std::uint64_t start_us_ = 0;  // time of the stream's first sample
  std::uint64_t samples_ = 0;   // samples rendered since then
  std::thread worker_;
};

}  // namespace alsaspeaker
