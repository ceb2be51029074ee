// Decimal formatting of integers into a caller's buffer, as "%d" writes it,
// without the cost of the printf machinery on every record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mebra {

// Writes `value` in decimal (a leading "-" when negative) to `out` and
// returns the number of bytes written (at most 11); no terminator.
inline std::size_t formatDecimal(std::int32_t value, char* out) {
  char digits[12];
  std::size_t n = 0;
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

}  // namespace mebra
