#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "platform/cp932.h"

namespace mebra {
namespace {

constexpr int kFirstLead = 0x81;
constexpr int kLastLead = 0xFC;
constexpr int kFirstTrail = 0x40;
constexpr int kLastTrail = 0xFC;
constexpr int kTrails = kLastTrail - kFirstTrail + 1;

// Every pair that code page 932 can form, converted once by the system's own
// table. MB_ERR_INVALID_CHARS makes an unmapped pair fail instead of giving
// the default character; no pair maps to U+0000, which marks an unmapped one.
struct PairTable {
  std::uint16_t codePoint[kLastLead - kFirstLead + 1][kTrails] = {};

  PairTable() {
    for (int lead = kFirstLead; lead <= kLastLead; ++lead) {
      for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
        const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        wchar_t out[2] = {};
        const int length =
            ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, in, 2, out, 2);
        codePoint[lead - kFirstLead][trail - kFirstTrail] =
            length == 1 ? static_cast<std::uint16_t>(out[0]) : 0;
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
