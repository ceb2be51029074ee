#include "sjis/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mebra {
namespace {

std::vector<char32_t> decodeAll(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  std::vector<char32_t> out;
  while (p < end) {
    const Utf8Char c = decodeUtf8(p, end);
    EXPECT_GE(c.size, 1u);
    out.push_back(c.codePoint);
    p += c.size;
  }
  return out;
}

// The expected code points are Python's bytes.decode("utf-8", "replace"):
// an ill-formed sequence is one U+FFFD for its longest well-formed start.
TEST(Utf8, DecodesAsPythonReplaces) {
  constexpr char32_t R = kReplacementCharacter;
  const struct {
    std::string bytes;
    std::vector<char32_t> expected;
  } cases[] = {
      {"A\xc3\xa9", {0x41, 0xE9}},
      {"\xe3\x81\x82", {0x3042}},
      {"\xf0\x9f\x98\x80", {0x1F600}},
      {"\xc0\x80", {R, R}},                // overlong NUL
      {"\xe0\x80\xaf", {R, R, R}},         // overlong "/"
      {"\xed\xa0\x80", {R, R, R}},         // a surrogate
      {"\xf4\x90\x80\x80", {R, R, R, R}},  // above U+10FFFF
      {"\xf5\x80", {R, R}},
      {"\xe3\x81", {R}},  // cut by the end
      {"\xe3\x81"
       "A",
       {R, 0x41}},
      {"\x80\xbf", {R, R}},  // stray continuation bytes
      {"\xf0\x9f\x98", {R}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeAll(c.bytes), c.expected) << c.bytes;
  }
}

TEST(Utf8, EncodesWhatItDecodes) {
  for (char32_t c :
       {char32_t{0}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF},
        char32_t{0x800}, char32_t{0xD7FF}, char32_t{0xE000}, char32_t{0xFFFD},
        char32_t{0x10000}, char32_t{0x10FFFF}}) {
    char bytes[4];
    const std::size_t n = encodeUtf8(c, bytes);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const Utf8Char back = decodeUtf8(p, p + n);
    EXPECT_EQ(back.codePoint, c);
    EXPECT_EQ(back.size, n);
  }
}

// Whole texts: one ill-formed sequence anywhere makes the text no UTF-8.
TEST(Utf8, TellsWellFormedTexts) {
  const struct {
    const char* name;
    std::string bytes;
    bool wellFormed;
  } cases[] = {
      {"empty", "", true},
      {"ASCII and kanji", "LHA \xe6\xbc\xa2\xe5\xad\x97", true},  // 漢字
      {"four bytes", "\xf0\x9f\x98\x80", true},
      {"overlong", "a\xc0\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"cut by the end", "\xe6\xbc", false},
      {"stray continuation", "a\x80", false},
      {"Shift-JIS", "\x8a\xbf\x8e\x9a", false},  // 漢字
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isUtf8Text(c.bytes), c.wellFormed);
  }
}

}  // namespace
}  // namespace mebra
