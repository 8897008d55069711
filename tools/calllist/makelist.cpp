#include "tools/calllist/makelist.h"

#include <cstring>
#include <unordered_map>

#include "dos/ascii.h"
#include "labrix/callrule.h"
#include "tools/calllist/listcall.h"

namespace calllist {
namespace {

struct Value {
  const char* data = nullptr;
  std::size_t length = 0;
};

// The fields of the record being read that matter here (the first of each
// name), and whether it has QSL_SENT and QSL_SDATE fields.
struct Contact {
  Value call, qsl_via, qsl_sent, qsl_sent_via, qso_date, band, mode;
  bool has_sent = false, has_sdate = false, has_via = false;
};

std::string Trimmed(const Value& v) { return std::string(ascii::TrimBlanks({v.data, v.length})); }

// A one-letter enumeration value in capitals, or 0.
char Letter(const Value& v) {
  const std::string t = Trimmed(v);
  return t.size() == 1 ? ascii::Upper(t[0]) : '\0';
}

bool IsDate(const std::string& t) {
  if (t.size() != 8) return false;
  for (char c : t) {
    if (!ascii::IsDigit(c)) return false;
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

// Whether QSL_SENT `sent` (a capital, or 0) is taken by the choice: I
// (ignore) never is.
bool SentTaken(char sent, const Choice& choice) {
  if (sent == 'I') return false;
  if (choice.all) return true;
  if (choice.unsent) return sent != 'Y';
  return sent == 'R' || sent == 'Q';
}

// Whether the contact matches --since and --via.
bool Matches(const Contact& c, const Choice& choice) {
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

// Notes the field; with `edits`, the edits that mark it sent go there.
void Note(Contact& c, const char* log, const adif::Item& f, std::vector<Edit>* edits) {
  if (adif::NameIs(f, "CALL"))
    Keep(c.call, log, f);
  else if (adif::NameIs(f, "QSL_VIA"))
    Keep(c.qsl_via, log, f);
  else if (adif::NameIs(f, "QSL_SENT_VIA")) {
    Keep(c.qsl_sent_via, log, f);
    c.has_via = true;
    if (edits) {
      edits->push_back({f.length_offset, f.length_digits, ViaLength});
      edits->push_back({f.data_offset, f.data_length, ViaData});
    }
  } else if (adif::NameIs(f, "QSO_DATE"))
    Keep(c.qso_date, log, f);
  else if (adif::NameIs(f, "BAND"))
    Keep(c.band, log, f);
  else if (adif::NameIs(f, "MODE"))
    Keep(c.mode, log, f);
  else if (adif::NameIs(f, "QSL_SENT")) {
    Keep(c.qsl_sent, log, f);
    c.has_sent = true;
    if (edits) {
      edits->push_back({f.length_offset, f.length_digits, SentLength});
      edits->push_back({f.data_offset, f.data_length, SentData});
    }
  } else if (adif::NameIs(f, "QSL_SDATE")) {
    c.has_sdate = true;
    if (edits) {
      edits->push_back({f.length_offset, f.length_digits, SdateLength});
      edits->push_back({f.data_offset, f.data_length, SdateData});
    }
  }
}

// The call the label program heads the line's block with.
std::string Heading(const std::string& line) {
  labrix::ListLine = dos::Text<40>(line.data(), line.size());
  labrix::CallEntry entry;
  labrix::TakeListLine(entry);
  return std::string(entry.FullCall.Data(), entry.FullCall.Length());
}

// A call as it is named on a line of its own: a byte outside printable
// ASCII (a tab, a line end, a terminal's control) shown as '?'.
std::string Shown(std::string call) {
  for (char& c : call) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return call;
}

struct Maker {
  const Choice& choice;
  ListResult& result;
  // Station looked up -> its place in result.stations.
  std::unordered_map<std::string, std::size_t> lines;
  // Calls the callbook cannot hold, named once each: -> its place in
  // result.stations.
  std::unordered_map<std::string, std::size_t> unheld;
  std::string written, station;
  bool to_manager = false;         // the last card's call is the manager's
  std::size_t edits_begin = 0;     // where the record's edits begin in result.edits
  std::size_t taken = kNoStation;  // the station of the last contact taken

  static constexpr std::size_t kPartSize = static_cast<std::size_t>(labrix::MaxCalls);

  // The part being filled, the one the next line goes to.
  std::size_t FillingPart() const { return result.lines / kPartSize + 1; }

  bool Listed(std::size_t part) const { return choice.part == 0 || part == choice.part; }

  // With the default choice, a contact that --unsent would have taken.
  bool UnsentElsewhere(char sent, const Contact& c) const {
    return !choice.all && !choice.unsent && sent != 'Y' && sent != 'I' && Matches(c, choice);
  }

  // The call a card goes to: the manager QSL_VIA names, else CALL.
  CallVerdict CardCall(const Contact& c, std::size_t number) {
    const CallVerdict manager = ManagerCall(c.qsl_via.data, c.qsl_via.length, number, written, station);
    to_manager = manager == CallUsable;
    if (to_manager) return manager;
    if (manager == CannotHold) ++result.manager_not_call;
    return ListCall(c.call.data, c.call.length, number, written, station);
  }

  // The line of the whole list that covers the contact (0 for none).
  std::size_t Take(const Contact& c) {
    const std::size_t part = FillingPart();
    // A part is numbered from 1, as the label program counts its table.
    const std::size_t number = choice.part == 0 ? result.lines + 1 : result.lines % kPartSize + 1;
    const CallVerdict verdict = CardCall(c, number);
    taken = kNoStation;
    if (verdict == NoCall) {
      ++result.no_call;
      return 0;
    }
    if (verdict == CannotHold) {
      ++result.cannot_hold;
      const auto [at, added] = unheld.try_emplace(written, result.stations.size());
      if (added) result.stations.push_back({Shown(written), {}, 0, part});
      taken = at->second;
      return 0;
    }
    const auto [at, added] = lines.try_emplace(station, result.stations.size());
    taken = at->second;
    if (!added) {
      ++result.repeats;
      return result.stations[at->second].line;
    }
    const std::size_t line = ++result.lines;
    const std::string text = std::to_string(number) + "$" + written + "$" + LineDate(c.qso_date) + "$" + Clean(c.band) +
                             "$" + Clean(c.mode) + "$";
    result.stations.push_back({written, Heading(text), line, part});
    if (Listed(part)) {
      result.list += text + "\r\n";
      ++result.listed;
    }
    if (choice.mark && choice.part != 0) {
      result.part_lists.resize(part);
      result.part_lists[part - 1] += text + "\r\n";
    }
    return line;
  }

  // With the mark step's edits, `edits` is where the contact's will be.
  void KeepCard(std::size_t begin, std::size_t eor, std::size_t line, bool edits) {
    const std::size_t part = line != 0 ? (line - 1) / kPartSize + 1 : FillingPart();
    result.cards.push_back({begin, eor, line, part, line != 0 && to_manager ? written : std::string(), taken,
                            edits ? result.contacts.size() : kNoContact});
  }

  void Record(const Contact& c, std::size_t begin, std::size_t eor) {
    ++result.read;
    const char sent = Letter(c.qsl_sent);
    if (!SentTaken(sent, choice) || !Matches(c, choice)) {
      ++result.not_chosen;
      if (UnsentElsewhere(sent, c)) ++result.unsent_elsewhere;
      result.edits.resize(edits_begin);
      return;
    }
    ++result.chosen;
    const std::size_t line = Take(c);
    // The cards' contacts without a line may go through the bureau: they
    // keep their edits too.
    const bool edits = choice.mark && (line != 0 || (choice.cards && taken != kNoStation));
    if (choice.cards) KeepCard(begin, eor, line, edits);
    if (!edits) {
      result.edits.resize(edits_begin);
      return;
    }
    if (sent == 'Y') {
      result.edits.resize(edits_begin);
      result.contacts.push_back({line, edits_begin, 0, true});
      return;
    }
    if (!c.has_sent) result.edits.push_back({eor, 0, AddSent});
    if (!c.has_sdate) result.edits.push_back({eor, 0, AddSdate});
    if (!c.has_via) result.edits.push_back({eor, 0, AddVia});
    result.contacts.push_back({line, edits_begin, result.edits.size() - edits_begin, false});
  }

  // A damaged record or a broken tag, told with the record it is in.
  void Notes(std::size_t first, LogNote::Where where) {
    for (std::size_t n = first; n < result.notes.size(); ++n) {
      result.notes[n].where = where;
      result.notes[n].record = result.read;
    }
  }
};

// A tag as a message quotes it: bytes outside printable ASCII escaped, a
// long one cut.
std::string Quoted(const char* bytes, std::size_t length) {
  constexpr std::size_t kShown = 60;
  std::string out;
  for (std::size_t i = 0; i < length && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  if (length > kShown) out += "...";
  return out;
}

// The part of a tag between two bytes, as a message quotes it.
std::string Between(const char* tag, std::size_t length, std::size_t from, char until) {
  std::size_t end = from;
  while (end < length && tag[end] != until && tag[end] != '>') ++end;
  std::string part(1, '\'');
  part += Quoted(tag + from, end - from);
  part += '\'';
  return part;
}

std::string BrokenText(const char* tag, std::size_t length, adif::Flaw flaw) {
  const std::string quoted = Quoted(tag, length);
  const char* colon = static_cast<const char*>(std::memchr(tag, ':', length));
  const std::size_t after = colon ? static_cast<std::size_t>(colon - tag) + 1 : length;
  std::string what;
  switch (flaw) {
    case adif::NotClosed:
      what = "the tag " + quoted + " is not closed by '>'";
      break;
    case adif::NoName:
      what = "the tag " + quoted + " has no field name";
      break;
    case adif::BadName: {
      std::size_t i = 1;
      while (i + 1 < after && adif::IsNameByte(tag[i])) ++i;
      const std::string held = tag[i] == ' ' ? std::string("a blank") : Between(tag, i + 1, i, '\0');
      what = "the field name in " + quoted + " holds " + held;
      break;
    }
    case adif::BadLength:
      what = "the length " + Between(tag, length, after, ':') + " in " + quoted + " is not a number";
      break;
    case adif::BadType: {
      const char* second = static_cast<const char*>(std::memchr(tag + after, ':', length - after));
      const std::size_t from = second ? static_cast<std::size_t>(second - tag) + 1 : length;
      what = "the data type " + Between(tag, length, from, '>') + " in " + quoted + " is not one word";
      break;
    }
    case adif::NoFlaw:
      break;
  }
  return what + "; read as text, the other fields kept";
}

}  // namespace

std::string NoteText(const char* log, const LogNote& note) {
  const adif::Item& item = note.item;
  const char* tag = log + item.offset;
  if (item.kind == adif::BrokenTag) return BrokenText(tag, item.tag_length, item.flaw);
  const std::string quoted = Quoted(tag, item.tag_length);
  switch (item.damage) {
    case adif::LengthPastEnd:
      return "the length of " + quoted + " runs past the end of the file; record skipped";
    case adif::SwallowsRecord:
      return "the length of " + quoted + " runs over the record's <EOR> into the next record; record skipped";
    case adif::NoEndOfRecord:
      return "the file ends before the record's <EOR>; record skipped";
    case adif::NoDamage:
      break;
  }
  return "";
}

void MakeList(const char* log, std::size_t size, const Choice& choice, ListResult& result) {
  result = ListResult{};
  Maker maker{choice, result, {}, {}, {}, {}, 0};
  adif::Reader reader;
  adif::Start(reader, log, size);
  Contact contact;
  std::size_t notes_begin = 0;  // the notes of the record being read
  for (;;) {
    const adif::Item item = adif::Next(reader);
    switch (item.kind) {
      case adif::FieldItem:
        Note(contact, log, item, choice.mark ? &result.edits : nullptr);
        continue;
      case adif::BrokenTag:
        result.notes.push_back({LogNote::InRecord, 0, item});
        continue;
      case adif::RecordEnd:
        maker.Record(contact, reader.record_start, item.offset);
        maker.Notes(notes_begin, LogNote::InRecord);
        break;
      case adif::DamagedRecord:
        ++result.read;
        ++result.damaged;
        result.edits.resize(maker.edits_begin);
        result.notes.push_back({LogNote::InRecord, 0, item});
        maker.Notes(notes_begin, LogNote::InRecord);
        break;
      case adif::HeaderEnd:
        result.edits.resize(maker.edits_begin);
        maker.Notes(notes_begin, LogNote::InHeader);
        break;
      case adif::LogEnd:
        result.parts = (result.lines + Maker::kPartSize - 1) / Maker::kPartSize;
        // A call the callbook cannot hold met after the last full part
        // belongs to the last part.
        for (Station& s : result.stations) {
          if (s.part > result.parts && result.parts > 0) s.part = result.parts;
        }
        for (CardContact& c : result.cards) {
          if (c.part > result.parts && result.parts > 0) c.part = result.parts;
        }
        return;
    }
    contact = Contact{};
    maker.edits_begin = result.edits.size();
    notes_begin = result.notes.size();
  }
}

}  // namespace calllist
