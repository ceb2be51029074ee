// Full-width to half-width conversion and the byte-kind test used where a
// text is cut at a fixed width.
#pragma once

#include <cstddef>

#include "sjis/sjis_string.h"

namespace mebra {

// The half-width form (ASCII or half-width katakana, a one-byte code) of a
// full-width character or hiragana; any other code comes back unchanged.
SjisCode sjisToHalfWidth(SjisCode code);

// The kind of the byte at `index`, walking `text` from its start: 0 a
// one-byte character, 1 the first byte of a two-byte character, 2 its second
// byte, -1 invalid, a negative index, or at or beyond the terminator.
int sjisByteKind(const char* text, int index);

// sjisByteKind for an `index` within the text (no 0 byte up to and including
// it): only the bytes just before `index` are looked at.
int sjisByteKindWithin(const char* text, std::size_t index);

}  // namespace mebra
