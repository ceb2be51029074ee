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
// The code point of "〓" itself, which a table holds as kGetaMark too.
inline constexpr char32_t kGetaMarkCodePoint = 0x3013;

// The cells of one JIS set: 94 rows of 94, rows and cells counted from 0.
inline constexpr std::size_t kJisCells = 94 * 94;

// A code page 932 character as a table holds it: a byte when below 0x100,
// otherwise first byte * 256 + second byte.
using Cp932Code = std::uint16_t;

// 0x10000 entries, one per code point of the Basic Multilingual Plane; a
// code point that code page 932 has no form for holds kGetaMark. The first
// call builds the table; it stays for the run. It is the one map from
// Unicode to code page 932, for logs in UTF-8 and for the texts of the
// catalogue database alike, on every host:
// - a character that code page 932 holds twice comes back in the form
//   Windows writes for it: JIS X 0208 before the NEC row 13, the NEC row 13
//   before the IBM extensions, the IBM extensions (0xFA40-0xFC4B) before
//   the NEC-selected ones (0xED40-0xEEFC);
// - the code points that converters following the JIS tables write for
//   the symbols code page 932 holds under others (U+301C for U+FF5E "～",
//   U+2016 "‖", U+2212 "−", U+00A2 "¢", U+00A3 "£", U+00AC "¬", U+2014
//   "—"), and U+00A5 "¥" and U+203E "‾" for the bytes 0x5C and 0x7E that
//   Shift-JIS read as JIS X 0201 gives them, map to the same bytes.
[[nodiscard]] const Cp932Code* cp932FromUnicodeTable();

// kJisCells entries, row * 94 + cell: plane 0 is JIS X 0208 (with the NEC
// and IBM extensions and the user-defined rows, as code page 932 holds
// them), plane 1 JIS X 0212 (with the IBM extensions that EUC-JP places
// there). The first call builds the table.
[[nodiscard]] const Cp932Code* cp932FromJisTable(int plane);

// The other sets of 94 x 94 characters that ISO-2022-JP-1, -2 and -3 logs
// designate, each read in the EUC form that carries it.
enum class OtherSet : std::uint8_t {
  kJisX0213Plane1,  // EUC-JISX0213, two bytes
  kJisX0213Plane2,  // EUC-JISX0213, three bytes from 0x8F
  kGb2312,          // EUC-CN
  kKsc5601,         // EUC-KR
};

// kJisCells entries, row * 94 + cell, as cp932FromJisTable. JIS X 0213
// plane 1 holds JIS X 0208 in the same cells: there it is read as plane 0
// is, so that every character comes back as the code page 932 bytes a
// Shift-JIS log has for it; its other cells through the host. The first
// call builds the table.
[[nodiscard]] const Cp932Code* cp932FromOtherTable(OtherSet set);

// The upper halves of ISO 8859-1 and ISO 8859-7 (Latin-1 and Greek), which
// an ISO-2022-JP-2 log single-shifts to: 96 entries, 0xA0 to 0xFF.
inline constexpr std::size_t kUpperHalfCells = 96;
[[nodiscard]] const Cp932Code* cp932FromLatin1Table();
[[nodiscard]] const Cp932Code* cp932FromGreekTable();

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
  // The code point of one character of `set` in its EUC form (two bytes;
  // three for JIS X 0213 plane 2); 0 when it is none, or the host has no
  // converter for the set.
  [[nodiscard]] char32_t codePointOfOther(OtherSet set,
                                          const unsigned char* bytes,
                                          std::size_t size);
  // The code point of an ISO 8859-7 byte 0xA0-0xFF; 0 when it is none.
  [[nodiscard]] char32_t codePointOfGreek(unsigned char byte);

 private:
  void* toCp932_ = nullptr;
  void* fromEucJp_ = nullptr;
  void* fromOther_[5] = {};  // by OtherSet, then ISO 8859-7
};

}  // namespace mebra
