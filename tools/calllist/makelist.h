// From a log to TOLV.LBL: which contacts are owed a card, one line per
// station, the counts of what was left out and why, and the edits that mark
// the chosen contacts sent.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/calllist/adif.h"
#include "tools/calllist/marksent.h"

namespace calllist {

struct Choice {
  bool all = false;      // every contact, not only QSL_SENT R or Q
  std::string since;     // YYYYMMDD: contacts of that QSO_DATE on; empty for any
  std::string via;       // QSL_SENT_VIA letters kept (capitals); empty for any
  bool mark = false;     // collect the edits for --mark-sent
};

struct DamageNote {
  std::size_t record;  // counted from 1 among all records
  std::size_t offset;  // byte offset in the log
  adif::Damage damage;
};

struct ListResult {
  std::size_t read = 0;  // records, damaged ones included
  std::size_t chosen = 0;
  std::size_t written = 0;  // lines of TOLV.LBL
  std::size_t not_chosen = 0;
  std::size_t repeats = 0;
  std::size_t no_call = 0;
  std::size_t cannot_hold = 0;
  std::size_t damaged = 0;
  std::size_t marked = 0;  // contacts the edits mark sent
  std::vector<DamageNote> damage;
  std::string list;  // TOLV.LBL
  std::vector<Edit> edits;
};

void MakeList(const char* log, std::size_t size, const Choice& choice, ListResult& result);

// What a damaged record is told with.
const char* DamageText(adif::Damage damage);

}  // namespace calllist
