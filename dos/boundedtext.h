// Bounded text: a text of at most N single-byte characters (any byte,
// NUL included) in fixed storage, cut to N whenever it is assigned or grows.
// Comparisons are exact and case-sensitive.
#pragma once

#include <cstddef>
#include <cstring>

#include "dos/names.h"

namespace dos {

template <std::size_t N>
class Text {
 public:
  Text() = default;
  Text(const char* s) { Assign(s, std::strlen(s)); }  // NOLINT: a text literal converts
  Text(const char* s, std::size_t len) { Assign(s, len); }
  template <std::size_t M>
  Text(const Text<M>& other) {  // NOLINT: a shorter or longer text converts, cut to N
    Assign(other.Data(), other.Length());
  }
  template <std::size_t M>
  Text& operator=(const Text<M>& other) {
    Assign(other.Data(), other.Length());
    return *this;
  }
  Text& operator=(const char* s) {
    Assign(s, std::strlen(s));
    return *this;
  }

  // Replaces the contents with the first N bytes of s[0..len).
  void Assign(const char* s, std::size_t len) {
    len_ = len < N ? len : N;
    std::memmove(data_, s, len_);
    data_[len_] = '\0';
  }
  // Adds s[0..len) as far as it fits.
  void Append(const char* s, std::size_t len) {
    std::size_t room = N - len_;
    std::size_t n = len < room ? len : room;
    std::memmove(data_ + len_, s, n);
    len_ += n;
    data_[len_] = '\0';
  }
  template <std::size_t M>
  Text& operator+=(const Text<M>& other) {
    Append(other.Data(), other.Length());
    return *this;
  }
  Text& operator+=(const char* s) {
    Append(s, std::strlen(s));
    return *this;
  }
  Text& operator+=(char c) {
    Append(&c, 1);
    return *this;
  }

  std::size_t Length() const { return len_; }
  static constexpr std::size_t Capacity() { return N; }
  bool Empty() const { return len_ == 0; }
  // Shortens to `len` characters (no effect when already shorter).
  void Truncate(std::size_t len) {
    if (len < len_ && len <= N) {  // len_ never exceeds N; this tells the compiler
      len_ = len;
      data_[len_] = '\0';
    }
  }
  void Clear() { Truncate(0); }
  // The characters, always followed by a NUL (a text holding NUL bytes reads
  // shorter as a C string).
  const char* Data() const { return data_; }
  const char* CStr() const { return data_; }
  // Characters counted from 0; i must be below Length().
  char operator[](std::size_t i) const { return data_[i]; }
  char& operator[](std::size_t i) { return data_[i]; }

  template <std::size_t M>
  bool operator==(const Text<M>& other) const {
    return len_ == other.Length() && std::memcmp(data_, other.Data(), len_) == 0;
  }
  bool operator==(const char* s) const { return len_ == std::strlen(s) && std::memcmp(data_, s, len_) == 0; }

 private:
  std::size_t len_ = 0;
  char data_[N + 1] = {};
};

// Concatenation keeps every character: the result is long enough for both
// parts, and it is cut only when assigned to a shorter text.
template <std::size_t N, std::size_t M>
Text<N + M> operator+(const Text<N>& a, const Text<M>& b) {
  Text<N + M> r(a);
  r += b;
  return r;
}
template <std::size_t N, std::size_t K>
Text<N + K - 1> operator+(const Text<N>& a, const char (&b)[K]) {
  Text<N + K - 1> r(a);
  r += Text<K - 1>(b);
  return r;
}
template <std::size_t K, std::size_t N>
Text<K - 1 + N> operator+(const char (&a)[K], const Text<N>& b) {
  Text<K - 1 + N> r(a);
  r += b;
  return r;
}
template <std::size_t N>
Text<N + 1> operator+(const Text<N>& a, char c) {
  Text<N + 1> r(a);
  r += c;
  return r;
}

// Texts that hold a path: as long as a path may be, since a path cut short
// would name another directory.
using PathText = Text<names::kPathMax>;

}  // namespace dos
