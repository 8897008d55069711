/*
 * Decides whether a station can become a record and makes the six-byte key that its record starts
 * with. StationProblem tries the key first, then holds each field against one table of widths
 * taken from the lookup's record layout. No state is kept between calls. MakeRecord relies on
 * these checks having passed, as it repeats none of them.
 */
#include "tools/calldb/station.h"

#include <cstddef>

#include "dos/ascii.h"
#include "qlook/calldb.h"

namespace {

struct Width {
  const char* name;
  std::string Station::*field;
  std::size_t width;
};

constexpr Width kWidths[] = {
    {"first", &Station::first, FirstName.width},
    {"middle", &Station::middle, MiddleInitial.width},
    {"last", &Station::last, LastName.width},
    {"suffix", &Station::suffix, NameSuffix.width},
    {"street", &Station::street, Street.width},
    {"city", &Station::city, City.width},
    {"state", &Station::state, State.width},
    {"zip", &Station::zip, Zip.width},
    {"class", &Station::line_char, CallLineChar.width},
    {"pair", &Station::line_pair, CallLinePair.width},
    {"code", &Station::line_code, CallLineCode.width},
};

// Control bytes would break the entry lines or, as CR LF or 0x1A, the
// text-mode reading of the record.
bool HasControl(const std::string& text) {
  // Read as unsigned, since a byte from 0x80 up could otherwise be negative and pass for one below
  // 0x20.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

// `key` is written only after all checks have passed, so a false return leaves it as it was.
bool KeyOfCall(const std::string& call, CallKey6& key) {
  std::size_t p = 0;
  while (p < call.size() && ascii::IsLetter(call[p])) ++p;
  // No letters at all is allowed, a missing digit is not: "5AB" passes, "AB" fails.
  if (p > 2 || p >= call.size() || !ascii::IsDigit(call[p])) return false;
  std::size_t suffix = call.size() - p - 1;
  if (suffix > 3) return false;
  for (std::size_t i = p + 1; i < call.size(); ++i) {
    if (!ascii::IsLetter(call[i]) && !ascii::IsDigit(call[i])) return false;
  }
  key.fill(' ');
  // With one prefix letter p is 1 and the letter goes to key[1], so W1AW becomes " W1AW ".
  for (std::size_t i = 0; i < p; ++i) key[2 - p + i] = ascii::Upper(call[i]);
  key[2] = call[p];
  for (std::size_t i = 0; i < suffix; ++i) key[3 + i] = ascii::Upper(call[p + 1 + i]);
  return true;
}

std::string StationProblem(const Station& station) {
  CallKey6 key;
  if (!KeyOfCall(station.call, key)) {
    return "call \"" + station.call +
           "\" cannot be keyed (at most two letters, a digit, at most three letters or digits)";
  }
  for (const Width& w : kWidths) {
    const std::string& text = station.*w.field;
    // Sizes count bytes, and an empty field always passes.
    if (text.size() > w.width) {
      return std::string(w.name) + " \"" + text + "\" is longer than " + std::to_string(w.width) +
             (w.width == 1 ? " character" : " characters");
    }
    if (HasControl(text)) return std::string(w.name) + " holds a control character";
  }
  return {};
}

std::string KeyText(const CallKey6& key) {
  std::string text(key.begin(), key.end());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
