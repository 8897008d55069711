// What the print record beside a label file says of it: how many of its
// blocks a print run handed over, and from which disc's search each block
// came.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dos/printrecord.h"
#include "tools/calllist/labels.h"

namespace calllist {

struct PrintedBlocks {
  bool found = false;                // a print line whose digest is that of the label file's first blocks
  dos::PrintRecordLine print;        // that line, the last such one
  std::vector<BlockSource> sources;  // one per block of the label file
};

// Reads the record `record` (the bytes of LABRIX.PRT; empty when there is
// none) for the label file named `label_name` within its folder, whose bytes
// are `labels` and blocks `blocks` (LabelBlocks of them). The print taken is
// the last one of the file whose digest matches the file's first N blocks; a
// block's source is the last search line since the file's last erase that
// covers it. A line that cannot be read is passed over.
PrintedBlocks ReadPrintRecord(const std::string& record, const std::string& label_name, const std::string& labels,
                              std::size_t blocks);

// A record time as the record writes it, YYYY-MM-DDTHH:MM:SSZ.
std::string RecordTime(const dos::PrintRecordLine& line);

}  // namespace calllist
