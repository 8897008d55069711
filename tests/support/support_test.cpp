// The test-support library's own rules, where a slip would hide faults in
// the tests that build on it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "pc/pc.h"
#include "pc/testdevices.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "tests/support/shot.h"

namespace {

TEST(EmulatedScreen, FollowsTheModeByteAndColumns) {
  pc::test::TestMachine m;
  m.Start();
  pc::PokeWord(0xB800, (1 * 80 + 2) * 2, 0x1E41);  // column 3, row 2
  testsupport::Shot s = testsupport::EmulatedScreen();
  EXPECT_EQ(s.Char(3, 2), 'A');
  EXPECT_EQ(s.Attr(3, 2), 0x1E);
  EXPECT_EQ(s.Text(2, 2, 4), " A ");
  EXPECT_EQ(s.Attrs(2, 3, 3), "\x1E");
  pc::PokeByte(pc::kBiosSeg, pc::kBdaMode, 7);
  pc::PokeWord(0xB000, 0, 0x0742);
  EXPECT_EQ(testsupport::EmulatedScreen().Char(1, 1), 'B');
  pc::PokeByte(pc::kBiosSeg, pc::kBdaColumns, 40);
  pc::PokeWord(0xB000, 40 * 2, 0x07DB);  // column 1, row 2 at 40 columns
  s = testsupport::EmulatedScreen();
  EXPECT_EQ(s.cols, 40);
  EXPECT_EQ(s.Glyphs(2, 1, 1), "█");
}

TEST(ScratchDir, GoesWithWhatATestLeftReadOnly) {
  std::string path;
  {
    testsupport::ScratchDir dir;
    path = dir.path();
    ASSERT_TRUE(testsupport::WriteFile(dir / "a/b/file", "x"));
    chmod((dir / "a/b").c_str(), 0500);
    chmod((dir / "a").c_str(), 0);
  }
  EXPECT_FALSE(testsupport::Exists(path));
}

TEST(RunChild, TakesOutputAndStatusAndKillsALateChild) {
  const testsupport::ChildResult r = testsupport::RunChild({"sh", "-c", "cat; echo err >&2; exit 3"}, "/", "in");
  EXPECT_EQ(r.out, "in");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.status, 3);
  const testsupport::ChildResult late = testsupport::RunChild({"sleep", "10"}, "/", "", 100);
  EXPECT_TRUE(late.timed_out);
  EXPECT_EQ(late.status, 128 + 9);
}

// Gone, or a zombie no one has reaped yet.
bool Ended(pid_t pid) {
  const std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || stat.compare(paren, 3, ") Z") == 0;
}

TEST(StartChild, HasOnlyTheGivenEnvironmentAndEndsWithTheTestProcess) {
  testsupport::ScratchDir dir;
  const pid_t env = testsupport::StartChild({"/usr/bin/env"}, {"ONLY=this"}, dir / "env.log");
  ASSERT_GT(env, 0);
  int status = 0;
  ASSERT_EQ(waitpid(env, &status, 0), env);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(testsupport::ReadFile(dir / "env.log"), "ONLY=this\n");

  // A process that starts a server and dies: the server goes with it.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t middle = fork();
  if (middle == 0) {
    const pid_t server = testsupport::StartChild({"/bin/sleep", "30"}, {}, dir / "sleep.log");
    _exit(write(pipe_fds[1], &server, sizeof server) == sizeof server ? 0 : 1);
  }
  pid_t server = -1;
  ASSERT_EQ(read(pipe_fds[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  ASSERT_EQ(waitpid(middle, &status, 0), middle);
  ASSERT_GT(server, 0);
  for (int i = 0; i < 5000 && !Ended(server); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(Ended(server));
}

}  // namespace
