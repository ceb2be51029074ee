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

// copyLine() for every line, out of line: scanLineBytewise (the plain twin
// copyLine keeps to) and a copy of the text; with SSE2 a full take sixteen
// bytes at a time still, the bytes below 14 that are text passed over.
[[gnu::noinline]] inline bool copyLineSlowly(const char* from, std::size_t take,
                                             std::size_t maxBytes, char* text,
                                             LineScan* scan) {
#if MEBRA_SSE2
  // A full take that the inline way left (a tab or a BS in the text, a NUL,
  // a bare CR): sixteen bytes at a time still, the low bytes that are text
  // passed over.
  if (take == kFullTake && maxBytes == kFullTake) {
    bool equals = false;
    for (std::size_t k = 0; k < kFullTake; k += 16) {
      const bytes::Vec v = bytes::load16(from + k);
      bytes::store16(text + k, v);
      const unsigned equal = bytes::equalBits(v, '=');
      for (unsigned low = bytes::bits(bytes::atMost(v, 13)); low != 0;
           low &= low - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(low));
        const std::size_t at = k + bit;
        const char b = from[at];
        if (b != '\n' && b != '\r' && b != '\0') continue;
        equals = equals || (equal & ((1u << bit) - 1u)) != 0;
        if (b == '\n') {
          *scan = lineScan(at + 1, at + 1, false, equals);
          return true;
        }
        // The text ends here; the line at the LF behind, or with the take.
        std::size_t size = at + 1;
        while (size < kFullTake && from[size] != '\n') ++size;
        if (size < kFullTake) ++size;
        *scan = lineScan(size, at, b == '\r', equals);
        return true;
      }
      equals = equals || equal != 0;
    }
    *scan = lineScan(kFullTake, kFullTake, false, equals);
    return true;
  }
#endif
  if (!scanLineBytewise(from, take, maxBytes, scan)) return false;
  std::memcpy(text, from, scan->end);
  return true;
}

#if MEBRA_SSE2
// copyLine of a full read's kFullTake bytes, for the usual line: its five
// steps of sixteen bytes stored as they are looked at, up to the first byte
// below 14, which must be the LF of the line or the CR of its CR LF. False,
// with some of the bytes stored, when it is another (a NUL, a tab, a CR
// without its LF): then the general way decides.
[[gnu::always_inline]] inline bool copyFullTake(const char* from, char* text,
                                                LineScan* scan) {
  static_assert(kFullTake % 16 == 0);
  bool equals = false;
#pragma GCC unroll 8
  for (std::size_t k = 0; k < kFullTake; k += 16) {
    const bytes::Vec v = bytes::load16(from + k);
    bytes::store16(text + k, v);
    // LF, CR and NUL are below 14, as are a few bytes of text; "=" is
    // looked for in the same step. Both are rare in a line's text.
    const unsigned low = bytes::bits(bytes::atMost(v, 13));
    const unsigned equal = bytes::equalBits(v, '=');
    if ((low | equal) == 0) continue;
    if (low == 0) {
      equals = true;
      continue;
    }
    const unsigned bit = static_cast<unsigned>(__builtin_ctz(low));
    const std::size_t at = k + bit;
    equals = equals || (equal & ((1u << bit) - 1u)) != 0;
    if (from[at] == '\n') {
      *scan = lineScan(at + 1, at + 1, false, equals);
      return true;
    }
    if (from[at] == '\r' && at + 1 < kFullTake && from[at + 1] == '\n') {
      *scan = lineScan(at + 2, at, true, equals);
      return true;
    }
    return false;
  }
  // No stop in the take: all of it is the line.
  *scan = lineScan(kFullTake, kFullTake, false, equals);
  return true;
}
#endif

// scanLineBytewise, which also stores the line's text (the bytes before
// scan->end) at `text`, and maybe more of the `take` bytes, never more;
// nothing when it returns false. Inline, and with SSE2 for a full read's
// kFullTake bytes, as a take mostly is, without a loop or a call for the
// usual line; the others go to copyLineSlowly().
[[gnu::always_inline]] inline bool copyLine(const char* from, std::size_t take,
                                            std::size_t maxBytes, char* text,
                                            LineScan* scan) {
#if MEBRA_SSE2
  if (take == kFullTake && maxBytes == kFullTake &&
      copyFullTake(from, text, scan)) {
    return true;
  }
#endif
  // Through a copy, so that `scan` itself can stay in registers.
  LineScan general;
  if (!copyLineSlowly(from, take, maxBytes, text, &general)) return false;
  *scan = general;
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
