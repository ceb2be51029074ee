// The two-byte characters of code page 932 (Shift-JIS as the program's logs
// hold it), as the host's converter maps them. The table is shared
// (cp932.cpp); each host converts one pair in its own file (posix_cp932.cpp
// with iconv, windows_cp932.cpp with the system's code page).
#pragma once

#include <cstdint>

namespace mebra {

// The Unicode code point of the two-byte character `lead` `trail`, or 0 when
// code page 932 does not map that pair (or the host cannot convert at all).
// The first call builds a table; every later call is a lookup.
[[nodiscard]] char32_t cp932PairToCodePoint(unsigned char lead,
                                            unsigned char trail);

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
