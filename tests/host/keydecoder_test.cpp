/*
 * Feeds terminal bytes with made-up millisecond times to the key decoder and checks the PC key
 * codes that come out. The table suites each send one input through Decode, which reads it at once
 * and then lets the escape delay run out. The tests after them drive a Decoder by hand, because
 * they depend on when bytes arrive, on how they are split over reads, or on the break and suspend
 * requests, which are kept apart from the queued codes. No test sleeps, as the time is an argument
 * of Feed, Expire and MsUntilExpiry.
 */
#include "host/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Codes = std::vector<int>;

// Feeds `input` in one read at time 0, lets the escape delay pass, and
// returns every code the decoder gives.
Codes Decode(const std::string& input) {
  // A fresh decoder for each input, so no half-read sequence or queued code leaks from one case
  // into the next.
  keydecoder::Decoder d;
  d.Feed(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), 1000);
  // Settles input that is still ambiguous after the read. Without this step a lone ESC would give
  // no code at all, since it could still be the start of a sequence.
  d.Expire(1000 + keydecoder::kEscapeDelayMs);
  Codes out;
  while (d.HasCode()) out.push_back(d.PopCode());
  return out;
}

struct Case {
  // Becomes part of the test's name, so it must be unique within its suite and hold only letters,
  // digits and underscores.
  const char* name;
  // A std::string with its own length, so that a case can contain a NUL byte.
  std::string input;
  // A key with a character is one code; a key without one is two, a 0 and then its scan code. F1
  // is therefore {0, 0x3B}, while the letter a is {'a'}.
  Codes codes;
};

class KeyTable : public ::testing::TestWithParam<Case> {};

// Comparing whole vectors also catches extra, missing or reordered codes.
TEST_P(KeyTable, GivesPcCodes) { EXPECT_EQ(Decode(GetParam().input), GetParam().codes); }

// Csi("24~") is the five bytes ESC [ 2 4 ~, and Csi("[A") has two brackets, the Linux console form
// of F1.
std::string Csi(const std::string& s) { return "\x1b[" + s; }
// Ss3("P") is ESC O P. Its first two bytes are also what Alt+O sends, so only a following byte or
// the delay tells them apart.
std::string Ss3(const std::string& s) { return "\x1bO" + s; }

// Every key without a character in the xterm, VT220 and Linux console forms.
INSTANTIATE_TEST_SUITE_P(FunctionKeys, KeyTable,
                         ::testing::Values(Case{"XtermF1", Ss3("P"), {0, 0x3B}}, Case{"XtermF2", Ss3("Q"), {0, 0x3C}},
                                           Case{"XtermF3", Ss3("R"), {0, 0x3D}}, Case{"XtermF4", Ss3("S"), {0, 0x3E}},
                                           Case{"Vt220F1", Csi("11~"), {0, 0x3B}},
                                           Case{"Vt220F2", Csi("12~"), {0, 0x3C}},
                                           Case{"Vt220F3", Csi("13~"), {0, 0x3D}},
                                           Case{"Vt220F4", Csi("14~"), {0, 0x3E}}, Case{"F5", Csi("15~"), {0, 0x3F}},
                                           Case{"F6", Csi("17~"), {0, 0x40}}, Case{"F7", Csi("18~"), {0, 0x41}},
                                           Case{"F8", Csi("19~"), {0, 0x42}}, Case{"F9", Csi("20~"), {0, 0x43}},
                                           Case{"F10", Csi("21~"), {0, 0x44}}, Case{"F11", Csi("23~"), {0, 0x85}},
                                           Case{"F12", Csi("24~"), {0, 0x86}}, Case{"LinuxF1", Csi("[A"), {0, 0x3B}},
                                           Case{"LinuxF2", Csi("[B"), {0, 0x3C}}, Case{"LinuxF3", Csi("[C"), {0, 0x3D}},
                                           Case{"LinuxF4", Csi("[D"), {0, 0x3E}},
                                           Case{"LinuxF5", Csi("[E"), {0, 0x3F}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Different terminals send different bytes for one key, and all of them must end in the same scan
// code: Home arrives as ESC [ H, ESC O H, ESC [ 1 ~ or ESC [ 7 ~, each giving 0, 0x47.
INSTANTIATE_TEST_SUITE_P(CursorKeys, KeyTable,
                         ::testing::Values(Case{"Up", Csi("A"), {0, 0x48}}, Case{"Down", Csi("B"), {0, 0x50}},
                                           Case{"Right", Csi("C"), {0, 0x4D}}, Case{"Left", Csi("D"), {0, 0x4B}},
                                           Case{"AppUp", Ss3("A"), {0, 0x48}}, Case{"AppDown", Ss3("B"), {0, 0x50}},
                                           Case{"AppRight", Ss3("C"), {0, 0x4D}}, Case{"AppLeft", Ss3("D"), {0, 0x4B}},
                                           Case{"XtermHome", Csi("H"), {0, 0x47}},
                                           Case{"XtermEnd", Csi("F"), {0, 0x4F}}, Case{"AppHome", Ss3("H"), {0, 0x47}},
                                           Case{"AppEnd", Ss3("F"), {0, 0x4F}}, Case{"Vt220Home", Csi("1~"), {0, 0x47}},
                                           Case{"Vt220End", Csi("4~"), {0, 0x4F}},
                                           Case{"RxvtHome", Csi("7~"), {0, 0x47}},
                                           Case{"RxvtEnd", Csi("8~"), {0, 0x4F}}, Case{"Ins", Csi("2~"), {0, 0x52}},
                                           Case{"Del", Csi("3~"), {0, 0x53}}, Case{"PgUp", Csi("5~"), {0, 0x49}},
                                           Case{"PgDn", Csi("6~"), {0, 0x51}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sequences this keyboard has no key for are one key of 0 and 0, never letters.
INSTANTIATE_TEST_SUITE_P(UnknownSequences, KeyTable,
                         ::testing::Values(Case{"CtrlUp", Csi("1;5A"), {0, 0}}, Case{"ShiftF1", Csi("1;2P"), {0, 0}},
                                           Case{"ShiftF5", Csi("15;2~"), {0, 0}}, Case{"OldShiftF1", Ss3("2P"), {0, 0}},
                                           Case{"ShiftTab", Csi("Z"), {0, 0}}, Case{"UnusedTilde", Csi("99~"), {0, 0}},
                                           Case{"Private", Csi("?1;2c"), {0, 0}}, Case{"KeypadFive", Csi("E"), {0, 0}},
                                           Case{"LinuxUnknown", Csi("[Z"), {0, 0}}, Case{"Ss3Keypad", Ss3("j"), {0, 0}},
                                           Case{"TwoInARow", Csi("99~") + Csi("A"), {0, 0, 0, 0x48}},
                                           Case{"AltDigit",
                                                "\x1b"
                                                "1",
                                                {0, 0}},
                                           Case{"AltBracketAlone", "\x1b[", {0, 0}},
                                           Case{"CutByControl", Csi("1") + "\r", {0, 0, 13}},
                                           Case{"EscEsc", "\x1b\x1b", {27, 27}}),
                         [](const auto& info) { return std::string(info.param.name); });

// UTF-8 input is turned into code page bytes: C3 A9 is U+00E9 and gives 0x82. A character the code
// page lacks, a truncated one or a stray continuation byte gives no code, and the byte after it
// must still be read as a key of its own.
INSTANTIATE_TEST_SUITE_P(CharacterKeys, KeyTable,
                         ::testing::Values(Case{"Letters", "aZ5 ", {'a', 'Z', '5', ' '}}, Case{"Enter", "\r", {13}},
                                           Case{"Backspace", "\x7f", {8}}, Case{"CtrlH", "\x08", {8}},
                                           Case{"Tab", "\t", {9}}, Case{"EscAlone", "\x1b", {27}},
                                           Case{"CtrlSpace", std::string(1, '\0'), {0, 0x03}},
                                           // The NUL byte (Ctrl-@, Ctrl-Space) once gave a lone 0, so the key
                                           // after it was read as a scan code: Ctrl-Space then K came out as Left.
                                           Case{"CtrlSpaceThenK", std::string("\0K", 2), {0, 0x03, 'K'}},
                                           Case{"AltA",
                                                "\x1b"
                                                "a",
                                                {0, 0x1E}},
                                           Case{"AltShiftQ", "\x1bQ", {0, 0x10}}, Case{"AltZ", "\x1bz", {0, 0x2C}},
                                           Case{"AltM", "\x1bm", {0, 0x32}}, Case{"AltO", "\x1bO", {0, 0x18}},
                                           Case{"Umlauts", "\xc3\xa4\xc3\x96\xc3\xbc", {0x84, 0x99, 0x81}},
                                           Case{"EAcuteAndSharpS", "\xc3\xa9\xc3\x9f", {0x82, 0xE1}},
                                           Case{"BoxAndPound", "\xe2\x94\x80\xc2\xa3", {0xC4, 0x9C}},
                                           Case{"NoGlyph",
                                                "a\xe2\x82\xac"
                                                "b",
                                                {'a', 'b'}},
                                           Case{"FourByte", "\xf0\x9f\x98\x80x", {'x'}},
                                           Case{"CutUtf8",
                                                "\xc3"
                                                "a",
                                                {'a'}},
                                           Case{"StrayContinuation",
                                                "\x80"
                                                "a",
                                                {'a'}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, EscWaitsForTheDelay) {
  keydecoder::Decoder d;
  const std::uint8_t esc = 0x1B;
  d.Feed(&esc, 1, 100);
  EXPECT_FALSE(d.HasCode());
  // The ESC came at 100 and the delay is 50 ms, so it falls due at 150: 50 ms remain now and 1 ms
  // at 149. Expire must do nothing at 149 and release the 27 at exactly 150.
  EXPECT_EQ(d.MsUntilExpiry(100), 50);
  EXPECT_EQ(d.MsUntilExpiry(149), 1);
  d.Expire(149);
  EXPECT_FALSE(d.HasCode());
  d.Expire(150);
  ASSERT_TRUE(d.HasCode());
  EXPECT_EQ(d.PopCode(), 27);
  EXPECT_FALSE(d.HasCode());
  // -1 means that nothing is pending, so a caller has no deadline to wait for.
  EXPECT_EQ(d.MsUntilExpiry(150), -1);
}

TEST(KeyDecoder, KeyAfterTheDelayIsItsOwnKey) {
  keydecoder::Decoder d;
  const std::uint8_t esc = 0x1B, a = 'a', br = '[', up = 'A';
  d.Feed(&esc, 1, 0);
  // Expire is not called in this test, so Feed itself has to settle overdue input before it looks
  // at the new byte. At exactly 50 ms the ESC already counts as expired.
  d.Feed(&a, 1, 50);  // Esc, then the letter a: no Alt
  d.Feed(&esc, 1, 200);
  d.Feed(&br, 1, 210);
  d.Feed(&up, 1, 300);  // ESC [ was Alt+[ by then; A is a letter
  Codes out;
  while (d.HasCode()) out.push_back(d.PopCode());
  // 27 and 'a' come from the first pair, 0, 0 from the overdue ESC [, and 'A' stands alone. Had
  // the bytes been joined, the end would be 0, 0x48, the Up key.
  EXPECT_EQ(out, (Codes{27, 'a', 0, 0, 'A'}));
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWithinTheDelay) {
  keydecoder::Decoder d;
  const std::string seq = "\x1b[24~\x1bOP";
  for (std::size_t i = 0; i < seq.size(); ++i) {
    // Bytes come 10 ms apart, so the first sequence is complete 40 ms after its ESC, inside the
    // delay.
    d.Feed(reinterpret_cast<const std::uint8_t*>(&seq[i]), 1, 10 * i);
    // The F12 sequence is five bytes long, so indexes 0 to 3 must not give a code yet; the final ~
    // at index 4 completes the key without any Expire.
    if (i + 1 < 5) {
      EXPECT_FALSE(d.HasCode()) << i;
    }
  }
  Codes out;
  while (d.HasCode()) out.push_back(d.PopCode());
  EXPECT_EQ(out, (Codes{0, 0x86, 0, 0x3B}));
}

TEST(KeyDecoder, CtrlCIsBreakNotAKey) {
  keydecoder::Decoder d;
  // The literal is split because "\x03b" would be read as the single hex escape 0x3B.
  const std::string in =
      "a\x03"
      "b";
  d.Feed(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), 0);
  EXPECT_TRUE(d.TakeBreak());
  // Taking the break also clears it, so one Ctrl-C is reported once.
  EXPECT_FALSE(d.TakeBreak());
  EXPECT_EQ(d.PopCode(), 'a');
  EXPECT_EQ(d.PopCode(), 'b');
  EXPECT_FALSE(d.HasCode());
  EXPECT_FALSE(d.TakeSuspend());
}

TEST(KeyDecoder, CtrlCInsideASequenceStillBreaks) {
  keydecoder::Decoder d;
  const std::string in = "\x1b[1\x03";
  d.Feed(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), 0);
  EXPECT_TRUE(d.TakeBreak());
  // The unfinished ESC [ 1 ends as an unknown key, 0 and 0, as soon as the control byte arrives,
  // and the 3 itself is not queued.
  EXPECT_EQ(d.PopCode(), 0);
  EXPECT_EQ(d.PopCode(), 0);
}

// Like Ctrl-C, Ctrl-Z raises a request to be taken separately and leaves no code in the queue.
TEST(KeyDecoder, CtrlZAsksToSuspend) {
  keydecoder::Decoder d;
  const std::uint8_t z = 0x1A;
  d.Feed(&z, 1, 0);
  EXPECT_TRUE(d.TakeSuspend());
  EXPECT_FALSE(d.HasCode());
}

TEST(KeyDecoder, ClearDropsCodesAndPartialInputButNotBreak) {
  keydecoder::Decoder d;
  // Leaves all three kinds of state behind before Clear: two queued letters, a pending break and
  // the unfinished sequence ESC [ 2.
  const std::string in = "ab\x03\x1b[2";
  d.Feed(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), 0);
  d.Clear();
  EXPECT_FALSE(d.HasCode());
  EXPECT_EQ(d.MsUntilExpiry(0), -1);
  const std::string rest = "4~x";  // the tail of the discarded sequence
  d.Feed(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), 1);
  Codes out;
  while (d.HasCode()) out.push_back(d.PopCode());
  // If Clear had kept the partial ESC [ 2, the 4 and ~ would have completed F12 and given 0, 0x86
  // instead of two plain characters.
  EXPECT_EQ(out, (Codes{'4', '~', 'x'}));
  EXPECT_TRUE(d.TakeBreak());
}

TEST(KeyDecoder, FullQueueNeverKeepsHalfAKey) {
  keydecoder::Decoder d;
  // After 1023 letters the queue has no room for both codes of the Up key, 0 and 0x48. The key
  // must be dropped whole, because a 0 queued alone would make the next key read as a scan code.
  std::string in(1023, 'a');
  in += "\x1b[A";
  d.Feed(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), 0);
  int n = 0;
  while (d.HasCode()) {
    EXPECT_EQ(d.PopCode(), 'a');
    ++n;
  }
  // The exact count shows that the overflow also cost none of the letters queued before it.
  EXPECT_EQ(n, 1023);
}

}  // namespace
