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
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "tests/support/casename.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/labelblocks.h"
#include "tests/support/labelraster.h"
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
  // A cell is one word with the code in the low byte and the attribute in the high byte: 0x1E41 is
  // 'A' in 1Eh. The offset counts from 0, (1 * 80 + 2) * 2 = 164, while Shot counts from 1.
  pc::PokeWord(0xB800, (1 * 80 + 2) * 2, 0x1E41);  // column 3, row 2
  testsupport::Shot s = testsupport::EmulatedScreen();
  EXPECT_EQ(s.Char(3, 2), 'A');
  EXPECT_EQ(s.Attr(3, 2), 0x1E);
  EXPECT_EQ(s.Text(2, 2, 4), " A ");
  EXPECT_EQ(s.Attrs(2, 3, 3), "\x1E");
  // The 'A' screen stays in B800h. Reading 'B' at the top left shows that the new mode byte alone
  // moved the reader to B000h.
  pc::PokeByte(pc::kBiosSeg, pc::kBdaMode, 7);
  pc::PokeWord(0xB000, 0, 0x0742);
  EXPECT_EQ(testsupport::EmulatedScreen().Char(1, 1), 'B');
  // The width decides where a row begins: at 40 columns row 2 starts at byte 80, at 80 columns it
  // would start at byte 160.
  pc::PokeByte(pc::kBiosSeg, pc::kBdaColumns, 40);
  pc::PokeWord(0xB000, 40 * 2, 0x07DB);  // column 1, row 2 at 40 columns
  s = testsupport::EmulatedScreen();
  EXPECT_EQ(s.cols, 40);
  EXPECT_EQ(s.Glyphs(2, 1, 1), "█");
}

// The inner block ends the folder's life before the check, so its destructor has run when the path
// is looked up.
TEST(ScratchDir, GoesWithWhatATestLeftReadOnly) {
  std::string path;
  {
    testsupport::ScratchDir dir;
    path = dir.path();
    ASSERT_TRUE(testsupport::WriteFile(dir / "a/b/file", "x"));
    // The inner folder is changed first: once `a` has mode 0, an ordinary user can no longer reach
    // `a/b` through it.
    chmod((dir / "a/b").c_str(), 0500);
    chmod((dir / "a").c_str(), 0);
  }
  EXPECT_FALSE(testsupport::Exists(path));
}

TEST(RunChild, TakesOutputAndStatusAndKillsALateChild) {
  // cat ends only at the end of its input, so this run also needs the child's input closed after
  // "in" is written. The two streams and the exit code must come back apart.
  const testsupport::ChildResult r = testsupport::RunChild({"sh", "-c", "cat; echo err >&2; exit 3"}, "/", "in");
  EXPECT_EQ(r.out, "in");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_EQ(r.status, 3);
  // The limit is 100 ms against a sleep of 10 s. A child ended by signal 9 is reported the way a
  // shell does it, as 128 + 9 = 137.
  const testsupport::ChildResult late = testsupport::RunChild({"sleep", "10"}, "/", "", 100);
  EXPECT_TRUE(late.timed_out);
  EXPECT_EQ(late.status, 128 + 9);
}

// A child that could not be started, or an output that could not be taken,
// must end the test with its reason, never pass as a run that exited 0.
TEST(RunChildDeathTest, AStartThatFailsEndsTheTestWithItsReason) {
  // In this style the test binary is run afresh for each death statement instead of going on from
  // a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto with_no_descriptors_left = [] {
    // A limit of 3 allows only descriptors 0 to 2, which are normally taken, so the first pipe
    // fails. The call runs inside the death test's child, and the test process keeps its own
    // limit.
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
  // By its spelling this entry lies in the test's folder, but it leads to /usr/bin, so comparing
  // path prefixes alone would wrongly take it as the test's own.
  std::filesystem::create_directory_symlink("/usr/bin", own + "/system");
  // Each case is a PATH value and the entries that must come back, in order. An empty entry counts
  // wherever it stands: in "bin::tools:" the double colon gives one and the colon at the end
  // another. The name of 5000 letters is longer than file systems commonly allow, yet still has to
  // count as inside.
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
    // Cut to 200 characters because one case holds a name of 5000.
    SCOPED_TRACE(c.path.substr(0, 200));
    EXPECT_EQ(testsupport::EntriesOutside(c.path, own), c.outside);
  }
}

TEST(SearchPath, LinksSystemToolsButNoProgramOfTheProject) {
  testsupport::ScratchDir dir;
  std::string why;
  ASSERT_TRUE(testsupport::LinkTools(dir / "tools", {"sh", "stty"}, &why)) << why;
  // The link is run by its full path, so the run shows that the link itself works, not that some
  // sh was found along PATH.
  const testsupport::ChildResult r = testsupport::RunChild({dir / "tools/sh", "-c", "echo ran"});
  EXPECT_EQ(r.out, "ran\n");
  // All but the last are refused as the project's own, even where one is installed; the last
  // stands for a tool that is simply not there. Both must give an empty path, a reason that names
  // the tool, and no link left behind.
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
  // Found as a full path, since the PATH given to the child below would not lead to it.
  const std::string env = testsupport::SystemTool("env");
  ASSERT_FALSE(env.empty());
  // The empty string stands for a test that gives no PATH at all: then the environment must hold
  // no PATH line, not even an empty one.
  for (const std::string& given : std::vector<std::string>{"", "/nowhere/bin"}) {
    SCOPED_TRACE(given);
    testsupport::Pty t;
    testsupport::PtyOptions o;
    if (!given.empty()) o.env = {"PATH=" + given};
    ASSERT_TRUE(t.Start({env}, o));
    ASSERT_EQ(t.WaitExit(), 0);
    std::vector<std::string> paths;  // the environment's PATH lines
    const std::string& out = t.Output();
    // The terminal turns each line end into CR LF, so lines are split there. When none is left,
    // min turns npos into the output's size, and the step of 2 then carries `at` past the end and
    // stops the loop.
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = std::min(out.find("\r\n", at), out.size());
      // Compared at the start of a line, so a variable whose name merely ends in PATH is not
      // taken.
      if (out.compare(at, 5, "PATH=") == 0) paths.push_back(out.substr(at, end - at));
      at = end + 2;
    }
    EXPECT_EQ(paths, given.empty() ? std::vector<std::string>{} : std::vector<std::string>{"PATH=" + given}) << out;
  }
}

// A PDF of pages `width` x `height` points, each with words in Helvetica 12
// at a baseline point.
struct PdfWord {
  // The baseline's start in points from the lower left corner of the page. The text goes into a
  // PDF string as it is, so it must hold no backslash and no unpaired parenthesis.
  int x, y;
  std::string text;
};
struct PdfPageSpec {
  int width, height;
  std::vector<PdfWord> words;
};
// Objects 1 to 3 are the catalog, the page tree and the font. Each page then adds two, its content
// and the page itself: 4 and 5 for the first page, 6 and 7 for the second. An object's number is
// its index plus 1, so the order of the pushes matters.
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
    // The size is read before this push, so it is the number of the content object just added;
    // after the push it is the page's own number, which goes into the list of kids.
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page.width) + " " +
                      std::to_string(page.height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                      std::to_string(objects.size()) + " 0 R >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  // The page tree can be filled in only now, when all the pages have their numbers; its place was
  // kept so that the numbers before and after it hold.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  std::string pdf = "%PDF-1.4\n", xref;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    char offset[32];
    // Taken before the object is appended, so it is the offset of its first byte. The format
    // requires 20 bytes per entry, and the space before the line end makes up the twentieth.
    std::snprintf(offset, sizeof offset, "%010zu 00000 n \n", pdf.size());
    xref += offset;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // One more than the objects written, for the free entry 0 that heads the table.
  const std::string count = std::to_string(objects.size() + 1);
  return pdf + "xref\n0 " + count + "\n0000000000 65535 f \n" + xref + "trailer\n<< /Size " + count +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(pdf.size()) + "\n%%EOF\n";
}

TEST(ReadPdf, EveryPageWithItsSizeAndEveryWordWithItsBox) {
  testsupport::ScratchDir dir;
  // The second word holds characters that are special in markup; they must come back as
  // themselves.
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
  // Four letters of 0.667 and a zero of 0.556 make 3.224, times 12 points is 38.69, so the box
  // ends near 58.69.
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

// A page drawn by poppler: the dots of its ink where the page has them.
TEST(DrawPdfPage, DrawsThePageInDotsAtTheResolutionAsked) {
  testsupport::ScratchDir dir;
  ASSERT_TRUE(testsupport::WriteFile(dir / "in.pdf", MakePdf({{72, 36, {}}, {144, 72, {{10, 40, "I"}}}})));
  // 72 points are one inch, so at 100 dots to the inch the page of 72 x 36 points becomes 100 x 50
  // dots.
  const testsupport::Bitmap blank = testsupport::DrawPdfPage(dir / "in.pdf", 1, 100);
  EXPECT_EQ(blank.width, 100);
  EXPECT_EQ(blank.height, 50);
  EXPECT_EQ(std::count(blank.dots.begin(), blank.dots.end(), 1), 0);
  // This page is 200 x 100 dots. Dot (16, 40) lies 11.5 points from the left and 43.2 from the
  // bottom, a little above the baseline at 40 and so within the stem.
  const testsupport::Bitmap page = testsupport::DrawPdfPage(dir / "in.pdf", 2, 100);
  ASSERT_EQ(page.width, 200);
  // The I's stem, 12 points from x 10 up to the baseline 40 points from the bottom.
  EXPECT_TRUE(page.At(16, 100 - 60));
  EXPECT_FALSE(page.At(60, 10));
  EXPECT_THROW(testsupport::DrawPdfPage(dir / "in.pdf", 3, 100), std::runtime_error);
}

// A command with a zero byte must come in as a std::string of given length, since a plain literal
// would end at the zero.
std::string Esc(const std::string& rest) { return "\x1B" + rest; }

// The LabelWriter's commands, each placing what the published reference says.
TEST(LabelRaster, LabelWriterLinesGoWhereTheirCommandsPutThem) {
  // ESC D sets the bytes in a line and ESC B the bytes left blank before it: with 1 blank byte,
  // 80h lands on dot 8 and 01h on dot 23. In a run byte the top bit is ink and the rest is the
  // length less one. The last line is 84 bytes, 672 dots: five runs of 128 blanks reach dot 640,
  // and 9Fh prints the remaining 32.
  const std::string job = Esc("\x1B\x1B") + Esc("@") + Esc(std::string("L\x04\x1A", 3)) + Esc("D\x02") + Esc("B\x01") +
                          "\x16\x80\x01" +                    // dots 8 and 23
                          "\x17\x83\x0B" +                    // 4 printed, 12 blank: dots 8-11
                          Esc(std::string("f\x01\x02", 3)) +  // two lines skipped
                          Esc(std::string("B\x00", 2)) + Esc("D\x54") + "\x17\x7F\x7F\x7F\x7F\x7F\x9F" + Esc("G") +
                          Esc("E");  // out to be torn off: no further label
  const std::vector<testsupport::PrintedLabel> labels = testsupport::DecodeLabelWriter(job);
  ASSERT_EQ(labels.size(), 1u);
  const testsupport::Bitmap& b = labels[0].dots;
  EXPECT_EQ(labels[0].length_dots, 0x041A);
  ASSERT_EQ(b.width, 672);
  ASSERT_EQ(b.height, 5);
  for (int x = 0; x < 672; ++x) {
    EXPECT_EQ(b.At(x, 0), x == 8 || x == 23) << x;
    EXPECT_EQ(b.At(x, 1), x >= 8 && x <= 11) << x;
    EXPECT_FALSE(b.At(x, 2) || b.At(x, 3)) << x;
    EXPECT_EQ(b.At(x, 4), x >= 640) << x;
  }
  const std::pair<std::string, const char*> bad[] = {
      {Esc("D\x02") + "\x17\x0E\x81" + Esc("E"), "a run past the end of its line"},  // 17 dots in 16
      {Esc("D\x02") + std::string("\x16\x00\x00", 3), "lines after the last form feed"},
      {Esc("Z"), "an unknown command ESC 90"},
      {Esc("B\x50") + std::string("\x16\x00", 2), "past the print head"},  // 84 bytes and more
      {std::string("\x16\x00", 2), "the job ends inside a command"},
      {"A", "a byte outside any command at byte 1"},
  };
  for (const auto& [bytes, reason] : bad) {
    try {
      testsupport::DecodeLabelWriter(bytes);
      // Reached only when the decoder did not throw; it marks the failure but lets the remaining
      // cases run.
      ADD_FAILURE() << "taken: " << testing::PrintToString(bytes);
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
}

// The label printer behind the answering backend: every byte reaches the
// file, and each status request, split across writes too, is answered ready.
TEST(ReadyPrinter, KeepsTheJobAndAnswersEachStatusRequest) {
  testsupport::ScratchDir dir;
  int job[2], back[2];
  ASSERT_EQ(pipe(job), 0);
  ASSERT_EQ(pipe(back), 0);
  const std::string out = dir / "out";
  const pid_t pid = fork();
  if (pid == 0) {
    // The job's end is copied first: it may itself be descriptor 3, the lowest one free after the
    // standard three, and the next dup2 would close it.
    dup2(job[0], 0);
    dup2(back[1], 3);
    close(job[1]);  // else its input never ends
    close(back[0]);
    execl(TESTSUPPORT_READY_PRINTER, TESTSUPPORT_READY_PRINTER, out.c_str(), nullptr);
    // Reached only if the program could not be started. _exit keeps the forked copy from running
    // on into the test framework's own ending.
    _exit(127);
  }
  close(job[0]);
  close(back[1]);
  // The literals are split because a hex escape takes every hex digit that follows, and 'A' is
  // one. The length 4 keeps the zero byte. The lone ESC at the end pairs with the 'A' that opens
  // the second write.
  const std::string first = std::string(
                                "\x1B"
                                "A\x16\x00",
                                4) +
                            "\x1B";
  const std::string second =
      "A\x1B"
      "E";
  ASSERT_EQ(write(job[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  char answer[8];
  ASSERT_EQ(read(back[0], answer, 1), 1);  // before the job ends, as a driver waits for it
  ASSERT_EQ(write(job[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
  close(job[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Asks for up to 7 bytes and must get 1. The child has ended by now, so an answer too many, say
  // to ESC E, would be in the pipe already and show here.
  ASSERT_EQ(read(back[0], answer + 1, sizeof answer - 1), 1);
  close(back[0]);
  EXPECT_EQ(std::string(answer, 2), "\x03\x03");
  EXPECT_EQ(testsupport::ReadFile(out), first + second);
}

// The QL's commands: lines onto the pins mirrored, as many as it was told.
TEST(LabelRaster, QlLinesComeMirroredOntoThePins) {
  // The bytes 1Dh and 5Ah are the width 29 and the length 90 checked below; the four after them
  // are the number of lines, 2, lowest byte first.
  const std::string info = Esc("iz") + std::string("\x86\x0B\x1D\x5A\x02\x00\x00\x00\x00\x00", 10);
  // 90 bytes are 720 dots. The pattern is lopsided on purpose of the check: mirrored it gives dots
  // 0, 1 and 719, unmirrored it would give 0, 718 and 719.
  std::string line(90, '\0');
  line.front() = '\x80';  // pin 719
  line.back() = '\x03';   // pins 0 and 1
  const std::string g = std::string("g\x00\x5A", 3) + line;
  // The raster line `g` and the blank line "Z" together make the 2 lines that the print
  // information told.
  const std::string job = std::string(20, '\0') + Esc("@") + Esc("ia\x01") + info + Esc("iM\x40") +
                          Esc(std::string("id\x00\x00", 4)) + std::string("M\x00", 2) + g + "Z" + "\x1A";
  const std::vector<testsupport::PrintedLabel> labels = testsupport::DecodeQlRaster(job);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].width_mm, 29);
  EXPECT_EQ(labels[0].length_mm, 90);
  const testsupport::Bitmap& b = labels[0].dots;
  ASSERT_EQ(b.width, 720);
  ASSERT_EQ(b.height, 2);
  for (int x = 0; x < 720; ++x) {
    EXPECT_EQ(b.At(x, 0), x == 0 || x == 1 || x == 719) << x;
    EXPECT_FALSE(b.At(x, 1)) << x;
  }
  // Each job breaks one rule. The first has a single raster line where 2 were told; the last is
  // reported by the decimal code of 'X', 88.
  const std::pair<std::string, const char*> bad[] = {
      {info + g + "\x1A", "other than the 2 lines the print information told"},
      {info + std::string("M\x02", 2) + g + "Z\x1A", "compressed lines"},
      {info + std::string("g\x00\x59", 3) + line + "Z\x1A", "a raster line of other than 90 bytes"},
      {info + g + "Z", "lines after the last print command"},
      {Esc("iX"), "an unknown command ESC i 88"},
  };
  for (const auto& [bytes, reason] : bad) {
    try {
      testsupport::DecodeQlRaster(bytes);
      ADD_FAILURE() << "taken: " << testing::PrintToString(bytes);
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
}

// Gone, or a zombie no one has reaped yet.
bool Ended(pid_t pid) {
  // The line reads "pid (name) state ...". The name may itself hold spaces or parentheses, so the
  // state is looked for after the last ')'. When there is no ')' at all, as with nothing to read,
  // the process counts as gone.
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
    // The server is the child of the middle process, not of the test, so its pid has to come back
    // through the pipe.
    const pid_t server = testsupport::StartChild({"/bin/sleep", "30"}, {}, dir / "sleep.log");
    _exit(write(pipe_fds[1], &server, sizeof server) == sizeof server ? 0 : 1);
  }
  pid_t server = -1;
  ASSERT_EQ(read(pipe_fds[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  ASSERT_EQ(waitpid(middle, &status, 0), middle);
  ASSERT_GT(server, 0);
  // The test cannot wait for a process that is not its child, so it polls, for at least 10 s in
  // all. The server would sleep for 30 s, so an end seen soon after the middle process died is not
  // its own.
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
  // After the place, 36 letters and "_bb" make 39 characters; "_cc" would make 42, so that word is
  // dropped whole. In the next case the first word alone is too long, and is cut at 39.
  EXPECT_EQ(testsupport::CaseName(2, std::string(36, 'a') + " bb cc"), "2_" + std::string(36, 'a') + "_bb");
  EXPECT_EQ(testsupport::CaseName(8, std::string(5000, 'd') + " ee"), "8_" + std::string(39, 'd'));
}

TEST(LabelHeadings, AreTheFirstLineOfEverySixAndEndWithAnUnendedLine) {
  // Exactly six lines, the blank ones counted, so the next heading follows at once. The second
  // label's heading keeps its control byte, and the third has neither a line end nor the other
  // five lines.
  const std::string block = "K0AAA\r\na\r\nb\r\nc\r\n\r\n\r\n";
  EXPECT_EQ(testsupport::LabelHeadings(block + "\x0E* N0AAA *\r\nx\r\n\r\n\r\n\r\n\r\n" + "W0AAA"),
            (std::vector<std::string>{"K0AAA", "\x0E* N0AAA *", "W0AAA"}));
  EXPECT_TRUE(testsupport::LabelHeadings("").empty());
}

TEST(CommandLine, GivesEveryWordSoThatTwoCasesNeverReadAlike) {
  EXPECT_EQ(testsupport::CommandLine({"log.adi", "--all", "--via", "M"}), "log.adi --all --via M");
  // An empty word shows as '' instead of vanishing, and a word with a space stays one. A quote
  // inside a word closes the quoting, stands escaped, and opens it again.
  EXPECT_EQ(testsupport::CommandLine({"--via", "", "a b", "it's"}), "--via '' 'a b' 'it'\\''s'");
}

}  // namespace
