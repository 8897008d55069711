// Dealing with the operator outside the windows' contents: one key, the
// sound cues and the check for an abort between two steps of a long command.
#pragma once

#include <cstdint>

namespace labrix {

// The last key code read: upper-cased by WaitKey, as typed by CheckAbort.
extern std::uint8_t LastKey;
// Asks the running loop (menu, search, print) to stop.
extern bool StopFlag;

// Throws away every key code waiting, then waits for one and stores it
// upper-cased in LastKey.
void WaitKey();
void RisingTone();
void FallingTone();
void Beep();
// After Esc asks "(A)bort or any key to Continue"; A sets StopFlag.
void CheckAbort();

}  // namespace labrix
