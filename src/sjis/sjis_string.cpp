#include "sjis/sjis_string.h"

#include <cstddef>
#include <cstring>

namespace mebra {

namespace {

unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }

// Reads the character at `p` and moves `p` past it. A first byte directly
// before the terminator reads as 0, so a cut character ends the text.
SjisCode readChar(const char*& p) {
  unsigned char first = byteAt(p);
  if (!isLeadByte(first)) {
    ++p;
    return first;
  }
  if (p[1] == '\0') return 0;
  SjisCode code = static_cast<SjisCode>(first << 8 | byteAt(p + 1));
  p += 2;
  return code;
}

bool isParseSpace(unsigned char c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

}  // namespace

const char* sjisFindChar(const char* text, SjisCode code) {
  const char* p = text;
  for (;;) {
    unsigned char first = byteAt(p);
    if (isLeadByte(first)) {
      if (p[1] == '\0') return code == 0 ? p + 1 : nullptr;
      if ((first << 8 | byteAt(p + 1)) == code) return p;
      p += 2;
    } else {
      // Tested before the terminator, so that code 0 finds the terminator.
      if (first == code) return p;
      if (first == 0) return nullptr;
      ++p;
    }
  }
}

int sjisCompare(const char* a, const char* b) {
  for (;;) {
    SjisCode codeA = readChar(a);
    SjisCode codeB = readChar(b);
    if (codeA != codeB) return codeA < codeB ? -1 : 1;
    if (codeA == 0) return 0;
  }
}

namespace {

// Whether the bytes at `hit`, whose first equals the pattern's, continue
// the pattern; strncmp stops at the text's end as it does at a mismatch.
bool continuesPattern(const char* hit, const char* pattern,
                      std::size_t patternLength) {
  return patternLength == 1 ||
         (hit[1] == pattern[1] &&
          std::strncmp(hit + 2, pattern + 2, patternLength - 2) == 0);
}

// The search of findTextFrom in general; kept out of line, so that the usual
// find costs no saving of registers.
[[gnu::noinline]] const char* findTextAt(const char* text, const char* hit,
                                         const char* pattern,
                                         std::size_t patternLength) {
  // Candidates are the bytes equal to the pattern's first byte, found by
  // strchr, which needs no length of the text first. A candidate's bytes are
  // compared first; only a match is checked for starting at a character
  // boundary, so that a match never begins at the second byte of a two-byte
  // character.
  const char* boundary = text;  // a character start at or before any hit
  for (;;) {
    if (continuesPattern(hit, pattern, patternLength)) {
      // No terminator lies before the hit, so every byte has a second.
      if (startsCharacter(boundary, hit)) return hit;
      boundary = hit + 1;  // the hit is a second byte: a character follows
    } else if (hit[1] == '\0') {
      return nullptr;  // the text ends behind this candidate
    }
    hit = std::strchr(hit + 1, pattern[0]);
    if (hit == nullptr) return nullptr;
  }
}

}  // namespace

namespace sjis_detail {

const char* findTextFrom(const char* text, const char* hit, const char* pattern,
                         std::size_t patternLength) {
  // The usual find: the first candidate, at the text's start or behind a
  // byte that ends a character.
  if ((hit == text || !isLeadByte(byteAt(hit - 1))) &&
      continuesPattern(hit, pattern, patternLength)) {
    return hit;
  }
  return findTextAt(text, hit, pattern, patternLength);
}

}  // namespace sjis_detail

std::size_t sjisFitLength(const char* text, std::size_t length,
                          std::size_t max) {
  // A walk over the characters stops exactly at the end of the text, so a
  // text that fits is kept whole.
  if (length <= max) return length;
  // Otherwise the cut is at max when a character starts there, else one
  // byte earlier. Right behind a byte that cannot begin a two-byte character
  // a character starts; from there the walk crosses a run of possible first
  // bytes in steps of two.
  std::size_t start = max;
  while (start > 0 && isLeadByte(byteAt(text + start - 1))) --start;
  return (max - start) % 2 == 0 ? max : max - 1;
}

char* upperCaseAscii(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    *p = static_cast<char>(toUpperAscii(byteAt(p)));
  }
  return text;
}

std::int32_t parseLong(const char* text) {
  const char* p = text;
  while (isParseSpace(byteAt(p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Unsigned arithmetic: an overflow wraps modulo 2^32 instead of being
  // undefined.
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace mebra
