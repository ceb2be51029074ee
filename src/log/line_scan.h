// One pass over the bytes of a log line that finds everything the line
// reader and the list loop ask of it: where the line ends (its LF), where its
// text ends (the first CR or NUL, which the reader treats as the line's end
// and strlen would stop at) and whether an "=" stands in that text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "log/line_sizes.h"
#include "platform/byte_vector.h"

namespace mebra {

// What a scan found; small enough to travel in two registers.
struct LineScan {
  std::uint32_t size;  // bytes of the line: up to and including a LF, or all
  std::uint32_t end;   // the first CR or NUL before `size`, else `size`
  bool endsAtCr;       // the byte at `end` is a CR
  bool equals;         // an "=" stands before `end`
};

// REQUIRES: end <= size, and size no more than a read of a line takes.
inline LineScan lineScan(std::size_t size, std::size_t end, bool endsAtCr,
                         bool equals) {
  return LineScan{static_cast<std::uint32_t>(size),
                  static_cast<std::uint32_t>(end), endsAtCr, equals};
}

// Scans the `take` bytes at `from` for a line: up to and including the first
// LF, or all `take` bytes when take == maxBytes (a line cut at the most a
// read takes). False, with *scan undefined, when neither is so (the line
// goes on behind `take`), or take is 0. A byte at a time; the reference the
// fast scan keeps to.
inline bool scanLineBytewise(const char* from, std::size_t take,
                             std::size_t maxBytes, LineScan* scan) {
  std::size_t end = take;
  bool endsAtCr = false;
  bool equals = false;
  for (std::size_t k = 0; k < take; ++k) {
    const char b = from[k];
    if (b == '\n') {
      if (end == take) end = k + 1;
      *scan = lineScan(k + 1, end, endsAtCr, equals);
      return true;
    }
    if (end != take) continue;
    if (b == '\r' || b == '\0') {
      end = k;
      endsAtCr = b == '\r';
    } else if (b == '=') {
      equals = true;
    }
  }
  if (take == 0 || take != maxBytes) return false;
  *scan = lineScan(take, end, endsAtCr, equals);
  return true;
}

#if MEBRA_SSE2
namespace line_scan_detail {

// Sixteen bytes of a line, copied as they are looked at: which are below 14
// (LF, CR and NUL among them) and which are "=". Both are rare in a line's
// text, so most chunks are done with one test.
struct Chunk {
  bytes::Vec low;
  bytes::Vec equals;
};

inline Chunk lookAt(const char* from, char* text, std::size_t k) {
  const bytes::Vec v = bytes::load16(from + k);
  bytes::store16(text + k, v);
  return Chunk{bytes::atMost(v, 13), bytes::equalTo(v, '=')};
}

inline unsigned bitsOf(bytes::Vec m) { return bytes::bits(m); }

// Bytes 0x00, LF and CR as bits, for a byte known to be below 32.
inline constexpr unsigned kStopBits = 1u | 1u << '\n' | 1u << '\r';

// Looks closer at the bytes from + k + bit for the bits in `low` and
// `equals`: true when one of `low` is a LF, CR or NUL, the first (*stop) at
// *at. An "=" before it (or anywhere, when none is) sets *sawEquals.
inline bool findStop(const char* from, std::size_t k, unsigned low,
                     unsigned equals, bool* sawEquals, std::size_t* at,
                     char* stop) {
  for (; low != 0; low &= low - 1) {
    const unsigned bit = static_cast<unsigned>(__builtin_ctz(low));
    const char b = from[k + bit];
    if ((kStopBits >> static_cast<unsigned char>(b) & 1u) == 0) continue;
    if ((equals & ((1u << bit) - 1)) != 0) *sawEquals = true;
    *at = k + bit;
    *stop = b;
    return true;
  }
  if (equals != 0) *sawEquals = true;
  return false;
}

// The line's first stop byte `b` stands at `at`; a CR or NUL there ends its
// text, and the line then ends at the LF behind it, or with the `take` bytes
// (the most a read takes).
inline bool finish(const char* from, std::size_t take, std::size_t at, char b,
                   bool equals, LineScan* scan) {
  if (b == '\n') {
    *scan = lineScan(at + 1, at + 1, false, equals);
    return true;
  }
  // Mostly the CR of a CR LF; a byte loop for the rest, which keeps the
  // usual way free of calls.
  std::size_t size = at + 1;
  while (size < take && from[size] != '\n') ++size;
  if (size < take) ++size;
  *scan = lineScan(size, at, b == '\r', equals);
  return true;
}

// The chunk at from + k alone: copyLine's last sixteen bytes.
inline bool stopInChunk(const char* from, char* text, std::size_t k,
                        bool* equals, std::size_t* at, char* stop) {
  const Chunk c = lookAt(from, text, k);
  if (bitsOf(bytes::either(c.low, c.equals)) == 0) return false;
  return findStop(from, k, bitsOf(c.low), bitsOf(c.equals), equals, at, stop);
}

}  // namespace line_scan_detail
#endif

// scanLineBytewise, which also stores the line's text (the bytes before
// scan->end) at `text`, and maybe more of the `take` bytes, never more;
// nothing when it returns false. When `take` is a full read's kFullTake
// bytes, as it mostly is, the line comes whatever its bytes: then with SSE2
// thirty-two bytes at a time, stored as they are looked at.
[[gnu::always_inline]] inline bool copyLine(const char* from, std::size_t take,
                                            std::size_t maxBytes, char* text,
                                            LineScan* scan) {
#if MEBRA_SSE2
  using namespace line_scan_detail;
  static_assert(kFullTake % 32 == 16);
  if (take == kFullTake && maxBytes == kFullTake) {
    bool equals = false;
    std::size_t at = 0;
    char stop = 0;
#pragma GCC unroll 4
    for (std::size_t k = 0; k + 32 < kFullTake; k += 32) {
      const Chunk a = lookAt(from, text, k);
      const Chunk b = lookAt(from, text, k + 16);
      if (bitsOf(bytes::either(bytes::either(a.low, a.equals),
                               bytes::either(b.low, b.equals))) == 0)
        continue;
      if (findStop(from, k, bitsOf(a.low) | bitsOf(b.low) << 16,
                   bitsOf(a.equals) | bitsOf(b.equals) << 16, &equals, &at,
                   &stop))
        return finish(from, take, at, stop, equals, scan);
    }
    if (stopInChunk(from, text, kFullTake - 16, &equals, &at, &stop))
      return finish(from, take, at, stop, equals, scan);
    *scan = lineScan(take, take, false, equals);
    return true;
  }
#endif
  if (!scanLineBytewise(from, take, maxBytes, scan)) return false;
  std::memcpy(text, from, scan->end);
  return true;
}

// Whether one of the bytes `a`, `b`, `c` stands among the `size` bytes at
// `from`; a byte at a time, the reference of hasAnyOfBytes.
inline bool hasAnyOfBytesBytewise(const char* from, std::size_t size, char a,
                                  char b, char c) {
  for (std::size_t k = 0; k < size; ++k) {
    if (from[k] == a || from[k] == b || from[k] == c) return true;
  }
  return false;
}

// The same, sixteen bytes at a time with SSE2, for the bytes of a line:
// it may look at bytes behind `size` up to the next multiple of sixteen
// (and so may say true for one of them there).
// REQUIRES: the bytes up to from + (size rounded up to 16) can be read.
inline bool hasAnyOfBytes(const char* from, std::size_t size, char a, char b,
                          char c) {
#if MEBRA_SSE2
  const bytes::Vec va = bytes::splat(a);
  const bytes::Vec vb = bytes::splat(b);
  const bytes::Vec vc = bytes::splat(c);
  for (std::size_t k = 0; k < size; k += 16) {
    const bytes::Vec v = bytes::load16(from + k);
    const bytes::Vec hit = bytes::either(
        bytes::either(bytes::equalTo(v, va), bytes::equalTo(v, vb)),
        bytes::equalTo(v, vc));
    if (bytes::bits(hit) != 0) return true;
  }
  return false;
#else
  return hasAnyOfBytesBytewise(from, size, a, b, c);
#endif
}

}  // namespace mebra
