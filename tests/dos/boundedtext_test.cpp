/*
 * Checks the bounded text type dos::Text: cutting on assignment, joining, comparing and
 * shortening. Each test builds small values and compares their full contents, length included, so
 * a lost or extra byte shows.
 */
#include "dos/boundedtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds from pointer and length, so embedded zero bytes survive into the comparison.
template <std::size_t N>
std::string Str(const dos::Text<N>& t) {
  return std::string(t.Data(), t.Length());
}

TEST(Text, AssignmentCutsToItsBound) {
  dos::Text<5> t = "ABCDEFG";
  EXPECT_EQ(Str(t), "ABCDE");
  dos::Text<40> long_text = "0123456789";
  dos::Text<3> short_text = long_text;
  EXPECT_EQ(Str(short_text), "012");
  short_text = "x";
  EXPECT_EQ(Str(short_text), "x");
  dos::Text<0> none = "abc";
  EXPECT_TRUE(none.Empty());
}

TEST(Text, ConcatenationKeepsEverythingUntilAssigned) {
  dos::Text<6> call = "N0CALL";
  // The joined text must outgrow the bounds of its parts; only the target's bound of 255 may cut
  // it.
  dos::Text<255> tail = "/C " + dos::Text<79>("/usr/bin/qlook") + " " + call + " null";
  EXPECT_EQ(Str(tail), "/C /usr/bin/qlook N0CALL null");
  dos::Text<8> cut = call + "-suffix";
  EXPECT_EQ(Str(cut), "N0CALL-s");
  // The text already fills its 8 characters, so both kinds of append must change nothing.
  cut += "more";
  cut += 'x';
  EXPECT_EQ(Str(cut), "N0CALL-s");
}

TEST(Text, HoldsAnyByteAndComparesExactly) {
  dos::Text<8> nul("a\0b", 3);
  EXPECT_EQ(nul.Length(), 3u);
  EXPECT_EQ(nul, (dos::Text<4>("a\0b", 3)));
  // The literal ends at its zero byte, giving length 1 against 3.
  EXPECT_FALSE(nul == "a");
  dos::Text<16> heading = "\x0E* N0CALL *";
  EXPECT_EQ(static_cast<unsigned char>(heading[0]), 0x0Eu);

  dos::Text<31> line = "call: N0CALL not found";
  EXPECT_TRUE(dos::Text<5>(line) == "call:");
  EXPECT_FALSE(dos::Text<5>(line) == "CALL:");
  EXPECT_FALSE(dos::Text<5>("call") == "call:");
}

TEST(Text, TruncateOnlyShortens) {
  dos::Text<10> dir = "/radio/";
  dir.Truncate(dir.Length() - 1);
  EXPECT_EQ(Str(dir), "/radio");
  dir.Truncate(50);
  EXPECT_EQ(Str(dir), "/radio");
  dir.Clear();
  EXPECT_TRUE(dir.Empty());
  EXPECT_STREQ(dir.CStr(), "");
}

}  // namespace
