#include "platform/cp932.h"

namespace mebra {
namespace {

constexpr int kFirstLead = 0x81;
constexpr int kLastLead = 0xFC;
constexpr int kFirstTrail = 0x40;
constexpr int kLastTrail = 0xFC;
constexpr int kTrails = kLastTrail - kFirstTrail + 1;

// Every pair that code page 932 can form, converted once. The code page maps
// only into the Basic Multilingual Plane, so 16 bits hold a code point; no
// pair maps to U+0000, which marks an unmapped pair.
struct PairTable {
  std::uint16_t codePoint[kLastLead - kFirstLead + 1][kTrails] = {};

  PairTable() {
    Cp932PairConverter converter;
    for (int lead = kFirstLead; lead <= kLastLead; ++lead) {
      for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
        codePoint[lead - kFirstLead][trail - kFirstTrail] =
            converter.convert(static_cast<unsigned char>(lead),
                              static_cast<unsigned char>(trail));
      }
    }
  }
};

}  // namespace

char32_t cp932PairToCodePoint(unsigned char lead, unsigned char trail) {
  if (lead < kFirstLead || lead > kLastLead || trail < kFirstTrail ||
      trail > kLastTrail) {
    return 0;
  }
  static const PairTable table;
  return table.codePoint[lead - kFirstLead][trail - kFirstTrail];
}

}  // namespace mebra
