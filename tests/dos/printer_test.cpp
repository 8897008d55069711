#include "dos/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/dos/dostest.h"
#include "tests/support/cupsserver.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

class PrinterTest : public dostest::ScratchDir {
 protected:
  void TearDown() override {
    dos::printer_testing::ClosePrinter();
    dos::KeepPrinterOff(nullptr, 0);
    dos::KeepPrinterOffDisc(nullptr);
    dos::printer_testing::SetLineLimitMs(10000);
    unsetenv("LABRIX_PRINTER");
    ScratchDir::TearDown();
  }
  void Open(const std::string& path) {
    setenv("LABRIX_PRINTER", path.c_str(), 1);
    dos::OpenPrinter();
  }
};

TEST_F(PrinterTest, RegularFileIsCreatedOrAppendedTo) {
  Open(dir_ + "/printer.out");
  EXPECT_FALSE(Exists("printer.out"));  // made at its first use
  dos::BeginPrintRun();
  EXPECT_TRUE(dos::TryPrinterLn(dos::Text<16>("\x0E* N0CALL *")));
  dos::PrinterLineFeed();
  EXPECT_EQ(ReadFile("printer.out"), "\x0E* N0CALL *\r\n\r\n");

  // The name is a POSIX path, taken as written: neither another case nor a
  // '\\' finds another file.
  dos::printer_testing::ClosePrinter();
  WriteFile("PRINTER.OUT", "earlier\r\n");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(unlink("printer.out"), 0);
  for (const char* name : {"printer.out", "sub\\out"}) {
    Open(name);
    dos::BeginPrintRun();
    EXPECT_TRUE(dos::TryPrinterLn(dos::Text<8>("NAME")));
    EXPECT_EQ(ReadFile(name), "NAME\r\n");
    dos::printer_testing::ClosePrinter();
  }
  EXPECT_EQ(ReadFile("PRINTER.OUT"), "earlier\r\n");
  EXPECT_FALSE(Exists("sub/out"));
}

// A name longer than a path is shown cut and fails as a name too long, at
// each use and whatever kind of printer it names: never as the path it was
// cut to.
TEST_F(PrinterTest, APrinterNamedLongerThanAPathFailsAtEachUse) {
  std::string folders;
  for (int i = 0; i < 2500; ++i) folders += "p/";
  for (const std::string kind : {"", "cups:", "pdf:"}) {
    SCOPED_TRACE(kind);
    const std::string name = kind + dir_ + "/" + folders + "printer.out";
    Open(name);
    EXPECT_EQ(std::string(dos::PrinterName()), name.substr(0, 4095));
    dos::BeginPrintRun();
    EXPECT_FALSE(dos::TryPrinterLn(dos::Text<4>("line")));
    EXPECT_TRUE(std::string(dos::PrinterReason()).ends_with(std::strerror(ENAMETOOLONG))) << dos::PrinterReason();
    if (kind.empty()) {
      EXPECT_EQ(RuntimeError([] { dos::PrinterLineFeed(); }), 160);
    }
    dos::printer_testing::ClosePrinter();
  }
}

TEST_F(PrinterTest, RefusedWritesFailOrEndWithDeviceWriteFault) {
  ASSERT_EQ(mkfifo("gone", 0600), 0);
  struct Target {
    std::string path;
    bool reader_gone;
  };
  const Target targets[] = {
      {"/dev/full", false},                    // ENOSPC
      {"/dev/labrix-no-such-printer", false},  // never created: no device
      {dir_ + "/gone", true},                  // EPIPE, and SIGPIPE is ignored
  };
  for (const Target& t : targets) {
    int reader = t.reader_gone ? open(t.path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    Open(t.path);
    if (reader >= 0) close(reader);
    EXPECT_FALSE(dos::TryPrinterLn(dos::Text<4>("line"))) << t.path;
    EXPECT_EQ(RuntimeError([] { dos::PrinterLineFeed(); }), 160) << t.path;
    EXPECT_TRUE(report_.starts_with("Runtime error 160 at ")) << report_;
    dos::printer_testing::ClosePrinter();
  }
  EXPECT_FALSE(Exists("/dev/labrix-no-such-printer"));
}

// Each print run and each line feed opens a regular file again for
// appending, wherever it lies; one removed between runs is made anew, but
// never under /dev.
TEST_F(PrinterTest, RegularFilesAreAppendedToAtEachRunAndMadeAnew) {
  const std::string shm = "/dev/shm/labrix-printer-test-" + std::to_string(getpid());
  const std::string scratch = dir_ + "/labels.prn";
  for (const std::string& path : {shm, scratch}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(WriteFile(path, "earlier\r\n"));
    Open(path);
    dos::BeginPrintRun();
    EXPECT_TRUE(dos::TryPrinterLn(dos::Text<8>("one")));
    dos::PrinterLineFeed();
    EXPECT_EQ(ReadFile(path), "earlier\r\none\r\n\r\n");
    ASSERT_EQ(unlink(path.c_str()), 0);
    dos::BeginPrintRun();
    if (path == shm) {
      EXPECT_FALSE(dos::TryPrinterLn(dos::Text<8>("two")));
      EXPECT_STREQ(dos::PrinterReason(), "No such file or directory");
      EXPECT_FALSE(Exists(path));
    } else {
      EXPECT_TRUE(dos::TryPrinterLn(dos::Text<8>("two")));
      EXPECT_EQ(ReadFile(path), "two\r\n");
    }
    dos::printer_testing::ClosePrinter();
  }
}

// A printer that is not there at start (a FIFO nobody reads yet): the open
// fails, the write says why, and Retry once the reader is there opens it and
// sends the whole line, exactly once.
TEST_F(PrinterTest, RetryOpensAPrinterThatCameLater) {
  ASSERT_EQ(mkfifo("lpt", 0600), 0);
  Open(dir_ + "/lpt");
  const std::string line = "\x0E* N0CALL *";
  EXPECT_FALSE(dos::TryPrinterLine(line.data(), line.size()));
  EXPECT_STREQ(dos::PrinterReason(), std::strerror(ENXIO));
  dos::RetryPrinter();  // still nobody
  EXPECT_FALSE(dos::TryPrinterLine(line.data(), line.size()));
  const int reader = open("lpt", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  dos::RetryPrinter();
  EXPECT_TRUE(dos::TryPrinterLine(line.data(), line.size()));
  char buf[64];
  const ssize_t n = read(reader, buf, sizeof buf);
  close(reader);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), line + "\r\n");
}

const dos::OwnFile kOwnFiles[] = {
    {"LABRIX.LBL", "the label file LABRIX.LBL"},
    {"TOLV.LBL", "the call list TOLV.LBL"},
    {"temp.dat", "the capture file TEMP.DAT"},
};

// The program's own files and the disc's call database as a printer file,
// however they are named, and a block device: a run refuses every line and
// says why, a line feed is a device write fault, and none of them is written
// (nor made, where it is missing).
TEST_F(PrinterTest, TheProgramsOwnFilesTheDiscAndDisksAreNeverPrintedInto) {
  const std::string labels = "\x0E* K0AAA *\r\n";
  const std::string calls = "1$K0AAA$x\r\n";
  const std::string path_file = "G:\\Records\\Calls.129\r\n";
  const std::string records(2 * 129, 'R');
  ASSERT_TRUE(WriteFile("LABRIX.LBL", labels));
  ASSERT_TRUE(WriteFile("TOLV.LBL", calls));
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(link("TOLV.LBL", "sub/calls"), 0);
  ASSERT_EQ(symlink("../LABRIX.LBL", "sub/labels"), 0);
  ASSERT_EQ(symlink("temp.dat", "capture"), 0);  // dangling until the first lookup
  // The disc's database is a path file naming its record file.
  ASSERT_EQ(mkdir("disc", 0755), 0);
  ASSERT_EQ(mkdir("disc/CDB0", 0755), 0);
  ASSERT_EQ(mkdir("disc/records", 0755), 0);
  ASSERT_TRUE(WriteFile("disc/CDB0/QUORBIT.129", path_file));
  ASSERT_TRUE(WriteFile("disc/records/calls.129", records));
  ASSERT_EQ(symlink("disc/records/calls.129", "records"), 0);
  // A block device that is no disk of this machine: were it opened, the open
  // would fail, and no byte could reach a disk.
  const bool block = mknod("blk", S_IFBLK | 0600, makedev(240, 0)) == 0;
  struct Case {
    std::string printer;
    const char* reason;
  };
  const Case cases[] = {
      {"LABRIX.LBL", "refused: it is the label file LABRIX.LBL"},
      {"./labrix.lbl", "refused: it is the label file LABRIX.LBL"},
      {dir_ + "/sub/../Labrix.Lbl", "refused: it is the label file LABRIX.LBL"},
      {"sub/labels", "refused: it is the label file LABRIX.LBL"},
      {"sub/calls", "refused: it is the call list TOLV.LBL"},
      {"TEMP.DAT", "refused: it is the capture file TEMP.DAT"},  // missing: by the name alone
      {"capture", "refused: it is the capture file TEMP.DAT"},
      {"disc/CDB0/QUORBIT.129", "refused: it is the disc's call database"},
      {"disc/records/calls.129", "refused: it is the disc's call database"},
      {"records", "refused: it is the disc's call database"},
      {block ? "blk" : "", "refused: it is a block device (a disk), not a printer"},
  };
  for (const Case& c : cases) {
    if (c.printer.empty()) continue;  // no device can be made here
    SCOPED_TRACE(c.printer);
    Open(c.printer);
    dos::KeepPrinterOff(kOwnFiles, std::size(kOwnFiles));
    dos::KeepPrinterOffDisc("disc");
    dos::BeginPrintRun();
    EXPECT_FALSE(dos::TryPrinterLn(dos::Text<8>("K0AAA")));
    EXPECT_STREQ(dos::PrinterReason(), c.reason);
    dos::RetryPrinter();
    EXPECT_FALSE(dos::TryPrinterLn(dos::Text<8>("K0AAA")));
    EXPECT_EQ(RuntimeError([] { dos::PrinterLineFeed(); }), 160);
    EXPECT_EQ(ReadFile("LABRIX.LBL"), labels);
    EXPECT_EQ(ReadFile("TOLV.LBL"), calls);
    EXPECT_EQ(ReadFile("temp.dat"), "");
    EXPECT_FALSE(Exists("TEMP.DAT"));
    EXPECT_EQ(ReadFile("disc/CDB0/QUORBIT.129"), path_file);
    EXPECT_EQ(ReadFile("disc/records/calls.129"), records);
    dos::printer_testing::ClosePrinter();
  }
  // A block device is known for no printer before any run, as a device
  // that did not open is.
  if (block) {
    Open("blk");
    EXPECT_TRUE(dos::PrinterDeviceDown());
    EXPECT_STREQ(dos::PrinterReason(), "refused: it is a block device (a disk), not a printer");
    dos::printer_testing::ClosePrinter();
  }

  // Another file beside them is printed to.
  Open("labels.prn");
  dos::KeepPrinterOff(kOwnFiles, std::size(kOwnFiles));
  dos::BeginPrintRun();
  EXPECT_TRUE(dos::TryPrinterLn(dos::Text<8>("K0AAA")));
  EXPECT_EQ(ReadFile("labels.prn"), "K0AAA\r\n");
}

// A printer that takes its data slowly (a FIFO that is not read): the line
// that has to wait presents the screen before it waits, once; lines the
// device takes at once do not.
TEST_F(PrinterTest, ALineThatWaitsForTheDevicePresentsTheScreenFirst) {
  ASSERT_EQ(mkfifo("lpt", 0600), 0);
  const int reader = open("lpt", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Open(dir_ + "/lpt");
  dos::printer_testing::SetLineLimitMs(50);
  const dos::Text<255> line(std::string(200, 'x').c_str());
  int presents = machine_.display.Presents();
  bool taken = true;
  for (int i = 0; i < 10000 && taken; ++i) {
    presents = machine_.display.Presents();
    taken = dos::TryPrinterLn(line);
    if (taken) {
      ASSERT_EQ(machine_.display.Presents(), presents) << "line " << i;
    }
  }
  EXPECT_FALSE(taken);
  EXPECT_EQ(machine_.display.Presents(), presents + 1);
  close(reader);
}

// The pdf: printer with a stand-in for the label-sheet program that keeps
// its arguments and the run it was given.
class PdfPrinterTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    program_ = dir_ + "/lblsheet";
    ASSERT_TRUE(WriteFile(program_,
                          "#!/bin/sh\n"
                          "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args\n"
                          "cat /proc/self/fd/0 > run\n"
                          "[ -z \"$FAIL\" ] || { printf 'lblsheet: %s\\nmore\\n' \"$FAIL\" >&2; exit 1; }\n"));
    ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
  }
  void TearDown() override {
    unsetenv("LABRIX_SHEET");
    unsetenv("FAIL");
    PrinterTest::TearDown();
  }
  std::string program_;
};

TEST_F(PdfPrinterTest, TheRunAfterALineFeedGoesToTheSheetProgram) {
  setenv("LABRIX_SHEET", " --sheet L7160\t--start 7  --offset -1.5,2 ", 1);
  Open("pdf:-labels.pdf");
  dos::PrinterLineFeed();  // before the run: fed into its stream
  dos::BeginPrintRun();
  ASSERT_TRUE(dos::TryPrinterLn(dos::Text<16>("\x0E* N0CALL *")));
  ASSERT_TRUE(dos::TryPrinterLn(dos::Text<16>("NAME")));
  ASSERT_TRUE(dos::EndPrintRun(program_.c_str()));
  EXPECT_EQ(ReadFile("args"), "[--sheet][L7160][--start][7][--offset][-1.5,2][--][/proc/self/fd/0][-labels.pdf]");
  EXPECT_EQ(ReadFile("run"), "\r\n\x0E* N0CALL *\r\nNAME\r\n");
  // The next run holds only its own lines; one that printed nothing runs nothing.
  ASSERT_EQ(unlink("run"), 0);
  dos::BeginPrintRun();
  EXPECT_TRUE(dos::EndPrintRun(program_.c_str()));
  EXPECT_FALSE(Exists("run"));
  dos::BeginPrintRun();
  ASSERT_TRUE(dos::TryPrinterLn(dos::Text<16>("W0AAA")));
  ASSERT_TRUE(dos::EndPrintRun(program_.c_str()));
  EXPECT_EQ(ReadFile("run"), "W0AAA\r\n");
}

TEST_F(PdfPrinterTest, FailuresKeepTheRunAndSayWhy) {
  Open("pdf:labels.pdf");
  struct Case {
    const char* sheet;  // LABRIX_SHEET
    const char* fail;   // the program's error, or null
    const char* program;
    const char* reason;
  };
  std::string many_words;
  for (int i = 0; i < 17; ++i) many_words += "--start 1 ";
  const std::string too_long = "--sheet " + std::string(1024 - 8, 'x');
  const Case cases[] = {
      {too_long.c_str(), nullptr, nullptr, "LABRIX_SHEET is too long"},
      {many_words.c_str(), nullptr, nullptr, "LABRIX_SHEET holds too many words"},
      {"--sheet 5160 --outline", nullptr, nullptr, "LABRIX_SHEET: only --sheet --start --offset, not --outline"},
      {"--png x.png", nullptr, nullptr, "LABRIX_SHEET: only --sheet --start --offset, not --png"},
      {"--start", nullptr, nullptr, "LABRIX_SHEET: --start needs a value"},
      {"--sheet=nope", "unknown sheet nope", nullptr, "lblsheet: unknown sheet nope"},
      {"", nullptr, "", "lblsheet not found"},
      {"", nullptr, "/nonexistent/lblsheet", "lblsheet: No such file or directory"},
  };
  dos::BeginPrintRun();
  ASSERT_TRUE(dos::TryPrinterLn(dos::Text<8>("K0AAA")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    setenv("LABRIX_SHEET", c.sheet, 1);
    if (c.fail)
      setenv("FAIL", c.fail, 1);
    else
      unsetenv("FAIL");
    EXPECT_FALSE(dos::EndPrintRun(c.program ? c.program : program_.c_str()));
    EXPECT_STREQ(dos::PrinterReason(), c.reason);
  }
  // Retried once the cause is gone: the same run.
  unsetenv("FAIL");
  setenv("LABRIX_SHEET", "--sheet=5163", 1);
  ASSERT_TRUE(dos::EndPrintRun(program_.c_str()));
  EXPECT_EQ(ReadFile("args"), "[--sheet=5163][--][/proc/self/fd/0][labels.pdf]");
  EXPECT_EQ(ReadFile("run"), "K0AAA\r\n");
  // A dropped run is gone.
  dos::BeginPrintRun();
  ASSERT_TRUE(dos::TryPrinterLn(dos::Text<8>("N0AAA")));
  setenv("FAIL", "broken", 1);
  EXPECT_FALSE(dos::EndPrintRun(program_.c_str()));
  dos::DropPrintRun();
  unsetenv("FAIL");
  dos::BeginPrintRun();
  ASSERT_TRUE(dos::TryPrinterLn(dos::Text<8>("W0AAA")));
  ASSERT_TRUE(dos::EndPrintRun(program_.c_str()));
  EXPECT_EQ(ReadFile("run"), "W0AAA\r\n");
}

// A pdf: FILE that is one of the program's own files, or that exists and is
// not a PDF, is refused before the sheet program could replace it; a PDF,
// an empty file and a new name are laid out.
TEST_F(PdfPrinterTest, AnOwnFileOrAFileThatIsNotAPdfIsRefused) {
  ASSERT_TRUE(WriteFile("LABRIX.LBL", "\x0E* K0AAA *\r\n"));
  ASSERT_TRUE(WriteFile("TOLV.LBL", "1$K0AAA$x\r\n"));
  ASSERT_TRUE(WriteFile("notes.txt", "my notes\n"));
  ASSERT_TRUE(WriteFile("empty.pdf", ""));
  ASSERT_TRUE(WriteFile("old.pdf", "%PDF-1.7\nan old sheet"));
  ASSERT_EQ(mkfifo("fifo.pdf", 0600), 0);
  struct Case {
    const char* printer;
    const char* reason;  // null: laid out
  };
  const Case cases[] = {
      {"pdf:LABRIX.LBL", "refused: it is the label file LABRIX.LBL"},
      {"pdf:./tolv.lbl", "refused: it is the call list TOLV.LBL"},
      {"pdf:TEMP.DAT", "refused: it is the capture file TEMP.DAT"},
      {"pdf:notes.txt", "refused: it exists and is not a PDF"},
      {"pdf:empty.pdf", nullptr},                               // as mktemp leaves one
      {"pdf:fifo.pdf", "refused: it exists and is not a PDF"},  // never opened: no wait
      {"pdf:old.pdf", nullptr},
      {"pdf:new.pdf", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    unlink("run");
    Open(c.printer);
    dos::KeepPrinterOff(kOwnFiles, std::size(kOwnFiles));
    dos::BeginPrintRun();
    if (c.reason == nullptr) {
      ASSERT_TRUE(dos::TryPrinterLn(dos::Text<8>("K0AAA")));
      EXPECT_TRUE(dos::EndPrintRun(program_.c_str()));
      EXPECT_EQ(ReadFile("run"), "K0AAA\r\n");
    } else {
      EXPECT_FALSE(dos::TryPrinterLn(dos::Text<8>("K0AAA")));
      EXPECT_STREQ(dos::PrinterReason(), c.reason);
      EXPECT_TRUE(dos::EndPrintRun(program_.c_str()));  // nothing was kept to lay out
      EXPECT_FALSE(Exists("run"));
    }
    dos::printer_testing::ClosePrinter();
  }
  EXPECT_EQ(ReadFile("notes.txt"), "my notes\n");
}

// A file made under the name while the run went on is looked at again at
// its end: refused, the run kept for a Retry once the file is gone.
TEST_F(PdfPrinterTest, AFileMadeDuringTheRunIsLookedAtAgainAtItsEnd) {
  Open("pdf:labels.pdf");
  dos::BeginPrintRun();
  ASSERT_TRUE(dos::TryPrinterLn(dos::Text<8>("K0AAA")));
  ASSERT_TRUE(WriteFile("labels.pdf", "not yet a sheet"));
  EXPECT_FALSE(dos::EndPrintRun(program_.c_str()));
  EXPECT_STREQ(dos::PrinterReason(), "refused: it exists and is not a PDF");
  EXPECT_FALSE(Exists("run"));
  ASSERT_EQ(unlink("labels.pdf"), 0);
  ASSERT_TRUE(dos::EndPrintRun(program_.c_str()));
  EXPECT_EQ(ReadFile("run"), "K0AAA\r\n");
}

// True while the process whose pid the file holds runs (a zombie has ended).
bool Alive(const std::string& pid_file) {
  std::string pid = ReadFile(pid_file);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  const std::string stat = pid.empty() ? "" : ReadFile("/proc/" + pid + "/stat");
  const std::size_t end = stat.rfind(')');
  return end != std::string::npos && stat.size() > end + 2 && stat[end + 2] != 'Z';
}

// True once that process has ended, within two seconds.
bool Ends(const std::string& pid_file) {
  for (int i = 0; i < 200; ++i) {
    if (!Alive(pid_file)) return true;
    usleep(10000);
  }
  return false;
}

// A key while the sheet program runs goes to the caller's answer, the
// program running on meanwhile: ending it ends its whole group and fails the
// run as "aborted", keeping it; a program that finished while the answer
// was awaited keeps what it made.
TEST_F(PdfPrinterTest, AKeyDuringTheLayoutMayEndItUnlessItFinishedFirst) {
  ASSERT_TRUE(WriteFile(dir_ + "/slow",
                        "#!/bin/sh\n"
                        "echo $$ > pid\n"
                        "sleep 60 & echo $! > helper\n"
                        "[ -n \"$HANG\" ] && wait\n"
                        "cat /proc/self/fd/0 > run\n"
                        "kill $!\n"));
  ASSERT_EQ(chmod("slow", 0755), 0);
  const std::string slow = dir_ + "/slow";
  Open("pdf:labels.pdf");
  dos::BeginPrintRun();
  ASSERT_TRUE(dos::TryPrinterLn(dos::Text<8>("K0AAA")));

  // A hung program: the key's answer ends it and its helper.
  setenv("HANG", "1", 1);
  machine_.keyboard.Type({27});
  static bool asked;
  asked = false;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(dos::EndPrintRun(slow.c_str(), [] {
    asked = pc::GetKeyboard().ReadCode() == 27;
    return true;
  }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(asked);
  EXPECT_STREQ(dos::PrinterReason(), "aborted");
  EXPECT_FALSE(Alive("pid"));
  EXPECT_TRUE(Ends("helper"));
  EXPECT_FALSE(Exists("run"));

  // The same run again: it finishes while the answer is awaited, and stands.
  unsetenv("HANG");
  machine_.keyboard.Type({27});
  EXPECT_TRUE(dos::EndPrintRun(slow.c_str(), [] {
    pc::GetKeyboard().ReadCode();
    for (int i = 0; i < 500 && !(Exists("run") && !Alive("pid")); ++i) usleep(10000);
    return true;
  }));
  EXPECT_EQ(ReadFile("run"), "K0AAA\r\n");
}

// cups: against a private CUPS server: a run is one raw job of exactly its
// bytes, a line feed a job of one line end, a missing queue CUPS's reason.
class CupsPrinterTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    if (!testsupport::CupsServer::Installed()) GTEST_SKIP() << "cupsd not installed";
    std::string why;
    ASSERT_TRUE(server_.Start(&why)) << why;
    out_ = server_.AddRawQueue("labels", &why);
    ASSERT_FALSE(out_.empty()) << why;
  }
  testsupport::CupsServer server_;
  std::string out_;
};

TEST_F(CupsPrinterTest, ARunIsOneRawJobAndALineFeedAnother) {
  std::string why;
  Open("cups:labels");
  std::string expected;
  dos::BeginPrintRun();
  for (int i = 0; i < 300; ++i) {
    const std::string line = (i % 6 == 0 ? "\x0E* K" : "LINE ") + std::to_string(i) + " *";
    ASSERT_TRUE(dos::TryPrinterLine(line.data(), line.size()));
    expected += line + "\r\n";
  }
  ASSERT_TRUE(dos::EndPrintRun("")) << dos::PrinterReason();
  ASSERT_TRUE(server_.WaitJobsDone(10000, &why)) << why;
  EXPECT_TRUE(ReadFile(out_) == expected);
  dos::PrinterLineFeed();
  ASSERT_TRUE(server_.WaitJobsDone(10000, &why)) << why;
  EXPECT_TRUE(ReadFile(out_) == expected + "\r\n");
  std::vector<testsupport::CupsServer::Job> jobs;
  ASSERT_TRUE(server_.Jobs(&jobs, &why)) << why;
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& job : jobs) EXPECT_EQ(job.title, "LABRIX labels");
  // A run that printed nothing is no job.
  dos::BeginPrintRun();
  EXPECT_TRUE(dos::EndPrintRun(""));
  ASSERT_TRUE(server_.Jobs(&jobs, &why)) << why;
  EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(CupsPrinterTest, AMissingQueueFailsWithCupsReasonAndIsRetried) {
  std::string why;
  Open("cups:later");
  dos::BeginPrintRun();
  ASSERT_TRUE(dos::TryPrinterLn(dos::Text<8>("K0AAA")));
  EXPECT_FALSE(dos::EndPrintRun(""));
  EXPECT_NE(std::string(dos::PrinterReason()), "");
  EXPECT_EQ(RuntimeError([] { dos::PrinterLineFeed(); }), 160);
  const std::string later = server_.AddRawQueue("later", &why);
  ASSERT_FALSE(later.empty()) << why;
  ASSERT_TRUE(dos::EndPrintRun("")) << dos::PrinterReason();  // the same job again
  ASSERT_TRUE(server_.WaitJobsDone(10000, &why)) << why;
  EXPECT_EQ(ReadFile(later), "K0AAA\r\n");
}

class PtyPrinterTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    Open(name);
  }
  void TearDown() override {
    close(slave_);
    close(master_);
    PrinterTest::TearDown();
  }
  int master_ = -1, slave_ = -1;
};

TEST_F(PtyPrinterTest, SerialPrinterGetsEveryByteUnchanged) {
  const std::string line("\x0E* N0CALL *\n\t\x7F", 14);
  ASSERT_TRUE(dos::TryPrinterLine(line.data(), line.size()));
  std::string got;
  while (got.size() < line.size() + 2) {
    pollfd p{master_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char buf[64];
    ssize_t n = read(master_, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, n);
  }
  EXPECT_EQ(got, line + "\r\n");
}

TEST_F(PtyPrinterTest, LineNotTakenInTimeFails) {
  dos::printer_testing::SetLineLimitMs(50);
  const dos::Text<255> line(std::string(255, 'x').c_str());
  bool taken = true;
  for (int i = 0; i < 10000 && taken; ++i) taken = dos::TryPrinterLn(line);  // nobody reads
  EXPECT_FALSE(taken);
  EXPECT_STREQ(dos::PrinterReason(), "no answer in 10 seconds");
  EXPECT_EQ(RuntimeError([&] { dos::PrinterLineFeed(); }), 160);
}

// A printer that stopped taking bytes in the middle of a line and is then
// served again: retrying that line sends only its rest, so the paper gets
// every line exactly once.
TEST_F(PtyPrinterTest, RetriedLineIsNotPrintedTwice) {
  dos::printer_testing::SetLineLimitMs(50);
  auto line_of = [](int i) {
    std::string s = "line " + std::to_string(i) + " ";
    return s + std::string(200, static_cast<char>('a' + i % 26));
  };
  std::string expected;
  int failed = -1;
  for (int i = 0; i < 10000 && failed < 0; ++i) {
    std::string line = line_of(i);
    if (dos::TryPrinterLine(line.data(), line.size())) {
      expected += line + "\r\n";
    } else {
      failed = i;
    }
  }
  ASSERT_GE(failed, 0);
  std::string got;
  auto drain = [&] {
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 20) == 1) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, n);
    }
  };
  std::string retry = line_of(failed);
  bool ok = false;
  for (int tries = 0; tries < 100 && !ok; ++tries) {
    drain();
    dos::RetryPrinter();
    ok = dos::TryPrinterLine(retry.data(), retry.size());
  }
  ASSERT_TRUE(ok);
  expected += retry + "\r\n";
  std::string next = line_of(failed + 1);
  ASSERT_TRUE(dos::TryPrinterLine(next.data(), next.size()));
  expected += next + "\r\n";
  drain();
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

}  // namespace
