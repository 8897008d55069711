/*
 * Turns free text into short test names and joins argument lists into a readable command line.
 * Both functions build a new string and keep no state.
 */
#include "tests/support/casename.h"

namespace testsupport {

namespace {

bool LetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string CaseName(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index);
  std::size_t room = kCaseTextMax;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!LetterOrDigit(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && LetterOrDigit(text[end])) ++end;
    const std::size_t length = end - at;
    // Each word costs its length plus one for the '_', and the index is not counted. A first word
    // of 45 letters is cut to 39, which with its '_' fills the 40.
    if (length + 1 > room) {
      // Only a first word too long for the name is cut; the others end it.
      if (room == kCaseTextMax) name.append("_").append(text.substr(at, room - 1));
      break;
    }
    name.append("_").append(text.substr(at, length));
    room -= length + 1;
    at = end;
  }
  return name;
}

std::string CommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    const bool quoted = word.empty() || word.find_first_of(" '\"\t") != std::string::npos;
    if (!quoted) {
      line += word;
      continue;
    }
    line += '\'';
    // A quote inside the word closes the quoted run, adds an escaped quote and opens a new run.
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

}  // namespace testsupport
