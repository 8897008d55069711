// Printing the label file and emptying it, on the test machine, with the
// printer a file (or a pipe, or a device that refuses every line).
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/printer.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "labrix/printing.h"
#include "screen/console.h"
#include "screen/windows.h"
#include "tests/labrix/labrix_fixture.h"
#include "tests/support/cupsserver.h"

namespace labrix_test {
namespace {

using namespace labrix;

namespace fs = std::filesystem;

const std::vector<unsigned> kRising = {600, 801, 1002, 1203, 1404, 1605};
const std::string kBlock1 = "\x0E* K0AAA *\r\nADA ABERNATHY\r\n1 MAPLE ST\r\nSPRINGDALE, OH 00000\r\n\r\n\r\n";
const std::string kBlock2 = "* * N0AAA * *\r\nBO BARNES\r\n2 ELM ST\r\nLAKEVIEW, WA 00001\r\n\r\n\r\n";

class PrintTest : public LabrixTest {
 protected:
  void SetUp() override {
    LabrixTest::SetUp();
    screen::SetupScreen();
    LastKey = 'P';
  }
  // The print window's interior row `row` (36 columns).
  static std::string Row(const Shot& s, int row) { return s.Text(8 + row, 22, 57); }
  static std::string Pad(const std::string& t) { return t + std::string(36 - t.size(), ' '); }
  // A row of the printer-failure dialog's interior (58 columns).
  static std::string Wide(const std::string& t) { return t + std::string(58 - t.size(), ' '); }
  static std::string Sprocket(const std::string& line) {
    return "o " + line + std::string(32 - line.size(), ' ') + "o ";
  }
  void UsePrinter(const std::string& path) {
    setenv("LABRIX_PRINTER", path.c_str(), 1);
    dos::printer_testing::ClosePrinter();
    dos::OpenPrinter();
  }
  std::vector<unsigned> Tail(std::size_t from) const {
    const std::vector<unsigned> all = Tones();
    return std::vector<unsigned>(all.begin() + static_cast<long>(from), all.end());
  }
};

TEST_F(PrintTest, OneBlockBetweenSprocketMarksAndExactlyItsLinesToThePrinter) {
  WriteFile("LABRIX.LBL", kBlock1);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    display.shots.clear();
    const std::size_t tones = Tones().size();
    EXPECT_EQ(Run(PrintLabels), -1);
    // Before the second line: the heading, its SO byte shown as its glyph.
    const Shot& early = LastShot([](const Shot& s) {
      return s.Text(8, 35, 44) == " Printing " && s.Char(24, 9) == 0x0E && Row(s, 2) == Pad("");
    });
    EXPECT_EQ(Row(early, 1), Sprocket("\x0E* K0AAA *"));
    EXPECT_EQ(Row(early, 2), Pad(""));
    EXPECT_EQ(early.Text(25, 26, 53), "Press Esc to abort printing.");
    // At the end: the last lines, four empty lines and the closing line.
    const Shot& end = LastShot([](const Shot& s) { return s.Text(8, 35, 44) == " Printing "; });
    EXPECT_EQ(Row(end, 1), Sprocket(""));
    EXPECT_EQ(Row(end, 2), Sprocket(""));
    for (int row = 3; row <= 6; ++row) EXPECT_EQ(Row(end, row), Pad("")) << row;
    EXPECT_EQ(Row(end, 7), Pad("Last record printed."));
    const Shot& mid = LastShot([](const Shot& s) { return s.Char(24, 12) == 'S'; });
    EXPECT_EQ(Row(mid, 4), Sprocket("SPRINGDALE, OH 00000"));
    EXPECT_EQ(ReadFile("printer.out"), run == 1 ? kBlock1 : kBlock1 + kBlock1);
    EXPECT_EQ(Tail(tones), kRising);
    EXPECT_EQ(machine.clock.Delays()[machine.clock.Delays().size() - 7], 500u);
    EXPECT_FALSE(StopFlag);
    EXPECT_EQ(screen::WindowTop, nullptr);
  }
  EXPECT_EQ(ReadFile("LABRIX.LBL"), kBlock1);
}

TEST_F(PrintTest, ALongLineIsCutTo255) {
  const std::string line(300, 'x');
  WriteFile("LABRIX.LBL", line + "\r\n");
  EXPECT_EQ(Run(PrintLabels), -1);
  EXPECT_EQ(ReadFile("printer.out"), line.substr(0, 255) + "\r\n");
}

TEST_F(PrintTest, EscThenAPrintsOneMoreLineThenStops) {
  WriteFile("LABRIX.LBL", kBlock1 + kBlock2);
  machine.keyboard.TypeAtPoll(3, 27);  // at the third line
  machine.keyboard.Press('a');
  EXPECT_EQ(Run(PrintLabels), -1);
  EXPECT_EQ(ReadFile("printer.out"), "\x0E* K0AAA *\r\nADA ABERNATHY\r\n1 MAPLE ST\r\n");
  const Shot& end = LastShot([](const Shot& s) { return s.Text(8, 35, 44) == " Printing "; });
  EXPECT_EQ(Row(end, 7), Pad("Last record printed."));
  EXPECT_EQ(Tones(), (std::vector<unsigned>{820, 1600, 1399, 1198, 997, 796, 595}));  // no rising tone
  EXPECT_FALSE(StopFlag);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), kBlock1 + kBlock2);
}

// The record counts the whole blocks among the lines a stopped run printed.
TEST_F(PrintTest, TheRecordCountsTheWholeBlocksPrintedBeforeAStop) {
  const struct {
    int stop_at;  // Esc at the key test before this line, which still prints; 0: never
    int blocks;
  } cases[] = {{5, 0}, {6, 1}, {11, 1}, {12, 2}, {0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop_at);
    WriteFile("LABRIX.LBL", kBlock1 + kBlock2);
    WriteFile("printer.out", "");
    unlink((dir + "/LABRIX.PRT").c_str());
    if (c.stop_at > 0) {
      machine.keyboard.TypeAtPoll(machine.keyboard.Polls() + c.stop_at, 27);
      machine.keyboard.Press('a');
    }
    EXPECT_EQ(Run(PrintLabels), -1);
    const std::string printed = ReadFile("printer.out");
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), c.stop_at > 0 ? c.stop_at : 12);
    const std::string record = ReadFile("LABRIX.PRT");
    EXPECT_NE(record.find("\tprint\tLABRIX.LBL\t" + dir + "/printer.out\t" + std::to_string(c.blocks) + "\t"),
              std::string::npos)
        << record;
  }
}

TEST_F(PrintTest, EscThenAnotherKeyGoesOn) {
  WriteFile("LABRIX.LBL", kBlock1 + kBlock2);
  machine.keyboard.TypeAtPoll(3, 27);
  machine.keyboard.Press(13);
  EXPECT_EQ(Run(PrintLabels), -1);
  EXPECT_EQ(ReadFile("printer.out"), kBlock1 + kBlock2);
  EXPECT_EQ(Tail(1), kRising);
}

TEST_F(PrintTest, AnEmptyFileHasNothingToPrint) {
  WriteFile("LABRIX.LBL", "");
  machine.keyboard.Press('x');
  EXPECT_EQ(Run(PrintLabels), -1);
  const Shot& s = LastShot([](const Shot& s) { return s.Text(8, 35, 44) == " Printing "; });
  const char* rows[] = {"The file is empty.", "There is nothing to print.", "Use the 'S' option first.",
                        "Any key to continue."};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Row(s, i + 1), Pad(rows[i]));
    // Only the text is yellow: the interior is not cleared in that colour.
    const std::size_t n = std::string(rows[i]).size();
    EXPECT_EQ(s.Attrs(9 + i, 22, 57), std::string(n, '\x1E') + std::string(36 - n, '\x1F'));
  }
  EXPECT_EQ(Tones(), std::vector<unsigned>{820});
  EXPECT_EQ(machine.clock.Delays().back(), 500u);
  EXPECT_FALSE(Exists("printer.out") && !ReadFile("printer.out").empty());
}

TEST_F(PrintTest, APrinterThatRefusesALineAsksToRetryOrAbort) {
  WriteFile("LABRIX.LBL", kBlock1);
  UsePrinter("/dev/full");
  machine.keyboard.PressText("xra");
  EXPECT_EQ(Run(PrintLabels), -1);
  const Shot& ask = LastShot([](const Shot& s) { return s.Text(6, 41, 47) == " ERROR "; });
  EXPECT_EQ(ask.Text(7, 16, 73), Wide("Printer not ready."));
  EXPECT_EQ(ask.Text(8, 16, 73), Wide("/dev/full"));
  EXPECT_EQ(ask.Text(9, 16, 73), Wide("No space left on device"));
  EXPECT_EQ(ask.Text(10, 16, 73), Wide(""));
  EXPECT_EQ(ask.Text(11, 16, 73), Wide("(R)etry or (A)bort"));
  const Shot& end = LastShot([](const Shot& s) { return s.Text(8, 35, 44) == " Printing "; });
  EXPECT_EQ(end.Char(21, 8), 0xC9);                   // the print window is on top again
  EXPECT_EQ(Row(end, 1), Sprocket("\x0E* K0AAA *"));  // shown, but never printed
  EXPECT_EQ(Row(end, 6), Pad("Last record printed."));
  EXPECT_EQ(Tones(), (std::vector<unsigned>{820, 820, 820}));  // one beep per question, no rising tone
  EXPECT_EQ(LastKey, 'A');
  EXPECT_FALSE(StopFlag);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), kBlock1);
}

TEST_F(PrintTest, ARetryAfterThePrinterCameBackPrintsEveryLineOnce) {
  WriteFile("LABRIX.LBL", kBlock1);
  const std::string fifo = dir + "/lpt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  UsePrinter(fifo);
  close(reader);  // the printer goes off line: every write fails
  machine.keyboard.Press('x', [&] { reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); });  // back on line
  machine.keyboard.Press('r');
  EXPECT_EQ(Run(PrintLabels), -1);
  char buf[4096];
  const ssize_t n = read(reader, buf, sizeof buf);
  close(reader);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), kBlock1);
  EXPECT_EQ(Tail(2), kRising);
}

// The dialog names the printer as it was given and the reason, each cut to
// the dialog; a printer that came back is opened again on Retry and gets
// every line once.
TEST_F(PrintTest, APrinterThatWasNotThereIsOpenedOnRetry) {
  WriteFile("LABRIX.LBL", kBlock1);
  ASSERT_EQ(mkdir("a-folder-with-a-rather-long-name-for-the-printer-fifo", 0700), 0);
  const std::string fifo = "a-folder-with-a-rather-long-name-for-the-printer-fifo/lpt\x07";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  UsePrinter(fifo);  // nobody reads it yet: the open fails
  int reader = -1;
  machine.keyboard.Press('r');
  machine.keyboard.Press('r', [&] { reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK); });
  EXPECT_EQ(Run(PrintLabels), -1);
  const Shot& ask = LastShot([](const Shot& s) { return s.Text(6, 41, 47) == " ERROR "; });
  EXPECT_EQ(ask.Text(8, 16, 73), (fifo.substr(0, 57) + "?").substr(0, 58));
  EXPECT_EQ(ask.Text(8, 74, 74), "\xBA");  // cut inside the frame
  EXPECT_EQ(ask.Text(9, 16, 73), Wide(std::strerror(ENXIO)));
  ASSERT_GE(reader, 0);
  char buf[4096];
  const ssize_t n = read(reader, buf, sizeof buf);
  close(reader);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n > 0 ? n : 0)), kBlock1);
  EXPECT_EQ(Tail(2), kRising);
}

// A kept run (here a PDF) that cannot be laid out asks at the end of the run;
// Retry runs the same run again, Abort drops it.
TEST_F(PrintTest, AKeptRunThatFailsAsksAtTheEnd) {
  WriteFile("LABRIX.LBL", kBlock1);
  WriteFile(
      "bin/lblsheet",
      "#!/bin/sh\n[ -e ok ] || { echo 'lblsheet: no such sheet' >&2; exit 1; }\n/bin/cat /proc/self/fd/0 > run\n");
  chmod((dir + "/bin/lblsheet").c_str(), 0755);  // on the test's PATH
  UsePrinter("pdf:labels.pdf");
  machine.keyboard.Press('r', [&] { WriteFile("ok", ""); });
  EXPECT_EQ(Run(PrintLabels), -1);
  const Shot& ask = LastShot([](const Shot& s) { return s.Text(6, 41, 47) == " ERROR "; });
  EXPECT_EQ(ask.Text(8, 16, 73), Wide("pdf:labels.pdf"));
  EXPECT_EQ(ask.Text(9, 16, 73), Wide("lblsheet: no such sheet"));
  EXPECT_EQ(ReadFile("run"), kBlock1);
  // Aborted: nothing is laid out, and the next run holds only its own lines.
  unlink((dir + "/ok").c_str());
  unlink((dir + "/run").c_str());
  machine.keyboard.Press('a');
  EXPECT_EQ(Run(PrintLabels), -1);
  EXPECT_FALSE(Exists("run"));
  WriteFile("ok", "");
  EXPECT_EQ(Run(PrintLabels), -1);
  EXPECT_EQ(ReadFile("run"), kBlock1);
}

// A CUPS queue that is not there: at the end of the run the dialog shows
// CUPS's reason; Abort drops the job.
TEST_F(PrintTest, AMissingCupsQueueShowsCupsReason) {
  if (!testsupport::CupsServer::Installed()) GTEST_SKIP() << "cupsd not installed";
  testsupport::CupsServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  WriteFile("LABRIX.LBL", kBlock1);
  UsePrinter("cups:no-such-queue");
  machine.keyboard.Press('a');
  EXPECT_EQ(Run(PrintLabels), -1);
  const Shot& ask = LastShot([](const Shot& s) { return s.Text(6, 41, 47) == " ERROR "; });
  EXPECT_EQ(ask.Text(8, 16, 73), Wide("cups:no-such-queue"));
  EXPECT_NE(ask.Text(9, 16, 73), Wide("")) << "no reason shown";
  std::vector<testsupport::CupsServer::Job> jobs;
  ASSERT_TRUE(server.Jobs(&jobs, &why)) << why;
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(Tones(), (std::vector<unsigned>{820}));  // the question's beep, no rising tone
}

// The program's own files as the printer: a run is refused in the printer
// window with the reason, L is a device write fault, and no file changes.
TEST_F(PrintTest, TheProgramsOwnFilesAsThePrinterAreRefused) {
  const std::string calls = "1$K0AAA$x\r\n";
  WriteFile("bin/lblsheet", "#!/bin/sh\n/bin/cat /proc/self/fd/0 > run\n");
  chmod((dir + "/bin/lblsheet").c_str(), 0755);
  struct Case {
    const char* printer;
    const char* reason;
  };
  const Case cases[] = {
      {"LABRIX.LBL", "refused: it is the label file LABRIX.LBL"},
      {"./tolv.lbl", "refused: it is the call list TOLV.LBL"},
      {"pdf:LABRIX.LBL", "refused: it is the label file LABRIX.LBL"},
      {"pdf:./Tolv.Lbl", "refused: it is the call list TOLV.LBL"},
      {"pdf:temp.dat", "refused: it is the capture file TEMP.DAT"},
      {"labrix.prt", "refused: it is the print record LABRIX.PRT"},
      {"pdf:notes.txt", "refused: it exists and is not a PDF"},
  };
  // Printing into the label file itself would never end: a file-size limit
  // stops it, should it happen.
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    WriteFile("LABRIX.LBL", kBlock1);
    WriteFile("TOLV.LBL", calls);
    WriteFile("notes.txt", "notes\n");
    display.shots.clear();
    UsePrinter(c.printer);
    machine.keyboard.Press('a');
    EXPECT_EQ(Run(PrintLabels), -1);
    const Shot& ask = LastShot([](const Shot& s) { return s.Text(6, 41, 47) == " ERROR "; });
    EXPECT_EQ(ask.Text(7, 16, 73), Wide("Printer not ready."));
    EXPECT_EQ(ask.Text(8, 16, 73), Wide(c.printer));
    EXPECT_EQ(ask.Text(9, 16, 73), Wide(c.reason));
    if (std::string(c.printer).starts_with("pdf:")) {
      EXPECT_FALSE(Exists("run"));
    } else {
      EXPECT_EQ(Run([] { dos::PrinterLineFeed(); }), 160);
    }
    EXPECT_EQ(ReadFile("LABRIX.LBL"), kBlock1);
    EXPECT_EQ(ReadFile("TOLV.LBL"), calls);
    EXPECT_EQ(ReadFile("notes.txt"), "notes\n");
    EXPECT_FALSE(Exists("temp.dat"));
  }
  setrlimit(RLIMIT_FSIZE, &before);
}

// True once the child `pid` of this process has ended (not yet reaped),
// within five seconds.
bool ChildEnds(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return true;
    }
    usleep(10000);
  }
  return false;
}

pid_t PidIn(const std::string& text) { return text.empty() ? -1 : static_cast<pid_t>(std::stoi(text)); }

// Esc while the sheet program lays the run out asks the question of an
// abort, the program running on meanwhile; A ends it, and the printer window
// says "aborted"; Abort there drops the run.
TEST_F(PrintTest, EscWhileTheSheetProgramRunsAsksAndAEndsIt) {
  WriteFile("LABRIX.LBL", kBlock1);
  WriteFile("bin/lblsheet", "#!/bin/sh\necho $$ > pid\nexec /bin/sleep 20\n");  // hangs
  chmod((dir + "/bin/lblsheet").c_str(), 0755);
  UsePrinter("pdf:labels.pdf");
  machine.keyboard.TypeAtPoll(machine.keyboard.Polls() + 7, 27);  // after the six lines' checks
  bool ran_on = false;
  machine.keyboard.Press('a', [&] { ran_on = Exists("pid") && kill(PidIn(ReadFile("pid")), 0) == 0; });
  machine.keyboard.Press('a');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(PrintLabels), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(ran_on);
  EXPECT_NE(kill(PidIn(ReadFile("pid")), 0), 0);  // ended and reaped
  // Asked in the print window, under the run's last line.
  const Shot& asked = LastShot([](const Shot& s) { return Row(s, 7) == Pad("(A)bort or any key to Continue"); });
  EXPECT_EQ(Row(asked, 6), Sprocket(""));
  EXPECT_EQ(asked.Text(8, 35, 44), " Printing ");
  const Shot& failed = LastShot([](const Shot& s) { return s.Text(6, 41, 47) == " ERROR "; });
  EXPECT_EQ(failed.Text(8, 16, 73), Wide("pdf:labels.pdf"));
  EXPECT_EQ(failed.Text(9, 16, 73), Wide("aborted"));
  EXPECT_FALSE(Exists("labels.pdf"));
  // The question's beep, the abort's falling tone, the printer window's beep.
  EXPECT_EQ(Tones(), (std::vector<unsigned>{820, 1600, 1399, 1198, 997, 796, 595, 820}));
  EXPECT_FALSE(StopFlag);
}

// A sheet program that finishes while the question waits has made its
// sheet: the A that follows ends nothing and the run stands.
TEST_F(PrintTest, ASheetProgramThatEndsWhileTheQuestionWaitsKeepsItsSheet) {
  WriteFile("LABRIX.LBL", kBlock1);
  WriteFile("bin/lblsheet", "#!/bin/sh\necho $$ > pid\n/bin/sleep 0.3\n/bin/cat /proc/self/fd/0 > run\n");
  chmod((dir + "/bin/lblsheet").c_str(), 0755);
  UsePrinter("pdf:labels.pdf");
  machine.keyboard.TypeAtPoll(machine.keyboard.Polls() + 7, 27);
  bool ended = false;
  machine.keyboard.Press('a', [&] { ended = ChildEnds(PidIn(ReadFile("pid"))); });
  EXPECT_EQ(Run(PrintLabels), -1);
  EXPECT_TRUE(ended);
  EXPECT_EQ(ReadFile("run"), kBlock1);
  for (const Shot& s : display.shots) EXPECT_NE(s.Text(6, 41, 47), " ERROR ");
  const Shot& end = LastShot([](const Shot& s) { return s.Text(8, 35, 44) == " Printing "; });
  EXPECT_EQ(Row(end, 2), Pad("Aborted by operator."));  // the design's words for the A
  EXPECT_EQ(Row(end, 7), Pad("Last record printed."));
  EXPECT_EQ(machine.keyboard.PressesLeft(), 0u);
}

// A printer that takes its data slowly, on a terminal whose pace never
// passes (paced presentations show nothing): whenever a line has to wait
// for the device, the screen shows that line as the last one printed. Here
// the device takes what waits only while the screen is being shown.
TEST_F(PrintTest, TheScreenShowsTheLineThatWaitsForASlowPrinter) {
  constexpr int kLines = 600;
  constexpr std::size_t kLineBytes = 32;  // 30 characters and CR LF
  std::string labels;
  for (int i = 1; i <= kLines; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "LINE %04d %020d\r\n", i, i);
    labels += line;
  }
  ASSERT_EQ(labels.size(), kLines * kLineBytes);
  WriteFile("LABRIX.LBL", labels);
  const std::string fifo = dir + "/lpt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  struct Wait {
    std::size_t handed;  // bytes the device had been given
    Shot shot;
  };
  struct SlowDevice final : pc::Display {
    int fd;
    std::string taken;
    std::vector<Wait> waits;
    void Present() override {
      int pending = 0;
      ioctl(fd, FIONREAD, &pending);
      Shot s;
      static_cast<testsupport::Shot&>(s) = EmulatedScreen();
      waits.push_back({taken.size() + static_cast<std::size_t>(pending), s});
      char buf[4096];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) taken.append(buf, static_cast<std::size_t>(n));
    }
    void PresentPaced() override {}
    void Bell() override {}
    void Finish(const char*) override {}
  } device;
  device.fd = reader;
  pc::Install({&device, &machine.keyboard, &machine.speaker, &machine.clock});
  UsePrinter(fifo);
  dos::printer_testing::SetLineLimitMs(1000);
  machine.keyboard.Press('a');  // for a printer window, which would fail the test
  EXPECT_EQ(Run(PrintLabels), -1);
  dos::printer_testing::SetLineLimitMs(10000);
  char buf[4096];
  for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) device.taken.append(buf, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_TRUE(device.taken == labels);
  int checked = 0;
  for (const Wait& w : device.waits) {
    if (w.shot.Text(6, 41, 47) == " ERROR ") ADD_FAILURE() << "the printer window opened";
    if (w.shot.Text(8, 35, 44) != " Printing " || Row(w.shot, 7).starts_with("Last record")) continue;
    if (w.handed == 0 || w.handed == labels.size()) continue;  // no line waits
    // The line above the cursor, the last one shown, is the one after those
    // the device was given.
    char waiting[32];
    std::snprintf(waiting, sizeof waiting, "LINE %04zu", w.handed / kLineBytes + 1);
    EXPECT_EQ(Row(w.shot, w.shot.cursor_row - 9).substr(2, 9), waiting)
        << "after " << w.handed / kLineBytes << " lines";
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

// A CUPS server that ends the connection at once: the dialog says so and
// names the server.
TEST_F(PrintTest, ACupsServerThatEndsTheConnectionIsShownAsSuch) {
  testsupport::ClosingServer server(testsupport::ClosingServer::Way::kCloseAfterRequest);
  ASSERT_NE(server.Address(), "");
  WriteFile("LABRIX.LBL", kBlock1);
  UsePrinter("cups:labels");
  machine.keyboard.Press('a');
  EXPECT_EQ(Run(PrintLabels), -1);
  const Shot& ask = LastShot([](const Shot& s) { return s.Text(6, 41, 47) == " ERROR "; });
  EXPECT_EQ(ask.Text(8, 16, 73), Wide("cups:labels"));
  EXPECT_EQ(ask.Text(9, 16, 73), Wide("The CUPS server " + server.Address() + " closed the connection."));
}

TEST_F(PrintTest, EraseAnsweredYEmptiesTheFile) {
  WriteFile("LABRIX.LBL", kBlock1);
  machine.keyboard.Press('y');
  EXPECT_EQ(Run(EraseLabelFile), -1);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "");
  const Shot& ask = LastShot([](const Shot& s) {
    return s.Text(8, 32, 47) == " New LABRIX.LBL " && s.Text(10, 26, 53) == std::string(28, ' ');
  });
  EXPECT_EQ(ask.Text(9, 26, 53), "Are you sure?  y/N          ");
  EXPECT_EQ(ask.Attrs(9, 26, 53), std::string(18, '\x1E') + std::string(10, '\x1F'));
  EXPECT_EQ(ask.cursor_col, 43);  // on the N
  EXPECT_EQ(ask.cursor_row, 9);
  EXPECT_EQ(ask.Text(25, 20, 57), "Any key to continue.  Y to erase file.");
  const Shot& done = LastShot();
  EXPECT_EQ(done.Text(10, 26, 52), "Erased old LABRIX.LBL file.");
  EXPECT_EQ(machine.clock.Delays(), (std::vector<unsigned>{80, 1000}));
  EXPECT_EQ(Tones(), std::vector<unsigned>{820});
  EXPECT_EQ(screen::WindowTop, nullptr);
}

TEST_F(PrintTest, EraseAnsweredOtherwiseLeavesTheFile) {
  WriteFile("LABRIX.LBL", kBlock1);
  for (std::uint8_t key :
       {std::uint8_t{'n'}, std::uint8_t{'N'}, std::uint8_t{13}, std::uint8_t{27}, std::uint8_t{'x'}}) {
    machine.keyboard.Press(key);
    EXPECT_EQ(Run(EraseLabelFile), -1);
    EXPECT_EQ(ReadFile("LABRIX.LBL"), kBlock1) << int(key);
  }
  machine.keyboard.PressScan(0x3B);
  EXPECT_EQ(Run(EraseLabelFile), -1);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), kBlock1);
  for (unsigned ms : machine.clock.Delays()) EXPECT_EQ(ms, 80u);  // only the beeps: no wait
}

TEST_F(PrintTest, AFileThatCannotBeEmptiedSaysSo) {
  fs::create_directory(dir + "/LABRIX.LBL");
  machine.keyboard.Press('Y');
  EXPECT_EQ(Run(EraseLabelFile), -1);
  EXPECT_EQ(LastShot().Text(10, 26, 53), "Failure resetting LABRIX.LBL");
  EXPECT_EQ(machine.clock.Delays().back(), 1000u);
}

}  // namespace
}  // namespace labrix_test
