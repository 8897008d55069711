// The printer LPT1, named by LABRIX_PRINTER (/dev/lp0 by default). The
// names are POSIX paths, taken as written: the case rule of the program's
// own files is not theirs.
// - a file or device path. A device is opened once at start; a failure to
//   open shows at the first write. A regular file is created when missing
//   and appended to, opened again at each print run and each line feed, so a
//   file removed meanwhile is made anew; a path under /dev is never created;
//   a terminal device (a serial printer) is switched to raw with CLOCAL, so
//   every byte reaches the printer unchanged. A block device is a disk and
//   never a printer: it is not opened, and refused. Each line goes out with its
//   CR LF and must be taken within the line limit (10 s), else the write has
//   failed.
// - "cups:QUEUE" ("cups:" the default destination): each print run is one
//   raw CUPS job of its lines, submitted when the run ends; each line feed
//   is a job of its own.
// - "pdf:FILE": a virtual continuous-label printer. A run's bytes are kept
//   (after any line feeds given since the last run) and, when the run ends,
//   the label-sheet program lays them out as a PDF in FILE, with the sheet
//   options of LABRIX_SHEET.
#pragma once

#include <cstddef>

#include "dos/boundedtext.h"
#include "dos/runtimeerror.h"

namespace dos {

// Opens the printer and ignores SIGPIPE and SIGXFSZ (failed writes end as I/O
// errors, not by signal). Called once at start, before anything is written.
void OpenPrinter();

// One of the program's own files, which printing must never write into:
// `name` as the program binds it (resolved in the current directory of each
// use), `what` the file for the reason ("the label file LABRIX.LBL").
struct OwnFile {
  const char* name;
  const char* what;
};
// A printer file or a pdf: FILE that is one of `files` (kept, not copied), by
// the name rule (a name in the same folder equal but for case) or by device
// and inode, is refused at each print run and each line feed; so is a pdf:
// FILE that exists and is neither empty nor a PDF.
void KeepPrinterOff(const OwnFile* files, std::size_t count);
// The same for the call database of the disc in the folder `disc` (kept, not
// copied) and the record file its path file names, looked up at each check.
void KeepPrinterOffDisc(const char* disc);

// The printer as the user named it: LABRIX_PRINTER as given, or /dev/lp0.
const char* PrinterName();
// Why the printer failed last: the system's reason, "no answer in 10
// seconds", CUPS's reason or the label-sheet program's first error line.
const char* PrinterReason();

// True for a cups: printer whose last job went to a queue with a driver
// (not a raw queue, so the driver, not the label printer, reads the label
// bytes), with the queue's name (the default destination's too) and its
// make and model as the server names them.
bool PrinterQueueDriver(const char*& queue, const char*& driver);

// True when the printer is a device (a path under /dev, or one that names
// something other than a regular file) that could not be opened at start,
// or a block device, which is never opened, with PrinterReason set: a file
// is made at the print run, a device never.
bool PrinterDeviceDown();

// True, with PrinterReason set, for a printer that a print run would refuse
// and that tells so without being opened: one of the program's own files or
// the disc's database by its name (or its device and inode), a pdf: FILE of
// another kind. The batch run asks before it empties anything.
bool PrinterRefusedUnopened();

// Starts a print run; a refused printer fails every line of it.
void BeginPrintRun();

// Checked: writes data[0..len) (at most 510 bytes; the print line holds 255)
// and CR LF; true when the printer took it all. A line that has to wait for
// the device presents the screen first, so that it shows the line printed.
bool TryPrinterLine(const char* data, std::size_t len);
template <std::size_t N>
bool TryPrinterLn(const Text<N>& line) {
  return TryPrinterLine(line.Data(), line.Length());
}

// Before the line that failed last is tried again: a refused printer is
// looked at again, a printer that has gone or was never open is opened again. The retried line is then sent whole to
// another device or file, and only its untaken rest to the same one, so no
// byte prints twice.
void RetryPrinter();

// Ends the print run: submits its job, or lays out its labels with the
// program at `sheet_program` (a path; empty when it was not found). True
// when done or when the run printed nothing; false with PrinterReason set,
// the run kept, so that calling again tries the same job again. A Ctrl-Break
// during the layout is left pending. While the layout runs, `on_key` (when
// given) is called for each key that waits; true ends the layout, which then
// fails as "aborted", unless it has finished meanwhile.
bool EndPrintRun(const char* sheet_program, bool (*on_key)() = nullptr);
// Drops the run that could not be ended.
void DropPrintRun();

// For a pdf: printer, asks the sheet program at `sheet_program` (empty when
// it was not found) whether it takes the LABRIX_SHEET options, without
// drawing anything; true for any other printer. False with PrinterReason
// set (the sheet program's first error line).
bool CheckSheetOptions(const char* sheet_program);

// Unchecked: the line feed key's one line end. A failure, or a refused
// printer file, ends the program with runtime error 160.
void PrinterLineFeed(const Where& where = Where::current());

namespace printer_testing {
// Shortens the line limit so that tests need not wait 10 s.
void SetLineLimitMs(int ms);
// Closes the printer and forgets any kept run, so that a test can open another.
void ClosePrinter();
}  // namespace printer_testing

}  // namespace dos
