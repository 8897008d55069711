#include "tools/calllist/adif.h"

#include <cstring>

namespace adif {
namespace {

// Bytes a field name (and a type indicator) is made of: printable ASCII but
// for the characters that delimit tags.
bool IsNameByte(unsigned char c) {
  return c > 0x20 && c < 0x7F && c != '<' && c != '>' && c != ':' && c != ',' && c != '{' && c != '}';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

bool SameUpper(const char* s, std::size_t n, const char* upper) {
  for (std::size_t i = 0; i < n; ++i) {
    if (upper[i] == '\0' || Upper(s[i]) != upper[i]) return false;
  }
  return upper[n] == '\0';
}

enum TagKind { NotATag, EorTag, EohTag, FieldTag, BadTag };

struct Tag {
  TagKind kind = NotATag;
  std::size_t end = 0;  // just after its '>'
  std::size_t name_length = 0;
  std::size_t length_offset = 0;
  std::size_t length_digits = 0;
  std::size_t length = 0;  // saturates above the file's size
};

// The tag whose '<' is at `at`. A '<' that is not followed by a name and
// then '>' or ':' is text; once "<NAME:" is seen it must end as a field tag.
Tag ReadTag(const Reader& r, std::size_t at) {
  Tag t;
  std::size_t i = at + 1;
  while (i < r.size && IsNameByte(static_cast<unsigned char>(r.bytes[i]))) ++i;
  t.name_length = i - at - 1;
  if (t.name_length == 0 || i == r.size) return t;
  const char* name = r.bytes + at + 1;
  if (r.bytes[i] == '>') {
    if (SameUpper(name, t.name_length, "EOR")) t.kind = EorTag;
    if (SameUpper(name, t.name_length, "EOH")) t.kind = EohTag;
    t.end = i + 1;
    return t;
  }
  if (r.bytes[i] != ':') return t;
  t.kind = BadTag;
  t.length_offset = ++i;
  while (i < r.size && IsDigit(r.bytes[i])) {
    const std::size_t digit = static_cast<std::size_t>(r.bytes[i] - '0');
    t.length = t.length > r.size ? t.length : t.length * 10 + digit;
    ++i;
  }
  t.length_digits = i - t.length_offset;
  if (t.length_digits == 0 || i == r.size) return t;
  if (r.bytes[i] == ':') {
    ++i;
    while (i < r.size && IsNameByte(static_cast<unsigned char>(r.bytes[i]))) ++i;
    if (i == r.size) return t;
  }
  if (r.bytes[i] != '>') return t;
  t.kind = FieldTag;
  t.end = i + 1;
  return t;
}

bool IsMark(const Reader& r, std::size_t at, const char* upper) {
  return r.size - at >= 5 && r.bytes[at] == '<' && r.bytes[at + 4] == '>' && SameUpper(r.bytes + at + 1, 3, upper);
}

Item Damaged(Damage damage, std::size_t offset) {
  Item item;
  item.kind = DamagedRecord;
  item.damage = damage;
  item.offset = offset;
  return item;
}

Item Boundary(ItemKind kind, std::size_t offset) {
  Item item;
  item.kind = kind;
  item.offset = offset;
  return item;
}

// After a bad tag at `at` the record is skipped up to the next "<EOR>" (or,
// while a header may still end, an "<EOH>" ends the damaged header).
Item SkipDamaged(Reader& r, std::size_t at) {
  r.in_record = false;
  for (std::size_t k = at + 1; k < r.size; ++k) {
    const void* lt = std::memchr(r.bytes + k, '<', r.size - k);
    if (lt == nullptr) break;
    k = static_cast<std::size_t>(static_cast<const char*>(lt) - r.bytes);
    if (IsMark(r, k, "EOR")) {
      r.pos = k + 5;
      r.header_possible = false;
      return Damaged(TagNotClosed, at);
    }
    if (r.header_possible && IsMark(r, k, "EOH")) {
      r.pos = k + 5;
      r.header_possible = false;
      return Boundary(HeaderEnd, k);
    }
  }
  r.pos = r.size;
  return Damaged(TagNotClosed, at);
}

}  // namespace

void Start(Reader& reader, const char* bytes, std::size_t size) {
  reader = Reader{};
  reader.bytes = bytes;
  reader.size = size;
}

Item Next(Reader& r) {
  while (r.pos < r.size) {
    const void* lt = std::memchr(r.bytes + r.pos, '<', r.size - r.pos);
    if (lt == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lt) - r.bytes);
    const Tag t = ReadTag(r, at);
    switch (t.kind) {
      case NotATag:
        r.pos = at + 1;
        continue;
      case EohTag:
        r.pos = t.end;
        if (!r.header_possible) continue;
        r.header_possible = false;
        r.in_record = false;
        return Boundary(HeaderEnd, at);
      case EorTag:
        r.pos = t.end;
        r.header_possible = false;
        if (!r.in_record) continue;
        r.in_record = false;
        return Boundary(RecordEnd, at);
      case BadTag:
        return SkipDamaged(r, at);
      case FieldTag:
        break;
    }
    if (t.length > r.size - t.end) {
      r.pos = r.size;
      r.in_record = false;
      return Damaged(LengthPastEnd, at);
    }
    if (!r.in_record) {
      r.in_record = true;
      r.record_start = at;
    }
    Item field;
    field.kind = FieldItem;
    field.offset = at;
    field.name = r.bytes + at + 1;
    field.name_length = t.name_length;
    field.length_offset = t.length_offset;
    field.length_digits = t.length_digits;
    field.data_offset = t.end;
    field.data_length = t.length;
    r.pos = t.end + t.length;
    return field;
  }
  r.pos = r.size;
  if (r.in_record) {
    r.in_record = false;
    return Damaged(NoEndOfRecord, r.record_start);
  }
  return Item{};
}

bool NameIs(const Item& field, const char* upper) { return SameUpper(field.name, field.name_length, upper); }

bool IsAdx(const char* bytes, std::size_t size) {
  std::size_t i = 0;
  if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) i = 3;
  while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  const std::size_t left = size - i;
  return (left >= 5 && SameUpper(bytes + i, 5, "<?XML")) || (left >= 4 && SameUpper(bytes + i, 4, "<ADX"));
}

}  // namespace adif
