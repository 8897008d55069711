#include "qlook/calldb.h"

std::int32_t FindCall(TextFile& file, char* record, const char* key, std::int32_t count) {
  std::int32_t low = 0;
  std::int32_t high = count - 1;
  while (low <= high) {
    std::int32_t mid = static_cast<std::int32_t>((std::int64_t{low} + high) / 2);
    SeekText(file, std::int64_t{mid} * static_cast<std::int64_t>(RecordSize));
    std::size_t got = ReadText(file, record, RecordSize);
    int order = got < RecordUsedSize ? -1 : CompareKey(key, record);
    if (order == 0) return mid;
    if (order < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return -1;
}

void FieldText(char* destination, const char* source, std::size_t width) {
  // Bytes after a NUL in the field become NULs, so trailing blanks before
  // that NUL are kept: only blanks at the end of the whole width are dropped.
  std::size_t copied = 0;
  while (copied < width && source[copied] != '\0') {
    destination[copied] = source[copied];
    ++copied;
  }
  for (std::size_t i = copied; i < width; ++i) destination[i] = '\0';
  std::size_t length = width;
  while (length > 0 && destination[length - 1] == ' ') --length;
  destination[length] = '\0';
}
