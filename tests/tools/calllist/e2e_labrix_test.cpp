// The call list mkcalllist writes from the fixture log, read by the real
// labrix in a pseudo-terminal and searched on a generated disc: the label
// file holds one block per line, each the station the line was written for.
// And whole mailings on a disc made from a station list: the list, the
// labels searched and printed, and the log marked from them; a print run
// that failed, and a search of the sample disc, mark nothing.
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/labrix/e2e_fixture.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/labelblocks.h"
#include "tools/calldb/generator.h"

namespace labrix_e2e {
namespace {

namespace fs = std::filesystem;
constexpr const char* kMarch1 = "SOURCE_DATE_EPOCH=1709294400";  // 2024-03-01 12:00 UTC

// A CSV field as RFC 4180 quotes it.
std::string Quoted(const std::string& field) {
  std::string q = "\"";
  for (char c : field) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// The generated stations numbered in `numbers` as a disc of real station
// data in `folder`: mkcalldb's CSV input, so that no sample mark is there.
void MakeCsvDisc(const std::string& folder, const std::vector<std::uint32_t>& numbers) {
  std::string csv = "call,first,middle,last,suffix,street,city,state,zip,class,pair,code\n";
  for (const std::uint32_t n : numbers) {
    const Station s = GeneratedStation(n);
    for (const std::string* f : {&s.call, &s.first, &s.middle, &s.last, &s.suffix, &s.street, &s.city, &s.state, &s.zip,
                                 &s.line_char, &s.line_pair}) {
      csv += Quoted(*f) + ",";
    }
    csv += Quoted(s.line_code) + "\n";
  }
  testsupport::WriteFile(folder + ".csv", csv);
  const testsupport::ChildResult made = testsupport::RunChild({MKCALLDB_PATH, folder, "--csv", folder + ".csv"});
  ASSERT_EQ(made.status, 0) << made.err;
}

std::vector<std::uint32_t> Numbers(std::uint32_t count) {
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t n = 0; n < count; ++n) numbers.push_back(n);
  return numbers;
}

// The label block of generated station n under the heading `full`.
std::string Label(const std::string& full, std::uint32_t n) {
  const Station s = GeneratedStation(n);
  const char middle = s.middle.empty() ? ' ' : s.middle[0];
  return "\x0E* " + full + " *\r\n" + s.first + " " + middle + " " + s.last + " " + s.suffix + "\r\n" + s.street +
         "\r\n" + s.city + ", " + s.state + " " + s.zip + "\r\n\r\n\r\n";
}

class CallListE2e : public E2eTest {
 protected:
  // labrix --batch in `folder` on `disc`, printing to `printer`.
  testsupport::ChildResult Batch(const std::string& folder, const std::string& disc, const std::string& printer) const {
    return testsupport::RunChild(
        {"/usr/bin/env", "PATH=" + env_path, "LABRIX_PRINTER=" + printer, LABRIX_PATH, "--batch", "--quiet", disc},
        folder, "", 60000);
  }
};

TEST_F(CallListE2e, LabrixFindsEveryStationOfTheCallList) {
  WriteFile("log.adi", testsupport::ReadFile(std::string(CALLLIST_DATA) + "/fixture.adi"));
  const testsupport::ChildResult made = testsupport::RunChild({MKCALLLIST_PATH, "log.adi"}, dir);
  ASSERT_EQ(made.status, 0) << made.err;

  Pty t;
  Start(t, {"disc", "N"});
  WaitMenu(t);
  Type(t, "s");
  ASSERT_TRUE(t.WaitForText("Press Esc to abort searching.")) << t.Screen();
  WaitMenu(t, 60000);
  Type(t, "q");
  EXPECT_EQ(t.WaitExit(), 0);

  const std::vector<std::pair<std::string, std::uint32_t>> labels = {
      {"K0AAA", 0},      {"N0AAA", 1},  {"AA0AAA", 3}, {"KA0AAA/KH6", 4}, {"KB0AAA/P", 5},
      {"VE3/KC0AAA", 6}, {"KD0AAA", 7}, {"NA0AAA", 8}, {"K0AAB", 10},
  };
  std::string expected;
  for (const auto& [full, n] : labels) expected += Label(full, n);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), expected);
}

// The disc holds stations 0 to 2999: K0APK (station 4000) is not on it.
TEST_F(CallListE2e, AMailingMarksTheContactsWhoseLabelsWerePrinted) {
  const std::string data = CALLLIST_DATA;
  MakeCsvDisc(dir + "/real", Numbers(3000));
  WriteFile("log.adi", testsupport::ReadFile(data + "/loop.adi"));
  const testsupport::ChildResult listed = testsupport::RunChild({MKCALLLIST_PATH, "log.adi"}, dir);
  ASSERT_EQ(listed.status, 0) << listed.err;

  Pty t;
  Start(t, {"real", "N"});
  WaitMenu(t);
  Command(t, "s", "Press Esc to abort searching.");
  Command(t, "p", "Press Esc to abort printing.");
  Type(t, "q");
  EXPECT_EQ(t.WaitExit(), 0);
  const std::string labels =
      Label("K0AAA", 0) + Label("N0AAA", 1) + Label("K0AAB", 10) + Label("KA0AAA/KH6", 4) + Label("N0AAB", 11);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), labels);
  EXPECT_EQ(ReadFile("printer.out"), labels);

  const testsupport::ChildResult marked =
      testsupport::RunChild({"/usr/bin/env", "SOURCE_DATE_EPOCH=1709294400", MKCALLLIST_PATH, "log.adi", "--mark-sent",
                             "marked.adi", "--missing", "missing.txt"},
                            dir);
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(ReadFile("marked.adi"), testsupport::ReadFile(data + "/loop-marked.adi"));
  EXPECT_EQ(ReadFile("missing.txt"),
            "K0APK\tno label: not found, database unreadable, or not searched\n"
            "G4ABC\ta call the US callbook cannot hold\n"
            "DL1ABC\ta call the US callbook cannot hold\n");
  EXPECT_NE(marked.err.find("6 contacts marked sent on 20240301; 5 stations printed, 3 without a label"),
            std::string::npos)
      << marked.err;
}

testsupport::ChildResult Mark(const std::string& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/env", kMarch1, MKCALLLIST_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunChild(argv, folder);
}

// A print run that fails hands nothing over, and a search of the sample
// disc marks nothing: the marked log is not written.
TEST_F(CallListE2e, AFailedPrintRunAndTheSampleDiscMarkNothing) {
  const std::string data = CALLLIST_DATA;
  MakeCsvDisc(dir + "/real", Numbers(3000));
  WriteFile("log.adi", testsupport::ReadFile(data + "/loop.adi"));
  ASSERT_EQ(testsupport::RunChild({MKCALLLIST_PATH, "log.adi"}, dir).status, 0);

  testsupport::ChildResult run = Batch(dir, "real", dir + "/gone/labels.prn");
  EXPECT_EQ(run.status, 12) << run.err;
  const std::vector<std::string> mark = {"log.adi", "--mark-sent", "marked.adi", "--missing", "missing.txt"};
  testsupport::ChildResult marked = Mark(dir, mark);
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(ReadFile("marked.adi"), ReadFile("log.adi"));
  EXPECT_NE(marked.err.find("mkcalllist: LABRIX.LBL: 0 of 5 blocks printed to " + dir + "/gone/labels.prn at "),
            std::string::npos)
      << marked.err;
  EXPECT_NE(marked.err.find("mkcalllist: not marked: K0AAA: labelled but not printed\n"), std::string::npos)
      << marked.err;
  EXPECT_NE(marked.err.find("0 contacts marked sent on 20240301; 0 stations printed, 5 labelled but not printed, 3 "
                            "without a label\n"),
            std::string::npos)
      << marked.err;

  // The fixture's disc is the sample disc.
  fs::remove(dir + "/marked.adi");
  fs::remove(dir + "/missing.txt");
  run = Batch(dir, "disc", dir + "/labels.prn");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::vector<std::string>& args : {mark, [&] {
                                                 std::vector<std::string> elsewhere = mark;
                                                 elsewhere.push_back("--printed-elsewhere");
                                                 return elsewhere;
                                               }()}) {
    marked = Mark(dir, args);
    EXPECT_EQ(marked.status, 5) << marked.err;
    EXPECT_NE(marked.err.find("mkcalllist: LABRIX.LBL: 5 labels to be marked came from a search of the sample disc, "
                              "whose stations are fictional (the first: K0AAA, block 1)\n"),
              std::string::npos)
        << marked.err;
    EXPECT_FALSE(Exists("marked.adi"));
    EXPECT_FALSE(Exists("missing.txt"));
  }
}

// A contact of the 5,000-station log: `sent` is QSL_SENT's value, "" for none;
// `more` goes before <EOR>.
std::string Contact(const std::string& call, const std::string& sent, const std::string& more = "") {
  return "<CALL:" + std::to_string(call.size()) + ">" + call + "<QSO_DATE:8>20240301<BAND:3>20M<MODE:3>SSB" +
         (sent.empty() ? "" : "<QSL_SENT:" + std::to_string(sent.size()) + ">" + sent) + more + "<EOR>\n";
}

struct LongLog {
  std::string log, marked;  // the log, and as the mark step writes it
};

// 5,000 stations, every tenth (n % 10 == 9) not on the disc, each with a
// contact the choice takes, given as its QSL_SENT values (one a contact, by
// n % their number; "-" for no QSL_SENT field, "0" for an empty one), and
// contacts it must leave alone: sent before (every seventh station) and to
// be ignored (every eleventh).
LongLog MakeLongLog(const std::vector<std::string>& taken) {
  const std::string today = "<QSL_SDATE:8>20240301<QSL_SENT_VIA:1>D";
  LongLog l;
  for (std::uint32_t n = 0; n < 5000; ++n) {
    const std::string call = GeneratedStation(n).call;
    const bool found = n % 10 != 9;
    const std::string& value = taken[n % taken.size()];
    std::string contact, marked;
    if (value == "-") {
      contact = Contact(call, "");
      marked = Contact(call, "", "<QSL_SENT:1>Y" + today);
    } else if (value == "0") {
      contact = Contact(call, "", "<QSL_SENT:0>");
      marked = Contact(call, "", "<QSL_SENT:1>Y" + today);
    } else {
      contact = Contact(call, value);
      marked = Contact(call, "Y", today);
    }
    l.log += contact;
    l.marked += found ? marked : contact;
    const std::string others =
        (n % 7 == 0 ? Contact(call, "Y", "<QSL_SDATE:8>20190601") : "") + (n % 11 == 0 ? Contact(call, "I") : "");
    l.log += others;
    l.marked += others;
  }
  return l;
}

// The procedure for more than 2,048 stations: each part listed from the
// same log in a folder of its own and printed there by a batch run, then one
// mark step for all parts. Every station is marked or named exactly once, no
// station is looked up twice and no step fails.
TEST_F(CallListE2e, APartedMailingEndsWithEveryStationMarkedOrNamedOnce) {
  std::vector<std::uint32_t> on_disc;
  for (std::uint32_t n = 0; n < 5000; ++n) {
    if (n % 10 != 9) on_disc.push_back(n);
  }
  MakeCsvDisc(dir + "/real", on_disc);
  struct Case {
    const char* choice;  // empty for the default
    std::vector<std::string> taken;
  };
  const Case cases[] = {
      {"", {"R", "Q"}},
      {"--unsent", {"N", "-", "0", "R"}},
      {"--all", {"R", "N", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    const std::string mailing = dir + "/mailing" + std::string(c.choice);
    fs::create_directory(mailing);
    const LongLog l = MakeLongLog(c.taken);
    testsupport::WriteFile(mailing + "/log.adi", l.log);
    std::vector<std::string> choice;
    if (*c.choice) choice.push_back(c.choice);
    std::vector<std::string> mark = {"log.adi", "--mark-sent", "out.adi", "--missing", "missing.txt"};
    mark.insert(mark.end(), choice.begin(), choice.end());
    std::set<std::string> listed;
    for (const char* part : {"1", "2", "3"}) {
      const std::string folder = mailing + "/part" + part;
      fs::create_directory(folder);
      std::vector<std::string> list = {MKCALLLIST_PATH, "../log.adi", "--part", part};
      list.insert(list.end(), choice.begin(), choice.end());
      const testsupport::ChildResult made = testsupport::RunChild(list, folder);
      ASSERT_EQ(made.status, 0) << made.err;
      const testsupport::ChildResult run = Batch(folder, dir + "/real", folder + "/labels.prn");
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string lines = testsupport::ReadFile(folder + "/TOLV.LBL");
      for (std::size_t at = 0; at < lines.size(); at = lines.find("\r\n", at) + 2) {
        const std::size_t call = lines.find('$', at) + 1;
        EXPECT_TRUE(listed.insert(lines.substr(call, lines.find('$', call) - call)).second) << "looked up twice";
      }
      mark.insert(mark.end(), {"--labels", "part" + std::string(part) + "/LABRIX.LBL"});
    }
    EXPECT_EQ(listed.size(), 5000u);
    const testsupport::ChildResult marked = Mark(mailing, mark);
    ASSERT_EQ(marked.status, 0) << marked.err;
    EXPECT_TRUE(testsupport::ReadFile(mailing + "/out.adi") == l.marked);
    std::string missing;
    for (std::uint32_t n = 9; n < 5000; n += 10) {
      missing += GeneratedStation(n).call + "\tno label: not found, database unreadable, or not searched\n";
    }
    EXPECT_EQ(testsupport::ReadFile(mailing + "/missing.txt"), missing);
    EXPECT_NE(marked.err.find("; 4500 stations printed, 500 without a label\n"), std::string::npos) << marked.err;
  }
}

// The README's chain, as written there, from an ADIF log to the address
// sheet, the QSO sheet and the bureau's pile, and the log marked: every step
// runs, and the log says which card went direct and which through the
// bureau.
TEST_F(CallListE2e, TheReadmesChainMakesBothSheetsAndThePileAndMarksTheLog) {
  const std::string readme = testsupport::ReadFile(std::string(SOURCE_DIR) + "/README.md");
  const std::size_t intro = readme.find("in one chain: each command runs only when the one before it succeeded.");
  ASSERT_NE(intro, std::string::npos);
  const std::size_t begin = readme.find("```\n", intro) + 4;
  const std::string chain = readme.substr(begin, readme.find("```\n", begin) - begin);
  ASSERT_NE(chain.find("--mark-sent"), std::string::npos) << chain;

  MakeCsvDisc(dir + "/callbook", Numbers(3000));
  WriteFile("LOG.adi", testsupport::ReadFile(std::string(CALLLIST_DATA) + "/loop.adi"));
  for (const char* program : {MKCALLLIST_PATH, LABRIX_PATH, LBLSHEET_PATH}) {
    fs::copy_file(program, dir + "/bin/" + fs::path(program).filename().string());
  }
  const testsupport::ChildResult run = testsupport::RunChild(
      {"/usr/bin/env", "PATH=" + env_path, "HOME=" + dir, kMarch1, "sh", "-c", chain}, dir, "", 120000);
  ASSERT_EQ(run.status, 0) << chain << run.err;

  for (const char* sheet : {"labels.pdf", "qso.pdf", "bureau.pdf"}) EXPECT_TRUE(Exists(sheet)) << sheet;
  EXPECT_EQ(testsupport::LabelHeadings(ReadFile("qso.lbl")),
            (std::vector<std::string>{"K0AAA", "N0AAA", "WA0AAA via K0AAB", "KH6/KA0AAA", "N0AAB"}));
  // The marked log: the address labels' cards direct, the two stations
  // abroad through the bureau, K0APK (not on the disc) as it was.
  std::string marked = testsupport::ReadFile(std::string(CALLLIST_DATA) + "/loop-marked.adi");
  for (const char* call : {"<CALL:5>G4ABC", "<CALL:6>DL1ABC"}) {
    const std::size_t at = marked.find("<QSL_SENT:1>R <EOR>", marked.find(call));
    marked.replace(at, 19, "<QSL_SENT:1>Y <QSL_SDATE:8>20240301<QSL_SENT_VIA:1>B<EOR>");
  }
  EXPECT_EQ(ReadFile("LOG-sent.adi"), marked);
  EXPECT_NE(run.err.find("mkcalllist: LOG-sent.adi: 8 contacts marked sent on 20240301 (6 direct, 2 through the "
                         "bureau); 5 stations printed, 2 cards for the bureau printed, 1 without a label\n"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace labrix_e2e
