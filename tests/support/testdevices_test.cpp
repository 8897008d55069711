/*
 * Pins down the timing rules that tests using these devices depend on: when a key enters the
 * buffer, how often a break is reported, how tones are measured and what a halt leaves behind. The
 * keyboard and clock are tested as bare objects; the speaker and halt tests go through an
 * installed TestMachine.
 */
#include "tests/support/testdevices.h"

#include <gtest/gtest.h>

namespace {

using pc::test::TestKeyboard;
using pc::test::ToneRecord;

TEST(TestKeyboard, DiscardDropsTypedKeysButNotLaterPresses) {
  TestKeyboard kb;
  kb.Type({'x', 0});
  kb.PressScan(0x3B);
  kb.Press('a');
  EXPECT_TRUE(kb.KeyWaiting());
  kb.Discard();
  EXPECT_FALSE(kb.KeyWaiting());
  // The scanned key arrives whole at the first wait; its second code waits.
  EXPECT_EQ(kb.ReadCode(), 0);
  EXPECT_TRUE(kb.KeyWaiting());
  EXPECT_EQ(kb.ReadCode(), 0x3B);
  EXPECT_FALSE(kb.KeyWaiting());
  EXPECT_EQ(kb.ReadCode(), 'a');
  EXPECT_EQ(kb.PressesLeft(), 0u);
}

TEST(TestKeyboard, BreakIsTakenOnceWhetherTypedOrPressedDuringAWait) {
  TestKeyboard kb;
  EXPECT_FALSE(kb.TakeBreak());
  kb.TypeBreak();
  EXPECT_TRUE(kb.TakeBreak());
  EXPECT_FALSE(kb.TakeBreak());
  kb.PressBreak();
  EXPECT_FALSE(kb.TakeBreak());  // not pressed until the program waits
  EXPECT_EQ(kb.ReadCode(), 3);
  EXPECT_TRUE(kb.TakeBreak());
}

TEST(TestKeyboard, KeysTypedAtAPollAndPressesThatActFirst) {
  TestKeyboard kb;
  kb.TypeAtPoll(2, 27);
  bool acted = false;
  kb.Press('r', [&] { acted = true; });
  // This first test is too early for the key set for poll 2, but it still counts.
  EXPECT_FALSE(kb.KeyWaiting());
  EXPECT_TRUE(kb.KeyWaiting());  // the second test finds the key
  kb.Discard();
  EXPECT_FALSE(kb.KeyWaiting());
  EXPECT_EQ(kb.Polls(), 3);
  EXPECT_FALSE(acted);
  EXPECT_EQ(kb.ReadCode(), 'r');
  EXPECT_TRUE(acted);
}

TEST(TestKeyboardDeathTest, ReadingPastTheScriptAborts) {
  TestKeyboard kb;
  // The abort happens in a child process, whose stderr is matched against the text.
  EXPECT_DEATH(kb.ReadCode(), "none is left");
}

TEST(RecordingSpeaker, LogsEachToneWithItsVirtualStartAndLength) {
  pc::test::TestMachine m;
  m.Start();
  pc::GetSpeaker().Tone(600);
  pc::GetClock().Delay(50);
  pc::GetSpeaker().Tone(801);  // a new tone ends the one before
  pc::GetClock().Delay(50);
  pc::GetSpeaker().Silence();
  pc::GetClock().Delay(10);
  // Nothing sounds here, so the 801 tone must keep its length of 50, not grow to 60.
  pc::GetSpeaker().Silence();
  pc::GetSpeaker().Tone(820);
  pc::GetClock().Delay(30);
  EXPECT_TRUE(m.speaker.Sounding());
  // The last tone starts at 50 + 50 + 10 = 110 and is still sounding, so its 30 is the length so
  // far.
  const std::vector<ToneRecord> expected = {{600, 0, 50}, {801, 50, 50}, {820, 110, 30}};
  EXPECT_EQ(m.speaker.Tones(), expected);
  EXPECT_EQ(m.clock.Delays(), (std::vector<unsigned>{50, 50, 10, 30}));
}

TEST(VirtualClock, TimeOfDayRunsOnWithDelaysAndWrapsAtMidnight) {
  pc::test::VirtualClock clock;
  clock.SetTimeOfDay(86'399'900);
  EXPECT_EQ(clock.TimeOfDayMs(), 86'399'900u);
  clock.Delay(150);
  // 86,399,900 + 150 passes the day's 86,400,000 by 50; Now does not wrap.
  EXPECT_EQ(clock.TimeOfDayMs(), 50u);
  EXPECT_EQ(clock.Now(), 150u);
}

TEST(TestMachine, HaltReachesTheTestDisplayAndHook) {
  pc::test::TestMachine m;
  m.Start(pc::Adapter::kCga);
  pc::SetHaltHook(pc::test::ThrowHalted);
  pc::AddExitText("bye\n");
  try {
    pc::Halt(7);
    FAIL();
  } catch (const pc::test::Halted& h) {
    EXPECT_EQ(h.code, 7);
  }
  // TestMachine's destructor uninstalls only the devices, so the hook has to be cleared here.
  pc::SetHaltHook(nullptr);
  EXPECT_TRUE(m.display.Finished());
  EXPECT_EQ(m.display.FinishText(), "bye\n");
  EXPECT_EQ(m.display.Presents(), 1);
  EXPECT_EQ(m.speaker.Drains(), 1);
}

}  // namespace
