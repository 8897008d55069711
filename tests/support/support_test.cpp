// The test-support library's own rules, where a slip would hide faults in
// the tests that build on it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pc/pc.h"
#include "tests/support/casename.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/pdf.h"
#include "tests/support/pty.h"
#include "tests/support/scratch.h"
#include "tests/support/searchpath.h"
#include "tests/support/shot.h"
#include "tests/support/testdevices.h"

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

// A child that could not be started, or an output that could not be taken,
// must end the test with its reason, never pass as a run that exited 0.
TEST(RunChildDeathTest, AStartThatFailsEndsTheTestWithItsReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto with_no_descriptors_left = [] {
    const rlimit few{3, 3};
    setrlimit(RLIMIT_NOFILE, &few);
    testsupport::RunChild({"true"});
  };
  EXPECT_DEATH(with_no_descriptors_left(), "test support: pipe failed for true: Too many open files");
  EXPECT_DEATH(testsupport::CaptureOutput(987, [] {}), "test support: dup failed for the capture of descriptor 987");
}

TEST(SearchPath, OnlyFoldersInsideTheTestsOwnAreItsOwn) {
  testsupport::ScratchDir dir;
  const std::string own = dir.path();
  std::filesystem::create_directory_symlink("/usr/bin", own + "/system");
  const struct {
    std::string path;
    std::vector<std::string> outside;
  } cases[] = {
      {own + "/bin:" + own + "/tools", {}},
      {own, {}},
      {own + "/not/made/yet/" + std::string(5000, 'x'), {}},
      {own + "/bin:/usr/bin:/bin", {"/usr/bin", "/bin"}},
      {"", {""}},  // the current directory
      {own + "/bin::" + own + "/tools:", {"", ""}},
      {"bin:./tools", {"bin", "./tools"}},
      {own + "/../elsewhere", {own + "/../elsewhere"}},
      {own + "-other/bin", {own + "-other/bin"}},  // a sibling whose name begins with the folder's
      {own + "/system", {own + "/system"}},        // a link out of the folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 200));
    EXPECT_EQ(testsupport::EntriesOutside(c.path, own), c.outside);
  }
}

TEST(SearchPath, LinksSystemToolsButNoProgramOfTheProject) {
  testsupport::ScratchDir dir;
  std::string why;
  ASSERT_TRUE(testsupport::LinkTools(dir / "tools", {"sh", "stty"}, &why)) << why;
  const testsupport::ChildResult r = testsupport::RunChild({dir / "tools/sh", "-c", "echo ran"});
  EXPECT_EQ(r.out, "ran\n");
  for (const char* name : {"qlook", "labrix", "lblsheet", "mkcalldb", "mkcalllist", "no-such-tool-anywhere"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(testsupport::SystemTool(name), "");
    EXPECT_FALSE(testsupport::LinkTools(dir / "more", {name}, &why));
    EXPECT_NE(why.find(name), std::string::npos) << why;
    EXPECT_FALSE(testsupport::Exists(dir / ("more/" + std::string(name))));
  }
}

// A program in the pseudo-terminal has the PATH its test gives and no other:
// the test's own would find whatever the machine has installed.
TEST(Pty, HandsTheProgramOnlyThePathItIsGiven) {
  const std::string env = testsupport::SystemTool("env");
  ASSERT_FALSE(env.empty());
  for (const std::string& given : std::vector<std::string>{"", "/nowhere/bin"}) {
    SCOPED_TRACE(given);
    testsupport::Pty t;
    testsupport::PtyOptions o;
    if (!given.empty()) o.env = {"PATH=" + given};
    ASSERT_TRUE(t.Start({env}, o));
    ASSERT_EQ(t.WaitExit(), 0);
    std::vector<std::string> paths;  // the environment's PATH lines
    const std::string& out = t.Output();
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = std::min(out.find("\r\n", at), out.size());
      if (out.compare(at, 5, "PATH=") == 0) paths.push_back(out.substr(at, end - at));
      at = end + 2;
    }
    EXPECT_EQ(paths, given.empty() ? std::vector<std::string>{} : std::vector<std::string>{"PATH=" + given}) << out;
  }
}

// A PDF of pages `width` x `height` points, each with words in Helvetica 12
// at a baseline point.
struct PdfWord {
  int x, y;
  std::string text;
};
struct PdfPageSpec {
  int width, height;
  std::vector<PdfWord> words;
};
std::string MakePdf(const std::vector<PdfPageSpec>& pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const PdfPageSpec& page : pages) {
    std::string content;
    for (const PdfWord& w : page.words) {
      content += "BT /F1 12 Tf " + std::to_string(w.x) + " " + std::to_string(w.y) + " Td (" + w.text + ") Tj ET\n";
    }
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page.width) + " " +
                      std::to_string(page.height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(objects.size()) + " 0 R >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  std::string pdf = "%PDF-1.4\n", xref;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    char offset[32];
    std::snprintf(offset, sizeof offset, "%010zu 00000 n \n", pdf.size());
    xref += offset;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::string count = std::to_string(objects.size() + 1);
  return pdf + "xref\n0 " + count + "\n0000000000 65535 f \n" + xref + "trailer\n<< /Size " + count +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(pdf.size()) + "\n%%EOF\n";
}

TEST(ReadPdf, EveryPageWithItsSizeAndEveryWordWithItsBox) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(testsupport::WriteFile(dir / "in.pdf", MakePdf({{200, 100, {{20, 50, "K0AAA"}, {20, 30, "A&B<C>\""}}},
                                                              {300, 150, {{40, 100, "N0AAA"}}}})));
  const std::vector<testsupport::PdfPage> pages = testsupport::ReadPdf(dir / "in.pdf");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].width, 200);
  EXPECT_EQ(pages[0].height, 100);
  EXPECT_EQ(pages[1].width, 300);
  EXPECT_EQ(pages[1].height, 150);
  ASSERT_EQ(pages[0].words.size(), 2u);
  ASSERT_EQ(pages[1].words.size(), 1u);
  // Helvetica's widths: K and A 667, 0 556 thousandths of the size.
  const testsupport::Word* call = pages[0].Find("K0AAA");
  ASSERT_NE(call, nullptr);
  EXPECT_NEAR(call->x0, 20, 0.01);
  EXPECT_NEAR(call->x1, 20 + 12 * (4 * 0.667 + 0.556), 0.01);
  EXPECT_GT(call->y1, call->y0);
  EXPECT_NEAR(call->y1, 100 - 50, 3);  // from the top; the box reaches a little below the baseline
  const testsupport::Word* marks = pages[0].Find("A&B<C>\"");
  ASSERT_NE(marks, nullptr);
  EXPECT_GT(marks->y0, call->y1);  // lower on the page
  EXPECT_EQ(pages[0].Find("N0AAA"), nullptr);
  EXPECT_NEAR(pages[1].words[0].x0, 40, 0.01);
  EXPECT_EQ(pages[1].words[0].text, "N0AAA");
  EXPECT_THROW(testsupport::ReadPdf(dir / "missing.pdf"), std::runtime_error);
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

// A case's name is what ctest lists: only letters, digits and single '_',
// whole words within its bound, and apart from any other case by its place.
TEST(CaseName, KeepsTheWordsAfterThePlace) {
  EXPECT_EQ(testsupport::CaseName(3, "KH6/W1AW"), "3_KH6_W1AW");
  EXPECT_EQ(testsupport::CaseName(1, " \tw1aw \r\n"), "1_w1aw");
  EXPECT_EQ(testsupport::CaseName(15, "  \t "), "15");
  EXPECT_EQ(testsupport::CaseName(0, "(K3MGR), direct only"), "0_K3MGR_direct_only");
  EXPECT_EQ(testsupport::CaseName(2, std::string(36, 'a') + " bb cc"), "2_" + std::string(36, 'a') + "_bb");
  EXPECT_EQ(testsupport::CaseName(8, std::string(5000, 'd') + " ee"), "8_" + std::string(39, 'd'));
}

}  // namespace
