#include "qlook/searchkey.h"

#include <cstring>

#include "dos/ascii.h"

char LineBuffer[LineMax + 1];
char SearchKey[SearchKeySize];

bool BuildSearchKey() {
  for (char* c = LineBuffer; *c; ++c) {
    *c = ascii::Upper(*c);
  }
  std::size_t length = std::strlen(LineBuffer);
  std::size_t p = 0;
  while (p < length && !ascii::IsDigit(LineBuffer[p])) ++p;
  if (p > 2) return false;
  // "%2.2s%c%-4s": the prefix right-justified in 2, the digit, the suffix
  // left-justified in at least 4. Without a digit the key ends at its place.
  std::size_t k = 0;
  for (std::size_t i = p; i < 2; ++i) SearchKey[k++] = ' ';
  for (std::size_t i = 0; i < p; ++i) SearchKey[k++] = LineBuffer[i];
  SearchKey[k++] = LineBuffer[p];
  if (p == length) return true;
  std::size_t suffix = length - p - 1;
  std::memcpy(SearchKey + k, LineBuffer + p + 1, suffix);
  k += suffix;
  for (std::size_t i = suffix; i < 4; ++i) SearchKey[k++] = ' ';
  SearchKey[k] = '\0';
  return true;
}
