// The real labrix and qlook over a generated disc: S, P to a file and to a
// serial-style printer, D, an abort during a long search, and the pair
// installed into a folder off PATH.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/labrix/e2e_fixture.h"
#include "tools/calldb/generator.h"

namespace labrix_e2e {
namespace {

// Each block is six CR LF lines: the heading, name, street, city and two empty ones. The blanks
// stay where a name part is missing: no middle initial leaves three spaces after ADA, and no
// suffix leaves one at the end of the line.
const std::string kK0AAA = "\x0E* K0AAA *\r\nADA   ABERNATHY JR\r\n1 MAPLE ST\r\nSPRINGDALE, OH 00000\r\n\r\n\r\n";
const std::string kN0AAA = "\x0E* N0AAA *\r\nADA B ABERNATHY \r\n2 MAPLE ST\r\nSPRINGDALE, OH 00001\r\n\r\n\r\n";
const std::string kW0AAA = "\x0E* QQ1/W0AAA *\r\nADA C ABERNATHY \r\n3 ANTENNA RD\r\nSPRINGDALE, OH 00002\r\n\r\n\r\n";

// The call of generated station n.
std::string Station(int n) { return GeneratedStation(static_cast<std::uint32_t>(n)).call; }

using E2eSearch = E2eTest;

// Of the five calls listed, K9ZZZ and QQ1AB get no block, so the label file holds just three, in
// list order. The call with a prefix keeps it in its heading.
TEST_F(E2eSearch, SearchPrintLinefeedEraseAndPrintAgain) {
  WriteFile("TOLV.LBL", "1$K0AAA$x\r\n2$N0AAA$y\r\n3$K9ZZZ$z\r\n4$QQ1/W0AAA$\r\n5$QQ1AB$\r\n");
  Pty t;
  Start(t, {"disc", "N"});
  WaitMenu(t);
  Command(t, "s", "Press Esc to abort searching.");
  EXPECT_EQ(ReadFile("LABRIX.LBL"), kK0AAA + kN0AAA + kW0AAA);
  Command(t, "p", "Press Esc to abort printing.");
  EXPECT_EQ(ReadFile("printer.out"), kK0AAA + kN0AAA + kW0AAA);
  Type(t, "l");
  // The line feed adds two bytes to what P printed, so the size tells when it has arrived; the
  // last comparison of the test checks that they are CR LF.
  ASSERT_TRUE(t.WaitUntil([&] { return ReadFile("printer.out").size() == (kK0AAA + kN0AAA + kW0AAA).size() + 2; }));
  Type(t, "d");
  ASSERT_TRUE(t.WaitForText("Are you sure?  y/N")) << t.Screen();
  Type(t, "y");
  ASSERT_TRUE(t.WaitForText("Erased old LABRIX.LBL file.")) << t.Screen();
  WaitMenu(t);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "");
  Type(t, "p");
  ASSERT_TRUE(t.WaitForText("Any key to continue.")) << t.Screen();
  // Column 22, row 9, 18 characters: the third number is a length here, while Shot::Text takes a
  // row and two columns.
  EXPECT_EQ(t.Text(22, 9, 18), "The file is empty.");
  Type(t, "x");
  WaitMenu(t);
  Type(t, "q");
  EXPECT_EQ(t.WaitExit(), 0);
  // P on the emptied file sent nothing, so the CR LF from L is still the end of the output.
  EXPECT_EQ(ReadFile("printer.out"), kK0AAA + kN0AAA + kW0AAA + "\r\n");
  EXPECT_FALSE(Exists("TEMP.DAT") || Exists("temp.dat"));
}

TEST_F(E2eSearch, AnInstalledPairFindsEachOtherOffPath) {
  // Both in bin/, which is not on PATH; started from the folder above it,
  // with a call list written on Linux.
  std::filesystem::copy_file(LABRIX_EXE, dir + "/bin/labrix");
  env_path = dir + "/tools";
  // Bare LF ends these lines, yet the blocks expected below still end theirs in CR LF.
  WriteFile("TOLV.LBL", "1$K0AAA$x\n2$N0AAA$y\n");
  Pty t;
  ASSERT_TRUE(t.Start({dir + "/bin/labrix", "disc", "N"}, Options()));
  ASSERT_TRUE(t.WaitForText("Found " + dir + "/bin/qlook")) << t.Screen();
  WaitMenu(t);
  Command(t, "s", "Press Esc to abort searching.");
  EXPECT_EQ(ReadFile("LABRIX.LBL"), kK0AAA + kN0AAA);
  Type(t, "q");
  EXPECT_EQ(t.WaitExit(), 0);

  // The one beside labrix comes before one along PATH.
  std::filesystem::create_directories(dir + "/path");
  std::filesystem::copy_file(QLOOK_EXE, dir + "/path/qlook");
  // The folder with the second copy comes first on PATH, so a lookup that tried PATH before
  // labrix's own folder would report path/qlook.
  env_path = dir + "/path:" + dir + "/tools";
  Pty again;
  ASSERT_TRUE(again.Start({dir + "/bin/labrix", "disc", "N"}, Options()));
  ASSERT_TRUE(again.WaitForText("Found " + dir + "/bin/qlook")) << again.Screen();
  WaitMenu(again);
  Type(again, "q");
  EXPECT_EQ(again.WaitExit(), 0);
}

TEST_F(E2eSearch, ASerialPrinterGetsEveryByteUnchanged) {
  WriteFile("TOLV.LBL", "1$K0AAA$x\r\n");
  WriteFile("LABRIX.LBL", kK0AAA + kW0AAA);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave side can be opened only after grantpt and unlockpt have succeeded.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  Pty t;
  Start(t, {"disc", "N"}, {"LABRIX_PRINTER=" + slave});
  WaitMenu(t);
  Command(t, "P", "Press Esc to abort printing.");
  std::string got;
  char buf[1024];
  // With nothing waiting, read now returns -1 instead of blocking, so the wait can go on polling
  // and reach its time limit.
  fcntl(master, F_SETFL, O_NONBLOCK);
  t.WaitUntil([&] {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    return got.size() >= (kK0AAA + kW0AAA).size();
  });
  // A terminal's output processing can turn LF into CR LF; the exact comparison would show such an
  // extra CR, or a lost SO byte.
  EXPECT_EQ(got, kK0AAA + kW0AAA);
  Type(t, "q");
  EXPECT_EQ(t.WaitExit(), 0);
  close(master);
}

TEST_F(E2eSearch, EscThenADuringALongSearchLeavesOnlyWholeBlocks) {
  std::string list;
  // Station n stands at place n of the list, which lets the check at the end name the call
  // expected in each block.
  for (int n = 0; n < 2000; ++n) list += "1$" + Station(n) + "$\r\n";
  WriteFile("TOLV.LBL", list);
  Pty t;
  Start(t, {"disc", "N"});
  WaitMenu(t);
  Type(t, "s");
  // More than 500 bytes means several blocks are written, so Esc arrives in the middle of the
  // search.
  ASSERT_TRUE(t.WaitUntil([&] { return ReadFile("LABRIX.LBL").size() > 500; }, 20000));
  t.Send("\033");
  ASSERT_TRUE(t.WaitForText("(A)bort or any key to Continue")) << t.Screen();
  Type(t, "a");
  ASSERT_TRUE(t.WaitForText("Aborted by operator.")) << t.Screen();
  WaitMenu(t);
  Type(t, "q");
  EXPECT_EQ(t.WaitExit(), 0);

  const std::string file = ReadFile("LABRIX.LBL");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t end = file.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    lines.push_back(file.substr(at, end - at));
    at = end + 2;
  }
  // A block cut short leaves a remainder: 13 lines would be two blocks and one stray line.
  ASSERT_EQ(lines.size() % 6, 0u);
  const std::size_t blocks = lines.size() / 6;
  EXPECT_LT(blocks, 2000u);
  for (std::size_t b = 0; b < blocks; ++b) {
    EXPECT_EQ(lines[6 * b], "\x0E* " + Station(static_cast<int>(b)) + " *") << b;
    EXPECT_EQ(lines[6 * b + 4], "") << b;
    EXPECT_EQ(lines[6 * b + 5], "") << b;
  }
}

}  // namespace
}  // namespace labrix_e2e
