// The log written again with chosen contacts marked sent: QSL_SENT becomes
// Y, QSL_SDATE the day's date and QSL_SENT_VIA the card's route; every
// other byte stays as it was.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace calllist {

enum EditKind {
  SentLength,   // the LENGTH digits of a QSL_SENT tag
  SentData,     // its data
  SdateLength,  // the LENGTH digits of a QSL_SDATE tag
  SdateData,
  ViaLength,  // the LENGTH digits of a QSL_SENT_VIA tag
  ViaData,
  AddSent,   // inserts a QSL_SENT field (at the record's <EOR>)
  AddSdate,  // inserts a QSL_SDATE field
  AddVia,    // inserts a QSL_SENT_VIA field
};

// Replaces `length` bytes at `offset` of the log (none for an insertion).
struct Edit {
  std::size_t offset;
  std::size_t length;
  EditKind kind;
  char via = 'D';  // the route QSL_SENT_VIA is given: D direct, B bureau
};

// The log with `edits` (in ascending order of offset, not overlapping) made;
// `date` is the day as YYYYMMDD.
std::string MarkedLog(const char* log, std::size_t size, const std::vector<Edit>& edits, const char* date);

}  // namespace calllist
