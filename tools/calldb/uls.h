// Reads the public amateur licence files (EN.dat, HD.dat, AM.dat, pipe-
// delimited) of a weekly archive and the daily ones after it, and hands on
// one station per active licence, its fields cleaned and fitted to the
// record and the label (fitting.h). The station's class is the operator
// class; its pair and code are the licence's expiry month ("01" to "12")
// and year ("2031"), both empty when HD has no valid mm/dd/yyyy date.
//
// The dailies are applied after the weekly in the order of the dates their
// counts files state (countsdate.h), a daily older than the weekly skipped.
// In each table the rows a daily holds for a unique system identifier
// replace that table's rows of the identifier in what came before, so that
// a daily holding only a licence's HD row keeps its name and address; of a
// table's rows of one identifier the last stands, so that what is kept
// grows with the licences, not the rows. Only the licensee's own EN row
// (entity type L) gives a name and address.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/calldb/fitting.h"
#include "tools/calldb/station.h"
#include "tools/calldb/ulssource.h"

namespace uls {

// The sources of one import, opened, in the order they are applied.
struct Plan {
  std::vector<std::unique_ptr<Source>> applied;  // the weekly, then the dailies
  std::vector<std::unique_ptr<Source>> older;    // dailies older than the weekly
  // Every file the import reads.
  std::vector<std::string> Inputs() const;
};

// Opens every source of `paths` (the weekly first) and orders the dailies:
// by their dates, or as given with `given_order`. False with `error` when a
// source cannot be opened or is no licence archive (the weekly lacks a
// table, a daily holds none and no dated counts file), and, unless
// `given_order`, when a daily (or, with dailies, the weekly) states no
// date. A daily's table it does not hold has no rows.
bool Prepare(const std::vector<std::string>& paths, bool given_order, Plan& plan, std::string& error);

struct Summary {
  std::uint64_t rows[kFileCount] = {};        // rows read, of every source applied
  std::uint64_t joined[kFileCount] = {};      // rows that stood on more than one line
  std::uint64_t bad_fields[kFileCount] = {};  // too few fields, a '|' that folds nowhere, overlong
  std::uint64_t bad_id[kFileCount] = {};      // identifier that is not a number
  std::uint64_t folded[kFileCount] = {};      // rows read with a stray '|' folded
  // Rows read by position whose field count is not the layout's, by count.
  std::map<std::size_t, std::uint64_t> other_count[kFileCount];
  std::uint64_t not_licensee = 0;  // EN rows of another entity (a contact)
  std::uint64_t not_active = 0;    // EN rows without an active licence
  std::uint64_t superseded = 0;    // EN rows replaced by a later one
  std::uint64_t unkeyable = 0;     // stations whose call has no key
  std::uint64_t duplicates = 0;    // second holders of an active call
  std::uint64_t no_name = 0;       // active licences without an EN row
  std::uint64_t stations = 0;      // stations handed on, and written
  // Tables holding fewer lines than their counts file states, told.
  std::vector<std::string> cut_short;
};

// Writes `text` as printable ASCII into `out` (at most `width` bytes; blank
// padded when `pad`): letters outside ASCII as their base letter, in UTF-8
// or Latin-1, anything else unprintable as '?', double quotes dropped,
// blanks trimmed at both ends. Returns the length written before padding.
std::size_t Clean(std::string_view text, char* out, std::size_t width, bool pad);

using Sink = std::function<void(const Station&, std::span<const fit::Change>)>;

// Reads the plan's sources and calls `sink` once per station, with what
// fitting did to it. While it reads, it writes progress lines to
// `progress_fd` unless that is -1. Warnings about single stations go to
// `warnings`. Returns false with `error` set when a table cannot be read;
// the summary then holds what was counted so far.
// `expect`, when set, is told how many stations follow before the first.
bool Import(Plan& plan, const Sink& sink, Summary& summary, int progress_fd, std::FILE* warnings, std::string& error,
            const std::function<void(std::size_t)>& expect = nullptr);

// Days after the weekly's up to the newest daily's for which no daily is
// applied, as yyyymmdd; none when the weekly or a daily is undated.
std::vector<std::uint32_t> MissingDays(const Plan& plan);

// Why the import must not replace the disc: a table cut short in the
// download, no station, or more than 1 % of a table's rows rejected or
// folded, with the counts. Empty when it may.
std::string Refusal(const Summary& summary);

// Writes the closing summary: each source and its date (a daily of its
// counts file alone told so), the members ignored for not standing at an
// archive's top level, rows read, the tables whose rows hold another field
// count than the layout's, rows joined and folded, stations written (or,
// unless `written`, that would be), rows skipped and why.
void PrintSummary(std::FILE* out, const Plan& plan, const Summary& summary, bool written = true);

// mkcalldb DISC --uls SOURCES: imports the plan, writes the disc's database
// (and the report of what fitting cut, when `report` names a file) and the
// summary, all on standard error, unless Refusal refuses it and not
// `force`. Progress goes there too when it is a terminal. Returns the exit
// status.
int WriteDiscFromDump(const std::string& disc, Plan& plan, const std::string& report, bool force);

}  // namespace uls
