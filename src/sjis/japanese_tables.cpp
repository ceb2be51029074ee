#include "sjis/japanese_tables.h"

#include "sjis/cp932_tables.h"

namespace mebra {
namespace {

using cp932_detail::kGeta;
using cp932_detail::makeSetTable;
using cp932_detail::SetTable;
using JisTable = SetTable<kJisCells>;
using UpperHalfTable = SetTable<kUpperHalfCells>;

constexpr JisTable kJisX0208 =
    makeSetTable<kJisCells>(cp932_data::kJisX0208, nullptr);
constexpr JisTable kJisX0212 =
    makeSetTable<kJisCells>(cp932_data::kJisX0212, nullptr);

// The rows of JIS X 0213 plane 1 that JIS X 0208 fills too.
constexpr bool isJisX0208Row(std::size_t row) {
  return row < 8 || row == 12 || (row >= 15 && row < 84);
}

// JIS X 0208 in its rows of JIS X 0213 plane 1, the rest unmapped.
constexpr JisTable jisX0208Rows() {
  JisTable table;
  for (std::size_t k = 0; k < kJisCells; ++k) {
    table.code[k] = isJisX0208Row(k / 94) ? kJisX0208.code[k] : kGeta;
  }
  return table;
}

constexpr JisTable kJisX0208Rows = jisX0208Rows();
constexpr JisTable kJisX0213Plane1 =
    makeSetTable<kJisCells>(cp932_data::kJisX0213Plane1, &kJisX0208Rows);
constexpr JisTable kJisX0213Plane2 =
    makeSetTable<kJisCells>(cp932_data::kJisX0213Plane2, nullptr);
constexpr JisTable kGb2312 =
    makeSetTable<kJisCells>(cp932_data::kGb2312, nullptr);
constexpr JisTable kKsc5601 =
    makeSetTable<kJisCells>(cp932_data::kKsc5601, nullptr);

// Latin-1's bytes are their code points.
constexpr UpperHalfTable latin1() {
  UpperHalfTable table;
  for (std::size_t k = 0; k < kUpperHalfCells; ++k) {
    table.code[k] = cp932_detail::kUnicodeTable.code[0xA0 + k];
  }
  return table;
}

constexpr UpperHalfTable kLatin1 = latin1();
constexpr UpperHalfTable kGreek =
    makeSetTable<kUpperHalfCells>(cp932_data::kGreek, nullptr);

}  // namespace

const Cp932Code* cp932FromJisTable(int plane) {
  return plane == 0 ? kJisX0208.code : kJisX0212.code;
}

const Cp932Code* cp932FromOtherTable(OtherSet set) {
  switch (set) {
    case OtherSet::kJisX0213Plane1:
      return kJisX0213Plane1.code;
    case OtherSet::kJisX0213Plane2:
      return kJisX0213Plane2.code;
    case OtherSet::kGb2312:
      return kGb2312.code;
    case OtherSet::kKsc5601:
      break;
  }
  return kKsc5601.code;
}

const Cp932Code* cp932FromLatin1Table() { return kLatin1.code; }

const Cp932Code* cp932FromGreekTable() { return kGreek.code; }

}  // namespace mebra
