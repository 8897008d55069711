// Faults met in use, survived with nothing lost: the label file only ever
// holds whole label blocks, every way out gives the terminal back, and each
// fault ends (or does not end) the program as its message says.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/labrix/e2e_fixture.h"
#include "tests/support/child.h"

namespace labrix_e2e {
namespace {

namespace fs = std::filesystem;

class FaultTest : public E2eTest {
 protected:
  // The first `n` calls of the generated disc, as the call list writes them.
  std::vector<std::string> DiscCalls(std::size_t n) const {
    const std::string records = ReadFile("disc/cdb0/quorbit.129");
    std::vector<std::string> calls;
    for (std::size_t at = 0; at + 129 <= records.size() && calls.size() < n; at += 129) {
      std::string call;
      for (char c : records.substr(at, 6)) {
        if (c != ' ') call += c;
      }
      calls.push_back(call);
    }
    return calls;
  }

  void WriteCallList(const std::vector<std::string>& calls) const {
    std::string list;
    for (const std::string& c : calls) list += "1$" + c + "$x\r\n";
    WriteFile("TOLV.LBL", list);
  }

  // Runs `script` in /bin/sh in the folder, with the program's environment;
  // `$LABRIX` names the label program. The script writes its pid to .pid
  // and then execs the label program, so .pid is the program's own pid.
  void Shell(Pty& t, const std::string& script, bool unprivileged = false) {
    ASSERT_TRUE(t.Start({"/bin/sh", "-c", script}, Options({std::string("LABRIX=") + LABRIX_EXE}, unprivileged)));
  }
  // The program started with its terminal's modes noted before and after
  // (TerminalGivenBack, CheckedExitCode); `setup` runs in the shell first.
  void StartWatched(Pty& t, const std::string& setup = "", bool unprivileged = false) {
    Shell(t,
          "stty -g > .stty-before; " + setup +
              " sh -c 'echo $$ > .pid; exec \"$LABRIX\" disc N'; echo $? > .exit-code; stty -g > .stty-after",
          unprivileged);
  }
  pid_t Pid() const { return static_cast<pid_t>(std::atoi(ReadFile(".pid").c_str())); }

  // The number of label blocks in `bytes`, or -1 unless it is nothing but
  // whole blocks, headed by the calls in order.
  static int WholeBlocks(const std::string& bytes, const std::vector<std::string>& calls) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t end = bytes.find("\r\n", at);
      if (end == std::string::npos) return -1;  // a line cut short
      lines.push_back(bytes.substr(at, end - at));
      at = end + 2;
    }
    if (lines.size() % 6 != 0) return -1;
    const int blocks = static_cast<int>(lines.size() / 6);
    for (int b = 0; b < blocks; ++b) {
      const std::string* block = &lines[static_cast<std::size_t>(b) * 6];
      if (static_cast<std::size_t>(b) >= calls.size()) return -1;
      if (block[0] != "\x0E* " + calls[static_cast<std::size_t>(b)] + " *") return -1;
      if (block[1].empty() || !block[4].empty() || !block[5].empty()) return -1;
    }
    return blocks;
  }

  // Starts the search and waits until the label file holds `blocks` blocks.
  void SearchUntil(Pty& t, std::size_t bytes_at_least) {
    WaitMenu(t);
    Type(t, "s");
    ASSERT_TRUE(t.WaitUntil([&] { return ReadFile("LABRIX.LBL").size() >= bytes_at_least; }, 30000)) << t.Screen();
  }

  // 2000 label blocks in the label file, one call in the list, and the
  // printer a pipe; returns the label file's bytes.
  std::string PrinterPipeAndLabels() const {
    std::string labels;
    for (int i = 0; i < 2000; ++i)
      labels += "\x0E* K0AAA *\r\nADA ABERNATHY\r\n1 MAPLE ST\r\nSPRINGDALE, OH\r\n\r\n\r\n";
    WriteFile("LABRIX.LBL", labels);
    WriteCallList(DiscCalls(1));
    EXPECT_EQ(mkfifo((dir + "/printer.out").c_str(), 0666), 0);
    return labels;
  }
  // The printer pipe's reading end, or -1. Close-on-exec: the program must
  // not hold the reading end itself.
  int PrinterReader() const { return open((dir + "/printer.out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
  static bool Root() { return geteuid() == 0; }

  // The program's last words to the terminal: the alternate screen left,
  // the cursor shown.
  static bool ScreenGivenBack(const Pty& t) {
    const std::string& out = t.Output();
    const std::size_t shown = out.rfind("\033[?25h"), hidden = out.rfind("\033[?25l");
    return out.rfind("\033[?1049l") != std::string::npos && shown != std::string::npos &&
           (hidden == std::string::npos || shown > hidden);
  }

  // The program ended on a full disk as an unchecked write error does: the
  // report on its screen, exit code 101, the terminal given back.
  void ExpectDiskWriteError(Pty& t) {
    ASSERT_GE(t.WaitExit(60000), 0) << t.Screen();
    EXPECT_EQ(CheckedExitCode(), 101);
    EXPECT_TRUE(TerminalGivenBack());
    EXPECT_NE(t.Screen().find("Runtime error 101 at "), std::string::npos) << t.Screen();
  }
};

// A file-size limit stands for the full disk: the block that does not fit
// is cut back off, and the program ends with the disk write error.
TEST_F(FaultTest, AFullDiskDuringTheBlockWriteLeavesWholeBlocksAndEndsWithError101) {
  const auto calls = DiscCalls(40);
  WriteCallList(calls);
  Pty t;
  // 1 KiB: the label file fills after a few label blocks.
  StartWatched(t, "trap '' XFSZ; prlimit --fsize=1024:1024");
  WaitMenu(t);
  Type(t, "s");
  ExpectDiskWriteError(t);
  const std::string labels = ReadFile("LABRIX.LBL");
  const int blocks = WholeBlocks(labels, calls);
  RecordProperty("blocks", blocks);
  EXPECT_GT(blocks, 0) << labels;
  EXPECT_LE(labels.size(), 1024u);
  EXPECT_GT(labels.size(), 1024u - 200u);  // only the block that did not fit is missing
}

// A disc that is really full: the start folder on a tmpfs of 32 KiB.
TEST_F(FaultTest, AFullTmpfsDuringASearchLeavesWholeBlocksAndEndsWithError101) {
  const std::string small = dir + "/small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=32k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};
  const auto calls = DiscCalls(600);
  WriteCallList(calls);
  fs::copy_file(dir + "/TOLV.LBL", small + "/TOLV.LBL");
  fs::create_directory_symlink(dir + "/disc", small + "/disc");
  Pty t;
  Shell(t,
        "stty -g > .stty-before; (cd small && exec \"$LABRIX\" disc N); echo $? > .exit-code; stty -g > .stty-after");
  WaitMenu(t);
  Type(t, "s");
  ExpectDiskWriteError(t);
  const std::string labels = ReadFile("small/LABRIX.LBL");
  const int blocks = WholeBlocks(labels, calls);
  RecordProperty("blocks", blocks);
  EXPECT_GT(blocks, 100) << labels.size();
}

TEST_F(FaultTest, KillNineDuringASearchLeavesOnlyWholeBlocks) {
  const auto calls = DiscCalls(400);
  WriteCallList(calls);
  for (std::size_t stop_at : {1u, 3000u, 9000u}) {
    SCOPED_TRACE(stop_at);
    WriteFile("LABRIX.LBL", "");
    Pty t;
    StartWatched(t);
    SearchUntil(t, stop_at);
    ASSERT_EQ(kill(Pid(), SIGKILL), 0);
    ASSERT_GE(t.WaitExit(), 0);
    EXPECT_EQ(CheckedExitCode(), 128 + SIGKILL);
    const std::string labels = ReadFile("LABRIX.LBL");
    const int blocks = WholeBlocks(labels, calls);
    RecordProperty("blocks_after_" + std::to_string(stop_at), blocks);
    EXPECT_GT(blocks, 0) << labels.size();
  }
}

// Signals from outside give the terminal back as it was, and the shell sees
// the signal: in the menu, and while a lookup runs.
TEST_F(FaultTest, TermAndHangUpGiveTheTerminalBackClean) {
  WriteCallList(DiscCalls(400));
  const struct {
    int sig;
    bool searching;
  } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}, {SIGHUP, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sig) + (c.searching ? " searching" : " in the menu"));
    WriteFile("LABRIX.LBL", "");
    Pty t;
    StartWatched(t);
    if (c.searching) {
      SearchUntil(t, 1);
    } else {
      WaitMenu(t);
    }
    ASSERT_EQ(kill(Pid(), c.sig), 0);
    ASSERT_GE(t.WaitExit(), 0) << t.Screen();
    EXPECT_EQ(CheckedExitCode(), 128 + c.sig);
    EXPECT_TRUE(TerminalGivenBack());
    EXPECT_TRUE(ScreenGivenBack(t));
  }
}

// The printer is a pipe whose reader goes away part-way: the run asks
// "(R)etry or (A)bort", A ends it, the label file is untouched and the
// program goes on.
TEST_F(FaultTest, APrinterThatGoesAwayDuringAPrintRun) {
  const std::string labels = PrinterPipeAndLabels();
  const int reader = PrinterReader();
  ASSERT_GE(reader, 0);
  Pty t;
  StartWatched(t);
  WaitMenu(t);
  Type(t, "p");
  std::size_t printed = 0;
  ASSERT_TRUE(t.WaitUntil([&] {
    char buf[4096];
    ssize_t n = read(reader, buf, sizeof buf);
    if (n > 0) printed += static_cast<std::size_t>(n);
    return printed >= 4096;
  }));
  close(reader);
  ASSERT_TRUE(t.WaitForText("(R)etry or (A)bort", 20000)) << t.Screen();
  EXPECT_NE(t.Screen().find("Printer not ready."), std::string::npos);
  Type(t, "a");
  ASSERT_TRUE(t.WaitForText("Last record printed.")) << t.Screen();
  WaitMenu(t);
  Type(t, "q");
  ASSERT_GE(t.WaitExit(), 0);
  EXPECT_EQ(CheckedExitCode(), 0);
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_EQ(ReadFile("LABRIX.LBL"), labels);
}

TEST_F(FaultTest, TheDiscRemovedDuringASearchEndsWithTheCaptureFileMessage) {
  const auto calls = DiscCalls(400);
  WriteCallList(calls);
  Pty t;
  StartWatched(t);
  SearchUntil(t, 1000);
  fs::remove_all(dir + "/disc");
  ASSERT_GE(t.WaitExit(30000), 0) << t.Screen();
  EXPECT_EQ(CheckedExitCode(), 1);
  EXPECT_TRUE(TerminalGivenBack());
  EXPECT_NE(t.Screen().find("I/O ERROR attempting to open TEMP.DAT file."), std::string::npos) << t.Screen();
  const int blocks = WholeBlocks(ReadFile("LABRIX.LBL"), calls);
  RecordProperty("blocks", blocks);
  EXPECT_GT(blocks, 0);
}

// Lookups that end normally but hang or talk too much: the search judges
// each by its capture file, lines 7 to 10, and goes on.
TEST_F(FaultTest, MisbehavingLookupsThatEndNormallyAreJudgedByTheirAnswer) {
  const std::string answer =
      "printf '\\r\\nUnited States Amateur Radio Call Listings\\r\\nn\\r\\n\\r\\nn\\r\\n\\r\\n"
      "%s  E  (00)  00000\\r\\nNAME OF %s\\r\\nSTREET\\r\\nCITY, ST 00000\\r\\n' \"$1\" \"$1\"\n";
  const struct {
    const char* name;
    std::string script;
  } lookups[] = {
      {"hangs for a second", "sleep 1\n" + answer},
      {"prints 10 MB", answer + "head -c 10485760 /dev/zero | tr '\\0' 'x'\n"},
      {"prints 10 MB of NUL bytes", answer + "head -c 10485760 /dev/zero\n"},
  };
  const std::vector<std::string> calls = {"K0AAA", "N0AAA"};
  WriteCallList(calls);
  for (const auto& lookup : lookups) {
    SCOPED_TRACE(lookup.name);
    WriteFile("bin/qlook", "#!/bin/sh\n" + lookup.script);
    chmod((dir + "/bin/qlook").c_str(), 0755);
    WriteFile("LABRIX.LBL", "");
    Pty t;
    StartWatched(t);
    std::string want;
    for (const std::string& c : calls)
      want += "\x0E* " + c + " *\r\nNAME OF " + c + "\r\nSTREET\r\nCITY, ST 00000\r\n\r\n\r\n";
    SearchUntil(t, want.size());
    WaitMenu(t, 30000);
    Type(t, "q");
    ASSERT_GE(t.WaitExit(), 0);
    EXPECT_EQ(CheckedExitCode(), 0);
    EXPECT_EQ(ReadFile("LABRIX.LBL"), want);
  }
}

// Run as an unprivileged user, as root may read and write anything.
TEST_F(FaultTest, ACaptureFileThatCannotBeReadEndsTheSearchWithItsMessage) {
  if (!Root()) GTEST_SKIP() << "needs root to run the program as another user";
  const auto calls = DiscCalls(3);
  WriteCallList(calls);
  enum Kind { kDirectory, kWriteOnly, kLink };
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {{"a directory", kDirectory},
               {"write-only, in a folder where it cannot be replaced", kWriteOnly},
               // The link is never followed, so the file it names stays as it is.
               {"a symbolic link to a writable file, in a folder where it cannot be replaced", kLink}};
  WriteFile("target", "kept\r\n");
  chmod((dir + "/target").c_str(), 0666);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir + "/TEMP.DAT");
    WriteFile("LABRIX.LBL", "");
    chmod((dir + "/LABRIX.LBL").c_str(), 0666);
    if (c.kind == kDirectory) {
      fs::create_directory(dir + "/TEMP.DAT");
      chmod(dir.c_str(), 0777);
    } else if (c.kind == kWriteOnly) {
      WriteFile("TEMP.DAT", "an old answer\r\n");
      chmod((dir + "/TEMP.DAT").c_str(), 0222);
      chmod(dir.c_str(), 0755);
    } else {
      fs::create_symlink(dir + "/target", dir + "/TEMP.DAT");
      chmod(dir.c_str(), 0755);
    }
    Pty t;
    Start(t, {"disc", "N"}, {}, true);
    WaitMenu(t);
    Type(t, "s");
    EXPECT_EQ(t.WaitExit(30000), 1) << t.Screen();
    EXPECT_TRUE(ScreenGivenBack(t));
    EXPECT_NE(t.Screen().find("I/O ERROR attempting to open TEMP.DAT file."), std::string::npos) << t.Screen();
    EXPECT_EQ(ReadFile("LABRIX.LBL"), "");
  }
  EXPECT_EQ(ReadFile("target"), "kept\r\n");
  chmod(dir.c_str(), 0777);
}

TEST_F(FaultTest, AReadOnlyStartDirectory) {
  if (!Root()) GTEST_SKIP() << "needs root to run the program as another user";
  WriteCallList(DiscCalls(3));
  const struct {
    const char* name;
    bool label_file;
    const char* message;
  } cases[] = {
      {"without a label file", false, "I/O ERROR attempting to create LABRIX.LBL file."},
      {"with a label file", true, "I/O ERROR attempting to open TEMP.DAT file."},
  };
  const std::string start = dir + "/start";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(start);
    fs::create_directories(start);
    fs::copy_file(dir + "/TOLV.LBL", start + "/TOLV.LBL");
    fs::create_directory_symlink(dir + "/disc", start + "/disc");
    if (c.label_file) {
      WriteFile("start/LABRIX.LBL", "");
      chmod((start + "/LABRIX.LBL").c_str(), 0666);
    }
    chmod(start.c_str(), 0555);
    Pty t;
    ASSERT_TRUE(t.Start({LABRIX_EXE, "disc", "N"}, Options({}, true, start)));
    if (c.label_file) {
      WaitMenu(t);
      Type(t, "s");
    }
    EXPECT_EQ(t.WaitExit(30000), 1) << t.Screen();
    EXPECT_NE(t.Screen().find(c.message), std::string::npos) << t.Screen();
    EXPECT_TRUE(ScreenGivenBack(t));
    EXPECT_FALSE(fs::exists(start + "/temp.dat"));
  }
}

// The answer a lookup gives for call $1, lines 1 to 10.
const char kAnswer[] =
    "printf '\\r\\nUnited States Amateur Radio Call Listings\\r\\nn\\r\\n\\r\\nn\\r\\n\\r\\n"
    "%s  E  (00)  00000\\r\\nNAME OF %s\\r\\nSTREET\\r\\nCITY, ST 00000\\r\\n' \"$1\" \"$1\"\n";

// A lookup is judged by how it ended: one ended by a signal, or one that
// failed (non-zero status) without saying the call has no entry, ends the
// search with the capture-file message and adds no block.
TEST_F(FaultTest, FailedLookupsEndTheSearchWithoutABlock) {
  const std::string answer = kAnswer;
  const struct {
    const char* name;
    std::string script;
    int exit_code;
    std::string labels;
  } cases[] = {
      {"killed by SIGKILL", answer + "kill -KILL $$\n", 1, ""},
      {"its process group hung up", answer + "kill -HUP 0\nsleep 5\n", 1, ""},
      {"crashes before answering", "kill -SEGV $$\n", 1, ""},
      {"fails after a partial answer", "printf '\\r\\n\\r\\n'\nexit 2\n", 1, ""},
      {"says the database cannot be opened",
       "printf '1\\r\\n2\\r\\n3\\r\\n4\\r\\n5\\r\\n6\\r\\n*** Cannot open\\r\\n'\nexit 1\n", 0, ""},
      // An answer with no address lines is no label either.
      {"six lines, status 0", "printf '1\\r\\n2\\r\\n3\\r\\n4\\r\\n5\\r\\n6\\r\\n'\n", 0, ""},
  };
  WriteCallList({"K0AAA"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir + "/.ran");
    WriteFile("bin/qlook", "#!/bin/sh\n: > '" + dir + "/.ran'\n" + c.script);
    chmod((dir + "/bin/qlook").c_str(), 0755);
    WriteFile("LABRIX.LBL", "");
    Pty t;
    StartWatched(t);
    WaitMenu(t);
    Type(t, "s");
    if (c.exit_code == 0) {
      ASSERT_TRUE(t.WaitUntil([&] { return Exists(".ran"); }, 10000));
      WaitMenu(t, 30000);
      Type(t, "q");
    }
    ASSERT_GE(t.WaitExit(30000), 0) << t.Screen();
    EXPECT_EQ(CheckedExitCode(), c.exit_code) << t.Screen();
    EXPECT_EQ(t.Screen().find("I/O ERROR attempting to open TEMP.DAT file.") != std::string::npos, c.exit_code == 1)
        << t.Screen();
    EXPECT_EQ(ReadFile("LABRIX.LBL"), c.labels);
    EXPECT_TRUE(TerminalGivenBack());
  }
}

// The lookup program's own write failure is its exit status 2.
TEST_F(FaultTest, TheLookupProgramEndsWithStatusTwoWhenItsOutputCannotBeWritten) {
  const auto result =
      testsupport::RunChild({"/bin/sh", "-c", "'" + dir + "/bin/qlook' K0AAA null >/dev/full; echo $?"}, dir + "/disc");
  EXPECT_EQ(result.out, "2\n");
}

// The start folder on a full tmpfs: the capture file cannot take the
// answer, and no empty block is made of it.
TEST_F(FaultTest, ALookupOnAFullDiscAddsNoBlock) {
  const std::string small = dir + "/small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};
  WriteCallList(DiscCalls(3));
  fs::copy_file(dir + "/TOLV.LBL", small + "/TOLV.LBL");
  fs::create_directory_symlink(dir + "/disc", small + "/disc");
  // The label file's room is reserved first, then the disc is filled.
  ASSERT_EQ(std::system(("cd '" + small +
                         "' && : > LABRIX.LBL && fallocate -l 4096 LABRIX.LBL && "
                         "truncate -s 0 LABRIX.LBL; cat /dev/zero > fill 2>/dev/null; true")
                            .c_str()),
            0);
  Pty t;
  Shell(t,
        "stty -g > .stty-before; (cd small && exec \"$LABRIX\" disc N); echo $? > .exit-code; stty -g > .stty-after");
  WaitMenu(t);
  Type(t, "s");
  ASSERT_GE(t.WaitExit(30000), 0) << t.Screen();
  EXPECT_EQ(CheckedExitCode(), 1);
  EXPECT_NE(t.Screen().find("I/O ERROR attempting to open TEMP.DAT file."), std::string::npos) << t.Screen();
  EXPECT_EQ(ReadFile("small/LABRIX.LBL"), "");
}

bool Alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// A printer that stops taking bytes holds a line for up to 10 seconds; a
// signal from outside ends the program at once all the same, the terminal
// given back.
TEST_F(FaultTest, APrinterThatTakesNothingGivesWayToSignals) {
  const std::string labels = PrinterPipeAndLabels();
  // A reader that never reads: the pipe fills and the program waits.
  const int reader = PrinterReader();
  ASSERT_GE(reader, 0);
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Pty t;
    StartWatched(t);
    WaitMenu(t);
    Type(t, "p");
    ASSERT_TRUE(t.WaitUntil([&] {
      int queued = 0;
      return ioctl(reader, FIONREAD, &queued) == 0 &&
             queued > fcntl(reader, F_GETPIPE_SZ) - 4096;  // a line goes in whole or not at all
    }));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(Pid(), sig), 0);
    ASSERT_GE(t.WaitExit(12000), 0) << t.Screen();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(900));
    EXPECT_EQ(CheckedExitCode(), 128 + sig);
    EXPECT_TRUE(TerminalGivenBack());
    EXPECT_TRUE(ScreenGivenBack(t));
    char drain[65536];
    while (read(reader, drain, sizeof drain) > 0) {
    }
  }
  close(reader);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), labels);
}

// A lookup that never ends: Ctrl-C, SIGTERM and SIGHUP each end it and the
// program at once, the terminal as it was, no child left behind, even one
// that ignores SIGTERM, or that also left its own process group for the
// label program's.
TEST_F(FaultTest, ALookupThatNeverEndsGivesWayToCtrlCAndSignals) {
  const struct {
    const char* name;
    int sig;  // 0: Ctrl-C typed
    bool stubborn;
    bool leaves_group;
  } cases[] = {{"Ctrl-C", 0, false, false},
               {"SIGTERM", SIGTERM, false, false},
               {"SIGHUP", SIGHUP, false, false},
               {"Ctrl-C, SIGTERM ignored", 0, true, false},
               {"Ctrl-C, SIGTERM ignored, its group left", 0, true, true}};
  WriteCallList({"K0AAA"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir + "/.child");
    const std::string note = "echo $$ > '" + dir + "/.child.new'; mv '" + dir + "/.child.new' '" + dir + "/.child'\n";
    WriteFile("bin/qlook", std::string("#!/bin/sh\n") + (c.stubborn ? "trap '' TERM\n" : "") + note +
                               (c.leaves_group ? "exec perl -e 'setpgrp(0, getpgrp(getppid())) or die; sleep'\n"
                                               : "while :; do sleep 1; done\n"));
    chmod((dir + "/bin/qlook").c_str(), 0755);
    Pty t;
    StartWatched(t);
    WaitMenu(t);
    Type(t, "s");
    ASSERT_TRUE(t.WaitUntil([&] { return Exists(".child"); }, 10000));
    const pid_t child = static_cast<pid_t>(std::atoi(ReadFile(".child").c_str()));
    const auto asked = std::chrono::steady_clock::now();
    if (c.sig) {
      ASSERT_EQ(kill(Pid(), c.sig), 0);
    } else {
      t.Send("\x03");
    }
    ASSERT_GE(t.WaitExit(5000), 0) << t.Screen();
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(took, std::chrono::milliseconds(900));
    EXPECT_EQ(CheckedExitCode(), c.sig ? 128 + c.sig : 255);
    if (!c.sig) {
      EXPECT_NE(t.Screen().find("^C"), std::string::npos) << t.Screen();
    }
    EXPECT_TRUE(TerminalGivenBack());
    EXPECT_TRUE(ScreenGivenBack(t));
    EXPECT_FALSE(Alive(child));
    EXPECT_EQ(ReadFile("LABRIX.LBL"), "");
  }
}

// Keys typed while a lookup runs wait for the next key test: Esc during a
// lookup brings the abort question after it, and A aborts.
TEST_F(FaultTest, KeysTypedDuringALookupAreKeptForTheAbortCheck) {
  WriteCallList({"K0AAA", "N0AAA", "W0AAA"});
  WriteFile("bin/qlook", "#!/bin/sh\ncd '" + dir + "'\n: > .running\nwhile [ ! -e .go ]; do sleep 0.02; done\n" +
                             std::string(kAnswer));
  chmod((dir + "/bin/qlook").c_str(), 0755);
  Pty t;
  StartWatched(t);
  WaitMenu(t);
  Type(t, "s");
  ASSERT_TRUE(t.WaitUntil([&] { return Exists(".running"); }, 10000));
  t.Send("\x1b");
  t.WaitUntil([] { return false; }, 150);  // past the escape delay
  WriteFile(".go", "");
  ASSERT_TRUE(t.WaitForText("(A)bort or any key to Continue")) << t.Screen();
  Type(t, "A");
  WaitMenu(t, 30000);
  Type(t, "q");
  ASSERT_GE(t.WaitExit(), 0);
  EXPECT_EQ(CheckedExitCode(), 0);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "\x0E* K0AAA *\r\nNAME OF K0AAA\r\nSTREET\r\nCITY, ST 00000\r\n\r\n\r\n");
}

// Files that are not regular files never hold the program in an open or a
// read: a FIFO or /dev/zero as the call list is a missing call list.
TEST_F(FaultTest, ACallListThatIsNotAFileIsMissing) {
  for (const char* kind : {"fifo", "/dev/zero"}) {
    SCOPED_TRACE(kind);
    fs::remove(dir + "/TOLV.LBL");
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(mkfifo((dir + "/TOLV.LBL").c_str(), 0666), 0);
    } else {
      fs::create_symlink(kind, dir + "/TOLV.LBL");
    }
    Pty t;
    StartWatched(t);
    ASSERT_TRUE(t.WaitForText("TOLV.LBL not found in current directory.", 5000)) << t.Screen();
    Type(t, " ");
    ASSERT_GE(t.WaitExit(5000), 0) << t.Screen();
    EXPECT_TRUE(TerminalGivenBack());
  }
}

// Stopped from outside and continued, whoever changed the terminal's modes
// meanwhile: the program sets its own again and redraws.
TEST_F(FaultTest, ContinuedAfterAStopFromOutsideTheModesAreSetAgain) {
  WriteCallList({"K0AAA"});
  Pty t;
  StartWatched(t);
  WaitMenu(t);
  const termios raw = t.ModesNow();
  char link[64], tty[256];
  std::snprintf(link, sizeof link, "/proc/%d/fd/0", static_cast<int>(Pid()));
  const ssize_t n = readlink(link, tty, sizeof tty - 1);
  ASSERT_GT(n, 0);
  tty[n] = '\0';
  ASSERT_EQ(kill(Pid(), SIGSTOP), 0);
  ASSERT_EQ(std::system(("stty sane < " + std::string(tty)).c_str()), 0);
  EXPECT_TRUE(t.ModesNow().c_lflag & ECHO);
  ASSERT_EQ(kill(Pid(), SIGCONT), 0);
  ASSERT_TRUE(t.WaitUntil(
      [&] {
        const termios now = t.ModesNow();
        return now.c_lflag == raw.c_lflag && now.c_iflag == raw.c_iflag;
      },
      5000));
  Type(t, "q");
  ASSERT_GE(t.WaitExit(), 0);
  EXPECT_EQ(CheckedExitCode(), 0);
  EXPECT_TRUE(TerminalGivenBack());
}

TEST_F(FaultTest, ATerminalWithoutCursorAddressingIsRefused) {
  WriteCallList({"K0AAA"});
  Pty t;
  testsupport::PtyOptions o = Options();
  o.term = "dumb";
  ASSERT_TRUE(t.Start({LABRIX_EXE, "disc", "N"}, o));
  EXPECT_EQ(t.WaitExit(), 1);
  EXPECT_NE(t.Output().find("cannot show the screen"), std::string::npos) << t.Output();
}

// PATH longer than any path: the lookup program in a late entry is found.
TEST_F(FaultTest, TheLookupProgramIsFoundAfterAVeryLongPath) {
  WriteCallList({"K0AAA"});
  WriteFile("bin/qlook", "#!/bin/sh\n: > '" + dir + "/.ran'\n" + std::string(kAnswer));
  chmod((dir + "/bin/qlook").c_str(), 0755);
  env_path = dir + "/nonexistent/" + std::string(5000, 'x') + ":" + env_path;
  Pty t;
  StartWatched(t);
  WaitMenu(t);
  Type(t, "s");
  ASSERT_TRUE(t.WaitUntil([&] { return Exists(".ran"); }, 10000)) << t.Screen();
  WaitMenu(t, 30000);
  Type(t, "q");
  ASSERT_GE(t.WaitExit(), 0);
  EXPECT_EQ(CheckedExitCode(), 0);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "\x0E* K0AAA *\r\nNAME OF K0AAA\r\nSTREET\r\nCITY, ST 00000\r\n\r\n\r\n");
}

}  // namespace
}  // namespace labrix_e2e
