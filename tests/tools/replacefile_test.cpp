// Files replaced whole or not at all, on real files in a scratch folder: the
// modes they get, failures that leave the old file, several files readied
// before any is replaced, and the signals that remove what was begun.
#include "tools/replacefile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using replacefile::Failed;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Lists hidden names too, so a temporary file left behind shows up in any comparison. The names
// are sorted because a directory is read in no fixed order.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  // Drops the file type bits and keeps the permissions together with the set-id and sticky bits.
  return st.st_mode & 07777;
}

// Begin, write and commit in one go. The result of the write is not looked at here: a write that
// fails has to make Commit fail, which the full disc case below relies on. The caller passes the
// file in so that it can read error and failed afterwards.
bool Replace(const std::string& path, const std::string& bytes, mode_t mode, replacefile::File& file) {
  if (!replacefile::Begin(file, path.c_str(), mode)) return false;
  replacefile::Write(file, bytes.data(), bytes.size());
  return replacefile::Commit(file);
}

class Umask {
 public:
  // umask sets the new mask and returns the old one, which the destructor puts back. The mask
  // belongs to the whole process, so without that it would leak into later tests.
  explicit Umask(mode_t mask) : before_(umask(mask)) {}
  ~Umask() { umask(before_); }

 private:
  mode_t before_;
};

// Regular files may grow to `bytes` only, and a write past that fails with
// EFBIG instead of ending the process: a full disc, for this process alone.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    // The signal is ignored before the limit drops, since its default action ends the process.
    signal_before_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    // Only the soft limit is lowered. The hard one stays, because a process without privileges
    // could not raise it again afterwards.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // Undone in this order so that the limit is gone before the signal gets its old action back.
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, signal_before_);
  }

 private:
  rlimit before_{};
  sighandler_t signal_before_;
};

TEST(ReplaceFileTest, ReplacesWholeWithTheModeOfTheFileItReplacesOrTheUmasks) {
  struct Case {
    const char* name;
    int existing;  // the mode of the file there before, -1 for none
    mode_t mask;
    mode_t mode;  // asked for a new file
    mode_t expected;
  };
  // A new file gets the asked mode without the bits in the mask: 0666 less 022 is 0644, and 0644
  // less 002 stays 0644 as they share no bit. An existing file keeps its own mode, whatever was
  // asked and whatever the mask.
  const Case cases[] = {
      {"new, 0666 less umask 022", -1, 022, 0666, 0644},
      {"new, 0666 less umask 077", -1, 077, 0666, 0600},
      {"new, 0644 less umask 002", -1, 002, 0644, 0644},
      {"new, 0644 less umask 077", -1, 077, 0644, 0600},
      {"kept 0640", 0640, 022, 0666, 0640},
      {"kept 0600 under umask 0", 0600, 0, 0644, 0600},
      {"kept read-only 0444", 0444, 022, 0666, 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir / "OUT.DAT";
    if (c.existing >= 0) {
      // The old text is longer than the new, so bytes written over it in place would leave its
      // tail behind.
      ASSERT_TRUE(WriteFile(path, "old, and longer than the new bytes"));
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    // Set only after the old file has been prepared, and lasts to the end of this round.
    Umask mask(c.mask);
    replacefile::File file;
    ASSERT_TRUE(Replace(path, "new", c.mode, file)) << std::strerror(file.error);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(ModeOf(path), c.expected);
    EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"OUT.DAT"});
  }
}

TEST(ReplaceFileTest, ANameWithoutAFolderIsInTheCurrentOne) {
  ScratchDir dir;
  // The bare name below is resolved against the current folder, so the test has to be inside the
  // scratch folder first.
  dir.Enter();
  replacefile::File file;
  ASSERT_TRUE(Replace("out.dat", "new", 0666, file));
  EXPECT_EQ(ReadFile(dir / "out.dat"), "new");
  EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"out.dat"});
}

TEST(ReplaceFileTest, AFailureLeavesTheOldFileAndNothingElse) {
  struct Case {
    const char* name;
    std::string target;  // in the scratch folder, which holds OLD and the folder SUB
    int error;
    Failed failed;
  };
  const Case cases[] = {
      {"no such folder", "MISSING/OUT", ENOENT, Failed::kFolder},
      {"the target is a folder", "SUB", EISDIR, Failed::kTarget},
      {"the name is too long", "SUB/" + std::string(PATH_MAX, 'x'), ENAMETOOLONG, Failed::kFolder},
      {"the disc is full", "OLD", EFBIG, Failed::kTemporary},
      {"the folder is read-only", "RO/OLD", EACCES, Failed::kFolder},
  };
  // Two MiB against the limit of one MiB set below, so the write fails part of the way, when a
  // temporary file already exists and has to be removed.
  const std::string big(2 << 20, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error == EACCES && geteuid() == 0) continue;  // root writes anywhere
    ScratchDir dir;
    WriteFile(dir / "OLD", "old");
    // Written before RO loses its write permission, as no file could be added to it after that.
    WriteFile(dir / "RO/OLD", "old");
    fs::create_directory(dir / "SUB");
    chmod((dir / "RO").c_str(), 0555);
    replacefile::File file;
    {
      // The limit has a block of its own, so it is lifted before the results are checked.
      FileSizeLimit limit(1 << 20);
      EXPECT_FALSE(Replace(dir / c.target, big, 0666, file));
    }
    EXPECT_EQ(file.error, c.error) << std::strerror(file.error);
    EXPECT_EQ(file.failed, c.failed);
    EXPECT_EQ(ReadFile(dir / "OLD"), "old");
    EXPECT_EQ(ReadFile(dir / "RO/OLD"), "old");
    // The same three names in every case: no temporary file is left, and the missing folder has
    // not been created.
    EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"OLD", "RO", "SUB"}));
    EXPECT_EQ(Files(dir / "RO"), std::vector<std::string>{"OLD"});
    EXPECT_TRUE(Files(dir / "SUB").empty());
    replacefile::Discard(file);  // harmless after a failure
  }
}

// A rename over a device or a FIFO would put a regular file in its place.
TEST(ReplaceFileTest, ATargetThatIsNotARegularFileIsNeverReplaced) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0600), 0);
  for (const std::string& target : {dir / "FIFO", std::string("/dev/null")}) {
    SCOPED_TRACE(target);
    replacefile::File file;
    EXPECT_FALSE(replacefile::Begin(file, target.c_str(), 0666));
    EXPECT_EQ(file.failed, Failed::kNotRegular);
    EXPECT_STREQ(replacefile::Why(file), "not a regular file");
  }
  EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"FIFO"});
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // One that becomes a FIFO while the file is written is not replaced either.
  replacefile::File file;
  // Nothing is at LATE when the file is begun, so Begin has no reason to refuse. The FIFO appears
  // afterwards, and only a second check in Commit can notice it.
  ASSERT_TRUE(replacefile::Begin(file, (dir / "LATE").c_str(), 0666));
  replacefile::Write(file, "new", 3);
  ASSERT_EQ(mkfifo((dir / "LATE").c_str(), 0600), 0);
  EXPECT_FALSE(replacefile::Commit(file));
  EXPECT_EQ(file.failed, Failed::kNotRegular);
  EXPECT_TRUE(fs::is_fifo(dir / "LATE"));
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"FIFO", "LATE"}));
}

// The temporary name is longer than the target's; it must not be what fails.
TEST(ReplaceFileTest, ANameAsLongAsAFolderHoldsCanBeReplaced) {
  ScratchDir dir;
  // The longest name a folder entry can have, so a temporary name made by adding to it would be
  // refused with ENAMETOOLONG.
  const std::string name(NAME_MAX, 'n');
  replacefile::File file;
  ASSERT_TRUE(Replace(dir / name, "new", 0666, file)) << std::strerror(file.error);
  EXPECT_EQ(ReadFile(dir / name), "new");
  EXPECT_EQ(Files(dir.path()), std::vector<std::string>{name});
}

TEST(ReplaceFileTest, DiscardLeavesTheOldFile) {
  ScratchDir dir;
  WriteFile(dir / "OLD", "old");
  replacefile::File file, never_begun;
  ASSERT_TRUE(replacefile::Begin(file, (dir / "OLD").c_str(), 0666));
  replacefile::Write(file, "new", 3);
  // The old file and the temporary one, which shows that the new bytes are kept in the target's
  // own folder until they are committed.
  EXPECT_EQ(Files(dir.path()).size(), 2u);
  replacefile::Discard(file);
  // A file that was never begun can be discarded as well, so callers can clean up without tracking
  // how far they got.
  replacefile::Discard(never_begun);
  EXPECT_EQ(ReadFile(dir / "OLD"), "old");
  EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"OLD"});
}

// A tool's output and its companion: both written and flushed before either
// replaces its target, and neither replaced when the second cannot be begun.
TEST(ReplaceFileTest, TwoFilesAreReadiedBeforeEitherIsReplaced) {
  ScratchDir dir;
  WriteFile(dir / "LIST", "old list");
  WriteFile(dir / "LOG", "old log");
  replacefile::File list, log, third;
  ASSERT_TRUE(replacefile::Begin(list, (dir / "LIST").c_str(), 0666));
  replacefile::Write(list, "new list", 8);
  // Close finishes the new file without touching the target, so errors in writing it come out
  // while everything can still be called off.
  ASSERT_TRUE(replacefile::Close(list));
  EXPECT_FALSE(replacefile::Begin(log, (dir / "NOWHERE/LOG").c_str(), 0666));
  replacefile::Discard(list);
  replacefile::Discard(log);
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"LIST", "LOG"}));
  EXPECT_EQ(ReadFile(dir / "LIST"), "old list");

  // Both objects are used again here, which works only if the discards above gave back their
  // places.
  ASSERT_TRUE(replacefile::Begin(list, (dir / "LIST").c_str(), 0666));
  ASSERT_TRUE(replacefile::Begin(log, (dir / "LOG").c_str(), 0666));
  // Two files can be under way at a time; the third is refused with EMFILE until one of them is
  // committed or discarded.
  EXPECT_FALSE(replacefile::Begin(third, (dir / "THIRD").c_str(), 0666));
  EXPECT_EQ(third.error, EMFILE);
  replacefile::Write(list, "new list", 8);
  replacefile::Write(log, "new log", 7);
  ASSERT_TRUE(replacefile::Close(list));
  ASSERT_TRUE(replacefile::Close(log));
  // Both files are closed by now, yet the old text is still there: only Commit replaces it.
  EXPECT_EQ(ReadFile(dir / "LIST"), "old list");
  ASSERT_TRUE(replacefile::Commit(list));
  ASSERT_TRUE(replacefile::Commit(log));
  EXPECT_EQ(ReadFile(dir / "LIST"), "new list");
  EXPECT_EQ(ReadFile(dir / "LOG"), "new log");
  EXPECT_TRUE(Replace(dir / "THIRD", "third", 0666, third)) << "a committed file frees its place";
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"LIST", "LOG", "THIRD"}));
}

// The child begins two files, commits one and sends itself `sig`; its wait status.
int BeginAndSignal(const ScratchDir& dir, int sig, bool ignored) {
  // The signal is meant to end the process that receives it, so a child takes it in place of the
  // test program.
  const pid_t pid = fork();
  if (pid == 0) {
    // SIGQUIT dumps core by default, and a limit of zero keeps a core file from being written.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // Has to come before CatchSignals, which is to find the signal already ignored, as in a
    // program started that way.
    if (ignored) signal(sig, SIG_IGN);
    replacefile::CatchSignals();
    replacefile::File done, a, b;
    // _exit leaves without flushing the output buffers copied from the parent or running its exit
    // handlers. Each step has its own code, so the parent's message shows which one failed.
    if (!Replace(dir / "DONE", "new", 0666, done)) _exit(10);
    if (!replacefile::Begin(a, (dir / "A").c_str(), 0666)) _exit(11);
    if (!replacefile::Begin(b, (dir / "B").c_str(), 0666)) _exit(12);
    replacefile::Write(a, "new", 3);
    // Returns only if the signal is ignored. Otherwise the child ends here, and the handler alone
    // must remove what A and B have begun; the discards below are for the ignored case.
    raise(sig);
    replacefile::Discard(a);
    replacefile::Discard(b);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(ReplaceFileTest, ASignalRemovesTheTemporaryFilesAndEndsTheProgramByIt) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    ScratchDir dir;
    WriteFile(dir / "A", "old");
    const int status = BeginAndSignal(dir, sig, false);
    // The child must die by the signal itself, not exit with a code after cleaning up, so that
    // whoever started the program can see why it ended.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    // B is missing because it was never committed, and DONE stays because a committed file is no
    // longer the handler's to remove.
    EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"A", "DONE"}));
    EXPECT_EQ(ReadFile(dir / "A"), "old");
    EXPECT_EQ(ReadFile(dir / "DONE"), "new");
  }
}

TEST(ReplaceFileTest, ASignalIgnoredAtTheStartStaysIgnored) {
  ScratchDir dir;
  const int status = BeginAndSignal(dir, SIGHUP, true);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A and B were discarded by the child after the signal had no effect, so only the committed file
  // is left.
  EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"DONE"});
}

}  // namespace
