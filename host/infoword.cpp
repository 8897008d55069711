/*
 * Lays out the whole answer as one string before writing it, so that one comparison of lengths
 * tells whether all of it went out. AnswerInfoWord joins the two steps, WordOf and Answer, and its
 * -1 leaves the command line to the caller.
 */
#include "host/infoword.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/writeall.h"

namespace infoword {

namespace {

// The options' texts start in one column, past the longest option.
constexpr std::size_t kOptionIndent = 2;
constexpr std::size_t kGap = 2;

std::string Shown(const ExitLine& e) { return e.shown ? e.shown : std::to_string(e.code); }

std::string HelpText(const ProgramHelp& help) {
  std::string text = help.usage;
  std::size_t width = 0;
  for (const OptionLine& o : help.options) width = std::max(width, std::strlen(o.option));
  if (!help.options.empty()) text += "\nOptions:\n";
  for (const OptionLine& o : help.options) {
    text.append(kOptionIndent, ' ').append(o.option);
    // With --help (6) and --version (9) the width is 9: --help is followed by 9 + 2 - 6 = 5
    // blanks, and both texts start after 13 characters.
    text.append(width + kGap - std::strlen(o.option), ' ').append(o.text) += '\n';
  }
  // Measured afresh, so long options do not push the exit texts right.
  width = 0;
  for (const ExitLine& e : help.exits) width = std::max(width, Shown(e).size());
  if (!help.exits.empty()) text += "\nExit status:\n";
  for (const ExitLine& e : help.exits) {
    const std::string shown = Shown(e);
    text.append(kOptionIndent, ' ').append(shown);
    text.append(width + kGap - shown.size(), ' ').append(e.text) += '\n';
  }
  if (help.closing) text.append("\n").append(help.closing);
  return text;
}

}  // namespace

Word WordOf(const char* arg) {
  if (std::strcmp(arg, "--help") == 0) return Word::kHelp;
  if (std::strcmp(arg, "--version") == 0) return Word::kVersion;
  return Word::kNone;
}

int Answer(Word word, const ProgramHelp& help) {
  // Any word but kHelp gets the version line, so kNone must be sorted out before the call.
  const std::string text = word == Word::kHelp ? HelpText(help) : std::string(help.name) + " " + LABRIX_VERSION + "\n";
  return writeall::WriteAll(STDOUT_FILENO, text.data(), text.size()) == text.size() ? 0 : kAnswerUnwritten;
}

int AnswerInfoWord(int argc, char** argv, const ProgramHelp& help) {
  if (argc != 2) return -1;
  const Word word = WordOf(argv[1]);
  return word == Word::kNone ? -1 : Answer(word, help);
}

}  // namespace infoword
