// The LABRIX_SHEET splitter on any text: the words it gives lie in the text,
// hold no blank, and taken ones are the three options with their values.
#include <cstdint>
#include <cstring>
#include <string>

#include "host/sheetoptions.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool Taken(const char* word) {
  for (const char* option : {"--sheet", "--start", "--offset"}) {
    const std::size_t n = std::strlen(option);
    if (std::strncmp(word, option, n) == 0 && (word[n] == '\0' || word[n] == '=')) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char text[1024];
  const std::size_t n = size < sizeof text ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  text[n] = '\0';
  char* words[sheetoptions::kMaxSheetWords];
  int count = -1;
  char reason[256] = "";
  const bool ok = sheetoptions::SplitSheetOptions(text, "LABRIX_SHEET", words, count, reason, sizeof reason);
  FUZZ_CHECK(count >= 0 && count <= sheetoptions::kMaxSheetWords, std::to_string(count));
  FUZZ_CHECK(ok || reason[0] != '\0');
  for (int i = 0; i < count; ++i) {
    FUZZ_CHECK(words[i] >= text && words[i] < text + n);
    FUZZ_CHECK(words[i][0] != '\0' && std::strpbrk(words[i], " \t") == nullptr);
  }
  if (!ok) return 0;
  for (int i = 0; i < count; ++i) {
    FUZZ_CHECK(Taken(words[i]), words[i]);
    if (std::strchr(words[i], '=') == nullptr) ++i;  // its value
  }
  return 0;
}
