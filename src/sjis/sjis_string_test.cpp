/*
 * Table-driven tests for the Shift_JIS byte classes, character and text search, comparison,
 * upper-casing, number parsing and length fitting. Apart from the upper-case test, each runs an
 * array of cases in one loop, with SCOPED_TRACE naming the case in a failure message. Much of the
 * data plays on one ambiguity: a second byte can have the value of an ASCII letter or of a first
 * byte, so a result is right only when the text is read in step from its start.
 */
#include "sjis/sjis_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace mebra {
namespace {

constexpr int kNone = -1;

// Turns a search result into a byte offset, so that the tables can hold plain numbers. `found`
// must point into `text` or at its terminator; the terminator counts as a position, so a search
// for code 0 in "ab" gives 2.
int offsetIn(const char* text, const char* found) {
  return found == nullptr ? kNone : static_cast<int>(found - text);
}

TEST(SjisString, ByteClassBoundaries) {
  struct Case {
    unsigned char byte;
    bool lead, trail;
  };
  // The bytes sit on both sides of each range edge. 0x7F is the hole in the second-byte range, and
  // 0xA0 to 0xDF can be second bytes but never first ones.
  const Case kCases[] = {
      {0x3F, false, false}, {0x40, false, true},  {0x7E, false, true},
      {0x7F, false, false}, {0x80, false, true},  {0x81, true, true},
      {0x9F, true, true},   {0xA0, false, true},  {0xA1, false, true},
      {0xDF, false, true},  {0xE0, true, true},   {0xFC, true, true},
      {0xFD, false, false}, {0x00, false, false},
  };
  for (const Case& c : kCases) {
    // Without the cast the trace would print the byte as a character, which is unreadable for most
    // of these values.
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(isLeadByte(c.byte), c.lead);
    EXPECT_EQ(isTrailByte(c.byte), c.trail);
  }
  EXPECT_FALSE(isFullWidthDigit(0x824E));
  EXPECT_TRUE(isFullWidthDigit(0x824F));  // ０
  EXPECT_TRUE(isFullWidthDigit(0x8258));  // ９
  EXPECT_FALSE(isFullWidthDigit(0x8259));
}

TEST(SjisString, FindChar) {
  struct Case {
    const char* name;
    const char* text;
    SjisCode code;
    int want;
  };
  // A first byte takes the next byte with it even when that is no valid second byte: in
  // "A\x83\nB\n" the LF at offset 2 is passed over and the one at 4 is found. The terminator is
  // the exception. It is never swallowed, so code 0 behind a cut character is still found at 2.
  const Case kCases[] = {
      {"one-byte character", "ab(c", '(', 2},
      {"two-byte character", "a\x83Rb", 0x8352, 1},  // aコb
      {"not there", "abc", 'x', kNone},
      {"after half-width katakana", "\xb1(", '(', 1},  // ｱ(
      {"LF as a second byte is no LF", "A\x83\nB\n", '\n', 4},
      {"LF only as a second byte", "A\x83\n", '\n', kNone},
      {"second byte of コ is no R", "\x83R", 'R', kNone},
      {"R after コ", "\x83RR", 'R', 2},
      {"first byte is no character", "\x83R", 0x83, kNone},
      {"two-byte code out of step", "\x81\x83R", 0x8352, kNone},  // ＜R
      {"code 0 finds the terminator", "ab", 0, 2},
      {"code 0 behind a cut character", "a\x83", 0, 2},
      {"cut character is not found", "a\x83", 0x83, kNone},
      {"code 0 in an empty text", "", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(offsetIn(c.text, sjisFindChar(c.text, c.code)), c.want);
  }
}

TEST(SjisString, Compare) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    int want;
  };
  // The results are compared for equality, not by sign, so sjisCompare has to return exactly -1, 0
  // or 1. A first byte directly before the terminator counts as the end of the text, which makes
  // "ab\x83" equal to "ab" and puts "a\x83" before the longer "aA".
  const Case kCases[] = {
      {"equal", "abc", "abc", 0},
      {"both empty", "", "", 0},
      {"shorter first", "ab", "abc", -1},
      {"shorter second", "abc", "ab", 1},
      {"bytes are unsigned", "z", "\xb1", -1},                // z ｱ
      {"half-width before full-width", "\xb1", "\x83G", -1},  // ｱ エ
      {"full-width after half-width", "\x83G", "\xb1", 1},    // エ ｱ
      // Byte by byte 0x81 < 0xB1, but as a code 0x8140 is the greater.
      {"full-width blank after ｱ", "\x81@", "\xb1", 1},
      {"two-byte codes", "\x83G", "\x83I", -1},  // エ オ
      {"cut character is the end", "ab\x83", "ab", 0},
      {"cut character on the right", "ab", "ab\x83", 0},
      {"cut character before a character", "a\x83", "aA", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sjisCompare(c.a, c.b), c.want);
  }
}

TEST(SjisString, FindText) {
  struct Case {
    const char* name;
    const char* text;
    const char* pattern;
    int want;
  };
  // A byte match counts only where a character starts. In "\x81\x81\x81R" the pairs are 0x8181 and
  // 0x8152, so the R is a second byte and is not found; with one 0x81 fewer it stands alone at
  // offset 2. A rejected match must not end the search, as the case with the answer 4 shows.
  const Case kCases[] = {
      {"empty pattern", "abc", "", 0},
      {"empty pattern in empty text", "", "", 0},
      {"empty text", "", "a", kNone},
      {"pattern longer than text", "ab", "abc", kNone},
      {"at the end", "abcd", "cd", 2},
      {"first of two", "abab", "ab", 0},
      {"after a candidate that differs", "aab", "ab", 1},
      {"text ends inside the last candidate", "abxab", "abc", kNone},
      {"two-byte pattern", "x\x81\x9ay", "\x81\x9a", 1},  // x★y
      {"R inside コ", "\x83R", "R", kNone},
      {"R after コ", "\x83RR", "R", 2},
      // 0x88 0x81 is one character, so ★ (0x81 0x9A) would start inside it.
      {"pattern across a character boundary", "\x88\x81\x9a", "\x81\x9a",
       kNone},
      {"cut character is a candidate", "ab\x83", "\x83", 2},
      // A run of possible first bytes is read in pairs from its start.
      {"after an even run of first bytes", "\x81\x81R", "R", 2},
      {"inside an odd run of first bytes", "\x81\x81\x81R", "R", kNone},
      {"second bytes of a run only", "\x82\x81\x82\x81\x82\x81", "\x81\x82",
       kNone},
      // 0x88 0x81, 0x9A a, ★
      {"a match at a second byte, then one at a boundary",
       "\x88\x81\x9a"
       "a\x81\x9a",
       "\x81\x9a", 4},
      {"text ends right behind a candidate", "xa", "ab", kNone},
      {"long pattern that differs in its last byte first", "abcdefgx abcdefgh",
       "abcdefgh", 9},
      {"long pattern cut by the text's end", "abcdef", "abcdefgh", kNone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(offsetIn(c.text, sjisFindText(c.text, c.pattern)), c.want);
  }
}

TEST(SjisString, UpperCaseAsciiChangesBytesInPlace) {
  // ヂ (0x83 0x61) becomes ア (0x83 0x41); ｂ (0x82 0x82) stays.
  // clang-format off
  char text[] = "`az{ \x83" "a\x82\x82";  // `az{ ヂｂ
  // The returned pointer must be the argument itself, and the buffer must be writable. The
  // characters ` and { are the neighbours of a and z, so they catch a range that is one too wide.
  EXPECT_EQ(upperCaseAscii(text), text);
  EXPECT_EQ(std::string(text), "`AZ{ \x83" "A\x82\x82");  // `AZ{ アｂ
  // clang-format on
}

TEST(SjisString, ParseLong) {
  struct Case {
    const char* name;
    const char* text;
    std::int32_t want;
  };
  // White space is skipped only ahead of the sign, so "- 5" ends at the blank and gives 0. Large
  // values keep their low 32 bits: 4294967297 is 2^32 + 1 and leaves 1.
  const Case kCases[] = {
      {"leading blanks and minus", "  -12x", -12},
      {"plus", "+7", 7},
      {"all white space bytes", "\t\n\v\f\r 5", 5},
      {"stops at the first non-digit", "12 34", 12},
      {"no digits", "abc", 0},
      {"empty", "", 0},
      {"sign without digits", "- 5", 0},
      {"two signs", "+-5", 0},
      {"full-width digits are no digits", "\x82P", 0},  // １
      {"2^32 + 1 wraps", "4294967297", 1},
      {"2^31 wraps to the minimum", "2147483648", INT32_MIN},
      {"minimum", "-2147483648", INT32_MIN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseLong(c.text), c.want);
  }
}

}  // namespace
}  // namespace mebra

namespace mebra {
namespace {

TEST(SjisFitLength, KeepsTwoByteCharactersWhole) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t max;
    std::size_t want;
  };
  // When the limit falls inside a two-byte character, the answer is one less than the limit. Five
  // 0x81 bytes with limit 3 pair up as 0-1 and 2-3, so the cut moves back to 2; with an A in front
  // the pairs are 1-2 and 3-4, and 3 is already a boundary.
  const Case kCases[] = {
      {"fits", "AB", 8, 2},
      {"one-byte cut", "ABCDEFGHIJ", 8, 8},
      {"a two-byte character across the limit is left out",
       "ABCDEFG\x83"
       "A",
       8, 7},  // ABCDEFGア
      {"a two-byte character right at the limit stays",
       "ABCDEF\x83"
       "A",
       8, 8},
      {"a cut first byte at the end counts as one byte", "ABC\x83", 8, 4},
      {"a second byte that looks like ASCII is not counted alone",
       "\x83"
       "A\x83"
       "A\x83"
       "A",
       5, 4},  // アアア
      {"an odd run of first bytes up to the limit", "\x81\x81\x81\x81\x81", 3,
       2},
      {"an even run of first bytes up to the limit", "A\x81\x81\x81\x81", 3, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sjisFitLength(c.text.data(), c.text.size(), c.max), c.want);
  }
}

}  // namespace
}  // namespace mebra
