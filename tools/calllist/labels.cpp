/*
 * Reads the label file back as blocks of six lines and settles which contacts may be marked sent.
 * LabelBlocks finds each block's call and address, and LabelsOf gathers the blocks by call with
 * their printed state and source. MarkLabelled starts a fresh Marking from those labels and the
 * station list. MarkBureau then adds the pile's contacts to the same Marking, so it must run
 * second and with the same list. Both copy edits out of the list and leave the list itself
 * unchanged.
 */
#include "tools/calllist/labels.h"

#include <algorithm>
#include <cstring>

#include "dos/printrecord.h"

namespace calllist {
namespace {

constexpr int kLinesPerBlock = 6;

struct Line {
  const char* text;
  std::size_t length;
};

bool HasEnds(const Line& line, const char* head, const char* tail) {
  const std::size_t h = std::strlen(head), t = std::strlen(tail);
  // The length test comes first: it keeps both compares inside the line and stops head and tail
  // from sharing bytes.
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
  // For "\x0E* CALL *", 9 bytes long, 3 are cut in front and 2 behind, which leaves the 4 of the
  // call.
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

std::vector<LabelBlock> LabelBlocks(const char* bytes, std::size_t size) {
  std::vector<LabelBlock> blocks;
  std::size_t pos = 0, start = 0, end = 0;
  // Blocks are found by line count alone, so a file of 8 lines gives two: the second has its
  // heading and one address line, and is not whole.
  for (int n = 0; dos::NextTextLine(bytes, size, pos, start, end); ++n) {
    const Line line{bytes + start, end - start};
    const int in_block = n % kLinesPerBlock;
    if (in_block == 0) {
      blocks.emplace_back();
      if (!HeadingCall(line, blocks.back().call)) blocks.back().call.clear();
    } else if (in_block <= 3 && !IsBlankLine(line)) {
      blocks.back().address = true;
    }
    if (in_block == kLinesPerBlock - 1) blocks.back().whole = true;
  }
  return blocks;
}

PartLabels LabelsOf(const std::vector<LabelBlock>& blocks, std::size_t printed,
                    const std::vector<BlockSource>& sources) {
  PartLabels labels;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const LabelBlock& b = blocks[i];
    if (b.call.empty() || !b.address) continue;
    // The entry is made even for a block past the printed ones, which lets MarkLabelled tell a
    // label not printed from no label at all.
    PartLabels::Label& label = labels.calls[b.call];
    if (i >= printed) continue;
    label.printed = true;
    if (sources[i] != BlockSource::kReal && label.untrusted == 0) {
      // Stored from 1, as 0 means none; a first sample block at index 4 is kept as 5, and later
      // ones do not replace it.
      label.untrusted = i + 1;
      label.source = sources[i];
    }
  }
  return labels;
}

void MarkLabelled(const ListResult& list, const std::vector<const PartLabels*>& parts, std::size_t only_part,
                  Marking& marking) {
  marking = Marking{};
  std::vector<bool> printed(list.lines + 1, false);
  for (const Station& s : list.stations) {
    if (only_part != 0 && s.part != only_part) continue;
    const PartLabels* part = s.part <= parts.size() ? parts[s.part - 1] : nullptr;
    // Tested before the part, so a call that cannot be held is named for that reason even when its
    // part was not given.
    if (s.line == 0) {
      marking.unmarked.push_back({&s, Unmarked::kCannotHold});
      continue;
    }
    if (part == nullptr) {
      marking.unmarked.push_back({&s, Unmarked::kPartNotGiven});
      continue;
    }
    const auto label = part->calls.find(s.heading);
    if (label == part->calls.end()) {
      marking.unmarked.push_back({&s, Unmarked::kNoLabel});
      continue;
    }
    if (!label->second.printed) {
      marking.unmarked.push_back({&s, Unmarked::kNotPrinted});
      continue;
    }
    // An untrusted label is reported but still counts as printed, and its contacts' edits are
    // gathered too; the caller has to look at `untrusted` before using them.
    if (label->second.untrusted != 0) {
      marking.untrusted.push_back({&s, s.part, label->second.untrusted, label->second.source});
    }
    printed[s.line] = true;
    ++marking.printed;
  }
  for (const ContactEdits& c : list.contacts) {
    if (!printed[c.line]) continue;
    if (c.already_sent) {
      ++marking.already_sent;
      continue;
    }
    // A contact's edits are the run of `count` entries from `first` in the list's edits.
    marking.edits.insert(marking.edits.end(), list.edits.begin() + static_cast<std::ptrdiff_t>(c.first),
                         list.edits.begin() + static_cast<std::ptrdiff_t>(c.first + c.count));
    ++marking.marked;
  }
}

void MarkBureau(const ListResult& list, const std::vector<PileMark>& pile, Marking& marking) {
  enum : char { kNone, kAllPrinted, kNotAll };
  std::vector<char> stations(list.stations.size(), kNone);
  std::vector<bool> cards;
  for (const PileMark& p : pile) {
    const CardContact& c = list.cards[p.index];
    if (c.station != kNoStation)
      stations[c.station] = !p.printed || stations[c.station] == kNotAll ? kNotAll : kAllPrinted;
    if (!p.printed || c.contact == kNoContact) continue;
    const ContactEdits& e = list.contacts[c.contact];
    if (e.already_sent) {
      ++marking.already_sent;
      continue;
    }
    for (std::size_t i = e.first; i < e.first + e.count; ++i) {
      marking.edits.push_back(list.edits[i]);
      // Set on the copy just added, not on the list's own edit.
      marking.edits.back().via = 'B';
    }
    ++marking.marked;
    ++marking.bureau;
    if (cards.size() <= p.card) cards.resize(p.card + 1, false);
    // Several contacts can share a card, so it is counted only at its first marked contact.
    if (!cards[p.card]) ++marking.bureau_cards;
    cards[p.card] = true;
  }
  // The direct edits and the pile's, each in the log's order, merged; a
  // contact's own edits keep their order.
  std::stable_sort(marking.edits.begin(), marking.edits.end(),
                   [](const Edit& a, const Edit& b) { return a.offset < b.offset; });
  std::vector<UnmarkedStation> named;
  for (UnmarkedStation u : marking.unmarked) {
    // The pointer leads into list.stations, so its distance from the start is the station's index.
    // Stations outside the pile are kNone and keep the reason MarkLabelled gave.
    const char state = stations[static_cast<std::size_t>(u.station - list.stations.data())];
    if (state == kAllPrinted) continue;
    if (state == kNotAll) u.why = Unmarked::kBureauNotPrinted;
    named.push_back(u);
  }
  marking.unmarked = std::move(named);
}

std::string UnmarkedReason(const UnmarkedStation& unmarked, std::size_t parts) {
  switch (unmarked.why) {
    case Unmarked::kCannotHold:
      return "a call the US callbook cannot hold";
    case Unmarked::kNoLabel:
      // Leaves the switch for the text at the end.
      break;
    case Unmarked::kNotPrinted:
      return "labelled but not printed";
    case Unmarked::kBureauNotPrinted:
      return "for the bureau, its QSO label not printed";
    case Unmarked::kPartNotGiven:
      return "in part " + std::to_string(unmarked.station->part) + " of " + std::to_string(parts) +
             ", whose labels were not given";
  }
  return "no label: not found, database unreadable, or not searched";
}

}  // namespace calllist
