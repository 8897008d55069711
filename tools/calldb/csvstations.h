// Stations from a CSV file (RFC 4180; LF or CR LF line ends) with the header
// row call,first,middle,last,suffix,street,city,state,zip,class,pair,code.
#pragma once

#include <string>
#include <vector>

#include "tools/calldb/fitting.h"
#include "tools/calldb/station.h"

// Reads every station of the file at `path` into `stations`, every field but
// the call folded to ASCII (asciifold.h) and fitted without cuts
// (fitting.h) before it is checked; what fitting did goes to `log`. Refuses
// the whole file at its first bad row (a call that cannot be keyed, a field
// that still does not fit, a call whose key an earlier row has): returns a
// message naming the file and the row's line, else an empty text. A file
// that cannot be read whole (wholefile.h) is named with the reason.
std::string ReadCsvStations(const std::string& path, std::vector<Station>& stations, fit::Log& log);
