// The helpers of the byte scans that the hot paths share: words of eight
// bytes looked at all at once, and, where the machine has SSE2, vectors of
// sixteen. The only place that names a vector intrinsic; a tuned function
// keeps a plain twin beside it that does without them.
//
// MEBRA_SSE2 is 1 where the vectors are used: an x86 build with SSE2 and
// without MEBRA_PORTABLE (the portable build, which compiles the plain
// paths an ARM build takes).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(MEBRA_PORTABLE)
#include <emmintrin.h>
#define MEBRA_SSE2 1
#else
#define MEBRA_SSE2 0
#endif

namespace mebra::bytes {

// Eight bytes at `p` as a word, in memory order, and back.
template <typename Word>
inline Word load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
template <typename Word>
inline void store(char* p, Word w) {
  std::memcpy(p, &w, sizeof w);
}

// Copies `length` bytes as two copies of kSize bytes that overlap as
// needed, neither a call nor a loop over the bytes; false for fewer.
template <std::size_t kSize>
inline bool copyOverlapping(char* dest, const char* text, std::size_t length) {
  if (length < kSize) return false;
  std::memcpy(dest, text, kSize);
  std::memcpy(dest + length - kSize, text + length - kSize, kSize);
  return true;
}

// Copies at most 8 bytes, as memcpy() (its plain twin) does, without a
// call.
inline void copyShort(char* dest, const char* text, std::size_t length) {
  if (!copyOverlapping<4>(dest, text, length) &&
      !copyOverlapping<2>(dest, text, length) && length == 1) {
    dest[0] = text[0];
  }
}

// Copies at most 128 bytes (a line's piece), as memcpy() does.
inline void copyFew(char* dest, const char* text, std::size_t length) {
  if (!copyOverlapping<64>(dest, text, length) &&
      !copyOverlapping<32>(dest, text, length) &&
      !copyOverlapping<16>(dest, text, length) &&
      !copyOverlapping<8>(dest, text, length)) {
    copyShort(dest, text, length);
  }
}

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The bytes of `w` equal to `c`, each marked by its high bit, exactly (no
// carry crosses from one byte to the next).
constexpr std::uint64_t equalBytes(std::uint64_t w, unsigned char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t x = w ^ (kEveryByte * c);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

#if MEBRA_SSE2
using Vec = __m128i;

inline Vec load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline Vec load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// From an address aligned to sixteen bytes.
inline Vec loadAligned16(const void* p) {
  return _mm_load_si128(static_cast<const __m128i*>(p));
}
inline void store16(char* p, Vec v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline Vec splat(char c) { return _mm_set1_epi8(c); }
inline Vec either(Vec a, Vec b) { return _mm_or_si128(a, b); }
inline Vec both(Vec a, Vec b) { return _mm_and_si128(a, b); }
// The bytes of `a` that `b` leaves unmarked.
inline Vec butNot(Vec a, Vec b) { return _mm_andnot_si128(b, a); }
// The lower of each pair of bytes, as unsigned.
inline Vec lower(Vec a, Vec b) { return _mm_min_epu8(a, b); }

// Marks (0xFF) the bytes of `v` equal to `c`, or to the bytes of `c`.
inline Vec equalTo(Vec v, Vec c) { return _mm_cmpeq_epi8(v, c); }
inline Vec equalTo(Vec v, char c) { return equalTo(v, splat(c)); }
// Marks the bytes at most `c`, as unsigned.
inline Vec atMost(Vec v, Vec c) {
  return _mm_cmpeq_epi8(_mm_min_epu8(v, c), v);
}
inline Vec atMost(Vec v, unsigned char c) {
  return atMost(v, splat(static_cast<char>(c)));
}
// Marks the bytes from `c` to 0x7F (a byte from 0x80 on is negative as a
// signed byte, so below any `c` from 0 to 0x7F).
inline Vec fromToAscii(Vec v, char c) {
  return _mm_cmpgt_epi8(v, splat(static_cast<char>(c - 1)));
}
// Marks the bytes from `low` to `high`, as unsigned.
inline Vec between(Vec v, unsigned char low, unsigned char high) {
  // With the top bit flipped the signed compares order bytes as unsigned.
  const Vec x = _mm_xor_si128(v, splat(static_cast<char>(0x80)));
  return _mm_and_si128(
      _mm_cmpgt_epi8(x, splat(static_cast<char>((low - 1) ^ 0x80))),
      _mm_cmpgt_epi8(splat(static_cast<char>((high + 1) ^ 0x80)), x));
}
// Marks the bytes of `v` that lie within [low, high] byte by byte, as
// unsigned; all sixteen when the result is 0xFFFF under bits().
inline Vec withinBounds(Vec v, Vec low, Vec high) {
  return _mm_cmpeq_epi8(_mm_max_epu8(_mm_min_epu8(v, high), low), v);
}
// `v` with every byte flipped where `mask` has a bit.
inline Vec flip(Vec v, char mask) { return _mm_xor_si128(v, splat(mask)); }
// A bit for each byte of `m`: its top bit.
inline unsigned bits(Vec m) {
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}
inline unsigned equalBits(Vec v, char c) { return bits(equalTo(v, c)); }

// The first eight bytes of `v` less `bias`, each times its weight of
// `weights` (eight, aligned to sixteen bytes), summed. Exact while every
// product and the sum fit in 32 bits.
inline std::int32_t weightedSum8(Vec v, char bias,
                                 const std::int16_t* weights) {
  const Vec values = _mm_sub_epi16(_mm_unpacklo_epi8(v, _mm_setzero_si128()),
                                   _mm_set1_epi16(bias));
  Vec sum = _mm_madd_epi16(values, loadAligned16(weights));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
}
#endif

// Moves `size` bytes from `from` to `to`, as memmove() (its plain twin)
// does; where `to` lies at least kBlockGap bytes before `from` or the two
// do not overlap, in blocks of 64 bytes with SSE2, the last block ending
// with the bytes (it may store some of them twice). For the large blocks a
// buffer keeps when it is refilled, which glibc's memmove() moves with
// `rep movsb`, counted as one instruction per byte: the blocks take about a
// sixth of that.
inline constexpr std::size_t kBlockGap = 64;
inline void moveBlocks(char* to, const char* from, std::size_t size) {
#if MEBRA_SSE2
  const auto at = reinterpret_cast<std::uintptr_t>(to);
  const auto source = reinterpret_cast<std::uintptr_t>(from);
  if (size >= kBlockGap && (at + kBlockGap <= source || at >= source + size)) {
    // Each block is loaded whole before it is stored, and no store reaches
    // a byte not yet loaded: the gap is at least a block.
    const auto block = [&](std::size_t k) {
      const Vec a = load16(from + k);
      const Vec b = load16(from + k + 16);
      const Vec c = load16(from + k + 32);
      const Vec d = load16(from + k + 48);
      store16(to + k, a);
      store16(to + k + 16, b);
      store16(to + k + 32, c);
      store16(to + k + 48, d);
    };
    for (std::size_t k = 0; k + kBlockGap < size; k += kBlockGap) block(k);
    block(size - kBlockGap);
    return;
  }
#endif
  std::memmove(to, from, size);
}

}  // namespace mebra::bytes
