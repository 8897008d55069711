// The key decoder on any byte stream with any timing. The input is a list
// of events, each a byte giving the milliseconds since the last event and a
// byte saying what happens: bytes arriving (the count, then the bytes), the
// escape delay being checked, the program taking a code, or typed-ahead
// keys being thrown away. The codes must always form whole keys (a 0 only
// ever before a known scan code), a pending key must be completed once its
// delay is up, and feeding the bytes one by one at the same times must give
// the same codes as feeding them in chunks.
#include <cstdint>
#include <vector>

#include "host/keydecoder.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool KnownScan(std::uint8_t scan) {
  if (scan == 0) return true;                     // a key the PC keyboard did not have
  if (scan >= 0x3B && scan <= 0x44) return true;  // F1 to F10
  if (scan == 0x85 || scan == 0x86) return true;  // F11, F12
  if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4C && scan != 0x4E) return true;
  for (std::uint8_t letter : {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                              0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C}) {
    if (scan == letter) return true;  // Alt and a letter
  }
  return scan == 0x03;  // Ctrl-@
}

// Takes every waiting code; checks that they form whole keys.
void Drain(keydecoder::Decoder& d, std::vector<std::uint8_t>& codes) {
  while (d.HasCode()) {
    std::uint8_t code = d.PopCode();
    codes.push_back(code);
    if (code != 0) continue;
    FUZZ_CHECK(d.HasCode(), "half a key: a 0 with no scan code after it");
    std::uint8_t scan = d.PopCode();
    FUZZ_CHECK(KnownScan(scan), "0 and an unknown scan code " + std::to_string(scan));
    codes.push_back(scan);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  keydecoder::Decoder chunked, single;
  std::vector<std::uint8_t> got, want;
  std::uint64_t now = 0;
  std::size_t i = 0;
  while (i + 2 <= size) {
    now += data[i];
    const std::uint8_t what = data[i + 1];
    i += 2;
    switch (what % 4) {
      case 0: {  // bytes arrive
        std::size_t n = what / 4;
        if (n > size - i) n = size - i;
        chunked.Feed(data + i, n, now);
        for (std::size_t k = 0; k < n; ++k) single.Feed(data + i + k, 1, now);
        i += n;
        break;
      }
      case 1: {  // the escape delay is checked
        for (keydecoder::Decoder* d : {&chunked, &single}) {
          int wait = d->MsUntilExpiry(now);
          FUZZ_CHECK(wait >= -1 && wait <= static_cast<int>(keydecoder::kEscapeDelayMs));
          d->Expire(now);
          if (wait == 0) FUZZ_CHECK(d->MsUntilExpiry(now) == -1, "a key stays pending after its delay");
        }
        break;
      }
      case 2:  // the program takes the codes
        Drain(chunked, got);
        Drain(single, want);
        FUZZ_CHECK(got == want, "chunks and single bytes decode differently");
        break;
      default:  // typed-ahead keys are thrown away
        Drain(chunked, got);
        Drain(single, want);
        chunked.Clear();
        single.Clear();
        FUZZ_CHECK(!chunked.HasCode() && chunked.MsUntilExpiry(now) == -1);
        break;
    }
  }
  for (keydecoder::Decoder* d : {&chunked, &single}) d->Expire(now + keydecoder::kEscapeDelayMs);
  Drain(chunked, got);
  Drain(single, want);
  FUZZ_CHECK(got == want, "chunks and single bytes decode differently");
  static_cast<void>(chunked.TakeBreak());
  static_cast<void>(single.TakeSuspend());
  return 0;
}
