// The character tables, made from the GNU C library's iconv, against the
// system's code pages: every pair of code page 932 reads as Windows reads
// it, every code point maps as Windows maps it, and JIS X 0208 (through its
// Shift-JIS code), GB 2312, KS C 5601 and ISO 8859-7 read as Windows' code
// pages 932, 936, 949 and 28597 do, but for the code points and cells
// listed here, where the tables keep iconv's reading. Windows has no code
// page for JIS X 0212 and JIS X 0213.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <span>
#include <string>

#include "sjis/japanese_tables.h"

namespace mebra {
namespace {

// The one UTF-16 unit that `bytes` read as in `codePage`; 0 when they are
// no character (or more than one).
char32_t codePointOf(UINT codePage, const std::string& bytes) {
  wchar_t out[2] = {};
  const int length =
      ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                            static_cast<int>(bytes.size()), out, 2);
  return length == 1 ? out[0] : 0;
}

// What code page 932 writes for `c` without best-fit look-alikes, as a table
// holds it; kGetaMark when it has no form.
Cp932Code cp932Of(char32_t c) {
  if (c < 0x80) return static_cast<Cp932Code>(c);
  const wchar_t in = static_cast<wchar_t>(c);
  char out[4] = {};
  BOOL usedDefault = FALSE;
  const int length =
      ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &in, 1, out, sizeof out,
                            nullptr, &usedDefault);
  const auto byte = [&](int k) { return static_cast<unsigned char>(out[k]); };
  if (usedDefault || length < 1 || length > 2) return kGetaMark;
  if (length == 1) {
    return byte(0) < 0x80 || (byte(0) >= 0xA1 && byte(0) <= 0xDF) ? byte(0)
                                                                  : kGetaMark;
  }
  return static_cast<Cp932Code>(byte(0) << 8 | byte(1));
}

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

TEST(JapaneseTables, PairsAreWindowsCodePoints) {
  int differences = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const char32_t windows = codePointOf(932, pair);
      const char32_t ours = cp932PairToCodePoint(
          static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      if (windows != ours && ++differences <= 20) {
        ADD_FAILURE() << "pair " << hex(lead << 8 | trail) << ": U+"
                      << hex(ours) << ", Windows U+" << hex(windows);
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

// The code points that converters following the JIS tables write for
// symbols that code page 932 holds under others, which Windows' code page
// does not take: the tables map them to those symbols, as iconv does.
struct OneWay {
  char32_t codePoint;
  Cp932Code code;
};
constexpr OneWay kJisForms[] = {
    {0x00A2, 0x8191},  // ¢ as ￠
    {0x00A3, 0x8192},  // £ as ￡
    {0x00A5, 0x005C},  // ¥ as the byte of JIS X 0201
    {0x00AC, 0x81CA},  // ¬ as ￢
    {0x2014, 0x815C},  // — as ―
    {0x2016, 0x8161},  // ‖ as ∥
    {0x203E, 0x007E},  // ‾ as the byte of JIS X 0201
    {0x2212, 0x817C},  // − as －
    {0x301C, 0x8160},  // 〜 as ～
};

TEST(JapaneseTables, UnicodeTableIsWindowsButForTheJisForms) {
  const Cp932Code* table = cp932FromUnicodeTable();
  int differences = 0;
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    Cp932Code want = cp932Of(c);
    for (const OneWay& form : kJisForms) {
      if (form.codePoint == c) {
        EXPECT_EQ(want, kGetaMark) << "Windows maps U+" << hex(c);
        want = form.code;
      }
    }
    if (table[c] != want && ++differences <= 20) {
      ADD_FAILURE() << "U+" << hex(c) << ": " << hex(table[c]) << ", Windows "
                    << hex(want);
    }
  }
  EXPECT_EQ(differences, 0);
}

// The Shift-JIS code of JIS X 0208's row and cell (both from 0).
std::string shiftJisOf(std::size_t cell) {
  const std::size_t row = cell / 94;
  const std::size_t column = cell % 94;
  const auto lead = static_cast<char>((row >> 1) + (row < 62 ? 0x81 : 0xC1));
  const auto trail = static_cast<char>(
      (row & 1) != 0 ? column + 0x9F : column + 0x40 + (column >= 63 ? 1 : 0));
  return {lead, trail};
}

// Cells from `first` to `last` (rows and cells from 1) that Windows reads
// otherwise than iconv.
struct Cells {
  int firstRow, firstCell, lastRow, lastCell;
  bool has(std::size_t cell) const {
    const auto k = static_cast<int>(cell);
    return k >= (firstRow - 1) * 94 + firstCell - 1 &&
           k <= (lastRow - 1) * 94 + lastCell - 1;
  }
};
// - GB 2312 row 1 cell 4: iconv "・" U+30FB, code page 936 "·" U+00B7,
//   which code page 932 lacks;
// - GB 2312 row 2 cells 1-10: code page 936's own "ⅰ" to "ⅹ", no part of
//   GB 2312;
// - the user-defined rows of code pages 936 (10-15, 88-94) and 949 (41, 94):
//   private use code points, which would come out as code page 932's
//   user-defined characters, no character to iconv.
constexpr Cells kGb2312Differs[] = {
    {1, 4, 1, 4}, {2, 1, 2, 10}, {10, 1, 15, 94}, {88, 1, 94, 94}};
constexpr Cells kKsc5601Differs[] = {{41, 1, 41, 94}, {94, 1, 94, 94}};

TEST(JapaneseTables, SetTablesAreWindowsButForTheCellsListed) {
  struct SetCase {
    const char* name;
    const Cp932Code* table;
    UINT codePage;
    std::span<const Cells> differs;
  };
  const SetCase kSets[] = {
      {"JIS X 0208", cp932FromJisTable(0), 932, {}},
      {"GB 2312", cp932FromOtherTable(OtherSet::kGb2312), 936, kGb2312Differs},
      {"KS C 5601", cp932FromOtherTable(OtherSet::kKsc5601), 949,
       kKsc5601Differs},
  };
  const Cp932Code* unicode = cp932FromUnicodeTable();
  for (const SetCase& set : kSets) {
    SCOPED_TRACE(set.name);
    // JIS X 0208's rows 85-94 are EUC-JP's user-defined rows, which code
    // page 932 holds elsewhere.
    const std::size_t cells = set.codePage == 932 ? 84 * 94 : kJisCells;
    int unexpected = 0;
    for (std::size_t cell = 0; cell < cells; ++cell) {
      std::string bytes;
      if (set.codePage == 932) {
        bytes = shiftJisOf(cell);
      } else {
        bytes += static_cast<char>(0xA1 + cell / 94);
        bytes += static_cast<char>(0xA1 + cell % 94);
      }
      const char32_t c = codePointOf(set.codePage, bytes);
      const Cp932Code windows = c == 0 ? kGetaMark : unicode[c];
      bool listed = false;
      for (const Cells& range : set.differs) listed = listed || range.has(cell);
      if ((windows != set.table[cell]) != listed && ++unexpected <= 20) {
        ADD_FAILURE() << "row " << cell / 94 + 1 << " cell " << cell % 94 + 1
                      << ": " << hex(set.table[cell]) << ", Windows U+"
                      << hex(c) << " " << hex(windows);
      }
    }
    EXPECT_EQ(unexpected, 0);
  }

  // ISO 8859-7 0xA1 and 0xA2: iconv "‘" and "’" (as its 2003 edition has
  // them), code page 28597 "ʽ" and "ʼ", which code page 932 lacks.
  for (std::size_t k = 0; k < kUpperHalfCells; ++k) {
    SCOPED_TRACE(static_cast<int>(0xA0 + k));
    const char32_t c =
        codePointOf(28597, std::string(1, static_cast<char>(0xA0 + k)));
    const Cp932Code windows = c == 0 ? kGetaMark : unicode[c];
    const bool listed = k == 1 || k == 2;
    EXPECT_EQ(windows != cp932FromGreekTable()[k], listed);
  }
}

}  // namespace
}  // namespace mebra
