// The form of a text that the catalogue search compares: Unicode NFKC, then
// hiragana as katakana, then lower case, as search engines for Japanese fold
// text. Full-width ASCII becomes ASCII, half-width katakana full-width with
// its voiced mark composed (ﾊﾟ is パ), the ideographic space a blank; voiced
// marks stay part of the word (パ, バ and ハ differ). The same function folds
// the stored texts and the query, on every host.
#pragma once

#include <cstddef>
#include <string_view>

namespace mebra {

// The most bytes of folded UTF-8 that one byte of Shift-JIS gives.
inline constexpr std::size_t kFoldGrowth = 8;

// Folds Shift-JIS `text` into `out` as UTF-8 and returns the length. A byte
// or pair that is no character of code page 932 becomes U+FFFD.
// REQUIRES: out has room for kFoldGrowth bytes per byte of `text`.
std::size_t foldForSearch(std::string_view text, char* out);

// True when every byte of `text` belongs to a character of code page 932.
[[nodiscard]] bool isCodePage932Text(std::string_view text);

}  // namespace mebra
