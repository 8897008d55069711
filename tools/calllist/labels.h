// The label file read back, block by block: which station each block is a
// label for, and from the blocks printed, the contacts that are marked sent
// and the stations named as not marked, with the reason.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/calllist/makelist.h"

namespace calllist {

// One block of six lines of the label file, read by the label program's
// text rules; the last may be short.
struct LabelBlock {
  std::string call;      // the call its heading shows; empty when line one is no heading
  bool address = false;  // an address line is not blank
  bool whole = false;    // all six lines are there
};

// A block is a label when it is headed, in either heading style of the label
// program ("\x0E* CALL *", "* * CALL * *"), and one of its three address
// lines is not blank (the callbook's "improper format" answer leaves them
// empty).
std::vector<LabelBlock> LabelBlocks(const char* bytes, std::size_t size);

// Where a block came from, by the print record.
enum class BlockSource {
  kReal,        // a search of a callbook disc
  kSample,      // a search of the sample disc, whose stations are fictional
  kUnsearched,  // no search line covers it
};

// What one label file says of the stations of its part.
struct PartLabels {
  struct Label {
    bool printed = false;       // a label for the call lies within the printed blocks
    std::size_t untrusted = 0;  // the first printed block (from 1) not from a real search, or 0
    BlockSource source = BlockSource::kReal;
  };
  std::unordered_map<std::string, Label> calls;  // by heading
};

// The labels among `blocks`: the first `printed` count as printed, each
// with `sources[i]` (one per block).
PartLabels LabelsOf(const std::vector<LabelBlock>& blocks, std::size_t printed,
                    const std::vector<BlockSource>& sources);

enum class Unmarked {
  kCannotHold,        // no line: a call the US callbook cannot hold
  kNoLabel,           // no label in its part's label file
  kNotPrinted,        // a label, past the blocks printed
  kPartNotGiven,      // its part's label file was not given
  kBureauNotPrinted,  // for the bureau, a QSO label of its past the pile's blocks printed
};

struct UnmarkedStation {
  const Station* station;
  Unmarked why;
};

// A station about to be marked from a printed label that no real search
// made.
struct Untrusted {
  const Station* station;
  std::size_t part;   // from 1
  std::size_t block;  // from 1
  BlockSource source;
};

struct Marking {
  std::vector<Edit> edits;                // for MarkedLog
  std::size_t marked = 0;                 // contacts
  std::size_t already_sent = 0;           // contacts with a printed label that were sent before
  std::size_t printed = 0;                // stations with a printed label
  std::size_t bureau = 0;                 // of the contacts marked, those for the bureau (QSL_SENT_VIA B)
  std::size_t bureau_cards = 0;           // cards of the bureau's pile with a contact marked
  std::vector<UnmarkedStation> unmarked;  // in the log's order
  std::vector<Untrusted> untrusted;       // in the log's order; nothing may be marked while any
};

// Marks the chosen contacts whose station's part has a label file
// (`parts[k - 1]` for part k, null when not given) holding a printed label
// for it. With `only_part`, the stations of other parts are passed over
// instead of named.
void MarkLabelled(const ListResult& list, const std::vector<const PartLabels*>& parts, std::size_t only_part,
                  Marking& marking);

// A contact of the outgoing bureau's pile, for the mark.
struct PileMark {
  std::size_t index;  // in list.cards
  std::size_t card;   // its card of the pile
  bool printed;       // its QSO label lies within the pile's blocks printed
};

// After MarkLabelled (which marks the direct cards, QSL_SENT_VIA D), marks
// the pile's contacts whose QSO label was printed, QSL_SENT_VIA B. A
// station of the pile is then named only when a QSO label of its was not
// printed.
void MarkBureau(const ListResult& list, const std::vector<PileMark>& pile, Marking& marking);

// Why a station is not marked, as it is told.
std::string UnmarkedReason(const UnmarkedStation& unmarked, std::size_t parts);

}  // namespace calllist
