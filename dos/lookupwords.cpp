/*
 * Cuts a call into arguments for the lookup program and tells the first of them; both functions
 * apply the same length cap and blank rule, so their answers agree.
 */
#include "dos/lookupwords.h"

namespace dos {
namespace {

constexpr char kBlank = ' ';  // the one character that parts the words of a call

}  // namespace

void LookupArguments(const char* program, const char* call, std::size_t call_len, char* words, char** argv) {
  const std::size_t n = call_len < kLookupCallMax ? call_len : kLookupCallMax;
  for (std::size_t i = 0; i < n; ++i) words[i] = call[i];
  words[n] = '\0';
  // 255 characters hold at most 128 words; the program, null and the end pointer bring argv to 131
  // slots.
  std::size_t argc = 0;
  argv[argc++] = const_cast<char*>(program);
  // The word pointers lead into `words`, so it must outlive argv; "AB  CD" gives AB, CD, null.
  for (char* p = words; *p;) {
    while (*p == kBlank) *p++ = '\0';
    if (*p == '\0') break;
    argv[argc++] = p;
    while (*p && *p != kBlank) ++p;
  }
  static char null_word[] = "null";
  argv[argc++] = null_word;
  argv[argc] = nullptr;
}

std::string_view FirstLookupWord(const char* call, std::size_t call_len) {
  std::string_view words(call, call_len < kLookupCallMax ? call_len : kLookupCallMax);
  words = words.substr(0, words.find('\0'));  // the words end where the C string does
  const std::size_t first = words.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return "null";
  const std::string_view word = words.substr(first);
  return word.substr(0, word.find(kBlank));
}

}  // namespace dos
