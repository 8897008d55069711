#include "labrix/callrule.h"

#include <cstddef>
#include <cstring>

namespace labrix {

dos::Text<40> ListLine;

namespace {

// Index of the first `c` in the first `limit` characters of `s`, or -1.
template <std::size_t N>
int Find(const dos::Text<N>& s, char c, std::size_t limit = N) {
  const std::size_t n = s.Length() < limit ? s.Length() : limit;
  const void* p = std::memchr(s.Data(), c, n);
  return p ? static_cast<int>(static_cast<const char*>(p) - s.Data()) : -1;
}

}  // namespace

bool IsUsPrefix() {
  if (ListLine.Empty()) return false;
  const char c = ListLine[0];
  return c == 'A' || c == 'K' || c == 'N' || c == 'W';
}

bool TakeListLine(CallEntry& entry) {
  const int first = Find(ListLine, '$');
  if (first >= 0) ListLine = dos::Text<40>(ListLine.Data() + first + 1, ListLine.Length() - first - 1);
  // The call field ends at the next '$'; a field left open counts as empty.
  const int end = Find(ListLine, '$');
  const dos::Text<40> field(ListLine.Data(), end >= 0 ? static_cast<std::size_t>(end) : 0);
  const dos::Text<16> full(field);
  if (IsUsPrefix()) {
    entry.FullCall = full;
    entry.Call = full;
    const int slash = Find(entry.Call, '/');
    if (slash >= 0) entry.Call.Truncate(static_cast<std::size_t>(slash));
    return true;
  }
  // A foreign or portable designator: the US call follows the first '/'.
  const int slash = Find(full, '/');
  if (slash < 0) return false;
  const dos::Text<6> candidate(full.Data() + slash + 1, full.Length() - slash - 1);
  ListLine = candidate;
  if (!IsUsPrefix()) return false;
  entry.Call = candidate;
  entry.FullCall = full;
  return true;
}

}  // namespace labrix
