// From a log to TOLV.LBL: which contacts are owed a card, one line per
// station, in parts the label program can read, the counts of what was left
// out and why, the stations named, and the edits that would mark each
// chosen contact sent.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/calllist/adif.h"
#include "tools/calllist/marksent.h"

namespace calllist {

// Which contacts are owed a card: by default QSL_SENT R or Q; `unsent` any
// but Y, `all` every one. A contact with QSL_SENT I (ignore) never is.
struct Choice {
  bool all = false;      // every contact
  bool unsent = false;   // every contact not yet sent
  std::string since;     // YYYYMMDD: contacts of that QSO_DATE on; empty for any
  std::string via;       // QSL_SENT_VIA letters kept (capitals); empty for any
  std::size_t part = 0;  // the K-th run of the label program's MaxCalls stations; 0 for all
  bool mark = false;     // collect the edits for marking the log
  bool cards = false;    // keep every chosen contact, for its QSO label
};

// A damaged record, or a broken tag read as text.
struct LogNote {
  enum Where { InRecord, InHeader } where = InRecord;
  std::size_t record = 0;  // counted from 1 among all records
  adif::Item item;         // DamagedRecord or BrokenTag
};

// A station of the chosen contacts: one with a line, or one whose call the
// US callbook cannot hold.
struct Station {
  std::string call;      // the line's call field, or the contact's call (printable ASCII)
  std::string heading;   // the call its label block is headed with; empty without a line
  std::size_t line = 0;  // its line of the whole list, from 1; 0 without one
  std::size_t part = 1;  // the part it belongs to, from 1
};

// The edits that mark one chosen contact, result.edits[first, first + count);
// with choice.cards, a contact without a line has them too (line 0).
// A contact already sent (QSL_SENT Y, taken by --all) has none: it stays as
// it is, date and all.
struct ContactEdits {
  std::size_t line;  // the line of the whole list that covers the contact
  std::size_t first;
  std::size_t count;
  bool already_sent;
};

constexpr std::size_t kNoStation = static_cast<std::size_t>(-1);
constexpr std::size_t kNoContact = static_cast<std::size_t>(-1);

// A chosen contact, for the QSO label on its card.
struct CardContact {
  std::size_t begin = 0, end = 0;    // the record's bytes, its first item to its <EOR>
  std::size_t line = 0;              // its line of the whole list, from 1; 0 without one
  std::size_t part = 1;              // the part it belongs to, from 1
  std::string manager;               // the manager its line's card goes to; empty for the station worked
  std::size_t station = kNoStation;  // its place in `stations`; kNoStation without a call
  std::size_t contact = kNoContact;  // with choice.mark, its edits' place in `contacts`
};

struct ListResult {
  std::size_t read = 0;  // records, damaged ones included
  std::size_t chosen = 0;
  std::size_t lines = 0;   // stations with a line, in all parts
  std::size_t parts = 0;   // runs of MaxCalls lines
  std::size_t listed = 0;  // lines in `list`: the chosen part's, or all
  std::size_t not_chosen = 0;
  std::size_t repeats = 0;
  std::size_t no_call = 0;
  std::size_t cannot_hold = 0;
  std::size_t damaged = 0;
  std::size_t manager_not_call = 0;  // a QSL_VIA naming no call to look up: the card goes to CALL
  // With the default choice: contacts not chosen that --unsent would take
  // (QSL_SENT N, another value, empty or missing; matching the filters).
  std::size_t unsent_elsewhere = 0;
  std::vector<LogNote> notes;
  std::vector<Station> stations;  // in the log's order
  std::string list;               // TOLV.LBL: the chosen part, numbered from 1, or all
  // With `mark` and a part chosen: every part's TOLV.LBL, part k at k - 1,
  // as --part k writes it.
  std::vector<std::string> part_lists;
  std::vector<Edit> edits;  // for every chosen contact with a line
  std::vector<ContactEdits> contacts;
  std::vector<CardContact> cards;  // with choice.cards, in the log's order
};

void MakeList(const char* log, std::size_t size, const Choice& choice, ListResult& result);

// What a damaged record or a broken tag is told with: what is wrong, in the
// file's own terms, the tag quoted (`log` is the log read).
std::string NoteText(const char* log, const LogNote& note);

}  // namespace calllist
