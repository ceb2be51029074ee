// The two-byte characters of code page 932 (Shift-JIS as the program's logs
// hold it), as the host's converter maps them. The table is shared
// (cp932.cpp); each host converts one pair in its own file (posix_cp932.cpp
// with iconv, windows_cp932.cpp with the system's code page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sjis/sjis_string.h"
#include "sjis/utf8.h"

namespace mebra {

// The Unicode code point of the two-byte character `lead` `trail`, or 0 when
// code page 932 does not map that pair (or the host cannot convert at all).
// The first call builds a table; every later call is a lookup.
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

// What each host provides to build the table: a converter for the time of
// the build, and the code point of one pair (0 when unmapped, or not one
// character of the Basic Multilingual Plane).
class Cp932PairConverter {
 public:
  Cp932PairConverter();
  ~Cp932PairConverter();
  Cp932PairConverter(const Cp932PairConverter&) = delete;
  Cp932PairConverter& operator=(const Cp932PairConverter&) = delete;
  [[nodiscard]] std::uint16_t convert(unsigned char lead, unsigned char trail);

 private:
  void* state_ = nullptr;
};

}  // namespace mebra
