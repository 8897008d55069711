// The call database: one file of 129-byte records, one per station, sorted
// by call sign, searched by a binary search directly on the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/cruntime.h"
#include "dos/pathfile.h"

// The database path under the current directory, the root of the disc.
constexpr const char* DefaultDatabasePath = pathfile::kDatabasePath;

constexpr std::size_t RecordSize = 129;
constexpr std::int32_t RecordCount = 515000;

// Offset and width of each field of a CallRecord. Text fields are padded
// with blanks and carry no terminator.
struct Field {
  std::size_t offset;
  std::size_t width;
};
constexpr Field CallKey{0, 6};
constexpr Field LastName{6, 20};
constexpr Field NameSuffix{26, 4};
constexpr Field FirstName{30, 11};
constexpr Field MiddleInitial{41, 1};
constexpr Field Street{42, 35};
constexpr Field City{77, 20};
constexpr Field State{97, 2};
constexpr Field Zip{99, 5};
constexpr Field CallLinePair{114, 2};
constexpr Field CallLineCode{116, 5};
constexpr Field CallLineChar{126, 1};

// Every field the lookup uses lies in the first 127 bytes of a record; a
// read that delivers fewer is past the end of the file or cut short by a
// 0x1A, and counts as a record above every key.
constexpr std::size_t RecordUsedSize = 127;

// The record order, with a key on the left and a record's CallKey on the
// right: bytes 2 to 5, then 0 and 1, as unsigned bytes; a NUL in the key
// ends each comparison. Negative, 0 or positive as the key sorts before,
// with or after the record. Inline, so that the tools that write record
// files keep this order without linking the lookup's runtime.
inline int CompareKey(const char* key, const char* record) {
  // Bounded, as unsigned bytes; it stops after a NUL of the key, that NUL
  // having been compared.
  auto compare = [](const char* k, const char* r, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto a = static_cast<unsigned char>(k[i]);
      const auto b = static_cast<unsigned char>(r[i]);
      if (a != b) return a < b ? -1 : 1;
      if (a == 0) return 0;
    }
    return 0;
  };
  const int order = compare(key + 2, record + 2, 4);
  return order != 0 ? order : compare(key, record, 2);
}

// Binary search for the record whose CallKey matches `key` in the record order. Returns its number
// with the record in `record` (RecordSize bytes), or -1 with `record`
// holding the last record examined.
std::int32_t FindCall(TextFile& file, char* record, const char* key, std::int32_t count);

// The field's text without trailing blanks, NUL-terminated in `destination`
// (width + 1 bytes); the copy stops at a NUL in the field.
void FieldText(char* destination, const char* source, std::size_t width);
