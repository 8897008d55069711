// The two words every installed program answers in place of its work,
// --help and --version, and the one statement of each program's options and
// exit statuses that its --help is made from (the man pages and the README
// are checked against it).
#pragma once

#include <span>

namespace infoword {

// An option of a program as its --help lists it: the option with its
// value's placeholder ("--since YYYYMMDD") and what it does, in one line.
struct OptionLine {
  const char* option;
  const char* text;
};

// An exit status and when the program ends with it, in one line. `shown`
// stands for a number that is not one code ("NNN", "128+N").
struct ExitLine {
  int code;
  const char* text;
  const char* shown = nullptr;
};

struct ProgramHelp {
  const char* name;
  const char* usage;  // the synopsis lines, an empty line and a short introduction
  std::span<const OptionLine> options;
  std::span<const ExitLine> exits;
  const char* closing = nullptr;  // a paragraph after the exit statuses, or none
};

// The status of a --help or --version whose answer could not be written (a
// full disk, a closed standard output), the same for every program.
inline constexpr int kAnswerUnwritten = 6;

// The lines every program's help gives for the two words.
inline constexpr OptionLine kHelpLine{"--help", "prints this help and exits"};
inline constexpr OptionLine kVersionLine{"--version", "prints the program's name and version and exits"};
inline constexpr ExitLine kUnwrittenLine{kAnswerUnwritten, "the answer to --help or --version could not be written"};

enum class Word { kNone, kHelp, kVersion };

// Which of the two words `arg` is.
Word WordOf(const char* arg);

// Writes the answer to `word` to standard output: the help made from `help`,
// or its name and the project's version. Returns 0, or kAnswerUnwritten.
int Answer(Word word, const ProgramHelp& help);

// For a program that takes either word only as its one parameter: the
// status of the answer, or -1 for any other command line.
int AnswerInfoWord(int argc, char** argv, const ProgramHelp& help);

}  // namespace infoword
