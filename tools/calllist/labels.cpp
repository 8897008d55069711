#include "tools/calllist/labels.h"

#include <cstring>

#include "labrix/callrule.h"

namespace calllist {
namespace {

struct Line {
  const char* text;
  std::size_t length;
};

// The label program's text lines: a CR ends a line (a LF right after it
// belongs to it), a 0x1A ends the data.
struct Lines {
  const char* bytes;
  std::size_t size;
  std::size_t pos = 0;

  bool Next(Line& line) {
    if (pos >= size) return false;
    const char* start = bytes + pos;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', size - pos));
    const std::size_t length = cr ? static_cast<std::size_t>(cr - start) : size - pos;
    line = {start, length};
    pos += length + 1;
    if (cr && pos < size && bytes[pos] == '\n') ++pos;
    return true;
  }
};

bool HasEnds(const Line& line, const char* head, const char* tail) {
  const std::size_t h = std::strlen(head), t = std::strlen(tail);
  return line.length >= h + t && std::memcmp(line.text, head, h) == 0 &&
         std::memcmp(line.text + line.length - t, tail, t) == 0;
}

// The call a heading line shows; false for any other line.
bool HeadingCall(const Line& line, std::string& call) {
  std::size_t head = 0, tail = 0;
  if (HasEnds(line, "\x0E* ", " *"))
    head = 3, tail = 2;
  else if (HasEnds(line, "* * ", " * *"))
    head = 4, tail = 4;
  else
    return false;
  call.assign(line.text + head, line.length - head - tail);
  return true;
}

bool IsBlankLine(const Line& line) {
  for (std::size_t i = 0; i < line.length; ++i) {
    if (line.text[i] != ' ') return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> LabelledInOrder(const char* bytes, std::size_t size) {
  const void* eof = std::memchr(bytes, 0x1A, size);
  Lines lines{bytes, eof ? static_cast<std::size_t>(static_cast<const char*>(eof) - bytes) : size};
  std::unordered_set<std::string> seen;
  std::vector<std::string> labelled;
  std::string call;
  Line line;
  while (lines.Next(line)) {
    if (!HeadingCall(line, call)) continue;
    // The three address lines; one missing at the end counts as empty.
    bool address = false;
    for (int i = 0; i < 3 && lines.Next(line); ++i) address = address || !IsBlankLine(line);
    if (address && seen.insert(call).second) labelled.push_back(call);
  }
  return labelled;
}

std::unordered_set<std::string> LabelledCalls(const char* bytes, std::size_t size) {
  const std::vector<std::string> labelled = LabelledInOrder(bytes, size);
  return std::unordered_set<std::string>(labelled.begin(), labelled.end());
}

bool LineRead(const Station& s, std::size_t part) {
  if (part != 0) return s.line != 0 && s.part == part;
  return s.line != 0 && s.line <= static_cast<std::size_t>(labrix::MaxCalls);
}

void MarkLabelled(const ListResult& list, const std::unordered_set<std::string>& labelled, std::size_t part,
                  Marking& marking) {
  marking = Marking{};
  std::vector<bool> has_label(list.lines + 1, false);
  for (const Station& s : list.stations) {
    if (part != 0 && s.part != part) continue;
    if (LineRead(s, part) && labelled.count(s.heading) != 0) {
      has_label[s.line] = true;
      ++marking.labelled;
    } else {
      marking.unlabelled.push_back(&s);
    }
  }
  for (const ContactEdits& c : list.contacts) {
    if (!has_label[c.line]) continue;
    marking.edits.insert(marking.edits.end(), list.edits.begin() + static_cast<std::ptrdiff_t>(c.first),
                         list.edits.begin() + static_cast<std::ptrdiff_t>(c.first + c.count));
    ++marking.marked;
  }
}

const char* NoLabelReason(const Station& station) {
  return station.line == 0 ? "a call the US callbook cannot hold"
                           : "no label: not found, database unreadable, or not searched";
}

}  // namespace calllist
