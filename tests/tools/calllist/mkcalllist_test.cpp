// mkcalllist run as the real executable on real files: the call list and
// the marked log byte for byte, what it tells, and what it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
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

// mkcalllist in `dir` with the environment additions `env`.
ChildResult Mkcalllist(const ScratchDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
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

TEST(MkcalllistTest, TurnsTheFixtureLogIntoTheCallList) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Fixture("fixture.adi"));
  const ChildResult r = Mkcalllist(dir, {"log.adi"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
  EXPECT_EQ(r.err,
            "mkcalllist: log.adi: 17 contacts read, 15 chosen, 10 lines written to TOLV.LBL\n"
            "mkcalllist: left out: 2 not owed a card, 2 repeating a station already written, 1 without a call, "
            "2 with a call the US callbook cannot hold, 0 damaged\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(dir / "log.adi"), Fixture("fixture.adi"));
}

TEST(MkcalllistTest, MarkSentChangesOnlyTheFieldsOfTheChosenContacts) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Fixture("fixture.adi"));
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "marked.adi"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "marked.adi"), Fixture("fixture-marked.adi"));
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), Fixture("fixture.lbl"));
  EXPECT_NE(r.err.find("mkcalllist: marked.adi: 12 contacts marked sent on 20240301\n"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "log.adi"), Fixture("fixture.adi"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3) << "a temporary file left";
}

TEST(MkcalllistTest, MarkSentTakesTodayInUtc) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  ASSERT_EQ(Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"}, {"SOURCE_DATE_EPOCH=1704153599"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "out.adi"), Contact("K0AAA", "Y", "<QSL_SDATE:8>20240101"));
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"}, {"SOURCE_DATE_EPOCH=tomorrow"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("SOURCE_DATE_EPOCH"), std::string::npos) << r.err;
}

TEST(MkcalllistTest, ChoosesByAllSinceAndVia) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{"--all"},
       {"K0AAA", "N0AAA", "W0AAA", "AA0AAA", "KA0AAA/KH6", "KB0AAA/P", "VE3/KC0AAA", "KD0AAA", "NA0AAA", "KA0AAB",
        "WA0AAA", "K0AAB"}},
      {{"--since", "20240113"}, {"NA0AAA", "K0AAA", "N0AAA/M", "WA0AAA", "K0AAB"}},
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
  fs::create_directory(dir / "Sub");
  ASSERT_EQ(Mkcalllist(dir, {"log.adi", "-o", "SUB/list.lbl"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "Sub/list.lbl"), "1$K0AAA$2024-03-01$20M$SSB$\r\n");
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
    const ChildResult r = Mkcalllist(dir, {"log.adi", "--all", "--mark-sent", "out.adi"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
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

TEST(MkcalllistTest, ReportsDamagedRecordsAndReadsTheRest) {
  ScratchDir dir;
  const std::string good = Contact("K0AAA", "R");
  const std::string bad_tag = "<CALL:5 N0AAA<QSL_SENT:1>R<EOR>\n";
  const std::string tail = "<CALL:5>W0AAA<QSL_SENT:1>R\n<CALL:40>AA0AAA";
  WriteFile(dir / "log.adi", good + bad_tag + Contact("KA0AAA", "Q") + tail);
  const ChildResult r = Mkcalllist(dir, {"log.adi"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Calls(ReadFile(dir / "TOLV.LBL")), (std::vector<std::string>{"K0AAA", "KA0AAA"}));
  const std::size_t third = good.size() + bad_tag.size() + Contact("KA0AAA", "Q").size();
  EXPECT_NE(r.err.find("log.adi: record 2 at byte offset " + std::to_string(good.size()) +
                       ": a field tag is not closed by '>'; record skipped\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("log.adi: record 4 at byte offset " + std::to_string(third + tail.find("<CALL:40>")) +
                       ": a field's length runs past the end of the file; record skipped\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("4 contacts read, 2 chosen, 2 lines"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 damaged"), std::string::npos) << r.err;

  WriteFile(dir / "log.adi", good + "<CALL:5>N0AAA<QSL_SENT:1>R");
  const ChildResult cut = Mkcalllist(dir, {"log.adi"});
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.err.find("record 2 at byte offset " + std::to_string(good.size()) +
                         ": the file ends before the record's <EOR>"),
            std::string::npos)
      << cut.err;
}

TEST(MkcalllistTest, NeverWritesOverTheLog) {
  ScratchDir dir;
  const std::string log = Contact("K0AAA", "R");
  WriteFile(dir / "log.adi", log);
  ASSERT_EQ(link((dir / "log.adi").c_str(), (dir / "other.adi").c_str()), 0);
  const std::vector<std::vector<std::string>> refused = {
      {"log.adi", "--mark-sent", "log.adi"},
      {"log.adi", "--mark-sent", "LOG.ADI"},
      {"log.adi", "--mark-sent", "./sub/../log.adi"},
      {"log.adi", "--mark-sent", "other.adi"},
      {"log.adi", "-o", "Log.adi"},
      {"log.adi", "-o", "out.lbl", "--mark-sent", "OUT.LBL"},
      {"log.adi", "-o", "new.lbl", "--mark-sent", "./new.lbl"},
      {"log.adi", "-o", "sub/new.lbl", "--mark-sent", "sub/../sub/new.lbl"},
  };
  fs::create_directory(dir / "sub");
  WriteFile(dir / "out.lbl", "1$OLD$\r\n");
  for (const auto& args : refused) {
    const ChildResult r = Mkcalllist(dir, args);
    EXPECT_EQ(r.status, 2) << args.back() << r.err;
    EXPECT_EQ(ReadFile(dir / "log.adi"), log) << args.back();
    EXPECT_EQ(ReadFile(dir / "out.lbl"), "1$OLD$\r\n") << args.back();
  }
  EXPECT_FALSE(fs::exists(dir / "TOLV.LBL"));
  EXPECT_FALSE(fs::exists(dir / "new.lbl"));
  EXPECT_FALSE(fs::exists(dir / "sub/new.lbl"));
}

TEST(MkcalllistTest, AnOutputThatIsNotARegularFileIsLeftAsItIs) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"log.adi", "-o", "./fifo"}, {"log.adi", "--mark-sent", "fifo"}}) {
    const ChildResult r = Mkcalllist(dir, args);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("fifo: not a regular file"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  }
  EXPECT_FALSE(fs::exists(dir / "TOLV.LBL"));
}

TEST(MkcalllistTest, ACallListThatCannotBeWrittenReplacesNothing) {
  ScratchDir dir;
  WriteFile(dir / "log.adi", Contact("K0AAA", "R"));
  const ChildResult r = Mkcalllist(dir, {"log.adi", "-o", "missing/TOLV.LBL"});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
  WriteFile(dir / "TOLV.LBL", "1$OLD$\r\n");
  const ChildResult out = Mkcalllist(dir, {"log.adi", "--mark-sent", "missing/out.adi"});
  EXPECT_EQ(out.status, 4);
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), "1$OLD$\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  // A folder in the way of the marked log is found before the call list is replaced.
  fs::create_directory(dir / "sub");
  const ChildResult folder = Mkcalllist(dir, {"log.adi", "--mark-sent", "sub"});
  EXPECT_EQ(folder.status, 4);
  EXPECT_EQ(folder.err, "mkcalllist: sub: Is a directory; nothing written\n");
  EXPECT_EQ(ReadFile(dir / "TOLV.LBL"), "1$OLD$\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(MkcalllistTest, WarnsPastTheLabelProgramsLimitAndMarksOnlyWhatItReads) {
  ScratchDir dir;
  std::string log;
  for (std::uint32_t n = 0; n < 2050; ++n) log += Contact(GeneratedStation(n).call, "R");
  WriteFile(dir / "log.adi", log);
  const ChildResult r = Mkcalllist(dir, {"log.adi", "--mark-sent", "out.adi"}, {kMarch1});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: 2050 lines, and the label program reads only the first 2048"), std::string::npos)
      << r.err;
  const std::string out = ReadFile(dir / "out.adi");
  std::size_t marked = 0;
  for (std::size_t at = 0; (at = out.find("<QSL_SENT:1>Y", at)) != std::string::npos; ++at) ++marked;
  EXPECT_EQ(marked, 2048u);
  EXPECT_NE(out.rfind(Contact(GeneratedStation(2049).call, "R")), std::string::npos);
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
      {{"a.adi", "--sent"}, "unknown option '--sent'"},
      {{"a.adi", "-o"}, "-o wants a value"},
      {{"a.adi", "--mark-sent"}, "--mark-sent wants a value"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const ChildResult r = Mkcalllist(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'mkcalllist --help'."), std::string::npos) << r.err;
  }
  ChildResult r = Mkcalllist(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: mkcalllist LOG.adi [-o TOLV.LBL]", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
  r = Mkcalllist(dir, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("mkcalllist ", 0), 0u) << r.out;
}

}  // namespace
