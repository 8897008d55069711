#include "tools/calllist/makelist.h"

#include <unordered_map>

#include "labrix/callrule.h"
#include "tools/calllist/listcall.h"

namespace calllist {
namespace {

struct Value {
  const char* data = nullptr;
  std::size_t length = 0;
};

// The fields of the record being read that matter here (the first of each
// name), and where its QSL_SENT and QSL_SDATE fields stand.
struct Contact {
  Value call, qsl_via, qsl_sent, qsl_sent_via, qso_date, band, mode;
  bool has_sent = false, has_sdate = false;
  std::vector<Edit> edits;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

std::string Trimmed(const Value& v) {
  std::size_t begin = 0, end = v.length;
  while (begin < end && IsBlank(v.data[begin])) ++begin;
  while (end > begin && IsBlank(v.data[end - 1])) --end;
  return std::string(v.data + begin, end - begin);
}

// A one-letter enumeration value in capitals, or 0.
char Letter(const Value& v) {
  const std::string t = Trimmed(v);
  return t.size() == 1 ? Upper(t[0]) : '\0';
}

bool IsDate(const std::string& t) {
  if (t.size() != 8) return false;
  for (char c : t) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// A text for a field of the line: no line end, end of file or '$' in it.
std::string Clean(const Value& v) {
  std::string t = Trimmed(v);
  for (char& c : t) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '$') c = ' ';
  }
  return t;
}

std::string LineDate(const Value& v) {
  const std::string t = Trimmed(v);
  if (!IsDate(t)) return Clean(v);
  return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
}

bool Chosen(const Contact& c, const Choice& choice) {
  const char sent = Letter(c.qsl_sent);
  if (!choice.all && sent != 'R' && sent != 'Q') return false;
  if (!choice.since.empty()) {
    const std::string date = Trimmed(c.qso_date);
    if (!IsDate(date) || date < choice.since) return false;
  }
  if (!choice.via.empty()) {
    const char via = Letter(c.qsl_sent_via);
    if (via == '\0' || choice.via.find(via) == std::string::npos) return false;
  }
  return true;
}

void Keep(Value& slot, const char* log, const adif::Item& field) {
  if (slot.data == nullptr) slot = {log + field.data_offset, field.data_length};
}

void Note(Contact& c, const char* log, const adif::Item& f, bool mark) {
  if (adif::NameIs(f, "CALL")) Keep(c.call, log, f);
  else if (adif::NameIs(f, "QSL_VIA")) Keep(c.qsl_via, log, f);
  else if (adif::NameIs(f, "QSL_SENT_VIA")) Keep(c.qsl_sent_via, log, f);
  else if (adif::NameIs(f, "QSO_DATE")) Keep(c.qso_date, log, f);
  else if (adif::NameIs(f, "BAND")) Keep(c.band, log, f);
  else if (adif::NameIs(f, "MODE")) Keep(c.mode, log, f);
  else if (adif::NameIs(f, "QSL_SENT")) {
    Keep(c.qsl_sent, log, f);
    c.has_sent = true;
    if (mark) {
      c.edits.push_back({f.length_offset, f.length_digits, SentLength});
      c.edits.push_back({f.data_offset, f.data_length, SentData});
    }
  } else if (adif::NameIs(f, "QSL_SDATE")) {
    c.has_sdate = true;
    if (mark) {
      c.edits.push_back({f.length_offset, f.length_digits, SdateLength});
      c.edits.push_back({f.data_offset, f.data_length, SdateData});
    }
  }
}

void Mark(const Contact& c, std::size_t eor, ListResult& result) {
  result.edits.insert(result.edits.end(), c.edits.begin(), c.edits.end());
  if (!c.has_sent) result.edits.push_back({eor, 0, AddSent});
  if (!c.has_sdate) result.edits.push_back({eor, 0, AddSdate});
  ++result.marked;
}

struct Maker {
  const Choice& choice;
  ListResult& result;
  // Station looked up -> its line number.
  std::unordered_map<std::string, std::size_t> lines;
  std::string written, station;

  // The line number that covers the contact (0 for none).
  std::size_t Take(const Contact& c) {
    const std::size_t number = result.written + 1;
    CallVerdict verdict = ListCall(c.qsl_via.data, c.qsl_via.length, number, written, station);
    if (verdict != CallUsable) verdict = ListCall(c.call.data, c.call.length, number, written, station);
    if (verdict == NoCall) {
      ++result.no_call;
      return 0;
    }
    if (verdict == CannotHold) {
      ++result.cannot_hold;
      return 0;
    }
    const auto [at, added] = lines.try_emplace(station, number);
    if (!added) {
      ++result.repeats;
      return at->second;
    }
    result.written = number;
    result.list += std::to_string(number) + "$" + written + "$" + LineDate(c.qso_date) + "$" + Clean(c.band) +
                   "$" + Clean(c.mode) + "$\r\n";
    return number;
  }

  void Record(const Contact& c, std::size_t eor) {
    ++result.read;
    if (!Chosen(c, choice)) {
      ++result.not_chosen;
      return;
    }
    ++result.chosen;
    const std::size_t line = Take(c);
    // The label program reads no line past its table's last entry: the
    // contacts of those lines are not marked, so that a later run takes them.
    if (choice.mark && line != 0 && line <= static_cast<std::size_t>(labrix::MaxCalls)) Mark(c, eor, result);
  }
};

}  // namespace

const char* DamageText(adif::Damage damage) {
  switch (damage) {
    case adif::TagNotClosed: return "a field tag is not closed by '>'";
    case adif::LengthPastEnd: return "a field's length runs past the end of the file";
    case adif::NoEndOfRecord: return "the file ends before the record's <EOR>";
    case adif::NoDamage: break;
  }
  return "";
}

void MakeList(const char* log, std::size_t size, const Choice& choice, ListResult& result) {
  result = ListResult{};
  Maker maker{choice, result, {}, {}, {}};
  adif::Reader reader;
  adif::Start(reader, log, size);
  Contact contact;
  for (;;) {
    const adif::Item item = adif::Next(reader);
    switch (item.kind) {
      case adif::FieldItem:
        Note(contact, log, item, choice.mark);
        continue;
      case adif::RecordEnd:
        maker.Record(contact, item.offset);
        break;
      case adif::DamagedRecord:
        ++result.read;
        ++result.damaged;
        result.damage.push_back({result.read, item.offset, item.damage});
        break;
      case adif::HeaderEnd:
        break;
      case adif::LogEnd:
        return;
    }
    contact = Contact{};
  }
}

}  // namespace calllist
