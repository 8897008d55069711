// The ADI reader on any bytes: its items must be the ones a plain reading
// of the tag rules gives, and a log marked sent must read back as the same
// records with only QSL_SENT and QSL_SDATE changed.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/calllist/adif.h"
#include "tools/calllist/labels.h"
#include "tools/calllist/makelist.h"
#include "tools/calllist/marksent.h"

namespace {

struct Got {
  adif::ItemKind kind;
  std::size_t offset;
  std::string name, data;
  std::size_t length_offset = 0, length_digits = 0;
  adif::Damage damage = adif::NoDamage;
  std::size_t tag_length = 0;
  adif::Flaw flaw = adif::NoFlaw;
  bool operator==(const Got&) const = default;
};

Got Mark(adif::ItemKind kind, std::size_t offset) {
  return {kind, offset, {}, {}, 0, 0, adif::NoDamage, 0, adif::NoFlaw};
}

Got Damaged(adif::Damage damage, std::size_t offset, std::size_t tag_length) {
  Got g = Mark(adif::DamagedRecord, offset);
  g.damage = damage;
  g.tag_length = tag_length;
  return g;
}

std::string Show(const Got& g) {
  return std::to_string(g.kind) + "@" + std::to_string(g.offset) + "+" + std::to_string(g.tag_length) + " " +
         fuzz::Escape(g.name) + "=" + fuzz::Escape(g.data) + " len@" + std::to_string(g.length_offset) + "+" +
         std::to_string(g.length_digits) + " damage " + std::to_string(g.damage) + " flaw " + std::to_string(g.flaw);
}

std::vector<Got> Real(const std::string& s) {
  std::vector<Got> items;
  adif::Reader reader;
  adif::Start(reader, s.data(), s.size());
  for (;;) {
    const adif::Item it = adif::Next(reader);
    if (it.kind == adif::LogEnd) return items;
    Got g{it.kind, it.offset, {}, {}, 0, 0, it.damage, it.tag_length, it.flaw};
    if (it.kind == adif::FieldItem) {
      g.name.assign(it.name, it.name_length);
      g.data = s.substr(it.data_offset, it.data_length);
      g.length_offset = it.length_offset;
      g.length_digits = it.length_digits;
    }
    items.push_back(g);
    FUZZ_CHECK(items.size() <= s.size() + 1, "more items than bytes");
  }
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

bool NameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u > ' ' && u < 127 && std::string(",:<>{}").find(c) == std::string::npos;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

bool AllNameChars(const std::string& s) {
  for (char c : s) {
    if (!NameChar(c)) return false;
  }
  return true;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!Digit(c)) return false;
  }
  return true;
}

// A tag read plainly. Its bytes run from the '<' up to the first '<', '>',
// CR or LF. Closed by '>' and a name alone: a mark, or markup. Without a
// ':': text. With one: NAME:LENGTH[:TYPE] closed by '>' is a field tag,
// anything else a broken tag.
struct RefTag {
  enum { Text, Mark, Field, Broken } kind = Text;
  std::string inner;    // between '<' and where its bytes stop
  std::size_t end = 0;  // after its '>', or where a broken one stops
  std::string name, digits;
  adif::Flaw flaw = adif::NoFlaw;
};

RefTag ReadRefTag(const std::string& s, std::size_t i) {
  RefTag t;
  const std::size_t stop = s.find_first_of("<>\r\n", i + 1);
  t.inner = s.substr(i + 1, stop == std::string::npos ? std::string::npos : stop - i - 1);
  const bool closed = stop != std::string::npos && s[stop] == '>';
  if (closed && !t.inner.empty() && AllNameChars(t.inner)) {
    t.kind = RefTag::Mark;
    t.end = stop + 1;
    return t;
  }
  const std::size_t colon = t.inner.find(':');
  if (colon == std::string::npos) return t;
  t.kind = RefTag::Broken;
  t.end = closed ? stop + 1 : (stop == std::string::npos ? s.size() : stop);
  t.name = t.inner.substr(0, colon);
  const std::string rest = t.inner.substr(colon + 1);
  const std::size_t second = rest.find(':');
  t.digits = rest.substr(0, second);
  if (!closed)
    t.flaw = adif::NotClosed;
  else if (t.name.empty())
    t.flaw = adif::NoName;
  else if (!AllNameChars(t.name))
    t.flaw = adif::BadName;
  else if (!AllDigits(t.digits))
    t.flaw = adif::BadLength;
  else if (second != std::string::npos && !AllNameChars(rest.substr(second + 1)))
    t.flaw = adif::BadType;
  else
    t.kind = RefTag::Field;
  return t;
}

// The rules, read plainly: text that is no tag is passed over; <EOR> ends a
// record, the first <EOH> before any <EOR> the header; a broken tag is text
// (reported) and, like a field, opens a record. A field whose length runs
// past the end of the file damages its record, which is skipped to the next
// <EOR> (or, before any <EOR> or <EOH>, to an <EOH>, which ends the header);
// one whose data holds an <EOR> with a field tag after it damages its
// record, which ends at that <EOR>. A record holds at least one field or
// broken tag.
// `overlong` tells whether some field's length reached past its record.
std::vector<Got> Reference(const std::string& s, bool& overlong) {
  const std::string up = Upper(s);
  std::vector<Got> items;
  bool header_possible = true, in_record = false;
  std::size_t record_start = 0;
  std::size_t i = 0;
  overlong = false;
  auto open = [&](std::size_t at) {
    if (!in_record) record_start = at;
    in_record = true;
  };
  while ((i = s.find('<', i)) != std::string::npos) {
    const RefTag t = ReadRefTag(s, i);
    if (t.kind == RefTag::Text) {
      ++i;
      continue;
    }
    if (t.kind == RefTag::Mark) {
      const std::string n = Upper(t.inner);
      if (n == "EOR") {
        header_possible = false;
        if (in_record) items.push_back(Mark(adif::RecordEnd, i));
        in_record = false;
      } else if (n == "EOH" && header_possible) {
        header_possible = false;
        in_record = false;
        items.push_back(Mark(adif::HeaderEnd, i));
      } else if (n != "EOH") {
        ++i;
        continue;
      }
      i = t.end;
      continue;
    }
    if (t.kind == RefTag::Broken) {
      open(i);
      Got g = Mark(adif::BrokenTag, i);
      g.tag_length = t.end - i;
      g.flaw = t.flaw;
      items.push_back(g);
      i = t.end;
      continue;
    }
    const std::size_t data = t.end;
    const std::string value = t.digits.substr(std::min(t.digits.find_first_not_of('0'), t.digits.size()));
    if (value.size() > 18 || (value.empty() ? 0 : std::stoull(value)) > s.size() - data) {
      overlong = true;
      in_record = false;
      const std::size_t eor = up.find("<EOR>", i + 1);
      const std::size_t eoh = header_possible ? up.find("<EOH>", i + 1) : std::string::npos;
      if (eoh < eor) {
        items.push_back(Mark(adif::HeaderEnd, eoh));
        i = eoh + 5;
      } else {
        items.push_back(Damaged(adif::LengthPastEnd, i, t.end - i));
        i = eor == std::string::npos ? s.size() : eor + 5;
      }
      header_possible = false;
      continue;
    }
    const std::size_t length = value.empty() ? 0 : std::stoull(value);
    const std::string held = up.substr(data, length);
    const std::size_t eor = held.find("<EOR>");
    bool swallows = false;
    for (std::size_t k = eor == std::string::npos ? held.size() : held.find('<', eor + 5); k < held.size();
         k = held.find('<', k + 1)) {
      const RefTag next = ReadRefTag(s, data + k);
      if (next.kind == RefTag::Field) swallows = true;
      if (swallows) break;
    }
    if (swallows) {
      overlong = true;
      items.push_back(Damaged(adif::SwallowsRecord, i, t.end - i));
      in_record = false;
      header_possible = false;
      i = data + eor + 5;
      continue;
    }
    open(i);
    Got g{adif::FieldItem, i,         t.name,      s.substr(data, length), i + 1 + t.name.size() + 1, t.digits.size(),
          adif::NoDamage,  t.end - i, adif::NoFlaw};
    items.push_back(g);
    i = data + length;
  }
  if (in_record) items.push_back(Damaged(adif::NoEndOfRecord, record_start, 0));
  return items;
}

// The records of a log: each its fields other than QSL_SENT, QSL_SDATE and
// QSL_SENT_VIA, and the values of those three (the first of each).
struct Record {
  std::vector<std::pair<std::string, std::string>> kept;
  std::string sent, sdate, via;
  bool damaged;
};

std::vector<Record> Records(const std::vector<Got>& items) {
  std::vector<Record> records;
  Record r{{}, {}, {}, {}, false};
  for (const Got& g : items) {
    if (g.kind == adif::BrokenTag) continue;
    if (g.kind == adif::FieldItem) {
      const std::string n = Upper(g.name);
      if (n == "QSL_SENT") {
        if (r.sent.empty()) r.sent = "=" + g.data;
      } else if (n == "QSL_SDATE") {
        if (r.sdate.empty()) r.sdate = "=" + g.data;
      } else if (n == "QSL_SENT_VIA") {
        if (r.via.empty()) r.via = "=" + g.data;
      } else {
        r.kept.push_back({g.name, g.data});
      }
      continue;
    }
    r.damaged = g.kind == adif::DamagedRecord;
    if (g.kind != adif::HeaderEnd) records.push_back(r);
    r = Record{{}, {}, {}, {}, false};
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  const std::vector<Got> real = Real(s);
  bool overlong = false;
  const std::vector<Got> ref = Reference(s, overlong);
  for (std::size_t n = 0; n < real.size() || n < ref.size(); ++n) {
    FUZZ_CHECK(n < real.size() && n < ref.size() && real[n] == ref[n],
               "item " + std::to_string(n) + ": got " + (n < real.size() ? Show(real[n]) : "nothing") + "\nwant " +
                   (n < ref.size() ? Show(ref[n]) : "nothing"));
  }

  calllist::Choice choice;
  choice.all = size > 0 && data[0] & 1;
  choice.mark = true;
  calllist::ListResult result;
  calllist::MakeList(s.data(), s.size(), choice, result);
  const std::vector<Record> before = Records(real);
  FUZZ_CHECK(result.read == before.size());
  for (const calllist::LogNote& note : result.notes) FUZZ_CHECK(!calllist::NoteText(s.data(), note).empty());

  // Every station labelled and printed: every chosen contact with a line is
  // marked, or counted as sent before.
  calllist::PartLabels labelled;
  for (const calllist::Station& station : result.stations) labelled.calls[station.heading].printed = true;
  const std::vector<const calllist::PartLabels*> parts(result.parts == 0 ? 1 : result.parts, &labelled);
  calllist::Marking marking;
  calllist::MarkLabelled(result, parts, 0, marking);
  FUZZ_CHECK(marking.marked + marking.already_sent == result.contacts.size());
  const std::string marked = calllist::MarkedLog(s.data(), s.size(), marking.edits, "20240102");
  // A length that reached past its record reaches bytes that marking the
  // records after it changes (the log grows, a date gets longer), and may
  // then read otherwise: such a log is not compared.
  if (overlong) return 0;
  const std::vector<Record> after = Records(Real(marked));
  FUZZ_CHECK(after.size() == before.size(), std::to_string(after.size()) + " records after marking");
  std::size_t changed = 0;
  for (std::size_t n = 0; n < before.size(); ++n) {
    FUZZ_CHECK(after[n].kept == before[n].kept && after[n].damaged == before[n].damaged, "record " + std::to_string(n));
    if (after[n].sent == before[n].sent && after[n].sdate == before[n].sdate && after[n].via == before[n].via) continue;
    FUZZ_CHECK(after[n].sent == "=Y" && after[n].sdate == "=20240102" && after[n].via == "=D",
               "record " + std::to_string(n));
    ++changed;
  }
  FUZZ_CHECK(changed <= marking.marked);
  return 0;
}
