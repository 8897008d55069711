// One set of the public licence tables: a zip archive as it is published
// (the weekly l_amat.zip, a daily l_am_mon.zip), read in place through
// libarchive, or a folder of its unzipped files. Either holds the tables
// EN.dat, HD.dat and AM.dat and, where the publisher put it there, the
// `counts` file that states when it was made and how many lines each table
// holds (names matched whatever their case). Of an archive only the
// members at its top level are read: one of those names inside a folder is
// ignored, and two of one name refuse the archive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/calldb/ulsrows.h"

struct archive;

namespace uls {

class Inflation;

// The tables, in the order they are read.
enum File { kHd, kAm, kEn, kFileCount };

// "HD.dat", and the code its rows begin with, "HD".
const char* FileName(File file);
const char* FileCode(File file);

class Source {
 public:
  Source();
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Opens `path` and reads its counts file. False with `error` (naming
  // `path`) when it is missing or unreadable, is neither a zip archive nor
  // a folder, holds two members of one name or a table that is no file, or
  // holds none of the tables and no dated counts file (a daily of a day
  // without changes holds that alone).
  bool Open(const std::string& path, std::string& error);

  // Whether it holds the table; a daily need not hold all three.
  bool has(File file) const { return !member_[file].empty(); }
  bool complete() const { return has(kHd) && has(kAm) && has(kEn); }
  // Whether it holds none: a daily without changes.
  bool empty() const { return !HasAny(); }
  // The lines its counts file states for the table; false when it states none.
  bool Stated(File file, std::uint64_t& lines) const;
  // The members of a table's or the counts file's name inside a folder of
  // the archive, not read.
  const std::vector<std::string>& ignored() const { return ignored_; }
  // "PATH is not a licence archive: it lacks ...", the tables it lacks.
  std::string NotLicences() const;

  const std::string& path() const { return path_; }
  bool dated() const { return date_ != 0; }
  std::uint32_t date() const { return date_; }  // yyyymmdd, 0 when undated
  // The table's size unpacked, 0 when the archive does not say.
  std::uint64_t size(File file) const { return size_[file]; }
  // The files a reading of this source opens: the archive, or the folder's
  // tables and counts file.
  const std::vector<std::string>& inputs() const { return inputs_; }

  // Starts reading a table, ending the reading of any other; `read` then
  // gives its bytes, none for a table it does not hold; a member that
  // inflates past kMaxMember fails the read. False with `error` when it
  // cannot be opened.
  bool OpenTable(File file, ReadBytes& read, std::string& error);

  static constexpr std::uint64_t kMaxMember = std::uint64_t{2} << 30;

  // Why the last read of a table failed.
  const std::string& read_error() const { return read_error_; }

 private:
  bool HasAny() const;
  bool OpenFolder(std::string& error);
  bool OpenArchive(std::string& error);
  // Reads the counts file's date; false with `error` when the source holds
  // neither a table nor a date.
  bool Dated(std::string& error);
  // Opens the archive; False with `error`.
  bool OpenHandle(std::string& error);
  // Opens the archive and moves to the member `name`. False with `error`.
  bool Start(const char* name, std::string& error);
  // Sets `error` from the archive's last failure and ends it; false.
  bool Failed(std::string& error);
  void Finish();

  std::string path_;
  bool folder_ = false;
  std::uint32_t date_ = 0;
  std::uint64_t size_[kFileCount] = {};
  std::string member_[kFileCount];  // the table's name in the archive or folder
  std::vector<std::string> inputs_;
  std::string counts_;  // the counts file's text
  std::vector<std::string> ignored_;
  struct archive* archive_ = nullptr;
  std::unique_ptr<Inflation> inflation_;  // of the member being read
  int fd_ = -1;
  std::string read_error_;
};

}  // namespace uls
