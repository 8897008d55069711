// Names for the cases of a parametrized test, readable in ctest's list and
// the same on every run (left to itself, the test framework would print a
// case's raw bytes, addresses among them).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The case's place in its list, then the words of `text` (the case's input
// or its description: its runs of letters and digits), each after a '_',
// as many whole words as fit in kCaseTextMax characters (a first word too
// long for them is cut): "3_KH6_W1AW" for case 3, "KH6/W1AW". The place
// keeps two cases of alike texts apart.
constexpr std::size_t kCaseTextMax = 40;
std::string CaseName(std::size_t index, std::string_view text);

// A table case's whole command line, for its failure messages: the words
// separated by blanks, a word that is empty or holds a blank or a quote in
// single quotes ("log.adi --since 20240113 --via b", "--via ''").
std::string CommandLine(const std::vector<std::string>& words);

}  // namespace testsupport
