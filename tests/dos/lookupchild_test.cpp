/*
 * Runs lookups through RunLookup with this test executable standing in for the lookup program,
 * reached by a symbolic link. Started that way, the executable reports its arguments, directory,
 * descriptors and signal state on standard output and ends. RunLookup sends that output to the
 * capture file temp.dat, which the tests then read back by line prefix. Other tests check what
 * becomes of an older capture file and of programs that cannot start.
 */
#include "dos/lookupchild.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/dos/dostest.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The key must include the colon and tab, since the value is whatever follows it on the line.
std::string StatusLine(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return line.substr(std::strlen(key));
  }
  return "?";
}

// readlink() adds no terminator, so the length it returns bounds the text; a failure gives an
// empty string.
std::string LinkOf(int fd) {
  char link[64], target[256];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  return std::string(target, n > 0 ? n : 0);
}

// This test executable is its own fake lookup program: started under the
// name qlook it writes what it was given to its standard output and ends
// before any test runs.
bool StartedAsLookup() {
  // Argument zero keeps the path the program was started by, whereas /proc/self/exe would resolve
  // the link to the test binary's own name.
  std::ifstream in("/proc/self/cmdline");
  std::string arg0;
  std::getline(in, arg0, '\0');
  return arg0.size() >= 6 && arg0.compare(arg0.size() - 6, 6, "/qlook") == 0;
}

// Initialized before main() runs, so in the fake program the test framework never starts.
const bool fake_lookup_ran = [] {
  if (!StartedAsLookup()) return false;
  std::ifstream in("/proc/self/cmdline");
  std::string arg;
  // Drops argument zero, so that only the real arguments are reported.
  std::getline(in, arg, '\0');
  while (std::getline(in, arg, '\0')) std::printf("arg=%s\n", arg.c_str());
  // Closed before the descriptor scan, which would otherwise list this stream's own descriptor.
  in.close();
  char cwd[4096];
  std::printf("cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
  std::printf("fds=");
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) std::printf("%d ", fd);
  }
  std::printf("\nstdin=%s\nstderr=%s\n", LinkOf(0).c_str(), LinkOf(2).c_str());
  std::printf("ignored=%s\nblocked=%s\n", StatusLine("SigIgn:\t").c_str(), StatusLine("SigBlk:\t").c_str());
  std::printf("own group=%d\n", getpgrp() == getpid());
  const char* mark = std::getenv("LABRIX_TEST_MARK");
  std::printf("mark=%s\n", mark ? mark : "");
  // _exit() does not flush stdio, so without this the buffered report would be lost.
  std::fflush(stdout);
  _exit(0);
}();

// Gives the rest of each line that starts with the prefix. Text after the last newline is not
// looked at.
std::vector<std::string> Lines(const std::string& text, const char* prefix) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(std::strlen(prefix)));
  }
  return out;
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = d ? readdir(d) : nullptr) {
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
  }
  if (d) closedir(d);
  return names;
}

class LookupChildTest : public dostest::ScratchDir {
 protected:
  // The base set-up must come first, since it enters the scratch directory in which bin is then
  // made.
  void SetUp() override {
    ScratchDir::SetUp();
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    ASSERT_EQ(mkdir("bin", 0755), 0);
    ASSERT_EQ(symlink(self, "bin/qlook"), 0);
    program_ = dir_ + "/bin/qlook";
    capture_ = dir_ + "/temp.dat";
  }
  // True only for a program that ran and exited with 0. The capture path is absolute, so a test
  // may change directory before the call.
  bool Run(const std::string& call, const std::string& program = "") {
    const std::string& p = program.empty() ? program_ : program;
    const dos::ChildEnd end = dos::RunLookup(p.c_str(), call.data(), call.size(), capture_.c_str());
    return end.how == dos::ChildEnd::How::kExited && end.code == 0;
  }
  std::string program_;
  std::string capture_;
};

TEST_F(LookupChildTest, ArgumentsAreTheWordsOfTheCallThenNull) {
  struct Case {
    std::string call;
    std::vector<std::string> args;
  };
  // Runs of blanks separate words and leave no empty ones, and a NUL ends the call: of the seven
  // characters in the last case only "K1" is passed. With no words, "null" comes first.
  const Case cases[] = {
      {"N0CALL", {"N0CALL", "null"}},
      {"", {"null"}},
      {"   ", {"null"}},
      {"  K1  ABC ", {"K1", "ABC", "null"}},
      {std::string("K1\0AB C", 7), {"K1", "null"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Run(c.call));
    EXPECT_EQ(Lines(ReadFile("temp.dat"), "arg="), c.args) << '"' << c.call << '"';
    // What the report says the call was looked up as is what the program got first.
    EXPECT_EQ(dos::FirstLookupWord(c.call.data(), c.call.size()), c.args[0]) << '"' << c.call << '"';
  }
}

TEST_F(LookupChildTest, ShellCharactersReachTheProgramAsLiteralWords) {
  // Words split at blanks only, so the backquoted command becomes two words.
  const std::string call = "a;b >x $(touch${IFS}p) `touch q` 'r' \"s\" |&<y $HOME *";
  ASSERT_TRUE(Run(call));
  EXPECT_EQ(Lines(ReadFile("temp.dat"), "arg="),
            (std::vector<std::string>{"a;b", ">x", "$(touch${IFS}p)", "`touch", "q`", "'r'", "\"s\"", "|&<y", "$HOME",
                                      "*", "null"}));
  // A shell would have created files such as x and p, so the unchanged listings show that none
  // interpreted the call.
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"bin", "temp.dat"}));
  EXPECT_EQ(Listing(dir_ + "/bin"), (std::set<std::string>{"qlook"}));
}

TEST_F(LookupChildTest, ChildGetsACleanStartInTheCurrentDirectory) {
  ASSERT_EQ(mkdir("disc", 0755), 0);
  ASSERT_EQ(chdir("disc"), 0);
  int leaked = open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(leaked, 3);
  // A blocked signal and an ignored one both survive exec, so the child reports them clear only if
  // they were reset before the program started.
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &old_mask);
  auto old_pipe = signal(SIGPIPE, SIG_IGN);
  setenv("LABRIX_TEST_MARK", "from the label program", 1);
  int presents = machine_.display.PacedPresents();

  ASSERT_TRUE(Run("N0CALL"));

  unsetenv("LABRIX_TEST_MARK");
  signal(SIGPIPE, old_pipe);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  close(leaked);
  const std::string out = ReadFile(capture_);
  EXPECT_EQ(Lines(out, "cwd="), std::vector<std::string>{dir_ + "/disc"});
  EXPECT_EQ(Lines(out, "fds="), std::vector<std::string>{"0 1 2 "});
  EXPECT_EQ(Lines(out, "stdin="), std::vector<std::string>{"/dev/null"});
  EXPECT_EQ(Lines(out, "stderr="), std::vector<std::string>{"/dev/null"});
  // Signals 32 and 33 belong to the C library itself, which sets them up anew
  // in every program it starts; every other signal has its default action.
  const std::vector<std::string> ignored = Lines(out, "ignored=");
  ASSERT_EQ(ignored.size(), 1u);
  // Signal n is bit n-1 of the mask, so signals 32 and 33 are bits 31 and 32, together
  // 0x180000000.
  EXPECT_EQ(std::stoull(ignored[0], nullptr, 16) & ~0x180000000ull, 0u) << ignored[0];
  EXPECT_EQ(Lines(out, "blocked="), std::vector<std::string>{"0000000000000000"});
  EXPECT_EQ(Lines(out, "mark="), std::vector<std::string>{"from the label program"});
  EXPECT_EQ(Lines(out, "own group="), std::vector<std::string>{"1"});
  // The count grows only if the screen was still being presented during the lookup.
  EXPECT_GT(machine_.display.PacedPresents(), presents);
}

TEST_F(LookupChildTest, CaptureFileIsTheOneNameWhateverItsCase) {
  // Long old contents, so that a tail left behind by mere overwriting would show up as a run of
  // the letter s.
  WriteFile("TEMP.DAT", std::string(5000, 's'));
  ASSERT_TRUE(Run("N0CALL"));
  EXPECT_FALSE(Exists("temp.dat"));
  EXPECT_EQ(ReadFile("TEMP.DAT").substr(0, 11), "arg=N0CALL\n");
  EXPECT_EQ(ReadFile("TEMP.DAT").find('s' + std::string(10, 's')), std::string::npos);
}

TEST_F(LookupChildTest, CaptureFileThatCannotBeRemovedIsEmptiedInPlace) {
  if (!Unprivileged()) return;
  WriteFile("temp.dat", std::string(5000, 's'));
  // Without write permission on the directory the file cannot be unlinked, though it can still be
  // written. Root would bypass this, hence the unprivileged run.
  ASSERT_EQ(chmod(".", 0555), 0);
  ASSERT_TRUE(Run("N0CALL"));
  const std::string out = ReadFile("temp.dat");
  EXPECT_EQ(out.substr(0, 11), "arg=N0CALL\n");
  EXPECT_EQ(out.find("sssss"), std::string::npos);
}

TEST_F(LookupChildTest, ProgramThatCannotStartLeavesNoCaptureFile) {
  WriteFile("bin/plain", "not a program");
  ASSERT_EQ(chmod("bin/plain", 0644), 0);
  // The literal is split because E is a hex digit and would otherwise be read as part of the
  // escape. The file is executable, so it is exec itself that rejects its contents.
  WriteFile("bin/junk", std::string("\x7f"
                                    "ELF junk",
                                    9));
  ASSERT_EQ(chmod("bin/junk", 0755), 0);
  ASSERT_EQ(mkdir("bin/dir", 0755), 0);
  for (const char* program : {"bin/missing", "bin/plain", "bin/junk", "bin/dir"}) {
    // Written anew for each program, so that an old answer left in place could not pass for the
    // result of the failed lookup.
    WriteFile("temp.dat", "stale answer\r\n");
    EXPECT_FALSE(Run("N0CALL", dir_ + "/" + program)) << program;
    EXPECT_FALSE(Exists("temp.dat")) << program;
  }
}

}  // namespace
