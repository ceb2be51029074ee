// Full-width to half-width conversion and the byte-kind test used where a
// text is cut at a fixed width.
#pragma once

#include <cstddef>

#include "sjis/sjis_string.h"

namespace mebra {

// The half-width form (ASCII or half-width katakana, a one-byte code) of a
// full-width character or hiragana; any other code comes back unchanged.
SjisCode sjisToHalfWidth(SjisCode code);

// The ASCII form of a full-width digit or Latin letter (the half-width
// form that sjisToHalfWidth gives), or 0 for any other code.
constexpr char sjisAlphanumericToAscii(SjisCode code) {
  struct Range {
    SjisCode first, last;
    char ascii;
  };
  constexpr Range kRanges[] = {
      {0x824F, 0x8258, '0'},  // ０ to ９
      {0x8260, 0x8279, 'A'},  // Ａ to Ｚ
      {0x8281, 0x829A, 'a'},  // ａ to ｚ
  };
  for (const Range& range : kRanges) {
    if (code >= range.first && code <= range.last) {
      return static_cast<char>(range.ascii + (code - range.first));
    }
  }
  return 0;
}

// The kind of the byte at `index`, walking `text` from its start: 0 a
// one-byte character, 1 the first byte of a two-byte character, 2 its second
// byte, -1 invalid, a negative index, or at or beyond the terminator.
int sjisByteKind(const char* text, int index);

// sjisByteKind for an `index` within the text (no 0 byte up to and including
// it): only the bytes just before `index` are looked at.
int sjisByteKindWithin(const char* text, std::size_t index);

}  // namespace mebra
