// The characters of the other encodings a log may come in (the JIS X 0208
// and JIS X 0212 sets, as EUC-JP and ISO-2022-JP carry them, and the other
// sets of ISO-2022-JP-1, -2 and -3) mapped to code page 932. The tables are
// the same on every host: compiled (japanese_tables.cpp) from
// cp932_tables.inc, which make_cp932_tables.py writes from what the GNU C
// library's iconv gives, through the one map from Unicode of cp932.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sjis/cp932.h"

namespace mebra {

// The cells of one JIS set: 94 rows of 94, rows and cells counted from 0.
inline constexpr std::size_t kJisCells = 94 * 94;

// kJisCells entries, row * 94 + cell: plane 0 is JIS X 0208 (with the NEC
// and IBM extensions and the user-defined rows, as code page 932 holds
// them), plane 1 JIS X 0212 (with the IBM extensions that EUC-JP places
// there), both as EUC-JP-MS reads them: "～", "－", "∥" and "￢" and the
// NEC and IBM extensions come back as the same code page 932 bytes.
[[nodiscard]] const Cp932Code* cp932FromJisTable(int plane);

// The other sets of 94 x 94 characters that ISO-2022-JP-1, -2 and -3 logs
// designate, each read as the EUC form that carries it reads it.
enum class OtherSet : std::uint8_t {
  kJisX0213Plane1,  // EUC-JISX0213, two bytes
  kJisX0213Plane2,  // EUC-JISX0213, three bytes from 0x8F
  kGb2312,          // EUC-CN
  kKsc5601,         // EUC-KR
};

// kJisCells entries, row * 94 + cell, as cp932FromJisTable. JIS X 0213
// plane 1 holds JIS X 0208 in the same cells: there it is read as plane 0
// is, so that every character comes back as the code page 932 bytes a
// Shift-JIS log has for it.
[[nodiscard]] const Cp932Code* cp932FromOtherTable(OtherSet set);

// The upper halves of ISO 8859-1 and ISO 8859-7 (Latin-1 and Greek), which
// an ISO-2022-JP-2 log single-shifts to: 96 entries, 0xA0 to 0xFF.
inline constexpr std::size_t kUpperHalfCells = 96;
[[nodiscard]] const Cp932Code* cp932FromLatin1Table();
[[nodiscard]] const Cp932Code* cp932FromGreekTable();

}  // namespace mebra
