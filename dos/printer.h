// The printer LPT1: the file or device named by LABRIX_PRINTER, /dev/lp0 by
// default. Opened once at start; a failure to open shows at the first write.
// A regular file is created when missing and appended to; a path under /dev
// is never created; a terminal device (a serial printer) is switched to raw
// with CLOCAL, so every byte reaches the printer unchanged. Each line goes
// out with its CR LF and must be taken within the line limit (10 s), else the
// write has failed: a device write fault.
#pragma once

#include <cstddef>

#include "dos/boundedtext.h"
#include "dos/runtimeerror.h"

namespace dos {

// Opens the printer and ignores SIGPIPE and SIGXFSZ (failed writes end as I/O
// errors, not by signal). Called once at start, before anything is written.
void OpenPrinter();

// Checked: writes data[0..len) (at most 510 bytes; the print line holds 255)
// and CR LF; true when the device took it all. Retrying the line that failed
// last sends only what the device had not yet taken of it.
bool TryPrinterLine(const char* data, std::size_t len);
template <std::size_t N>
bool TryPrinterLn(const Text<N>& line) {
  return TryPrinterLine(line.Data(), line.Length());
}

// Unchecked: as TryPrinterLine, but a failure ends the program with runtime
// error 160.
void PrinterLine(const char* data, std::size_t len, const Where& where = Where::current());
template <std::size_t N>
void PrinterLn(const Text<N>& line, const Where& where = Where::current()) {
  PrinterLine(line.Data(), line.Length(), where);
}

namespace printer_testing {
// Shortens the line limit so that tests need not wait 10 s.
void SetLineLimitMs(int ms);
// Closes the printer, so that a test can open another one.
void ClosePrinter();
}  // namespace printer_testing

}  // namespace dos
