// What both label-program benchmarks stand on: a mailing folder with its own
// bin/ (qlook, and lblsheet when asked), a generated disc and a call list of
// found calls; and the floor they are held against, a bare spawn of qlook
// into a freshly made capture file.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace labrixbench {

struct MailingFolder {
  std::string path;
  std::vector<std::string> calls;  // in TOLV.LBL's order, every one on the disc
};

// Fills `path` with bin/qlook (and bin/lblsheet unless `lblsheet` is empty),
// disc/ of 3,000 generated stations and TOLV.LBL naming the first `count`.
// Ends the program when the disc cannot be made.
MailingFolder MakeMailingFolder(const std::string& path, int count, const std::string& qlook,
                                const std::string& lblsheet, const std::string& mkcalldb);

// Runs argv[0] (a path) with `env` (empty: this program's) and `out` as its
// standard output (-1: this program's), its standard error /dev/null, and
// waits for it: its exit status, or -1.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, int out = -1);

// One lookup as the floor does it, in the current folder: `capture` removed
// and made afresh, qlook run with the call into it. Its exit status.
int SpawnLookup(const std::string& qlook, const std::string& call, const std::string& capture);

// Milliseconds of wall time since `start`.
double MsSince(std::chrono::steady_clock::time_point start);

}  // namespace labrixbench
