#include "sjis/search_fold.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/hex_text.h"
#include "testing/temp_dir.h"

namespace mebra {
namespace {

std::string folded(std::string_view sjis) {
  std::string out(kFoldGrowth * sjis.size(), '\0');
  out.resize(foldForSearch(sjis, out.data()));
  return out;
}

// Strings whose fold a Japanese reader expects, as Python's unicodedata
// gives it; every host folds alike.
struct FoldCase {
  const char* name;
  std::string sjis;
  std::string want;  // UTF-8
};
const FoldCase kCases[] = {
    {"half-width with marks", "\xca\xdf\xbd\xde\xd9", "パズル"},  // ﾊﾟｽﾞﾙ
    {"hiragana", "\x82\xcf\x82\xb8\x82\xe9", "パズル"},           // ぱずる
    {"voiced mark stays", "\x83o\x83X", "バス"},                  // バス
    {"plain stays", "\x83n\x83X", "ハス"},                        // ハス
    {"mark after full-width kana", "\x83J\xde", "ガ"},            // カﾞ
    {"mark after hiragana", "\x82\xa9\xde", "ガ"},                // かﾞ
    {"wa and its mark", "\x82\xed\xde", "ワ\u3099"},              // わﾞ
    {"u and its mark", "\xb3\xde", "ヴ"},                         // ｳﾞ
    {"mark alone", "\xde", "\u3099"},
    {"spacing mark", "\x82\xa9\x81J", "カ \u3099"},  // か゛
    {"full-width letters",
     "\x82u\x82"
     "d\x82q\x82Q\x81"
     "D\x82O",
     "ver2.0"},  // ＶＥＲ２．０
    {"mixed widths and cases", "Lha\x82k\x82\x88\x82\x81", "lhalha"},
    {"ideographic space", "A\x81@B", "a b"},
    {"kanji stay", "\x8a\xbf\x8e\x9a", "漢字"},
    {"iteration marks", "\x81T\x81U", "ヽヾ"},  // ゝゞ
    {"squared word",
     "\x87"
     "a",
     "センチ"},  // ㌢
    {"no character", "A\x80\x82", "a\uFFFD\uFFFD"},
};

TEST(SearchFold, FoldsAsAJapaneseReaderExpects) {
  for (const FoldCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(folded(c.sjis), c.want);
  }
}

// Every character of code page 932, alone and with each half-width mark
// after it, and the strings above: the fold equals Python's NFKC, kana
// step and lower() (the script that made the table folds them afresh).
TEST(SearchFold, EqualsPythonsUnicodedataOverCodePage932) {
#ifdef _WIN32
  GTEST_SKIP() << "Python is run on the build host only";
#else
  if (std::system("python3 -c 'import unicodedata' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  std::vector<std::string> inputs;
  for (int b = 0; b < 0x100; ++b) {
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
      inputs.push_back(std::string(1, static_cast<char>(b)));
    }
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      inputs.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  const std::size_t characters = inputs.size();
  for (std::size_t k = 0; k < characters; ++k) {
    inputs.push_back(inputs[k] + "\xde");
    inputs.push_back(inputs[k] + "\xdf");
  }
  for (const FoldCase& c : kCases) inputs.push_back(c.sjis);

  TempDir dir;
  std::string lines;
  for (const std::string& in : inputs) lines += hexOf(in) + "\n";
  ASSERT_TRUE(dir.writeFile("in.txt", lines));
  const std::string command =
      std::string("python3 '") + MEBRA_SOURCE_DIR +
      "/src/sjis/make_search_fold_table.py' --fold < '" + dir.pathOf("in.txt") +
      "' > '" + dir.pathOf("out.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = dir.readFile("out.txt").value_or("");
  std::size_t at = 0;
  int differences = 0;
  for (const std::string& in : inputs) {
    const std::size_t end = out.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "Python gave fewer lines";
    std::string want = out.substr(at, end - at);
    at = end + 1;
    // Bytes that are no character fold as U+FFFD each.
    if (want == "-") continue;
    const std::string got = hexOf(folded(in));
    if (got != want && ++differences <= 20) {
      ADD_FAILURE() << "fold of " << hexOf(in) << ": " << got
                    << ", Python: " << want;
    }
  }
  EXPECT_EQ(differences, 0);
#endif
}

}  // namespace
}  // namespace mebra
