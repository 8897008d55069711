// The sample disc's mark: a file that mkcalldb writes into the disc folder
// beside the call database of fictional stations it generates, and removes
// when it writes any other database there. Labels found on a marked disc
// are a trial run's; no log is marked sent from them.
#pragma once

namespace dos {

// The mark's path under the disc folder, each name matched whatever its case.
inline constexpr char kSampleMarkPath[] = "cdb0/sample";

// True when the disc folder `disc` carries the mark (a regular file).
bool IsSampleDisc(const char* disc);

}  // namespace dos
