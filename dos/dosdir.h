// DOS directory services on POSIX. There are no drives: a
// text with ':' as its second character names one, and making it current
// fails. Both '\' and '/' separate components; names ignore case.
#pragma once

#include "dos/boundedtext.h"
#include "dos/runtimeerror.h"

namespace dos {

// The current directory as on disk, absolute ("/" in the root). Unchecked: a
// directory that cannot be read back (removed meanwhile) ends the program.
void GetDir(PathText& dir, const Where& where = Where::current());

// Makes `path` the current directory (checked): 0 or the DOS error number.
// A drive form (G:, G:\DATA) gives 15 and an empty path means "/"; on any
// failure the current directory stays as it was.
int ChDir(const char* path);

// True when `name` in the current directory is a regular file.
bool FileExists(const char* name);

// True when the names `a` and `b` are one existing file (its device and
// inode): the same name, a symbolic link or a hard link.
bool SameFile(const char* a, const char* b);

// Looks for the program `name` (a regular file with execute permission) in
// each directory of `dir_list` split at ':' (an empty entry is the current
// directory). The current directory is not tried before them, as DOS did:
// a program dropped into the working folder is run only where the list
// names that folder. Gives the first match as found (relative where the
// list entry was), or empty.
void FSearch(const char* name, const char* dir_list, PathText& found);

// Looks for the program `name` in the folder holding this program's own
// executable (/proc/self/exe), so that programs installed together find each
// other in any prefix. Gives its absolute path, or empty.
void FSearchOwnFolder(const char* name, PathText& found);

// `path` made absolute against the current directory, '.' and '..' resolved,
// each existing component spelt as on disk. Empty when the current
// directory cannot be read back.
void FExpand(const char* path, PathText& full);

}  // namespace dos
