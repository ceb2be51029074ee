/*
 * Checks sjisToHalfWidth against rows of full-width characters with their expected one-byte forms,
 * and sjisByteKind against short byte strings. One test converts every pair in the rows; another
 * marks the same codes in a flag list and expects all remaining codes up to 0xFFFF to come back
 * unchanged. The rows are therefore both the expected values and the list of what may change, so a
 * new conversion needs an entry there to pass.
 */
#include "sjis/width_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mebra {
namespace {

// A run of full-width characters and their half-width forms, one byte each.
struct Row {
  const char* name;
  // Two bytes for each character and no 0 byte, since the loops stop at the terminator. A hex
  // escape takes in every hex digit that follows, so literals are split before the letters A to F
  // and a to f: "\x83" "A" is two bytes, while "\x83A" would be a single escape too large for a
  // char.
  const char* fullWidth;
  // One byte for each character, in the same order: byte k belongs to bytes 2k and 2k + 1 of
  // `fullWidth`.
  const char* halfWidth;
};

// clang-format off
const Row kRows[] = {
    {"katakana a", "\x83@\x83" "A\x83" "B\x83" "C\x83" "D\x83" "E\x83" "F\x83G\x83H\x83I",  // ァアィイゥウェエォオ
     "\xa7\xb1\xa8\xb2\xa9\xb3\xaa\xb4\xab\xb5"},  // ｧｱｨｲｩｳｪｴｫｵ
    {"katakana ka to dzi", "\x83J\x83K\x83L\x83M\x83N\x83O\x83P\x83Q\x83R\x83S\x83T\x83U\x83V\x83W\x83X\x83Y\x83Z\x83[\x83\x5c\x83]\x83^\x83_\x83`\x83" "a",  // カガキギクグケゲコゴサザシジスズセゼソゾタダチヂ
     "\xb6\xb6\xb7\xb7\xb8\xb8\xb9\xb9\xba\xba\xbb\xbb\xbc\xbc\xbd\xbd\xbe\xbe\xbf\xbf\xc0\xc0\xc1\xc1"},  // ｶｶｷｷｸｸｹｹｺｺｻｻｼｼｽｽｾｾｿｿﾀﾀﾁﾁ
    {"katakana small tsu to do", "\x83" "b\x83" "c\x83" "d\x83" "e\x83" "f\x83g\x83h",  // ッツヅテデトド
     "\xaf\xc2\xc2\xc3\xc3\xc4\xc4"},  // ｯﾂﾂﾃﾃﾄﾄ
    {"katakana na", "\x83i\x83j\x83k\x83l\x83m",  // ナニヌネノ
     "\xc5\xc6\xc7\xc8\xc9"},  // ﾅﾆﾇﾈﾉ
    {"katakana ha", "\x83n\x83o\x83p\x83q\x83r\x83s\x83t\x83u\x83v\x83w\x83x\x83y\x83z\x83{\x83|",  // ハバパヒビピフブプヘベペホボポ
     "\xca\xca\xca\xcb\xcb\xcb\xcc\xcc\xcc\xcd\xcd\xcd\xce\xce\xce"},  // ﾊﾊﾊﾋﾋﾋﾌﾌﾌﾍﾍﾍﾎﾎﾎ
    {"katakana ma mi", "\x83}\x83~",  // マミ
     "\xcf\xd0"},  // ﾏﾐ
    {"katakana mu to mo", "\x83\x80\x83\x81\x83\x82",  // ムメモ
     "\xd1\xd2\xd3"},  // ﾑﾒﾓ
    {"katakana ya", "\x83\x83\x83\x84\x83\x85\x83\x86\x83\x87\x83\x88",  // ャヤュユョヨ
     "\xac\xd4\xad\xd5\xae\xd6"},  // ｬﾔｭﾕｮﾖ
    {"katakana ra", "\x83\x89\x83\x8a\x83\x8b\x83\x8c\x83\x8d",  // ラリルレロ
     "\xd7\xd8\xd9\xda\xdb"},  // ﾗﾘﾙﾚﾛ
    {"katakana wa to n", "\x83\x8e\x83\x8f\x83\x90\x83\x91\x83\x92\x83\x93",  // ヮワヰヱヲン
     "\xdc\xdc\xb2\xb4\xa6\xdd"},  // ﾜﾜｲｴｦﾝ
    {"katakana vu and small ka ke", "\x83\x94\x83\x95\x83\x96",  // ヴヵヶ
     "\xb3\xb6\xb9"},  // ｳｶｹ

    {"hiragana a", "\x82\x9f\x82\xa0\x82\xa1\x82\xa2\x82\xa3\x82\xa4\x82\xa5\x82\xa6\x82\xa7\x82\xa8",  // ぁあぃいぅうぇえぉお
     "\xa7\xb1\xa8\xb2\xa9\xb3\xaa\xb4\xab\xb5"},  // ｧｱｨｲｩｳｪｴｫｵ
    {"hiragana ka to dzi", "\x82\xa9\x82\xaa\x82\xab\x82\xac\x82\xad\x82\xae\x82\xaf\x82\xb0\x82\xb1\x82\xb2\x82\xb3\x82\xb4\x82\xb5\x82\xb6\x82\xb7\x82\xb8\x82\xb9\x82\xba\x82\xbb\x82\xbc\x82\xbd\x82\xbe\x82\xbf\x82\xc0",  // かがきぎくぐけげこごさざしじすずせぜそぞただちぢ
     "\xb6\xb6\xb7\xb7\xb8\xb8\xb9\xb9\xba\xba\xbb\xbb\xbc\xbc\xbd\xbd\xbe\xbe\xbf\xbf\xc0\xc0\xc1\xc1"},  // ｶｶｷｷｸｸｹｹｺｺｻｻｼｼｽｽｾｾｿｿﾀﾀﾁﾁ
    {"hiragana small tsu to do", "\x82\xc1\x82\xc2\x82\xc3\x82\xc4\x82\xc5\x82\xc6\x82\xc7",  // っつづてでとど
     "\xaf\xc2\xc2\xc3\xc3\xc4\xc4"},  // ｯﾂﾂﾃﾃﾄﾄ
    {"hiragana na", "\x82\xc8\x82\xc9\x82\xca\x82\xcb\x82\xcc",  // なにぬねの
     "\xc5\xc6\xc7\xc8\xc9"},  // ﾅﾆﾇﾈﾉ
    {"hiragana ha", "\x82\xcd\x82\xce\x82\xcf\x82\xd0\x82\xd1\x82\xd2\x82\xd3\x82\xd4\x82\xd5\x82\xd6\x82\xd7\x82\xd8\x82\xd9\x82\xda\x82\xdb",  // はばぱひびぴふぶぷへべぺほぼぽ
     "\xca\xca\xca\xcb\xcb\xcb\xcc\xcc\xcc\xcd\xcd\xcd\xce\xce\xce"},  // ﾊﾊﾊﾋﾋﾋﾌﾌﾌﾍﾍﾍﾎﾎﾎ
    {"hiragana ma mi", "\x82\xdc\x82\xdd",  // まみ
     "\xcf\xd0"},  // ﾏﾐ
    {"hiragana mu to mo", "\x82\xde\x82\xdf\x82\xe0",  // むめも
     "\xd1\xd2\xd3"},  // ﾑﾒﾓ
    {"hiragana ya", "\x82\xe1\x82\xe2\x82\xe3\x82\xe4\x82\xe5\x82\xe6",  // ゃやゅゆょよ
     "\xac\xd4\xad\xd5\xae\xd6"},  // ｬﾔｭﾕｮﾖ
    {"hiragana ra", "\x82\xe7\x82\xe8\x82\xe9\x82\xea\x82\xeb",  // らりるれろ
     "\xd7\xd8\xd9\xda\xdb"},  // ﾗﾘﾙﾚﾛ
    {"hiragana wa to n", "\x82\xec\x82\xed\x82\xee\x82\xef\x82\xf0\x82\xf1",  // ゎわゐゑをん
     "\xdc\xdc\xb2\xb4\xa6\xdd"},  // ﾜﾜｲｴｦﾝ

    {"digits", "\x82O\x82P\x82Q\x82R\x82S\x82T\x82U\x82V\x82W\x82X",  // ０１２３４５６７８９
     "0123456789"},
    {"capitals", "\x82`\x82" "a\x82" "b\x82" "c\x82" "d\x82" "e\x82" "f\x82g\x82h\x82i\x82j\x82k\x82l\x82m\x82n\x82o\x82p\x82q\x82r\x82s\x82t\x82u\x82v\x82w\x82x\x82y",  // ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"small letters", "\x82\x81\x82\x82\x82\x83\x82\x84\x82\x85\x82\x86\x82\x87\x82\x88\x82\x89\x82\x8a\x82\x8b\x82\x8c\x82\x8d\x82\x8e\x82\x8f\x82\x90\x82\x91\x82\x92\x82\x93\x82\x94\x82\x95\x82\x96\x82\x97\x82\x98\x82\x99\x82\x9a",  // ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ
     "abcdefghijklmnopqrstuvwxyz"},
    {"blank", "\x81@",  // the full-width blank
     " "},
    {"symbols ! to '", "\x81I\x81h\x81\x94\x81\x90\x81\x93\x81\x95\x81" "f",  // ！”＃＄％＆’
     "!\"#$%&'"},
    {"symbols ( to /", "\x81i\x81j\x81\x96\x81{\x81" "C\x81|\x81" "D\x81^",  // （）＊＋，－．／
     "()*+,-./"},
    {"symbols : to @", "\x81" "F\x81G\x81\x83\x81\x81\x81\x84\x81H\x81\x97",  // ：；＜＝＞？＠
     ":;<=>?@"},
    {"symbols [ to `", "\x81m\x81\x8f\x81n\x81O\x81Q\x81" "e",  // ［￥］＾＿‘
     "[\\]^_`"},
    {"symbols { to ~", "\x81o\x81" "b\x81p\x81P",  // ｛｜｝￣
     "{|}~"},
    {"punctuation", "\x81" "B\x81u\x81v\x81" "A\x81" "E\x81[\x81J\x81K",  // 。「」、・ー゛゜
     "\xa1\xa2\xa3\xa4\xa5\xb0\xde\xdf"},  // ｡｢｣､･ｰﾞﾟ
};
// clang-format on

SjisCode codeAt(const char* p) {
  // `p` must stand on the first byte of a pair; 0x83 0x41 gives 0x8341. The casts matter where
  // char is signed: a second byte such as 0x9F would turn negative, and its sign bits would
  // overwrite the first byte in the result.
  return static_cast<SjisCode>(static_cast<unsigned char>(p[0]) << 8 |
                               static_cast<unsigned char>(p[1]));
}

TEST(WidthConversion, MapsEveryRow) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The loop below ends on `half` alone and moves `full` by two each time, so a row whose
    // lengths disagree could read past its full-width text. ASSERT leaves the test before that can
    // happen.
    ASSERT_EQ(std::strlen(row.fullWidth), 2 * std::strlen(row.halfWidth));
    const char* full = row.fullWidth;
    for (const char* half = row.halfWidth; *half != '\0'; ++half, full += 2) {
      SjisCode code = codeAt(full);
      // Nested inside the row's trace, so a failure shows both the row and the code in hex.
      SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << code);
      // As a signed char, 0xB1 would be -79 and never equal the code 0xB1, hence the cast.
      EXPECT_EQ(sjisToHalfWidth(code), static_cast<unsigned char>(*half));
    }
  }
}

// Every code that no row lists comes back unchanged: one-byte codes, the
// gap in the katakana, kanji, and full-width symbols without a half-width
// form. The rows must also cover the whole katakana and hiragana ranges.
TEST(WidthConversion, LeavesEveryOtherCodeUnchanged) {
  // One flag for each 16-bit value, so a code can be used directly as the index.
  std::vector<bool> listed(0x10000, false);
  for (const Row& row : kRows) {
    // Steps of two meet the terminator only when the row has an even length, which MapsEveryRow
    // asserts.
    for (const char* p = row.fullWidth; *p != '\0'; p += 2) {
      listed[codeAt(p)] = true;
    }
  }
  // Checks the rows rather than the converter: a character left out of them is reported here as
  // missing. 0x837F is the one code in this range that must not be listed.
  for (int code = 0x8340; code <= 0x8396; ++code) {
    EXPECT_EQ(listed[code], code != 0x837F) << std::hex << code;
  }
  // The hiragana have no gap, so every code in their range has to be listed.
  for (int code = 0x829F; code <= 0x82F1; ++code) {
    EXPECT_TRUE(listed[code]) << std::hex << code;
  }

  int failures = 0;
  // The counter is an int because a 16-bit one could never exceed 0xFFFF and end the loop. Ten
  // failures stop it, so that a broken conversion does not flood the output.
  for (int code = 0; code <= 0xFFFF && failures < 10; ++code) {
    if (listed[code]) continue;
    SjisCode got = sjisToHalfWidth(static_cast<SjisCode>(code));
    if (got != code) {
      ++failures;
      ADD_FAILURE() << std::hex << "0x" << code << " gave 0x" << got;
    }
  }
}

TEST(WidthConversion, MarksAndBoundaries) {
  struct Case {
    const char* name;
    SjisCode code;
    SjisCode want;
  };
  // Hiragana are converted by a shift to the katakana of the same sound, and the shift grows by
  // one at the gap: 0x82DD + 0xA1 is 0x837E, but 0x82DE + 0xA2 is 0x8380. With the smaller shift
  // the second would land on the gap 0x837F. The two codes next to the katakana take different
  // ways to the same answer: 0x833F lies inside the lookup table with an entry of 0, while 0x8397
  // is beyond its end.
  const Case kCases[] = {
      {"voiced katakana loses its mark", 0x834B, 0xB6},  // ガ ｶ
      {"voiced hiragana loses its mark", 0x82AA, 0xB6},  // が ｶ
      {"hiragana before the gap", 0x82DD, 0xD0},         // み ﾐ
      {"hiragana after the gap", 0x82DE, 0xD1},          // む ﾑ
      {"gap in the katakana", 0x837F, 0x837F},
      {"yen sign", 0x818F, 0x5C},         // ￥ '\'
      {"long vowel mark", 0x815B, 0xB0},  // ー ｰ
      {"kanji", 0x8ABF, 0x8ABF},          // 漢
      {"just below the katakana", 0x833F, 0x833F},
      {"just above the katakana", 0x8397, 0x8397},
      {"between digits and capitals", 0x8259, 0x8259},
      {"one-byte code", 0xB1, 0xB1},  // ｱ
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sjisToHalfWidth(c.code), c.want);
  }
}

// The kind follows from the run of first bytes directly before the index: after an odd run the
// byte has to be a second byte, after an even one it starts a character. In "\x82\xa0\x88\x9f\x88"
// the run before index 4 is 0x88 0x9F, because 0xA0 is no first byte; its length 2 is even, so the
// last 0x88 is a first byte.
TEST(WidthConversion, ByteKind) {
  struct Case {
    const char* name;
    const char* text;
    // May be negative or lie behind the terminator; sjisByteKind answers -1 for both.
    int index;
    int want;
  };
  // clang-format off
  const Case kCases[] = {
      {"one-byte character", "A\x83" "A", 0, 0},     // Aア
      {"first byte", "A\x83" "A", 1, 1},
      {"second byte", "A\x83" "A", 2, 2},
      {"terminator", "A\x83" "A", 3, -1},
      {"beyond the terminator", "A", 5, -1},
      {"negative index", "A", -1, -1},
      {"empty text", "", 0, -1},
      {"invalid second byte", "\x83 ", 1, -1},
      {"second byte 0x7F is invalid", "\x83\x7f", 1, -1},
      {"second byte 0xFD is invalid", "\x83\xfd", 1, -1},
      {"lowest second byte", "\x83@", 1, 2},
      {"judged afresh after an invalid byte", "\x83 \x83" "A", 2, 1},
      {"a first byte as second byte", "\x83\x83\x83", 1, 2},
      {"first byte after a second byte", "\x83\x83\x83", 2, 1},
      {"run of first bytes after a second byte",
       "\x82\xa0\x88\x9f\x88", 4, 1},  // あ亜 and a first byte
      {"half-width katakana", "\xb1\xb1", 1, 0},     // ｱｱ
      {"cut character at the end", "A\x83", 1, 1},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // An index behind the terminator is harmless to pass, since sjisByteKind scans from the start
    // and stops at the 0 byte. The byte after the index is not looked at, so a cut first byte
    // still gives 1.
    EXPECT_EQ(sjisByteKind(c.text, c.index), c.want);
  }
}

}  // namespace
}  // namespace mebra
