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

// Writes the records, as they are ordered, as the database of the disc
// folder `disc`, at DefaultDatabasePath (created where missing; an existing database is replaced
// whole, under the name it already has). Returns an empty text on success,
// else what failed.
std::string WriteDisc(const std::string& disc, const std::vector<Record>& records);
