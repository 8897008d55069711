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
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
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

const std::string kData = CALLLIST_DATA;
constexpr const char* kMarch1 = "SOURCE_DATE_EPOCH=1709294400";  // 2024-03-01 12:00 UTC
constexpr const char* kNotFound = "no label: not found, database unreadable, or not searched";
constexpr const char* kCannotHold = "a call the US callbook cannot hold";

// mkcalllist in `dir` with the environment additions `env`.
ChildResult Mkcalllist(const ScratchDir& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv{"/usr/bin/env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(MKCALLLIST_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(argv, dir.path());
}

std::string Fixture(const std::string& name) { return ReadFile(kData + "/" + name); }

std::string Contact(const std::string& call, const std::string& sent, const std::string& more = "") {
  return "<CALL:" + std::to_string(call.size()) + ">" + call + "<QSO_DATE:8>20240301<BAND:3>20M<MODE:3>SSB" +
         (sent.empty() ? "" : "<QSL_SENT:1>" + sent) + more + "<EOR>\n";
}

// A label block as the label program writes it: the double-width heading or
// (plain) the "* * CALL * *" one; no address is the callbook's "improper
// format" answer.
std::string Block(const std::string& call, bool plain = false, bool address = true) {
  const std::string heading = plain ? "* * " + call + " * *" : "\x0E* " + call + " *";
  const std::string lines = address ? "ADA C ABERNATHY\r\n1 MAPLE ST\r\nSPRINGDALE, OH 00000\r\n" : "\r\n\r\n\r\n";
  return heading + "\r\n" + lines + "\r\n\r\n";
}

// The call fields of a call list, in order.
std::vector<std::string> Calls(const std::string& list) {
  std::vector<std::string> calls;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find("\r\n", at);
    const std::size_t first = list.find('$', at);
    calls.push_back(list.substr(first + 1, list.find('$', first + 1) - first - 1));
    at = end + 2;
  }
  return calls;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

std::size_t Entries(const ScratchDir& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

// The fixture log's mailing up to the labels: its call list, and a label
// file with blocks in both heading styles, an "improper format" block, a
// block of a station not on the list, and no block for KB0AAA/P or NA0AAA.
void ListAndLabel(const ScratchDir& dir) {
  WriteFile(dir / "log.adi", Fixture("fixture.adi"));
  const ChildResult r = Mkcalllist(dir, {"log.adi"});
  ASSERT_EQ(r.status, 0) << r.err;
  WriteFile(dir / "LABRIX.LBL", Block("K0AAA") + Block("N0AAA", true) + Block("AA0AAA", false, false) +
                                    Block("KA0AAA/KH6") + Block("VE3/KC0AAA") + Block("W9XYZ") + Block("KD0AAA") +
                                    Block("K0AAB"));
}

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
  std::string file, told;
  for (const auto& [call, why] : missing) {
    file += call + "\t" + why + "\n";
    told += "mkcalllist: without a label: " + call + ": " + why + "\n";
  }
  EXPECT_EQ(ReadFile(dir / "missing.txt"), file);
  EXPECT_EQ(r.err, told +
                       "mkcalllist: marked.adi: 9 contacts marked sent on 20240301; 6 stations labelled, 5 stations "
                       "without a label\n");
  EXPECT_EQ(ReadFile(dir / "log.adi"), Fixture("fixture.adi"));
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
  EXPECT_EQ(Entries(dir), 5u) << "a temporary file left";
}

TEST(MkcalllistTest, MarkSentTakesTodayInUtc) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  ASSERT_EQ(Mkcalllist(dir, {"log.adi"}).status, 0);
  WriteFile(dir / "LABRIX.LBL", Block("K0AAA"));
  ASSERT_EQ(Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"}, {"SOURCE_DATE_EPOCH=1704153599"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "out.adi"), Contact("K0AAA", "Y", "<QSL_SDATE:8>20240101"));
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"}, {"SOURCE_DATE_EPOCH=tomorrow"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("SOURCE_DATE_EPOCH"), std::string::npos) << r.err;
}

TEST(MkcalllistTest, TheMarkStepTakesTheLabelFileNamedAndTheCallListBesideIt) {
  ScratchDir dir;
  const std::string dx = Contact("DL\t1\x1b[2J", "R");
  WriteFile(dir / "log.adi", Contact("K0AAA", "R") + Contact("N0AAA", "R") + dx);
  fs::create_directory(dir / "Run");
  ASSERT_EQ(Mkcalllist(dir, {"log.adi", "-o", "Run/tolv.lbl"}).status, 0);
  WriteFile(dir / "Run/labrix.lbl", Block("N0AAA", true));
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi", "--labels", "Run/LABRIX.LBL"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out.adi"), Contact("K0AAA", "R") + Contact("N0AAA", "Y", "<QSL_SDATE:8>20240301") + dx);
  EXPECT_NE(r.err.find("without a label: K0AAA: "), std::string::npos) << r.err;
  // A call is named on a line of its own, in printable bytes.
  EXPECT_NE(r.err.find("without a label: DL?1?[2J: "), std::string::npos) << r.err;
}

TEST(MkcalllistTest, AnEmptyLabelFileNewerThanTheListMarksNothingAndNamesEveryStation) {
  ScratchDir dir;
  ListAndLabel(dir);
  WriteFile(dir / "LABRIX.LBL", "");
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi", "--missing", "missing.txt"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out.adi"), Fixture("fixture.adi"));
  EXPECT_EQ(Count(ReadFile(dir / "missing.txt"), "\n"), 11u);
  EXPECT_NE(r.err.find("0 contacts marked sent on 20240301; 0 stations labelled, 11 stations without a label"),
            std::string::npos)
      << r.err;
}

TEST(MkcalllistTest, RefusesLabelsThatDoNotGoWithTheLog) {
  struct Case {
    const char* what;
    void (*spoil)(const ScratchDir&);
    const char* message;
  };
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
    const ChildResult r = Mkcalllist(dir, args);
    ASSERT_EQ(r.status, 0) << c.args[0] << r.err;
    EXPECT_EQ(Calls(ReadFile(dir / "TOLV.LBL")), c.calls) << c.args[0];
  }
}

TEST(MkcalllistTest, ReplacesACallListNamedInAnotherCase) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  WriteFile(dir / "tolv.lbl", "1$OLD$\r\n");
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

// Every other name the user gives is a POSIX path, taken as written: a name
// or a folder in another case is another file, and what is there under the
// other spelling stays as it was.
TEST(MkcalllistTest, NamesGivenAreTakenAsWritten) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  const std::vector<std::pair<std::string, std::string>> kept = {{"SENT.adi", "sent before\n"},
                                                                 {"NOTES.txt", "my notes\n"}};
  for (const auto& [name, bytes] : kept) WriteFile(dir / name, bytes);
  fs::create_directory(dir / "Sub");
  const ChildResult elsewhere = Mkcalllist(dir, {"log.adi", "-o", "SUB/list.lbl"});
  EXPECT_EQ(elsewhere.status, 4) << elsewhere.err;
  EXPECT_TRUE(fs::is_empty(dir / "Sub"));
  EXPECT_EQ(Mkcalllist(dir, {"LOG.ADI"}).status, 1);
  ASSERT_EQ(Mkcalllist(dir, {"log.adi"}).status, 0);
  WriteFile(dir / "labrix.lbl", "");  // the label program's own: LABRIX.LBL whatever its case
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "Sent.adi", "--missing", "notes.txt"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "Sent.adi"), Contact("K0AAA", "R"));
  EXPECT_EQ(ReadFile(dir / "notes.txt"), std::string("K0AAA\t") + kNotFound + "\n");
  for (const auto& [name, bytes] : kept) EXPECT_EQ(ReadFile(dir / name), bytes) << name;
}

TEST(MkcalllistTest, WhenNothingIsChosenSaysSoAndWritesNothing) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "") + Contact("N0AAA", "N"));
  WriteFile(dir / "TOLV.LBL", "1$OLD$\r\n");
  ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("no contact is owed a card"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--all"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), "1$OLD$\r\n");
  EXPECT_FALSE(fs::exists(dir / "out.adi"));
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
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) % 251);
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
  ASSERT_EQ(ftruncate(fd, (off_t{1} << 30) + 1), 0);
  close(fd);
  const ChildResult r = Mkcalllist(dir, {"big.adi", "--all"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mkcalllist: big.adi: larger than 1 GiB, the most mkcalllist reads\n");
  EXPECT_FALSE(fs::exists(dir / "TOLV.LBL"));
}

TEST(MkcalllistTest, MemoryRunningOutEndsWithAMessage) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
  ScratchDir dir;
  const int fd = open((dir / "log.adi").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{512} << 20), 0);
  close(fd);
  const ChildResult r =
      RunChild({"/bin/sh", "-c", "ulimit -v 262144 && exec \"$0\" log.adi --all", MKCALLLIST_PATH}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mkcalllist: out of memory; nothing written\n");
  EXPECT_FALSE(fs::exists(dir / "TOLV.LBL"));
}

TEST(MkcalllistTest, ReadsTheRestOfARecordWithABrokenTagAndSkipsOnlyDamagedRecords) {
  ScratchDir dir;
  const std::string good = Contact("K0AAA", "R");
  const std::string broken = "<CALL:5>N0AAA<COMMENT: 12>nice QSO<QSL_SENT:1>R<EOR>\n";
  const std::string blank = "<CALL:5>W0AAA<MY NAME:3>JOE<QSL_SENT:1>R<EOR>\n";
  const std::string past = "<CALL:6>AA0AAA<NAME:9999>JOE<QSL_SENT:1>R<EOR>\n";
  const std::string swallow = "<CALL:6>KA0AAA<NAME:60>JOE<EOR>\n";
  const std::string tail = Contact("KB0AAA", "R") + Contact("KC0AAA", "Q");
  WriteFile(dir / "log.adi", good + broken + blank + past + swallow + tail);
  const ChildResult r = Mkcalllist(dir, {"log.adi"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Calls(ReadFile(dir / "TOLV.LBL")),
            (std::vector<std::string>{"K0AAA", "N0AAA", "W0AAA", "KB0AAA", "KC0AAA"}));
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
  ASSERT_EQ(link((dir / "log.adi").c_str(), (dir / "other.adi").c_str()), 0);
  fs::create_directory(dir / "sub");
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
  };
  for (const auto& args : refused) {
    const ChildResult r = Mkcalllist(dir, args);
    EXPECT_EQ(r.status, 2) << args.back() << r.err;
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
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"log.adi", "-o", "./fifo"},
                                               {"log.adi", "--mark-sent", "fifo"},
                                               {"log.adi", "--mark-sent", "out.adi", "--missing", "fifo"}}) {
    const ChildResult r = Mkcalllist(dir, args);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("fifo: not a regular file; nothing written"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  }
  EXPECT_FALSE(fs::exists(dir / "out.adi"));
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
}

TEST(MkcalllistTest, AFileThatCannotBeWrittenReplacesNothing) {
  ScratchDir dir;
  ListAndLabel(dir);
  const ChildResult list = Mkcalllist(dir, {"log.adi", "-o", "missing/TOLV.LBL"});
  EXPECT_EQ(list.status, 4);
  EXPECT_NE(list.err.find("missing/: No such file or directory; nothing written"), std::string::npos) << list.err;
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

// The headings of a file of QSO labels, in order.
std::vector<std::string> Headings(const std::string& labels) {
  std::vector<std::string> headings;
  std::size_t line = 0;
  for (std::size_t at = 0; at < labels.size(); ++line) {
    const std::size_t end = labels.find("\r\n", at);
    if (line % 6 == 0) headings.push_back(labels.substr(at, end - at));
    at = end + 2;
  }
  return headings;
}

TEST(MkcalllistTest, WritesTheQsoLabelsInTheOrderOfTheAddressLabelsAndTheBureauPile) {
  ScratchDir dir;
  ListAndLabel(dir);
  const std::string log = ReadFile(dir / "log.adi"), labels = ReadFile(dir / "LABRIX.LBL");
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--qso-labels", "qso.lbl", "--bureau", "bureau.lbl"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "qso.lbl"), Fixture("fixture-qso.lbl"));
  EXPECT_EQ(Headings(ReadFile(dir / "qso.lbl")),
            (std::vector<std::string>{"K0AAA", "N0AAA", "N0AAA/M", "KH6/KA0AAA", "VE3/KC0AAA", "DL1ABC via KD0AAA",
                                      "WA0AAA via K0AAB", "K0AAB"}));
  EXPECT_EQ(ReadFile(dir / "bureau.lbl"),
            "G4ABC\r\nDATE    UTC  BAND  MODE     RST\r\n16JAN24      20M   SSB\r\n\r\n\r\nPSE QSL TNX 73\r\n");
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
  WriteFile(dx / "log.adi", Contact("DL1ABC", "R") + Contact("VK9XY", "R") + Contact("VK2EXACT", "R"));
  const ChildResult pile = Mkcalllist(dx, {"log.adi", "--bureau", "pile.lbl", "--cty", kData + "/cty-fixture.csv"});
  ASSERT_EQ(pile.status, 0) << pile.err;
  EXPECT_EQ(Headings(ReadFile(dx / "pile.lbl")), (std::vector<std::string>{"DL1ABC", "VK2EXACT", "VK9XY"}));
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
  const std::vector<std::string> headings = Headings(Fixture("fixture-qso.lbl"));
  // The first word of each heading: at a cell's left edge, where DATE is.
  std::vector<double> lefts;
  for (const testsupport::Word& w : pages[0].words) {
    if (w.text == "DATE") lefts.push_back(w.x0);
  }
  EXPECT_EQ(lefts.size(), headings.size());
  std::vector<const testsupport::Word*> found;
  for (const testsupport::Word& w : pages[0].words) {
    const bool heading = std::any_of(headings.begin(), headings.end(),
                                     [&](const std::string& h) { return h.compare(0, h.find(' '), w.text) == 0; });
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
  ListAndLabel(dir);
  WriteFile(dir / "bad.csv", "DL,Germany,230,EU,14,28,51.00,-10.00,-1.0,DL;\nOE,Austria,206\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--qso-labels", "log.adi"}, 2, "--qso-labels log.adi is the log"},
      {{"--bureau", "labrix.lbl"}, 2, "--bureau LABRIX.LBL is the label file"},
      {{"--qso-labels", "./Tolv.lbl"}, 2, "--qso-labels ./TOLV.LBL is the call list"},
      {{"--qso-labels", "q.lbl", "--bureau", "./q.lbl"}, 2, "--bureau ./q.lbl is the --qso-labels file"},
      {{"--bureau", "bad.csv", "--cty", "bad.csv"}, 2, "--bureau bad.csv is the prefix list"},
      {{"--cty", "bad.csv"}, 2, "--cty belongs to --bureau FILE"},
      {{"--qso-labels", "q.lbl", "--mark-sent", "out.adi"}, 2, "--qso-labels and --bureau are a step of their own"},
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
    const ChildResult r = Mkcalllist(dir, args);
    EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  for (const char* name : {"qso.lbl", "bureau.lbl", "q.lbl", "b.lbl", "out.adi", "list.lbl", "m.txt"}) {
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
}

// 5,000 stations: three parts of the label program's 2,048.
TEST(MkcalllistTest, WritesAndMarksThePartsOfALongLog) {
  ScratchDir dir;
  std::string log;
  for (std::uint32_t n = 0; n < 5000; ++n) log += Contact(GeneratedStation(n).call, "R");
  WriteFile(dir / "log.adi", log);

  ChildResult r = Mkcalllist(dir, {"log.adi", "--since", "20240101"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("mkcalllist: warning: 5000 lines, and the label program reads only the first 2048: the list "
                       "makes 3 parts; write one part at a time, the first with: mkcalllist log.adi --since 20240101 "
                       "--part 1\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Count(ReadFile(dir / "TOLV.LBL"), "\r\n"), 5000u);

  r = Mkcalllist(dir, {"log.adi", "--part", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("904 lines written to TOLV.LBL, part 3 of 3 (stations 4097 to 5000)"), std::string::npos)
      << r.err;
  const std::string part3 = ReadFile(dir / "TOLV.LBL");
  const std::vector<std::string> calls = Calls(part3);
  ASSERT_EQ(calls.size(), 904u);
  EXPECT_EQ(calls.front(), GeneratedStation(4096).call);
  EXPECT_EQ(calls.back(), GeneratedStation(4999).call);
  EXPECT_EQ(part3.rfind("1$" + calls.front() + "$", 0), 0u);
  EXPECT_NE(part3.find("\r\n904$" + calls.back() + "$"), std::string::npos);
  EXPECT_EQ(part3.find("\r\n905$"), std::string::npos);

  // Part 2 printed, all but its first station found.
  ASSERT_EQ(Mkcalllist(dir, {"log.adi", "--part", "2"}).status, 0);
  std::string labels;
  for (std::uint32_t n = 2049; n < 4096; ++n) labels += Block(GeneratedStation(n).call);
  WriteFile(dir / "LABRIX.LBL", labels);
  r = Mkcalllist(dir, {"log.adi", "--part", "2", "--mark-sent", "out.adi", "--missing", "missing.txt"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2047 contacts marked sent on 20240301; 2047 stations labelled, 1 station without a label"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(dir / "missing.txt"), GeneratedStation(2048).call + "\t" + kNotFound + "\n");
  std::string marked;
  for (std::uint32_t n = 0; n < 5000; ++n) {
    const bool sent = n > 2048 && n < 4096;
    const std::string call = GeneratedStation(n).call;
    marked += sent ? Contact(call, "Y", "<QSL_SDATE:8>20240301") : Contact(call, "R");
  }
  EXPECT_TRUE(ReadFile(dir / "out.adi") == marked);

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
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(ReadFile(dir / "out.adi"), "<QSL_SENT:1>Y"), 2048u);
  EXPECT_NE(r.err.find("without a label: " + GeneratedStation(2049).call + ": " + kNotFound), std::string::npos);
}

TEST(MkcalllistTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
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
      {{"a.adi", "--missing", "m.txt"}, "--missing belongs to the mark step"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const ChildResult r = Mkcalllist(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find("mkcalllist: " + std::string(c.message)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'mkcalllist --help'."), std::string::npos) << r.err;
  }
  EXPECT_EQ(Entries(dir), 0u);
  ChildResult r = Mkcalllist(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: mkcalllist LOG.adi [-o TOLV.LBL]", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
  r = Mkcalllist(dir, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("mkcalllist ", 0), 0u) << r.out;
}

}  // namespace
