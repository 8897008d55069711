/*
 * Pins down the text format of a print record, the digest of label blocks, and the appending of
 * record lines to a file beside the label file. The line tests build records in memory, format
 * them and parse them back, with refusals checked in both directions. The digest tests take whole
 * six-line blocks from the start of the data, and the file tests then compare the file reader with
 * that in-memory digest. Appending is checked last, by reading the record file back through the
 * same parser.
 */
#include "dos/printrecord.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/dos/dostest.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// One label block as the label program writes it, and its SHA-256.
const std::string kBlock = "\x0E* K0AAA *\r\nADA   ABERNATHY JR\r\n1 MAPLE ST\r\nSPRINGDALE, OH 00000\r\n\r\n\r\n";
constexpr char kBlockDigest[] = "a9a2eb261b036eb56b0218fa97c74fddd87351dd684cc8d796294adbbe43587e";
// The SHA-256 of no bytes at all, which is what a print of zero blocks records.
constexpr char kEmptyDigest[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// A refused line has length 0 and so becomes an empty string, which the refusal tests compare
// against.
std::string Format(const dos::PrintRecordLine& line) {
  char out[dos::kRecordLineMax];
  return std::string(out, dos::FormatRecordLine(line, out, sizeof out));
}

bool Parse(const std::string& text, dos::PrintRecordLine& line) {
  return dos::ParseRecordLine(text.data(), text.size(), line);
}

dos::PrintRecordLine Line(dos::RecordKind kind, std::int64_t time, const char* name) {
  dos::PrintRecordLine line;
  line.kind = kind;
  line.time = time;
  std::strcpy(line.label_name, name);
  return line;
}

// The fixed time 1704103200 is 2024-01-01T10:00:00Z, the stamp in the expected texts.
dos::PrintRecordLine Print(const char* target, std::int64_t blocks, const char* digest) {
  dos::PrintRecordLine line = Line(dos::RecordKind::kPrint, 1704103200, "LABRIX.LBL");
  std::strcpy(line.target, target);
  line.blocks = blocks;
  std::strcpy(line.digest, digest);
  return line;
}

// A negative max sets no limit, while 0 digests no block.
dos::BlockDigest Digest(const std::string& bytes, std::int64_t max) {
  return dos::DigestBlocks(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), max);
}

TEST(PrintRecordLineTest, WritesEachKindAndReadsItBack) {
  // 2000 is a leap year although it is a century, because 400 divides it; a rule that stops at 100
  // would get this date wrong.
  dos::PrintRecordLine search = Line(dos::RecordKind::kSearch, 951782400, "labrix.lbl");  // 2000-02-29
  search.first = 3;
  // A search may find nothing, so a count of 0 is valid, whereas a first of 0 is refused below.
  search.count = 0;
  search.sample = true;
  dos::PrintRecordLine real = search;
  real.sample = false;
  real.count = 12;
  const struct {
    dos::PrintRecordLine line;
    std::string text;
  } cases[] = {
      {Line(dos::RecordKind::kErase, 0, "LABRIX.LBL"), "1970-01-01T00:00:00Z\terase\tLABRIX.LBL"},
      {search, "2000-02-29T00:00:00Z\tsearch\tlabrix.lbl\t3\t0\tsample"},
      {real, "2000-02-29T00:00:00Z\tsearch\tlabrix.lbl\t3\t12\treal"},
      {Print("/dev/usb/lp0", 2, kBlockDigest),
       std::string("2024-01-01T10:00:00Z\tprint\tLABRIX.LBL\t/dev/usb/lp0\t2\t") + kBlockDigest},
      {Print("cups:", 0, kEmptyDigest),
       std::string("2024-01-01T10:00:00Z\tprint\tLABRIX.LBL\tcups:\t0\t") + kEmptyDigest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Format(c.line), c.text);
    dos::PrintRecordLine back;
    ASSERT_TRUE(Parse(c.text, back));
    // Formatting the parsed line again compares the fields that reach the text without needing an
    // equality operator on the struct.
    EXPECT_EQ(Format(back), c.text);
    EXPECT_EQ(back.time, c.line.time);
    EXPECT_EQ(back.kind, c.line.kind);
  }
}

TEST(PrintRecordLineTest, WritesControlBytesAndTabsOfATargetAsQuestionMarks) {
  // The tab, the ESC and the DEL become one '?' each and the printable "[2J" stays. A tab left in
  // the target would split it into two fields.
  EXPECT_EQ(Format(Print("pdf:a\tb\x1b[2J\x7f.pdf", 1, kBlockDigest)),
            std::string("2024-01-01T10:00:00Z\tprint\tLABRIX.LBL\tpdf:a?b?[2J?.pdf\t1\t") + kBlockDigest);
}

TEST(PrintRecordLineTest, WritesNothingForALineThatCouldNotBeReadBack) {
  dos::PrintRecordLine first_zero = Line(dos::RecordKind::kSearch, 0, "L");
  first_zero.first = 0;
  // The writer holds to the parser's rules: a digest is 64 lower-case hex digits, names and
  // targets are not empty, and times run from 1970 to the last second of 9999, 253402300799, since
  // the year has four digits.
  const dos::PrintRecordLine cases[] = {
      first_zero,
      Print("", 1, kBlockDigest),
      Print("lp", -1, kBlockDigest),
      Print("lp", 1, "A9A2EB261B036EB56B0218FA97C74FDDD87351DD684CC8D796294ADBBE43587E"),
      Print("lp", 1, "abc"),
      Line(dos::RecordKind::kErase, -1, "L"),
      Line(dos::RecordKind::kErase, 253402300800, "L"),  // the year 10000
      Line(dos::RecordKind::kErase, 0, ""),
  };
  for (const auto& line : cases) EXPECT_EQ(Format(line), "");
  char tiny[10];
  // The full text needs 37 characters, so the result is 0 and not a line cut to fit.
  EXPECT_EQ(dos::FormatRecordLine(Line(dos::RecordKind::kErase, 0, "LABRIX.LBL"), tiny, sizeof tiny), 0u);
}

TEST(PrintRecordLineTest, ReadsNoDamagedLine) {
  const std::string digest = kBlockDigest;
  // Each entry breaks one rule. 1900-02-28 is a real date but lies before 1970; "01" and "+1" are
  // refused so that a number has a single spelling; the row of nines is more than a signed 64-bit
  // integer holds.
  const std::string cases[] = {
      "",
      "2024-01-01T10:00:00Z",
      "2024-01-01T10:00:00Z\terase",
      "2024-01-01T10:00:00Z\terase\t",
      "2024-01-01T10:00:00Z\terase\tLABRIX.LBL\t",
      "2024-01-01T10:00:00Z\tErase\tLABRIX.LBL",
      "2024-01-01 10:00:00Z\terase\tLABRIX.LBL",
      "2024-01-01T10:00:00\terase\tLABRIX.LBL",
      "2023-02-29T10:00:00Z\terase\tLABRIX.LBL",
      "1900-02-28T10:00:00Z\terase\tLABRIX.LBL",
      "2024-04-31T10:00:00Z\terase\tLABRIX.LBL",
      "2024-13-01T10:00:00Z\terase\tLABRIX.LBL",
      "2024-01-01T24:00:00Z\terase\tLABRIX.LBL",
      "2024-01-01T23:59:60Z\terase\tLABRIX.LBL",
      "2024-01-01T10:00:00Z\terase\tLABRIX\x01.LBL",
      "2024-01-01T10:00:00Z\terase\tLABRIX.LBL\r",
      "2024-01-01T10:00:00Z\tsearch\tLABRIX.LBL\t0\t1\treal",
      "2024-01-01T10:00:00Z\tsearch\tLABRIX.LBL\t01\t1\treal",
      "2024-01-01T10:00:00Z\tsearch\tLABRIX.LBL\t+1\t1\treal",
      "2024-01-01T10:00:00Z\tsearch\tLABRIX.LBL\t1\t-1\treal",
      "2024-01-01T10:00:00Z\tsearch\tLABRIX.LBL\t1\t1\tSAMPLE",
      "2024-01-01T10:00:00Z\tsearch\tLABRIX.LBL\t1\t1",
      "2024-01-01T10:00:00Z\tsearch\tLABRIX.LBL\t1\t9999999999999999999\treal",
      "2024-01-01T10:00:00Z\tprint\tLABRIX.LBL\tlp\t1\t" + digest.substr(1),
      "2024-01-01T10:00:00Z\tprint\tLABRIX.LBL\tlp\t1\t" + digest + "0",
      "2024-01-01T10:00:00Z\tprint\tLABRIX.LBL\tlp\t1\tg" + digest.substr(1),
      "2024-01-01T10:00:00Z\tprint\tLABRIX.LBL\tlp\t1 \t" + digest,
      "2024-01-01T10:00:00Z\tprint\tLABRIX.LBL\t\t1\t" + digest,
      "2024-01-01T10:00:00Z\tprint\tLABRIX.LBL\tlp\t1\t" + digest + "\textra",
  };
  for (const auto& text : cases) {
    dos::PrintRecordLine line;
    EXPECT_FALSE(Parse(text, line)) << testing::PrintToString(text);
  }
}

TEST(PrintRecordLineTest, SplitsTextByTheDosLineRules) {
  // The literal is split because a hex escape takes every hex digit that follows: "\x1Ae" would be
  // read as one escape, not as 0x1A and then 'e'.
  const std::string text =
      "a\r\nb\rc\nd\r\r\n\x1A"
      "e\r\n";
  std::vector<std::string> lines;
  // pos carries the reader's place from call to call, and start and end bound the line without its
  // ending.
  std::size_t pos = 0, start = 0, end = 0;
  while (dos::NextTextLine(text.data(), text.size(), pos, start, end)) lines.push_back(text.substr(start, end - start));
  // A CR ends a line with or without an LF after it, so "d\r\r\n" ends one line and then gives an
  // empty one. The 0x1A ends the text, and "e" is never seen.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c\nd", ""}));
  const std::string open = "x\r\nlast";
  // A new text has to be read from its own start.
  pos = 0;
  lines.clear();
  while (dos::NextTextLine(open.data(), open.size(), pos, start, end)) lines.push_back(open.substr(start, end - start));
  EXPECT_EQ(lines, (std::vector<std::string>{"x", "last"}));
}

TEST(BlockDigestTest, DigestsTheWholeBlocksAtTheStart) {
  EXPECT_EQ(Digest(kBlock, -1).blocks, 1);
  EXPECT_STREQ(Digest(kBlock, -1).hex, kBlockDigest);
  EXPECT_STREQ(Digest("", -1).hex, kEmptyDigest);

  const std::string two = kBlock + "* * W1AW * *\r\nB\r\nC\r\nD\r\n\r\n\r\n";
  const std::string six_lf_lines = "1\n2\n3\n4\n5\n6\n";  // a lone LF ends no line
  // An LF directly after the CR that ends the sixth line belongs to the block:
  // "1\r2\r3\r4\r5\r6\r\n7" gives 13 bytes, and the same text without the LF gives 12.
  const struct {
    std::string bytes;
    std::int64_t max;
    std::int64_t blocks;
    std::size_t prefix;  // the bytes digested, themselves whole blocks
  } cases[] = {
      {two, -1, 2, two.size()},
      {two, 1, 1, kBlock.size()},
      {two, 0, 0, 0},
      {two + "partial\r\n", -1, 2, two.size()},
      {kBlock + "\x1A" + kBlock, -1, 1, kBlock.size()},
      {"1\r2\r3\r4\r5\r6\r\n7", -1, 1, 13},
      {"1\r2\r3\r4\r5\r6\r7", -1, 1, 12},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6", -1, 1, 16},  // the last line without its end
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6\x1A\r\n", -1, 1, 16},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n\r\n", -1, 1, 18},
      {six_lf_lines, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + " max " + std::to_string(c.max));
    const dos::BlockDigest d = Digest(c.bytes, c.max);
    EXPECT_EQ(d.blocks, c.blocks);
    // The expected digest comes from the same function, so this checks where the blocks stop; the
    // fixed digests above check the hash itself.
    EXPECT_STREQ(d.hex, Digest(c.bytes.substr(0, c.prefix), -1).hex);
  }
}

class PrintRecordFileTest : public dostest::ScratchDir {};

TEST_F(PrintRecordFileTest, DigestsALabelFileAsItsBytes) {
  // Blocks that cross the reader's buffer, with a CR and its LF on either
  // side of a boundary.
  std::string bytes;
  while (bytes.size() < 8191) bytes += "x";
  // Counting from 0, the CR is byte 8191 and its LF byte 8192, so a boundary at 8192 falls between
  // them.
  bytes += "\r\n2\r\n3\r\n4\r\n5\r\n6\r\n";
  for (int i = 0; i < 400; ++i) bytes += kBlock;
  bytes += "half\r\n";
  ASSERT_TRUE(WriteFile("sub/labrix.lbl", bytes));
  // The file holds 401 whole blocks, the long first one and 400 copies, so the limits fall below,
  // on and above that number.
  for (const std::int64_t max : {-1, 0, 1, 7, 401, 1000}) {
    dos::BlockDigest d;
    // The folder was made as "sub" and the file in lower case, so both parts of the path are
    // matched whatever their case.
    ASSERT_EQ(dos::DigestLabelFile("SUB/LABRIX.LBL", max, d), 0);
    const dos::BlockDigest want = Digest(bytes, max);
    EXPECT_EQ(d.blocks, want.blocks) << max;
    EXPECT_STREQ(d.hex, want.hex) << max;
  }
  dos::BlockDigest d;
  EXPECT_EQ(dos::DigestLabelFile("missing.lbl", -1, d), ENOENT);
  EXPECT_EQ(dos::DigestLabelFile("sub", -1, d), EINVAL);
}

TEST_F(PrintRecordFileTest, AppendsLinesBesideTheLabelFileByItsCaseRule) {
  ASSERT_TRUE(WriteFile("mail/labrix.lbl", kBlock));
  dos::PrintRecordLine line = Print("labels.prn", 1, kBlockDigest);
  // This time and the label name below are there to be replaced: the record must carry the current
  // time and the name the label file has on disc.
  line.time = 0;
  std::strcpy(line.label_name, "ignored");
  const std::int64_t before = std::time(nullptr);
  ASSERT_EQ(dos::AppendRecordLine("mail/LABRIX.LBL", line), 0);
  const dos::PrintRecordLine erase = Line(dos::RecordKind::kErase, 0, "x");
  ASSERT_EQ(dos::AppendRecordLine("mail/LABRIX.LBL", erase), 0);

  const std::string record = ReadFile("mail/LABRIX.PRT");
  const std::size_t first_end = record.find("\r\n");
  ASSERT_NE(first_end, std::string::npos) << record;
  dos::PrintRecordLine back;
  ASSERT_TRUE(Parse(record.substr(0, first_end), back)) << record;
  EXPECT_STREQ(back.label_name, "labrix.lbl");
  EXPECT_STREQ(back.target, "labels.prn");
  EXPECT_GE(back.time, before);
  EXPECT_LE(back.time, std::time(nullptr));
  // Skips the first line and its CR LF, then leaves out the final CR LF: 4 bytes besides the two
  // lines. A third line would leave a CR LF inside the text and fail the parse.
  ASSERT_TRUE(Parse(record.substr(first_end + 2, record.size() - first_end - 4), back)) << record;
  EXPECT_EQ(back.kind, dos::RecordKind::kErase);
  EXPECT_EQ(record.substr(record.size() - 2), "\r\n");

  // A record spelt otherwise is the record; its end-of-data mark is cut off.
  ASSERT_TRUE(WriteFile("other/Labrix.Prt", "old\r\n\x1A\x1A"));
  ASSERT_TRUE(WriteFile("other/LABRIX.LBL", ""));
  ASSERT_EQ(dos::AppendRecordLine("other/LABRIX.LBL", erase), 0);
  const std::string other = ReadFile("other/Labrix.Prt");
  EXPECT_EQ(other.substr(0, 5), "old\r\n");
  // A mark left before the new line would hide it from a reader that stops at 0x1A, as
  // NextTextLine does.
  EXPECT_EQ(other.find('\x1A'), std::string::npos);
  EXPECT_NE(other.find("\terase\tLABRIX.LBL\r\n"), std::string::npos) << other;
  EXPECT_FALSE(testsupport::Exists("other/LABRIX.PRT"));
}

TEST_F(PrintRecordFileTest, WritesOnlyARegularFileOfItsOwn) {
  const dos::PrintRecordLine erase = Line(dos::RecordKind::kErase, 0, "x");
  ASSERT_TRUE(WriteFile("TOLV.LBL", "1$K0AAA$\r\n"));
  ASSERT_TRUE(WriteFile("LABRIX.LBL", ""));
  ASSERT_EQ(symlink("TOLV.LBL", "LABRIX.PRT"), 0);
  // A symbolic link is not followed, since the line would otherwise land in the call list.
  EXPECT_EQ(dos::AppendRecordLine("LABRIX.LBL", erase), ELOOP);
  ASSERT_EQ(unlink("LABRIX.PRT"), 0);
  ASSERT_EQ(link("TOLV.LBL", "LABRIX.PRT"), 0);
  // A hard link is a regular file when opened, so it is told apart by having more than one name.
  EXPECT_EQ(dos::AppendRecordLine("LABRIX.LBL", erase), EMLINK);
  EXPECT_EQ(ReadFile("TOLV.LBL"), "1$K0AAA$\r\n");
  ASSERT_EQ(unlink("LABRIX.PRT"), 0);
  ASSERT_EQ(mkdir("LABRIX.PRT", 0755), 0);
  // For a directory only failure is required, not a particular error number.
  EXPECT_NE(dos::AppendRecordLine("LABRIX.LBL", erase), 0);
}

}  // namespace
