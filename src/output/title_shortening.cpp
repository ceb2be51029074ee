#include "output/title_shortening.h"

#include <cstddef>
#include <cstring>

#include "sjis/sjis_string.h"
#include "sjis/width_conversion.h"

namespace mebra {

constexpr char kSymbolSet[] =
    "\x81\x9c\x81\x9d\x81\xa1\x81\xa0\x81\x9f\x81\x9e\x81\x99"  // ●◎■□◆◇☆
    "\x81\x9a\x81\xa6\x81\xa2\x81\xa3\x81\xa4\x81\xa5"  // ★※△▲▽▼
    "()";

namespace {

// Ranges that the lower degrees of conversion touch.
constexpr SjisCode kFirstAlphanumeric = 0x824F;  // ０
constexpr SjisCode kLastAlphanumeric = 0x829A;   // ｚ
constexpr SjisCode kFirstKatakana = 0x833F;      // just before ァ
constexpr SjisCode kLastKatakana = 0x8396;       // ヶ

bool inRange(SjisCode code, SjisCode first, SjisCode last) {
  return code >= first && code <= last;
}

// The degree is a template argument so that the loop over a title does not
// choose it again for every character.
template <int kConversion>
SjisCode convertWidth(SjisCode code) {
  if constexpr (kConversion == 1 || kConversion == 2) {
    if (inRange(code, kFirstAlphanumeric, kLastAlphanumeric)) {
      code = sjisToHalfWidth(code);
    }
    if (kConversion == 2 && inRange(code, kFirstKatakana, kLastKatakana)) {
      code = sjisToHalfWidth(code);
    }
    return code;
  } else if constexpr (kConversion == 3) {
    return sjisToHalfWidth(code);
  } else {
    return code;
  }
}

// The three white space characters: a blank, a tab, the full-width blank.
// A cut first byte (its code has 0 as the second byte) is none of them.
bool isWhiteSpace(SjisCode code) {
  return code == 0x20 || code == 0x09 || code == 0x8140;
}

// The characters of a symbol set, for finding one character in it as the
// text search does (at character boundaries only): a two-byte character is
// found when it equals one of the set's two-byte characters; a one-byte text
// when it equals the first byte of any of the set's characters.
class SymbolIndex {
 public:
  constexpr explicit SymbolIndex(const char* symbolSet) {
    for (const char* p = symbolSet; *p != '\0';) {
      const unsigned char first = static_cast<unsigned char>(*p);
      firstBytes_[first] = true;
      if (isLeadByte(first) && p[1] != '\0') {
        if (twoByteCount_ < kMaxTwoByte) {
          twoByte_[twoByteCount_++] = static_cast<SjisCode>(
              first << 8 | static_cast<unsigned char>(p[1]));
          twoByteFirsts_[first] = true;
          twoByteSeconds_[static_cast<unsigned char>(p[1])] = true;
        }
        p += 2;
      } else {
        ++p;
      }
    }
    for (auto& degree : firstWay_) {
      for (unsigned char& way : degree) way = kOther;
    }
    for (int b = 1; b < 0x100; ++b) {
      const auto first = static_cast<unsigned char>(b);
      unsigned char* const way[2] = {&firstWay_[0][first],
                                     &firstWay_[1][first]};
      if (first == 0x81 || first == 0x82) {
        *way[0] = *way[1] = kLowFirst;
      } else if (isLeadByte(first)) {
        if (first < 0x83 || twoByteFirsts_[first]) continue;
        *way[0] = 2;
        *way[1] = first >= 0x84 ? 2 : kOther;
      } else if (b == 0x20 || b == 0x09) {
        *way[0] = *way[1] = kBlank;
      } else {
        *way[0] = *way[1] = firstBytes_[first] ? kSymbolByte : 1;
      }
    }
    for (int b = 1; b < 0x100; ++b) {
      const auto second = static_cast<unsigned char>(b);
      const auto mark = static_cast<SjisCode>(0x8100 | second);
      const unsigned char markWay = mark == 0x8140   ? kWhiteSpace
                                    : contains(mark) ? kDropped
                                                     : kAsItIs;
      lowFirst_[0][0][second] = markWay;
      lowFirst_[1][0][second] = markWay;
      const auto code = static_cast<SjisCode>(0x8200 | second);
      lowFirst_[0][1][second] = contains(code) ? kDropped : kAsItIs;
      const char ascii = sjisAlphanumericToAscii(code);
      lowFirst_[1][1][second] = ascii == 0 ? lowFirst_[0][1][second]
                                : contains(static_cast<unsigned char>(ascii))
                                    ? kDropped
                                    : static_cast<unsigned char>(ascii);
    }
  }
  // What becomes of a two-byte character of first byte 0x81 or 0x82 (with a
  // second byte) in the degrees 0 to 2, which touch none of them but the
  // full-width digits and letters from degree 1 on: kept as it is, dropped,
  // white space (the full-width blank), or else the one byte it becomes.
  static constexpr unsigned char kAsItIs = 0;
  static constexpr unsigned char kDropped = 1;
  static constexpr unsigned char kWhiteSpace = 2;
  constexpr unsigned char lowFirstWay(bool narrowing, unsigned char first,
                                      unsigned char second) const {
    return lowFirst_[narrowing ? 1 : 0][first - 0x81][second];
  }
  // What the character that `first` begins comes to, the fast way of
  // shortenWith: 1 or 2, a one-byte or a two-byte character (when a second
  // byte follows) that the degree keeps as it is and that is no white space
  // or symbol, copied whole; kLowFirst, a first byte 0x81 or 0x82 (see
  // lowFirstWay(), up to degree 2); kBlank, a blank or a tab; kSymbolByte,
  // a one-byte symbol; kOther, any other (the terminator among them). The
  // lower degrees (0 and 1) keep the two-byte characters of first bytes
  // from 0x83 on, the higher from 0x84 on.
  static constexpr unsigned char kLowFirst = 3;
  static constexpr unsigned char kBlank = 4;
  static constexpr unsigned char kSymbolByte = 5;
  static constexpr unsigned char kOther = 6;
  constexpr unsigned firstWay(bool lowerDegree, unsigned char first) const {
    return firstWay_[lowerDegree ? 0 : 1][first];
  }
  // `code` as shortenTitle holds it: below 0x100 a one-byte text, otherwise
  // a two-byte one, or a cut first byte alone when its second byte is 0.
  constexpr bool hasTwoByteFirst(unsigned char first) const {
    return twoByteFirsts_[first];
  }
  constexpr bool contains(SjisCode code) const {
    if (code < 0x100) return firstBytes_[code];
    const unsigned first = code >> 8;
    const unsigned second = code & 0xFF;
    // Most characters share their first or second byte with no symbol, so
    // few need the list. A cut first byte (second byte 0) never does.
    if (twoByteFirsts_[first] && twoByteSeconds_[second]) {
      for (int k = 0; k < twoByteCount_; ++k) {
        if (twoByte_[k] == code) return true;
      }
      return false;
    }
    return second == 0 && firstBytes_[first];
  }

 private:
  static constexpr int kMaxTwoByte = 128;
  bool firstBytes_[256] = {};
  // The first and the second bytes of the kept two-byte characters.
  bool twoByteFirsts_[256] = {};
  bool twoByteSeconds_[256] = {};
  SjisCode twoByte_[kMaxTwoByte] = {};
  int twoByteCount_ = 0;
  unsigned char firstWay_[2][256] = {};
  unsigned char lowFirst_[2][2][256] = {};
};

// The list's own symbols, indexed once.
constexpr SymbolIndex kListSymbols(kSymbolSet);

// True for a two-byte character that the degree of conversion leaves as it
// is and that is no white space (see shortenWith).
template <int kConversion>
constexpr bool keptAsItIs(unsigned char first, unsigned char second) {
  if (first >= 0x84) return true;
  if constexpr (kConversion == 0 || kConversion == 1) {
    if (first == 0x83) return true;
    if (first == 0x82) {
      const SjisCode code = static_cast<SjisCode>(first << 8 | second);
      return !inRange(code, kFirstAlphanumeric, kLastAlphanumeric);
    }
  }
  return false;
}

template <int kConversion>
std::size_t shortenWith(char* dest, const char* title, std::size_t length,
                        const SymbolIndex& symbols, std::size_t limit) {
  char* out = dest;
  char* const stop = dest + limit;
  const char* const last = title + length - (length != 0 ? 1 : 0);
  bool spaceFlag = true;
  const char* p = title;
  while (out < stop) {
    // Most characters of a title go by this loop alone. It takes a
    // character while one starts before the title's last byte (so a second
    // byte follows a first byte), and no character moves `out` further than
    // `p`: while p is before `bound`, out is before `stop`. A kept
    // character's two bytes are copied in any case: behind a one-byte
    // character the next one goes.
    const char* const bound = last - p < stop - out ? last : p + (stop - out);
    while (p < bound) {
      const auto first = static_cast<unsigned char>(*p);
      const unsigned way = symbols.firstWay(kConversion <= 1, first);
      if (way <= 2) {
        std::memcpy(out, p, 2);
        out += way;
        p += way;
      } else if (way == SymbolIndex::kOther) {
        break;
      } else if (way == SymbolIndex::kLowFirst) {
        if constexpr (kConversion > 2) break;
        // The punctuation, marks, digits, letters and hiragana of first
        // bytes 0x81 and 0x82, by one look-up.
        const auto second = static_cast<unsigned char>(p[1]);
        unsigned char low =
            symbols.lowFirstWay(kConversion >= 1, first, second);
        if (low == SymbolIndex::kWhiteSpace) {
          low = spaceFlag ? SymbolIndex::kAsItIs : SymbolIndex::kDropped;
          spaceFlag = !spaceFlag;
        }
        if (low == SymbolIndex::kAsItIs) {
          std::memcpy(out, p, 2);
          out += 2;
        } else if (low != SymbolIndex::kDropped) {
          *out++ = static_cast<char>(low);
        }
        p += 2;
      } else {
        // White space is kept and dropped in turn over the whole title.
        if (way == SymbolIndex::kBlank) {
          if (spaceFlag) *out++ = static_cast<char>(first);
          spaceFlag = !spaceFlag;
        }
        ++p;
      }
    }
    if (out >= stop) break;
    if (*p == '\0') break;
    if (p < bound) {
      // A character the loop leaves to the general way below.
    } else if (p != last) {
      continue;  // `out` lags behind `p`: a new bound
    }
    unsigned char first = static_cast<unsigned char>(*p++);
    SjisCode code = first;
    if (isLeadByte(first)) {
      const unsigned char second = static_cast<unsigned char>(*p);
      // From first byte 0x84 on no character has a narrower form or is
      // white space, nor in the lower degrees from 0x83 on (katakana is
      // narrowed from degree 2 on), nor 0x82 characters other than the
      // alphanumerics: unless a symbol has the same first byte, it is kept.
      if (second != 0 && keptAsItIs<kConversion>(first, second) &&
          !symbols.hasTwoByteFirst(first)) {
        out[0] = static_cast<char>(first);
        out[1] = static_cast<char>(second);
        out += 2;
        ++p;
        continue;
      }
      // A first byte right before the terminator gets 0 as its second byte
      // and stays a text of that one byte.
      code = static_cast<SjisCode>(first << 8 | second);
      if (*p != '\0') ++p;
      // Only two-byte characters have a narrower form.
      code = convertWidth<kConversion>(code);
    }

    bool keep;
    if (isWhiteSpace(code)) {
      // White space is kept and dropped in turn over the whole title.
      keep = spaceFlag;
      spaceFlag = !spaceFlag;
    } else {
      keep = !symbols.contains(code);
    }
    if (keep) {
      if (code < 0x100) {
        *out++ = static_cast<char>(code);
      } else {
        *out++ = static_cast<char>(code >> 8);
        if ((code & 0xFF) != 0) *out++ = static_cast<char>(code & 0xFF);
      }
    }
  }
  *out = '\0';
  return static_cast<std::size_t>(out - dest);
}

std::size_t shortenWith(char* dest, const char* title, std::size_t length,
                        const SymbolIndex& symbols, int conversion,
                        std::size_t limit) {
  switch (conversion) {
    case 1:
      return shortenWith<1>(dest, title, length, symbols, limit);
    case 2:
      return shortenWith<2>(dest, title, length, symbols, limit);
    case 3:
      return shortenWith<3>(dest, title, length, symbols, limit);
    default:
      return shortenWith<0>(dest, title, length, symbols, limit);
  }
}

}  // namespace

char* shortenTitle(char* dest, const char* title, const char* symbolSet,
                   int conversion) {
  // No title grows, so the whole is written before its length plus one.
  const std::size_t length = std::strlen(title);
  if (symbolSet == kSymbolSet) {
    (void)shortenWith(dest, title, length, kListSymbols, conversion,
                      length + 1);
  } else {
    const SymbolIndex symbols(symbolSet);
    (void)shortenWith(dest, title, length, symbols, conversion, length + 1);
  }
  return dest;
}

std::size_t shortenTitleStart(char* dest, const char* title, std::size_t length,
                              int conversion, std::size_t limit) {
  return shortenWith(dest, title, length, kListSymbols, conversion, limit);
}

}  // namespace mebra
