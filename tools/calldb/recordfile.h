// Records of the call database file and the file itself: 129 bytes per
// station, in the record order of the lookup's search.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "qlook/calldb.h"
#include "tools/calldb/station.h"

constexpr std::size_t kRecordSize = RecordSize;
using Record = std::array<char, kRecordSize>;

// The record of a station that StationProblem accepts, blank-padded.
Record MakeRecord(const Station& station);

// True when `a` sorts before `b`.
bool RecordBefore(const Record& a, const Record& b);

void SortRecords(std::vector<Record>& records);

// A file written beside the database (a report of the run), replaced
// together with it.
struct Companion {
  std::string path;
  std::string bytes;
};

// The database of the disc folder `disc`: DefaultDatabasePath under it,
// each name matched whatever its case where it exists.
std::string DatabasePath(const std::string& disc);

// True when `path` names the database of `disc`, whether or not either
// exists yet, by the disc's rule that names match whatever their case.
bool NamesDatabase(const std::string& disc, const std::string& path);

// The sample disc's mark in the disc folder `disc` (see dos/discmark.h).
std::string SampleMarkPath(const std::string& disc);

// What the records are: the generated fictional stations, or real ones.
enum class DiscKind { kSample, kStations };

// Writes the records, as they are ordered, as the database of the disc
// folder `disc`, at DatabasePath (created where missing; an existing
// database is replaced whole, under the name it already has), and
// `companion` where there is one; neither is replaced unless both are
// written. A sample gets the sample mark before its database is replaced;
// any other database's replacing is followed by the mark's removal.
// Returns an empty text on success, else what failed.
std::string WriteDisc(const std::string& disc, const std::vector<Record>& records, DiscKind kind,
                      const Companion* companion = nullptr);
