#include "output/title_shortening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sjis/sjis_string.h"
#include "sjis/width_conversion.h"

namespace mebra {
namespace {

// Shortens into a buffer of exactly the size that the title needs, so that
// the address sanitizer sees any byte written beyond it.
std::string shorten(const std::string& title, int conversion) {
  std::vector<char> dest(title.size() + 1, '#');
  char* result =
      shortenTitle(dest.data(), title.c_str(), kSymbolSet, conversion);
  EXPECT_EQ(result, dest.data());
  return result;
}

// clang-format off
// ★新作★　ＣＰＵ速度測定ツール　（Ｖｅｒ２．０）　ＭＳ－ＤＯＳ用
constexpr char kLongTitle[] =
    "\x81\x9a\x90V\x8d\xec\x81\x9a\x81@\x82" "b\x82o\x82t\x91\xac\x93x\x91\xaa"
    "\x92\xe8\x83" "c\x81[\x83\x8b\x81@\x81i\x82u\x82\x85\x82\x92\x82Q\x81" "D"
    "\x82O\x81j\x81@\x82l\x82r\x81|\x82" "c\x82n\x82r\x97p";
// clang-format on

TEST(TitleShortening, LongTitleInEveryDegree) {
  ASSERT_EQ(sizeof(kLongTitle) - 1, 64u);
  struct Case {
    int conversion;
    std::string want;
  };
  // clang-format off
  const Case kCases[] = {
      // 新作　ＣＰＵ速度測定ツール（Ｖｅｒ２．０）　ＭＳ－ＤＯＳ用
      {0, "\x90V\x8d\xec\x81@\x82" "b\x82o\x82t\x91\xac\x93x\x91\xaa\x92\xe8"
          "\x83" "c\x81[\x83\x8b\x81i\x82u\x82\x85\x82\x92\x82Q\x81" "D\x82O"
          "\x81j\x81@\x82l\x82r\x81|\x82" "c\x82n\x82r\x97p"},
      // 新作　CPU速度測定ツール（Ver2．0）　MS－DOS用
      {1, "\x90V\x8d\xec\x81@CPU\x91\xac\x93x\x91\xaa\x92\xe8\x83" "c\x81["
          "\x83\x8b\x81iVer2\x81" "D0\x81j\x81@MS\x81|DOS\x97p"},
      // 新作　CPU速度測定ﾂーﾙ（Ver2．0）　MS－DOS用
      {2, "\x90V\x8d\xec\x81@CPU\x91\xac\x93x\x91\xaa\x92\xe8\xc2\x81[\xd9"
          "\x81iVer2\x81" "D0\x81j\x81@MS\x81|DOS\x97p"},
      // 新作 CPU速度測定ﾂｰﾙVer2.0 MS-DOS用
      {3, "\x90V\x8d\xec CPU\x91\xac\x93x\x91\xaa\x92\xe8\xc2\xb0\xd9Ver2.0 "
          "MS-DOS\x97p"},
  };
  // clang-format on
  const std::size_t kWantSizes[] = {58, 45, 43, 34};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.conversion);
    EXPECT_EQ(c.want.size(), kWantSizes[c.conversion]);
    EXPECT_EQ(shorten(kLongTitle, c.conversion), c.want);
  }
}

TEST(TitleShortening, Cases) {
  struct Case {
    const char* name;
    std::string title;
    int conversion;
    std::string want;
  };
  // clang-format off
  const Case kCases[] = {
      {"empty", "", 3, ""},
      {"symbols only",  // ●◎■□◆◇☆★※△▲▽▼()
       "\x81\x9c\x81\x9d\x81\xa1\x81\xa0\x81\x9f\x81\x9e\x81\x99\x81\x9a"
       "\x81\xa6\x81\xa2\x81\xa3\x81\xa4\x81\xa5()", 0, ""},
      {"blanks alternate over the title", "x y z", 0, "x yz"},
      {"two blanks become one", "x  y  z", 0, "x y z"},
      {"three blanks become two", "x   y", 0, "x  y"},
      {"tab and blank share the alternation", "x\t y", 0, "x\ty"},
      {"full-width blank shares the alternation",
       "a b\x81@c\x09" "d", 0, "a bc\td"},         // a b　c<tab>d
      {"full-width blank made half-width is white space",
       "x\x81@\x81@y", 3, "x y"},                   // x　　y
      {"blank as a second byte is no white space",
       "\x81 a b c", 0, "\x81 a bc"},
      // 噤 (0x9A 0x81) matches the bytes between ★ and ※ in the symbols.
      {"character out of step with the symbols", "\x9a\x81", 0, "\x9a\x81"},
      {"degree 1 converts digits and letters",
       "\x82`\x82" "a\x82" "b\x82P\x82Q\x82R\x83" "A", 1,  // ＡＢＣ１２３ア
       "ABC123\x83" "A"},                                 // ABC123ア
      {"degree 2 converts katakana", "\x83" "A", 2, "\xb1"},  // ア ｱ
      {"degree 2 keeps the long vowel mark", "\x83K\x81[", 2,  // ガー
       "\xb6\x81["},                                           // ｶー
      {"degree 2 keeps hiragana", "\x82\xa0", 2, "\x82\xa0"},  // あ
      {"degree 3 converts hiragana", "\x82\xa0", 3, "\xb1"},   // あ ｱ
      {"degree 3 converts punctuation", "\x81" "B", 3, "\xa1"},  // 。 ｡
      {"degree 1 keeps punctuation", "\x81" "B", 1, "\x81" "B"},  // 。
      {"degree 3 keeps kanji", "\x8a\xbf", 3, "\x8a\xbf"},     // 漢
      {"other degrees convert nothing", "\x82`\x82" "a", 4,   // ＡＢ
       "\x82`\x82" "a"},
      {"parentheses dropped", "(abc) def", 0, "abc def"},
      {"parentheses dropped in degree 3", "(abc) def", 3, "abc def"},
      {"full-width parentheses kept in degree 1",
       "\x81iabc\x81j", 1, "\x81iabc\x81j"},       // （abc）
      {"full-width parentheses kept in degree 2",
       "\x81iabc\x81j", 2, "\x81iabc\x81j"},       // （abc）
      {"full-width parentheses dropped in degree 3",
       "\x81iabc\x81j", 3, "abc"},                 // （abc）
      {"cut character kept", "AB\x83", 3, "AB\x83"},
      // A cut 0x81 alone is the text "\x81", which matches the first byte of
      // a symbol at a character boundary.
      {"cut 0x81 dropped as a symbol", "AB\x81", 0, "AB"},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shorten(c.title, c.conversion), c.want);
  }
}

// The start of a title stops once the limit is reached, within a character
// or a byte of it, and is the whole's start; each runs in a buffer of just
// the room it may use.
TEST(TitleShortening, StartIsTheWholesStart) {
  const std::string kTitles[] = {
      kLongTitle,
      "x  y  z (abc) def",
      "AB\x83",            // a cut character at the end
      "\x8a\xbf\x8a\xbf",  // 漢漢
      "\x82`\x82"
      "a\x82"
      "b\x81@\x81@x",  // ＡＢＣ　　x
      "",
  };
  for (const std::string& title : kTitles) {
    for (int conversion = 0; conversion <= 3; ++conversion) {
      const std::string whole = shorten(title, conversion);
      for (std::size_t limit = 0; limit <= title.size() + 1; ++limit) {
        SCOPED_TRACE(testing::Message() << title << " degree " << conversion
                                        << " limit " << limit);
        std::vector<char> dest(limit + 2, '#');
        const std::size_t n = shortenTitleStart(
            dest.data(), title.c_str(), title.size(), conversion, limit);
        EXPECT_EQ(n, std::strlen(dest.data()));
        EXPECT_GE(n, std::min(whole.size(), limit));
        EXPECT_LE(n, std::min(whole.size(), limit + 1));
        EXPECT_EQ(whole.substr(0, n), std::string(dest.data(), n));
      }
    }
  }
}

// Shortening as its rules read, character by character, without any of the
// shortcuts that the real one takes.
bool inSymbolSet(const std::string& set, SjisCode code) {
  for (std::size_t i = 0; i < set.size();) {
    const auto first = static_cast<unsigned char>(set[i]);
    const bool twoByte = isLeadByte(first) && i + 1 < set.size();
    const SjisCode symbol =
        twoByte ? static_cast<SjisCode>(first << 8 |
                                        static_cast<unsigned char>(set[i + 1]))
                : first;
    // A one-byte text, or a cut first byte, matches a first byte.
    const bool alone = code < 0x100 || (code & 0xFF) == 0;
    if (alone ? (code < 0x100 ? code : code >> 8) == first : code == symbol) {
      return true;
    }
    i += twoByte ? 2 : 1;
  }
  return false;
}

std::string shortenByTheRules(const std::string& title, const std::string& set,
                              int conversion) {
  std::string out;
  bool spaceFlag = true;
  for (std::size_t i = 0; i < title.size();) {
    const auto first = static_cast<unsigned char>(title[i++]);
    SjisCode code = first;
    if (isLeadByte(first)) {
      const unsigned char second =
          i < title.size() ? static_cast<unsigned char>(title[i]) : 0;
      if (second != 0) ++i;
      code = static_cast<SjisCode>(first << 8 | second);
      const bool alphanumeric = code >= 0x824F && code <= 0x829A;
      const bool katakana = code >= 0x833F && code <= 0x8396;
      if ((conversion == 1 && alphanumeric) ||
          (conversion == 2 && (alphanumeric || katakana)) || conversion == 3) {
        code = sjisToHalfWidth(code);
      }
    }
    bool keep;
    if (code == 0x20 || code == 0x09 || code == 0x8140) {
      keep = spaceFlag;
      spaceFlag = !spaceFlag;
    } else {
      keep = !inSymbolSet(set, code);
    }
    if (!keep) continue;
    if (code < 0x100) {
      out += static_cast<char>(code);
    } else {
      out += static_cast<char>(code >> 8);
      if ((code & 0xFF) != 0) out += static_cast<char>(code & 0xFF);
    }
  }
  return out;
}

// Every character with first byte 0x81 to 0x84 or 0x88, alone, between
// others and cut, and random titles of the bytes that matter, shortened as
// the rules read, with the list's symbols and with another set, whole and
// up to a limit.
TEST(TitleShortening, AgreesWithTheRules) {
  const std::string kOtherSet =
      "\x81\x99\x82\x9a\x8a\xbf"
      "A\x82";
  std::vector<std::string> titles;
  for (int first : {0x81, 0x82, 0x83, 0x84, 0x88}) {
    for (int second = 1; second < 0x100; ++second) {
      const std::string c{static_cast<char>(first), static_cast<char>(second)};
      titles.push_back(c);
      titles.push_back("a " + c + "\x81@" + c + " b\t" + c);
    }
    titles.push_back("ab" + std::string(1, static_cast<char>(first)));
  }
  const unsigned char kBytes[] = {
      0x81, 0x82, 0x83, 0x84, 0x88, 0xE0, 0xFC, 0x40, 0x4F, 0x5B, 0x60, 0x81,
      0x9A, 0x9C, 0xA0, 0xB1, 0x20, 0x09, '(',  ')',  'A',  'a',  '0',  0x7F};
  std::mt19937 random(20240601);
  for (int k = 0; k < 3000; ++k) {
    std::string title(random() % 72, ' ');
    for (char& c : title)
      c = static_cast<char>(kBytes[random() % sizeof kBytes]);
    titles.push_back(title);
  }
  int failures = 0;
  for (const std::string& title : titles) {
    for (int conversion = 0; conversion <= 3 && failures < 10; ++conversion) {
      const std::string want = shortenByTheRules(title, kSymbolSet, conversion);
      std::vector<char> dest(title.size() + 1);
      // The start up to a limit: at least min(whole, limit) bytes, at most
      // limit + 1, the whole's start.
      const std::size_t limit = random() % (title.size() + 2);
      std::vector<char> start(limit + 2);
      const std::size_t n = shortenTitleStart(start.data(), title.c_str(),
                                              title.size(), conversion, limit);
      if (shortenTitle(dest.data(), title.c_str(), kSymbolSet, conversion) !=
              want ||
          shortenTitle(dest.data(), title.c_str(), kOtherSet.c_str(),
                       conversion) !=
              shortenByTheRules(title, kOtherSet, conversion) ||
          n < std::min(want.size(), limit) || n > limit + 1 ||
          std::string(start.data()) != want.substr(0, n)) {
        ++failures;
        ADD_FAILURE() << "degree " << conversion << ", limit " << limit << ": "
                      << testing::PrintToString(title);
      }
    }
  }
}

// A set other than the list's own: its characters' first and second bytes
// combine into characters (★, ｙ) that are not in it, and a kanji in it is
// found among kanji.
TEST(TitleShortening, OtherSymbolSet) {
  const char kSet[] = "\x81\x99\x82\x9a\x8a\xbf";  // ☆ｚ漢
  // ★ｙ☆ｚ漢字
  const char kTitle[] = "\x81\x9a\x82\x99\x81\x99\x82\x9a\x8a\xbf\x8e\x9a";
  char dest[sizeof kTitle];
  EXPECT_STREQ(shortenTitle(dest, kTitle, kSet, 0),
               "\x81\x9a\x82\x99\x8e\x9a");  // ★ｙ字
}

}  // namespace
}  // namespace mebra
