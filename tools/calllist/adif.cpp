#include "tools/calllist/adif.h"

#include <cstring>

#include "dos/ascii.h"

namespace adif {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// What ends a tag's bytes: its '>', or what no tag holds.
bool EndsTag(char c) { return c == '<' || c == '>' || c == '\r' || c == '\n'; }

bool SameUpper(const char* s, std::size_t n, const char* upper) {
  for (std::size_t i = 0; i < n; ++i) {
    if (upper[i] == '\0' || ascii::Upper(s[i]) != upper[i]) return false;
  }
  return upper[n] == '\0';
}

enum TagKind { NotATag, EorTag, EohTag, FieldTag, BrokenField };

struct Tag {
  TagKind kind = NotATag;
  std::size_t end = 0;  // just after its '>'; for a broken tag, where its bytes end
  std::size_t name_length = 0;
  std::size_t length_offset = 0;
  std::size_t length_digits = 0;
  std::size_t length = 0;  // saturates above the file's size
  Flaw flaw = NoFlaw;
};

Tag Broken(Tag t, Flaw flaw) {
  t.kind = BrokenField;
  t.flaw = flaw;
  return t;
}

// The tag whose '<' is at `at`. "<NAME>" is a mark or markup; a '<' whose
// bytes hold no ':' is text. One with a ':' is a field tag when it reads
// NAME:LENGTH or NAME:LENGTH:TYPE and ends in '>'; otherwise it is broken.
Tag ReadTag(const Reader& r, std::size_t at) {
  Tag t;
  const char* b = r.bytes;
  std::size_t i = at + 1;
  while (i < r.size && IsNameByte(b[i])) ++i;
  t.name_length = i - at - 1;
  if (i < r.size && b[i] == '>' && t.name_length > 0) {
    if (SameUpper(b + at + 1, t.name_length, "EOR")) t.kind = EorTag;
    if (SameUpper(b + at + 1, t.name_length, "EOH")) t.kind = EohTag;
    t.end = i + 1;
    return t;
  }
  std::size_t colon = i;
  while (colon < r.size && b[colon] != ':' && !EndsTag(b[colon])) ++colon;
  if (colon == r.size || b[colon] != ':') return t;
  std::size_t close = colon;
  while (close < r.size && !EndsTag(b[close])) ++close;
  t.end = close;
  if (close == r.size || b[close] != '>') return Broken(t, NotClosed);
  t.end = close + 1;
  if (colon == at + 1) return Broken(t, NoName);
  if (colon != i) return Broken(t, BadName);
  t.length_offset = i = colon + 1;
  while (ascii::IsDigit(b[i])) {
    const std::size_t digit = static_cast<std::size_t>(b[i] - '0');
    t.length = t.length > r.size ? t.length : t.length * 10 + digit;
    ++i;
  }
  t.length_digits = i - t.length_offset;
  if (t.length_digits == 0 || (b[i] != ':' && b[i] != '>')) return Broken(t, BadLength);
  if (b[i] == ':') {
    ++i;
    while (IsNameByte(b[i])) ++i;
    if (b[i] != '>') return Broken(t, BadType);
  }
  t.kind = FieldTag;
  return t;
}

bool IsMark(const Reader& r, std::size_t at, const char* upper) {
  return r.size - at >= 5 && r.bytes[at] == '<' && r.bytes[at + 4] == '>' && SameUpper(r.bytes + at + 1, 3, upper);
}

Item Damaged(Damage damage, std::size_t offset, std::size_t tag_length) {
  Item item;
  item.kind = DamagedRecord;
  item.damage = damage;
  item.offset = offset;
  item.tag_length = tag_length;
  return item;
}

Item Boundary(ItemKind kind, std::size_t offset) {
  Item item;
  item.kind = kind;
  item.offset = offset;
  return item;
}

// After a field at `at` that cannot be read the record is skipped up to the
// next "<EOR>" (or, while a header may still end, an "<EOH>" ends the
// damaged header).
Item SkipDamaged(Reader& r, std::size_t at, Damage damage, std::size_t tag_length) {
  r.in_record = false;
  for (std::size_t k = at + 1; k < r.size; ++k) {
    const void* lt = std::memchr(r.bytes + k, '<', r.size - k);
    if (lt == nullptr) break;
    k = static_cast<std::size_t>(static_cast<const char*>(lt) - r.bytes);
    if (IsMark(r, k, "EOR")) {
      r.pos = k + 5;
      r.header_possible = false;
      return Damaged(damage, at, tag_length);
    }
    if (r.header_possible && IsMark(r, k, "EOH")) {
      r.pos = k + 5;
      r.header_possible = false;
      return Boundary(HeaderEnd, k);
    }
  }
  r.pos = r.size;
  return Damaged(damage, at, tag_length);
}

// The "<EOR>" inside a field's data after which, still inside it, a field
// tag begins: a length that took in the end of its record and the next
// record's fields, whether its CALL comes first or later. kNone when the
// data holds no such pair, as a comment that merely mentions "<EOR>" does
// not.
std::size_t SwallowedEor(const Reader& r, std::size_t data, std::size_t length) {
  const std::size_t end = data + length;
  std::size_t eor = kNone;
  for (std::size_t k = data; k < end; ++k) {
    const void* lt = std::memchr(r.bytes + k, '<', end - k);
    if (lt == nullptr) break;
    k = static_cast<std::size_t>(static_cast<const char*>(lt) - r.bytes);
    if (eor == kNone) {
      if (end - k >= 5 && IsMark(r, k, "EOR")) eor = k;
      continue;
    }
    if (ReadTag(r, k).kind == FieldTag) return eor;
  }
  return kNone;
}

void Open(Reader& r, std::size_t at) {
  if (r.in_record) return;
  r.in_record = true;
  r.record_start = at;
}

}  // namespace

bool IsNameByte(char b) {
  const unsigned char c = static_cast<unsigned char>(b);
  return c > 0x20 && c < 0x7F && c != '<' && c != '>' && c != ':' && c != ',' && c != '{' && c != '}';
}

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
      case BrokenField: {
        Open(r, at);
        r.pos = t.end;
        Item broken;
        broken.kind = BrokenTag;
        broken.offset = at;
        broken.tag_length = t.end - at;
        broken.flaw = t.flaw;
        return broken;
      }
      case FieldTag:
        break;
    }
    const std::size_t tag_length = t.end - at;
    if (t.length > r.size - t.end) return SkipDamaged(r, at, LengthPastEnd, tag_length);
    const std::size_t eor = SwallowedEor(r, t.end, t.length);
    if (eor != kNone) {
      r.pos = eor + 5;
      r.in_record = false;
      r.header_possible = false;
      return Damaged(SwallowsRecord, at, tag_length);
    }
    Open(r, at);
    Item field;
    field.kind = FieldItem;
    field.offset = at;
    field.tag_length = tag_length;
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
    return Damaged(NoEndOfRecord, r.record_start, 0);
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
