// The ADI reader on any bytes: its items must be the ones a plain reading
// of the tag rules gives, and a log marked sent must read back as the same
// records with only QSL_SENT and QSL_SDATE changed.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/calllist/adif.h"
#include "tools/calllist/makelist.h"
#include "tools/calllist/marksent.h"

namespace {

struct Got {
  adif::ItemKind kind;
  std::size_t offset;
  std::string name, data;
  std::size_t length_offset = 0, length_digits = 0;
  adif::Damage damage = adif::NoDamage;
  bool operator==(const Got&) const = default;
};

Got Mark(adif::ItemKind kind, std::size_t offset) { return {kind, offset, {}, {}, 0, 0, adif::NoDamage}; }

std::string Show(const Got& g) {
  return std::to_string(g.kind) + "@" + std::to_string(g.offset) + " " + fuzz::Escape(g.name) + "=" +
         fuzz::Escape(g.data) + " len@" + std::to_string(g.length_offset) + "+" + std::to_string(g.length_digits) +
         " damage " + std::to_string(g.damage);
}

std::vector<Got> Real(const std::string& s) {
  std::vector<Got> items;
  adif::Reader reader;
  adif::Start(reader, s.data(), s.size());
  for (;;) {
    const adif::Item it = adif::Next(reader);
    if (it.kind == adif::LogEnd) return items;
    Got g{it.kind, it.offset, {}, {}, 0, 0, it.damage};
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

// The rules, read plainly: a '<' with a name and '>' is <EOR>, <EOH> or
// text; a '<' with a name and ':' must go on with digits, an optional
// ":TYPE" and '>', else the record is damaged and skipped to the next
// <EOR> (or, before any <EOR> or <EOH>, to an <EOH>, which ends the
// header). The header is what comes before the first <EOH> if no <EOR>
// came first; a record holds at least one field.
std::vector<Got> Reference(const std::string& s) {
  const std::string up = Upper(s);
  std::vector<Got> items;
  bool header_possible = true, in_record = false;
  std::size_t record_start = 0;
  std::size_t i = 0;
  while ((i = s.find('<', i)) != std::string::npos) {
    std::size_t j = i + 1;
    while (j < s.size() && NameChar(s[j])) ++j;
    const std::string name = s.substr(i + 1, j - i - 1);
    if (name.empty() || j == s.size() || (s[j] != '>' && s[j] != ':')) {
      ++i;
      continue;
    }
    if (s[j] == '>') {
      const std::string n = Upper(name);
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
      i = j + 1;
      continue;
    }
    std::size_t k = j + 1;
    while (k < s.size() && Digit(s[k])) ++k;
    const std::string digits = s.substr(j + 1, k - j - 1);
    bool ok = !digits.empty() && k < s.size();
    if (ok && s[k] == ':') {
      ++k;
      while (k < s.size() && NameChar(s[k])) ++k;
      ok = k < s.size();
    }
    ok = ok && s[k] == '>';
    if (!ok) {
      in_record = false;
      const std::size_t eor = up.find("<EOR>", i + 1);
      const std::size_t eoh = header_possible ? up.find("<EOH>", i + 1) : std::string::npos;
      if (eoh < eor) {
        items.push_back(Mark(adif::HeaderEnd, eoh));
        i = eoh + 5;
      } else {
        items.push_back({adif::DamagedRecord, i, {}, {}, 0, 0, adif::TagNotClosed});
        i = eor == std::string::npos ? s.size() : eor + 5;
      }
      header_possible = false;
      continue;
    }
    const std::size_t data = k + 1;
    std::string value = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (value.size() > 18 || (value.empty() ? 0 : std::stoull(value)) > s.size() - data) {
      items.push_back({adif::DamagedRecord, i, {}, {}, 0, 0, adif::LengthPastEnd});
      return items;
    }
    const std::size_t length = value.empty() ? 0 : std::stoull(value);
    if (!in_record) record_start = i;
    in_record = true;
    items.push_back({adif::FieldItem, i, name, s.substr(data, length), j + 1, digits.size(), adif::NoDamage});
    i = data + length;
  }
  if (in_record) items.push_back({adif::DamagedRecord, record_start, {}, {}, 0, 0, adif::NoEndOfRecord});
  return items;
}

// The records of a log: each its fields other than QSL_SENT and QSL_SDATE,
// and the values of those two (the first of each).
struct Record {
  std::vector<std::pair<std::string, std::string>> kept;
  std::string sent, sdate;
  bool damaged;
};

std::vector<Record> Records(const std::vector<Got>& items) {
  std::vector<Record> records;
  Record r{{}, {}, {}, false};
  for (const Got& g : items) {
    if (g.kind == adif::FieldItem) {
      const std::string n = Upper(g.name);
      if (n == "QSL_SENT") {
        if (r.sent.empty()) r.sent = "=" + g.data;
      } else if (n == "QSL_SDATE") {
        if (r.sdate.empty()) r.sdate = "=" + g.data;
      } else {
        r.kept.push_back({g.name, g.data});
      }
      continue;
    }
    r.damaged = g.kind == adif::DamagedRecord;
    if (g.kind != adif::HeaderEnd) records.push_back(r);
    r = Record{{}, {}, {}, false};
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  const std::vector<Got> real = Real(s);
  const std::vector<Got> ref = Reference(s);
  for (std::size_t n = 0; n < real.size() || n < ref.size(); ++n) {
    FUZZ_CHECK(n < real.size() && n < ref.size() && real[n] == ref[n],
               "item " + std::to_string(n) + ": got " + (n < real.size() ? Show(real[n]) : "nothing") +
                   "\nwant " + (n < ref.size() ? Show(ref[n]) : "nothing"));
  }

  calllist::Choice choice;
  choice.all = size > 0 && data[0] & 1;
  choice.mark = true;
  calllist::ListResult result;
  calllist::MakeList(s.data(), s.size(), choice, result);
  const std::vector<Record> before = Records(real);
  FUZZ_CHECK(result.read == before.size());
  const std::string marked = calllist::MarkedLog(s.data(), s.size(), result.edits, "20240102");
  const std::vector<Record> after = Records(Real(marked));
  FUZZ_CHECK(after.size() == before.size(), std::to_string(after.size()) + " records after marking");
  std::size_t changed = 0;
  for (std::size_t n = 0; n < before.size(); ++n) {
    FUZZ_CHECK(after[n].kept == before[n].kept && after[n].damaged == before[n].damaged,
               "record " + std::to_string(n));
    if (after[n].sent == before[n].sent && after[n].sdate == before[n].sdate) continue;
    FUZZ_CHECK(after[n].sent == "=Y" && after[n].sdate == "=20240102", "record " + std::to_string(n));
    ++changed;
  }
  FUZZ_CHECK(changed <= result.marked && result.marked <= result.written + result.repeats);
  return 0;
}
