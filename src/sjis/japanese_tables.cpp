#include "sjis/japanese_tables.h"

#include "sjis/cp932_tables.h"

namespace mebra {
namespace {

using cp932_detail::makeSetTable;
using JisTable = cp932_detail::SetTable<kJisCells>;
using UpperHalfTable = cp932_detail::SetTable<kUpperHalfCells>;

// The rows of JIS X 0213 plane 1 that JIS X 0208 fills too.
constexpr bool isJisX0208Row(std::size_t row) {
  return row < 8 || row == 12 || (row >= 15 && row < 84);
}

struct Tables {
  JisTable jisX0208, jisX0212, jisX0213Plane1, jisX0213Plane2, gb2312, ksc5601;
  UpperHalfTable latin1, greek;
};

// Every set through the map from Unicode, which is made here again for the
// time of the compilation only.
constexpr Tables makeTables() {
  const cp932_detail::UnicodeTable unicode =
      cp932_detail::makeUnicodeTable(cp932_detail::makePairTable());
  Tables t;
  t.jisX0208 = makeSetTable<kJisCells>(cp932_data::kJisX0208, unicode);
  t.jisX0212 = makeSetTable<kJisCells>(cp932_data::kJisX0212, unicode);
  // JIS X 0208 in its rows of JIS X 0213 plane 1.
  JisTable jisX0208Rows;
  for (std::size_t k = 0; k < kJisCells; ++k) {
    jisX0208Rows.code[k] =
        isJisX0208Row(k / 94) ? t.jisX0208.code[k] : kGetaMark;
  }
  t.jisX0213Plane1 = makeSetTable<kJisCells>(cp932_data::kJisX0213Plane1,
                                             unicode, &jisX0208Rows);
  t.jisX0213Plane2 =
      makeSetTable<kJisCells>(cp932_data::kJisX0213Plane2, unicode);
  t.gb2312 = makeSetTable<kJisCells>(cp932_data::kGb2312, unicode);
  t.ksc5601 = makeSetTable<kJisCells>(cp932_data::kKsc5601, unicode);
  // Latin-1's bytes are their code points.
  for (std::size_t k = 0; k < kUpperHalfCells; ++k) {
    t.latin1.code[k] = unicode.code[0xA0 + k];
  }
  t.greek = makeSetTable<kUpperHalfCells>(cp932_data::kGreek, unicode);
  return t;
}

MEBRA_TABLE_SECTION constexpr Tables kTables = makeTables();

}  // namespace

const Cp932Code* cp932FromJisTable(int plane) {
  return plane == 0 ? kTables.jisX0208.code : kTables.jisX0212.code;
}

const Cp932Code* cp932FromOtherTable(OtherSet set) {
  switch (set) {
    case OtherSet::kJisX0213Plane1:
      return kTables.jisX0213Plane1.code;
    case OtherSet::kJisX0213Plane2:
      return kTables.jisX0213Plane2.code;
    case OtherSet::kGb2312:
      return kTables.gb2312.code;
    case OtherSet::kKsc5601:
      break;
  }
  return kTables.ksc5601.code;
}

const Cp932Code* cp932FromLatin1Table() { return kTables.latin1.code; }

const Cp932Code* cp932FromGreekTable() { return kTables.greek.code; }

}  // namespace mebra
