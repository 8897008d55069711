#include "tools/calllist/listcall.h"

#include <cstring>
#include <vector>

#include "dos/ascii.h"
#include "labrix/callrule.h"
#include "qlook/calldb.h"
#include "qlook/searchkey.h"

namespace calllist {
namespace {

// What a call is written with, in either case.
bool IsCallByte(char c) { return ascii::IsLetterOrDigit(c) || c == '/'; }

std::string Normalised(const char* text, std::size_t length) {
  std::string call(ascii::TrimBlanks({text, length}));
  for (char& c : call) c = ascii::Upper(c);
  return call;
}

// A home call has a digit and ends in a letter; designators (KH6, VE3, P,
// QRP, 2) do not.
bool IsCallShaped(const std::string& part) {
  return !part.empty() && ascii::IsUpper(part.back()) && part.find_first_of("0123456789") != std::string::npos;
}

std::vector<std::string> Parts(const std::string& call) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = call.find('/', at);
    parts.push_back(call.substr(at, slash - at));
    if (slash == std::string::npos) return parts;
    at = slash + 1;
  }
}

// The longest part shaped like a call; of two alike the later, as
// designators go before the call. -1 when there is none.
int HomePart(const std::vector<std::string>& parts) {
  int home = -1;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!IsCallShaped(parts[i])) continue;
    if (home < 0 || parts[i].size() >= parts[static_cast<std::size_t>(home)].size()) home = static_cast<int>(i);
  }
  return home;
}

// The call the label program looks up for the line "number$call$...", or
// the empty text when it drops the line.
std::string LookedUp(std::size_t number, const std::string& call) {
  const std::string head = std::to_string(number) + "$" + call + "$";
  labrix::ListLine = dos::Text<40>(head.data(), head.size());
  labrix::CallEntry entry;
  if (!labrix::TakeListLine(entry)) return {};
  return std::string(entry.Call.Data(), entry.Call.Length());
}

// The call field that makes the reader look up the home part, moved first
// when a designator would be looked up in its place; false when none does
// or the callbook cannot hold the home call.
bool HomeWritten(std::size_t number, const std::string& call, const std::vector<std::string>& parts, int home_index,
                 std::string& written) {
  const std::string& home = parts[static_cast<std::size_t>(home_index)];
  written = call;
  if (LookedUp(number, written) != home) {
    written = home;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (static_cast<int>(i) != home_index && !parts[i].empty()) written += "/" + parts[i];
    }
    if (LookedUp(number, written) != home) return false;
  }
  return CallbookCanHold(home);
}

}  // namespace

bool IsUsCall(const std::string& call) {
  if (call.empty()) return false;
  const char first = ascii::Upper(call[0]);
  if (first == 'K' || first == 'N' || first == 'W') return true;
  if (first != 'A' || call.size() < 2) return false;
  const char second = ascii::Upper(call[1]);
  return second >= 'A' && second <= 'L';
}

bool CallbookCanHold(const std::string& call) {
  if (!IsUsCall(call) || call.size() > LineMax) return false;
  std::memcpy(LineBuffer, call.data(), call.size());
  LineBuffer[call.size()] = '\0';
  if (!BuildSearchKey()) return false;
  if (!ascii::IsDigit(SearchKey[2])) return false;
  // Only a key's first six bytes are compared: a longer suffix would find
  // another station. The suffix field's padding is blanks.
  for (const char* c = SearchKey + CallKey.width; *c; ++c) {
    if (*c != ' ') return false;
  }
  return true;
}

CallVerdict ListCall(const char* text, std::size_t length, std::size_t number, std::string& written,
                     std::string& station) {
  const std::string call = Normalised(text, length);
  written = call;
  if (call.empty()) return NoCall;
  for (char c : call) {
    if (!ascii::IsUpper(c) && !ascii::IsDigit(c) && c != '/') return CannotHold;
  }
  const std::vector<std::string> parts = Parts(call);
  const int home_index = HomePart(parts);
  if (home_index >= 0 && HomeWritten(number, call, parts, home_index, written)) {
    station = parts[static_cast<std::size_t>(home_index)];
    return CallUsable;
  }
  // A designator shaped like a call (W1AW/VP2E, VP2E/K1A) can be taken for
  // the home call: the part the reader itself looks up then stands.
  written = call;
  const std::string looked = LookedUp(number, call);
  for (const std::string& part : parts) {
    if (part != looked || !IsCallShaped(part) || !CallbookCanHold(part)) continue;
    station = part;
    return CallUsable;
  }
  written = call;
  return CannotHold;
}

CallVerdict ManagerCall(const char* text, std::size_t length, std::size_t number, std::string& written,
                        std::string& station) {
  std::size_t found = 0;
  std::string word_written, word_station;
  bool blank = true;
  for (std::size_t at = 0; at < length;) {
    if (!IsCallByte(text[at])) {
      blank = blank && ascii::IsBlank(text[at]);
      ++at;
      continue;
    }
    blank = false;
    std::size_t end = at;
    while (end < length && IsCallByte(text[end])) ++end;
    if (ListCall(text + at, end - at, number, word_written, word_station) == CallUsable &&
        (found == 0 || word_station != station)) {
      ++found;
      written = word_written;
      station = word_station;
    }
    at = end;
  }
  if (found == 1) return CallUsable;
  return blank ? NoCall : CannotHold;
}

std::string HomeCall(const char* text, std::size_t length) {
  std::string written, station;
  if (ListCall(text, length, 1, written, station) == CallUsable) return station;
  const std::string call = Normalised(text, length);
  const std::vector<std::string> parts = Parts(call);
  const int home = HomePart(parts);
  return home < 0 ? call : parts[static_cast<std::size_t>(home)];
}

bool RouteCall(const char* text, std::size_t length, std::string& call) {
  std::size_t found = 0;
  std::string home;  // of the call found
  for (std::size_t at = 0; at < length;) {
    if (!IsCallByte(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < length && IsCallByte(text[end])) ++end;
    const std::string word = Normalised(text + at, end - at);
    const std::vector<std::string> parts = Parts(word);
    const int part = HomePart(parts);
    at = end;
    if (part < 0 || (found > 0 && parts[static_cast<std::size_t>(part)] == home)) continue;
    ++found;
    call = word;
    home = parts[static_cast<std::size_t>(part)];
  }
  return found == 1;
}

}  // namespace calllist
