// File names on POSIX the way both programs expect them from DOS:
// '\' and '/' both separate components, and names are not case-sensitive.
#pragma once

#include <cstddef>

namespace names {

// Paths hold PATH_MAX characters (a path cut short would name another file).
constexpr std::size_t kPathMax = 4096;

// Resolves `path` component by component into `out` (with '/' separators):
// the exact name where it exists, otherwise the byte-wise smallest existing
// name that equals it but for ASCII case, otherwise the name as written (so a
// file about to be created gets the name the program gave it). "." and ".."
// pass through unchanged. Returns false, with `out` empty, when the result
// does not fit in `out_size` bytes.
bool Resolve(const char* path, char* out, std::size_t out_size);

// Resolves the last component of `path` alone, split at '/' only, in its
// folder as written: the exact name where it exists, otherwise the byte-wise
// smallest existing name equal to it but for ASCII case, otherwise as
// written. For a POSIX path that names one of the programs' own files.
// Returns false, with `out` empty, when the result does not fit.
bool ResolveLast(const char* path, char* out, std::size_t out_size);

// True when `a` and `b` are equal but for ASCII case.
bool SameButCase(const char* a, const char* b);

// True when both names are one file whether or not it exists yet: one
// existing file, or the same name in the same folder (its device and inode),
// however each is spelt. Two outputs of one run, or an output and an input,
// compared before anything is written. Names are compared byte for byte and
// split at '/' only: give them resolved.
bool SameTarget(const char* a, const char* b);

}  // namespace names
