// Code page 932 (Shift-JIS as the program's logs hold it) and Unicode: the
// code point of each character, the one map from Unicode back, and the
// texts of the catalogue database converted both ways. The tables are the
// same on every host: compiled (cp932.cpp) from cp932_tables.inc, which
// make_cp932_tables.py writes from what the GNU C library's iconv gives.
// Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sjis/sjis_string.h"
#include "sjis/utf8.h"

namespace mebra {

// "〓", the geta mark: what a character without a code page 932 form, or
// bytes that are no character at all, become.
inline constexpr std::uint16_t kGetaMark = 0x81AC;
// The code point of "〓" itself, which a table holds as kGetaMark too.
inline constexpr char32_t kGetaMarkCodePoint = 0x3013;

// A code page 932 character as a table holds it: a byte when below 0x100,
// otherwise first byte * 256 + second byte.
using Cp932Code = std::uint16_t;

// The Unicode code point of the two-byte character `lead` `trail`, or 0 when
// code page 932 does not map that pair.
[[nodiscard]] char32_t cp932PairToCodePoint(unsigned char lead,
                                            unsigned char trail);

// One character of code page 932 at the start of `text` (not empty): its
// code point and its length, 1 or 2; kReplacementCharacter for a byte that
// starts no character, and for a first byte whose pair is none (length 1
// then: the second byte starts the next character).
struct Cp932Char {
  char32_t codePoint;
  std::size_t size;
};
inline Cp932Char decodeCp932(std::string_view text) {
  const auto b = static_cast<unsigned char>(text[0]);
  if (b < 0x80) return {b, 1};
  if (b >= 0xA1 && b <= 0xDF) return {char32_t{0xFF61} + (b - 0xA1), 1};
  if (isLeadByte(b) && text.size() > 1) {
    const char32_t c =
        cp932PairToCodePoint(b, static_cast<unsigned char>(text[1]));
    if (c != 0) return {c, 2};
  }
  return {kReplacementCharacter, 1};
}

// 0x10000 entries, one per code point of the Basic Multilingual Plane; a
// code point that code page 932 has no form for holds kGetaMark. It is the
// one map from Unicode to code page 932, for logs in UTF-8 and for the
// texts of the catalogue database alike:
// - a character that code page 932 holds twice comes back in the form
//   Windows writes for it: JIS X 0208 before the NEC row 13, the NEC row 13
//   before the IBM extensions, the IBM extensions (0xFA40-0xFC4B) before
//   the NEC-selected ones (0xED40-0xEEFC);
// - the code points that converters following the JIS tables write for
//   the symbols code page 932 holds under others (U+301C for U+FF5E "～",
//   U+2016 "‖", U+2212 "−", U+00A2 "¢", U+00A3 "£", U+00AC "¬", U+2014
//   "—"), and U+00A5 "¥" and U+203E "‾" for the bytes 0x5C and 0x7E that
//   Shift-JIS read as JIS X 0201 gives them, map to the same bytes.
[[nodiscard]] const Cp932Code* cp932FromUnicodeTable();

// Converts Shift-JIS `text` to UTF-8 into `out` (room for 3 bytes per byte
// of `text`) and returns the length. A byte or pair that is no character of
// code page 932 becomes U+FFFD, and *lossy is set then; CR and LF are left
// out, as the CSV fields leave them out.
std::size_t sjisToUtf8(std::string_view text, char* out, bool* lossy);

// Converts UTF-8 `text` to Shift-JIS into `out` (room for `room` bytes,
// the terminator included; what does not fit is left out) and returns the
// length. Characters map as a log in UTF-8 is read (cp932FromUnicodeTable);
// a character that code page 932 lacks becomes "?" and sets *unmapped.
std::size_t utf8ToSjis(std::string_view text, char* out, std::size_t room,
                       bool* unmapped);

}  // namespace mebra
