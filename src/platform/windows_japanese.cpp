#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "platform/japanese_tables.h"

namespace mebra {
namespace {

// Code points that converters following the JIS tables give for symbols
// that code page 932 holds under other code points (EUC-JP or JIS text
// converted to UTF-8 that way): the same symbols, as POSIX hosts map them.
struct Fold {
  char32_t from;
  char32_t to;
};
constexpr Fold kFolds[] = {
    {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00A5, 0x005C},
    {0x00AC, 0xFFE2}, {0x2014, 0x2015}, {0x2016, 0x2225},
    {0x203E, 0x007E}, {0x2212, 0xFF0D}, {0x301C, 0xFF5E},
};

// The user-defined rows 85-94 of each JIS plane in EUC-JP hold the private
// use code points in order, plane 0 first.
constexpr int kFirstUserRow = 84;
constexpr char32_t kPrivateUse = 0xE000;

}  // namespace

// The system's own tables need no state.
JapaneseConverter::JapaneseConverter() = default;
JapaneseConverter::~JapaneseConverter() = default;

// WC_NO_BEST_FIT_CHARS: a character that code page 932 does not hold gives
// the default character (reported), not a look-alike.
Cp932Code JapaneseConverter::cp932Of(char32_t codePoint) {
  for (const Fold& fold : kFolds) {
    if (codePoint == fold.from) codePoint = fold.to;
  }
  if (codePoint < 0x80) return static_cast<Cp932Code>(codePoint);
  if (codePoint > 0xFFFF) return 0;
  const wchar_t in = static_cast<wchar_t>(codePoint);
  char out[4] = {};
  BOOL usedDefault = FALSE;
  const int length =
      ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &in, 1, out, sizeof out,
                            nullptr, &usedDefault);
  if (usedDefault) return 0;
  const auto byte = [&](int k) { return static_cast<unsigned char>(out[k]); };
  if (length == 1) return byte(0);
  if (length == 2) return static_cast<Cp932Code>(byte(0) << 8 | byte(1));
  return 0;
}

// The system's EUC-JP code page follows the JIS tables and lacks the NEC
// row, so JIS X 0208 is read through code page 932 itself: a Shift-JIS
// code is the JIS row and cell transformed. The system has nothing for JIS
// X 0212 but its user-defined rows.
char32_t JapaneseConverter::codePointOfEucJp(const unsigned char* bytes,
                                             std::size_t size) {
  const bool plane1 = size == 3;
  const int row = bytes[size - 2] - 0xA1;
  const int cell = bytes[size - 1] - 0xA1;
  if (row < 0 || row >= 94 || cell < 0 || cell >= 94) return 0;
  if (row >= kFirstUserRow) {
    return kPrivateUse + (plane1 ? 940 : 0) + (row - kFirstUserRow) * 94 + cell;
  }
  if (plane1) return 0;
  const char pair[2] = {
      static_cast<char>((row >> 1) + (row < 62 ? 0x81 : 0xC1)),
      static_cast<char>((row & 1) != 0 ? cell + 0x9F
                                       : cell + 0x40 + (cell >= 63 ? 1 : 0))};
  wchar_t out[2] = {};
  const int length =
      ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, out, 2);
  return length == 1 ? out[0] : 0;
}

// The system's Chinese and Korean code pages hold GB 2312 and KS C 5601 in
// their EUC forms; it has no JIS X 0213.
char32_t JapaneseConverter::codePointOfOther(OtherSet set,
                                             const unsigned char* bytes,
                                             std::size_t size) {
  UINT codePage = 0;
  switch (set) {
    case OtherSet::kGb2312:
      codePage = 936;
      break;
    case OtherSet::kKsc5601:
      codePage = 949;
      break;
    default:
      return 0;
  }
  wchar_t out[2] = {};
  const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS,
                                           reinterpret_cast<const char*>(bytes),
                                           static_cast<int>(size), out, 2);
  return length == 1 ? out[0] : 0;
}

char32_t JapaneseConverter::codePointOfGreek(unsigned char byte) {
  const char in = static_cast<char>(byte);
  wchar_t out[2] = {};
  const int length =
      ::MultiByteToWideChar(28597, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
  return length == 1 ? out[0] : 0;
}

}  // namespace mebra
