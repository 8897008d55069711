// A street line fitted to any width from any bytes: a line that fits is left
// as it is; one that may lose words ends within the width; one that may not
// loses nothing, grows no longer and keeps its digits in their order; and
// a line written anew has single blanks between its words.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/calldb/streetline.h"

namespace {

std::string Digits(const std::string& s) {
  std::string d;
  for (char c : s) d += c >= '0' && c <= '9' ? std::string(1, c) : "";
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the width and what may be given up.
  const std::size_t width = 1 + data[0] % 64;
  const bool may_lose = data[0] & 0x40;
  const bool designator = !may_lose && (data[0] & 0x80);
  const streetline::Loses loses = may_lose     ? streetline::Loses::kWords
                                  : designator ? streetline::Loses::kDesignator
                                               : streetline::Loses::kNothing;
  const std::string whole(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string line = whole;
  const streetline::Fitted fitted = streetline::Fit(line, width, loses);
  const std::string shown = fuzz::Escape(whole) + " -> " + fuzz::Escape(line);
  if (whole.size() <= width) {
    FUZZ_CHECK(line == whole && !fitted.abbreviated && !fitted.gave_up && !fitted.cut, shown);
    return 0;
  }
  if (may_lose) FUZZ_CHECK(line.size() <= width, shown);
  if (!may_lose) FUZZ_CHECK((designator || !fitted.gave_up) && !fitted.cut && line.size() <= whole.size(), shown);
  if (designator && fitted.gave_up) FUZZ_CHECK(line.size() <= width, shown);
  if ((designator || !fitted.gave_up) && !fitted.cut) FUZZ_CHECK(Digits(line) == Digits(whole), shown);
  if (line != whole && line.size() > 0 && line.find(' ') != std::string::npos) {
    FUZZ_CHECK(line.find("  ") == std::string::npos && line.front() != ' ' && line.back() != ' ', shown);
  }
  return 0;
}
