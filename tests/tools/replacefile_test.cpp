// Files replaced whole or not at all, on real files in a scratch folder: the
// modes they get, failures that leave the old file, several files readied
// before any is replaced, a kill -9 that leaves nothing, the signals that
// remove what was begun, and all of it again on a file system that makes no
// file without a name.
#include "tools/replacefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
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

// From here on this process's opening of a file without a name fails with
// `error`, as on a file system that makes none (EOPNOTSUPP) or a kernel that
// knows no such file (EISDIR). False where it cannot be arranged.
bool RefuseUnnamedFiles(int error) {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  constexpr unsigned kArch = 0;
#endif
  if (kArch == 0) return false;
  constexpr unsigned kUnnamed = O_TMPFILE & ~O_DIRECTORY;
  // openat(2)'s flags, its third argument (the low half, little-endian).
  constexpr unsigned kFlags = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlags),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamed, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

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
  EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"OLD"});  // a file being written has no name yet
  replacefile::Discard(file);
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

// The child begins two files, commits one and sends itself `sig`; its wait
// status. `refused`: the errno with which it is refused files without a name.
int BeginAndSignal(const ScratchDir& dir, int sig, bool ignored, int refused = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (refused && !RefuseUnnamedFiles(refused)) _exit(13);
    if (ignored) signal(sig, SIG_IGN);
    replacefile::CatchSignals();
    replacefile::File done, a, b;
    if (!Replace(dir / "DONE", "new", 0666, done)) _exit(10);
    if (!replacefile::Begin(a, (dir / "A").c_str(), 0666)) _exit(11);
    if (!replacefile::Begin(b, (dir / "B").c_str(), 0666)) _exit(12);
    replacefile::Write(a, "new", 3);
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

// A kill -9 cannot be caught: what the killed writer leaves is what the
// folder shows while it writes, a file without a name that goes with it.
TEST(ReplaceFileTest, AKillWhileWritingLeavesNoFileBehind) {
  ScratchDir dir;
  WriteFile(dir / "OUT", "old");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    replacefile::File done, out, fresh;
    if (!Replace(dir / "DONE", "new", 0666, done)) _exit(10);
    if (!replacefile::Begin(out, (dir / "OUT").c_str(), 0666)) _exit(11);
    if (!replacefile::Begin(fresh, (dir / "NEW").c_str(), 0666)) _exit(12);
    const std::string big(1 << 20, 'n');
    replacefile::Write(out, big.data(), big.size());
    replacefile::Write(fresh, big.data(), big.size());
    if (!replacefile::Close(out)) _exit(13);  // whole and on the disc, not yet committed
    if (write(ready[1], "w", 1) != 1) _exit(14);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1) << "the writer ended early";
  close(ready[0]);
  EXPECT_TRUE(testsupport::WritesIn(pid, dir.path()));
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"DONE", "OUT"}));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Files(dir.path()), (std::vector<std::string>{"DONE", "OUT"}));
  EXPECT_EQ(ReadFile(dir / "OUT"), "old");
  EXPECT_EQ(ReadFile(dir / "DONE"), "new");
}

// Where no file can be made without a name, the temporary file has its name
// from the start, and a replacement, a failure and a signal go as ever.
TEST(ReplaceFileTest, WithoutFilesWithoutANameTheTemporaryFileIsNamedAndStillRemoved) {
  for (int refused : {EOPNOTSUPP, EISDIR}) {
    SCOPED_TRACE(std::strerror(refused));
    ScratchDir dir;
    WriteFile(dir / "OUT", "old");
    chmod((dir / "OUT").c_str(), 0640);
    const pid_t pid = fork();
    if (pid == 0) {
      if (!RefuseUnnamedFiles(refused)) _exit(10);
      replacefile::File file;
      if (!replacefile::Begin(file, (dir / "OUT").c_str(), 0666)) _exit(11);
      replacefile::Write(file, "new", 3);
      const std::vector<std::string> during = Files(dir.path());
      if (during.size() != 2 || during[0].rfind(".OUT.", 0) != 0) _exit(12);  // named beside its target
      if (!replacefile::Commit(file)) _exit(13);
      replacefile::File missing;
      if (replacefile::Begin(missing, (dir / "MISSING/OUT").c_str(), 0666) || missing.error != ENOENT) _exit(14);
      _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed";
    EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"OUT"});
    EXPECT_EQ(ReadFile(dir / "OUT"), "new");
    EXPECT_EQ(ModeOf(dir / "OUT"), 0640u);

    ScratchDir signalled;
    WriteFile(signalled / "A", "old");
    const int signal_status = BeginAndSignal(signalled, SIGTERM, false, refused);
    ASSERT_TRUE(WIFSIGNALED(signal_status)) << "exit " << WEXITSTATUS(signal_status);
    EXPECT_EQ(Files(signalled.path()), (std::vector<std::string>{"A", "DONE"}));
    EXPECT_EQ(ReadFile(signalled / "A"), "old");
  }
}

}  // namespace
