/*
 * Checks the licence import at three levels: the cleaning of single texts, whole imports of small
 * hand-made tables, and the wording of the summary. An import test first writes EN.dat, HD.dat and
 * AM.dat into the fixture's scratch directory and then calls Run, which prepares a plan and
 * imports it. Run leaves the stations by call, the counters, the warnings and the error text in
 * members, and the tests compare these with what the rows should give. Rows come from the shared
 * builders, which fill the fields a test does not set itself.
 */
#include "tools/calldb/uls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "tests/tools/calldb/fold_cases.h"
#include "tests/tools/calldb/uls_fixture.h"

namespace {

using ulstest::Am;
using ulstest::En;
using ulstest::Hd;

// Cleans without padding, so the string is built from the returned length. `width` must not exceed
// the 64 bytes of `out`.
std::string Clean(const std::string& in, std::size_t width) {
  char out[64];
  std::size_t n = uls::Clean(in, out, width, false);
  return std::string(out, n);
}

TEST(UlsClean, FoldsLettersToAscii) {
  for (const calldb_cases::FoldCase& c : calldb_cases::kFoldCases) EXPECT_EQ(Clean(c.in, 35), c.out) << c.in;
}

// Dropping quotes and trimming work together: in blank, quote, blank, JOHN the quote goes and both
// blanks count as leading ones. A cut can bare a blank too: JOHN PAULUS at width 5 would end in
// one, so four characters remain.
TEST(UlsClean, WritesPrintableAsciiOnly) {
  struct Case {
    const char* in;
    std::size_t width;
    const char* out;
  } cases[] = {
      {"TAB\tX\x7F", 20, "TAB?X?"},  // control bytes
      {"\"BUD\"", 11, "BUD"},        // stray quotes
      {"O\"NEIL", 20, "ONEIL"},
      {"  JOHN  ", 11, "JOHN"},  // blanks trimmed
      {" \" JOHN", 11, "JOHN"},
      {"ALEXANDERSON", 11, "ALEXANDERSO"},    // cut to width
      {"JOHN PAULUS", 5, "JOHN"},             // no trailing blank after a cut
      {"\xC3\x89\xC3\x89\xC3\x89", 2, "EE"},  // cut by letters, not bytes
      {"", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Clean(c.in, c.width), c.out) << c.in;
  // The length is given because the text holds a NUL, which would end a plain literal at "A". The
  // NUL is replaced like other control bytes.
  EXPECT_EQ(Clean(std::string("A\0B", 3), 20), "A?B");
}

// The result counts the text alone, 2 here, although 6 characters are written. A caller that pads
// takes the width as the length, not the result.
TEST(UlsClean, PadsToWidth) {
  char out[8];
  EXPECT_EQ(uls::Clean("AB", out, 6, true), 2u);
  EXPECT_EQ(std::string(out, 6), "AB    ");
}

// Holds the input directory and what the last Run gave. Tests that leave out a file or vary its
// name call Write directly instead of Files.
class UlsImport : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) { testsupport::WriteFile(scratch_ / name, text); }
  void Files(const std::string& en, const std::string& hd, const std::string& am) {
    Write("EN.dat", en);
    Write("HD.dat", hd);
    Write("AM.dat", am);
  }

  // Runs the import; the stations by call.
  bool Run(int progress_fd = -1) {
    // Stations and counters start afresh, so that a Run does not add to the results of an earlier
    // one.
    stations_.clear();
    summary_ = {};
    char* buf = nullptr;
    std::size_t len = 0;
    // Warnings go to a stream in memory. `buf` and `len` can be relied on only after the fclose
    // below, and the buffer must then be freed by hand.
    std::FILE* warn = open_memstream(&buf, &len);
    uls::Plan plan;
    // Import runs only if Prepare succeeded, so after a failed Prepare no station is delivered and
    // `error_` keeps its message.
    bool ok = uls::Prepare({dir_}, false, plan, error_) && uls::Import(
                                                               plan,
                                                               [&](const Station& s, std::span<const fit::Change>) {
                                                                 // Each station delivered in these tests must also
                                                                 // pass the general check of a station, whatever else
                                                                 // the test looks at.
                                                                 EXPECT_EQ(StationProblem(s), "") << s.call;
                                                                 // A second station with the same call would
                                                                 // overwrite the first here without a trace, so tests
                                                                 // about duplicates look at the counters as well.
                                                                 stations_[s.call] = s;
                                                               },
                                                               summary_, progress_fd, warn, error_);
    std::fclose(warn);
    warnings_.assign(buf, len);
    std::free(buf);
    return ok;
  }

  // Must stay declared before `dir_`, whose initializer reads it: members are initialized in the
  // order of declaration.
  testsupport::ScratchDir scratch_;
  std::string dir_ = scratch_.path();
  std::map<std::string, Station> stations_;
  uls::Summary summary_;
  std::string warnings_, error_;
};

// Six EN rows go in and five are counted as not active, which leaves K1A. Identifier 99 has no HD
// row at all; 5 has two, A and then C, and the later one decides. Identifier 6 is the opposite
// case, active but without an EN row, and has its own counter.
TEST_F(UlsImport, KeepsOnlyActiveLicencesJoinedOnTheIdentifier) {
  Files(En("1", "K1A", {{9, "ANN"}, {11, "ACTIVE"}}) + En("2", "K1B") + En("3", "K1C") + En("4", "K1D") +
            En("5", "K1E") + En("99", "K1Z"),
        Hd("1", "K1A", "A") + Hd("2", "K1B", "E") + Hd("3", "K1C", "C") + Hd("4", "K1D", "T") + Hd("5", "K1E", "A") +
            Hd("5", "K1E", "C") + Hd("6", "K1F", "A"),
        Am("1", "K1A", "E") + Am("2", "K1B", "G"));
  ASSERT_TRUE(Run()) << error_;
  ASSERT_EQ(stations_.size(), 1u);
  const Station& s = stations_.at("K1A");
  EXPECT_EQ(s.first, "ANN");
  EXPECT_EQ(s.last, "ACTIVE");
  EXPECT_EQ(s.line_char, "E");
  EXPECT_EQ(summary_.not_active, 5u);  // 2, 3, 4, 5 (its last HD row cancels it), 99
  EXPECT_EQ(summary_.no_name, 1u);     // 6
  EXPECT_EQ(summary_.stations, 1u);
}

// The row of identifier 8 stands between the two rows of 7, so replacement must work by identifier
// and not just between neighbours. `superseded` counts the row that was dropped.
TEST_F(UlsImport, LastEnRowOfAnIdentifierStands) {
  Files(En("7", "N2ABC", {{16, "1 OLD RD"}, {17, "OLDTOWN"}}) + En("8", "W2XY") +
            En("7", "N2ABC", {{16, "2 NEW ST"}, {17, "NEWTOWN"}}),
        Hd("7", "N2ABC", "A") + Hd("8", "W2XY", "A"), "");
  ASSERT_TRUE(Run());
  EXPECT_EQ(stations_.at("N2ABC").street, "2 NEW ST");
  EXPECT_EQ(stations_.at("N2ABC").city, "NEWTOWN");
  EXPECT_EQ(summary_.superseded, 1u);
  EXPECT_EQ(stations_.at("W2XY").line_char, "");  // no AM row
}

// The entity name in field 8 is not used, as this individual has a last name of his own. The
// expiry 03/15/2032 is split into the month 03 and the year 2032, and the day is dropped. The ZIP
// code keeps its first five digits.
TEST_F(UlsImport, FillsEveryFieldOfAnIndividual) {
  Files(En("10", "kb5abc",
           {{8, "SMITH, JOHN Q"},
            {9, "JOHN"},
            {10, "Q"},
            {11, "SMITH"},
            {12, "JR"},
            {16, "123 MAIN STREET APARTMENT 4B AND THEN SOME"},
            {17, "OKLAHOMA CITY"},
            {18, "OK"},
            {19, "731021234"},
            {20, "99"}}),
        Hd("10", "KB5ABC", "A", "03/15/2032"), Am("10", "KB5ABC", "G"));
  ASSERT_TRUE(Run());
  const Station& s = stations_.at("KB5ABC");  // upper-cased
  EXPECT_EQ(s.first, "JOHN");
  EXPECT_EQ(s.middle, "Q");
  EXPECT_EQ(s.last, "SMITH");
  EXPECT_EQ(s.suffix, "JR");
  // The cut falls between words: these are 28 characters, and the next word, AND, would make it
  // 32.
  EXPECT_EQ(s.street, "123 MAIN STREET APARTMENT 4B");  // fitted to the label, PO box unused
  EXPECT_EQ(s.city, "OKLAHOMA CITY");
  EXPECT_EQ(s.state, "OK");
  EXPECT_EQ(s.zip, "73102");
  EXPECT_EQ(s.line_char, "G");
  EXPECT_EQ(s.line_pair, "03");
  EXPECT_EQ(s.line_code, "2032");
}

// Applicant type B takes the entity name even though first and last names are filled in. A street
// of blanks counts as empty, so AA4BB, which has no PO box either, gets no street.
TEST_F(UlsImport, ClubsPoBoxesAndOddExpiries) {
  Files(
      En("20", "W6CLB",
         {{8, "SILICON VALLEY AMATEUR RADIO CLUB"}, {9, "JANE"}, {11, "TRUSTEE"}, {20, "4711"}, {24, "B"}}) +
          En("21", "AA4BB", {{8, "RACES GROUP OF ADAMS"}, {24, "R"}, {16, "  "}}) + En("22", "W1AB", {{11, "NOBOX"}}),
      Hd("20", "W6CLB", "A", "12/01/2030") + Hd("21", "AA4BB", "A", "2030-12-01") + Hd("22", "W1AB", "A", "13/01/2030"),
      Am("20", "W6CLB", ""));
  ASSERT_TRUE(Run());
  const Station& club = stations_.at("W6CLB");
  EXPECT_EQ(club.last, "SILICON VALLEY ARC");
  EXPECT_EQ(club.first + club.middle + club.suffix, "");
  EXPECT_EQ(club.street, "PO BOX 4711");
  EXPECT_EQ(club.line_char, "");
  EXPECT_EQ(club.line_pair + "/" + club.line_code, "12/2030");
  // No last name: the entity name stands in.
  EXPECT_EQ(stations_.at("AA4BB").last, "RACES GROUP OF ADAMS");
  EXPECT_EQ(stations_.at("AA4BB").street, "");
  // An expiry that is not month/day/year leaves both parts empty but does not cost the station its
  // place. The same holds for W1AB below, whose month is 13.
  EXPECT_EQ(stations_.at("AA4BB").line_pair + stations_.at("AA4BB").line_code, "");
  EXPECT_EQ(stations_.at("W1AB").line_pair + stations_.at("W1AB").line_code, "");
}

// In EN, the '|' in the last name makes 31 fields that cannot be folded back, 20 fields are too
// few, and x3 is no identifier. In HD, ten fields are enough, while nine with an empty last one
// are not. AM rows of 17 and 19 fields are both refused. A row with a bad identifier is counted
// apart from those with bad fields.
TEST_F(UlsImport, SkipsAndCountsRowsOfTheWrongShape) {
  Files(
      En("30", "K1GD") + En("31", "K1BAR", {{11, "SM|ITH"}}) + En("32", "K1CUT", {}, 20) + En("x3", "K1NID") + "\n\r\n",
      Hd("30", "K1GD", "A") + Hd("31", "K1BAR", "A") + Hd("32", "K1CUT", "A") +
          Hd("33", "K1OLD", "A", "01/01/2030", 10) + Hd("34", "K1SHT", "A", "", 9),
      Am("30", "K1GD", "E", 17) + Am("33", "K1OLD", "T", 19) + Am("", "K1X", "A"));
  ASSERT_TRUE(Run());
  EXPECT_EQ(summary_.rows[uls::kEn], 4u);  // empty lines are not rows
  EXPECT_EQ(summary_.bad_fields[uls::kEn], 2u);
  EXPECT_EQ(summary_.bad_id[uls::kEn], 1u);
  EXPECT_EQ(summary_.bad_fields[uls::kHd], 1u);
  EXPECT_EQ(summary_.bad_fields[uls::kAm], 2u);
  EXPECT_EQ(summary_.bad_id[uls::kAm], 1u);
  EXPECT_EQ(summary_.no_name, 3u);  // 31, 32, 33 are active without a usable EN row
  ASSERT_EQ(stations_.size(), 1u);
  EXPECT_EQ(stations_.at("K1GD").line_char, "");  // its AM row was skipped
}

// EN gets CR LF line ends while HD keeps plain LF, so one run reads both kinds.
TEST_F(UlsImport, ReadsCrLfLfAndAnUnendedLastLine) {
  std::string en = En("40", "K1A", {{11, "ONE"}}) + En("41", "K1B", {{11, "TWO"}}) + En("42", "K1C", {{11, "THREE"}});
  std::string crlf;
  for (char c : en) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Takes off the final LF and CR, so the row of K1C ends with the file.
  crlf.pop_back();
  crlf.pop_back();
  Files(crlf, Hd("40", "K1A", "A") + Hd("41", "K1B", "A") + Hd("42", "K1C", "A"), "");
  ASSERT_TRUE(Run());
  EXPECT_EQ(stations_.at("K1A").last, "ONE");
  EXPECT_EQ(stations_.at("K1C").last, "THREE");
  EXPECT_EQ(stations_.at("K1C").suffix, "");  // no CR left in the last field read
  EXPECT_EQ(summary_.bad_fields[uls::kEn], 0u);
}

// The six EN rows end as two stations, one duplicate and three unkeyable calls. The call is taken
// from EN, not HD: identifier 55 is refused although its HD row says K1A. Blanks and quotes around
// W1Q are removed first. Of the two holders of K1DUP, identifier 52 is kept, which comes later in
// EN but earlier in HD.
TEST_F(UlsImport, ReportsUnkeyableCallsAndKeepsOneHolderOfACall) {
  Files(En("50", "KAB1CD") + En("51", "K1DUP", {{11, "OLDER"}}) + En("52", "k1dup", {{11, "NEWER"}}) +
            En("53", "K1\xC9") + En("54", " \"W1Q\" ") + En("55", "K1ABCDEFGHIJKLMNOPQ"),
        Hd("52", "K1DUP", "A") + Hd("51", "K1DUP", "A") + Hd("50", "KAB1CD", "A") + Hd("53", "K1E", "A") +
            Hd("54", "W1Q", "A") + Hd("55", "K1A", "A"),
        "");
  ASSERT_TRUE(Run());
  ASSERT_EQ(stations_.size(), 2u);
  EXPECT_EQ(stations_.at("K1DUP").last, "NEWER");
  EXPECT_EQ(stations_.count("W1Q"), 1u);
  EXPECT_EQ(summary_.duplicates, 1u);
  EXPECT_EQ(summary_.unkeyable, 3u);
  // The warning shows the call cleaned: the byte \xC9 prints as E, yet it still makes the call
  // unkeyable. A long call is cut to 16 characters and "..." is added.
  EXPECT_EQ(warnings_,
            "mkcalldb: call \"KAB1CD\" (identifier 50) cannot be keyed: skipped\n"
            "mkcalldb: call \"K1E\" (identifier 53) cannot be keyed: skipped\n"
            "mkcalldb: call \"K1ABCDEFGHIJKLMN...\" (identifier 55) cannot be keyed: skipped\n");
}

TEST_F(UlsImport, RowsAcrossBufferBoundsAndAnOverlongLine) {
  // Gives each `i` a call of its own: the last digit of `i` becomes the numeral, and `i / 10` is
  // written in base 26 with the lowest place first. For 11999 that is 9, then 1199 as D, U, B:
  // K9DUB. Three letters allow 17576 values, well above the 1199 needed.
  auto call_of = [](int i) {
    std::string call = "K";
    call += static_cast<char>('0' + i % 10);
    for (int n = i / 10, k = 0; k < 3; ++k, n /= 26) call += static_cast<char>('A' + n % 26);
    return call;
  };
  std::string en, hd;
  for (int i = 0; i < 12000; ++i) {
    std::string id = std::to_string(100000 + i), call = call_of(i);
    en += En(id, call, {{8, std::string(200, 'N')}, {11, "LAST" + id}});
    hd += Hd(id, call, "A");
    // A line of 3 MiB with only two fields, put among good rows. It must count as one bad row, and
    // the rows after it must still be read whole.
    if (i == 5000) en += "EN|" + std::string(3 << 20, 'X') + "\n";
  }
  Files(en, hd, "");
  ASSERT_TRUE(Run());
  EXPECT_EQ(summary_.stations, 12000u);
  EXPECT_EQ(summary_.bad_fields[uls::kEn], 1u);
  EXPECT_EQ(stations_.at(call_of(11999)).last, "LAST111999");
}

// The three names differ in their case, so on a file system that tells case apart they can be
// found only by comparing without regard to it.
TEST_F(UlsImport, MatchesFileNamesWhateverTheirCase) {
  Write("en.DAT", En("60", "W1AW", {{11, "HQ"}}));
  Write("Hd.dat", Hd("60", "W1AW", "A"));
  Write("am.dat", Am("60", "W1AW", "E"));
  ASSERT_TRUE(Run()) << error_;
  EXPECT_EQ(stations_.at("W1AW").line_char, "E");
}

// The two files present would make a valid station, but nothing may be delivered when the third is
// missing.
TEST_F(UlsImport, MissingFileIsAnError) {
  Write("EN.dat", En("60", "W1AW"));
  Write("HD.dat", Hd("60", "W1AW", "A"));
  EXPECT_FALSE(Run());
  EXPECT_NE(error_.find("AM.dat"), std::string::npos) << error_;
  EXPECT_TRUE(stations_.empty());
}

TEST_F(UlsImport, ProgressGoesOnlyWhereAsked) {
  Files(En("60", "W1AW"), Hd("60", "W1AW", "A"), Am("60", "W1AW", "E"));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Nobody reads the pipe until Run returns, so the progress text must fit into the pipe's buffer.
  // The tables are kept to one row each.
  ASSERT_TRUE(Run(fds[1]));
  // With the last write end closed, the read below meets the end of the pipe instead of blocking
  // if nothing was written.
  close(fds[1]);
  char buf[4096];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  std::string shown(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_NE(shown.find("reading EN.dat 100%"), std::string::npos) << shown;
  // The last four characters are CR, ESC, '[' and 'K': back to the start of the line, then erase
  // it.
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");  // the line is cleared at the end
}

// Counters left at zero, such as `superseded` and `duplicates`, must produce no line. A count of 1
// takes the singular, as in "1 AM.dat row". The numbers are only printed, so they need not add up.
TEST(UlsSummary, TellsRowsStationsAndEveryReasonForASkip) {
  uls::Summary s;
  s.rows[uls::kEn] = 10;
  s.rows[uls::kHd] = 8;
  s.rows[uls::kAm] = 1;
  s.bad_fields[uls::kEn] = 2;
  s.not_active = 3;
  s.unkeyable = 1;
  s.stations = 4;
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  // The default plan names no dump, so the text starts at the rows read.
  uls::PrintSummary(f, uls::Plan{}, s);
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  EXPECT_EQ(text,
            "read 10 EN.dat rows, 8 HD.dat rows, 1 AM.dat row\n"
            "wrote 4 stations\n"
            "skipped 2 EN.dat rows with a wrong field count or cut short\n"
            "skipped 3 EN.dat rows without an active licence\n"
            "skipped 1 station whose call cannot be keyed\n");
}

}  // namespace
