// The fixture of the tests of the DOS services: a scratch directory that is
// the current directory while a test runs, a runtime-error catcher and a
// way to run a test as an unprivileged user.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "dos/runtimeerror.h"
#include "pc/pc.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "tests/support/testdevices.h"

namespace dostest {

// A scratch directory, current while the test runs.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Enter();
    machine_.Start();
    pc::SetHaltHook(pc::test::ThrowHalted);
  }
  void TearDown() override {
    pc::SetHaltHook(nullptr);
    dos::SetReportWriter(nullptr);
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
    const testsupport::ChildResult r =
        testsupport::RunChild({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
                               std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
    return false;
  }

  testsupport::ScratchDir scratch_;
  std::string dir_ = scratch_.path();
  std::string report_;
  pc::test::TestMachine machine_;
};

}  // namespace dostest
