#include <iconv.h>

#include <cstdint>

#include "platform/cp932.h"

namespace mebra {
namespace {

constexpr int kFirstLead = 0x81;
constexpr int kLastLead = 0xFC;
constexpr int kFirstTrail = 0x40;
constexpr int kLastTrail = 0xFC;
constexpr int kTrails = kLastTrail - kFirstTrail + 1;

// Every pair that code page 932 can form, converted once by iconv. The code
// page maps only into the Basic Multilingual Plane, so 16 bits hold a code
// point; no pair maps to U+0000, which marks an unmapped pair.
struct PairTable {
  std::uint16_t codePoint[kLastLead - kFirstLead + 1][kTrails] = {};

  PairTable() {
    iconv_t cd = iconv_open("UTF-32BE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;  // all pairs unmapped
    for (int lead = kFirstLead; lead <= kLastLead; ++lead) {
      for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
        codePoint[lead - kFirstLead][trail - kFirstTrail] =
            convert(cd, lead, trail);
      }
    }
    iconv_close(cd);
  }

  static std::uint16_t convert(iconv_t cd, int lead, int trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8];
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) ==
            static_cast<std::size_t>(-1) ||
        inLeft != 0 || sizeof out - outLeft != 4) {
      return 0;  // unmapped, or not one character
    }
    std::uint32_t value = (std::uint32_t{out[0]} << 24) |
                          (std::uint32_t{out[1]} << 16) |
                          (std::uint32_t{out[2]} << 8) | out[3];
    return value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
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
