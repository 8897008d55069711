// The byte stream read as a continuous printer would: what each label of the
// roll holds, glyph by glyph, with its width mode and place.
#include "tools/labelsheet/rollreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A label's used lines as text: a blank for each empty head step between
// glyphs, '{' '}' around double-wide glyphs, '[' ']' around condensed ones,
// and '^' where the head went back to overprint.
std::string Describe(const roll::Line& line) {
  std::string text;
  int head = 0;
  std::uint8_t mode = 0;
  for (int i = 0; i < line.count; ++i) {
    const roll::Glyph& g = line.glyphs[i];
    // The stretched part of the head's way counts twice, which turns the two parts into one place
    // on the paper. A glyph at fixed 12, stretch 24 stands at 12 + 48 = 60.
    const int place = g.fixed + 2 * g.stretch;
    const int width = (g.mode & roll::kDoubleWide) ? 2 * g.base : g.base;
    // Every open bracket is closed before the new mode's are opened, so brackets stay nested.
    // Going from condensed and double to condensed alone writes "}]" and then "[", which is why a
    // case below expects "[{AB}][C]".
    if (g.mode != mode) {
      if (mode & roll::kDoubleWide) text += '}';
      if (mode & roll::kCondensedMode) text += ']';
      if (g.mode & roll::kCondensedMode) text += '[';
      if (g.mode & roll::kDoubleWide) text += '{';
      mode = g.mode;
    }
    // A glyph left of the head can only follow a carriage return. The head restarts at 0, so
    // blanks before the overprinting glyph are counted from the left edge again.
    if (place < head) {
      text += '^';
      head = 0;
    }
    // Blanks are counted in steps of the coming glyph's own width, and a gap narrower than that
    // adds none. In "A  B" the head is at 12 and B at 36, so two blanks of 12 are written.
    for (; head + width <= place; head += width) text += ' ';
    text += static_cast<char>(g.code);
    head = place + width;
  }
  if (mode & roll::kDoubleWide) text += '}';
  if (mode & roll::kCondensedMode) text += ']';
  return text;
}

// Reads labels until the reader has no more, keeping for each its lines down to the last used one.
// Empty lines above a used one stay as "", and a label with nothing on it becomes an empty list.
std::vector<std::vector<std::string>> ReadRoll(const std::string& bytes) {
  std::vector<std::vector<std::string>> labels;
  roll::Reader reader = roll::Open(bytes.data(), bytes.size());
  // One label serves the whole loop, so a line left over from the label before would show up in
  // the cases where an empty label follows a printed one.
  roll::Label label;
  while (roll::NextLabel(reader, label)) {
    std::vector<std::string> lines;
    for (int row = 0; row < roll::UsedLines(label); ++row) lines.push_back(Describe(label.lines[row]));
    labels.push_back(lines);
  }
  return labels;
}

using Roll = std::vector<std::vector<std::string>>;

TEST(RollReaderTest, ReadsTheBytesAsTheLabelPrinterWould) {
  struct Case {
    const char* what;
    std::string bytes;
    Roll labels;
  };
  // Six line feeds, one for each line of a label, so a second block starts at the top of the next
  // label. One extra line feed in front pushes the last one of two blocks into a third, empty
  // label.
  const std::string block = "\x0E* N0CALL *\r\nJANE\r\n1 HILL RD\r\nASHTON\r\n\r\n\r\n";
  const Case cases[] = {
      {"a block as labrix writes it", block, {{"{* N0CALL *}", "JANE", "1 HILL RD", "ASHTON"}}},
      {"the plain heading", "* * N0CALL * *\r\nJANE\r\n\r\n\r\n\r\n\r\n", {{"* * N0CALL * *", "JANE"}}},
      {"two blocks",
       block + block,
       {{"{* N0CALL *}", "JANE", "1 HILL RD", "ASHTON"}, {"{* N0CALL *}", "JANE", "1 HILL RD", "ASHTON"}}},
      {"an extra line feed shifts what follows by a line",
       "\r\n" + block + block,
       {{"", "{* N0CALL *}", "JANE", "1 HILL RD", "ASHTON"}, {"", "{* N0CALL *}", "JANE", "1 HILL RD", "ASHTON"}, {}}},
      {"DC4 ends double width",
       "\x0E"
       "AB\x14"
       "CD\n",
       {{"{AB}CD"}}},
      {"a line feed ends double width",
       "\x0E"
       "AB\nCD",
       {{"{AB}", "CD"}}},
      {"a form feed ends double width and the label",
       "\x0E"
       "AB\fCD",
       {{"{AB}"}, {"CD"}}},
      {"CR does not end double width",
       "\x0E"
       "AB\rCD",
       {{"{AB^CD}"}}},
      {"condensed lasts over lines and labels until DC2",
       "\x0F"
       "A\n\n\n\n\n\nB\x12"
       "C",
       {{"[A]"}, {"[B]C"}}},
      {"condensed and double together",
       "\x0F\x0E"
       "AB\x14"
       "C",
       {{"[{AB}]"
         "[C]"}}},
      {"ESC and the byte after it print nothing",
       "A\x1B"
       "WB\x1B",
       {{"AB"}}},
      {"other control bytes print nothing",
       std::string("A\x07\x00\x08\x7F"
                   "B",
                   6),
       {{"AB"}}},
      {"CR returns the head to overprint", "ABC\r_\n", {{"ABC^_"}}},
      {"blanks move the head and strike nothing",
       "A  B\xFF"
       "C\n",
       {{"A  B C"}}},
      {"upper code page bytes are characters", "\x82\xC4\xB0\n", {{"\x82\xC4\xB0"}}},
      {"a form feed at a label's top skips a whole label", "A\n\n\n\n\n\n\fB", {{"A"}, {}, {"B"}}},
      {"six line feeds are one label", "A\n\n\n\n\n\nB", {{"A"}, {"B"}}},
      {"a stream without line ends is one label", "AB", {{"AB"}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRoll(c.bytes), c.labels) << c.what;
}

TEST(RollReaderTest, DoubleWideGlyphsStandOnTheStretchedPartOfTheHead) {
  // The literal is split after each control byte because a hex escape takes in every hex digit
  // that follows: "\x0EBC" would be read as one escape.
  const std::string bytes =
      "A\x0E"
      "BC\x14"
      "D\x0F"
      "E";
  roll::Reader reader = roll::Open(bytes.data(), bytes.size());
  roll::Label label;
  ASSERT_TRUE(roll::NextLabel(reader, label));
  const roll::Line& line = label.lines[0];
  // The loop below reads five glyphs, so a wrong count has to stop the test here.
  ASSERT_EQ(line.count, 5);
  struct Place {
    int fixed, stretch, base;
  };
  // A moves the fixed part by 12, B and C each move the stretched part by 12, and D moves the
  // fixed part again. On paper they stand at 0, 12, 36, 60 and 72; E is condensed, hence its base
  // of 7.
  const Place want[] = {{0, 0, 12}, {12, 0, 12}, {12, 12, 12}, {12, 24, 12}, {24, 24, 7}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(line.glyphs[i].fixed, want[i].fixed) << i;
    EXPECT_EQ(line.glyphs[i].stretch, want[i].stretch) << i;
    EXPECT_EQ(line.glyphs[i].base, want[i].base) << i;
  }
}

TEST(RollReaderTest, NothingPrintsPastTheCarriageOrPastTheGlyphsALineKeeps) {
  const std::string wide(100, 'W');
  roll::Reader reader = roll::Open(wide.data(), wide.size());
  roll::Label label;
  ASSERT_TRUE(roll::NextLabel(reader, label));
  // The division rounds down, so a glyph that would only partly fit on the carriage is not
  // counted.
  EXPECT_EQ(label.lines[0].count, roll::kCarriage / roll::kPica);

  // Each X goes back to the left edge, so the carriage width is no limit here and only the room
  // for glyphs in a line can stop the count.
  std::string over;
  for (int i = 0; i < 300; ++i) over += "X\r";
  reader = roll::Open(over.data(), over.size());
  ASSERT_TRUE(roll::NextLabel(reader, label));
  EXPECT_EQ(label.lines[0].count, roll::kMaxGlyphs);
}

TEST(RollReaderTest, MeasureCountsLabelsUpToTheLastPrintedOne) {
  struct Case {
    const char* what;
    std::string bytes;
    roll::Extent want;
  };
  // Widths are 12 for a normal glyph and 7 for a condensed one: "AB" gives 24, four condensed
  // glyphs 28, and four double-wide ones 48, not 96. Twelve line feeds after A put B in the third
  // label, so the blank second one counts too.
  const Case cases[] = {
      {"blank labels at the end take no cell", "AB\n\n\n\n\n\n\n\n\n\n\n\n\n\n", {1, 24, 1}},
      {"a blank label between printed ones takes a cell", "A\n\n\n\n\n\n\n\n\n\n\n\nB", {3, 12, 1}},
      {"double width counts single",
       "\x0E"
       "ABCD\nXY\nZ",
       {1, 48, 3}},
      {"condensed counts as condensed",
       "\x0F"
       "ABCD",
       {1, 28, 1}},
      {"the widest line reaches the furthest glyph", "ABCDE\rX", {1, 60, 1}},
      {"the tallest label counts to its last printed line", "A\n\n\n\nB\fC", {2, 12, 5}},
      {"only blanks and controls", "   \r\n\x1B@\n", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const roll::Extent got = roll::Measure(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(got.labels, c.want.labels) << c.what;
    EXPECT_EQ(got.widest, c.want.widest) << c.what;
    EXPECT_EQ(got.tallest, c.want.tallest) << c.what;
  }
}

}  // namespace
