// The two-byte characters of code page 932 (Shift-JIS as the program's logs
// hold it), as the host's converter maps them. Each host provides this in its
// own file (posix_cp932.cpp uses iconv).
#pragma once

namespace mebra {

// The Unicode code point of the two-byte character `lead` `trail`, or 0 when
// code page 932 does not map that pair (or the host cannot convert at all).
// The first call builds a table; every later call is a lookup.
[[nodiscard]] char32_t cp932PairToCodePoint(unsigned char lead,
                                            unsigned char trail);

}  // namespace mebra
