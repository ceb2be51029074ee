#include "platform/japanese_tables.h"

namespace mebra {
namespace {

constexpr std::size_t kCodePoints = 0x10000;

// What a table holds for a host's answer: a single byte outside ASCII and
// the half-width kana (one host gives 0x80, 0xA0 and 0xFD-0xFF for a few
// code points) is no character of a Shift-JIS log, so counts as no form.
Cp932Code entryFor(Cp932Code converted) {
  const bool oddByte = converted >= 0x80 && converted < 0x100 &&
                       (converted < 0xA1 || converted > 0xDF);
  return converted == 0 || oddByte ? kGetaMark : converted;
}

struct UnicodeTable {
  Cp932Code code[kCodePoints];

  UnicodeTable() {
    JapaneseConverter converter;
    // ASCII is the same in code page 932, control bytes included: the line
    // structure of a log (CR, LF, 0x1A, NUL) passes byte for byte.
    for (char32_t c = 0; c < 0x80; ++c) code[c] = static_cast<Cp932Code>(c);
    for (char32_t c = 0x80; c < kCodePoints; ++c) {
      const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
      code[c] = entryFor(surrogate ? 0 : converter.cp932Of(c));
    }
  }
};

struct JisTable {
  Cp932Code code[kJisCells];

  // Through the converter, not the Unicode table, so that a log in EUC-JP
  // or ISO-2022-JP does not need that one too.
  explicit JisTable(int plane) {
    JapaneseConverter converter;
    for (std::size_t row = 0; row < 94; ++row) {
      for (std::size_t cell = 0; cell < 94; ++cell) {
        const unsigned char pair[3] = {0x8F,
                                       static_cast<unsigned char>(0xA1 + row),
                                       static_cast<unsigned char>(0xA1 + cell)};
        const char32_t c = plane == 0 ? converter.codePointOfEucJp(pair + 1, 2)
                                      : converter.codePointOfEucJp(pair, 3);
        code[row * 94 + cell] =
            entryFor(c == 0 || c >= kCodePoints ? 0 : converter.cp932Of(c));
      }
    }
  }
};

bool isJisX0208Row(std::size_t row) {
  return row < 8 || row == 12 || (row >= 15 && row < 84);
}

struct OtherTable {
  Cp932Code code[kJisCells];

  explicit OtherTable(OtherSet set) {
    const Cp932Code* jisX0208 =
        set == OtherSet::kJisX0213Plane1 ? cp932FromJisTable(0) : nullptr;
    JapaneseConverter converter;
    for (std::size_t row = 0; row < 94; ++row) {
      for (std::size_t cell = 0; cell < 94; ++cell) {
        Cp932Code& entry = code[row * 94 + cell];
        if (jisX0208 != nullptr && isJisX0208Row(row) &&
            jisX0208[row * 94 + cell] != kGetaMark) {
          entry = jisX0208[row * 94 + cell];
          continue;
        }
        const unsigned char bytes[3] = {
            0x8F, static_cast<unsigned char>(0xA1 + row),
            static_cast<unsigned char>(0xA1 + cell)};
        const bool plane2 = set == OtherSet::kJisX0213Plane2;
        const char32_t c = converter.codePointOfOther(
            set, plane2 ? bytes : bytes + 1, plane2 ? 3 : 2);
        entry = entryFor(c == 0 || c >= kCodePoints ? 0 : converter.cp932Of(c));
      }
    }
  }
};

struct UpperHalfTable {
  Cp932Code code[kUpperHalfCells];

  explicit UpperHalfTable(bool greek) {
    JapaneseConverter converter;
    for (std::size_t k = 0; k < kUpperHalfCells; ++k) {
      const auto byte = static_cast<unsigned char>(0xA0 + k);
      const char32_t c = greek ? converter.codePointOfGreek(byte) : byte;
      code[k] = entryFor(c == 0 ? 0 : converter.cp932Of(c));
    }
  }
};

}  // namespace

const Cp932Code* cp932FromOtherTable(OtherSet set) {
  switch (set) {
    case OtherSet::kJisX0213Plane1: {
      static const OtherTable table(OtherSet::kJisX0213Plane1);
      return table.code;
    }
    case OtherSet::kJisX0213Plane2: {
      static const OtherTable table(OtherSet::kJisX0213Plane2);
      return table.code;
    }
    case OtherSet::kGb2312: {
      static const OtherTable table(OtherSet::kGb2312);
      return table.code;
    }
    case OtherSet::kKsc5601:
      break;
  }
  static const OtherTable table(OtherSet::kKsc5601);
  return table.code;
}

const Cp932Code* cp932FromLatin1Table() {
  static const UpperHalfTable table(false);
  return table.code;
}

const Cp932Code* cp932FromGreekTable() {
  static const UpperHalfTable table(true);
  return table.code;
}

const Cp932Code* cp932FromUnicodeTable() {
  static const UnicodeTable table;
  return table.code;
}

const Cp932Code* cp932FromJisTable(int plane) {
  if (plane == 0) {
    static const JisTable jisX0208(0);
    return jisX0208.code;
  }
  static const JisTable jisX0212(1);
  return jisX0212.code;
}

}  // namespace mebra
