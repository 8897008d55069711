#include "tests/support/labelblocks.h"

namespace testsupport {

std::vector<std::string> LabelHeadings(const std::string& labels) {
  std::vector<std::string> headings;
  std::size_t line = 0;
  for (std::size_t at = 0; at < labels.size(); ++line) {
    const std::size_t end = labels.find("\r\n", at);
    if (line % 6 == 0) headings.push_back(labels.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return headings;
}

}  // namespace testsupport
