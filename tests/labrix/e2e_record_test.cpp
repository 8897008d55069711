// The real labrix keeps its print record LABRIX.PRT: a line for each D that
// emptied the label file, each search (the blocks it appended and the disc
// it searched) and each print run (the blocks the printer took whole, and
// their digest), at the menu and in a batch run, on every kind of printer.
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/printrecord.h"
#include "tests/labrix/e2e_fixture.h"
#include "tests/support/child.h"
#include "tests/support/cupsserver.h"

namespace labrix_e2e {
namespace {

using dos::RecordKind;

// Found: K0AAA, N0AAA and QQ1/W0AAA (looked up as W0AAA); K9ZZZ is not on the disc.
const std::string kCalls = "1$K0AAA$x\r\n2$N0AAA$y\r\n3$K9ZZZ$z\r\n4$QQ1/W0AAA$\r\n";
const std::string kK0AAA = "\x0E* K0AAA *\r\nADA   ABERNATHY JR\r\n1 MAPLE ST\r\nSPRINGDALE, OH 00000\r\n\r\n\r\n";

std::string Blocks(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += kK0AAA;
  return bytes;
}

int LineEnds(const std::string& bytes) {
  int n = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++n;
  return n;
}

class E2eRecord : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    started = std::time(nullptr);
  }

  // Every line of the record, each of which must read back.
  std::vector<dos::PrintRecordLine> Record() const {
    const std::string text = ReadFile("LABRIX.PRT");
    std::vector<dos::PrintRecordLine> lines;
    std::size_t pos = 0, start = 0, end = 0;
    while (dos::NextTextLine(text.data(), text.size(), pos, start, end)) {
      lines.emplace_back();
      EXPECT_TRUE(dos::ParseRecordLine(text.data() + start, end - start, lines.back()))
          << testing::PrintToString(text.substr(start, end - start));
      EXPECT_STREQ(lines.back().label_name, "LABRIX.LBL");
      EXPECT_GE(lines.back().time, started);
      EXPECT_LE(lines.back().time, std::time(nullptr));
    }
    EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << text;
    return lines;
  }

  // The digest of the label file's first `blocks` blocks.
  std::string Digest(std::int64_t blocks) const {
    const std::string bytes = ReadFile("LABRIX.LBL");
    return dos::DigestBlocks(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), blocks).hex;
  }

  static void ExpectSearch(const dos::PrintRecordLine& line, std::int64_t first, std::int64_t count, bool sample) {
    EXPECT_EQ(line.kind, RecordKind::kSearch);
    EXPECT_EQ(line.first, first);
    EXPECT_EQ(line.count, count);
    EXPECT_EQ(line.sample, sample);
  }

  void ExpectPrint(const dos::PrintRecordLine& line, const std::string& target, std::int64_t blocks) const {
    EXPECT_EQ(line.kind, RecordKind::kPrint);
    EXPECT_EQ(line.target, target);
    EXPECT_EQ(line.blocks, blocks);
    EXPECT_EQ(line.digest, Digest(blocks));
  }

  void Quit(Pty& t) {
    Type(t, "q");
    EXPECT_EQ(t.WaitExit(), 0);
  }

  std::time_t started = 0;
};

TEST_F(E2eRecord, EraseSearchesAndAWholePrintRunEachAddTheirLine) {
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", "old labels\r\n");
  Pty t;
  Start(t, {"disc", "N"});
  WaitMenu(t);
  Type(t, "d");
  ASSERT_TRUE(t.WaitForText("Are you sure?  y/N")) << t.Screen();
  Type(t, "n");  // kept: no line
  WaitMenu(t);
  EXPECT_FALSE(Exists("LABRIX.PRT"));
  Type(t, "d");
  ASSERT_TRUE(t.WaitForText("Are you sure?  y/N")) << t.Screen();
  Type(t, "y");
  WaitMenu(t);
  Command(t, "s", "Press Esc to abort searching.");
  Type(t, "s");  // "Add more data??": any key goes on
  ASSERT_TRUE(t.WaitForText("(A)bort or any key to Continue")) << t.Screen();
  Command(t, "x", "Press Esc to abort searching.");
  Command(t, "p", "Press Esc to abort printing.");
  Quit(t);
  EXPECT_EQ(ReadFile("printer.out"), ReadFile("LABRIX.LBL"));
  const std::vector<dos::PrintRecordLine> record = Record();
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[0].kind, RecordKind::kErase);
  ExpectSearch(record[1], 1, 3, true);  // the fixture's disc is a sample disc
  ExpectSearch(record[2], 4, 3, true);
  ExpectPrint(record[3], dir + "/printer.out", 6);
}

// Stopped part-way, a file has taken whole lines up to the stop: the record
// counts the whole blocks among them.
TEST_F(E2eRecord, AnAbortedPrintRunRecordsTheBlocksThePrinterTook) {
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", Blocks(20000));
  Pty t;
  Start(t, {"disc", "N"});
  WaitMenu(t);
  Type(t, "p");
  ASSERT_TRUE(t.WaitForText("Press Esc to abort printing.")) << t.Screen();
  t.Send("\x1b");
  ASSERT_TRUE(t.WaitForText("(A)bort or any key to Continue")) << t.Screen();
  Type(t, "a");
  WaitMenu(t, 60000);
  Quit(t);
  const std::string printed = ReadFile("printer.out");
  ASSERT_LT(printed.size(), 20000 * kK0AAA.size());
  EXPECT_TRUE(ReadFile("LABRIX.LBL").starts_with(printed));
  const std::vector<dos::PrintRecordLine> record = Record();
  ASSERT_EQ(record.size(), 1u);
  ExpectPrint(record[0], dir + "/printer.out", LineEnds(printed) / 6);
}

// A printer file that refuses a line part-way (the file size limit): the
// blocks before the block of that line are recorded, though the printer
// took some of its lines.
TEST_F(E2eRecord, AFailedPrintRunRecordsTheWholeBlocksBeforeTheRefusedLine) {
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", Blocks(4));
  Pty t;
  // Two blocks (138 bytes) and three lines of the third fit in 200 bytes.
  ASSERT_TRUE(t.Start({dir + "/tools/prlimit", "--fsize=200", LABRIX_EXE, "disc", "N"}, Options()));
  WaitMenu(t);
  Type(t, "p");
  ASSERT_TRUE(t.WaitForText("(R)etry or (A)bort")) << t.Screen();
  Type(t, "a");
  WaitMenu(t);
  Quit(t);
  EXPECT_EQ(ReadFile("printer.out").substr(0, 2 * kK0AAA.size() + 44),
            Blocks(2) + "\x0E* K0AAA *\r\nADA   ABERNATHY JR\r\n1 MAPLE ST\r\n");
  const std::vector<dos::PrintRecordLine> record = Record();
  ASSERT_EQ(record.size(), 1u);
  ExpectPrint(record[0], dir + "/printer.out", 2);
}

TEST_F(E2eRecord, ACupsJobCountsOnlyOnceTheServerAcceptedIt) {
  if (!testsupport::CupsServer::Installed()) GTEST_SKIP() << "cupsd not installed";
  testsupport::CupsServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  const std::string out = server.AddRawQueue("labels", &why);
  ASSERT_FALSE(out.empty()) << why;
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", Blocks(3));
  Pty t;
  Start(t, {"disc", "N"}, {"LABRIX_PRINTER=cups:labels"});
  WaitMenu(t);
  Command(t, "p", "Press Esc to abort printing.");
  ASSERT_TRUE(server.WaitJobsDone(10000, &why)) << why;
  Quit(t);
  EXPECT_EQ(ReadFile(out), Blocks(3));
  Pty u;
  Start(u, {"disc", "N"}, {"LABRIX_PRINTER=cups:nowhere\t\x1b"});
  WaitMenu(u);
  Type(u, "p");
  ASSERT_TRUE(u.WaitForText("(R)etry or (A)bort")) << u.Screen();
  Type(u, "a");
  WaitMenu(u);
  Quit(u);
  const std::vector<dos::PrintRecordLine> record = Record();
  ASSERT_EQ(record.size(), 2u);
  ExpectPrint(record[0], "cups:labels", 3);
  ExpectPrint(record[1], "cups:nowhere??", 0);
}

#ifdef LBLSHEET_EXE

// A pdf: run counts once the sheet program wrote the PDF whole; the sheet
// program the label program runs writes no line of its own.
TEST_F(E2eRecord, APdfRunCountsOnceThePdfIsWrittenWhole) {
  std::filesystem::copy_file(LBLSHEET_EXE, dir + "/bin/lblsheet");
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", Blocks(2) + "\x0E* N0AAA *\r\n");
  for (const char* sheet : {"--sheet NOSUCH", "--sheet L7160"}) {
    Pty t;
    Start(t, {"disc", "N"}, {"LABRIX_PRINTER=pdf:labels.pdf", std::string("LABRIX_SHEET=") + sheet});
    WaitMenu(t);
    if (std::string(sheet) == "--sheet NOSUCH") {
      Type(t, "p");
      ASSERT_TRUE(t.WaitForText("(R)etry or (A)bort", 60000)) << t.Screen();
      Type(t, "a");
    } else {
      Command(t, "p", "Press Esc to abort printing.");
    }
    WaitMenu(t, 60000);
    Quit(t);
  }
  EXPECT_EQ(ReadFile("labels.pdf").substr(0, 5), "%PDF-");
  const std::vector<dos::PrintRecordLine> record = Record();
  ASSERT_EQ(record.size(), 2u);
  ExpectPrint(record[0], "pdf:labels.pdf", 0);
  ExpectPrint(record[1], "pdf:labels.pdf", 2);
}

#endif

// The batch run records what the same keys at the menu record; a disc of
// the stations of a CSV file is searched as a real disc.
TEST_F(E2eRecord, ABatchRunOnACsvDiscRecordsARealSearch) {
  WriteFile("s.csv",
            "call,first,middle,last,suffix,street,city,state,zip,class,pair,code\n"
            "K0AAA,ADA,,ABERNATHY,JR,1 MAPLE ST,SPRINGDALE,OH,00000,E,00,00000\n");
  const testsupport::ChildResult made = testsupport::RunChild({MKCALLDB_EXE, dir + "/disc", "--csv", dir + "/s.csv"});
  ASSERT_EQ(made.status, 0) << made.err;
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", "old labels\r\n");
  const testsupport::ChildResult r = testsupport::RunChild(
      {"env", "PATH=" + env_path, "LABRIX_PRINTER=" + dir + "/printer.out", LABRIX_EXE, "--batch", "disc"}, dir, "",
      50000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.err.find("sample") != std::string::npos) << r.err;
  const std::vector<dos::PrintRecordLine> record = Record();
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[0].kind, RecordKind::kErase);
  ExpectSearch(record[1], 1, 1, false);
  ExpectPrint(record[2], dir + "/printer.out", 1);
}

// A search that the program's end cuts short, by Ctrl-C at the keyboard or
// a signal to a batch run, still records the blocks it appended.
TEST_F(E2eRecord, ASearchCutShortRecordsTheBlocksItAppended) {
  WriteFile("bin/qlook",
            std::string("#!/bin/sh\ncase \"$1\" in N0AAA) exec sleep 30 ;; esac\nexec '") + QLOOK_EXE + "' \"$@\"\n");
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", kK0AAA);
  Pty t;
  Start(t, {"disc", "N"});
  WaitMenu(t);
  Type(t, "s");
  ASSERT_TRUE(t.WaitForText("(A)bort or any key to Continue")) << t.Screen();  // "Add more data??"
  Type(t, "x");
  ASSERT_TRUE(t.WaitForText("Searching for: N0AAA")) << t.Screen();
  t.Send("\x03");
  EXPECT_EQ(t.WaitExit(), 255);
  std::vector<dos::PrintRecordLine> record = Record();
  ASSERT_EQ(record.size(), 1u);
  ExpectSearch(record[0], 2, 1, true);

  const testsupport::ChildResult r =
      testsupport::RunChild({"timeout", "-s", "TERM", "3", "env", "PATH=" + env_path,
                             "LABRIX_PRINTER=" + dir + "/printer.out", LABRIX_EXE, "--batch", "disc"},
                            dir, "", 50000);
  EXPECT_NE(r.err.find("ended by SIGTERM while looking up call 2"), std::string::npos) << r.err;
  record = Record();
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[1].kind, RecordKind::kErase);
  ExpectSearch(record[2], 1, 1, true);
}

}  // namespace
}  // namespace labrix_e2e
