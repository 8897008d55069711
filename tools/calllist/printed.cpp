/*
 * Replays the print record from its start to learn which search each block of one label file came
 * from, collecting the file's print lines on the way. The prints are then tried from the newest
 * back against digests of the label bytes, and the first match is the one reported.
 */
#include "tools/calllist/printed.h"

#include <cstring>
#include <ctime>
#include <map>

namespace calllist {
namespace {

// A print line of the label file, kept small: the line is read again once
// it is the one taken.
struct Print {
  std::int64_t blocks;
  char digest[dos::PrintRecordLine::kDigestLength + 1];
  std::size_t start, end;  // the line's bytes in the record
};

}  // namespace

PrintedBlocks ReadPrintRecord(const std::string& record, const std::string& label_name, const std::string& labels,
                              std::size_t blocks) {
  PrintedBlocks result;
  result.sources.assign(blocks, BlockSource::kUnsearched);
  std::vector<Print> prints;
  static dos::PrintRecordLine line;  // large: kept out of the stack
  std::size_t pos = 0, start = 0, end = 0;
  while (dos::NextTextLine(record.data(), record.size(), pos, start, end)) {
    if (!dos::ParseRecordLine(record.data() + start, end - start, line) || label_name != line.label_name) continue;
    switch (line.kind) {
      case dos::RecordKind::kErase:
        // Forgets the sources only; earlier prints stay in the list, since their digest decides
        // whether they still fit the file.
        result.sources.assign(blocks, BlockSource::kUnsearched);
        break;
      case dos::RecordKind::kSearch: {
        const BlockSource source = line.sample ? BlockSource::kSample : BlockSource::kReal;
        // The record counts blocks from 1: first 3 with count 2 sets indexes 2 and 3.
        const auto first = static_cast<std::size_t>(line.first - 1);
        const std::size_t count = static_cast<std::size_t>(line.count);
        // Blocks past the file's end are ignored, and a later search overwrites an earlier one.
        for (std::size_t b = first; b < blocks && b - first < count; ++b) result.sources[b] = source;
        break;
      }
      case dos::RecordKind::kPrint:
        prints.push_back({line.blocks, {}, start, end});
        std::memcpy(prints.back().digest, line.digest, sizeof line.digest);
        break;
    }
  }
  // One digest for each number of blocks asked about.
  std::map<std::int64_t, dos::BlockDigest> digests;
  const auto* bytes = reinterpret_cast<const unsigned char*>(labels.data());
  for (auto p = prints.rbegin(); p != prints.rend(); ++p) {
    auto [at, added] = digests.try_emplace(p->blocks);
    // Computed only when a block count first comes up, so repeated prints of the same length do
    // not digest the labels again.
    if (added) at->second = dos::DigestBlocks(bytes, labels.size(), p->blocks);
    // The digest must also cover the number of blocks the print names.
    if (at->second.blocks != p->blocks || std::strcmp(at->second.hex, p->digest) != 0) continue;
    result.found = dos::ParseRecordLine(record.data() + p->start, p->end - p->start, result.print);
    break;
  }
  return result;
}

std::string RecordTime(const dos::PrintRecordLine& line) {
  const std::time_t t = static_cast<std::time_t>(line.time);
  std::tm tm{};
  char text[32] = "";
  // A time that cannot be broken down or does not fit the buffer gives an empty string.
  if (gmtime_r(&t, &tm) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0) return {};
  return text;
}

}  // namespace calllist
