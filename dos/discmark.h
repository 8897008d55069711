// The sample disc's mark: a file that mkcalldb writes into the disc folder
// beside the call database of fictional stations it generates, and removes
// when it writes any other database there. Labels found on a marked disc
// are a trial run's; no log is marked sent from them.
#pragma once

namespace dos {

// The mark's path under the disc folder, each name matched whatever its
// case: beside the call database.
inline constexpr char kSampleMarkPath[] = "cdb0/sample";

// True when the record file the disc folder `disc` is searched in (its call
// database, or the file its path file names) has the mark, a regular file,
// beside it.
bool IsSampleDisc(const char* disc);

}  // namespace dos
