#include "labrix/record.h"

#include "dos/boundedtext.h"
#include "dos/discmark.h"
#include "dos/printer.h"
#include "dos/printrecord.h"
#include "labrix/batchreport.h"
#include "labrix/control.h"
#include "pc/pc.h"

namespace labrix {
namespace {

constexpr std::int64_t kLinesPerBlock = 6;

bool search_open = false;
dos::PrintRecordLine search_line;

// The label file by its absolute name: a search may end in the disc's folder.
dos::PathText LabelPath() { return StartDir + "/LABRIX.LBL"; }

void Append(const dos::PrintRecordLine& line) {
  if (const int error = dos::AppendRecordLine(LabelPath().CStr(), line)) NoteRecordFailure(error);
}

}  // namespace

void RecordErase() {
  dos::PrintRecordLine line;
  line.kind = dos::RecordKind::kErase;
  Append(line);
}

void BeginSearchRecord() {
  dos::BlockDigest held;
  if (const int error = dos::DigestLabelFile(LabelPath().CStr(), -1, held)) {
    NoteRecordFailure(error);
    return;
  }
  search_line = {};
  search_line.kind = dos::RecordKind::kSearch;
  search_line.first = held.blocks + 1;
  search_line.sample = dos::IsSampleDisc(CdromDrive.CStr());
  search_open = true;
  // A search that the program's end cuts short (Ctrl-C, a signal, a runtime
  // error) still tells which blocks it appended.
  pc::SetEndingAction(EndSearchRecord);
}

void NoteBlockAppended() { ++search_line.count; }

void EndSearchRecord() {
  if (!search_open) return;
  search_open = false;
  pc::SetEndingAction(nullptr);
  Append(search_line);
}

void RecordPrint(std::int64_t lines) {
  dos::PrintRecordLine line;
  line.kind = dos::RecordKind::kPrint;
  dos::BlockDigest handed;
  if (const int error = dos::DigestLabelFile(LabelPath().CStr(), lines / kLinesPerBlock, handed)) {
    NoteRecordFailure(error);
    return;
  }
  line.blocks = handed.blocks;
  dos::SetField(line.digest, handed.hex);
  dos::SetField(line.target, dos::PrinterName());
  Append(line);
}

}  // namespace labrix
