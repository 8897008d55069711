// The label file read back: the stations it holds a label for, and from
// them the contacts that are marked sent and the stations named as having
// no label.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/calllist/makelist.h"

namespace calllist {

// The calls that head a label block with an address, in either heading
// style of the label program ("\x0E* CALL *", "* * CALL * *"), read by the
// label program's text rules. A block whose three address lines are empty
// (the callbook's "improper format" answer) is no label.
std::unordered_set<std::string> LabelledCalls(const char* bytes, std::size_t size);

// The same calls in the order of their first block.
std::vector<std::string> LabelledInOrder(const char* bytes, std::size_t size);

// True when the label program read the station's line: it has one, in
// `part` (0 for all), and within the first MaxCalls lines when all parts
// were listed at once.
bool LineRead(const Station& station, std::size_t part);

struct Marking {
  std::vector<Edit> edits;                 // for MarkedLog
  std::size_t marked = 0;                  // contacts
  std::size_t labelled = 0;                // stations with a label
  std::vector<const Station*> unlabelled;  // stations without one, in the log's order
};

// Marks the chosen contacts of `part` (0 for all) whose station's block is
// among `labelled`. A line past the label program's MaxCalls was never
// looked up and has no label.
void MarkLabelled(const ListResult& list, const std::unordered_set<std::string>& labelled, std::size_t part,
                  Marking& marking);

// Why a station has no label, as it is told.
const char* NoLabelReason(const Station& station);

}  // namespace calllist
