#include "dos/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/dos/dostest.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

class PrinterTest : public dostest::ScratchDir {
 protected:
  void TearDown() override {
    dos::printer_testing::ClosePrinter();
    dos::printer_testing::SetLineLimitMs(10000);
    unsetenv("LABRIX_PRINTER");
    ScratchDir::TearDown();
  }
  void Open(const std::string& path) {
    setenv("LABRIX_PRINTER", path.c_str(), 1);
    dos::OpenPrinter();
  }
};

TEST_F(PrinterTest, RegularFileIsCreatedOrAppendedTo) {
  Open(dir_ + "/printer.out");
  EXPECT_TRUE(dos::TryPrinterLn(dos::Text<16>("\x0E* N0CALL *")));
  dos::PrinterLn(dos::Text<1>());
  EXPECT_EQ(ReadFile("printer.out"), "\x0E* N0CALL *\r\n\r\n");

  dos::printer_testing::ClosePrinter();
  WriteFile("PRINTER.OUT", "earlier\r\n");
  ASSERT_EQ(unlink("printer.out"), 0);
  Open("printer.out");  // the existing file, whatever the case, is kept
  EXPECT_TRUE(dos::TryPrinterLn(dos::Text<8>("NAME")));
  EXPECT_EQ(ReadFile("PRINTER.OUT"), "earlier\r\nNAME\r\n");
}

TEST_F(PrinterTest, RefusedWritesFailOrEndWithDeviceWriteFault) {
  ASSERT_EQ(mkfifo("gone", 0600), 0);
  struct Target {
    std::string path;
    bool reader_gone;
  };
  const Target targets[] = {
      {"/dev/full", false},                       // ENOSPC
      {"/dev/labrix-no-such-printer", false},     // never created: no device
      {dir_ + "/gone", true},                     // EPIPE, and SIGPIPE is ignored
  };
  for (const Target& t : targets) {
    int reader = t.reader_gone ? open(t.path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    Open(t.path);
    if (reader >= 0) close(reader);
    EXPECT_FALSE(dos::TryPrinterLn(dos::Text<4>("line"))) << t.path;
    EXPECT_EQ(RuntimeError([] { dos::PrinterLn(dos::Text<4>("line")); }), 160) << t.path;
    EXPECT_TRUE(report_.starts_with("Runtime error 160 at ")) << report_;
    dos::printer_testing::ClosePrinter();
  }
  EXPECT_FALSE(Exists("/dev/labrix-no-such-printer"));
}

class PtyPrinterTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    Open(name);
  }
  void TearDown() override {
    close(slave_);
    close(master_);
    PrinterTest::TearDown();
  }
  int master_ = -1, slave_ = -1;
};

TEST_F(PtyPrinterTest, SerialPrinterGetsEveryByteUnchanged) {
  const std::string line("\x0E* N0CALL *\n\t\x7F", 14);
  ASSERT_TRUE(dos::TryPrinterLine(line.data(), line.size()));
  std::string got;
  while (got.size() < line.size() + 2) {
    pollfd p{master_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char buf[64];
    ssize_t n = read(master_, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, n);
  }
  EXPECT_EQ(got, line + "\r\n");
}

TEST_F(PtyPrinterTest, LineNotTakenInTimeFails) {
  dos::printer_testing::SetLineLimitMs(50);
  const dos::Text<255> line(std::string(255, 'x').c_str());
  bool taken = true;
  for (int i = 0; i < 10000 && taken; ++i) taken = dos::TryPrinterLn(line);  // nobody reads
  EXPECT_FALSE(taken);
  EXPECT_EQ(RuntimeError([&] { dos::PrinterLn(line); }), 160);
}

// A printer that stopped taking bytes in the middle of a line and is then
// served again: retrying that line sends only its rest, so the paper gets
// every line exactly once.
TEST_F(PtyPrinterTest, RetriedLineIsNotPrintedTwice) {
  dos::printer_testing::SetLineLimitMs(50);
  auto line_of = [](int i) {
    std::string s = "line " + std::to_string(i) + " ";
    return s + std::string(200, static_cast<char>('a' + i % 26));
  };
  std::string expected;
  int failed = -1;
  for (int i = 0; i < 10000 && failed < 0; ++i) {
    std::string line = line_of(i);
    if (dos::TryPrinterLine(line.data(), line.size())) {
      expected += line + "\r\n";
    } else {
      failed = i;
    }
  }
  ASSERT_GE(failed, 0);
  std::string got;
  auto drain = [&] {
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 20) == 1) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, n);
    }
  };
  std::string retry = line_of(failed);
  bool ok = false;
  for (int tries = 0; tries < 100 && !ok; ++tries) {
    drain();
    ok = dos::TryPrinterLine(retry.data(), retry.size());
  }
  ASSERT_TRUE(ok);
  expected += retry + "\r\n";
  std::string next = line_of(failed + 1);
  ASSERT_TRUE(dos::TryPrinterLine(next.data(), next.size()));
  expected += next + "\r\n";
  drain();
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

}  // namespace
