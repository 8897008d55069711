/*
 * Checks how errno values become DOS error codes, and how a runtime error is reported and ends the
 * program. The report goes through a replaceable writer and the ending through a replaceable halt
 * hook, both shared by the whole process. One test therefore sets them, catches what the hook
 * throws and resets them, while the exit tests let a child process really end.
 */
#include "dos/runtimeerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "pc/pc.h"
#include "tests/support/testdevices.h"

namespace {

TEST(DosError, MapsErrnoByOperation) {
  struct Case {
    int err;
    dos::IoOp op;
    int code;
  };
  // The operation matters as well as errno: EIO gives 100 on a read, 101 on a write and 5 on an
  // open.
  const Case cases[] = {
      {ENOENT, dos::IoOp::kOpen, 2},    {ENOTDIR, dos::IoOp::kOpen, 3},  {EACCES, dos::IoOp::kOpen, 5},
      {EPERM, dos::IoOp::kWrite, 5},    {EROFS, dos::IoOp::kWrite, 5},   {EISDIR, dos::IoOp::kOpen, 5},
      {ENOSPC, dos::IoOp::kWrite, 101}, {EFBIG, dos::IoOp::kWrite, 101}, {ELOOP, dos::IoOp::kOpen, 5},
      {EIO, dos::IoOp::kRead, 100},     {EIO, dos::IoOp::kWrite, 101},   {EIO, dos::IoOp::kOpen, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::DosError(c.err, c.op), c.code) << "errno " << c.err;
  }
}

// True when `text` is `prefix`, a location in two groups of four upper-case
// hex digits joined by ':', and `suffix`.
bool IsReport(const std::string& text, const std::string& prefix, const std::string& suffix) {
  // The 9 is four digits, ':' and four digits, so error 160 needs 21 + 9 + 3 = 33 characters.
  // Checking the length first keeps the indexing below in range.
  if (text.size() != prefix.size() + 9 + suffix.size()) return false;
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  if (text.compare(prefix.size() + 9, suffix.size(), suffix) != 0) return false;
  for (std::size_t i = 0; i < 9; ++i) {
    char c = text[prefix.size() + i];
    bool ok = i == 4 ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    if (!ok) return false;
  }
  return true;
}

std::string written;
void Record(const char* text) { written += text; }

// The default argument is evaluated at each call, so the location is the caller's, not this
// line's.
dos::CodeLocation Here(const dos::Where& where = dos::Where::current()) { return dos::LocationOf(where); }

TEST(RunError, ReportsThroughTheWriterAndTheExitTextThenHalts) {
  pc::test::TestMachine machine;
  machine.Start();
  // The hook throws, which brings control back here instead of ending the process.
  pc::SetHaltHook(pc::test::ThrowHalted);
  dos::SetReportWriter(Record);
  written.clear();
  int code = 0;
  try {
    dos::RunError(160);
  } catch (const pc::test::Halted& halted) {
    code = halted.code;
  }
  // Reset before the checks, so that later tests do not inherit them.
  pc::SetHaltHook(nullptr);
  dos::SetReportWriter(nullptr);
  EXPECT_EQ(code, 160);
  EXPECT_TRUE(IsReport(written, "Runtime error 160 at ", ".\r\n")) << written;
  EXPECT_EQ(machine.display.FinishText(), written.substr(0, written.size() - 2) + "\n");
}

TEST(RunError, NumberHasThreeDigitsAndTheExitCodeIsIt) {
  pc::SetHaltHook(nullptr);
  EXPECT_EXIT(dos::RunError(2), ::testing::ExitedWithCode(2), "");
  // The writer is set only in the child process, and uses stderr because that is what the pattern
  // is matched against.
  EXPECT_EXIT(
      {
        dos::SetReportWriter([](const char* text) { fputs(text, stderr); });
        dos::RunError(5);
      },
      ::testing::ExitedWithCode(5), "^Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");
}

TEST(RunError, LocationIsFixedPerPlace) {
  dos::CodeLocation seen[2];
  // The loop makes both calls from one place in the source; two written-out calls would differ in
  // offset.
  for (auto& at : seen) at = Here();
  EXPECT_EQ(seen[0].segment, seen[1].segment);
  EXPECT_EQ(seen[0].offset, seen[1].offset);
  dos::CodeLocation other = Here();
  EXPECT_EQ(other.segment, seen[0].segment);  // the same source file
  EXPECT_NE(other.offset, seen[0].offset);
}

}  // namespace
