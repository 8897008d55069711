// The real labrix printing through CUPS (a private server) and to a PDF
// (the real label-sheet program, read back with poppler).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/labrix/e2e_fixture.h"
#include "tests/support/child.h"
#include "tests/support/cupsserver.h"
#include "tests/support/files.h"
#include "tests/support/pdf.h"

namespace labrix_e2e {
namespace {

const std::string kCalls = "1$K0AAA$x\r\n2$N0AAA$y\r\n3$K9ZZZ$z\r\n4$QQ1/W0AAA$\r\n";
const std::string kK0AAA = "\x0E* K0AAA *\r\nADA   ABERNATHY JR\r\n1 MAPLE ST\r\nSPRINGDALE, OH 00000\r\n\r\n\r\n";

class E2ePrinters : public E2eTest {
 protected:
  void Quit(Pty& t) {
    Type(t, "q");
    EXPECT_EQ(t.WaitExit(), 0);
  }
};

TEST_F(E2ePrinters, CupsGetsARunAsOneJobAndALineFeedAsAnother) {
  if (!testsupport::CupsServer::Installed()) GTEST_SKIP() << "cupsd not installed";
  testsupport::CupsServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  const std::string out = server.AddRawQueue("labels", &why);
  ASSERT_FALSE(out.empty()) << why;
  WriteFile("TOLV.LBL", kCalls);
  Pty t;
  Start(t, {"disc", "N"}, {"LABRIX_PRINTER=cups:labels"});
  WaitMenu(t);
  Command(t, "s", "Press Esc to abort searching.");
  const std::string labels = ReadFile("LABRIX.LBL");
  ASSERT_EQ(labels.substr(0, kK0AAA.size()), kK0AAA);
  Command(t, "p", "Press Esc to abort printing.");
  ASSERT_TRUE(server.WaitJobsDone(10000, &why)) << why;
  EXPECT_TRUE(ReadFile(out) == labels);
  Type(t, "l");
  ASSERT_TRUE(t.WaitUntil([&] { return ReadFile(out).size() == labels.size() + 2; })) << t.Screen();
  Quit(t);
  EXPECT_TRUE(ReadFile(out) == labels + "\r\n");
  std::vector<testsupport::CupsServer::Job> jobs;
  ASSERT_TRUE(server.Jobs(&jobs, &why)) << why;
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].title, "LABRIX labels");
}

TEST_F(E2ePrinters, AMissingCupsQueueAsksWithCupsReason) {
  if (!testsupport::CupsServer::Installed()) GTEST_SKIP() << "cupsd not installed";
  testsupport::CupsServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", kK0AAA);
  Pty t;
  Start(t, {"disc", "N"}, {"LABRIX_PRINTER=cups:nowhere"});
  WaitMenu(t);
  Type(t, "p");
  ASSERT_TRUE(t.WaitForText("(R)etry or (A)bort")) << t.Screen();
  EXPECT_EQ(t.Text(16, 7, 18), "Printer not ready.");
  EXPECT_EQ(t.Text(16, 8, 12), "cups:nowhere");
  EXPECT_NE(t.Text(16, 9, 58).find("does not exist"), std::string::npos) << t.Screen();  // CUPS's words
  // The queue made meanwhile: Retry sends the same job.
  const std::string out = server.AddRawQueue("nowhere", &why);
  ASSERT_FALSE(out.empty()) << why;
  Type(t, "r");
  WaitMenu(t);
  ASSERT_TRUE(server.WaitJobsDone(10000, &why)) << why;
  EXPECT_EQ(ReadFile(out), kK0AAA);
  Quit(t);
}

// Where the terminal output first rings the bell: a BEL byte that does not
// end an operating-system command (ESC ] ... BEL).
std::size_t FirstRing(const std::string& out) {
  for (std::size_t at = out.find('\a'); at != std::string::npos; at = out.find('\a', at + 1)) {
    const std::size_t osc = out.rfind("\x1b]", at);
    if (osc == std::string::npos || out.find('\x1b', osc + 1) < at) return at;
  }
  return std::string::npos;
}

// The bell byte in a printed line rings only once the text before it is on
// the terminal.
TEST_F(E2ePrinters, ABellRingsAfterTheTextBeforeItIsShown) {
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", "QRZBELL\x07 RINGS\r\n" + kK0AAA);
  Pty t;
  Start(t, {"disc", "N"});
  WaitMenu(t);
  Command(t, "p", "Press Esc to abort printing.");
  const std::string& out = t.Output();
  const std::size_t bell = FirstRing(out);
  ASSERT_NE(bell, std::string::npos);
  EXPECT_LT(out.find("QRZBELL"), bell);
  Quit(t);
  EXPECT_EQ(ReadFile("printer.out"), "QRZBELL\x07 RINGS\r\n" + kK0AAA);
}

// A sheet program that hangs: Esc asks while it runs on, A ends it and the
// printer window says "aborted"; a signal or a Ctrl-C that ends the label
// program while the question waits ends the sheet program first.
TEST_F(E2ePrinters, EscEndsASheetProgramThatHangs) {
  WriteFile("TOLV.LBL", kCalls);
  WriteFile("LABRIX.LBL", kK0AAA);
  WriteFile("bin/lblsheet", "#!/bin/sh\necho $$ > sheet.pid\nexec /bin/sleep 30\n");
  chmod((dir + "/bin/lblsheet").c_str(), 0755);
  // Whatever of them outlives a failed test is ended with it.
  struct Sheets {
    std::vector<pid_t> started;
    ~Sheets() {
      for (pid_t p : started) {
        if (testsupport::ReadFile("/proc/" + std::to_string(p) + "/cmdline").starts_with("/bin/sleep")) {
          kill(p, SIGKILL);
        }
      }
    }
  } sheets;
  auto sheet_pid = [&] { return static_cast<pid_t>(std::atoi(ReadFile("sheet.pid").c_str())); };
  auto running = [&] { return sheet_pid() > 0 && kill(sheet_pid(), 0) == 0; };
  auto ask = [&](Pty& t) {
    unlink((dir + "/sheet.pid").c_str());
    Type(t, "p");
    ASSERT_TRUE(t.WaitUntil(running)) << t.Screen();
    sheets.started.push_back(sheet_pid());
    t.Send("\x1b");
    ASSERT_TRUE(t.WaitForText("(A)bort or any key to Continue")) << t.Screen();
    EXPECT_TRUE(running());
  };
  Pty t;
  Start(t, {"disc", "N"}, {"LABRIX_PRINTER=pdf:labels.pdf"});
  WaitMenu(t);
  ask(t);
  Type(t, "a");
  ASSERT_TRUE(t.WaitForText("(R)etry or (A)bort")) << t.Screen();
  EXPECT_EQ(t.Text(16, 9, 7), "aborted") << t.Screen();
  EXPECT_FALSE(running());
  Type(t, "a");
  WaitMenu(t);

  ask(t);
  const pid_t second = sheet_pid();
  t.Kill(SIGTERM);
  EXPECT_EQ(t.WaitExit(), 128 + SIGTERM);
  EXPECT_NE(kill(second, 0), 0);

  // Ctrl-C while the question waits: the same.
  Pty u;
  Start(u, {"disc", "N"}, {"LABRIX_PRINTER=pdf:labels.pdf"});
  WaitMenu(u);
  ask(u);
  const pid_t third = sheet_pid();
  u.Send("\x03");
  EXPECT_EQ(u.WaitExit(), 255);
  EXPECT_NE(kill(third, 0), 0);
  EXPECT_FALSE(Exists("labels.pdf"));
}

#ifdef LBLSHEET_EXE

using testsupport::Word;

// Every word of the PDF, page after page.
std::vector<Word> Words(const std::string& pdf) {
  std::vector<Word> words;
  for (const testsupport::PdfPage& page : testsupport::ReadPdf(pdf)) {
    words.insert(words.end(), page.words.begin(), page.words.end());
  }
  return words;
}

const Word* Find(const std::vector<Word>& words, const std::string& text) {
  for (const Word& w : words) {
    if (w.text == text) return &w;
  }
  return nullptr;
}

class E2ePdf : public E2ePrinters {
 protected:
  void SetUp() override {
    E2ePrinters::SetUp();
    std::filesystem::copy_file(LBLSHEET_EXE, dir + "/bin/lblsheet");
  }
};

TEST_F(E2ePdf, SearchPrintAbortAndALineFeedBeforeARun) {
  WriteFile("TOLV.LBL", kCalls);
  Pty t;
  Start(t, {"disc", "N"}, {"LABRIX_PRINTER=pdf:-labels.pdf", "LABRIX_SHEET=--sheet 5160  --offset 0,0"});
  WaitMenu(t);
  Command(t, "s", "Press Esc to abort searching.");
  Command(t, "p", "Press Esc to abort printing.");
  std::vector<Word> words = Words(dir + "/-labels.pdf");
  for (const char* call : {"K0AAA", "N0AAA", "QQ1/W0AAA"}) EXPECT_NE(Find(words, call), nullptr) << call;
  ASSERT_NE(Find(words, "MAPLE"), nullptr);
  const double plain_y = Find(words, "K0AAA")->y0;
  EXPECT_LT(plain_y, Find(words, "ABERNATHY")->y0);

  // After L the run starts one line lower on the roll.
  Type(t, "l");
  Command(t, "p", "Press Esc to abort printing.");
  words = Words(dir + "/-labels.pdf");
  ASSERT_NE(Find(words, "K0AAA"), nullptr);
  EXPECT_GT(Find(words, "K0AAA")->y0, plain_y);

  // Aborted part-way: the lines so far are laid out, nothing after.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += kK0AAA;
  WriteFile("LABRIX.LBL", many + "\x0E* N0AAA *\r\n");
  Type(t, "p");
  ASSERT_TRUE(t.WaitForText("Press Esc to abort printing.")) << t.Screen();
  t.Send("\x1b");
  ASSERT_TRUE(t.WaitForText("(A)bort or any key to Continue")) << t.Screen();
  Type(t, "a");
  WaitMenu(t, 60000);
  words = Words(dir + "/-labels.pdf");
  std::size_t headings = 0;
  for (const Word& w : words) headings += w.text == "K0AAA";
  EXPECT_GT(headings, 0u);
  EXPECT_LT(headings, 20000u);
  EXPECT_EQ(Find(words, "N0AAA"), nullptr);

  // A sheet option it does not take: the printer failure, saying so; the
  // PDF stays as it was.
  const std::string before = ReadFile("-labels.pdf");
  Quit(t);
  Pty u;
  Start(u, {"disc", "N"}, {"LABRIX_PRINTER=pdf:-labels.pdf", "LABRIX_SHEET=--outline"});
  WaitMenu(u);
  Type(u, "p");
  ASSERT_TRUE(u.WaitForText("(R)etry or (A)bort", 60000)) << u.Screen();
  EXPECT_EQ(u.Text(16, 9, 58), "LABRIX_SHEET: only --sheet --start --offset, not --outline") << u.Screen();
  Type(u, "a");
  WaitMenu(u);
  Quit(u);
  EXPECT_TRUE(ReadFile("-labels.pdf") == before);
}

#endif

}  // namespace
}  // namespace labrix_e2e
