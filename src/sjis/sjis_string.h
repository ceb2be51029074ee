// Shift-JIS (code page 932) string services: character-aware search and
// comparison on zero-terminated byte strings, and the ASCII case and number
// operations the rest of the program relies on. Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mebra {

// One character: the byte of a one-byte character, or first byte * 256 +
// second byte for a two-byte character.
using SjisCode = std::uint16_t;

namespace sjis_detail {
// Bit 0: can be a first byte; bit 1: can be a second byte.
struct ByteClassTable {
  unsigned char kind[256];
  constexpr ByteClassTable() : kind() {
    for (int b = 0; b < 256; ++b) {
      unsigned char k = 0;
      if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) k |= 1;
      if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) k |= 2;
      kind[b] = k;
    }
  }
};
inline constexpr ByteClassTable kByteClasses{};
}  // namespace sjis_detail

// True for 0x81-0x9F and 0xE0-0xFC, the first bytes of two-byte characters.
constexpr bool isLeadByte(unsigned char b) {
  return (sjis_detail::kByteClasses.kind[b] & 1) != 0;
}
// True for 0x40-0x7E and 0x80-0xFC, the possible second bytes.
constexpr bool isTrailByte(unsigned char b) {
  return (sjis_detail::kByteClasses.kind[b] & 2) != 0;
}

// Whether a character starts at `at`, given that one starts at `from` (at
// or before it) and every byte between has a byte behind it. Right behind a
// byte that cannot begin a two-byte character one starts; from there the
// walk over the characters crosses a run of possible first bytes in steps
// of two.
constexpr bool startsCharacter(const char* from, const char* at) {
  const char* start = at;
  while (start > from && isLeadByte(static_cast<unsigned char>(start[-1])))
    --start;
  return (at - start) % 2 == 0;
}

// The first character of `text` equal to `code`, walking by characters, or
// nullptr. Code 0 finds the terminator (also right behind a cut character).
const char* sjisFindChar(const char* text, SjisCode code);
inline char* sjisFindChar(char* text, SjisCode code) {
  return const_cast<char*>(sjisFindChar(static_cast<const char*>(text), code));
}

// Compares character by character by code: -1, 0 or 1. A first byte right
// before the terminator counts as the end of the text.
int sjisCompare(const char* a, const char* b);

namespace sjis_detail {
// sjisFindText from `hit`, the first byte of `text` equal to the pattern's
// first byte, on; `patternLength` is strlen(pattern).
const char* findTextFrom(const char* text, const char* hit, const char* pattern,
                         std::size_t patternLength);
}  // namespace sjis_detail

// The first occurrence of `pattern` that starts at a character boundary of
// `text`, or nullptr. An empty pattern is found at the start of any text.
// Inline up to the search for the pattern's first byte: most texts a
// pattern is looked for in do not hold that byte.
inline const char* sjisFindText(const char* text, const char* pattern) {
  if (*pattern == '\0') return text;
  const char* hit = std::strchr(text, pattern[0]);
  if (hit == nullptr) return nullptr;
  // The length of a constant pattern is known when this is compiled.
  return sjis_detail::findTextFrom(text, hit, pattern, std::strlen(pattern));
}
inline char* sjisFindText(char* text, const char* pattern) {
  return const_cast<char*>(
      sjisFindText(static_cast<const char*>(text), pattern));
}

// True for the full-width digits 0x824F to 0x8258.
constexpr bool isFullWidthDigit(SjisCode code) {
  return code >= 0x824F && code <= 0x8258;
}

// The length of the longest start of `text` (`length` bytes) that holds at
// most `max` bytes and ends at a character boundary: where a text must be cut
// to fit a field, a two-byte character is kept whole or left out.
std::size_t sjisFitLength(const char* text, std::size_t length,
                          std::size_t max);

// Lowers every byte 0x61-0x7A by 0x20, byte by byte (second bytes of
// two-byte characters included); returns `text`.
char* upperCaseAscii(char* text);

// 0x61-0x7A lowered by 0x20; any other value unchanged.
constexpr int toUpperAscii(int c) {
  return (c >= 0x61 && c <= 0x7A) ? c - 0x20 : c;
}

// The leading decimal number: white space 0x09-0x0D and 0x20 skipped, one
// optional sign, digits accumulated modulo 2^32. 0 without digits.
std::int32_t parseLong(const char* text);

}  // namespace mebra
