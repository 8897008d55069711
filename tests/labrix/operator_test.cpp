// Keys and sound cues on the test machine: virtual clock, scripted keyboard,
// recording speaker.
#include <gtest/gtest.h>

#include <vector>

#include "labrix/control.h"
#include "labrix/operator.h"
#include "screen/console.h"
#include "tests/support/shot.h"
#include "tests/support/testdevices.h"

namespace labrix {
namespace {

using pc::test::ToneRecord;

// The sound switch, the stop flag and the last key are globals that outlive a test, so they are
// reset here; an abort or a silenced cue in one test would otherwise change the next.
class OperatorTest : public testing::Test {
 protected:
  void SetUp() override {
    machine.Start();
    console::Start();
    SoundSwitch.Clear();
    StopFlag = false;
    LastKey = 0;
  }
  pc::test::TestMachine machine;
};

// The tones are listed in playing order and share one length, so a whole cue takes hz.size() times
// ms.
struct CueCase {
  const char* name;
  void (*cue)();
  std::vector<unsigned> hz;
  unsigned ms;
};

TEST_F(OperatorTest, CuesSoundTheirTonesBackToBack) {
  const CueCase cases[] = {
      {"RisingTone", RisingTone, {600, 801, 1002, 1203, 1404, 1605}, 50},
      {"FallingTone", FallingTone, {1600, 1399, 1198, 997, 796, 595}, 80},
      {"Beep", Beep, {820}, 80},
  };
  for (const CueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each cue starts with its clock at 0 and no recorded tones, which the
    // absolute start times and the total below rely on.
    pc::test::TestMachine m;
    m.Start();
    console::Start();
    c.cue();
    std::vector<ToneRecord> expected;
    // The middle value is the start time: RisingTone's third tone, 1002 Hz, must begin at 2 * 50 =
    // 100 ms, exactly when the second ends, so a gap or an overlap fails.
    for (std::size_t i = 0; i < c.hz.size(); ++i) expected.push_back({c.hz[i], i * c.ms, c.ms});
    EXPECT_EQ(m.speaker.Tones(), expected);
    EXPECT_FALSE(m.speaker.Sounding());
    EXPECT_EQ(m.clock.Now(), c.hz.size() * c.ms);
  }
  machine.Start();  // the fixture's machine back for TearDown's sake
}

TEST_F(OperatorTest, SoundSwitchSilencesEveryCueOnlyForNAndn) {
  for (const char* sw : {"N", "n", "", "X", "1"}) {
    SCOPED_TRACE(sw);
    pc::test::TestMachine m;
    m.Start();
    console::Start();
    SoundSwitch = sw;
    RisingTone();
    FallingTone();
    Beep();
    const bool silent = SoundSwitch == "N" || SoundSwitch == "n";
    EXPECT_EQ(m.speaker.Tones().empty(), silent);
    // A silenced cue skips its waiting time too, so the clock stays at 0; with sound on, the three
    // cues take 860 ms together.
    EXPECT_EQ(m.clock.Now(), silent ? 0u : 300u + 480u + 80u);
  }
  machine.Start();
}

TEST_F(OperatorTest, WaitKeyThrowsAwayTypedAheadKeysAndUpperCases) {
  // '{' is the code right after 'z' and 0xE1 lies beyond ASCII; both must come through unchanged,
  // since only a to z are turned into capitals.
  const struct {
    std::uint8_t pressed, stored;
  } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'Q', 'Q'}, {'1', '1'}, {27, 27}, {'{', '{'}, {0xE1, 0xE1}};
  for (const auto& c : cases) {
    // Type and TypeText fill the buffer before the wait, and WaitKey drops all of it, both codes
    // of the function key included. Press supplies the key that answers the wait itself.
    machine.keyboard.TypeText("xy");
    machine.keyboard.Type({0, 0x3B});
    machine.keyboard.Press(c.pressed);
    WaitKey();
    EXPECT_EQ(LastKey, c.stored) << int(c.pressed);
    EXPECT_FALSE(machine.keyboard.KeyWaiting());
  }
}

TEST_F(OperatorTest, AFunctionKeyGivesOneResult) {
  machine.keyboard.PressScan(0x3B);  // F1
  WaitKey();
  EXPECT_EQ(LastKey, 0);
  // Its scan code still waits; the next WaitKey throws it away.
  machine.keyboard.Press('s');
  WaitKey();
  EXPECT_EQ(LastKey, 'S');
}

TEST_F(OperatorTest, CheckAbortWithNoKeyChangesNothing) {
  // A value other than the reset 0, so that a stray write to LastKey would show.
  LastKey = 'S';
  const std::uint16_t ul = console::WindowUpperLeft;
  CheckAbort();
  EXPECT_EQ(LastKey, 'S');
  EXPECT_FALSE(StopFlag);
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 1);
  EXPECT_EQ(console::WindowUpperLeft, ul);
  EXPECT_TRUE(machine.speaker.Tones().empty());
}

TEST_F(OperatorTest, CheckAbortUsesUpAnOtherKeyWithoutASign) {
  // One call takes one key: 'b' must stay in the buffer for the second call.
  machine.keyboard.TypeText("ab");
  CheckAbort();
  EXPECT_EQ(LastKey, 'a');  // stored as typed
  EXPECT_FALSE(StopFlag);
  EXPECT_EQ(testsupport::EmulatedScreen().Text(1, 1, 10), std::string(10, ' '));
  EXPECT_TRUE(machine.speaker.Tones().empty());
  CheckAbort();
  EXPECT_EQ(LastKey, 'b');
  EXPECT_FALSE(machine.keyboard.KeyWaiting());
}

TEST_F(OperatorTest, CheckAbortTakesATwoCodeKeyInTwoCalls) {
  machine.keyboard.Type({0, 0x48});
  CheckAbort();
  EXPECT_EQ(LastKey, 0);
  CheckAbort();
  EXPECT_EQ(LastKey, 0x48);
  EXPECT_FALSE(StopFlag);
}

TEST_F(OperatorTest, EscThenAAborts) {
  console::Window(10, 5, 50, 12);
  // Row 2 of a window that starts at screen row 5 is screen row 6, so the question stands on row 6
  // and the notice on row 7. Two lines written from row 2 leave the cursor on window row 4.
  console::GotoXY(1, 2);
  machine.keyboard.Type({27});
  machine.keyboard.Press('a');
  CheckAbort();
  EXPECT_TRUE(StopFlag);
  EXPECT_EQ(LastKey, 'A');
  EXPECT_EQ(testsupport::EmulatedScreen().Text(6, 10, 39), "(A)bort or any key to Continue");
  EXPECT_EQ(testsupport::EmulatedScreen().Text(7, 10, 29), "Aborted by operator.");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 4);
  const std::vector<ToneRecord> tones = machine.speaker.Tones();
  // One beep for the question and the six steps of the falling tone.
  ASSERT_EQ(tones.size(), 7u);
  EXPECT_EQ(tones[0].hz, 820u);
  EXPECT_EQ(tones[1].hz, 1600u);
  EXPECT_EQ(tones[6].hz, 595u);
}

TEST_F(OperatorTest, EscThenAnyOtherKeyGoesOn) {
  // A second Esc counts as any other key here: only A aborts.
  for (std::uint8_t answer : {std::uint8_t{27}, std::uint8_t{'x'}, std::uint8_t{'\r'}}) {
    pc::test::TestMachine m;
    m.Start();
    console::Start();
    m.keyboard.Type({27});
    m.keyboard.Press(answer);
    CheckAbort();
    EXPECT_FALSE(StopFlag) << int(answer);
    EXPECT_EQ(testsupport::EmulatedScreen().Text(1, 1, 30), "(A)bort or any key to Continue");
    EXPECT_EQ(testsupport::EmulatedScreen().Text(2, 1, 20), std::string(20, ' '));
    ASSERT_EQ(m.speaker.Tones().size(), 1u);
    EXPECT_EQ(m.speaker.Tones()[0].hz, 820u);
  }
  machine.Start();
}

}  // namespace
}  // namespace labrix
