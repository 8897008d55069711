// A long run leaks nothing: 1,000 windows opened and closed and a search of
// a full call table of 2,048 calls with the real lookup program leave the
// window heap empty and no file open. Under AddressSanitizer the leak
// checker also looks at everything else the run allocated.
#include <dirent.h>

#include <filesystem>
#include <string>

#include "labrix/calllist.h"
#include "labrix/control.h"
#include "labrix/operator.h"
#include "labrix/search.h"
#include "screen/windows.h"
#include "tests/labrix/labrix_fixture.h"
#include "tests/support/child.h"

namespace labrix_test {
namespace {

using namespace labrix;

int OpenFiles() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

TEST_F(LabrixTest, AThousandWindowsAndAFullSearchLeaveNothingBehind) {
  std::filesystem::create_directories(dir + "/bin");
  std::filesystem::copy_file(QLOOK_EXE, dir + "/bin/qlook");
  const testsupport::ChildResult made = testsupport::RunChild({MKCALLDB_EXE, dir + "/disc", "--count", "2048"});
  ASSERT_EQ(made.status, 0) << made.err;
  WriteFile("LABRIX.LBL", "");
  const std::string records = ReadFile("disc/cdb0/quorbit.129");
  ASSERT_EQ(records.size(), 2048u * 129);
  for (int i = 1; i <= MaxCalls; ++i) {
    std::string call;
    for (char c : records.substr(static_cast<std::size_t>(i - 1) * 129, 6)) {
      if (c != ' ') call += c;
    }
    CallTable[i].Call = call.c_str();
    CallTable[i].FullCall = call.c_str();
  }
  CallCount = MaxCalls;
  const int files_before = OpenFiles();

  for (int i = 0; i < 1000; ++i) {
    screen::DlgX = static_cast<std::int16_t>(1 + i % 40);
    screen::DlgY = static_cast<std::int16_t>(2 + i % 10);
    screen::DlgWidth = static_cast<std::int16_t>(10 + i % 30);
    screen::DlgHeight = static_cast<std::int16_t>(4 + i % 8);
    screen::DlgTitle = "Window";
    screen::OpenDialog();
    if (i % 2) {  // every other one with a second window over it
      screen::DlgX = 30;
      screen::DlgY = 5;
      screen::OpenDialog();
      screen::CloseWindow();
    }
    screen::CloseWindow();
  }
  EXPECT_EQ(screen::HeapInUse(), 0u);

  LastKey = 'S';
  ASSERT_EQ(Run(SearchCdrom), -1);
  EXPECT_EQ(screen::HeapInUse(), 0u);
  EXPECT_EQ(screen::WindowTop, nullptr);
  EXPECT_EQ(OpenFiles(), files_before);
  // Every call was looked up and found.
  const std::string labels = ReadFile("LABRIX.LBL");
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = labels.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 2048u * 6);
}

}  // namespace
}  // namespace labrix_test
