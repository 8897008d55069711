#include "dos/dosfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/dos/dostest.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

template <std::size_t N>
std::string Str(const dos::Text<N>& t) {
  return std::string(t.Data(), t.Length());
}

class DosFileTest : public dostest::ScratchDir {
 protected:
  // Every line of `name` read into a Text<8> until Eof, then two reads past
  // it; `posix_lines`: bound with AssignPosixLines.
  std::vector<std::string> ReadAll(const char* name, bool posix_lines = false) {
    dos::TextFile f;
    if (posix_lines) {
      dos::AssignPosixLines(f, name);
    } else {
      dos::Assign(f, name);
    }
    EXPECT_EQ(dos::Reset(f), 0);
    std::vector<std::string> lines;
    dos::Text<8> line;
    while (!dos::Eof(f)) {
      dos::ReadLn(f, line);
      lines.push_back(Str(line));
    }
    for (int i = 0; i < 2; ++i) {
      line = "stale";
      dos::ReadLn(f, line);
      EXPECT_TRUE(line.Empty()) << "past the end";
    }
    dos::Close(f);
    return lines;
  }
};

TEST_F(DosFileTest, ReadsLinesByTheTextFileRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
    bool posix_lines = false;  // bound with AssignPosixLines
  };
  const Case cases[] = {
      {"ab\r\ncd\r\n", {"ab", "cd"}},
      {"ab\r\ncd", {"ab", "cd"}},
      {"a\rb\n\rc", {"a", "b\n", "c"}},  // CR alone ends, LF alone is a character
      {"a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},  // the LF belongs to the second CR
      {"ab\r\ncd\x1a"
       "ef\r\n",
       {"ab", "cd"}},  // 0x1A ends the data
      {"\x1a"
       "ab\r\n",
       {}},
      {"", {}},
      {"0123456789AB\r\nnext", {"01234567", "next"}},  // cut to 8, rest of line skipped
      {"0123456789\x1a"
       "AB\r\n",
       {"01234567"}},
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      // A lone LF ends a line too where the file is bound for it.
      {"ab\ncd\n", {"ab", "cd"}, true},
      {"a\rb\n\rc", {"a", "b", "", "c"}, true},            // LF CR: two line ends
      {"ab\r\ncd\nef\r", {"ab", "cd", "ef"}, true},        // mixed
      {"0123456789AB\nnext", {"01234567", "next"}, true},  // cut to 8, rest of line skipped
      {"a\n\x1a"
       "b\n",
       {"a"},
       true},
  };
  for (const Case& c : cases) {
    WriteFile("in.txt", c.bytes);
    EXPECT_EQ(ReadAll("in.txt", c.posix_lines), c.lines) << c.bytes;
  }
}

TEST_F(DosFileTest, LineEndAcrossTheReadBufferBelongsToItsLine) {
  std::string big(dos::TextFile::kBufferSize - 1, 'x');
  WriteFile("big.txt", big + "\r\nnext\r\n" + big + "\r");
  EXPECT_EQ(ReadAll("big.txt"), (std::vector<std::string>{"xxxxxxxx", "next", "xxxxxxxx"}));
}

TEST_F(DosFileTest, WritesLinesWithCrLfAndRewriteStartsEmpty) {
  WriteFile("LABRIX.LBL", "old contents that must go");
  dos::TextFile f;
  dos::Assign(f, "labrix.lbl");
  ASSERT_EQ(dos::Rewrite(f), 0);
  dos::WriteLn(f, dos::Text<16>("\x0E* N0CALL *"));
  dos::WriteLn(f, "NAME");
  dos::WriteLn(f);
  dos::Close(f);
  EXPECT_EQ(ReadFile("LABRIX.LBL"), "\x0E* N0CALL *\r\nNAME\r\n\r\n");
  EXPECT_FALSE(Exists("labrix.lbl"));  // one file, whatever the case of the name
}

TEST_F(DosFileTest, OpeningAnOpenFileClosesItFirst) {
  dos::TextFile f;
  dos::Assign(f, "temp.dat");
  ASSERT_EQ(dos::Rewrite(f), 0);
  dos::WriteLn(f, "line one");
  ASSERT_EQ(dos::Reset(f), 0);  // the pending line reaches the file
  dos::Text<31> line;
  dos::ReadLn(f, line);
  EXPECT_EQ(Str(line), "line one");
  ASSERT_EQ(dos::Reset(f), 0);  // an input file is reopened at its start
  dos::ReadLn(f, line);
  EXPECT_EQ(Str(line), "line one");
  dos::Close(f);
}

TEST_F(DosFileTest, AppendCutsAtTheFirstEndMarkInTheLastBytes) {
  const std::string pad(100, 'p');
  struct Case {
    std::string before;
    std::string kept;
  };
  const Case cases[] = {
      {"abc\x1a", "abc"},
      {"x\x1ay\x1a\r\n", "x"},
      {"abc\r\n", "abc\r\n"},
      {"", ""},
      {"a\x1a" + pad + pad, "a\x1a" + pad + pad},  // too far back: kept
      {"a\x1a" + pad + pad +
           "\x1a"
           "z",
       "a\x1a" + pad + pad},  // the first within 128
  };
  for (const Case& c : cases) {
    WriteFile("LABRIX.LBL", c.before);
    dos::TextFile f;
    dos::Assign(f, "LABRIX.LBL");
    ASSERT_EQ(dos::Append(f), 0);
    dos::WriteLn(f, "new");
    dos::Close(f);
    EXPECT_EQ(ReadFile("LABRIX.LBL"), c.kept + "new\r\n") << c.before;
  }
}

TEST_F(DosFileTest, CheckedOpensReportDosErrors) {
  ASSERT_EQ(mkdir("TEMP.DAT", 0755), 0);
  dos::TextFile f;
  struct Case {
    const char* name;
    int (*open)(dos::TextFile&, const dos::Where&);
    int code;
  };
  const Case cases[] = {
      {"missing.txt", dos::Reset, 2}, {"missing.txt", dos::Append, 2},    {"temp.dat", dos::Reset, 2},
      {"temp.dat", dos::Append, 2},   {"temp.dat", dos::Rewrite, 5},      {"nodir/x.txt", dos::Rewrite, 2},
      {"temp.dat/x", dos::Reset, 2},  {"/proc/version/x", dos::Reset, 3},
  };
  for (const Case& c : cases) {
    dos::Assign(f, c.name);
    EXPECT_EQ(c.open(f, dos::Where::current()), c.code) << c.name;
    EXPECT_EQ(f.mode, dos::TextFile::Mode::kClosed);
  }
}

TEST_F(DosFileTest, ProtectedFileCannotBeOpenedButHasItsSize) {
  if (!Unprivileged()) return;
  WriteFile("LABRIX.LBL", "abc\x1a");
  ASSERT_EQ(chmod("LABRIX.LBL", 0444), 0);
  dos::TextFile f;
  dos::Assign(f, "LABRIX.LBL");
  EXPECT_EQ(dos::Append(f), 5);
  EXPECT_EQ(dos::Rewrite(f), 5);
  dos::ByteFile b;
  dos::Assign(b, "labrix.lbl");
  EXPECT_EQ(dos::FileSize(b), 4);
  ASSERT_EQ(chmod(".", 0555), 0);
  EXPECT_EQ(dos::Erase(f), 5);
  ASSERT_EQ(chmod("LABRIX.LBL", 0), 0);
  EXPECT_EQ(dos::Reset(f), 5);
  EXPECT_EQ(dos::FileSize(b), 4);
}

TEST_F(DosFileTest, FileSizeComesFromMetadata) {
  dos::ByteFile b;
  dos::Assign(b, "LABRIX.LBL");
  EXPECT_EQ(dos::FileSize(b), 0);  // missing
  WriteFile("labrix.lbl", std::string(300, 'x') + "\x1a");
  EXPECT_EQ(dos::FileSize(b), 301);
  ASSERT_EQ(mkdir("dir", 0755), 0);
  dos::Assign(b, "DIR");
  EXPECT_EQ(dos::FileSize(b), 0);
}

TEST_F(DosFileTest, EraseFindsTheNameWithoutCase) {
  WriteFile("TEMP.DAT", "x");
  dos::TextFile f;
  dos::Assign(f, "temp.dat");
  EXPECT_EQ(dos::Erase(f), 0);
  EXPECT_FALSE(Exists("TEMP.DAT"));
  EXPECT_EQ(dos::Erase(f), 2);
  ASSERT_EQ(mkdir("temp.dat", 0755), 0);
  EXPECT_EQ(dos::Erase(f), 2);
  EXPECT_TRUE(Exists("temp.dat"));
}

TEST_F(DosFileTest, DescriptorsAreCloseOnExec) {
  WriteFile("a.txt", "x\r\n");
  dos::TextFile f;
  dos::Assign(f, "a.txt");
  using Open = int (*)(dos::TextFile&, const dos::Where&);
  for (Open open : {Open{dos::Reset}, Open{dos::Append}, Open{dos::Rewrite}}) {
    ASSERT_EQ(open(f, dos::Where::current()), 0);
    EXPECT_NE(fcntl(f.fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  dos::Close(f);
}

TEST_F(DosFileTest, MisuseEndsWithFileNotOpen) {
  WriteFile("a.txt", "x\r\n");
  dos::TextFile f;
  dos::Assign(f, "a.txt");
  dos::Text<8> line;
  EXPECT_EQ(RuntimeError([&] { dos::ReadLn(f, line); }), 103);
  EXPECT_EQ(RuntimeError([&] { dos::Close(f); }), 103);
  // The location names the caller's place, in this file, not the file service's.
  char segment[8];
  std::snprintf(segment, sizeof segment, "%04X:", dos::LocationOf(dos::Where::current()).segment);
  EXPECT_TRUE(report_.starts_with(std::string("Runtime error 103 at ") + segment)) << report_;
  ASSERT_EQ(dos::Reset(f), 0);
  EXPECT_EQ(RuntimeError([&] { dos::WriteLn(f, "x"); }), 103);
  dos::Close(f);
  ASSERT_EQ(dos::Rewrite(f), 0);
  EXPECT_EQ(RuntimeError([&] { dos::Eof(f); }), 103);
  dos::Close(f);
}

// Only a regular file is a text file: devices, terminals and FIFOs fail as
// a missing file does, and no open waits for the other end of a FIFO.
TEST_F(DosFileTest, WhatIsNotARegularFileIsMissing) {
  int master, slave;
  char slave_name[128];
  ASSERT_EQ(openpty(&master, &slave, slave_name, nullptr, nullptr), 0);
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  dos::TextFile f;
  struct Case {
    const char* name;
    int (*open)(dos::TextFile&, const dos::Where&);
  };
  const Case cases[] = {
      {"/dev/zero", dos::Reset}, {"/dev/full", dos::Rewrite}, {"/dev/null", dos::Append}, {slave_name, dos::Rewrite},
      {"fifo", dos::Reset},      {"fifo", dos::Rewrite},      {"fifo", dos::Append},
  };
  for (const Case& c : cases) {
    dos::Assign(f, c.name);
    EXPECT_EQ(c.open(f, dos::Where::current()), 2) << c.name;
    EXPECT_EQ(f.mode, dos::TextFile::Mode::kClosed);
  }
  close(slave);
  close(master);
}

// Appends one label block to a file that may hold only `limit` bytes (in a
// child: the limit and the runtime error end it).
void AppendBlockWithin(rlim_t limit, off_t before) {
  pc::SetHaltHook(nullptr);
  dos::SetReportWriter([](const char* text) { fputs(text, stderr); });
  signal(SIGXFSZ, SIG_IGN);
  rlimit rl{limit, limit};
  setrlimit(RLIMIT_FSIZE, &rl);
  dos::TextFile f;
  dos::Assign(f, "labrix.lbl");
  if (dos::Append(f) != 0) _exit(90);
  dos::WriteLn(f, "\x0E* N0CALL *");
  for (const char* line : {"A NAME OF THIRTY-ONE CHARACTERS", "1 STREET", "CITY ST 12345", "", ""}) {
    dos::WriteLn(f, line);
  }
  struct stat st;  // nothing of the block is written before Close
  if (stat("LABRIX.LBL", &st) != 0 || st.st_size != before) _exit(91);
  dos::Close(f);
  _exit(0);
}

// A label block is handed to the disk in one write at Close: a file-size limit
// that lets only part of it through (or none of it) leaves the file as it was.
TEST_F(DosFileTest, ShortWriteOfABlockCutsItBackAndEnds) {
  const std::string before = "\x0E* K1ABC *\r\nNAME\r\nSTREET\r\nCITY\r\n\r\n\r\n";
  for (rlim_t limit : {rlim_t(before.size() + 20), rlim_t(before.size())}) {
    WriteFile("LABRIX.LBL", before);
    EXPECT_EXIT(AppendBlockWithin(limit, off_t(before.size())), ::testing::ExitedWithCode(101),
                "Runtime error 101 at ");
    EXPECT_EQ(ReadFile("LABRIX.LBL"), before) << "limit " << limit;
  }
}

}  // namespace
