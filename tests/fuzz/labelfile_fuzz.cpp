// The label file read back on any bytes: the calls found labelled must be
// those a plain reading of the label program's text lines and block shape
// gives.
#include <cstdint>
#include <string>
#include <unordered_set>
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

std::unordered_set<std::string> Reference(const std::string& bytes) {
  std::vector<std::string> lines;
  fuzz::DosLineReader reader{bytes};
  while (!reader.Eof()) lines.push_back(reader.Line());
  std::unordered_set<std::string> labelled;
  std::string call;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!Heading(lines[i], call)) continue;
    bool address = false;
    for (std::size_t k = i + 1; k <= i + 3 && k < lines.size(); ++k) address = address || !Blank(lines[k]);
    if (address) labelled.insert(call);
    i += 3;
  }
  return labelled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  const std::unordered_set<std::string> real = calllist::LabelledCalls(s.data(), s.size());
  const std::unordered_set<std::string> ref = Reference(s);
  FUZZ_CHECK(real == ref, std::to_string(real.size()) + " calls, want " + std::to_string(ref.size()));
  return 0;
}
