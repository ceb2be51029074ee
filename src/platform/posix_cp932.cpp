/*
 * Converts one two-byte code page 932 character to its code point through iconv, using one
 * descriptor that the constructor opens, each conversion reuses and the destructor closes; 0
 * stands for no result.
 */
#include <iconv.h>

#include <cstdint>

#include "platform/cp932.h"

namespace mebra {
namespace {

iconv_t handleOf(void* state) { return static_cast<iconv_t>(state); }
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

Cp932PairConverter::Cp932PairConverter() {
  iconv_t cd = iconv_open("UTF-32BE", "CP932");
  state_ = cd == kNoConverter ? nullptr : static_cast<void*>(cd);
}

Cp932PairConverter::~Cp932PairConverter() {
  if (state_ != nullptr) iconv_close(handleOf(state_));
}

std::uint16_t Cp932PairConverter::convert(unsigned char lead,
                                          unsigned char trail) {
  if (state_ == nullptr) return 0;  // every pair unmapped
  iconv_t cd = handleOf(state_);
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  unsigned char out[8];
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = sizeof in;
  std::size_t outLeft = sizeof out;
  // Back to the initial state, so that an earlier failed call leaves nothing behind in the
  // descriptor.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Four bytes are one code point; 0x41 0x42 would be two characters and fill all eight.
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) ==
          static_cast<std::size_t>(-1) ||
      inLeft != 0 || sizeof out - outLeft != 4) {
    return 0;  // unmapped, or not one character
  }
  // 0x83 0x65 arrives as 00 00 30 C6, giving 0x30C6.
  const std::uint32_t value = (std::uint32_t{out[0]} << 24) |
                              (std::uint32_t{out[1]} << 16) |
                              (std::uint32_t{out[2]} << 8) | out[3];
  return value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
}

}  // namespace mebra
