// UTF-8, as the database stores text and as logs and host paths carry it:
// one encoder and one decoder with one validity rule (no overlong forms, no
// surrogates, nothing above U+10FFFF), for every part that converts.
#pragma once

#include <cstddef>
#include <string_view>

namespace mebra {

// What an ill-formed sequence decodes to.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Writes the UTF-8 form of `c` (a code point up to U+10FFFF, no surrogate)
// to `out`, which has room for 4 bytes; returns its length.
inline std::size_t encodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The UTF-8 sequence that begins at `p`: `expected` is its length by its
// first byte (0 for a byte that begins none), `valid` how many of its bytes
// are there and well formed (1 for a byte that begins none; less than
// `expected` where it breaks off, or where `end` cuts it).
// REQUIRES: p < end, *p >= 0x80.
struct Utf8Sequence {
  std::size_t expected;
  std::size_t valid;
};
inline Utf8Sequence readUtf8Sequence(const unsigned char* p,
                                     const unsigned char* end) {
  const unsigned char b = *p;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  }
  std::size_t k = 1;
  while (k < length && p + k < end && (p[k] & 0xC0) == 0x80 &&
         (k > 1 || (p[k] >= low && p[k] <= high))) {
    ++k;
  }
  return Utf8Sequence{length, k};
}

// The code point of the well-formed sequence of `length` bytes at `p`.
inline char32_t utf8CodePoint(const unsigned char* p, std::size_t length) {
  char32_t c = *p & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = c << 6 | (p[i] & 0x3F);
  return c;
}

// One character decoded at `p`: its code point and the bytes it takes. An
// ill-formed sequence is kReplacementCharacter for as many bytes as are
// well formed of it (at least one).
// REQUIRES: p < end.
struct Utf8Char {
  char32_t codePoint;
  std::size_t size;
};
inline Utf8Char decodeUtf8(const unsigned char* p, const unsigned char* end) {
  if (*p < 0x80) return {*p, 1};
  const Utf8Sequence sequence = readUtf8Sequence(p, end);
  if (sequence.expected == 0 || sequence.valid < sequence.expected) {
    return {kReplacementCharacter, sequence.valid};
  }
  return {utf8CodePoint(p, sequence.expected), sequence.expected};
}

// True when `text` is well-formed UTF-8 (no stray or missing continuation
// byte, no overlong form, no surrogate, nothing beyond U+10FFFF).
[[nodiscard]] inline bool isUtf8Text(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const Utf8Sequence sequence = readUtf8Sequence(p, end);
    if (sequence.expected == 0 || sequence.valid < sequence.expected) {
      return false;
    }
    p += sequence.expected;
  }
  return true;
}

}  // namespace mebra
