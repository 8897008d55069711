/*
 * Builds a zip file with libarchive, adding the members in list order and stopping at the first
 * that fails. Add takes a member's content from memory or from a file on disk, and sends its
 * header before its data. Write owns the archive handle, closes and frees it on success and
 * failure alike, and returns the first error behind the path.
 */
#include "tools/calldb/zipwriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace zipwriter {
namespace {

std::string Reason(struct archive* a) {
  // The text may be null, and a std::string cannot be built from a null pointer.
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// Writes one member's header and bytes; false when the archive refused them.
bool Add(struct archive* a, const Member& m, std::string& error) {
  std::FILE* in = nullptr;
  // Three bytes with a repeat of 4 declare 12; a member with a file gets that file's size instead.
  std::uint64_t size = m.bytes.size() * m.repeat;
  if (!m.file.empty()) {
    struct stat st;
    in = std::fopen(m.file.c_str(), "rb");
    if (!in || stat(m.file.c_str(), &st) != 0) {
      // Closed by hand, since the guard that closes it on later returns does not exist yet.
      if (in) std::fclose(in);
      error = "cannot read " + m.file;
      return false;
    }
    size = static_cast<std::uint64_t>(st.st_size);
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(in, [](std::FILE* f) { return f ? std::fclose(f) : 0; });
  struct archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, m.name.c_str());
  if (m.link.empty()) {
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
  } else {
    archive_entry_set_filetype(entry, AE_IFLNK);
    archive_entry_set_symlink(entry, m.link.c_str());
  }
  archive_entry_set_perm(entry, 0644);
  const bool header = archive_write_header(a, entry) == ARCHIVE_OK;
  archive_entry_free(entry);
  if (!header) {
    error = Reason(a);
    return false;
  }
  if (!in) {
    // Empty bytes end the loop at once, however large the repeat.
    for (std::uint64_t k = 0; k < m.repeat && !m.bytes.empty(); ++k) {
      if (archive_write_data(a, m.bytes.data(), m.bytes.size()) < 0) {
        error = Reason(a);
        return false;
      }
    }
    return true;
  }
  std::unique_ptr<char[]> buf(new char[1 << 20]);
  std::size_t n;
  while ((n = std::fread(buf.get(), 1, 1 << 20, in)) > 0) {
    if (archive_write_data(a, buf.get(), n) < 0) {
      error = Reason(a);
      return false;
    }
  }
  return true;
}

}  // namespace

std::string Write(const std::string& path, const std::vector<Member>& members) {
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  std::string error;
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  if (!ok) error = Reason(a);
  for (const Member& m : members) {
    if (ok) ok = Add(a, m, error);
  }
  // Closing writes the zip's central directory, so it can still fail; an earlier error is kept
  // over this one.
  if (archive_write_close(a) != ARCHIVE_OK && ok) {
    error = Reason(a);
    ok = false;
  }
  archive_write_free(a);
  return ok ? std::string() : path + ": " + error;
}

}  // namespace zipwriter
