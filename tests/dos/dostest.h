// Helpers for the tests of the DOS services: a scratch directory that is
// the current directory while a test runs, whole-file reads and writes, a
// runtime-error catcher and a way to run a test as an unprivileged user.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dos/runtimeerror.h"
#include "pc/pc.h"
#include "pc/testdevices.h"

namespace dostest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A scratch directory, current while the test runs.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    char tmpl[] = "/tmp/dos_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    machine_.Start();
    pc::SetHaltHook(pc::test::ThrowHalted);
  }
  void TearDown() override {
    pc::SetHaltHook(nullptr);
    dos::SetReportWriter(nullptr);
    ASSERT_EQ(chdir(old_cwd_), 0);
    std::system(("chmod -R u+rwx '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'").c_str());
  }

  // Runs `body` and gives the runtime error it ended with (0 when it did not
  // end); the report shown is kept in report_.
  template <typename Body>
  int RuntimeError(Body body) {
    report_.clear();
    try {
      body();
    } catch (const pc::test::Halted& halted) {
      report_ = machine_.display.FinishText();
      return halted.code;
    }
    return 0;
  }

  // As root, runs this test again as uid 65534 and returns false; in the
  // unprivileged run (or when not root) returns true: the caller does the checks.
  bool Unprivileged() {
    if (geteuid() != 0) return true;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(n, 0);
    if (n <= 0) return false;
    self[n] = '\0';
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string cmd = std::string("cd / && setpriv --reuid=65534 --regid=65534 --clear-groups '") +
                      self + "' --gtest_filter=" + info->test_suite_name() + "." + info->name() +
                      " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    int status = p ? pclose(p) : -1;
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return false;
  }

  std::string dir_;
  std::string report_;
  pc::test::TestMachine machine_;

 private:
  char old_cwd_[PATH_MAX];
};

}  // namespace dostest
