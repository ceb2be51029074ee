// The decoding tables against the system's code page 932: a character that
// code page 932 gives as UTF-16 comes back as itself, or, for the NEC and
// IBM extensions that it holds twice, as the form it prefers; EUC-JP's JIS
// X 0208 plane (the NEC row included) comes back by its Shift-JIS code.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/japanese_tables.h"

namespace mebra {
namespace {

wchar_t codePointOf(int code) {
  const char in[2] = {static_cast<char>(code >> 8),
                      static_cast<char>(code & 0xFF)};
  wchar_t out[2] = {};
  return ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in, 2, out, 2) == 1
             ? out[0]
             : 0;
}

TEST(JapaneseTables, EveryCp932CharacterComesBackFromUnicode) {
  const Cp932Code* unicode = cp932FromUnicodeTable();
  const Cp932Code* jis = cp932FromJisTable(0);
  int characters = 0;
  for (int code = 0x8140; code < 0xFD00; ++code) {
    const wchar_t point = codePointOf(code);
    if (point == 0) continue;
    ++characters;
    SCOPED_TRACE(code);
    const Cp932Code back = unicode[point];
    if (back != code) {
      const int lead = code >> 8;
      EXPECT_TRUE(lead == 0x87 || lead == 0xED || lead == 0xEE || lead == 0xFA);
      EXPECT_EQ(codePointOf(back), point);
    }
  }
  EXPECT_GT(characters, 7000);  // the whole code page was looked at
  // JIS X 0208 row 4 cell 2 ("あ"), row 13 cell 1 ("①"), row 1 cell 33
  // ("～").
  EXPECT_EQ(jis[3 * 94 + 1], 0x82A0);
  EXPECT_EQ(jis[12 * 94 + 0], 0x8740);
  EXPECT_EQ(jis[0 * 94 + 32], 0x8160);
}

}  // namespace
}  // namespace mebra
