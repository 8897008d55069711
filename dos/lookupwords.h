// The words the lookup program is given for a call: the call split at runs
// of blanks, then the word null (so that nothing in a call can change the
// command), at most 255 characters of the call used.
#pragma once

#include <cstddef>
#include <string_view>

namespace dos {

inline constexpr std::size_t kLookupCallMax = 255;

// The argument vector for `program` and call[0..call_len): the words are cut
// out of `words` (kLookupCallMax + 1 bytes, which it fills), argv (room for
// kLookupCallMax / 2 + 4 pointers) ends with "null" and a null pointer.
void LookupArguments(const char* program, const char* call, std::size_t call_len, char* words, char** argv);

// The word the lookup program is given first: the call's first word, or
// null when it has none. What the lookup looks up.
std::string_view FirstLookupWord(const char* call, std::size_t call_len);

}  // namespace dos
