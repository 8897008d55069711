// The disc's call database and the path file that may stand in its place,
// read alike by the lookup program, which follows it to the record file, and
// by the label program, which must know that file too. No dependency beyond
// the name services.
#pragma once

#include <cstddef>

namespace pathfile {

// The call database under the disc's top folder, the root of its drive.
constexpr const char* kDatabasePath = "cdb0/quorbit.129";
// The head of the database that decides: one read of this many bytes.
constexpr std::size_t kHeadSize = 129;

// What one text-mode read of `raw` bytes in `buffer` delivers, in place: the
// data ends at a 0x1A (`ended` then set), and a CR right before a LF within
// the read is dropped. Returns the bytes delivered.
std::size_t TextModeBytes(char* buffer, std::size_t raw, bool& ended);

// True when the head (`bytes` long, as a text-mode read delivered it) makes
// the database a path file: its second byte ':' (a drive path) or its first
// '/' (a POSIX path). No record begins either way.
bool IsPathFile(const char* head, std::size_t bytes);

// Cuts the head, NUL-terminated, at its first LF, then at its first CR: the
// line the path file holds.
void CutLine(char* head);

// The path that the cut line of a path file names: a drive path without its
// drive letter, colon and leading separators, to be taken under the disc's
// top folder ("." when nothing is left); a POSIX path as it is. A line cut
// before its second byte names the empty path, which opens nothing.
const char* Target(const char* line);

// The record file of the disc in the folder `disc` (as the label program
// names it, relative to the current directory), as the lookup program run
// there would open it: the database itself, or the file its path file names,
// each name resolved by the name rule. False when the database is no
// regular file that can be read or its path file names the empty path.
bool RecordFile(const char* disc, char* out, std::size_t out_size);

}  // namespace pathfile
