// Recognising the entries of a file list: the fixed-column line of one file
// (a listing line) by its template, and the entry number in its first
// columns. Shared by the three catalogue writers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mebra {

// "BAAAAAAAABBNN/AN/ANBBBNNNNNN": B a blank, A printable ASCII, N a digit,
// anything else itself. A well-formed listing line matches at column 19.
inline constexpr char kListingTemplate[] = "BAAAAAAAABBNN/AN/ANBBBNNNNNN";
inline constexpr int kListingColumn = 19;

// The first start position p >= 1 at which the whole template matches the
// line, trying p while p < length(line) - length(template); 0 for none.
int matchTemplate(const char* line, const char* templ);

// matchTemplate with the listing template; 0 for a null line. Not 0 makes
// the line a listing line.
int listingMatch(const char* line);
// The same for a line of `length` bytes (strlen(line)).
int listingMatch(const char* line, std::size_t length);

// A line of a list as the three writers share it: measured and classified
// once when it is read, so that no writer scans it again for its length, its
// line end, its first "(" or the listing template.
struct ListLine {
  const char* text = "";       // zero-terminated
  std::size_t length = 0;      // strlen(text)
  std::size_t textLength = 0;  // the bytes before the first LF
  const char* open = nullptr;  // of a line that is no listing line: its
                               // first "(", or nullptr
  int match = 0;               // listingMatch(text)
  // Of a listing line: entryNumberOf(text, kListingColumn), and the size
  // column 41-47, as far as the text goes, read as parseLong() reads it.
  std::int32_t entryNumber = 0;
  std::uint32_t sizeColumn = 0;
};

// The size column 41-47 of a text of `length` bytes, as far as it goes,
// read as parseLong() reads a text (white space 0x09-0x0D and 0x20, one
// sign, digits). Reads no byte at or past `length`, nor past column 47.
std::uint32_t sizeColumnOf(const char* text, std::size_t length);

// Measures and classifies `text`.
ListLine measureListLine(const char* text);
// The same with listingMatch(text), and strlen(text), already known.
ListLine measureListLine(const char* text, int match);
ListLine measureListLine(const char* text, std::size_t length, int match);
// measureListLine() for a line of `length` bytes (strlen(text)) that holds
// a LF only as its last byte, as the log reader delivers lines.
ListLine measureReadLine(const char* text, std::size_t length);
// Measures `line` again after a terminator was stored at `at` (< length).
void cutListLine(ListLine& line, std::size_t at);

// The bytes of `w` equal to `c`, each marked by its high bit, exactly (no
// carry crosses from one byte to the next).
constexpr std::uint64_t equalBytes(std::uint64_t w, unsigned char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t x = w ^ (0x0101010101010101u * c);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The offset of the first byte `c` among p[0, n), or n, found a word at a
// time: for the short fields of a listing line, without a call.
// REQUIRES: n <= 16, and 16 bytes can be read from p.
inline std::size_t findInField(const char* p, std::size_t n, char c) {
#if defined(__SSE2__)
  // The sixteen bytes in one compare; hits at or past n do not count.
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
                            _mm_cmpeq_epi8(w, _mm_set1_epi8(c)))) &
                        ((1u << n) - 1u);
  return hits != 0 ? static_cast<std::size_t>(std::countr_zero(hits)) : n;
#else
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t at = 0; at < n; at += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + at, sizeof w);
      const std::uint64_t equal = equalBytes(w, static_cast<unsigned char>(c));
      if (equal != 0) {
        const std::size_t k =
            at + static_cast<std::size_t>(std::countr_zero(equal)) / 8;
        return k < n ? k : n;
      }
    }
    return n;
  } else {
    const void* hit = std::memchr(p, c, n);
    return hit != nullptr
               ? static_cast<std::size_t>(static_cast<const char*>(hit) - p)
               : n;
  }
#endif
}

// The digits met in columns 0 up to (not including) limit - 14, stopping at
// the first ".", joined and read as a decimal number; 0 without digits. At
// most 7 digits are kept (the first 7).
std::int32_t entryNumberOf(const char* line, int limit);

}  // namespace mebra
