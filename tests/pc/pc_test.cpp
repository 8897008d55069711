/*
 * Checks the simulated PC's memory, video BIOS, ports and halt sequence from the outside, through
 * segment:offset accesses, register calls and installed devices. The machine is state shared by
 * the whole process, so each test that touches it first calls PowerOn, which picks the adapter,
 * blanks the screen and zeroes the counters. BIOS effects are then read back in two ways: from the
 * registers a call returns and from the BIOS data area or video memory. The halt tests replace the
 * devices and the exit hook as well, and the one that installs its own must take them out again.
 */
#include "pc/pc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pc::Adapter;
using pc::Registers;

// Runs one BIOS call on a fresh register set and returns what the call left there, so nothing
// carries over between calls except the machine's own state. The high byte of ax picks the
// function and the low byte its argument: 0x0003 sets mode 3.
Registers Bios(std::uint16_t ax, std::uint16_t dx = 0, std::uint16_t bx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  pc::VideoBios(r);
  return r;
}

TEST(PcMemory, SegmentsAliasOnePhysicalRegion) {
  pc::PowerOn();
  pc::PokeWord(0xB800, 0x0000, 0x1F41);
  // B800:0000 is physical B8000h, 8000h past the region's start at B0000h. Words lie low byte
  // first, so the character 41h comes before its attribute 1Fh.
  EXPECT_EQ(pc::VideoMemory()[0x8000], 0x41);
  EXPECT_EQ(pc::VideoMemory()[0x8001], 0x1F);
  EXPECT_EQ(pc::PeekWord(0xB000, 0x8000), 0x1F41);
  // BFFF:000F is physical BFFFFh, the last byte of the region.
  EXPECT_EQ(pc::PeekByte(0xBFFF, 0x0F), pc::VideoMemory()[0xFFFF]);
  // The BIOS data area is reachable through any segment that maps onto it.
  pc::PokeByte(0x0000, 0x0449, 0x42);
  EXPECT_EQ(pc::PeekByte(pc::kBiosSeg, pc::kBdaMode), 0x42);
}

TEST(PcMemory, OutsideTheRegionsReadsZeroAndIgnoresWrites) {
  pc::PowerOn();
  pc::PokeByte(0xA000, 0xFFFF, 0x55);  // the byte just below B0000h
  EXPECT_EQ(pc::PeekByte(0xA000, 0xFFFF), 0);
  EXPECT_EQ(pc::PeekByte(0xC000, 0), 0);
  // A word straddling the end of video memory keeps only its low byte.
  pc::PokeWord(0xBFFF, 0x0F, 0x1234);
  // The high byte 12h would land on C0000h, where the write is dropped and the read gives 0.
  EXPECT_EQ(pc::PeekWord(0xBFFF, 0x0F), 0x0034);
  // FFFF:0010 wraps to physical 0, outside both regions.
  pc::PokeByte(0xFFFF, 0x0010, 1);
  EXPECT_EQ(pc::PeekByte(0x0000, 0x0000), 0);
}

// A run is one block only while it stays inside the video region and its
// segment; otherwise the caller must go word by word.
TEST(PcMemory, VideoRunIsABlockOnlyInsideTheRegionAndItsSegment) {
  struct Case {
    std::uint16_t seg, off;
    std::uint32_t bytes;
    long expect;  // offset into the video region, or -1 for none
  };
  // The third case ends exactly on the region's last byte, FFFEh + 2 = 10000h, and still counts as
  // inside; two bytes more and there is no block.
  const Case cases[] = {
      {pc::kColourSeg, 0, 4000, 0x8000}, {pc::kMonoSeg, 160, 160, 160}, {pc::kColourSeg, 0x7FFE, 2, 0xFFFE},
      {pc::kColourSeg, 0x7FFE, 4, -1},  // past the region
      {pc::kMonoSeg, 0xFFFE, 4, -1},    // wraps its segment
      {0xA000, 0x1000, 4, -1},          // below the region
      {pc::kColourSeg, 0, 0, -1},       // empty
  };
  for (const Case& c : cases) {
    std::uint8_t* run = pc::VideoRun(c.seg, c.off, c.bytes);
    if (c.expect < 0) {
      EXPECT_EQ(run, nullptr) << std::hex << c.seg << ":" << c.off;
    } else {
      EXPECT_EQ(run, pc::VideoMemory() + c.expect) << std::hex << c.seg << ":" << c.off;
    }
  }
}

TEST(PcPowerOn, StartsInTheAdaptersTextModeWithABlankScreen) {
  struct Case {
    Adapter adapter;
    std::uint8_t mode;
    std::uint16_t seg;
    std::uint8_t rows_byte;
  };
  for (const Case& c : {Case{Adapter::kVga, 3, 0xB800, 24}, Case{Adapter::kEga, 3, 0xB800, 24},
                        Case{Adapter::kCga, 3, 0xB800, 0}, Case{Adapter::kMda, 7, 0xB000, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.adapter));
    pc::PowerOn(c.adapter);
    EXPECT_EQ(pc::FittedAdapter(), c.adapter);
    EXPECT_EQ(pc::PeekByte(pc::kBiosSeg, pc::kBdaMode), c.mode);
    EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaColumns), 80);
    EXPECT_EQ(pc::PeekByte(pc::kBiosSeg, pc::kBdaRows), c.rows_byte);
    EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor), 0);
    EXPECT_EQ(pc::PeekWord(c.seg, 0), 0x0720);
    // The last cell of an 80 x 25 page: 80 * 25 * 2 - 2 = 3998.
    EXPECT_EQ(pc::PeekWord(c.seg, 3998), 0x0720);
  }
}

TEST(PcVideoBios, SetsOnlyTheModesTheAdapterHas) {
  struct Case {
    Adapter adapter;
    std::uint8_t mode;
    bool fitted;
  };
  // Each mode marked true differs from the one its adapter powers on in, so a mode set that did
  // nothing would fail here.
  const Case cases[] = {
      {Adapter::kVga, 0, true}, {Adapter::kVga, 1, true},  {Adapter::kVga, 2, true},
      {Adapter::kVga, 7, true}, {Adapter::kVga, 4, false}, {Adapter::kEga, 7, true},
      {Adapter::kCga, 2, true}, {Adapter::kCga, 7, false}, {Adapter::kMda, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.adapter) << " mode " << int{c.mode});
    pc::PowerOn(c.adapter);
    const std::uint8_t before = pc::PeekByte(pc::kBiosSeg, pc::kBdaMode);
    Bios(c.mode);
    const std::uint8_t now = pc::PeekByte(pc::kBiosSeg, pc::kBdaMode);
    // A mode the adapter lacks must leave the current mode in force.
    EXPECT_EQ(now, c.fitted ? c.mode : before);
    if (c.fitted) {
      EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaColumns), c.mode <= 1 ? 40 : 80);
      const Registers r = Bios(0x0F00);
      // AH holds the columns and AL the mode: mode 7 answers 5007h, mode 1 answers 2801h.
      EXPECT_EQ(r.ax, (c.mode <= 1 ? 40 : 80) << 8 | c.mode);
    }
  }
}

TEST(PcVideoBios, ModeSetClearsTheScreenAndHomesTheCursor) {
  pc::PowerOn();
  pc::PokeWord(0xB800, 10, 0x4E41);
  Bios(0x0200, 0x0510);  // row 5, column 16
  EXPECT_EQ(Bios(0x0300).dx, 0x0510);
  EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor), 0x0510);
  pc::PokeWord(0xB800, (5 * 80 + 16) * 2, 0xCE58);
  EXPECT_EQ(Bios(0x0800).ax, 0xCE58);  // character and attribute at the cursor
  // Mode 3 is already set, so this also shows that setting the same mode again clears the screen.
  Bios(0x0003);
  EXPECT_EQ(pc::PeekWord(0xB800, 10), 0x0720);
  EXPECT_EQ(pc::PeekWord(pc::kBiosSeg, pc::kBdaCursor), 0);
}

// The character generator request with DL preset to 0: EGA and VGA answer
// with the rows - 1 of the screen, CGA and MDA leave DL as it was.
TEST(PcVideoBios, CharacterGeneratorInfoAnswersAsTheAdapterWould) {
  struct Case {
    Adapter adapter;
    std::uint8_t rows_25, rows_small_font;
  };
  for (const Case& c : {Case{Adapter::kVga, 24, 49}, Case{Adapter::kEga, 24, 42}, Case{Adapter::kCga, 0, 0},
                        Case{Adapter::kMda, 0, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.adapter));
    pc::PowerOn(c.adapter);
    EXPECT_EQ(Bios(0x1130, 0x0000).dx & 0xFF, c.rows_25);
    // Loads the 8-line font: 400 scan lines on VGA give 50 rows, 350 on EGA give 43, each reported
    // less one.
    Bios(0x1112);
    EXPECT_EQ(Bios(0x1130, 0x0000).dx & 0xFF, c.rows_small_font);
    // A mode set brings back the 25 rows. The MDA needs mode 7 because it refuses mode 3.
    Bios(c.adapter == Adapter::kMda ? 7 : 3);
    EXPECT_EQ(Bios(0x1130, 0x0000).dx & 0xFF, c.rows_25);
  }
}

TEST(PcPorts, StatusPortTogglesRetraceAndCounts) {
  pc::PowerOn();
  std::string bits;
  for (int i = 0; i < 4; ++i) bits += (pc::InPort(pc::kCrtStatusPort) & 1) ? '1' : '0';
  EXPECT_EQ(bits, "0101");
  // Another port reads FFh and leaves the status count below at 4.
  EXPECT_EQ(pc::InPort(0x3BA), 0xFF);
  pc::DisableInterrupts();
  pc::EnableInterrupts();
  // The second call changes nothing in the interrupt state but is still counted: the counters tell
  // calls, not transitions.
  pc::EnableInterrupts();
  EXPECT_EQ(pc::GetCounters().status_reads, 4u);
  EXPECT_EQ(pc::GetCounters().disables, 1u);
  EXPECT_EQ(pc::GetCounters().enables, 2u);
  pc::PowerOn();
  EXPECT_EQ(pc::GetCounters().status_reads, 0u);
}

// Keeps its calls in one string, so a comparison checks their order as well as their number.
class LoggingDisplay final : public pc::Display {
 public:
  void Present() override { log += "present;"; }
  void Bell() override {}
  void Finish(const char* text) override { log += std::string("finish:") + text; }
  std::string log;
};

class LoggingSpeaker final : public pc::Speaker {
 public:
  void Tone(unsigned) override {}
  void Silence() override { log += "silence;"; }
  void Drain() override { log += "drain;"; }
  std::string log;
};

struct HaltCode {
  int code;
};
// Throwing from the halt hook unwinds out of Halt, so the test goes on in the same process and can
// see the exit code.
void ThrowCode(int code) { throw HaltCode{code}; }

TEST(PcHalt, PresentsSilencesFinishesWithTheExitTextAndExits) {
  pc::PowerOn();
  LoggingDisplay display;
  LoggingSpeaker speaker;
  pc::Install({&display, nullptr, &speaker, nullptr});
  pc::SetHaltHook(ThrowCode);
  pc::AddExitText("^C\n");
  pc::AddExitText("more\n");
  EXPECT_STREQ(pc::ExitText(), "^C\nmore\n");
  try {
    pc::Halt(255);
    FAIL() << "Halt returned";
  } catch (const HaltCode& h) {
    EXPECT_EQ(h.code, 255);
  }
  EXPECT_EQ(display.log, "present;finish:^C\nmore\n");
  EXPECT_EQ(speaker.log, "silence;drain;");
  // Halt empties the exit text once the display has been given it.
  EXPECT_STREQ(pc::ExitText(), "");
  // The hook and the devices outlive the test unless reset, and the display and speaker are locals
  // that die with it.
  pc::SetHaltHook(nullptr);
  pc::Install({});
}

TEST(PcHaltDeathTest, RealExitUsesTheCode) {
  pc::PowerOn();
  pc::Install({});
  // Halt runs in a child process here, as without a hook it ends the process for real.
  EXPECT_EXIT(pc::Halt(203), testing::ExitedWithCode(203), "");
}

}  // namespace
