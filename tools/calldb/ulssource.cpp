/*
 * Finds the licence tables in a zip archive or a folder and turns the one asked for into a byte
 * stream for the row reader. Opening records each table's name and size and keeps the counts text;
 * no table data is read yet. An archive is walked once for that and closed, then opened afresh for
 * each table, since its members are met in stream order. Archive bytes pass from a worker thread
 * through a ring of chunks to the caller, folder bytes straight from a descriptor. Handle, worker
 * and descriptor belong to the source and are shared by its methods, so one table is read at a
 * time and Finish ends it.
 */
#include "tools/calldb/ulssource.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "dos/names.h"
#include "tools/calldb/countsdate.h"

namespace uls {
namespace {

// Indexed by File, so both arrays must keep the order of that enum.
const char* const kFileNames[kFileCount] = {"HD.dat", "AM.dat", "EN.dat"};
const char* const kFileCodes[kFileCount] = {"HD", "AM", "EN"};
constexpr const char* kCounts = "counts";
// More than any counts file holds; the rest is not read.
constexpr std::size_t kCountsMax = 64 * 1024;
constexpr std::size_t kArchiveBlock = 1 << 20;

// Call it before anything else that may set errno.
std::string Reason() { return std::strerror(errno); }

// libarchive's message, less the line end some of its messages carry.
std::string ArchiveReason(struct archive* a) {
  // The text belongs to the handle and may be null, so it is copied here and must be fetched
  // before Finish frees the handle.
  const char* text = archive_error_string(a);
  std::string reason = text ? text : "unknown error";
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

// The last part of a member's name.
const char* BaseName(const char* name) {
  // "a/EN.dat" gives "EN.dat". Without a slash the very pointer passed in comes back, which
  // OpenArchive compares to tell a top-level member.
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// "HD.dat, AM.dat and EN.dat" of the tables not found.
std::string Lacking(const std::string* member) {
  std::vector<const char*> lacking;
  for (int f = 0; f < kFileCount; ++f) {
    if (member[f].empty()) lacking.push_back(kFileNames[f]);
  }
  std::string text;
  for (std::size_t i = 0; i < lacking.size(); ++i) {
    // With two names lacking, the second is already the last and takes " and " with no comma:
    // "AM.dat and EN.dat".
    text += i == 0 ? "" : i + 1 == lacking.size() ? " and " : ", ";
    text += lacking[i];
  }
  return text;
}

}  // namespace

// Inflates an archive member on a thread of its own, a few chunks ahead of
// the reader, so that rows are read while the next bytes inflate.
class Inflation {
 public:
  explicit Inflation(ReadBytes inflate) : inflate_(std::move(inflate)) {
    for (Chunk& c : chunks_) c.bytes.reset(new char[kChunkSize]);
    // Started last, because Run writes into the chunks as soon as it runs.
    thread_ = std::thread([this] { Run(); });
  }
  ~Inflation() {
    {
      // Set under the mutex so that Run can't miss it between testing its condition and going to
      // sleep. A call of inflate_ under way still finishes before the join returns.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Inflation(const Inflation&) = delete;
  Inflation& operator=(const Inflation&) = delete;

  // As ReadBytes: the count, 0 at the end, -1 on an error.
  std::ptrdiff_t Read(char* buffer, std::size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for a chunk alone, not for stop_, so no Read may be under way when the object is
    // destroyed.
    changed_.wait(lock, [&] { return filled_ > 0; });
    Chunk& c = chunks_[head_];
    lock.unlock();
    // This chunk is never released, so filled_ stays above 0 and later calls return at once.
    if (c.size <= 0) return c.size;  // the end or an error, told again to every read
    // Never crosses into the next chunk: with 1,048,576 bytes filled and 1,000,000 taken, a
    // request for 100,000 gets 48,576.
    const std::size_t n = std::min(size, static_cast<std::size_t>(c.size) - offset_);
    std::memcpy(buffer, c.bytes.get() + offset_, n);
    offset_ += n;
    if (offset_ == static_cast<std::size_t>(c.size)) {
      offset_ = 0;
      lock.lock();
      // The chunk goes back to the worker here, so the copy out of it must be done by now.
      head_ = (head_ + 1) % kChunks;
      --filled_;
      lock.unlock();
      changed_.notify_all();
    }
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  static constexpr std::size_t kChunks = 4, kChunkSize = 1 << 20;
  // A size above 0 counts the valid bytes; 0 or -1 marks the end or an error and leaves nothing to
  // copy.
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::ptrdiff_t size = 0;
  };

  void Run() {
    while (true) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || filled_ < kChunks; });
      if (stop_) return;
      // With head_ 3 and filled_ 2, chunks 3 and 0 are full and (3 + 2) % 4 picks 1. A release by
      // Read raises head_ and lowers filled_ together, so the choice holds while the lock is off.
      Chunk& c = chunks_[(head_ + filled_) % kChunks];
      lock.unlock();
      // Nothing but this thread touches a chunk past those filled.
      const std::ptrdiff_t n = inflate_(c.bytes.get(), kChunkSize);
      lock.lock();
      c.size = n;
      ++filled_;
      lock.unlock();
      changed_.notify_all();
      // The closing chunk has been handed over first, so the reader learns of the end; inflate_
      // isn't called again after it.
      if (n <= 0) return;
    }
  }

  ReadBytes inflate_;
  Chunk chunks_[kChunks];
  // Guarded by mutex_, as are stop_ and the handover of a chunk's size; offset_ belongs to the
  // reader alone and needs no lock.
  std::size_t head_ = 0, filled_ = 0;  // the chunks handed over, from head_
  std::size_t offset_ = 0;             // read of chunks_[head_]
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

const char* FileName(File file) { return kFileNames[file]; }

bool Source::HasAny() const {
  return std::any_of(std::begin(member_), std::end(member_), [](const std::string& m) { return !m.empty(); });
}

std::string Source::NotLicences() const {
  std::string why = path_ + " is not a licence archive: it lacks " + Lacking(member_);
  // Tables inside a folder are never read: say where they were.
  for (std::size_t i = 0; i < ignored_.size(); ++i) {
    why += (i == 0 ? " (not read, inside a folder: " : ", ") + ignored_[i];
  }
  return ignored_.empty() ? why : why + ")";
}
const char* FileCode(File file) { return kFileCodes[file]; }

Source::Source() = default;
Source::~Source() { Finish(); }

void Source::Finish() {
  // The worker must be joined before the archive is freed, since it reads from that handle. Each
  // member is reset, so a second call does nothing. A `read` given out earlier must not be called
  // afterwards.
  inflation_.reset();
  if (archive_) archive_read_free(archive_);
  archive_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Source::Open(const std::string& path, std::string& error) {
  path_ = path;
  struct stat st;
  // Follows links, so a link to an archive or a folder is taken as its target.
  if (stat(path.c_str(), &st) != 0) {
    error = "cannot open " + path + ": " + Reason();
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    folder_ = true;
    return OpenFolder(error);
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + " is not a licence archive: neither a zip file nor a folder";
    return false;
  }
  inputs_.push_back(path);
  return OpenArchive(error);
}

bool Source::OpenFolder(std::string& error) {
  // The regular file `name` of the folder, whatever its case, and its size.
  auto resolve = [&](const char* name, std::string& found, std::uint64_t& size) {
    char wanted[names::kPathMax], resolved[names::kPathMax];
    std::snprintf(wanted, sizeof wanted, "%s/%s", path_.c_str(), name);
    struct stat st;
    if (!names::Resolve(wanted, resolved, sizeof resolved) || stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) {
      return false;
    }
    // Reached after every check has passed, so a table not found keeps its empty name, which is
    // what has() tests.
    found = resolved;
    size = static_cast<std::uint64_t>(st.st_size);
    inputs_.push_back(found);
    return true;
  };
  for (int f = 0; f < kFileCount; ++f) resolve(kFileNames[f], member_[f], size_[f]);
  std::string counts;
  std::uint64_t counts_size;
  if (!resolve(kCounts, counts, counts_size)) return Dated(error);
  const int fd = open(counts.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + counts + ": " + Reason();
    return false;
  }
  std::string text(kCountsMax, '\0');
  const ssize_t n = read(fd, text.data(), text.size());
  // Kept because close may overwrite errno before Reason reads it.
  const int why = errno;
  close(fd);
  if (n < 0) {
    errno = why;
    error = "cannot read " + counts + ": " + Reason();
    return false;
  }
  text.resize(static_cast<std::size_t>(n));
  counts_ = std::move(text);
  return Dated(error);
}

bool Source::Dated(std::string& error) {
  date_ = CountsDate(counts_);
  // Either is enough: a lone AM.dat passes undated, and a dated counts file passes without tables.
  if (HasAny() || dated()) return true;
  error = NotLicences();
  return false;
}

// Asks by the fixed name "EN.dat", whatever case the member itself uses.
bool Source::Stated(File file, std::uint64_t& lines) const { return StatedLines(counts_, kFileNames[file], lines); }

bool Source::OpenHandle(std::string& error) {
  Finish();
  archive_ = archive_read_new();
  if (!archive_) {
    error = "cannot read " + path_ + ": out of memory";
    return false;
  }
  // The one format registered, so libarchive refuses any other kind of archive.
  archive_read_support_format_zip(archive_);
  // Failed returns false in every case, so the right side sets `error` and makes the result false.
  return archive_read_open_filename(archive_, path_.c_str(), kArchiveBlock) == ARCHIVE_OK || Failed(error);
}

bool Source::Failed(std::string& error) {
  // libarchive tells a file it cannot read as a zip archive by EILSEQ.
  if (archive_errno(archive_) == EILSEQ) {
    error = path_ + " is not a licence archive: not a zip file (" + ArchiveReason(archive_) + ")";
  } else {
    error = "cannot read " + path_ + ": " + ArchiveReason(archive_);
  }
  // Comes after the message is built, as the error number and text are read from the handle.
  Finish();
  return false;
}

bool Source::Start(const char* name, std::string& error) {
  if (!OpenHandle(error)) return false;
  struct archive_entry* entry;
  while (true) {
    const int r = archive_read_next_header(archive_, &entry);
    if (r == ARCHIVE_EOF) {
      error = path_ + " no longer holds " + name;
      Finish();
      return false;
    }
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Failed(error);
    const char* full = archive_entry_pathname(entry);
    // Compares exactly, case included, since `name` is the spelling recorded by OpenArchive. The
    // handle is left at the start of this member's data.
    if (full && std::strcmp(full, name) == 0) return true;
  }
}

bool Source::OpenArchive(std::string& error) {
  if (!OpenHandle(error)) return false;
  std::string counts_member;
  struct archive_entry* entry;
  int r;
  // Names `full` as the member of `name` at the top level; false with
  // `error` when there is one already.
  auto take = [&](std::string& member, const char* full, const char* name) {
    if (!member.empty()) {
      error = path_ + " holds " + name + " twice, as " + member + " and " + full + "; refused";
      Finish();
      return false;
    }
    // A copy is needed: `full` points into the entry, which the next header read reuses.
    member = full;
    return true;
  };
  while ((r = archive_read_next_header(archive_, &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
    const char* full = archive_entry_pathname(entry);
    if (!full) continue;
    const char* base = BaseName(full);
    const bool top = base == full;
    for (int f = 0; f < kFileCount; ++f) {
      if (!names::SameButCase(base, kFileNames[f])) continue;
      if (!top) {
        ignored_.push_back(full);
        continue;
      }
      if (!take(member_[f], full, kFileNames[f])) return false;
      if (archive_entry_filetype(entry) != AE_IFREG) {
        error = path_ + " is not a licence archive: its " + full + " is not a file (a link or a folder)";
        Finish();
        return false;
      }
      // A zip entry may leave its size out of the header, hence the 0 for unknown.
      size_[f] = archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
    }
    if (!names::SameButCase(base, kCounts)) continue;
    if (!top) {
      ignored_.push_back(full);
      continue;
    }
    if (!take(counts_member, full, kCounts)) return false;
    std::string counts(kCountsMax, '\0');
    std::size_t got = 0;
    la_ssize_t n = 0;
    // One call may give less than asked for, so it repeats until the member ends or the buffer is
    // full. It must happen here, as the next header read skips whatever data is left.
    while (got < counts.size() && (n = archive_read_data(archive_, counts.data() + got, counts.size() - got)) > 0) {
      got += static_cast<std::size_t>(n);
    }
    if (n < 0) {
      error = "cannot read " + std::string(full) + " in " + path_ + ": " + ArchiveReason(archive_);
      Finish();
      return false;
    }
    counts.resize(got);
    counts_ = std::move(counts);
  }
  // The loop also stops on a failed header, and a partly walked archive is not accepted.
  if (r != ARCHIVE_EOF) return Failed(error);
  Finish();
  return Dated(error);
}

bool Source::OpenTable(File file, ReadBytes& read, std::string& error) {
  read_error_.clear();
  if (!has(file)) {
    Finish();
    // Ends at once, so callers can read an absent table like an empty one.
    read = [](char*, std::size_t) -> std::ptrdiff_t { return 0; };
    return true;
  }
  if (folder_) {
    Finish();
    fd_ = open(member_[file].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error = "cannot read " + member_[file] + ": " + Reason();
      return false;
    }
    read = [this, file](char* buffer, std::size_t size) -> std::ptrdiff_t {
      while (true) {
        // The `::` is needed because the parameter `read` hides the system call.
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        read_error_ = "cannot read " + member_[file] + ": " + Reason();
        return -1;
      }
    };
    return true;
  }
  if (!Start(member_[file].c_str(), error)) return false;
  ReadBytes inflate = [this, file, inflated = std::uint64_t{0}](char* buffer,
                                                                std::size_t size) mutable -> std::ptrdiff_t {
    // Runs on the worker thread, which has the handle to itself until Finish. read_error_ is set
    // before the -1 passes through the mutex, so look at it once a read has returned -1.
    const la_ssize_t n = archive_read_data(archive_, buffer, size);
    if (n < 0) {
      read_error_ = "cannot read " + member_[file] + " in " + path_ + ": " + ArchiveReason(archive_);
      return -1;
    }
    inflated += static_cast<std::uint64_t>(n);
    // Counts the bytes really produced, not the size the archive states. 2048 full chunks of 1 MiB
    // reach the limit exactly and pass; one byte more fails.
    if (inflated > kMaxMember) {
      read_error_ = member_[file] + " in " + path_ + " inflates past 2 GiB, more than any licence table holds: refused";
      return -1;
    }
    return n;
  };
  // Inflating begins right here, so Start must already have moved the handle to the member.
  inflation_ = std::make_unique<Inflation>(std::move(inflate));
  read = [this](char* buffer, std::size_t size) { return inflation_->Read(buffer, size); };
  return true;
}

}  // namespace uls
