// The print record's lines and a label file's blocks on any bytes: a line
// read back is written again byte for byte, and the blocks digested are the
// whole six-line groups a plain reading of the text rules gives.
#include <nettle/sha2.h>

#include <cstdint>
#include <string>

#include "dos/printrecord.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string Sha256(const std::string& bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
  std::string hex;
  for (const std::uint8_t b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  return hex;
}

// The bytes of the whole blocks at the start, read line by line with their
// ends kept.
std::string Blocks(const std::string& bytes, std::int64_t& blocks) {
  std::size_t pos = 0, end_of_block = 0;
  int lines = 0;
  blocks = 0;
  while (pos < bytes.size() && bytes[pos] != '\x1A') {
    while (pos < bytes.size() && bytes[pos] != '\x1A' && bytes[pos] != '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\r') {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    if (++lines % 6 == 0) ++blocks, end_of_block = pos;
  }
  return bytes.substr(0, end_of_block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  static dos::PrintRecordLine line;
  if (dos::ParseRecordLine(s.data(), s.size(), line)) {
    static char out[dos::kRecordLineMax];
    const std::size_t n = dos::FormatRecordLine(line, out, sizeof out);
    FUZZ_CHECK(std::string(out, n) == s, fuzz::Escape(std::string(out, n)));
  }
  std::int64_t want_blocks = 0;
  const std::string want = Blocks(s, want_blocks);
  const dos::BlockDigest got = dos::DigestBlocks(data, size, -1);
  FUZZ_CHECK(got.blocks == want_blocks, std::to_string(got.blocks) + " blocks, want " + std::to_string(want_blocks));
  FUZZ_CHECK(got.hex == Sha256(want), fuzz::Escape(want));
  return 0;
}
