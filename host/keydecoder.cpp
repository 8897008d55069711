#include "host/keydecoder.h"

#include "host/cp437.h"

namespace keydecoder {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kCtrlZ = 0x1A;

// PC scan codes of the keys without a character.
constexpr std::uint8_t kF1 = 0x3B, kF11 = 0x85, kF12 = 0x86;
constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51;
constexpr std::uint8_t kIns = 0x52, kDel = 0x53;
constexpr std::uint8_t kCtrl2 = 0x03;  // Ctrl-@ (the NUL byte) has no character
constexpr std::uint8_t kUnknown = 0;

// Scan codes of the letter keys A to Z, for Alt+letter.
constexpr std::uint8_t kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The key of a sequence ending in a letter (xterm cursor and function keys).
std::uint8_t LetterKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF1 + 1;
    case 'R':
      return kF1 + 2;
    case 'S':
      return kF1 + 3;
    default:
      return kUnknown;
  }
}

// The key of a VT220 sequence ESC [ n ~.
std::uint8_t TildeKey(unsigned n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kIns;
    case 3:
      return kDel;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPgUp;
    case 6:
      return kPgDn;
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return static_cast<std::uint8_t>(kF1 + (n - 11));
  if (n >= 17 && n <= 21) return static_cast<std::uint8_t>(kF1 + 5 + (n - 17));
  return kUnknown;
}

}  // namespace

void Decoder::Feed(const std::uint8_t* bytes, std::size_t n, std::uint64_t now_ms) {
  for (std::size_t i = 0; i < n; ++i) {
    Expire(now_ms);
    Byte(bytes[i]);
    last_ms_ = now_ms;
  }
}

void Decoder::Expire(std::uint64_t now_ms) {
  if (MsUntilExpiry(now_ms) == 0) TimeOut();
}

int Decoder::MsUntilExpiry(std::uint64_t now_ms) const {
  if (state_ == State::kGround || state_ == State::kUtf8) return -1;
  std::uint64_t due = last_ms_ + kEscapeDelayMs;
  return now_ms >= due ? 0 : static_cast<int>(due - now_ms);
}

std::uint8_t Decoder::PopCode() {
  if (count_ == 0) return 0;
  std::uint8_t code = queue_[head_];
  head_ = (head_ + 1) % kQueue;
  --count_;
  return code;
}

void Decoder::Clear() {
  head_ = count_ = 0;
  state_ = State::kGround;
}

bool Decoder::TakeBreak() {
  bool was = break_;
  break_ = false;
  return was;
}

bool Decoder::TakeSuspend() {
  bool was = suspend_;
  suspend_ = false;
  return was;
}

void Decoder::Push(std::uint8_t code) {
  if (count_ == kQueue) return;
  queue_[(head_ + count_) % kQueue] = code;
  ++count_;
}

void Decoder::PushKey(std::uint8_t scan) {
  if (count_ + 2 > kQueue) return;  // never half a key
  Push(0);
  Push(scan);
}

void Decoder::Byte(std::uint8_t b) {
  switch (state_) {
    case State::kGround:
      Ground(b);
      return;
    case State::kUtf8:
      if ((b & 0xC0) != 0x80) {  // cut short: the character is lost
        state_ = State::kGround;
        Ground(b);
        return;
      }
      utf8_ = (utf8_ << 6) | (b & 0x3F);
      if (--utf8_left_ > 0) return;
      state_ = State::kGround;
      if (int code = cp437::FromUnicode(utf8_); code >= 0) Push(static_cast<std::uint8_t>(code));
      return;
    case State::kEscape:
      if (b == '[' || b == 'O') {
        state_ = b == '[' ? State::kCsi : State::kSs3;
        params_[0] = params_[1] = 0;
        nparams_ = 0;
        odd_ = false;
        return;
      }
      if (b < 0x20 || b >= 0x80) {  // not part of a sequence: Esc was a key
        state_ = State::kGround;
        Push(kEsc);
        Ground(b);
        return;
      }
      state_ = State::kGround;
      if (b >= 'a' && b <= 'z')
        PushKey(kLetterScan[b - 'a']);
      else if (b >= 'A' && b <= 'Z')
        PushKey(kLetterScan[b - 'A']);
      else
        PushKey(kUnknown);
      return;
    case State::kCsi:
    case State::kSs3:
    case State::kLinuxFn:
      break;
  }
  // Inside a CSI or SS3 sequence.
  if (b < 0x20 || b >= 0x80) {  // a sequence cut short is still one key
    state_ = State::kGround;
    PushKey(kUnknown);
    Ground(b);
    return;
  }
  if (state_ == State::kLinuxFn) {
    if (!IsFinal(b)) return;
    state_ = State::kGround;
    PushKey(b >= 'A' && b <= 'E' ? static_cast<std::uint8_t>(kF1 + (b - 'A')) : kUnknown);
    return;
  }
  if (state_ == State::kCsi && b == '[' && nparams_ == 0 && !odd_) {
    state_ = State::kLinuxFn;
    return;
  }
  if (b >= '0' && b <= '9') {
    if (nparams_ == 0) nparams_ = 1;
    unsigned& p = params_[nparams_ - 1];
    if (p < 1000) p = p * 10 + (b - '0');
    if (state_ == State::kSs3) odd_ = true;  // ESC O 2 P and the like: modified keys
    return;
  }
  if (b == ';') {
    if (nparams_ == 0) nparams_ = 1;
    if (nparams_ == 2)
      odd_ = true;
    else
      nparams_ = 2;
    return;
  }
  if (!IsFinal(b)) {  // private markers and intermediates: no key here uses them
    odd_ = true;
    return;
  }
  bool csi = state_ == State::kCsi;
  state_ = State::kGround;
  csi ? FinishCsi(b) : FinishSs3(b);
}

void Decoder::Ground(std::uint8_t b) {
  if (b == kEsc) {
    state_ = State::kEscape;
  } else if (b == kCtrlC) {
    break_ = true;
  } else if (b == kCtrlZ) {
    suspend_ = true;
  } else if (b == 0) {
    PushKey(kCtrl2);  // a lone 0 would take the next key for its scan code
  } else if (b == 0x7F) {
    Push(8);  // the Backspace key of most terminals
  } else if (b < 0x80) {
    Push(b);
  } else if (b >= 0xC2 && b <= 0xF4) {
    state_ = State::kUtf8;
    utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    utf8_ = b & (0x3F >> utf8_left_);
  }
}

void Decoder::FinishCsi(std::uint8_t final_byte) {
  // A modifier (the second number above 1) makes another key, one the PC
  // keys here do not include.
  bool modified = nparams_ == 2 && params_[1] > 1;
  if (odd_ || modified) {
    PushKey(kUnknown);
  } else if (final_byte == '~') {
    PushKey(TildeKey(params_[0]));
  } else {
    PushKey(params_[0] <= 1 ? LetterKey(final_byte) : kUnknown);
  }
}

void Decoder::FinishSs3(std::uint8_t final_byte) { PushKey(odd_ || nparams_ > 1 ? kUnknown : LetterKey(final_byte)); }

void Decoder::TimeOut() {
  State was = state_;
  state_ = State::kGround;
  switch (was) {
    case State::kEscape:
      Push(kEsc);
      return;
    case State::kSs3:  // ESC O and nothing more: Alt+O
      PushKey(nparams_ == 0 ? kLetterScan['O' - 'A'] : kUnknown);
      return;
    default:
      PushKey(kUnknown);
      return;
  }
}

}  // namespace keydecoder
