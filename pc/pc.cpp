/*
 * Keeps the state of a text-mode PC in static arrays and answers memory, port and video BIOS
 * requests from it. The Peek and Poke functions reach the arrays through Locate, and the BIOS
 * functions keep the mode, cursor and columns by the same route, so poking those cells changes
 * what the BIOS reports. PowerOn must come before screen work, since mode and columns are zero
 * until then. Device calls go through pointers that are valid even before Install, and Halt uses
 * them to wind the program down in a fixed order.
 */
#include "pc/pc.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pc {
namespace {

constexpr std::uint32_t kBdaBase = 0x00400;
constexpr std::uint32_t kBdaBytes = 0x100;
constexpr std::uint32_t kVideoBase = 0xB0000;
constexpr std::uint32_t kHalfVideo = kVideoBytes / 2;  // B000h part, then B800h part

std::uint8_t bda[kBdaBytes];
std::uint8_t video[kVideoBytes];
bool retrace = false;  // the CRT status port's bit 0
Counters counters;
Adapter adapter = Adapter::kVga;
std::uint16_t font_height = 16;  // scan lines per character, for AX=1130h
std::string exit_text;
HaltHook halt_hook = nullptr;
EndingAction ending_action = nullptr;

// Devices that stand in until the program installs its own: a blank display,
// a mute speaker, a clock that does not wait.
class NullDisplay final : public Display {
 public:
  void Present() override {}
  void Bell() override {}
  void Finish(const char*) override {}
};
class NullKeyboard final : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  std::uint8_t ReadCode() override {
    std::fputs("pc: a key was read but no keyboard is installed\n", stderr);
    std::abort();
  }
  void Discard() override {}
  bool TakeBreak() override { return false; }
};
class NullSpeaker final : public Speaker {
 public:
  void Tone(unsigned) override {}
  void Silence() override {}
  void Drain() override {}
};
class NullClock final : public Clock {
 public:
  void Delay(unsigned) override {}
  std::uint32_t TimeOfDayMs() override { return 0; }
};
NullDisplay null_display;
NullKeyboard null_keyboard;
NullSpeaker null_speaker;
NullClock null_clock;
Devices devices{&null_display, &null_keyboard, &null_speaker, &null_clock};

std::uint8_t* Locate(std::uint16_t seg, std::uint16_t off) {
  // B800:0000 gives B8000h and so video[0x8000], while FFFF:0010 wraps round to physical 0.
  const std::uint32_t phys = ((std::uint32_t{seg} << 4) + off) & 0xFFFFF;
  if (phys >= kBdaBase && phys < kBdaBase + kBdaBytes) return &bda[phys - kBdaBase];
  if (phys >= kVideoBase && phys < kVideoBase + kVideoBytes) return &video[phys - kVideoBase];
  return nullptr;
}

bool HasEgaBios() { return adapter == Adapter::kVga || adapter == Adapter::kEga; }

bool ModeFitted(std::uint8_t mode) {
  switch (adapter) {
    case Adapter::kVga:
    case Adapter::kEga:
      return mode <= 3 || mode == 7;
    case Adapter::kCga:
      return mode <= 3;
    case Adapter::kMda:
      return mode == 7;
  }
  return false;
}

void SetCursor(std::uint8_t row, std::uint8_t column) {
  // Row 5, column 10 is stored as 050Ah.
  PokeWord(kBiosSeg, kBdaCursor, static_cast<std::uint16_t>(row << 8 | column));
}

void SetMode(std::uint8_t mode) {
  // A mode the adapter lacks changes nothing: the old mode, cursor and screen contents stay.
  if (!ModeFitted(mode)) return;
  PokeByte(kBiosSeg, kBdaMode, mode);
  PokeWord(kBiosSeg, kBdaColumns, mode <= 1 ? 40 : 80);
  PokeWord(kBiosSeg, kBdaPageStart, 0);
  SetCursor(0, 0);
  if (HasEgaBios()) {
    PokeByte(kBiosSeg, kBdaRows, 24);
    // Both heights give 25 rows: 400 scan lines at 16 each on a VGA, 350 at 14 on an EGA.
    font_height = adapter == Adapter::kVga ? 16 : 14;
  }
  // Only the half that the new mode displays is blanked; the other half keeps its bytes.
  std::uint8_t* page = mode == 7 ? video : video + kHalfVideo;
  for (std::uint32_t i = 0; i < kHalfVideo; i += 2) {
    page[i] = ' ';
    page[i + 1] = 0x07;
  }
}

void LoadSmallFont() {
  if (!HasEgaBios()) return;
  // With 8-line characters, 400 scan lines hold 50 rows and 350 hold 43 whole ones; the byte
  // stores one less. The screen and cursor are left as they are.
  PokeByte(kBiosSeg, kBdaRows, adapter == Adapter::kVga ? 49 : 42);
  font_height = 8;
}

void CharGenInfo(Registers& regs) {
  if (!HasEgaBios()) return;  // CGA and MDA know no such request
  regs.cx = font_height;
  // Only DL is replaced; the caller's DH survives.
  regs.dx = static_cast<std::uint16_t>((regs.dx & 0xFF00) | PeekByte(kBiosSeg, kBdaRows));
  regs.es = 0xC000;
  regs.bp = 0x0000;
}

std::uint16_t CellAtCursor() {
  const std::uint16_t seg = ActiveSegment();
  const std::uint16_t cursor = PeekWord(kBiosSeg, kBdaCursor);
  const unsigned columns = PeekWord(kBiosSeg, kBdaColumns);
  // With 80 columns, row 2, column 5 is cell 165, at byte 330 of the page, because a cell is a
  // character byte and an attribute byte.
  const unsigned cell = (cursor >> 8) * columns + (cursor & 0xFF);
  return PeekWord(seg, static_cast<std::uint16_t>(PeekWord(kBiosSeg, kBdaPageStart) + cell * 2));
}

std::uint8_t High(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
std::uint8_t Low(std::uint16_t w) { return static_cast<std::uint8_t>(w); }

}  // namespace

std::uint8_t PeekByte(std::uint16_t seg, std::uint16_t off) {
  const std::uint8_t* p = Locate(seg, off);
  return p ? *p : 0;
}

std::uint16_t PeekWord(std::uint16_t seg, std::uint16_t off) {
  // The second byte's offset wraps from FFFFh to 0 within the segment. A cell of 41h, 07h reads as
  // 0741h, which puts the attribute in AH and the character in AL for function 08h.
  return static_cast<std::uint16_t>(PeekByte(seg, off) | PeekByte(seg, static_cast<std::uint16_t>(off + 1)) << 8);
}

void PokeByte(std::uint16_t seg, std::uint16_t off, std::uint8_t value) {
  if (std::uint8_t* p = Locate(seg, off)) *p = value;
}

void PokeWord(std::uint16_t seg, std::uint16_t off, std::uint16_t value) {
  PokeByte(seg, off, Low(value));
  PokeByte(seg, static_cast<std::uint16_t>(off + 1), High(value));
}

std::uint16_t ActiveSegment() { return PeekByte(kBiosSeg, kBdaMode) == 7 ? kMonoSeg : kColourSeg; }

std::uint8_t* VideoMemory() { return video; }

std::uint8_t* VideoRun(std::uint16_t seg, std::uint16_t off, std::uint32_t bytes) {
  const std::uint32_t phys = (std::uint32_t{seg} << 4) + off;
  // A run may end exactly at the region's end: 8000h bytes from B800:0000 fit, 8001h do not.
  if (bytes == 0 || off + bytes > 0x10000 || phys < kVideoBase || phys + bytes > kVideoBase + kVideoBytes) {
    return nullptr;
  }
  return &video[phys - kVideoBase];
}

std::uint8_t InPort(std::uint16_t port) {
  if (port != kCrtStatusPort) return 0xFF;
  ++counters.status_reads;
  const std::uint8_t value = retrace ? 0x09 : 0x00;  // bit 3: vertical retrace
  // The flip comes after the value is taken, so the first read after PowerOn gives 00h, the second
  // 09h, and so on in turn.
  retrace = !retrace;
  return value;
}

void DisableInterrupts() { ++counters.disables; }
void EnableInterrupts() { ++counters.enables; }
Counters& GetCounters() { return counters; }

void VideoBios(Registers& regs) {
  const std::uint8_t ah = High(regs.ax);
  const std::uint8_t al = Low(regs.ax);
  switch (ah) {
    case 0x00:
      SetMode(al);
      return;
    case 0x02:
      if (High(regs.bx) == 0) SetCursor(High(regs.dx), Low(regs.dx));
      return;
    case 0x03:
      regs.dx = PeekWord(kBiosSeg, kBdaCursor);
      return;
    case 0x08:
      regs.ax = CellAtCursor();
      return;
    case 0x0F:
      // Mode 3 with 80 columns answers 5003h. BL is kept below, while BH becomes page 0.
      regs.ax = static_cast<std::uint16_t>(PeekByte(kBiosSeg, kBdaColumns) << 8 | PeekByte(kBiosSeg, kBdaMode));
      regs.bx &= 0x00FF;
      return;
    case 0x11:
      if (al == 0x12) LoadSmallFont();
      if (al == 0x30) CharGenInfo(regs);
      return;
    default:
      return;
  }
}

void PowerOn(Adapter fitted) {
  std::memset(bda, 0, sizeof bda);
  std::memset(video, 0, sizeof video);
  // SetMode checks the mode against the adapter and fills in the data area, so the adapter must be
  // set and the memory cleared before it is called.
  adapter = fitted;
  retrace = false;
  SetMode(fitted == Adapter::kMda ? 7 : 3);
  counters = Counters{};
  exit_text.clear();
}

Adapter FittedAdapter() { return adapter; }

void Install(const Devices& installed) {
  devices.display = installed.display ? installed.display : &null_display;
  devices.keyboard = installed.keyboard ? installed.keyboard : &null_keyboard;
  devices.speaker = installed.speaker ? installed.speaker : &null_speaker;
  devices.clock = installed.clock ? installed.clock : &null_clock;
}

Keyboard::Wake WaitOnFd(int fd, int ms) {
  pollfd p = {fd, POLLIN, 0};
  int n;
  // A wait interrupted by a signal starts again rather than passing for a timeout. With fd -1 no
  // descriptor is polled and the call only sleeps.
  while ((n = poll(&p, fd >= 0 ? 1 : 0, ms)) < 0 && errno == EINTR) {
  }
  // A closed pipe also makes poll return 1 and counts as ready; a poll error counts as a timeout.
  return n > 0 ? Keyboard::Wake::kReady : Keyboard::Wake::kTimeout;
}

Keyboard::Wake Keyboard::WaitOutside(int fd, int ms) { return WaitOnFd(fd, ms); }

Display& GetDisplay() { return *devices.display; }
Keyboard& GetKeyboard() { return *devices.keyboard; }
Speaker& GetSpeaker() { return *devices.speaker; }
Clock& GetClock() { return *devices.clock; }

void AddExitText(const char* text) { exit_text += text; }

const char* ExitText() { return exit_text.c_str(); }

void SetHaltHook(HaltHook hook) { halt_hook = hook; }

void SetEndingAction(EndingAction action) { ending_action = action; }

void RunEndingAction() {
  const EndingAction action = ending_action;
  // Cleared before the call, so an action that itself leads to Halt is not run a second time.
  ending_action = nullptr;
  if (action) action();
}

void Halt(int code) {
  RunEndingAction();
  devices.display->Present();
  devices.speaker->Silence();  // no tone outlives the program
  devices.speaker->Drain();
  const std::string text = exit_text;
  // The text is emptied before the hook runs, because a hook that throws never comes back here;
  // Finish works from the copy.
  exit_text.clear();
  devices.display->Finish(text.c_str());
  if (halt_hook) {
    halt_hook(code);
    std::fputs("pc: the halt hook returned\n", stderr);
    std::abort();
  }
  std::exit(code);
}

}  // namespace pc
