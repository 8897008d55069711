// Standard error, where a program run without a screen reports.
#pragma once

#include <string_view>

namespace errorstream {

// Writes `text` whole; a standard error that is closed or full loses it.
void Write(std::string_view text);
// True when standard error is a terminal, where a line can be redrawn.
bool IsTerminal();
// Opens /dev/null on each of standard input, output and error that is
// closed, so that no file the program opens later takes its number and
// receives what is meant for standard error. Called before any other open.
void HoldStandardFiles();

}  // namespace errorstream
