// Bytes as lower-case hex digits, two a byte: how tests hand texts to a
// reference script and show them in a failure.
#pragma once

#include <string>
#include <string_view>

namespace mebra {

inline std::string hexOf(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

}  // namespace mebra
