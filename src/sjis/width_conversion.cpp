#include "sjis/width_conversion.h"

#include <cstddef>

namespace mebra {

namespace {

constexpr SjisCode kFirstKatakana = 0x8340;  // ァ
constexpr SjisCode kLastKatakana = 0x8396;   // ヶ
constexpr SjisCode kKatakanaGap = 0x837F;    // no character, after ミ
constexpr SjisCode kFirstHiragana = 0x829F;  // ぁ
constexpr SjisCode kLastHiragana = 0x82F1;   // ん
constexpr SjisCode kHiraganaMi = 0x82DD;     // み, the last before the gap

// Half-width forms of the full-width katakana kFirstKatakana to
// kLastKatakana, by code. Voiced and semi-voiced forms lose their mark; the
// small and old forms without a half-width one take the nearest plain form.
// The byte at kKatakanaGap is never used.
// clang-format off
constexpr char kHalfWidthKatakana[] =
    "\xa7\xb1\xa8\xb2\xa9\xb3\xaa\xb4\xab\xb5"  // ｧｱｨｲｩｳｪｴｫｵ ァアィイゥウェエォオ
    "\xb6\xb6\xb7\xb7\xb8\xb8\xb9\xb9\xba\xba"  // ｶｶｷｷｸｸｹｹｺｺ カガキギクグケゲコゴ
    "\xbb\xbb\xbc\xbc\xbd\xbd\xbe\xbe\xbf\xbf"  // ｻｻｼｼｽｽｾｾｿｿ サザシジスズセゼソゾ
    "\xc0\xc0\xc1\xc1"                          // ﾀﾀﾁﾁ タダチヂ
    "\xaf\xc2\xc2\xc3\xc3\xc4\xc4"              // ｯﾂﾂﾃﾃﾄﾄ ッツヅテデトド
    "\xc5\xc6\xc7\xc8\xc9"                      // ﾅﾆﾇﾈﾉ ナニヌネノ
    "\xca\xca\xca\xcb\xcb\xcb\xcc\xcc\xcc"      // ﾊﾊﾊﾋﾋﾋﾌﾌﾌ ハバパヒビピフブプ
    "\xcd\xcd\xcd\xce\xce\xce"                  // ﾍﾍﾍﾎﾎﾎ ヘベペホボポ
    "\xcf\xd0"                                  // ﾏﾐ マミ
    "?"                                         // kKatakanaGap
    "\xd1\xd2\xd3"                              // ﾑﾒﾓ ムメモ
    "\xac\xd4\xad\xd5\xae\xd6"                  // ｬﾔｭﾕｮﾖ ャヤュユョヨ
    "\xd7\xd8\xd9\xda\xdb"                      // ﾗﾘﾙﾚﾛ ラリルレロ
    "\xdc\xdc\xb2\xb4\xa6\xdd"                  // ﾜﾜｲｴｦﾝ ヮワヰヱヲン
    "\xb3\xb6\xb9";                             // ｳｶｹ ヴヵヶ
// clang-format on
static_assert(sizeof(kHalfWidthKatakana) - 1 ==
              kLastKatakana - kFirstKatakana + 1);

struct WidthPair {
  SjisCode fullWidth;
  unsigned char halfWidth;
};

// Full-width forms of the printable ASCII characters other than digits and
// letters, which go by range.
constexpr WidthPair kAsciiSymbols[] = {
    {0x8140, ' '},   // the full-width blank
    {0x8149, '!'},   // ！
    {0x8168, '"'},   // ”
    {0x8194, '#'},   // ＃
    {0x8190, '$'},   // ＄
    {0x8193, '%'},   // ％
    {0x8195, '&'},   // ＆
    {0x8166, '\''},  // ’
    {0x8169, '('},   // （
    {0x816A, ')'},   // ）
    {0x8196, '*'},   // ＊
    {0x817B, '+'},   // ＋
    {0x8143, ','},   // ，
    {0x817C, '-'},   // －
    {0x8144, '.'},   // ．
    {0x815E, '/'},   // ／
    {0x8146, ':'},   // ：
    {0x8147, ';'},   // ；
    {0x8183, '<'},   // ＜
    {0x8181, '='},   // ＝
    {0x8184, '>'},   // ＞
    {0x8148, '?'},   // ？
    {0x8197, '@'},   // ＠
    {0x816D, '['},   // ［
    {0x818F, '\\'},  // ￥: the yen sign and the backslash share 0x5C
    {0x816E, ']'},   // ］
    {0x814F, '^'},   // ＾
    {0x8151, '_'},   // ＿
    {0x8165, '`'},   // ‘
    {0x816F, '{'},   // ｛
    {0x8162, '|'},   // ｜
    {0x8170, '}'},   // ｝
    {0x8150, '~'},   // ￣
};

// Japanese punctuation and marks that have a half-width katakana form.
constexpr WidthPair kPunctuation[] = {
    {0x8142, 0xA1},  // 。 ｡
    {0x8175, 0xA2},  // 「 ｢
    {0x8176, 0xA3},  // 」 ｣
    {0x8141, 0xA4},  // 、 ､
    {0x8145, 0xA5},  // ・ ･
    {0x815B, 0xB0},  // ー ｰ
    {0x814A, 0xDE},  // ゛ ﾞ
    {0x814B, 0xDF},  // ゜ ﾟ
};

constexpr SjisCode halfWidthKatakana(SjisCode katakana) {
  return static_cast<unsigned char>(
      kHalfWidthKatakana[katakana - kFirstKatakana]);
}

// The half-width byte for `code` from `table`, or -1 when it is not there.
template <std::size_t N>
constexpr int lookUp(const WidthPair (&table)[N], SjisCode code) {
  for (const WidthPair& pair : table) {
    if (pair.fullWidth == code) return pair.halfWidth;
  }
  return -1;
}

// The ASCII byte for a full-width digit, Latin letter or ASCII symbol, or -1.
constexpr int asciiForm(SjisCode code) {
  const char alphanumeric = sjisAlphanumericToAscii(code);
  return alphanumeric != 0 ? alphanumeric : lookUp(kAsciiSymbols, code);
}

// The half-width form by the tables above, searched.
constexpr SjisCode searchHalfWidth(SjisCode code) {
  if (code >= kFirstKatakana && code <= kLastKatakana) {
    return code == kKatakanaGap ? code : halfWidthKatakana(code);
  }
  if (code >= kFirstHiragana && code <= kLastHiragana) {
    // The katakana of the same sound: the hiragana run on without the gap.
    int shift = code <= kHiraganaMi ? 0xA1 : 0xA2;
    return halfWidthKatakana(static_cast<SjisCode>(code + shift));
  }
  if (code > kLastKatakana) return code;  // kanji and the rest
  int halfWidth = asciiForm(code);
  if (halfWidth < 0) halfWidth = lookUp(kPunctuation, code);
  return halfWidth < 0 ? code : static_cast<SjisCode>(halfWidth);
}

// Every code with a half-width form lies from the full-width blank to the
// last katakana; below and above them the search finds none. The search is
// done once, at compile time, for each code in between: 0 where a code has
// no half-width form (no half-width form is 0).
constexpr SjisCode kFirstConvertible = 0x8140;
constexpr SjisCode kLastConvertible = kLastKatakana;

struct HalfWidthTable {
  unsigned char half[kLastConvertible - kFirstConvertible + 1] = {};
  constexpr HalfWidthTable() {
    for (int k = 0; k < static_cast<int>(sizeof half); ++k) {
      const auto code = static_cast<SjisCode>(kFirstConvertible + k);
      const SjisCode found = searchHalfWidth(code);
      half[k] = found == code ? 0 : static_cast<unsigned char>(found);
    }
  }
};
constexpr HalfWidthTable kHalfWidth{};

static_assert(searchHalfWidth(kFirstConvertible - 1) == kFirstConvertible - 1);
static_assert(kHalfWidth.half[0] == ' ');

}  // namespace

SjisCode sjisToHalfWidth(SjisCode code) {
  if (code < kFirstConvertible || code > kLastConvertible) return code;
  const unsigned char half = kHalfWidth.half[code - kFirstConvertible];
  return half != 0 ? half : code;
}

int sjisByteKind(const char* text, int index) {
  if (index < 0) return -1;
  const std::size_t at = static_cast<std::size_t>(index);
  for (std::size_t i = 0; i <= at; ++i) {
    if (text[i] == '\0') return -1;
  }
  return sjisByteKindWithin(text, at);
}

int sjisByteKindWithin(const char* text, std::size_t index) {
  // Walking from the start, a byte's kind depends only on whether the byte
  // before it is a first byte. Every first byte can also be a second byte,
  // so a run of first bytes alternates first, second, first... from where
  // it starts (the byte before a run is no first byte): the length of the
  // run that ends before `index`, counted backwards, gives the same answer.
  std::size_t run = 0;
  while (run < index &&
         isLeadByte(static_cast<unsigned char>(text[index - run - 1]))) {
    ++run;
  }
  const unsigned char b = static_cast<unsigned char>(text[index]);
  if (run % 2 == 1) return isTrailByte(b) ? 2 : -1;
  return isLeadByte(b) ? 1 : 0;
}

}  // namespace mebra
