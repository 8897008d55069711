// The six-line blocks of a label file, as the tests read them back.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The first line of every block of `labels` (lines ending in CR LF), in order.
std::vector<std::string> LabelHeadings(const std::string& labels);

}  // namespace testsupport
