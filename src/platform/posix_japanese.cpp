#include <iconv.h>

#include <cstdint>

#include "platform/japanese_tables.h"

namespace mebra {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

void* openConverter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  return cd == kNoConverter ? nullptr : static_cast<void*>(cd);
}

// Converts `size` bytes as one piece; the number of bytes written to `out`,
// or 0 when the input is not one whole convertible text.
std::size_t convertWhole(void* state, const char* in, std::size_t size,
                         unsigned char* out, std::size_t room) {
  if (state == nullptr) return 0;
  iconv_t cd = static_cast<iconv_t>(state);
  char* inPtr = const_cast<char*>(in);
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = size;
  std::size_t outLeft = room;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // The flush gives what a converter holds back (a character that might
  // combine with the next one).
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) ==
          static_cast<std::size_t>(-1) ||
      inLeft != 0 ||
      iconv(cd, nullptr, nullptr, &outPtr, &outLeft) ==
          static_cast<std::size_t>(-1)) {
    return 0;
  }
  return room - outLeft;
}

}  // namespace

// EUC-JP-MS is the EUC-JP reading that code page 932 agrees with: "～",
// "－", "∥" and "￢" and the NEC and IBM extensions come back as the same
// code page 932 bytes.
JapaneseConverter::JapaneseConverter()
    : toCp932_(openConverter("CP932", "UTF-32BE")),
      fromEucJp_(openConverter("UTF-32BE", "EUC-JP-MS")) {}

JapaneseConverter::~JapaneseConverter() {
  if (toCp932_ != nullptr) iconv_close(static_cast<iconv_t>(toCp932_));
  if (fromEucJp_ != nullptr) iconv_close(static_cast<iconv_t>(fromEucJp_));
  for (void* other : fromOther_) {
    if (other != nullptr) iconv_close(static_cast<iconv_t>(other));
  }
}

Cp932Code JapaneseConverter::cp932Of(char32_t codePoint) {
  const char in[4] = {
      static_cast<char>(codePoint >> 24), static_cast<char>(codePoint >> 16),
      static_cast<char>(codePoint >> 8), static_cast<char>(codePoint)};
  unsigned char out[4];
  switch (convertWhole(toCp932_, in, sizeof in, out, sizeof out)) {
    case 1:
      return out[0];
    case 2:
      return static_cast<Cp932Code>(out[0] << 8 | out[1]);
    default:
      return 0;
  }
}

namespace {

// One character to its code point; 0 when it is none (or two: JIS X 0213
// has characters that Unicode writes with a combining mark).
char32_t codePointThrough(void* converter, const unsigned char* bytes,
                          std::size_t size) {
  unsigned char out[8];
  if (convertWhole(converter, reinterpret_cast<const char*>(bytes), size, out,
                   sizeof out) != 4) {
    return 0;
  }
  return static_cast<char32_t>(out[0]) << 24 |
         static_cast<char32_t>(out[1]) << 16 |
         static_cast<char32_t>(out[2]) << 8 | out[3];
}

// The EUC form of each OtherSet, then ISO 8859-7.
constexpr const char* kOtherCharsets[] = {"EUC-JISX0213", "EUC-JISX0213",
                                          "EUC-CN", "EUC-KR", "ISO-8859-7"};

}  // namespace

char32_t JapaneseConverter::codePointOfEucJp(const unsigned char* bytes,
                                             std::size_t size) {
  return codePointThrough(fromEucJp_, bytes, size);
}

char32_t JapaneseConverter::codePointOfOther(OtherSet set,
                                             const unsigned char* bytes,
                                             std::size_t size) {
  const auto k = static_cast<std::size_t>(set);
  if (fromOther_[k] == nullptr) {
    fromOther_[k] = openConverter("UTF-32BE", kOtherCharsets[k]);
  }
  return codePointThrough(fromOther_[k], bytes, size);
}

char32_t JapaneseConverter::codePointOfGreek(unsigned char byte) {
  constexpr std::size_t k = 4;
  if (fromOther_[k] == nullptr) {
    fromOther_[k] = openConverter("UTF-32BE", kOtherCharsets[k]);
  }
  return codePointThrough(fromOther_[k], &byte, 1);
}

}  // namespace mebra
