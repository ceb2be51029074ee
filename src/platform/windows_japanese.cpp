#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "platform/japanese_tables.h"

namespace mebra {
namespace {

// EUC-JP as the system reads it in the way code page 932 agrees with (its
// JIS X 0208 and JIS X 0212 sets, the NEC and IBM extensions).
constexpr UINT kEucJpCodePage = 20932;

}  // namespace

// The system's own tables need no state.
JapaneseConverter::JapaneseConverter() = default;
JapaneseConverter::~JapaneseConverter() = default;

// WC_NO_BEST_FIT_CHARS: a character that code page 932 does not hold gives
// the default character (reported), not a look-alike.
Cp932Code JapaneseConverter::cp932Of(char32_t codePoint) {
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

char32_t JapaneseConverter::codePointOfEucJp(const unsigned char* bytes,
                                             std::size_t size) {
  wchar_t out[2] = {};
  const int length = ::MultiByteToWideChar(kEucJpCodePage, MB_ERR_INVALID_CHARS,
                                           reinterpret_cast<const char*>(bytes),
                                           static_cast<int>(size), out, 2);
  if (length != 1 || out[0] == 0xFFFD) return 0;
  return out[0];
}

}  // namespace mebra
