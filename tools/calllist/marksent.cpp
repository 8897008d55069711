/*
 * Rebuilds the log in one pass, alternating untouched stretches with the text each edit puts in.
 */
#include "tools/calllist/marksent.h"

namespace calllist {

std::string MarkedLog(const char* log, std::size_t size, const std::vector<Edit>& edits, const char* date) {
  const std::string sdate(date);
  std::string out;
  out.reserve(size + edits.size() * 16);
  std::size_t at = 0;
  for (const Edit& e : edits) {
    // `at` is the first log byte not yet copied; an edit starting before it would wrap this
    // unsigned length.
    out.append(log + at, e.offset - at);
    switch (e.kind) {
      case SentLength:
        out += '1';
        break;
      case SentData:
        out += 'Y';
        break;
      case SdateLength:
        out += std::to_string(sdate.size());
        break;
      case SdateData:
        out += sdate;
        break;
      case ViaLength:
        out += '1';
        break;
      case ViaData:
        out += e.via;
        break;
      case AddSent:
        out += "<QSL_SENT:1>Y";
        break;
      case AddSdate:
        out += "<QSL_SDATE:" + std::to_string(sdate.size()) + ">" + sdate;
        break;
      case AddVia:
        out += "<QSL_SENT_VIA:1>";
        out += e.via;
        break;
    }
    // An insertion has length 0, so several at one <EOR> come out in list order, ahead of it.
    at = e.offset + e.length;
  }
  out.append(log + at, size - at);
  return out;
}

}  // namespace calllist
