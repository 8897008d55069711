// Reads the public amateur licence dump (EN.dat, HD.dat, AM.dat, pipe-
// delimited) and hands on one station per active licence, its fields
// already cleaned and cut to the record's widths. The station's class is the
// operator class; its pair and code are the licence's expiry month ("01" to
// "12") and year ("2031"), both empty when HD has no valid mm/dd/yyyy date.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "tools/calldb/station.h"

namespace uls {

// The dump's three files, in the order they are read.
enum File { kHd, kAm, kEn, kFileCount };

struct Summary {
  std::uint64_t rows[kFileCount] = {};          // non-empty lines read
  std::uint64_t bad_fields[kFileCount] = {};    // wrong field count or cut line
  std::uint64_t bad_id[kFileCount] = {};        // identifier that is not a number
  std::uint64_t not_active = 0;                 // EN rows without an active licence
  std::uint64_t superseded = 0;                 // EN rows replaced by a later one
  std::uint64_t unkeyable = 0;                  // stations whose call has no key
  std::uint64_t duplicates = 0;                 // second holders of an active call
  std::uint64_t no_name = 0;                    // active licences without an EN row
  std::uint64_t stations = 0;                   // stations handed on, and written
};

// Writes `text` as printable ASCII into `out` (at most `width` bytes; blank
// padded when `pad`): letters outside ASCII as their base letter, in UTF-8
// or Latin-1, anything else unprintable as '?', double quotes dropped,
// blanks trimmed at both ends. Returns the length written before padding.
std::size_t Clean(std::string_view text, char* out, std::size_t width, bool pad);

// Reads the three files from `folder` (names matched whatever their case) and
// calls `sink` once per station. While it reads, it writes progress lines to
// `progress_fd` unless that is -1. Warnings about single stations go to
// `warnings`. Returns false with `error` set when a file cannot be opened or
// read; the summary then holds what was counted so far.
bool Import(const char* folder, const std::function<void(const Station&)>& sink,
            Summary& summary, int progress_fd, std::FILE* warnings, std::string& error);

// Writes the closing summary: rows read, stations written, rows skipped and why.
void PrintSummary(std::FILE* out, const Summary& summary);

// mkcalldb DISC --uls FOLDER: imports the dump, writes the disc's database
// and the summary. Progress goes to stderr when it is a terminal. Returns the
// exit status.
int WriteDiscFromDump(const std::string& disc, const std::string& folder);

}  // namespace uls
