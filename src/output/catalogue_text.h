// The texts of the catalogue database: Shift-JIS from the log made UTF-8 as
// code page 932 maps it, and UTF-8 made Shift-JIS again for the screen (the
// folded form that the search compares is sjis/search_fold.h). Nothing here
// allocates.
#pragma once

#include <cstddef>
#include <string_view>

namespace mebra {

// Converts Shift-JIS `text` to UTF-8 into `out` (room for 3 bytes per byte
// of `text`) and returns the length. A byte or pair that is no character of
// code page 932 becomes U+FFFD, and *lossy is set then; CR and LF are left
// out, as the CSV fields leave them out.
std::size_t sjisToUtf8(std::string_view text, char* out, bool* lossy);

// Converts UTF-8 `text` to Shift-JIS into `out` (room for `room` bytes,
// the terminator included; what does not fit is left out) and returns the
// length. Characters map as a log in UTF-8 is read
// (cp932FromUnicodeTable in platform/japanese_tables.h); a character that
// code page 932 lacks becomes "?" and sets *unmapped. The first call builds
// the table.
std::size_t utf8ToSjis(std::string_view text, char* out, std::size_t room,
                       bool* unmapped);

// True when `text` is well-formed UTF-8 (no stray or missing continuation
// byte, no overlong form, no surrogate, nothing beyond U+10FFFF).
[[nodiscard]] bool isUtf8Text(std::string_view text);

}  // namespace mebra
