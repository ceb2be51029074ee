#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "platform/cp932.h"

namespace mebra {

// The system's own table needs no state.
Cp932PairConverter::Cp932PairConverter() = default;
Cp932PairConverter::~Cp932PairConverter() = default;

// MB_ERR_INVALID_CHARS makes an unmapped pair fail instead of giving the
// default character.
std::uint16_t Cp932PairConverter::convert(unsigned char lead,
                                          unsigned char trail) {
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t out[2] = {};
  const int length =
      ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in, 2, out, 2);
  return length == 1 ? static_cast<std::uint16_t>(out[0]) : 0;
}

}  // namespace mebra
