// The two words every installed program answers in place of its own command
// line: --help and --version, when either is the one parameter.
#pragma once

namespace infoword {

// For `program --help` writes `usage`, for `program --version` the program's
// name and the project's version, to standard output. Returns -1 for any
// other command line, else the exit status: 0, or 2 when the output could
// not be written.
int AnswerInfoWord(int argc, char** argv, const char* program, const char* usage);

}  // namespace infoword
