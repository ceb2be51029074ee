// Decimal formatting of integers into a caller's buffer, as "%d" writes it,
// without the cost of the printf machinery on every record.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mebra {

namespace decimal_detail {

// "00" to "99", two bytes each, so that digits are written two at a time.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int k = 0; k < 100; ++k) {
      text[2 * k] = static_cast<char>('0' + k / 10);
      text[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
  }
};
inline constexpr DigitPairs kDigitPairs{};

inline constexpr std::uint32_t kPowersOf10[10] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The number of decimal digits of `value` (1 for 0), from its bit width
// (1233 / 4096 is just above log10(2)) and one comparison.
inline std::size_t digitCount(std::uint32_t value) {
  const unsigned guess =
      static_cast<unsigned>(std::bit_width(value | 1u)) * 1233u >> 12;
  return guess + ((value | 1u) >= kPowersOf10[guess] ? 1u : 0u);
}

// formatDecimal() of any value, digits two at a time from the last back;
// kept out of line, as the small numbers are the usual ones.
[[gnu::noinline]] inline std::size_t formatAnyDecimal(std::int32_t value,
                                                      char* out) {
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  length += digitCount(magnitude);
  char* p = out + length;
  while (magnitude >= 100) {
    const std::uint32_t pair = magnitude % 100;
    magnitude /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs.text + 2 * pair, 2);
  }
  if (magnitude >= 10) {
    std::memcpy(p - 2, kDigitPairs.text + 2 * magnitude, 2);
  } else {
    p[-1] = static_cast<char>('0' + magnitude);
  }
  return length;
}

}  // namespace decimal_detail

// formatDecimal() of a number below 10000, without the loop: the usual
// numbers (entry and file numbers, sizes in thousands).
[[gnu::always_inline]] inline std::size_t formatBelow10000(std::uint32_t v,
                                                           char* out) {
  using decimal_detail::kDigitPairs;
  if (v < 10) {
    out[0] = static_cast<char>('0' + v);
    return 1;
  }
  if (v < 100) {
    std::memcpy(out, kDigitPairs.text + 2 * v, 2);
    return 2;
  }
  const std::uint32_t high = v / 100;
  const char* const low = kDigitPairs.text + 2 * (v % 100);
  if (high < 10) {
    out[0] = static_cast<char>('0' + high);
    std::memcpy(out + 1, low, 2);
    return 3;
  }
  std::memcpy(out, kDigitPairs.text + 2 * high, 2);
  std::memcpy(out + 2, low, 2);
  return 4;
}

// Writes `value` in decimal (a leading "-" when negative) to `out` and
// returns the number of bytes written (at most 11); no terminator.
[[gnu::always_inline]] inline std::size_t formatDecimal(std::int32_t value,
                                                        char* out) {
  // Most numbers written are small and not negative.
  if (static_cast<std::uint32_t>(value) >= 10000u) {
    return decimal_detail::formatAnyDecimal(value, out);
  }
  return formatBelow10000(static_cast<std::uint32_t>(value), out);
}

}  // namespace mebra
