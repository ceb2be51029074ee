// The characters of the other encodings a log may come in (Unicode, as UTF-8
// carries it, and the JIS X 0208 and JIS X 0212 sets, as EUC-JP and
// ISO-2022-JP carry them) mapped to code page 932. The tables are shared
// (japanese_tables.cpp); each host maps one character in its own file
// (posix_japanese.cpp with iconv, windows_japanese.cpp with the system's
// code pages).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mebra {

// "〓", the geta mark: what a character without a code page 932 form, or
// bytes that are no character at all, become.
inline constexpr std::uint16_t kGetaMark = 0x81AC;

// The cells of one JIS set: 94 rows of 94, rows and cells counted from 0.
inline constexpr std::size_t kJisCells = 94 * 94;

// A code page 932 character as a table holds it: a byte when below 0x100,
// otherwise first byte * 256 + second byte.
using Cp932Code = std::uint16_t;

// 0x10000 entries, one per code point of the Basic Multilingual Plane; a
// code point that code page 932 has no form for holds kGetaMark. The first
// call builds the table; it stays for the run.
[[nodiscard]] const Cp932Code* cp932FromUnicodeTable();

// kJisCells entries, row * 94 + cell: plane 0 is JIS X 0208 (with the NEC
// and IBM extensions and the user-defined rows, as code page 932 holds
// them), plane 1 JIS X 0212 (with the IBM extensions that EUC-JP places
// there). The first call builds the table.
[[nodiscard]] const Cp932Code* cp932FromJisTable(int plane);

// What each host provides to build the tables.
class JapaneseConverter {
 public:
  JapaneseConverter();
  ~JapaneseConverter();
  JapaneseConverter(const JapaneseConverter&) = delete;
  JapaneseConverter& operator=(const JapaneseConverter&) = delete;

  // The code page 932 form of `codePoint` (a Cp932Code); 0 when there is
  // none, or the host cannot convert.
  [[nodiscard]] Cp932Code cp932Of(char32_t codePoint);
  // The code point of one EUC-JP character (two bytes, or three that begin
  // with 0x8F) in the reading that agrees with code page 932 for the
  // symbols and extensions both have; 0 when it is no character.
  [[nodiscard]] char32_t codePointOfEucJp(const unsigned char* bytes,
                                          std::size_t size);

 private:
  void* toCp932_ = nullptr;
  void* fromEucJp_ = nullptr;
};

}  // namespace mebra
