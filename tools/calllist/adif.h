// Reading a log in ADIF's ADI form, one item at a time, straight from the
// bytes of the whole file: fields, record ends, the header's end, broken
// tags (text, as everything that is not a field), and damaged records, each
// with its byte offset so that a record can be rewritten in place.
#pragma once

#include <cstddef>

namespace adif {

enum ItemKind { FieldItem, RecordEnd, HeaderEnd, BrokenTag, DamagedRecord, LogEnd };

// Why a record is skipped.
enum Damage {
  NoDamage,
  LengthPastEnd,   // the field's data would run past the end of the file
  SwallowsRecord,  // the field's data holds the record's <EOR> and a field tag after it
  NoEndOfRecord,   // the file ends inside a record
};

// Why a tag with a ':' is no field tag.
enum Flaw {
  NoFlaw,
  NotClosed,  // a '<', a line end or the end of the file comes before its '>'
  NoName,     // nothing before the ':'
  BadName,    // the name holds a blank or a character a name cannot hold
  BadLength,  // the length is not a number
  BadType,    // the type indicator is not one word
};

struct Item {
  ItemKind kind = LogEnd;
  // FieldItem and BrokenTag: the tag's '<'; RecordEnd: the "<EOR>";
  // HeaderEnd: the "<EOH>"; DamagedRecord: the field at fault, or the
  // record's first item when the file ends inside it.
  std::size_t offset = 0;
  // The tag's bytes from `offset` (its '>' included where it has one), for
  // messages: FieldItem, BrokenTag, and DamagedRecord at a field.
  std::size_t tag_length = 0;
  // FieldItem only.
  const char* name = nullptr;
  std::size_t name_length = 0;
  std::size_t length_offset = 0;  // the LENGTH digits
  std::size_t length_digits = 0;
  std::size_t data_offset = 0;
  std::size_t data_length = 0;
  Damage damage = NoDamage;  // DamagedRecord only
  Flaw flaw = NoFlaw;        // BrokenTag only
};

// The reader's place in the log. Everything before an "<EOH>" that comes
// before the first "<EOR>" is the header; a record holds at least one field
// or broken tag.
struct Reader {
  const char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  bool header_possible = true;  // no "<EOR>" or "<EOH>" seen yet
  bool in_record = false;       // a field or broken tag seen since the last boundary
  std::size_t record_start = 0;
};

void Start(Reader& reader, const char* bytes, std::size_t size);

// The next item; LogEnd at the end and on every call after it.
Item Next(Reader& reader);

// True when the field's name is `upper` (given in capitals), in any case.
bool NameIs(const Item& field, const char* upper);

// True for a byte a field name or a type indicator is made of: printable
// ASCII but for the characters that delimit tags.
bool IsNameByte(char b);

// True when the bytes are an ADX (XML) file rather than ADI.
bool IsAdx(const char* bytes, std::size_t size);

}  // namespace adif
