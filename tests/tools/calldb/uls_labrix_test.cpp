// The whole road of a dump: mkcalldb --uls writes the disc, labrix searches
// it through qlook in a terminal (tmux) and writes the stations' labels.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/qlook/disc.h"
#include "tests/support/searchpath.h"

namespace {

// Polls every 50 ms, so the default of 20000 allows 400 tries. Only the pauses count towards
// timeout_ms: the time `done` itself takes, such as a tmux call, comes on top.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 20000) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (done()) return true;
    timespec pause{0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // One more try after the last pause, so a condition met during that pause still counts.
  return done();
}

// Drives one tmux server of its own, named by `socket_`. The destructor kills that server, so a
// failed ASSERT that leaves the test early does not leave labrix running in it.
class LabrixInTmux {
 public:
  explicit LabrixInTmux(const std::string& socket) : socket_(socket) {}
  ~LabrixInTmux() { Run({"kill-server"}); }

  std::string Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"tmux", "-L", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    const ChildResult r = RunChild(argv);
    return r.out + r.err;
  }
  std::string Screen() { return Run({"capture-pane", "-p", "-t", "uls"}); }

 private:
  std::string socket_;
};

TEST(UlsLabrix, LabelsOfActiveStationsFromAnImportedDump) {
  ScratchDir dir;
  ChildResult made = RunChild({MKCALLDB_PATH, dir / "disc", "--uls", ULS_DATA, "--force"}, "/");
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
  ASSERT_EQ(symlink(QLOOK_PATH, (dir / "bin/qlook").c_str()), 0);
  // A lapsed licence (K2OLD) gets no label; a portable call keeps its '/'.
  WriteFile(dir / "work/TOLV.LBL", "1$K1A$x\r\n2$W6CLB$x\r\n3$K2OLD$x\r\n4$KH6XYZ/P$x\r\n");

  // labrix finds only the qlook of this build, whatever the machine has installed.
  const std::string path = dir / "bin";
  ASSERT_TRUE(testsupport::EntriesOutside(path, dir.path()).empty());
  // The process id keeps the servers of parallel runs apart. Declared after `dir`, so the server
  // is killed before `dir` is destroyed.
  LabrixInTmux tmux("uls_labrix_" + std::to_string(getpid()));
  // The shell in the session writes labrix's exit status to a file once labrix ends, as the
  // session itself does not hand it to the test.
  std::string command = "cd " + (dir / "work") + " && env PATH=" + path +
                        " LANG=C.UTF-8 LABRIX_PRINTER=" + (dir / "printer") + " " + LABRIX_PATH + " " + (dir / "disc") +
                        " N; echo $? >" + (dir / "exit");
  tmux.Run({"new-session", "-d", "-s", "uls", "-x", "80", "-y", "25", command});
  auto menu = [&] { return tmux.Screen().find("Select option to perform.") != std::string::npos; };
  ASSERT_TRUE(WaitFor(menu)) << tmux.Screen();

  const std::string labels =
      "\x0e* K1A *\r\nALICE B ADAMS \r\n1 ELM ST\r\nBOSTON, MA 02108\r\n\r\n\r\n"
      "\x0e* W6CLB *\r\n   SILICON VALLEY ARC \r\nPO BOX 4711\r\nSAN JOSE, CA 95103\r\n\r\n\r\n"
      "\x0e* KH6XYZ/P *\r\nRENE   KA?AHUMANU \r\n8 LAVA RD\r\nHILO, HI 96720\r\n\r\n\r\n";
  tmux.Run({"send-keys", "-t", "uls", "S"});
  // Waits for the menu as well as the whole file, so that the Q below is typed at the menu.
  ASSERT_TRUE(WaitFor([&] { return ReadFile(dir / "work/LABRIX.LBL") == labels && menu(); }))
      << ReadFile(dir / "work/LABRIX.LBL") << tmux.Screen();
  tmux.Run({"send-keys", "-t", "uls", "Q"});
  // The shell creates the file before echo fills it, hence the wait for content, not for
  // existence.
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(dir / "exit").empty(); })) << tmux.Screen();
  EXPECT_EQ(ReadFile(dir / "exit"), "0\n");
}

}  // namespace
