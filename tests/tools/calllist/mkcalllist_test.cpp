// mkcalllist run as the real executable on real files: the call list, the
// log marked from the labels, byte for byte, what it tells, and what it
// refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/printrecord.h"
#include "tests/support/casename.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/labelblocks.h"
#include "tests/support/pdf.h"
#include "tests/support/scratch.h"
#include "tools/calldb/generator.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildResult;
using testsupport::ReadFile;
using testsupport::RunChild;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// CALLLIST_DATA is a macro from the build and must expand to the path of the fixture folder,
// without a trailing slash, because Fixture and the --cty argument each add their own "/name".
const std::string kData = CALLLIST_DATA;
// Handed to mkcalllist through env, it fixes the day the mark step writes, so expected logs can be
// spelled out byte for byte with 20240301. A run whose marked log is compared with dated contacts
// needs this or another fixed value; runs without it are checked by status, messages or files left
// unchanged.
constexpr const char* kMarch1 = "SOURCE_DATE_EPOCH=1709294400";  // 2024-03-01 12:00 UTC
// This text and the next stand after the tab in the --missing file and again after "without a
// label: CALL: " in the messages, so a change of wording in the program has to be followed here
// once for both places.
constexpr const char* kNotFound = "no label: not found, database unreadable, or not searched";
constexpr const char* kCannotHold = "a call the US callbook cannot hold";

// mkcalllist in `dir` with the environment additions `env`.
ChildResult Mkcalllist(const ScratchDir& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}) {
  // env takes the leading NAME=value words as additions to the environment and the first word
  // without "=" as the program to run. The additions therefore have to come before
  // MKCALLLIST_PATH; placed after it they would reach mkcalllist as arguments. With no additions
  // env simply starts the program.
  std::vector<std::string> argv{"/usr/bin/env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(MKCALLLIST_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(argv, dir.path());
}

std::string Fixture(const std::string& name) { return ReadFile(kData + "/" + name); }

// The CALL length is counted, but QSL_SENT has a fixed length of 1, so `sent` must be one
// character or empty. Contact("K0AAA", "R") gives <CALL:5>K0AAA, the date, band and mode,
// <QSL_SENT:1>R and <EOR>. An empty `sent` leaves the field out. `more` goes just before <EOR>,
// where the mark step adds its fields, so the same function builds both a log and its expected
// marked form.
std::string Contact(const std::string& call, const std::string& sent, const std::string& more = "") {
  return "<CALL:" + std::to_string(call.size()) + ">" + call + "<QSO_DATE:8>20240301<BAND:3>20M<MODE:3>SSB" +
         (sent.empty() ? "" : "<QSL_SENT:1>" + sent) + more + "<EOR>\n";
}

// The route the mark step writes on a contact whose address label was
// printed.
const std::string kDirect = "<QSL_SENT_VIA:1>D";

// A label block as the label program writes it: the double-width heading or
// (plain) the "* * CALL * *" one; no address is the callbook's "improper
// format" answer.
std::string Block(const std::string& call, bool plain = false, bool address = true) {
  // Either form comes to six lines ending CR LF: the heading, three address lines and two blank
  // ones. Without an address the three lines are blank but still there, so the next heading falls
  // in the same place. The hex escape ends at the "*", which is no hex digit.
  const std::string heading = plain ? "* * " + call + " * *" : "\x0E* " + call + " *";
  const std::string lines = address ? "ADA C ABERNATHY\r\n1 MAPLE ST\r\nSPRINGDALE, OH 00000\r\n" : "\r\n\r\n\r\n";
  return heading + "\r\n" + lines + "\r\n\r\n";
}

// The call fields of a call list, in order.
std::vector<std::string> Calls(const std::string& list) {
  // In 1$K0AAA$2024-03-01$20M$SSB$ the first "$" is at 1 and the next at 7, so five characters
  // from 2 are taken: K0AAA. Each line must hold two "$" and end CR LF, the last one too, because
  // the step to the next line adds 2 to the place where CR LF was found.
  std::vector<std::string> calls;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find("\r\n", at);
    const std::size_t first = list.find('$', at);
    calls.push_back(list.substr(first + 1, list.find('$', first + 1) - first - 1));
    at = end + 2;
  }
  return calls;
}

// Counts occurrences that do not overlap, since the search goes on behind each one found. `what`
// must not be empty: its length is what moves the search forward.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// Counts what lies directly in the scratch folder, a subfolder as one entry whatever it holds.
// Tests compare the number with the files they expect, which also shows up a temporary file with
// an unpredictable name.
std::size_t Entries(const ScratchDir& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

// Every line built by RecordLine carries this one time, so in these tests only the order of the
// lines can tell which print is the last. It is also the time the messages must repeat behind
// "printed to labels.prn at".
constexpr const char* kRecordTime = "2024-03-01T12:00:00Z";

// A line of the print record: the fields joined by tabs, ending CR LF.
std::string RecordLine(const std::vector<std::string>& fields) {
  // RecordLine({"erase", "LABRIX.LBL"}) gives the time, a tab, erase, a tab, LABRIX.LBL and CR LF.
  // The time is put in front here, so callers pass only the fields from the kind of event onwards.
  std::string line = kRecordTime;
  for (const std::string& field : fields) line += "\t" + field;
  return line + "\r\n";
}

// The digest of the first `blocks` blocks of a label file's bytes, as the
// print record holds it.
std::string Digest(const std::string& labels, std::int64_t blocks) {
  // The digest covers only the leading blocks asked for, so the record of a print run that ended
  // early is made from the whole label file and the number of blocks that came out. The cast only
  // changes how the bytes are viewed; nothing is copied.
  return dos::DigestBlocks(reinterpret_cast<const unsigned char*>(labels.data()), labels.size(), blocks).hex;
}

// The record lines of a search of a real disc that wrote every block of
// the label file `labels`, named `name`, and of a print run of its first
// `printed` blocks (all by default).
std::string SearchedAndPrinted(const std::string& name, const std::string& labels, std::int64_t printed = -1) {
  // A limit of -1 takes in every block, and here only the resulting count is used. The lines then
  // follow a real run: erase, search, print. The erase has to come first, because one after the
  // search takes away the blocks' origin. For eight blocks and `printed` 5 the search line still
  // covers 1 to 8, while the print line holds 5 and the digest of those five.
  const std::int64_t blocks =
      dos::DigestBlocks(reinterpret_cast<const unsigned char*>(labels.data()), labels.size(), -1).blocks;
  if (printed < 0) printed = blocks;
  return RecordLine({"erase", name}) + RecordLine({"search", name, "1", std::to_string(blocks), "real"}) +
         RecordLine({"print", name, "labels.prn", std::to_string(printed), Digest(labels, printed)});
}

// The label file at `path` recorded as searched and printed whole in the
// LABRIX.PRT beside it.
void Printed(const fs::path& path) {
  // Call this after the label file has its final bytes: the block count and the digest are taken
  // from what is on disk now. The record is written anew, so lines put there earlier are lost, and
  // it names the file in the spelling of `path`, such as labrix.lbl.
  WriteFile(path.parent_path() / "LABRIX.PRT", SearchedAndPrinted(path.filename().string(), ReadFile(path.string())));
}

// What the mark step tells of a label file printed whole by Printed.
std::string PrintedLine(const std::string& name, std::size_t blocks) {
  // Only the word "block" follows the number: one block reads "1 of 1 block printed", eight read
  // "8 of 8 blocks printed". The time is the one RecordLine put into the record.
  return "mkcalllist: " + name + ": " + std::to_string(blocks) + " of " + std::to_string(blocks) +
         (blocks == 1 ? " block" : " blocks") + " printed to labels.prn at " + kRecordTime + "\n";
}

// The fixture log's mailing up to the labels: its call list, and a label
// file with blocks in both heading styles, an "improper format" block, a
// block of a station not on the list, and no block for KB0AAA/P or NA0AAA.
void ListAndLabel(const ScratchDir& dir) {
  // The order matters: the list is made first and the labels after it, since labels older than
  // their list are refused, and the record last, since it is taken from the labels' bytes. A
  // failed ASSERT here leaves only this helper, and the calling test goes on.
  WriteFile(dir / "log.adi", Fixture("fixture.adi"));
  const ChildResult r = Mkcalllist(dir, {"log.adi"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The blocks are numbered as they stand: 1 K0AAA, 2 N0AAA, 3 AA0AAA without an address, 4
  // KA0AAA/KH6, 5 VE3/KC0AAA, 6 W9XYZ, 7 KD0AAA, 8 K0AAB. The print record test counts on these
  // numbers, so a block added or moved changes its expected results.
  WriteFile(dir / "LABRIX.LBL", Block("K0AAA") + Block("N0AAA", true) + Block("AA0AAA", false, false) +
                                    Block("KA0AAA/KH6") + Block("VE3/KC0AAA") + Block("W9XYZ") + Block("KD0AAA") +
                                    Block("K0AAB"));
  Printed(dir / "LABRIX.LBL");
}

// The counts have to add up: 17 contacts less 2 not owed a card are the 15 chosen, and 15 less 3
// repeats, 1 without a call and 2 the callbook cannot hold are the 9 lines. All of it is told on
// the error stream; standard output stays empty.
TEST(MkcalllistTest, TurnsTheFixtureLogIntoTheCallList) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Fixture("fixture.adi"));
  const ChildResult r = Mkcalllist(dir, {"log.adi"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
  EXPECT_EQ(r.err,
            "mkcalllist: log.adi: 17 contacts read, 15 chosen, 9 lines written to TOLV.LBL\n"
            "mkcalllist: left out: 2 not owed a card, 3 repeating a station already written, 1 without a call, "
            "2 with a call the US callbook cannot hold, 0 damaged\n"
            "mkcalllist: 1 contact has a QSL_VIA that names no call the label program can look up (BURO, DIRECT, "
            "a manager outside the US): the card goes to the station worked\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(dir / "log.adi"), Fixture("fixture.adi"));
}

// Of the 15 chosen contacts 12 belong to stations with a line. AA0AAA, KB0AAA/P and NA0AAA have no
// usable block, which leaves 9 contacts for 6 stations: a repeated contact is marked along with
// its station. The 5 without a label are those three and the two calls the callbook cannot hold;
// the contact without a call is in neither count.
TEST(MkcalllistTest, MarksOnlyTheContactsWhoseStationGotALabelAndNamesTheRest) {
  ScratchDir dir;
  ListAndLabel(dir);
  const ChildResult r =
      Mkcalllist(dir, {"log.adi", "--mark-sent", "marked.adi", "--missing", "missing.txt"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "marked.adi"), Fixture("fixture-marked.adi"));
  const std::vector<std::pair<std::string, std::string>> missing = {{"AA0AAA", kNotFound},
                                                                    {"KB0AAA/P", kNotFound},
                                                                    {"NA0AAA", kNotFound},
                                                                    {"G4ABC", kCannotHold},
                                                                    {"W0ABCD", kCannotHold}};
  // The file and the messages are built from the same pairs, so they must name the same stations
  // for the same reasons and in the same order. The file separates call and reason by a tab, the
  // message by a colon and a blank.
  std::string file, told;
  for (const auto& [call, why] : missing) {
    file += call + "\t" + why + "\n";
    told += "mkcalllist: without a label: " + call + ": " + why + "\n";
  }
  EXPECT_EQ(ReadFile(dir / "missing.txt"), file);
  EXPECT_EQ(r.err, PrintedLine("LABRIX.LBL", 8) + told +
                       "mkcalllist: marked.adi: 9 contacts marked sent on 20240301; 6 stations printed, 5 without a "
                       "label\n");
  EXPECT_EQ(ReadFile(dir / "log.adi"), Fixture("fixture.adi"));
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
  // The six are log.adi, TOLV.LBL, LABRIX.LBL and LABRIX.PRT from ListAndLabel, and the two
  // outputs marked.adi and missing.txt.
  EXPECT_EQ(Entries(dir), 6u) << "a temporary file left";
}

// 1704153599 is 23:59:59 UTC on 2024-01-01, the last second of that day. Any zone east of UTC
// already has 2 January, so a date taken from local time there would come out as 20240102 and fail
// the comparison.
TEST(MkcalllistTest, MarkSentTakesTodayInUtc) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  ASSERT_EQ(Mkcalllist(dir, {"log.adi"}).status, 0);
  WriteFile(dir / "LABRIX.LBL", Block("K0AAA"));
  Printed(dir / "LABRIX.LBL");
  ASSERT_EQ(Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"}, {"SOURCE_DATE_EPOCH=1704153599"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "out.adi"), Contact("K0AAA", "Y", "<QSL_SDATE:8>20240101" + kDirect));
  // A value that is not a number is refused as a usage error, status 2, with the variable named,
  // instead of falling back to the clock and writing an unexpected date into the log.
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"}, {"SOURCE_DATE_EPOCH=tomorrow"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("SOURCE_DATE_EPOCH"), std::string::npos) << r.err;
}

TEST(MkcalllistTest, TheMarkStepTakesTheLabelFileNamedAndTheCallListBesideIt) {
  ScratchDir dir;
  // A call holding a tab and an escape sequence that clears a terminal. Its record must pass into
  // the marked log byte for byte, while the message shows each of the two control bytes as "?", so
  // neither the line layout nor the terminal is disturbed.
  const std::string dx = Contact("DL\t1\x1b[2J", "R");
  WriteFile(dir / "log.adi", Contact("K0AAA", "R") + Contact("N0AAA", "R") + dx);
  fs::create_directory(dir / "Run");
  ASSERT_EQ(Mkcalllist(dir, {"log.adi", "-o", "Run/tolv.lbl"}).status, 0);
  WriteFile(dir / "Run/labrix.lbl", Block("N0AAA", true));
  Printed(dir / "Run/labrix.lbl");
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi", "--labels", "Run/LABRIX.LBL"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out.adi"),
            Contact("K0AAA", "R") + Contact("N0AAA", "Y", "<QSL_SDATE:8>20240301" + kDirect) + dx);
  EXPECT_NE(r.err.find("without a label: K0AAA: "), std::string::npos) << r.err;
  // A call is named on a line of its own, in printable bytes.
  EXPECT_NE(r.err.find("without a label: DL?1?[2J: "), std::string::npos) << r.err;
}

// An empty label file is a valid result of a search that found nothing, so the step succeeds even
// though LABRIX.PRT still describes the eight earlier blocks. The 11 stations are the 9 lines of
// the list and the 2 calls the callbook cannot hold, and the output is an exact copy of the log.
TEST(MkcalllistTest, AnEmptyLabelFileNewerThanTheListMarksNothingAndNamesEveryStation) {
  ScratchDir dir;
  ListAndLabel(dir);
  WriteFile(dir / "LABRIX.LBL", "");
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi", "--missing", "missing.txt"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out.adi"), Fixture("fixture.adi"));
  EXPECT_EQ(Count(ReadFile(dir / "missing.txt"), "\n"), 11u);
  EXPECT_NE(r.err.find("0 contacts marked sent on 20240301; 0 stations printed, 11 without a label"), std::string::npos)
      << r.err;
}

// The fixture's label file against print records: which of its eight blocks
// count as printed, and when the step is refused. Its stations' blocks are
// 1, 2, 4, 5, 7 and 8; block 3 has no address and block 6 is of a station
// not on the list.
TEST(MkcalllistTest, ThePrintRecordSaysWhichLabelsWerePrinted) {
  ScratchDir fixture;
  ListAndLabel(fixture);
  // The digests in the cases are made from these bytes. Each case calls ListAndLabel again in a
  // folder of its own, which writes the same blocks, so the digests still go with the file.
  const std::string labels = ReadFile(fixture / "LABRIX.LBL");
  // `first` is the number of the first block the search wrote and `count` how many followed on
  // from there: ("7", "2") covers blocks 7 and 8. `disc` says whether the stations came from the
  // real or the sample disc.
  const auto search = [](const char* first, const char* count, const char* disc) {
    return RecordLine({"search", "LABRIX.LBL", first, count, disc});
  };
  // The digest is always that of the first `blocks` blocks of the fixture's labels. With another
  // `name` the line describes the same bytes printed under a different file name.
  const auto print = [&](std::int64_t blocks, const std::string& name = "LABRIX.LBL") {
    return RecordLine({"print", name, "labels.prn", std::to_string(blocks), Digest(labels, blocks)});
  };
  const std::string erase = RecordLine({"erase", "LABRIX.LBL"});
  // A print under the right name but of two different blocks. Only its digest gives it away, so it
  // shows that the name alone does not make a print count.
  const std::string other =
      RecordLine({"print", "LABRIX.LBL", "labels.prn", "2", Digest(Block("W1AW") + Block("K1A"), 2)});
  const std::string all = "; 6 stations printed, 5 without a label\n";
  struct Case {
    // Shown with a failure, since several cases run with the same command line and differ only in
    // their record.
    const char* what;
    std::string record;  // none when "-"
    std::vector<std::string> options;
    // Besides the exit status this decides whether the outputs may exist: with 0 both must be
    // there, with anything else neither.
    int status;
    // Each text must occur somewhere in the messages; what else is told is not checked. A case can
    // therefore name just the counts or the one line it is about.
    std::vector<std::string> told;
  };
  // After five printed blocks the stations in 1, 2, 4 and 5 count and those in 7 and 8 do not: 4
  // printed, 2 not. When a print of 3 follows one of 8, the last one decides and only blocks 1 and
  // 2 count. In the damaged record one line is cut after 30 characters and another has the year
  // 20x4; had that last line counted, the result would be 3 blocks, not 8.
  const Case cases[] = {
      {"a print run that ended after five blocks",
       search("1", "8", "real") + print(5),
       {},
       0,
       {"mkcalllist: LABRIX.LBL: 5 of 8 blocks printed to labels.prn at 2024-03-01T12:00:00Z\n",
        "mkcalllist: not marked: KD0AAA: labelled but not printed\n",
        "; 4 stations printed, 2 labelled but not printed, 5 without a label\n"}},
      {"the last print of the file counts",
       search("1", "8", "real") + print(8) + print(3),
       {},
       0,
       {"; 2 stations printed, 4 labelled but not printed, 5 without a label\n"}},
      {"prints of other bytes, of another file and a damaged line are passed over",
       search("1", "8", "real") + print(8) + other + print(8, "labrix.lbl").substr(0, 30) + "\r\n" +
           print(8, "labrix.lbl") + print(3).replace(0, 4, "20x4"),
       {},
       0,
       {"8 of 8 blocks printed", all}},
      {"no record",
       "-",
       {},
       5,
       {"mkcalllist: no print of the labels in LABRIX.LBL is recorded in LABRIX.PRT, which does not exist (labels "
        "printed by other means are marked with --printed-elsewhere); nothing written\n"}},
      {"no print of these labels",
       search("1", "8", "real") + other,
       {},
       5,
       {"mkcalllist: no print of the labels in LABRIX.LBL is recorded in LABRIX.PRT (labels printed by other means "
        "are marked with --printed-elsewhere); nothing written\n"}},
      {"the sample disc",
       search("1", "8", "sample") + print(8),
       {},
       5,
       {"mkcalllist: LABRIX.LBL: 6 labels to be marked came from a search of the sample disc, whose stations are "
        "fictional (the first: K0AAA, block 1)\n",
        "mkcalllist: a label marks a contact sent only when a search of a callbook disc made from real station data "
        "wrote it (mkcalldb DISC --uls or --csv); nothing written\n",
        "the steps go in this order:\n"}},
      {"the sample disc for a block of no station",
       search("1", "5", "real") + search("6", "1", "sample") + search("7", "2", "real") + print(8),
       {},
       0,
       {all}},
      {"blocks no search wrote",
       search("1", "4", "real") + print(8),
       {},
       5,
       {"mkcalllist: LABRIX.LBL: 3 labels to be marked came from no search recorded in LABRIX.PRT (the first: "
        "VE3/KC0AAA, block 5)\n"}},
      {"a real search after the sample's erase",
       search("1", "8", "sample") + erase + search("1", "8", "real") + print(8),
       {},
       0,
       {all}},
      {"an erase after the search",
       search("1", "8", "real") + print(8) + erase,
       {},
       5,
       {"6 labels to be marked came from no search recorded in LABRIX.PRT (the first: K0AAA, block 1)"}},
      {"printed elsewhere",
       search("1", "8", "real"),
       {"--printed-elsewhere"},
       0,
       {"mkcalllist: LABRIX.LBL: 8 blocks, printed by other means (--printed-elsewhere)\n",
        "; 6 stations printed elsewhere, 5 without a label\n"}},
      {"printed elsewhere from the sample disc",
       search("1", "8", "sample"),
       {"--printed-elsewhere"},
       5,
       {"6 labels to be marked came from a search of the sample disc"}},
      {"printed elsewhere with no record",
       "-",
       {"--printed-elsewhere"},
       5,
       {"6 labels to be marked came from no search recorded in LABRIX.PRT"}},
  };
  // Where the blocks came from matters only for those about to mark a contact. Block 6, W9XYZ, is
  // on no list, so the sample disc as its origin does no harm. A search of blocks 1 to 4 leaves 5,
  // 7 and 8 without an origin: three labels, the first being block 5. --printed-elsewhere stands
  // in for the print line only; the search is still required.
  for (const Case& c : cases) {
    ScratchDir dir;
    ListAndLabel(dir);
    // ListAndLabel has already recorded a complete search and print. That record must go first, or
    // the case with "-" would still find one.
    fs::remove(dir / "LABRIX.PRT");
    if (c.record != "-") WriteFile(dir / "LABRIX.PRT", c.record);
    std::vector<std::string> args = {"log.adi", "--mark-sent", "out.adi", "--missing", "missing.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(testsupport::CommandLine(args));
    const ChildResult r = Mkcalllist(dir, args, {kMarch1});
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    for (const std::string& told : c.told) EXPECT_NE(r.err.find(told), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(fs::exists(dir / "out.adi"), c.status == 0) << c.what;
    EXPECT_EQ(fs::exists(dir / "missing.txt"), c.status == 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "log.adi"), Fixture("fixture.adi")) << c.what;
    EXPECT_EQ(ReadFile(dir / "LABRIX.LBL"), labels) << c.what;
  }
  // A record that is not a file.
  ScratchDir dir;
  // The folder is named in lower case: the record is looked for whatever its case, and a folder in
  // its place is refused as such instead of being taken for a missing record.
  ListAndLabel(dir);
  fs::remove(dir / "LABRIX.PRT");
  fs::create_directory(dir / "labrix.prt");
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("mkcalllist: the print record labrix.prt: is a folder; nothing written\n"), std::string::npos)
      << r.err;
}

TEST(MkcalllistTest, RefusesLabelsThatDoNotGoWithTheLog) {
  struct Case {
    const char* what;
    // Run after ListAndLabel has made a set that would be accepted, so each case breaks one thing.
    // The lambdas capture nothing, which lets them convert to this plain function pointer.
    void (*spoil)(const ScratchDir&);
    const char* message;
  };
  // The list made with --all has 11 lines where the mark step without --all expects 9. The
  // hand-changed list loses its first 29 bytes, the length of a line such as
  // 1$K0AAA$2024-03-01$20M$SSB$ with its CR LF. In both cases the step works out the list again
  // from the log and its own options and compares.
  const Case cases[] = {
      {"no label file", [](const ScratchDir& d) { fs::remove(d / "LABRIX.LBL"); },
       "the label file LABRIX.LBL: No such file or directory; nothing written"},
      {"a folder as the label file",
       [](const ScratchDir& d) {
         fs::remove(d / "LABRIX.LBL");
         fs::create_directory(d / "labrix.lbl");
       },
       "the label file labrix.lbl: is a folder; nothing written"},
      {"no call list", [](const ScratchDir& d) { fs::remove(d / "TOLV.LBL"); },
       "the call list TOLV.LBL: No such file or directory; nothing written"},
      {"the list of other options",
       [](const ScratchDir& d) {
         ASSERT_EQ(Mkcalllist(d, {"log.adi", "--all"}).status, 0);
       },
       "TOLV.LBL is not the call list that log.adi and these options give now; nothing written"},
      {"a list changed by hand",
       [](const ScratchDir& d) { WriteFile(d / "TOLV.LBL", ReadFile(d / "TOLV.LBL").substr(29)); },
       "TOLV.LBL is not the call list that log.adi and these options give now; nothing written"},
      {"labels older than the list",
       [](const ScratchDir& d) {
         // UTIME_OMIT leaves the access time alone; the second entry sets the time of change to
         // 1000000000, a moment in September 2001. That is older than any list the test has just
         // written, however coarse the file system's clock.
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, (d / "LABRIX.LBL").c_str(), times, 0), 0);
       },
       "the label file LABRIX.LBL is older than its call list TOLV.LBL; nothing written"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ListAndLabel(dir);
    c.spoil(dir);
    const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi", "--missing", "missing.txt"});
    EXPECT_EQ(r.status, 5) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    // Each refusal ends with the whole procedure, filled in with the user's own log and output
    // names, so the commands can be copied as they stand.
    EXPECT_NE(r.err.find("the steps go in this order:\n"
                         "  1. list:  mkcalllist log.adi\n"
                         "  2. print: labrix DISC, then S and P\n"
                         "  3. mark:  mkcalllist log.adi --mark-sent out.adi\n"),
              std::string::npos)
        << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.adi")) << c.what;
    EXPECT_FALSE(fs::exists(dir / "missing.txt")) << c.what;
  }
  // The steps are given with the options and the folder of the labels.
  ScratchDir dir;
  // There is neither a list nor a folder "my run", so the step is refused and prints the
  // procedure. The options that choose contacts come back in both commands, the list is sent to
  // the labels' folder with -o, and names with a blank are quoted for the shell. In the print line
  // the folder is prose and stays unquoted.
  WriteFile(dir / "log.adi", Fixture("fixture.adi"));
  const ChildResult r = Mkcalllist(
      dir, {"log.adi", "--mark-sent", "o.adi", "--since", "20240110", "--labels", "my run/LABRIX.LBL", "--part", "1"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("  1. list:  mkcalllist log.adi --since 20240110 --part 1 -o 'my run/TOLV.LBL'\n"
                       "  2. print: labrix DISC in my run/, then S and P\n"
                       "  3. mark:  mkcalllist log.adi --since 20240110 --part 1 --mark-sent o.adi --labels "
                       "'my run/LABRIX.LBL'\n"),
            std::string::npos)
      << r.err;
  // A log named with a leading '-' is given so that the command reads it as a file.
  WriteFile(dir / "-log.adi", Fixture("fixture.adi"));
  const ChildResult dash = Mkcalllist(dir, {"--mark-sent", "o.adi", "--", "-log.adi"});
  EXPECT_EQ(dash.status, 5);
  EXPECT_NE(dash.err.find("  1. list:  mkcalllist ./-log.adi\n"), std::string::npos) << dash.err;
}

// With --all a station gets one line, for its first contact: N0AAA is there and N0AAA/M is not.
// From 20240113 on the earlier contact drops out and N0AAA/M takes the line instead. --since and
// --via narrow the choice together, --via takes any of its letters in either case, and a value may
// follow "=" or stand as the next argument.
TEST(MkcalllistTest, ChoosesByAllSinceAndVia) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{"--all"},
       {"K0AAA", "N0AAA", "W0AAA", "AA0AAA", "KA0AAA/KH6", "KB0AAA/P", "VE3/KC0AAA", "KD0AAA", "NA0AAA", "KA0AAB",
        "K0AAB"}},
      {{"--since", "20240113"}, {"NA0AAA", "K0AAA", "N0AAA/M", "K0AAB"}},
      {{"--since=20240113", "--via", "b"}, {"NA0AAA"}},
      {{"--via", "D,B"}, {"K0AAA", "N0AAA", "AA0AAA", "NA0AAA"}},
      {{"--all", "--via", "M"}, {"KD0AAA"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "log.adi", Fixture("fixture.adi"));
    std::vector<std::string> args{"log.adi"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testsupport::CommandLine(args));
    const ChildResult r = Mkcalllist(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Calls(ReadFile(dir / "TOLV.LBL")), c.calls);
  }
}

// What each choice takes by QSL_SENT, and that the mark step never changes a
// contact already sent, nor takes one to be ignored.
TEST(MkcalllistTest, AContactSentStaysAsItIsAndOneIgnoredIsNeverTaken) {
  ScratchDir dir;
  // The older date shows a rewrite: if the mark step touched this contact, 20190601 would turn
  // into 20240301.
  const std::string sent = Contact("K0AAF", "Y", "<QSL_SDATE:8>20190601");
  const std::string ignored = Contact("K0AAG", "I");
  // A lower-case y counts as sent too, and its case must survive in the marked log.
  const std::string sent_lower = Contact("K0AAH", "y");
  WriteFile(dir / "log.adi", Contact("K0AAA", "R") + Contact("K0AAB", "Q") + Contact("K0AAC", "N") +
                                 Contact("K0AAD", "") + Contact("K0AAE", "", "<QSL_SENT:0>") + sent + ignored +
                                 sent_lower);
  struct Choice {
    std::vector<std::string> options;
    std::vector<std::string> calls;
    const char* left_out;
  };
  const Choice chosen[] = {
      {{}, {"K0AAA", "K0AAB"}, "6 not owed a card"},
      {{"--unsent"}, {"K0AAA", "K0AAB", "K0AAC", "K0AAD", "K0AAE"}, "3 sent or ignored (QSL_SENT Y or I)"},
      {{"--all"}, {"K0AAA", "K0AAB", "K0AAC", "K0AAD", "K0AAE", "K0AAF", "K0AAH"}, "1 ignored (QSL_SENT I)"},
  };
  for (const Choice& c : chosen) {
    std::vector<std::string> args{"log.adi"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ChildResult r = Mkcalllist(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Calls(ReadFile(dir / "TOLV.LBL")), c.calls) << r.err;
    EXPECT_NE(r.err.find(std::string("mkcalllist: left out: ") + c.left_out + ", "), std::string::npos) << r.err;
  }
  // Every station gets a block, even K0AAG, whose contact is to be ignored and which is on no
  // list. A printed label alone must not get that contact marked.
  std::string labels;
  for (const char* call : {"K0AAA", "K0AAB", "K0AAC", "K0AAD", "K0AAE", "K0AAF", "K0AAG", "K0AAH"}) {
    labels += Block(call);
  }
  WriteFile(dir / "LABRIX.LBL", labels);
  Printed(dir / "LABRIX.LBL");
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--all", "--mark-sent", "out.adi"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string today = "<QSL_SDATE:8>20240301" + kDirect;
  // K0AAD has no QSL_SENT, so the field is added before the date. K0AAE has one of length 0, which
  // is replaced where it stands; as it was the last field, the result looks the same. The 5 marked
  // and the 2 already sent, K0AAF and K0AAH, make up the 7 stations printed.
  EXPECT_EQ(ReadFile(dir / "out.adi"), Contact("K0AAA", "Y", today) + Contact("K0AAB", "Y", today) +
                                           Contact("K0AAC", "Y", today) +
                                           Contact("K0AAD", "", "<QSL_SENT:1>Y" + today) +
                                           Contact("K0AAE", "", "<QSL_SENT:1>Y" + today) + sent + ignored + sent_lower);
  EXPECT_NE(r.err.find("mkcalllist: out.adi: 5 contacts marked sent on 20240301, 2 already sent; 7 stations "
                       "printed, 0 without a label\n"),
            std::string::npos)
      << r.err;
}

// Listing again after printing leaves the list as it is, its time too, so
// that the labels are still newer than their list.
TEST(MkcalllistTest, TheSameListAgainLeavesTheFileAsItIs) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  ASSERT_EQ(Mkcalllist(dir, {"log.adi"}).status, 0);
  // Both times are moved back to 2001 so that a second write would show: within one second a
  // rewritten file could otherwise carry the same whole-second time as before.
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "TOLV.LBL").c_str(), times, 0), 0);
  WriteFile(dir / "LABRIX.LBL", Block("K0AAA"));
  Printed(dir / "LABRIX.LBL");
  struct stat before;
  ASSERT_EQ(stat((dir / "TOLV.LBL").c_str(), &before), 0);
  ChildResult r = Mkcalllist(dir, {"log.adi"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 chosen, 1 line: TOLV.LBL already holds them and is left as it was\n"), std::string::npos)
      << r.err;
  struct stat after;
  ASSERT_EQ(stat((dir / "TOLV.LBL").c_str(), &after), 0);
  // The inode catches a list replaced by a new file under the same name, even one given the old
  // time; the time catches a list rewritten in place. Both must be unchanged for the file to count
  // as left alone.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // This is what the unchanged time is for: the labels are still newer than the list, so listing
  // again after printing does not block the mark step.
  r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Another list replaces it.
  WriteFile(dir / "log.adi", Contact("N0AAA", "R"));
  r = Mkcalllist(dir, {"log.adi"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 line written to TOLV.LBL"), std::string::npos) << r.err;
  EXPECT_EQ(Calls(ReadFile(dir / "TOLV.LBL")), std::vector<std::string>{"N0AAA"});
}

TEST(MkcalllistTest, ReplacesACallListNamedInAnotherCase) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  WriteFile(dir / "tolv.lbl", "1$OLD$\r\n");
  // Mode 0640 differs from the 0644 a new file gets under the common umask of 022, so finding it
  // afterwards shows that the replacement took over the old file's permissions.
  fs::permissions(dir / "tolv.lbl", fs::perms(0640));
  ASSERT_EQ(Mkcalllist(dir, {"log.adi"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "tolv.lbl"), "1$K0AAA$2024-03-01$20M$SSB$\r\n");
  EXPECT_FALSE(fs::exists(dir / "TOLV.LBL"));
  EXPECT_EQ(fs::status(dir / "tolv.lbl").permissions(), fs::perms(0640));
  // Named, in a folder: the same.
  WriteFile(dir / "tolv.lbl", "1$OLD$\r\n");
  ASSERT_EQ(Mkcalllist(dir, {"log.adi", "-o", "./TOLV.LBL"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "tolv.lbl"), "1$K0AAA$2024-03-01$20M$SSB$\r\n");
  EXPECT_FALSE(fs::exists(dir / "TOLV.LBL"));
}

// Nor does any other output, in whatever folder: another part's print
// record, call list or label file stays as it was.
TEST(MkcalllistTest, NoOutputReplacesTheLabelProgramsFilesInAnyFolder) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  ASSERT_EQ(Mkcalllist(dir, {"log.adi"}).status, 0);
  WriteFile(dir / "LABRIX.LBL", "");
  const char* const others[] = {"p3/LABRIX.PRT", "p3/tolv.lbl", "p3/Labrix.Lbl"};
  for (const char* other : others) WriteFile(dir / other, "kept\r\n");
  for (const char* other : others) {
    // The first element spells out its type because a bare braced list has none to deduce; the
    // others then convert to it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"log.adi", "--mark-sent", other},
                                                 {"log.adi", "--mark-sent", "o.adi", "--missing", other},
                                                 {"log.adi", "--qso-labels", other},
                                                 {"log.adi", "--bureau", other}}) {
      SCOPED_TRACE(testsupport::CommandLine(args));
      const ChildResult r = Mkcalllist(dir, args);
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(std::string(other) + " would replace the label program's "), std::string::npos) << r.err;
      EXPECT_EQ(ReadFile(dir / other), "kept\r\n");
    }
  }
  // o.adi was itself an acceptable name, but the --missing name beside it was not. One refused
  // output stops the other as well.
  EXPECT_FALSE(fs::exists(dir / "o.adi"));
}

// Every other name the user gives is a POSIX path, taken as written: a name
// or a folder in another case is another file, and what is there under the
// other spelling stays as it was.
TEST(MkcalllistTest, NamesGivenAreTakenAsWritten) {
  // The test needs a file system that tells upper from lower case: SENT.adi and Sent.adi have to
  // exist side by side.
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  const std::vector<std::pair<std::string, std::string>> kept = {{"SENT.adi", "sent before\n"},
                                                                 {"NOTES.txt", "my notes\n"}};
  for (const auto& [name, bytes] : kept) WriteFile(dir / name, bytes);
  fs::create_directory(dir / "Sub");
  // Only "Sub" exists, so "SUB" is a folder that is not there: status 4, an output that cannot be
  // written. The log under another case gives status 1 below, an input that cannot be read.
  const ChildResult elsewhere = Mkcalllist(dir, {"log.adi", "-o", "SUB/list.lbl"});
  EXPECT_EQ(elsewhere.status, 4) << elsewhere.err;
  EXPECT_TRUE(fs::is_empty(dir / "Sub"));
  EXPECT_EQ(Mkcalllist(dir, {"LOG.ADI"}).status, 1);
  ASSERT_EQ(Mkcalllist(dir, {"log.adi"}).status, 0);
  WriteFile(dir / "labrix.lbl", "");  // the label program's own: LABRIX.LBL whatever its case
  // Only the label program's own file is found under another case: labrix.lbl stands in for the
  // default LABRIX.LBL. It is empty, so K0AAA stays at R and is named in notes.txt.
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "Sent.adi", "--missing", "notes.txt"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "Sent.adi"), Contact("K0AAA", "R"));
  EXPECT_EQ(ReadFile(dir / "notes.txt"), std::string("K0AAA\t") + kNotFound + "\n");
  for (const auto& [name, bytes] : kept) EXPECT_EQ(ReadFile(dir / name), bytes) << name;
}

TEST(MkcalllistTest, TheCallListNeverReplacesTheLabelProgramsOtherFiles) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  // The first name is what -o is given, the second what the message must call it: the label
  // program's own spelling, whichever case or folder the user wrote.
  const std::pair<const char*, const char*> own[] = {{"labrix.lbl", "LABRIX.LBL"},
                                                     {"LABRIX.PRT", "LABRIX.PRT"},
                                                     {"Temp.Dat", "TEMP.DAT"},
                                                     {"sub/labrix.prt", "LABRIX.PRT"}};
  fs::create_directory(dir / "sub");
  for (const auto& [name, canonical] : own) {
    SCOPED_TRACE(name);
    WriteFile(dir / name, "kept\r\n");
    const ChildResult r = Mkcalllist(dir, {"log.adi", "-o", name});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("would replace the label program's " + std::string(canonical)), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / name), "kept\r\n");
  }
  // A refused -o must not make the program fall back to its default name either.
  EXPECT_FALSE(fs::exists(dir / "TOLV.LBL"));
}

TEST(MkcalllistTest, WhenNothingIsChosenSaysSoAndWritesNothing) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "") + Contact("N0AAA", "N"));
  WriteFile(dir / "TOLV.LBL", "1$OLD$\r\n");
  // There is no label file here, yet the status is 3 and not 5: whether any contact is chosen is
  // settled before the labels are looked at. The two contacts of the hint are the one without
  // QSL_SENT and the one with N.
  ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("mkcalllist: no contact is owed a card (QSL_SENT R or Q), but 2 contacts are not yet sent "
                       "(QSL_SENT N, empty or missing: many loggers write N for \"not yet sent\"): --unsent takes "
                       "every contact not yet sent; nothing written\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), "1$OLD$\r\n");
  EXPECT_FALSE(fs::exists(dir / "out.adi"));
  // Sent and ignored contacts are no hint; --unsent and --all say what they looked for.
  WriteFile(dir / "log.adi", Contact("K0AAA", "Y") + Contact("N0AAA", "I"));
  // Each text ends with "nothing written" right after the reason, so the --unsent hint must be
  // absent. The contacts are dated 20240301, so --since 20250101 leaves none even with --all.
  const std::pair<std::vector<std::string>, std::string> told[] = {
      {{"log.adi"}, "mkcalllist: no contact is owed a card (QSL_SENT R or Q); nothing written\n"},
      {{"log.adi", "--unsent"}, "mkcalllist: no contact is unsent (QSL_SENT neither Y nor I); nothing written\n"},
      {{"log.adi", "--all", "--since", "20250101"},
       "mkcalllist: no contact has a QSL_SENT but I (ignore) and matches --since; nothing written\n"},
  };
  for (const auto& [args, message] : told) {
    r = Mkcalllist(dir, args);
    EXPECT_EQ(r.status, 3) << args.back();
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  // Both contacts are owed a card, so something is chosen, but neither gives a line: one has an
  // empty call, the other a British one. A list of no lines counts as nothing chosen, and the old
  // list stays.
  WriteFile(dir / "log.adi", Contact("G4ABC", "R") + Contact("", "R"));
  r = Mkcalllist(dir, {"log.adi"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("1 without a call, 1 with a call the US callbook cannot hold"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), "1$OLD$\r\n");
}

TEST(MkcalllistTest, RefusesALogThatHoldsNoRecord) {
  struct Case {
    const char* what;
    std::string log;
    const char* message;
  };
  // Steps of 7919 modulo the prime 251 run through every value from 0 to 250, zero bytes and "<"
  // among them, and give the same bytes on each run. Whether some stretch looks like a record is
  // left open, so the case asks only for "holds no".
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) % 251);
  // In the damaged log the length 9 reaches past K0AAA into the <EOR> behind it, so its one record
  // is unusable. That gets a message of its own, apart from a log in which no record is found at
  // all.
  const Case cases[] = {
      {"empty", "", "holds no ADIF record"},
      {"a header alone", "<ADIF_VER:5>3.1.4<EOH>\r\n", "holds no ADIF record"},
      {"text", "call,date\nK0AAA,20240301\n", "holds no ADIF record"},
      {"binary", binary, "holds no"},
      {"only damage", "<CALL:9>K0AAA<EOR>", "holds no undamaged record"},
      {"ADX", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ADX><HEADER></HEADER></ADX>\n", "ADX (XML)"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "log.adi", c.log);
    WriteFile(dir / "TOLV.LBL", "1$OLD$\r\n");
    // The list step and the mark step must both refuse with status 1. For the mark step this also
    // shows that the log is judged before the labels, since no LABRIX.LBL is there.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"log.adi", "--all"}, {"log.adi", "--all", "--mark-sent", "out.adi"}}) {
      const ChildResult r = Mkcalllist(dir, args);
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), "1$OLD$\r\n") << c.what;
    EXPECT_FALSE(fs::exists(dir / "out.adi")) << c.what;
  }
  ScratchDir dir;
  ChildResult r = Mkcalllist(dir, {"missing.adi"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.adi: No such file or directory"), std::string::npos) << r.err;
  r = Mkcalllist(dir, {"."});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is a folder"), std::string::npos) << r.err;
}

TEST(MkcalllistTest, RefusesALogPastOneGibibyteUnread) {
  ScratchDir dir;
  const int fd = open((dir / "big.adi").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // One byte more than 1 GiB, the smallest size to be refused. Extending an empty file this way
  // writes no data, so on common file systems the test needs hardly any disk space.
  ASSERT_EQ(ftruncate(fd, (off_t{1} << 30) + 1), 0);
  close(fd);
  const ChildResult r = Mkcalllist(dir, {"big.adi", "--all"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mkcalllist: big.adi: larger than 1 GiB, the most mkcalllist reads\n");
  EXPECT_FALSE(fs::exists(dir / "TOLV.LBL"));
}

TEST(MkcalllistTest, MemoryRunningOutEndsWithAMessage) {
#ifdef __SANITIZE_ADDRESS__
  // The macro is defined in builds with the address sanitizer. GTEST_SKIP returns from the test,
  // so nothing below it runs in such a build.
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
  ScratchDir dir;
  const int fd = open((dir / "log.adi").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // 512 MiB is under the 1 GiB limit, so the size check lets the log through, but it is twice the
  // address space granted below. The failure thus comes from memory and not from the size.
  ASSERT_EQ(ftruncate(fd, off_t{512} << 20), 0);
  close(fd);
  // ulimit -v counts in KiB, so 262144 is 256 MiB. The word after the script becomes $0, which
  // carries the program's path without quoting it into the script. exec replaces the shell, so the
  // status checked is that of mkcalllist itself.
  const ChildResult r =
      RunChild({"/bin/sh", "-c", "ulimit -v 262144 && exec \"$0\" log.adi --all", MKCALLLIST_PATH}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mkcalllist: out of memory; nothing written\n");
  EXPECT_FALSE(fs::exists(dir / "TOLV.LBL"));
}

TEST(MkcalllistTest, ReadsTheRestOfARecordWithABrokenTagAndSkipsOnlyDamagedRecords) {
  ScratchDir dir;
  const std::string good = Contact("K0AAA", "R");
  // The blank in " 12" spoils the length, so the tag is passed over as text. QSL_SENT stands
  // behind it and must still be read, or the contact would not be chosen.
  const std::string broken = "<CALL:5>N0AAA<COMMENT: 12>nice QSO<QSL_SENT:1>R<EOR>\n";
  const std::string blank = "<CALL:5>W0AAA<MY NAME:3>JOE<QSL_SENT:1>R<EOR>\n";
  // The length 9999 is more than the rest of the file holds, so there is no telling where the
  // field ends and the record is skipped. The one below has a length that fits in the file but
  // covers its own <EOR>; it is skipped too, and KB0AAA right behind it must still be read.
  const std::string past = "<CALL:6>AA0AAA<NAME:9999>JOE<QSL_SENT:1>R<EOR>\n";
  const std::string swallow = "<CALL:6>KA0AAA<NAME:60>JOE<EOR>\n";
  const std::string tail = Contact("KB0AAA", "R") + Contact("KC0AAA", "Q");
  WriteFile(dir / "log.adi", good + broken + blank + past + swallow + tail);
  const ChildResult r = Mkcalllist(dir, {"log.adi"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Calls(ReadFile(dir / "TOLV.LBL")),
            (std::vector<std::string>{"K0AAA", "N0AAA", "W0AAA", "KB0AAA", "KC0AAA"}));
  // These are the offsets at which the records begin. A message points at the bad tag, which
  // follows the CALL field: 13 bytes for <CALL:5> and its call, 14 for <CALL:6>. The first record
  // is 74 bytes long, so the first message says offset 87, counted from 0.
  const std::size_t at_broken = good.size(), at_blank = at_broken + broken.size(), at_past = at_blank + blank.size(),
                    at_swallow = at_past + past.size();
  const std::string expected =
      "mkcalllist: log.adi: record 2 at byte offset " + std::to_string(at_broken + 13) +
      ": the length ' 12' in <COMMENT: 12> is not a number; read as text, the other fields kept\n"
      "mkcalllist: log.adi: record 3 at byte offset " +
      std::to_string(at_blank + 13) +
      ": the field name in <MY NAME:3> holds a blank; read as text, the other fields kept\n"
      "mkcalllist: log.adi: record 4 at byte offset " +
      std::to_string(at_past + 14) +
      ": the length of <NAME:9999> runs past the end of the file; record skipped\n"
      "mkcalllist: log.adi: record 5 at byte offset " +
      std::to_string(at_swallow + 14) +
      ": the length of <NAME:60> runs over the record's <EOR> into the next record; record skipped\n"
      "mkcalllist: log.adi: 7 contacts read, 5 chosen, 5 lines written to TOLV.LBL\n"
      "mkcalllist: left out: 0 not owed a card, 0 repeating a station already written, 0 without a call, "
      "0 with a call the US callbook cannot hold, 2 damaged\n";
  // All the messages are compared as one text, so their order is fixed too: damaged places in the
  // order of the file, then the counts. Of the 7 records read, 2 are damaged and 5 chosen.
  EXPECT_EQ(r.err, expected);

  // What a message quotes of a tag is shown safely.
  WriteFile(dir / "log.adi", good + "<CALL:5>N0AAA<X\x1b[2J:1>Y<EOR>\n");
  const ChildResult odd = Mkcalllist(dir, {"log.adi"});
  EXPECT_NE(odd.err.find("the field name in <X\\x1B[2J:1> holds '\\x1B'"), std::string::npos) << odd.err;
}

TEST(MkcalllistTest, NoOutputIsAnInputOrTheOtherOutput) {
  ScratchDir dir;
  ListAndLabel(dir);
  const std::string log = ReadFile(dir / "log.adi"), labels = ReadFile(dir / "LABRIX.LBL");
  // A hard link gives the log a second name with no path in common, so the program has to
  // recognise the file itself and not just its spelling.
  ASSERT_EQ(link((dir / "log.adi").c_str(), (dir / "other.adi").c_str()), 0);
  fs::create_directory(dir / "sub");
  // Besides other spellings of inputs, the list holds pairs of outputs that do not exist yet, such
  // as sub/new.adi and sub/../sub/new.adi. Those can be matched only by their folder and name. The
  // last case gives one label file twice, in two cases.
  const std::vector<std::vector<std::string>> refused = {
      {"log.adi", "--mark-sent", "log.adi"},
      {"log.adi", "--mark-sent", "./sub/../log.adi"},
      {"log.adi", "--mark-sent", "other.adi"},
      {"log.adi", "--mark-sent", "labrix.lbl"},
      {"log.adi", "--mark-sent", "./tolv.lbl"},
      {"log.adi", "--mark-sent", "new.adi", "--missing", "log.adi"},
      {"log.adi", "--mark-sent", "new.adi", "--missing", "./new.adi"},
      {"log.adi", "--mark-sent", "sub/new.adi", "--missing", "sub/../sub/new.adi"},
      {"log.adi", "--mark-sent", "new.adi", "--missing", "LABRIX.LBL"},
      {"log.adi", "--mark-sent", "new.adi", "--missing", "Tolv.Lbl"},
      {"log.adi", "--mark-sent", "labrix.prt"},
      {"log.adi", "--mark-sent", "new.adi", "--missing", "./LABRIX.PRT"},
      {"log.adi", "--mark-sent", "new.adi", "--labels", "LABRIX.LBL", "--labels", "labrix.lbl"},
  };
  const std::string record = ReadFile(dir / "LABRIX.PRT");
  for (const auto& args : refused) {
    const ChildResult r = Mkcalllist(dir, args);
    EXPECT_EQ(r.status, 2) << args.back() << r.err;
    EXPECT_EQ(ReadFile(dir / "LABRIX.PRT"), record) << args.back();
    EXPECT_EQ(ReadFile(dir / "log.adi"), log) << args.back();
    EXPECT_EQ(ReadFile(dir / "LABRIX.LBL"), labels) << args.back();
    EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl")) << args.back();
  }
  EXPECT_FALSE(fs::exists(dir / "new.adi"));
  EXPECT_FALSE(fs::exists(dir / "sub/new.adi"));
}

TEST(MkcalllistTest, AnOutputThatIsNotARegularFileIsLeftAsItIs) {
  ScratchDir dir;
  ListAndLabel(dir);
  // Opening a FIFO for writing waits until somebody reads from it, and nobody does here. The
  // program has to look at the type first, or this test would hang instead of failing.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"log.adi", "-o", "./fifo"},
                                               {"log.adi", "--mark-sent", "fifo"},
                                               {"log.adi", "--mark-sent", "out.adi", "--missing", "fifo"}}) {
    const ChildResult r = Mkcalllist(dir, args);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("fifo: not a regular file; nothing written"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  }
  // In the last run only the --missing file was unusable, and still the marked log is not there:
  // both outputs are checked before either is put in place.
  EXPECT_FALSE(fs::exists(dir / "out.adi"));
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
}

TEST(MkcalllistTest, AFileThatCannotBeWrittenReplacesNothing) {
  ScratchDir dir;
  ListAndLabel(dir);
  const ChildResult list = Mkcalllist(dir, {"log.adi", "-o", "missing/TOLV.LBL"});
  EXPECT_EQ(list.status, 4);
  EXPECT_NE(list.err.find("missing/: No such file or directory; nothing written"), std::string::npos) << list.err;
  // Counted after the first failed run. The next two runs may add nothing, neither m.txt nor a
  // temporary file, so the later count is higher by one: the folder "sub" that the test makes
  // itself.
  const std::size_t entries = Entries(dir);
  const ChildResult out = Mkcalllist(dir, {"log.adi", "--mark-sent", "missing/out.adi", "--missing", "m.txt"});
  EXPECT_EQ(out.status, 4);
  EXPECT_NE(out.err.find("nothing written"), std::string::npos) << out.err;
  fs::create_directory(dir / "sub");
  const ChildResult folder = Mkcalllist(dir, {"log.adi", "--mark-sent", "sub"});
  EXPECT_EQ(folder.status, 4);
  EXPECT_NE(folder.err.find("mkcalllist: sub: Is a directory; nothing written\n"), std::string::npos) << folder.err;
  EXPECT_EQ(Entries(dir), entries + 1);
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
}

TEST(MkcalllistTest, WritesTheQsoLabelsInTheOrderOfTheAddressLabelsAndTheBureauPile) {
  ScratchDir dir;
  ListAndLabel(dir);
  const std::string log = ReadFile(dir / "log.adi"), labels = ReadFile(dir / "LABRIX.LBL");
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--qso-labels", "qso.lbl", "--bureau", "bureau.lbl"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "qso.lbl"), Fixture("fixture-qso.lbl"));
  // The headings give the calls as logged, while the order is that of the address labels:
  // KH6/KA0AAA goes with the label KA0AAA/KH6, and N0AAA/M follows N0AAA on the same address. A
  // card sent through a manager names both, as in DL1ABC via KD0AAA.
  EXPECT_EQ(testsupport::LabelHeadings(ReadFile(dir / "qso.lbl")),
            (std::vector<std::string>{"K0AAA", "N0AAA", "N0AAA/M", "KH6/KA0AAA", "VE3/KC0AAA", "DL1ABC via KD0AAA",
                                      "WA0AAA via K0AAB", "K0AAB"}));
  EXPECT_EQ(ReadFile(dir / "bureau.lbl"),
            "G4ABC\r\nDATE    UTC  BAND  MODE     RST\r\n16JAN24      20M   SSB\r\n\r\n\r\nPSE QSL TNX 73\r\n");
  // The 4 calls are AA0AAA, KB0AAA/P, NA0AAA and W0ABCD: the five the mark step names as without a
  // label, less G4ABC, which is outside the US and so makes up the pile.
  EXPECT_NE(r.err.find("mkcalllist: qso.lbl: 8 QSO labels for 8 calls, in the order of the address labels in "
                       "LABRIX.LBL\n"
                       "mkcalllist: bureau.lbl: 1 QSO label for 1 call for the outgoing bureau, in its order\n"
                       "mkcalllist: 4 calls without an address label whose card goes to a US call: not for the "
                       "bureau, which returns cards within the US; the mark step names them\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(dir / "log.adi"), log);
  EXPECT_EQ(ReadFile(dir / "LABRIX.LBL"), labels);
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
  // The pile alone needs no label file when no station has a line.
  ScratchDir dx;
  // None of these calls gets a line in a call list, so there is neither TOLV.LBL nor LABRIX.LBL in
  // the folder. With the prefix list, the pile is not in log order: VK9XY is logged before
  // VK2EXACT but comes after it.
  WriteFile(dx / "log.adi", Contact("DL1ABC", "R") + Contact("VK9XY", "R") + Contact("VK2EXACT", "R"));
  const ChildResult pile = Mkcalllist(dx, {"log.adi", "--bureau", "pile.lbl", "--cty", kData + "/cty-fixture.csv"});
  ASSERT_EQ(pile.status, 0) << pile.err;
  EXPECT_EQ(testsupport::LabelHeadings(ReadFile(dx / "pile.lbl")),
            (std::vector<std::string>{"DL1ABC", "VK2EXACT", "VK9XY"}));
}

// lblsheet takes the QSO labels as it takes the address labels: a label a
// cell, in the file's order, its heading plain.
TEST(MkcalllistTest, LblsheetLaysTheQsoLabelsOutOnTheSheet) {
  ScratchDir dir;
  WriteFile(dir / "qso.lbl", Fixture("fixture-qso.lbl"));
  const ChildResult r = RunChild({LBLSHEET_PATH, "qso.lbl", "qso.pdf", "--sheet", "5160"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<testsupport::PdfPage> pages = testsupport::ReadPdf(dir / "qso.pdf");
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<std::string> headings = testsupport::LabelHeadings(Fixture("fixture-qso.lbl"));
  // The first word of each heading: at a cell's left edge, where DATE is.
  std::vector<double> lefts;
  // Each QSO label has a line that begins with DATE at the label's left edge, so these positions
  // give the left edges of the cells, and their number must equal the number of labels.
  for (const testsupport::Word& w : pages[0].words) {
    if (w.text == "DATE") lefts.push_back(w.x0);
  }
  EXPECT_EQ(lefts.size(), headings.size());
  std::vector<const testsupport::Word*> found;
  for (const testsupport::Word& w : pages[0].words) {
    // Only the first word of a heading is compared, as the page gives single words: "DL1ABC via
    // KD0AAA" is matched by DL1ABC. A heading without a blank is compared whole, since find then
    // returns npos.
    const bool heading = std::any_of(headings.begin(), headings.end(),
                                     [&](const std::string& h) { return h.compare(0, h.find(' '), w.text) == 0; });
    // Without this test K0AAB would be found twice, once as a heading and once as the manager in
    // "WA0AAA via K0AAB", where it stands further to the right.
    const bool left = std::any_of(lefts.begin(), lefts.end(), [&](double x) { return std::abs(x - w.x0) < 0.5; });
    if (heading && left) found.push_back(&w);
  }
  // In reading order, row by row.
  std::stable_sort(found.begin(), found.end(), [](const testsupport::Word* a, const testsupport::Word* b) {
    return a->y0 + 1 < b->y0 || (std::abs(a->y0 - b->y0) <= 1 && a->x0 < b->x0);
  });
  std::vector<std::string> read;
  for (const testsupport::Word* w : found) read.push_back(w->text);
  EXPECT_EQ(read, (std::vector<std::string>{"K0AAA", "N0AAA", "N0AAA/M", "KH6/KA0AAA", "VE3/KC0AAA", "DL1ABC", "WA0AAA",
                                            "K0AAB"}));
  // A plain heading: its letters as wide as the contact lines'.
  const testsupport::Word* heading = pages[0].Find("K0AAA");
  const testsupport::Word* date = pages[0].Find("DATE");
  ASSERT_TRUE(heading && date);
  EXPECT_NEAR(heading->CharWidth(), date->CharWidth(), 0.01);
  EXPECT_NEAR(heading->x0, date->x0, 0.01);
}

// The route in the log: the contacts of a printed address label go direct
// (D), those of the bureau's pile through the bureau (B) once lblsheet has
// printed the pile; every contact not marked keeps every byte.
TEST(MkcalllistTest, MarksTheRouteDirectAndThroughTheBureauOncePrinted) {
  ScratchDir dir;
  // Logged four times below, which is more than one label takes: the pile then has two blocks for
  // DL1ABC, 1/2 and 2/2, but counts one card.
  const std::string dl = Contact("DL1ABC", "R");
  const std::string g4 = Contact("G4ABC", "R", "<QSL_SENT_VIA:1>D");
  const std::string ja = Contact("JA1ABC", "R");
  const std::string n0 = Contact("N0ZZZ", "R");
  const std::string f5 = Contact("F5XYZ", "Y", "<QSL_SDATE:8>20190601");
  // A US station whose manager is abroad. The card follows the manager, so it belongs to the
  // bureau's pile and not to the address labels.
  const std::string w1 = Contact("W1XYZ", "R", "<QSL_VIA:6>DL2ABC");
  WriteFile(dir / "log.adi", Contact("K0AAA", "R", "<QSL_SENT_VIA:1>B") + dl + dl + dl + dl + w1 + g4 + n0 + ja + f5);
  ASSERT_EQ(Mkcalllist(dir, {"log.adi"}).status, 0);
  WriteFile(dir / "LABRIX.LBL", Block("K0AAA"));
  Printed(dir / "LABRIX.LBL");
  ASSERT_EQ(Mkcalllist(dir, {"log.adi", "--bureau", "bureau.lbl"}).status, 0);
  const std::string pile = ReadFile(dir / "bureau.lbl");
  ASSERT_EQ(testsupport::LabelHeadings(pile),
            (std::vector<std::string>{"DL1ABC 1/2", "DL1ABC 2/2", "W1XYZ via DL2ABC", "G4ABC", "JA1ABC"}));
  // Laying out the pile is also what records its print in LABRIX.PRT, with pdf:bureau.pdf as the
  // place. It has to come after Printed, which writes that file anew and would remove the entry.
  const ChildResult sheet = RunChild({LBLSHEET_PATH, "bureau.lbl", "bureau.pdf", "--sheet", "5160"}, dir.path());
  ASSERT_EQ(sheet.status, 0) << sheet.err;

  const std::string today = "<QSL_SDATE:8>20240301";
  const std::string via_b = today + "<QSL_SENT_VIA:1>B";
  const std::string dl_b = Contact("DL1ABC", "Y", via_b);
  // K0AAA was logged with route B, so the route is changed to D where it stands and only the date
  // is added at the end. Where no route was logged, date and route are both added. That is why the
  // order of the two fields differs between the expected contacts.
  const std::string direct = Contact("K0AAA", "Y", "<QSL_SENT_VIA:1>D" + today);
  const std::vector<std::string> mark = {"log.adi", "--mark-sent", "out.adi", "--bureau", "bureau.lbl"};
  // Marked are 1 direct and 7 through the bureau: four for DL1ABC and one each for W1XYZ, G4ABC
  // and JA1ABC. Those seven are 4 cards on 5 blocks. N0ZZZ has no block and is the one without a
  // label; F5XYZ was sent before and is not touched.
  ChildResult r = Mkcalllist(dir, mark, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out.adi"),
            direct + dl_b + dl_b + dl_b + dl_b + Contact("W1XYZ", "Y", "<QSL_VIA:6>DL2ABC" + via_b) +
                Contact("G4ABC", "Y", "<QSL_SENT_VIA:1>B" + today) + n0 + Contact("JA1ABC", "Y", via_b) + f5);
  EXPECT_NE(r.err.find("mkcalllist: bureau.lbl: the bureau's pile: 5 of 5 blocks printed to pdf:bureau.pdf at "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("mkcalllist: out.adi: 8 contacts marked sent on 20240301 (1 direct, 7 through the bureau); 1 "
                       "station printed, 4 cards for the bureau printed, 1 without a label\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("G4ABC"), std::string::npos) << r.err;

  // A print of the pile's first three blocks, recorded after lblsheet's:
  // the cards of G4ABC and JA1ABC stay as they were, and are named.
  std::ofstream(dir / "LABRIX.PRT", std::ios::app)
      << RecordLine({"print", "bureau.lbl", "pdf:bureau.pdf", "3", Digest(pile, 3)});
  // The appended print is now the last one for the pile and ends after three blocks: both of
  // DL1ABC and that of W1XYZ. This leaves 5 contacts through the bureau and 2 cards unprinted.
  // With K0AAA, 6 are marked, and those left out are named in the order of the log.
  r = Mkcalllist(dir, mark, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out.adi"), direct + dl_b + dl_b + dl_b + dl_b +
                                           Contact("W1XYZ", "Y", "<QSL_VIA:6>DL2ABC" + via_b) + g4 + n0 + ja + f5);
  EXPECT_NE(r.err.find("mkcalllist: not marked: G4ABC: for the bureau, its QSO label not printed\n"
                       "mkcalllist: without a label: N0ZZZ: " +
                       std::string(kNotFound) +
                       "\n"
                       "mkcalllist: not marked: JA1ABC: for the bureau, its QSO label not printed\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("6 contacts marked sent on 20240301 (1 direct, 5 through the bureau); 1 station printed, 2 "
                       "cards for the bureau printed, 2 for the bureau but not printed, 1 without a label\n"),
            std::string::npos)
      << r.err;

  // A pile that is not the one the log gives now, or one never printed, is
  // refused, and nothing is written.
  fs::remove(dir / "out.adi");
  // Changes the band in the block of JA1ABC from 20M to 40M without changing any length. Blocks 1
  // to 4 still fit, so the message must name block 5.
  std::string stale = pile;
  stale.replace(stale.find("20M", stale.find("JA1ABC")), 3, "40M");
  WriteFile(dir / "stale.lbl", stale);
  // The same bytes as the printed pile under another name. A print counts only for the file it was
  // recorded for, so a matching digest is not enough.
  WriteFile(dir / "unprinted.lbl", pile);
  struct Case {
    const char* pile;
    const char* message;
  };
  const Case refused[] = {
      {"stale.lbl",
       "stale.lbl: block 5 (JA1ABC) is not a QSO label of the bureau's pile that log.adi, these options "
       "and the label files give now; nothing written\n"},
      {"unprinted.lbl",
       "no print of the labels in unprinted.lbl is recorded in LABRIX.PRT (labels printed by other "
       "means are marked with --printed-elsewhere); nothing written\n"},
      {"none.lbl", "the bureau's pile none.lbl: "},
  };
  for (const Case& c : refused) {
    r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi", "--bureau", c.pile});
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  cards: mkcalllist log.adi --bureau " + std::string(c.pile) + "\n"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.adi"));
  }
  // Cut just before the last heading, the pile is made of correct blocks only, but one of the five
  // is missing. A shortened pile must not pass as a complete one.
  WriteFile(dir / "short.lbl", pile.substr(0, pile.find("JA1ABC")));
  r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi", "--bureau", "short.lbl"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.err.find("short.lbl holds 4 QSO labels of the 5 of the bureau's pile"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out.adi"));
}

TEST(MkcalllistTest, TheCardStepRefusesWhatTheMarkStepRefusesAndWritesNothing) {
  ScratchDir dir;
  ListAndLabel(dir);
  const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "LABRIX.LBL").c_str(), times, 0), 0);
  const ChildResult stale = Mkcalllist(dir, {"log.adi", "--qso-labels", "qso.lbl", "--bureau", "bureau.lbl"});
  EXPECT_EQ(stale.status, 5);
  EXPECT_NE(stale.err.find("the label file LABRIX.LBL is older than its call list TOLV.LBL; nothing written\n"),
            std::string::npos)
      << stale.err;
  EXPECT_NE(stale.err.find("mkcalllist: the QSO labels are made from the labels, after they are printed; the "
                           "steps go in this order:\n"
                           "  1. list:  mkcalllist log.adi\n"
                           "  2. print: labrix DISC, then S and P\n"
                           "  3. cards: mkcalllist log.adi --qso-labels qso.lbl --bureau bureau.lbl\n"),
            std::string::npos)
      << stale.err;
  // Restores a usable set: the list is unchanged and left as it is, while the labels are written
  // again and are thus newer. The cases below then fail for their own reason and not for stale
  // labels.
  ListAndLabel(dir);
  WriteFile(dir / "bad.csv", "DL,Germany,230,EU,14,28,51.00,-10.00,-1.0,DL;\nOE,Austria,206\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 2 stands for options or names that do not go together, status 1 for a prefix list that
  // cannot be read. Where a name means one of the label program's files, the message gives the
  // spelling on disk: labrix.lbl is reported as LABRIX.LBL.
  const std::vector<Case> cases = {
      {{"--qso-labels", "log.adi"}, 2, "--qso-labels log.adi is the log"},
      {{"--bureau", "labrix.lbl"}, 2, "--bureau LABRIX.LBL is the label file"},
      {{"--qso-labels", "./Tolv.lbl"}, 2, "--qso-labels ./TOLV.LBL is the call list"},
      {{"--qso-labels", "q.lbl", "--bureau", "./q.lbl"}, 2, "--bureau ./q.lbl is the --qso-labels file"},
      {{"--bureau", "bad.csv", "--cty", "bad.csv"}, 2, "--bureau bad.csv is the prefix list"},
      {{"--cty", "bad.csv"}, 2, "--cty belongs to --bureau FILE"},
      {{"--qso-labels", "q.lbl", "--mark-sent", "out.adi"}, 2, "--qso-labels is a step of its own"},
      {{"--bureau", "b.lbl", "-o", "list.lbl"}, 2, "-o with --qso-labels or --bureau"},
      {{"--qso-labels", "q.lbl", "--missing", "m.txt"}, 2, "--missing belongs to the mark step"},
      {{"--qso-labels", "q.lbl", "--bureau", "b.lbl", "--cty", "bad.csv"},
       1,
       "the prefix list bad.csv: line 2: not 10 fields separated by commas; nothing written"},
      {{"--bureau", "b.lbl", "--cty", "none.csv"},
       1,
       "the prefix list none.csv: No such file or directory; nothing written"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"log.adi"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testsupport::CommandLine(args));
    const ChildResult r = Mkcalllist(dir, args);
    EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  for (const char* name : {"qso.lbl", "bureau.lbl", "q.lbl", "b.lbl", "out.adi", "list.lbl", "m.txt"}) {
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
}

// 5,000 stations: three parts of the label program's 2,048, each listed
// from the same log in a folder of its own and marked in one step.
TEST(MkcalllistTest, WritesAndMarksThePartsOfALongLog) {
  ScratchDir dir;
  std::string log;
  for (std::uint32_t n = 0; n < 5000; ++n) log += Contact(GeneratedStation(n).call, "R");
  WriteFile(dir / "log.adi", log);

  // Every contact is dated 20240301, so this --since leaves none out. It is there to show that the
  // commands suggested in the warning repeat the user's options.
  ChildResult r = Mkcalllist(dir, {"log.adi", "--since", "20240101"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("mkcalllist: warning: 5000 lines, and the label program reads only the first 2048: the list "
                       "makes 3 parts. List each part from this log in a folder of its own, the first with: "
                       "mkcalllist log.adi --since 20240101 --part 1 -o part1/TOLV.LBL; print each part in its "
                       "folder; then mark all parts at once: mkcalllist log.adi --since 20240101 --mark-sent OUT.adi "
                       "--labels part1/LABRIX.LBL --labels part2/LABRIX.LBL --labels part3/LABRIX.LBL\n"),
            std::string::npos)
      << r.err;
  // The warning does not shorten the list: without --part all 5,000 lines are written, and it is
  // the label program that stops at 2,048.
  EXPECT_EQ(Count(ReadFile(dir / "TOLV.LBL"), "\r\n"), 5000u);

  for (const char* part : {"1", "2", "3"}) {
    // Appended, not prefixed: GCC 12 takes "p" + a string for a copy over itself.
    const std::string folder = std::string("p").append(part);
    fs::create_directory(dir / folder);
    r = Mkcalllist(dir, {"log.adi", "--part", part, "-o", folder + "/TOLV.LBL"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_NE(r.err.find("904 lines written to p3/TOLV.LBL, part 3 of 3 (stations 4097 to 5000)"), std::string::npos)
      << r.err;
  // Stations are counted from 1 in the message and from 0 by the generator, so part 3, stations
  // 4097 to 5000, is n = 4096 to 4999: 904 lines. Within the part the lines are numbered from 1
  // again.
  const std::string part3 = ReadFile(dir / "p3/TOLV.LBL");
  const std::vector<std::string> calls = Calls(part3);
  ASSERT_EQ(calls.size(), 904u);
  EXPECT_EQ(calls.front(), GeneratedStation(4096).call);
  EXPECT_EQ(calls.back(), GeneratedStation(4999).call);
  EXPECT_EQ(part3.rfind("1$" + calls.front() + "$", 0), 0u);
  EXPECT_NE(part3.find("\r\n904$" + calls.back() + "$"), std::string::npos);
  EXPECT_EQ(part3.find("\r\n905$"), std::string::npos);

  // Each part searched: every station but station 0 found. Part 2's print
  // run ended after 2,000 of its 2,048 blocks.
  const std::pair<std::uint32_t, std::uint32_t> ranges[] = {{1, 2048}, {2048, 4096}, {4096, 5000}};
  for (int k = 0; k < 3; ++k) {
    std::string labels;
    for (std::uint32_t n = ranges[k].first; n < ranges[k].second; ++n) labels += Block(GeneratedStation(n).call);
    const fs::path folder = dir / std::string("p").append(std::to_string(k + 1));
    WriteFile(folder / "LABRIX.LBL", labels);
    WriteFile(folder / "LABRIX.PRT", SearchedAndPrinted("LABRIX.LBL", labels, k == 1 ? 2000 : -1));
  }
  // The third label file is named in lower case although it was written as LABRIX.LBL; the
  // messages are expected to show the name found on disk.
  const std::vector<std::string> mark = {"log.adi",       "--mark-sent", "out.adi",       "--missing",
                                         "missing.txt",   "--labels",    "p1/LABRIX.LBL", "--labels",
                                         "p2/LABRIX.LBL", "--labels",    "p3/labrix.lbl"};
  r = Mkcalllist(dir, mark, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("mkcalllist: p1/LABRIX.LBL: part 1 of 3: 2047 of 2047 blocks printed to labels.prn at "
                       "2024-03-01T12:00:00Z\n"
                       "mkcalllist: p2/LABRIX.LBL: part 2 of 3: 2000 of 2048 blocks printed to labels.prn at "
                       "2024-03-01T12:00:00Z\n"
                       "mkcalllist: p3/LABRIX.LBL: part 3 of 3: 904 of 904 blocks printed to labels.prn at "
                       "2024-03-01T12:00:00Z\n"),
            std::string::npos)
      << r.err;
  // 2047 + 2000 + 904 blocks printed make 4951, the last 48 of part 2 were labelled only, and
  // station 0 has no label: 5,000 in all.
  EXPECT_NE(r.err.find("mkcalllist: out.adi: 4951 contacts marked sent on 20240301; 4951 stations printed, 48 "
                       "labelled but not printed, 1 without a label\n"),
            std::string::npos)
      << r.err;
  std::string marked, missing = GeneratedStation(0).call + "\t" + kNotFound + "\n";
  for (std::uint32_t n = 0; n < 5000; ++n) {
    // Part 2 begins at n = 2048 and 2,000 of its blocks came out, so n = 1 to 4047 and 4096 to
    // 4999 are marked, and 4048 to 4095 are the 48 left over.
    const bool sent = n > 0 && (n < 2048 + 2000 || n >= 4096);
    const std::string call = GeneratedStation(n).call;
    marked += sent ? Contact(call, "Y", "<QSL_SDATE:8>20240301" + kDirect) : Contact(call, "R");
    if (n >= 4048 && n < 4096) missing += call + "\tlabelled but not printed\n";
  }
  // Compared as a truth value, so that a mismatch does not print two logs of 5,000 contacts.
  EXPECT_TRUE(ReadFile(dir / "out.adi") == marked);
  EXPECT_EQ(ReadFile(dir / "missing.txt"), missing);

  // The parts not given are named, each station once.
  r = Mkcalllist(dir,
                 {"log.adi", "--mark-sent", "out2.adi", "--missing", "missing2.txt", "--labels", "p3/LABRIX.LBL",
                  "--labels", "p1/LABRIX.LBL"},
                 {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2951 contacts marked sent on 20240301; 2951 stations printed, 2048 in parts not given, 1 "
                       "without a label\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("mkcalllist: not marked: " + GeneratedStation(2048).call +
                       ": in part 2 of 3, whose labels were not given\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Count(ReadFile(dir / "missing2.txt"), "\n"), 2049u);

  // One stale part refuses the whole step, and its steps name that part.
  const timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  // Only part 2 is made stale. The files the earlier run wrote under the same names must keep
  // their contents, so no part may be marked before all are accepted.
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "p2/LABRIX.LBL").c_str(), old, 0), 0);
  r = Mkcalllist(dir, mark);
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("mkcalllist: the label file p2/LABRIX.LBL is older than its call list p2/TOLV.LBL; nothing "
                       "written\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("  1. list:  mkcalllist log.adi --part 2 -o p2/TOLV.LBL\n"
                       "  2. print: labrix DISC in p2/, then S and P\n"
                       "  3. mark:  mkcalllist log.adi --mark-sent out.adi --labels p1/LABRIX.LBL --labels "
                       "p2/LABRIX.LBL --labels p3/labrix.lbl\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(ReadFile(dir / "out.adi") == marked);
  EXPECT_EQ(ReadFile(dir / "missing.txt"), missing);

  // --part with several label files, and one part given twice.
  r = Mkcalllist(dir, {"log.adi", "--mark-sent", "o.adi", "--part", "1", "--labels", "p1/LABRIX.LBL", "--labels",
                       "p3/LABRIX.LBL"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("mkcalllist: --part with several --labels: each label file's part is found by the TOLV.LBL "
                       "beside it\n"),
            std::string::npos)
      << r.err;
  fs::create_directory(dir / "again");
  fs::copy(dir / "p3", dir / "again", fs::copy_options::recursive);
  // The copied list is set back to 2001 so that the copied labels cannot be older than it.
  // Otherwise the step might refuse them as stale with status 5 and never reach the check for one
  // part given twice.
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "again/TOLV.LBL").c_str(), old, 0), 0);
  r = Mkcalllist(dir, {"log.adi", "--mark-sent", "o.adi", "--labels", "p3/LABRIX.LBL", "--labels", "again/LABRIX.LBL"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("mkcalllist: --labels p3/LABRIX.LBL and --labels again/LABRIX.LBL hold the same part 3 of the "
                       "list\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "o.adi"));

  r = Mkcalllist(dir, {"log.adi", "--part", "4"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("--part 4: the chosen contacts give 3 parts of at most 2048 stations; nothing written"),
            std::string::npos)
      << r.err;
}

// Without --part the label program reads the first 2,048 lines; the
// stations after them have no label, whatever the label file holds.
TEST(MkcalllistTest, StationsPastTheLabelProgramsLimitAreNotMarked) {
  ScratchDir dir;
  std::string log, labels;
  for (std::uint32_t n = 0; n < 2050; ++n) {
    log += Contact(GeneratedStation(n).call, "R");
    labels += Block(GeneratedStation(n).call);
  }
  WriteFile(dir / "log.adi", log);
  ASSERT_EQ(Mkcalllist(dir, {"log.adi"}).status, 0);
  WriteFile(dir / "LABRIX.LBL", labels);
  Printed(dir / "LABRIX.LBL");
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(ReadFile(dir / "out.adi"), "<QSL_SENT:1>Y"), 2048u);
  EXPECT_NE(r.err.find("not marked: " + GeneratedStation(2049).call + ": in part 2 of 2, whose labels were not given"),
            std::string::npos)
      << r.err;
}

TEST(MkcalllistTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The cases cover values of the wrong form, such as month 13 or a trailing comma that leaves a
  // letter out, options of one step used in another, and pairs that exclude each other. With -x
  // before -all the first unknown option is the one named.
  const Case cases[] = {
      {{}, "no log given"},
      {{"a.adi", "b.adi"}, "one log only"},
      {{"a.adi", "--since", "2024-01-01"}, "--since wants a day as YYYYMMDD"},
      {{"a.adi", "--since", "20241301"}, "--since wants a day as YYYYMMDD"},
      {{"a.adi", "--via", "DB"}, "--via wants letters separated by commas"},
      {{"a.adi", "--via", "D,"}, "--via wants letters separated by commas"},
      {{"a.adi", "--via", "1"}, "--via wants letters separated by commas"},
      {{"a.adi", "--part", "0"}, "--part wants the number of a part, from 1, not '0'"},
      {{"a.adi", "--part", "two"}, "--part wants the number of a part, from 1, not 'two'"},
      {{"a.adi", "--sent"}, "unknown option '--sent'"},
      {{"a.adi", "-all"}, "unknown option '-all'; long options begin with '--': --all"},
      {{"a.adi", "--all", "-x", "-all"}, "unknown option '-x'"},
      {{"a.adi", "-o"}, "-o wants a value"},
      {{"a.adi", "--mark-sent"}, "--mark-sent wants a value"},
      {{"a.adi", "--mark-sent", "out.adi", "-o", "TOLV.LBL"}, "-o with --mark-sent: the mark step writes no call list"},
      {{"a.adi", "--labels", "LABRIX.LBL"}, "--labels belongs to the mark step"},
      {{"a.adi", "--all", "--unsent"}, "--unsent and --all: choose one"},
      {{"a.adi", "--missing", "m.txt"}, "--missing belongs to the mark step"},
      {{"a.adi", "--printed-elsewhere"}, "--printed-elsewhere belongs to the mark step"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::CommandLine(c.args));
    const ChildResult r = Mkcalllist(dir, c.args);
    // a.adi does not exist, and a log that cannot be opened gives status 1. Getting 2 shows that
    // the command line is judged before any file is opened.
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find("mkcalllist: " + std::string(c.message)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'mkcalllist --help'."), std::string::npos) << r.err;
  }
  EXPECT_EQ(Entries(dir), 0u);
  // Help and version are answers the user asked for, so they go to standard output with status 0
  // and need no log. rfind with position 0 tests whether the output begins with the text.
  ChildResult r = Mkcalllist(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: mkcalllist LOG.adi [-o TOLV.LBL]", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
  r = Mkcalllist(dir, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("mkcalllist ", 0), 0u) << r.out;
}

}  // namespace
