// The label file read back on any bytes: its blocks must be those a plain
// reading of the label program's text lines, six a block, gives.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/calllist/labels.h"

namespace {

bool Blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// The call of a heading line: "\x0E* CALL *" or "* * CALL * *".
bool Heading(const std::string& line, std::string& call) {
  for (const auto& [head, tail] : {std::pair<std::string, std::string>{"\x0E* ", " *"}, {"* * ", " * *"}}) {
    if (line.size() >= head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      call = line.substr(head.size(), line.size() - head.size() - tail.size());
      return true;
    }
  }
  return false;
}

// The blocks: six lines each, the last perhaps short.
std::vector<calllist::LabelBlock> Reference(const std::string& bytes) {
  std::vector<std::string> lines;
  fuzz::DosLineReader reader{bytes};
  while (!reader.Eof()) lines.push_back(reader.Line());
  std::vector<calllist::LabelBlock> blocks;
  for (std::size_t i = 0; i < lines.size(); i += 6) {
    calllist::LabelBlock b;
    if (!Heading(lines[i], b.call)) b.call.clear();
    for (std::size_t k = i + 1; k <= i + 3 && k < lines.size(); ++k) b.address = b.address || !Blank(lines[k]);
    b.whole = i + 6 <= lines.size();
    blocks.push_back(b);
  }
  return blocks;
}

bool SameBlocks(const std::vector<calllist::LabelBlock>& a, const std::vector<calllist::LabelBlock>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].call != b[i].call || a[i].address != b[i].address || a[i].whole != b[i].whole) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  const std::vector<calllist::LabelBlock> real = calllist::LabelBlocks(s.data(), s.size());
  const std::vector<calllist::LabelBlock> ref = Reference(s);
  FUZZ_CHECK(SameBlocks(real, ref), std::to_string(real.size()) + " blocks, want " + std::to_string(ref.size()));
  return 0;
}
