// --help and --version of every installed program, run as the real
// executables without a terminal; either word counts only as the one
// parameter.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/host/infoword_programs.h"
#include "tests/support/child.h"

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

namespace {

using testsupport::ChildResult;
using testsupport::RunChild;

class InfoWords : public testing::TestWithParam<Program> {};

TEST_P(InfoWords, HelpAndVersionOnStandardOutput) {
  const Program& p = GetParam();
  const std::string name = p.name;
  ChildResult help = RunChild({p.path, "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << help.out;
  EXPECT_NE(help.out.find(name + " --help | --version\n"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  ChildResult version = RunChild({p.path, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, name + " " + PROJECT_VERSION + "\n");
  EXPECT_EQ(version.err, "");

  // An answer that cannot be written is no success, and the same status
  // in every program (not "a wrong command line").
  for (const char* word : {"--help", "--version"}) {
    ChildResult full = RunChild({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", p.path, word});
    EXPECT_EQ(full.status, 6) << word;
  }
}

INSTANTIATE_TEST_SUITE_P(Installed, InfoWords, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

TEST(InfoWords, WithAnotherParameterTheWordsKeepTheirDesignedMeaning) {
  // labrix takes --help as the disc folder and then needs a terminal.
  ChildResult labrix = RunChild({LABRIX_EXE, "--help", "N"});
  EXPECT_EQ(labrix.status, 1);
  EXPECT_EQ(labrix.out, "");
  // qlook takes --version as the call and looks it up (no disc here).
  ChildResult qlook = RunChild({QLOOK_EXE, "--version", "null"});
  EXPECT_EQ(qlook.status, 1);
  EXPECT_NE(qlook.out.find("*** Could not find Quorbit file\r\n"), std::string::npos) << qlook.out;
  ChildResult mkcalldb = RunChild({MKCALLDB_EXE, "--version", "--count", "1"});
  EXPECT_EQ(mkcalldb.status, 2);
  EXPECT_EQ(mkcalldb.out, "");
}

}  // namespace
