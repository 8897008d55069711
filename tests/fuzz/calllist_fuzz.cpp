// The call-list reader on a TOLV.LBL of any bytes: the call table it builds
// must be the one the line rules give, read by the DOS text rules with a lone
// LF ending a line too, with no window left open.
#include <cstdint>
#include <string>

#include "labrix/calllist.h"
#include "labrix/control.h"
#include "pc/pc.h"
#include "screen/console.h"
#include "screen/windows.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/testdevices.h"

namespace {

// The limit window waits for a key: one is always there.
class AnyKey final : public pc::Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  std::uint8_t ReadCode() override { return ' '; }
  void Discard() override {}
  bool TakeBreak() override { return false; }
};

struct Expected {
  std::string call, full;
};

bool UsFirst(const std::string& s) { return !s.empty() && (s[0] == 'A' || s[0] == 'K' || s[0] == 'N' || s[0] == 'W'); }

// The line rules, step by step as the call list is described.
bool Take(std::string line, Expected& out) {
  line = line.substr(0, 40);
  std::size_t first = line.find('$');
  if (first != std::string::npos) line = line.substr(first + 1);
  std::size_t second = line.find('$');
  std::string field = second == std::string::npos ? "" : line.substr(0, second);
  std::string full = field.substr(0, 16);
  if (UsFirst(line)) {
    out.full = full;
    out.call = full.substr(0, 6);
    std::size_t slash = out.call.find('/');
    if (slash != std::string::npos) out.call.resize(slash);
    return true;
  }
  std::size_t slash = full.find('/');
  if (slash == std::string::npos) return false;
  std::string candidate = full.substr(slash + 1, 6);
  if (!UsFirst(candidate)) return false;
  out.call = candidate;
  out.full = full;
  return true;
}

std::string Str(const auto& text) { return std::string(text.Data(), text.Length()); }

void Halt(int code) { throw code; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static AnyKey keys;
  static bool ready = [] {
    fuzz::ScratchDir();
    pc::PowerOn();
    pc::Install({nullptr, &keys, nullptr, nullptr});
    pc::SetHaltHook(Halt);
    console::Start();
    labrix::BindFiles();
    return true;
  }();
  static_cast<void>(ready);

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(testsupport::WriteFile("TOLV.LBL", bytes));
  labrix::CallCount = 0;
  try {
    labrix::ReadCallList();
  } catch (int code) {
    fuzz::Fail("the call list ended the program", std::to_string(code));
  }
  FUZZ_CHECK(screen::WindowTop == nullptr);

  fuzz::DosLineReader reader{bytes, true};
  int count = 0;
  while (!reader.Eof() && count < labrix::MaxCalls) {
    Expected e;
    if (!Take(reader.Line(), e)) continue;
    ++count;
    const labrix::CallEntry& got = labrix::CallTable[count];
    FUZZ_CHECK(Str(got.Call) == e.call && Str(got.FullCall) == e.full,
               "entry " + std::to_string(count) + ": " + fuzz::Escape(Str(got.Call)) + " / " +
                   fuzz::Escape(Str(got.FullCall)) + " expected " + fuzz::Escape(e.call) + " / " +
                   fuzz::Escape(e.full));
  }
  FUZZ_CHECK(labrix::CallCount == count,
             std::to_string(labrix::CallCount) + " entries, expected " + std::to_string(count));
  return 0;
}
