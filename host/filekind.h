// What an existing file is, told by its first bytes, so that a program that
// writes a PDF or a PNG never replaces a file of another kind. Looking never
// waits: only a regular file is opened.
#pragma once

namespace filekind {

enum class Kind {
  kMissing,     // nothing by that name
  kEmpty,       // a regular file of no bytes (as mktemp makes one)
  kPdf,         // begins "%PDF-"
  kPng,         // begins with the PNG signature
  kOther,       // a regular file of any other kind
  kNotRegular,  // a folder, a FIFO, a device
  kUnknown,     // it could not be looked at: `error` says why
};

// The kind of what is at `path` (symbolic links followed); `error` is the
// errno of a failed look.
Kind Of(const char* path, int& error);

// True when a file of kind `wanted` (kPdf or kPng) may be written over what
// `found` is: nothing, an empty file or one of its own kind.
bool MayReplace(Kind found, Kind wanted);

}  // namespace filekind
