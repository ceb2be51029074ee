// How the tables of cp932.h and japanese_tables.h are made at compile time
// from the generated cp932_tables.inc (make_cp932_tables.py). Only those
// two sources include this header; each table is defined in one of them.
#pragma once

#include <cstddef>

#include "sjis/cp932.h"

// mebra::cp932_data, generated.
#include "sjis/cp932_tables.inc"

// The tables go into a section of their own, which the GNU linker loads as
// a segment of its own after the program's data: a run that looks nothing
// up (a Shift-JIS log, the screen left unconverted) keeps none of their
// pages in memory.
#if defined(__ELF__) && defined(__x86_64__)
#define MEBRA_TABLE_SECTION [[gnu::section(".lrodata.mebra")]]
#else
#define MEBRA_TABLE_SECTION
#endif

namespace mebra::cp932_detail {

// The pairs, by first-byte group (0x81-0x9F are groups 0-30, 0xE0-0xFC
// groups 31-59) and second byte - 0x40.
inline constexpr std::size_t kLeadGroups = 60;
inline constexpr std::size_t kTrails = 0xFC - 0x40 + 1;

constexpr std::size_t pairIndex(unsigned lead, unsigned trail) {
  const unsigned group = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  return group * kTrails + (trail - 0x40);
}

// Calls put(cell, codePoint) for every cell the pieces fill.
template <std::size_t N, typename Put>
constexpr void forEachCell(const cp932_data::Piece (&pieces)[N], Put put) {
  for (const cp932_data::Piece& piece : pieces) {
    if (piece.run != 0) {
      for (unsigned k = 0; k < piece.run; ++k) {
        put(piece.first + k, static_cast<char16_t>(piece.text[0] + k));
      }
    } else {
      for (unsigned k = 0; piece.text[k] != 0; ++k) {
        put(piece.first + k, piece.text[k]);
      }
    }
  }
}

// The code point of every pair; 0 where the code page has none.
struct PairTable {
  char16_t codePoint[kLeadGroups * kTrails] = {};
};

constexpr PairTable makePairTable() {
  PairTable table;
  forEachCell(cp932_data::kPairs, [&](unsigned code, char16_t c) {
    table.codePoint[pairIndex(code >> 8, code & 0xFF)] = c;
  });
  return table;
}

// Of the pairs that give one code point, the one taken back: JIS X 0208
// before the NEC row 13, that before the IBM extensions, those before the
// NEC-selected IBM extensions; the first of them within each.
constexpr int rank(unsigned code) {
  const unsigned lead = code >> 8;
  if (lead == 0x87) return 1;
  if (lead >= 0xFA) return 2;
  if (lead == 0xED || lead == 0xEE) return 3;
  return 0;
}

struct UnicodeTable {
  Cp932Code code[0x10000] = {};
};

constexpr UnicodeTable makeUnicodeTable(const PairTable& pairs) {
  UnicodeTable table;
  for (unsigned c = 0; c < 0x80; ++c) table.code[c] = static_cast<Cp932Code>(c);
  for (unsigned b = 0xA1; b <= 0xDF; ++b) {
    table.code[0xFF61 + (b - 0xA1)] = static_cast<Cp932Code>(b);
  }
  // 0 marks a code point no pair has given yet (no pair gives ASCII).
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      const char16_t c = pairs.codePoint[pairIndex(lead, trail)];
      const unsigned code = lead << 8 | trail;
      Cp932Code& entry = table.code[c];
      if (c != 0 && (entry == 0 || rank(code) < rank(entry))) {
        entry = static_cast<Cp932Code>(code);
      }
    }
  }
  for (const cp932_data::OneWay& oneWay : cp932_data::kOneWay) {
    table.code[oneWay.codePoint] = oneWay.code;
  }
  for (unsigned c = 0x80; c < 0x10000; ++c) {
    if (table.code[c] == 0) table.code[c] = kGetaMark;
  }
  return table;
}

// A 94 x 94 set, or the upper half of an 8-bit set, to code page 932.
template <std::size_t Cells>
struct SetTable {
  Cp932Code code[Cells] = {};
};

// The cells the pieces fill through `unicode`; `under` where they fill none
// (kGetaMark when there is no `under`).
template <std::size_t Cells, std::size_t N>
constexpr SetTable<Cells> makeSetTable(const cp932_data::Piece (&pieces)[N],
                                       const UnicodeTable& unicode,
                                       const SetTable<Cells>* under = nullptr) {
  SetTable<Cells> table;
  for (std::size_t k = 0; k < Cells; ++k) {
    table.code[k] = under != nullptr ? under->code[k] : kGetaMark;
  }
  forEachCell(pieces, [&](unsigned cell, char16_t c) {
    table.code[cell] = unicode.code[c];
  });
  return table;
}

}  // namespace mebra::cp932_detail
