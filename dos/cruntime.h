// The lookup program's C runtime on POSIX: files read the way the DOS C
// runtime's text mode delivers them, standard input read as text, and
// standard output. Its rules are its own: the label program's text files
// follow theirs (dosfile.h), and only the lookup program links this.
#pragma once

#include <cstddef>
#include <cstdint>

// A file read in text mode: within the bytes of one read a CR LF pair
// becomes a single LF, and a 0x1A ends the data until the next seek. Seeks
// count raw bytes.
struct TextFile {
  int fd = -1;
  bool ended = false;       // a 0x1A was delivered; reads give nothing until a seek
  std::int64_t size = 0;    // length in bytes on disk, from the file's metadata
  std::uint32_t reads = 0;  // reads made since opening (the search's cost)
};

// Opens `path` for reading only. Names resolve as names.h resolves them
// (either separator, case ignored where the exact name is absent). Only
// a regular file opens: a directory, FIFO or device fails as a missing file
// does, so that no open or read waits for a writer.
bool OpenText(TextFile& file, const char* path);

void CloseText(TextFile& file);

void SeekText(TextFile& file, std::int64_t offset);

// Reads up to `count` raw bytes and returns how many bytes it delivers after
// the text-mode translation; a failed read delivers nothing.
std::size_t ReadText(TextFile& file, char* buffer, std::size_t count);

// The next byte of standard input, or -1 at its end: the end of the input,
// a failed read, or a 0x1A, after which the input stays ended.
int ReadInputByte();

// Writes data[0..len) to standard output, whole; a failed write ends it.
void WriteOutput(const char* data, std::size_t len);
// True once a write of standard output has failed (a full disc, a closed
// reader): the program's output is then incomplete.
bool OutputFailed();
