// Turns the bytes a terminal sends into the key codes the PC keyboard BIOS
// delivered: a character key gives its code page 437 byte, a key without a
// character gives 0 and then its scan code. No I/O: the caller feeds the
// bytes it read with the time it read them, and the time alone (Expire)
// completes an Esc key that no sequence followed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keydecoder {

// An Esc followed by nothing for this long is the Esc key itself.
constexpr std::uint64_t kEscapeDelayMs = 50;

class Decoder {
 public:
  // Decodes `n` bytes read at `now_ms` (any monotonic millisecond count).
  void Feed(const std::uint8_t* bytes, std::size_t n, std::uint64_t now_ms);
  // Completes what the escape delay completes by `now_ms`.
  void Expire(std::uint64_t now_ms);
  // Milliseconds from `now_ms` until Expire can complete a pending key; -1
  // when nothing waits for the delay.
  int MsUntilExpiry(std::uint64_t now_ms) const;

  bool HasCode() const { return count_ != 0; }
  // The next code; 0 when none waits.
  std::uint8_t PopCode();
  // Forgets every waiting code and every partial sequence.
  void Clear();

  // True once Ctrl-C has come since the last call.
  bool TakeBreak();
  // True once Ctrl-Z has come since the last call.
  bool TakeSuspend();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFn, kUtf8 };
  void Byte(std::uint8_t b);
  void Ground(std::uint8_t b);
  void Push(std::uint8_t code);
  void PushKey(std::uint8_t scan);
  void FinishCsi(std::uint8_t final_byte);
  void FinishSs3(std::uint8_t final_byte);
  void TimeOut();

  // Room for every key of a long burst of typing; beyond it keys are lost,
  // as the BIOS lost them when its buffer was full.
  static constexpr std::size_t kQueue = 1024;
  std::uint8_t queue_[kQueue] = {};
  std::size_t head_ = 0, count_ = 0;

  State state_ = State::kGround;
  std::uint64_t last_ms_ = 0;  // when the last byte of a pending sequence came
  // Parameters of a CSI or SS3 sequence: up to two numbers, and whether the
  // sequence holds anything that none of the keys here uses.
  unsigned params_[2] = {};
  int nparams_ = 0;
  bool odd_ = false;
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
  bool break_ = false, suspend_ = false;
};

}  // namespace keydecoder
