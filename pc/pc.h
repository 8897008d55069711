// The emulated PC under the label program: real-mode memory with the BIOS
// data area and text video memory, the video BIOS, the CRT status port,
// interrupt disable/enable, and the devices around it (display, keyboard,
// speaker, clock). Everything here is what the screen code would have found
// on a PC; the terminal, sound card and clocks of the host stand behind the
// device interfaces.
#pragma once

#include <cstdint>

namespace pc {

// ---- Memory ----------------------------------------------------------------
// Two regions exist: the BIOS data area (physical 00400h-004FFh, segment
// 0040h) and one 64 KiB video region (physical B0000h-BFFFFh) that backs
// both B000:0000 (monochrome) and B800:0000 (colour). A segment:offset pair
// maps to physical (seg << 4) + off, wrapping at 1 MiB; addresses outside the
// two regions read as 0 and ignore writes.
constexpr std::uint16_t kBiosSeg = 0x0040;
constexpr std::uint16_t kMonoSeg = 0xB000;
constexpr std::uint16_t kColourSeg = 0xB800;
// BIOS data area offsets (segment 0040h).
constexpr std::uint16_t kBdaMode = 0x49;         // byte: current video mode
constexpr std::uint16_t kBdaColumns = 0x4A;      // word: screen columns
constexpr std::uint16_t kBdaPageStart = 0x4E;    // word: offset of the active page
constexpr std::uint16_t kBdaCursor = 0x50;       // word: page 0 cursor, column low, row high
constexpr std::uint16_t kBdaRows = 0x84;         // byte: rows - 1 (EGA and VGA only)
constexpr std::uint16_t kCrtStatusPort = 0x3DA;  // bit 0: retrace in progress

std::uint8_t PeekByte(std::uint16_t seg, std::uint16_t off);
std::uint16_t PeekWord(std::uint16_t seg, std::uint16_t off);  // little-endian
void PokeByte(std::uint16_t seg, std::uint16_t off, std::uint8_t value);
void PokeWord(std::uint16_t seg, std::uint16_t off, std::uint16_t value);
// The segment of text video memory in use: B000h in video mode 7, B800h in
// every other mode, by the BIOS data area's mode byte.
std::uint16_t ActiveSegment();
// The 64 KiB video region itself, for the display front end and for tests.
std::uint8_t* VideoMemory();
constexpr std::uint32_t kVideoBytes = 0x10000;
// `bytes` bytes from seg:off as one block of the video region, so that a row
// can be copied at once; null when the run leaves the region or wraps its
// segment, or is empty (the caller then goes word by word).
std::uint8_t* VideoRun(std::uint16_t seg, std::uint16_t off, std::uint32_t bytes);

// ---- Ports and interrupts -----------------------------------------------------
// Reading the CRT status port toggles its retrace bit (bit 0) on every read,
// so retrace-synchronised loops run their real protocol and end. Other ports
// read 0xFF.
std::uint8_t InPort(std::uint16_t port);
void DisableInterrupts();
void EnableInterrupts();

// Counts kept for tests and benchmarks.
struct Counters {
  std::uint64_t status_reads = 0;  // reads of the CRT status port
  std::uint64_t disables = 0;
  std::uint64_t enables = 0;
};
Counters& GetCounters();

// ---- Video BIOS (interrupt 10h) ------------------------------------------------
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, es = 0;
};
// Functions answered, as the selected adapter would:
//   AH=00h set video mode AL (text modes 0-3 and 7 where the adapter has
//          them; 25 rows; the screen cleared to blanks in 07h; cursor 0,0)
//   AH=02h set cursor (DH row, DL column, BH page 0)
//   AH=03h read cursor (DH row, DL column)
//   AH=08h read character and attribute at the cursor (AL character, AH attribute)
//   AH=0Fh read mode (AL mode, AH columns, BH page 0)
//   AX=1112h load the 8x8 font: 43 rows on an EGA, 50 on a VGA (text modes only)
//   AX=1130h character generator information: on EGA and VGA sets CX to the
//          bytes per character, DL to rows - 1 and ES:BP to a font pointer; on
//          CGA and MDA changes nothing, so a caller's preset DL stays.
void VideoBios(Registers& regs);

enum class Adapter { kVga, kEga, kCga, kMda };
// Powers the machine on: the adapter is fitted and its start mode set (mode 3,
// or 7 on an MDA), all cells blank in 07h, the cursor at the upper-left cell,
// the counters zeroed, the exit text emptied. Called once by the program at start and by tests.
void PowerOn(Adapter adapter = Adapter::kVga);
Adapter FittedAdapter();

// ---- Devices -------------------------------------------------------------------
// The terminal that shows the active page of video memory.
class Display {
 public:
  virtual ~Display() = default;
  // Sends what changed in video memory and the cursor since the last call.
  // Called before every delay, tone, key wait and exit.
  virtual void Present() = 0;
  // Present, but only when the last presentation is kPresentPaceMs old or more: a
  // key test that does not wait and a child's start come far more often
  // than any terminal or eye can follow. A display without pacing presents.
  virtual void PresentPaced() { Present(); }
  // The bell byte of text output. A display that shows the screen presents
  // it first, so that the bell never rings ahead of the text before it.
  virtual void Bell() = 0;
  // Gives the terminal back for good, then shows `exit_text` (possibly empty,
  // lines ended by '\n') on the ordinary screen.
  virtual void Finish(const char* exit_text) = 0;
};

// The pace of the screen's presentation: a paced presentation comes at most
// this often, and a child still running this long after its start has the
// screen presented, so the screen never falls further behind than this.
constexpr unsigned kPresentPaceMs = 16;

// The keyboard: key codes as the BIOS delivered them (a key without a
// character is 0 followed by its scan code), and Ctrl-Break.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key code waits; never blocks.
  virtual bool KeyWaiting() = 0;
  // Waits for and returns the next key code. A Ctrl-Break during the wait
  // ends it: ReadCode then returns 3 and TakeBreak() reports the break.
  virtual std::uint8_t ReadCode() = 0;
  // Throws away every waiting code, and input not yet decoded into codes.
  virtual void Discard() = 0;
  // True once Ctrl-Break has been pressed since the last call; never blocks.
  virtual bool TakeBreak() = 0;

  // Waiting on something outside the program (a child) while keys and the
  // program's signals are still served: waits up to `ms` (-1: no limit)
  // until `fd` is readable (fd -1: until a child of the program ends).
  // Keys typed meanwhile stay in the buffer. A Ctrl-Break gives kBreak and
  // stays pending for TakeBreak; a signal that ends the program gives
  // kSignal and is acted on by EndBySignal, once the caller has cleaned up.
  // A keyboard that serves nothing just waits (WaitOnFd).
  enum class Wake { kReady, kTimeout, kBreak, kSignal };
  virtual Wake WaitOutside(int fd, int ms);
  // Ends the program by the signal WaitOutside reported, the terminal
  // restored. Returns only when no such signal is pending.
  virtual void EndBySignal() {}
};

// WaitOutside for a keyboard with nothing to serve: `fd` readable (kReady)
// or `ms` passed (kTimeout); fd -1 just waits `ms`.
Keyboard::Wake WaitOnFd(int fd, int ms);

// The speaker: one tone source, on at a frequency until silenced.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(unsigned hz) = 0;
  virtual void Silence() = 0;
  // Lets sound still queued play out; called before the program ends.
  virtual void Drain() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Delay(unsigned ms) = 0;
  // Milliseconds since midnight, local time: the seed of the random numbers.
  virtual std::uint32_t TimeOfDayMs() = 0;
};

struct Devices {
  Display* display = nullptr;
  Keyboard* keyboard = nullptr;
  Speaker* speaker = nullptr;
  Clock* clock = nullptr;
};
// The program (or a test) installs its devices once, before the first use.
// A device left null (and every device before Install) is a silent stand-in:
// a display that shows nothing, a mute speaker, a clock that does not wait,
// a keyboard with no key waiting that aborts when a key is read.
void Install(const Devices& devices);
Display& GetDisplay();
Keyboard& GetKeyboard();
Speaker& GetSpeaker();
Clock& GetClock();

// ---- Ending the program -------------------------------------------------------------
// Text that the way out leaves on the exit screen ("^C", an exit message, a
// runtime error report); it is shown again on the ordinary screen at the end.
void AddExitText(const char* text);
// What must be done before the program ends, whichever way it ends (Halt, or
// a signal that the display acts on): set while a child runs on during a wait
// that does not watch it (a question to the operator), so that the child never
// outlives the program. Null: nothing. The action is cleared before it runs.
using EndingAction = void (*)();
void SetEndingAction(EndingAction action);
void RunEndingAction();
// Ends the program: runs the ending action, presents the screen, silences and
// drains the speaker, finishes the display with the exit text and exits with
// `code`. Never returns.
[[noreturn]] void Halt(int code);
// Tests replace the exit: the hook gets the code and must not return (a test
// hook throws). Null restores the real exit.
using HaltHook = void (*)(int code);
void SetHaltHook(HaltHook hook);
// The exit text gathered so far (tests read it; Halt clears it).
const char* ExitText();

}  // namespace pc
