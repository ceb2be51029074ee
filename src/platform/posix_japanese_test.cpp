// The decoding tables against the host's own conversions: a code page 932
// character that iconv writes in UTF-8 or EUC-JP (EUC-JP-MS) comes back as
// itself, or, for the NEC and IBM extensions that code page 932 holds
// twice, as the form it prefers for the same character.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/japanese_tables.h"

namespace mebra {
namespace {

// `in` converted by iconv; empty when it does not convert.
std::string convert(iconv_t cd, const std::string& in) {
  char out[16];
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out;
  std::size_t outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) ==
      static_cast<std::size_t>(-1)) {
    return "";
  }
  return std::string(out, sizeof out - outLeft);
}

std::string bytesOf(Cp932Code code) {
  if (code < 0x100) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Where code page 932 holds a character twice: the NEC row 13 symbols that
// are also in JIS X 0208, the NEC-selected IBM extensions and the IBM
// extensions.
bool isDuplicateRow(Cp932Code code) {
  const int lead = code >> 8;
  return lead == 0x87 || lead == 0xED || lead == 0xEE || lead == 0xFA;
}

TEST(JapaneseTables, EveryCp932CharacterComesBackFromUtf8AndEucJp) {
  iconv_t toUtf32 = iconv_open("UTF-32BE", "CP932");
  iconv_t toEuc = iconv_open("EUC-JP-MS", "CP932");
  ASSERT_NE(toUtf32, reinterpret_cast<iconv_t>(-1));
  ASSERT_NE(toEuc, reinterpret_cast<iconv_t>(-1));
  const Cp932Code* unicode = cp932FromUnicodeTable();
  const Cp932Code* jis[2] = {cp932FromJisTable(0), cp932FromJisTable(1)};
  int characters = 0;
  for (int code = 0; code < 0xFD00; ++code) {
    const int lead = code >> 8;
    if ((lead == 0 && code >= 0x80 && (code < 0xA1 || code > 0xDF)) ||
        (lead != 0 && lead < 0x81) || (lead >= 0xA0 && lead < 0xE0)) {
      continue;
    }
    const std::string c = bytesOf(static_cast<Cp932Code>(code));
    const std::string u = convert(toUtf32, c);
    if (u.size() != 4) continue;  // not a character of code page 932
    ++characters;
    SCOPED_TRACE(code);
    const char32_t point = static_cast<unsigned char>(u[1]) << 16 |
                           static_cast<unsigned char>(u[2]) << 8 |
                           static_cast<unsigned char>(u[3]);
    const Cp932Code fromUtf8 = unicode[point];
    // EUC-JP: two bytes, three after 0x8F, or 0x8E and a half-width kana.
    const std::string e = convert(toEuc, c);
    Cp932Code fromEuc = kGetaMark;
    const auto cell = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(e[at]) -
                                      0xA1) *
                 94 +
             static_cast<unsigned char>(e[at + 1]) - 0xA1;
    };
    if (e.size() == 1) {
      fromEuc = static_cast<unsigned char>(e[0]);
    } else if (e.size() == 2 && e[0] == '\x8e') {
      fromEuc = static_cast<unsigned char>(e[1]);
    } else if (e.size() == 2) {
      fromEuc = jis[0][cell(0)];
    } else if (e.size() == 3) {
      fromEuc = jis[1][cell(1)];
    }
    EXPECT_EQ(fromEuc, fromUtf8);
    if (fromUtf8 != code) {
      EXPECT_TRUE(isDuplicateRow(static_cast<Cp932Code>(code)));
      EXPECT_EQ(convert(toUtf32, bytesOf(fromUtf8)), u);
    }
  }
  iconv_close(toUtf32);
  iconv_close(toEuc);
  EXPECT_GT(characters, 9000);  // the whole code page was looked at
}

}  // namespace
}  // namespace mebra
