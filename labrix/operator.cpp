/*
 * Turns key presses into LastKey and StopFlag, and plays the sound cues that go with them.
 * CheckAbort gets its answer through WaitKey, so after the question LastKey holds the answer and
 * no longer the Esc. StopFlag is only set here; the commands that run the loops clear it.
 */
#include "labrix/operator.h"

#include "labrix/control.h"
#include "screen/console.h"

namespace labrix {

std::uint8_t LastKey = 0;
bool StopFlag = false;

namespace {

constexpr std::uint8_t kEsc = 27;

bool Silenced() { return SoundSwitch == "N" || SoundSwitch == "n"; }

// `count` tones from `first_hz` on, `step` Hz apart, each `ms` long.
void Cue(unsigned first_hz, int step, unsigned ms, int count) {
  if (Silenced()) return;
  int hz = static_cast<int>(first_hz);
  // RisingTone sounds 600, 801 and so on to 1605 Hz; FallingTone goes from 1600 down to 595.
  for (int i = 0; i < count; ++i, hz += step) {
    console::Sound(static_cast<unsigned>(hz));
    console::Delay(ms);
  }
  console::NoSound();
}

}  // namespace

void WaitKey() {
  while (console::KeyPressed()) console::ReadKey();
  console::DiscardKeys();  // and what the terminal has not decoded yet
  std::uint8_t key = console::ReadKey();
  if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 'a' + 'A');
  LastKey = key;
}

void RisingTone() { Cue(600, 201, 50, 6); }
void FallingTone() { Cue(1600, -201, 80, 6); }
void Beep() { Cue(820, 0, 80, 1); }

void CheckAbort() {
  if (!console::KeyPressed()) return;
  LastKey = console::ReadKey();
  if (LastKey != kEsc) return;
  console::WriteLn("(A)bort or any key to Continue");
  Beep();
  WaitKey();
  if (LastKey != 'A') return;
  console::WriteLn("Aborted by operator.");
  FallingTone();
  StopFlag = true;
}

}  // namespace labrix
