// The label-sheet options a user gives the pdf: printer in LABRIX_SHEET:
// words split at blanks (no shell), of which only --sheet, --start and
// --offset, each with its value, are taken.
#pragma once

#include <cstddef>

namespace sheetoptions {

constexpr int kMaxSheetWords = 32;

// Splits `text` (changed in place) into at most kMaxSheetWords words[],
// pointing into it. False, with the reason naming the text by `source`, when
// a word is not one of the taken options or their values, or there are too
// many.
bool SplitSheetOptions(char* text, const char* source, char** words, int& count, char* reason, std::size_t reason_size);

}  // namespace sheetoptions
