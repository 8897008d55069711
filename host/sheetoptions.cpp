/*
 * Cuts the text with strtok_r, which writes a null over the blank after a word, and checks each
 * word as it comes: an option, or the value the option before it asked for.
 */
#include "host/sheetoptions.h"

#include <cstdio>
#include <cstring>

namespace sheetoptions {

bool SplitSheetOptions(char* text, const char* source, char** words, int& count, char* reason,
                       std::size_t reason_size) {
  const char* const kTaken[] = {"--sheet", "--start", "--offset"};
  count = 0;
  bool need_value = false;
  char* rest = nullptr;
  for (char* word = strtok_r(text, " \t", &rest); word != nullptr; word = strtok_r(nullptr, " \t", &rest)) {
    if (count == kMaxSheetWords) {
      std::snprintf(reason, reason_size, "%s holds too many words", source);
      return false;
    }
    words[count++] = word;
    // Taken unseen, even if it looks like an option: in `--sheet --start 3` the sheet's value is
    // `--start`, and 3 is refused.
    if (need_value) {
      need_value = false;
      continue;
    }
    bool known = false;
    for (const char* option : kTaken) {
      const std::size_t n = std::strlen(option);
      // Only the bare option asks for another word; `--start=5` carries its value and leaves
      // need_value false.
      if (std::strcmp(word, option) == 0) need_value = known = true;
      if (std::strncmp(word, option, n) == 0 && word[n] == '=') known = true;
    }
    if (!known) {
      std::snprintf(reason, reason_size, "%s: only --sheet --start --offset, not %s", source, word);
      return false;
    }
  }
  if (need_value) {
    std::snprintf(reason, reason_size, "%s: %s needs a value", source, words[count - 1]);
    return false;
  }
  return true;
}

}  // namespace sheetoptions
