// Reading a log in ADIF's ADI form, one item at a time, straight from the
// bytes of the whole file: fields, record ends, the header's end, and
// damaged records, each with its byte offset so that a record can be
// rewritten in place.
#pragma once

#include <cstddef>

namespace adif {

enum ItemKind { FieldItem, RecordEnd, HeaderEnd, DamagedRecord, LogEnd };

enum Damage {
  NoDamage,
  TagNotClosed,   // "<NAME:" not followed by LENGTH and '>'
  LengthPastEnd,  // the field's data would run past the end of the file
  NoEndOfRecord,  // the file ends inside a record
};

struct Item {
  ItemKind kind = LogEnd;
  // FieldItem: the tag's '<'; RecordEnd: the "<EOR>"; DamagedRecord: the
  // bad tag, or the record's first field when the file ends inside it.
  std::size_t offset = 0;
  // FieldItem only.
  const char* name = nullptr;
  std::size_t name_length = 0;
  std::size_t length_offset = 0;  // the LENGTH digits
  std::size_t length_digits = 0;
  std::size_t data_offset = 0;
  std::size_t data_length = 0;
  Damage damage = NoDamage;  // DamagedRecord only
};

// The reader's place in the log. Everything before an "<EOH>" that comes
// before the first "<EOR>" is the header; records hold at least one field.
struct Reader {
  const char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  bool header_possible = true;  // no "<EOR>" or "<EOH>" seen yet
  bool in_record = false;       // a field seen since the last boundary
  std::size_t record_start = 0;
};

void Start(Reader& reader, const char* bytes, std::size_t size);

// The next item; LogEnd at the end and on every call after it.
Item Next(Reader& reader);

// True when the field's name is `upper` (given in capitals), in any case.
bool NameIs(const Item& field, const char* upper);

// True when the bytes are an ADX (XML) file rather than ADI.
bool IsAdx(const char* bytes, std::size_t size);

}  // namespace adif
