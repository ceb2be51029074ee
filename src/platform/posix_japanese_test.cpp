// The character tables against the host's converter, iconv, from which
// make_cp932_tables.py made them: every pair, code point and cell as iconv
// gives it. And a code page 932 character that iconv writes in UTF-8 or
// EUC-JP (EUC-JP-MS) comes back as itself, or, for the NEC and IBM
// extensions that code page 932 holds twice, as the form it prefers.
// The comparisons need glibc's iconv, the one the tables were made from:
// another (macOS's) reads some cells otherwise, and they skip there.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>

#include "sjis/japanese_tables.h"

namespace mebra {
namespace {

// One iconv converter for the time of a test.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    EXPECT_TRUE(ok()) << "iconv has no " << from << " to " << to;
  }
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // `in` converted as one whole text (with the flush that gives what a
  // converter holds back); empty when it does not convert.
  std::string operator()(const std::string& in) {
    if (!ok()) return "";
    char out[16];
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    constexpr auto kFailed = static_cast<std::size_t>(-1);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == kFailed ||
        inLeft != 0 ||
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == kFailed) {
      return "";
    }
    return std::string(out, sizeof out - outLeft);
  }

 private:
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

std::string bytesOf(Cp932Code code) {
  if (code < 0x100) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

std::string utf32Of(char32_t c) {
  return {static_cast<char>(c >> 24), static_cast<char>(c >> 16),
          static_cast<char>(c >> 8), static_cast<char>(c)};
}

// The one code point of the Basic Multilingual Plane that iconv reads
// `bytes` as; 0 when they are no character, two, or one beyond the plane.
char32_t codePointOf(Iconv& toUtf32, const std::string& bytes) {
  const std::string u = toUtf32(bytes);
  if (u.size() != 4 || u[0] != 0 || u[1] != 0) return 0;
  return static_cast<unsigned char>(u[2]) << 8 |
         static_cast<unsigned char>(u[3]);
}

// What iconv's CP932 writes for `c`, as a table holds it: a single byte
// outside ASCII and the half-width kana (iconv gives 0x80, 0xA0 and
// 0xFD-0xFF for a few code points) is no character of a Shift-JIS log.
Cp932Code cp932Of(Iconv& toCp932, char32_t c) {
  if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return kGetaMark;
  const std::string out = toCp932(utf32Of(c));
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(out[k]);
  };
  if (out.size() == 1 &&
      (byte(0) < 0x80 || (byte(0) >= 0xA1 && byte(0) <= 0xDF))) {
    return byte(0);
  }
  if (out.size() == 2) return static_cast<Cp932Code>(byte(0) << 8 | byte(1));
  return kGetaMark;
}

std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

TEST(JapaneseTables, PairsAreIconvsCodePoints) {
#ifndef __GLIBC__
  GTEST_SKIP() << "the tables are glibc iconv's reading; this iconv is another";
#endif
  Iconv toUtf32("UTF-32BE", "CP932");
  int differences = 0;
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const char32_t want = codePointOf(toUtf32, pair);
      const char32_t got = cp932PairToCodePoint(
          static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      if (got != want && ++differences <= 20) {
        ADD_FAILURE() << "pair " << hex(lead << 8 | trail) << ": U+" << hex(got)
                      << ", iconv U+" << hex(want);
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(JapaneseTables, UnicodeTableIsIconvs) {
#ifndef __GLIBC__
  GTEST_SKIP() << "the tables are glibc iconv's reading; this iconv is another";
#endif
  Iconv toCp932("CP932", "UTF-32BE");
  const Cp932Code* table = cp932FromUnicodeTable();
  int differences = 0;
  for (char32_t c = 1; c < 0x10000; ++c) {
    const Cp932Code want = cp932Of(toCp932, c);
    if (table[c] != want && ++differences <= 20) {
      ADD_FAILURE() << "U+" << hex(c) << ": " << hex(table[c]) << ", iconv "
                    << hex(want);
    }
  }
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(differences, 0);
}

// Each set's cells in its EUC form, read by iconv, then written by iconv's
// CP932. JIS X 0213 plane 1 takes JIS X 0208's bytes where that set fills
// the cell.
TEST(JapaneseTables, SetTablesAreIconvs) {
#ifndef __GLIBC__
  GTEST_SKIP() << "the tables are glibc iconv's reading; this iconv is another";
#endif
  struct SetCase {
    const char* name;
    const Cp932Code* table;
    const char* charset;
    bool threeBytes;     // 0x8F first
    bool jisX0208Under;  // JIS X 0208's bytes where it fills the cell
  };
  const SetCase kSets[] = {
      {"JIS X 0208", cp932FromJisTable(0), "EUC-JP-MS", false, false},
      {"JIS X 0212", cp932FromJisTable(1), "EUC-JP-MS", true, false},
      {"JIS X 0213 plane 1", cp932FromOtherTable(OtherSet::kJisX0213Plane1),
       "EUC-JISX0213", false, true},
      {"JIS X 0213 plane 2", cp932FromOtherTable(OtherSet::kJisX0213Plane2),
       "EUC-JISX0213", true, false},
      {"GB 2312", cp932FromOtherTable(OtherSet::kGb2312), "EUC-CN", false,
       false},
      {"KS C 5601", cp932FromOtherTable(OtherSet::kKsc5601), "EUC-KR", false,
       false},
  };
  const Cp932Code* jisX0208 = cp932FromJisTable(0);
  const auto isJisX0208Row = [](std::size_t row) {
    return row < 8 || row == 12 || (row >= 15 && row < 84);
  };
  Iconv toCp932("CP932", "UTF-32BE");
  for (const SetCase& set : kSets) {
    SCOPED_TRACE(set.name);
    Iconv toUtf32("UTF-32BE", set.charset);
    int differences = 0;
    int characters = 0;
    for (std::size_t cell = 0; cell < kJisCells; ++cell) {
      std::string bytes = set.threeBytes ? "\x8f" : "";
      bytes += static_cast<char>(0xA1 + cell / 94);
      bytes += static_cast<char>(0xA1 + cell % 94);
      Cp932Code want = cp932Of(toCp932, codePointOf(toUtf32, bytes));
      if (set.jisX0208Under && isJisX0208Row(cell / 94) &&
          jisX0208[cell] != kGetaMark) {
        want = jisX0208[cell];
      }
      if (want != kGetaMark) ++characters;
      if (set.table[cell] != want && ++differences <= 20) {
        ADD_FAILURE() << "row " << cell / 94 + 1 << " cell " << cell % 94 + 1
                      << ": " << hex(set.table[cell]) << ", iconv "
                      << hex(want);
      }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(characters, 50);  // the set was read at all
  }

  Iconv greek("UTF-32BE", "ISO-8859-7");
  for (std::size_t k = 0; k < kUpperHalfCells; ++k) {
    const auto byte = static_cast<char32_t>(0xA0 + k);
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(cp932FromLatin1Table()[k], cp932Of(toCp932, byte));
    const std::string greekByte(1, static_cast<char>(byte));
    EXPECT_EQ(cp932FromGreekTable()[k],
              cp932Of(toCp932, codePointOf(greek, greekByte)));
  }
}

// Where code page 932 holds a character twice: the NEC row 13 symbols that
// are also in JIS X 0208, the NEC-selected IBM extensions and the IBM
// extensions.
bool isDuplicateRow(Cp932Code code) {
  const int lead = code >> 8;
  return lead == 0x87 || lead == 0xED || lead == 0xEE || lead == 0xFA;
}

TEST(JapaneseTables, EveryCp932CharacterComesBackFromUtf8AndEucJp) {
  Iconv toUtf32("UTF-32BE", "CP932");
  Iconv toEuc("EUC-JP-MS", "CP932");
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
    const std::string u = toUtf32(c);
    if (u.size() != 4) continue;  // not a character of code page 932
    ++characters;
    SCOPED_TRACE(code);
    const char32_t point = static_cast<unsigned char>(u[1]) << 16 |
                           static_cast<unsigned char>(u[2]) << 8 |
                           static_cast<unsigned char>(u[3]);
    const Cp932Code fromUtf8 = unicode[point];
    // EUC-JP: two bytes, three after 0x8F, or 0x8E and a half-width kana.
    const std::string e = toEuc(c);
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
      EXPECT_EQ(toUtf32(bytesOf(fromUtf8)), u);
    }
  }
  EXPECT_GT(characters, 9000);  // the whole code page was looked at
}

}  // namespace
}  // namespace mebra
