/*
 * Converts text between Shift-JIS and UTF-8 through two tables built at compile time, the second
 * from the first. Towards UTF-8 the bytes are cut into characters and pairs looked up; towards
 * Shift-JIS each decoded code point indexes the table directly. Both converters set their flag but
 * never clear it, so the caller starts it at false.
 */
#include "sjis/cp932.h"

#include "sjis/cp932_tables.h"

namespace mebra {
namespace {

MEBRA_TABLE_SECTION constexpr cp932_detail::PairTable kPairTable =
    cp932_detail::makePairTable();
MEBRA_TABLE_SECTION constexpr cp932_detail::UnicodeTable kUnicodeTable =
    cp932_detail::makeUnicodeTable(kPairTable);

constexpr char32_t kReplacement = kReplacementCharacter;

// The next character of Shift-JIS `text` at `k`: its code point (U+FFFD for
// no character) and its length in bytes.
struct SjisChar {
  char32_t codePoint;
  std::size_t size;
};

SjisChar nextSjis(std::string_view text, std::size_t k) {
  const unsigned char b = static_cast<unsigned char>(text[k]);
  if (b < 0x80) return {b, 1};
  if (b >= 0xA1 && b <= 0xDF) return {char32_t{0xFF61} + (b - 0xA1), 1};
  if (isLeadByte(b) && k + 1 < text.size() &&
      isTrailByte(static_cast<unsigned char>(text[k + 1]))) {
    const char32_t c =
        cp932PairToCodePoint(b, static_cast<unsigned char>(text[k + 1]));
    // A well-formed pair without a mapping is consumed whole and gives one U+FFFD; a lead byte
    // without a trail byte takes only itself.
    return {c != 0 ? c : kReplacement, 2};
  }
  return {kReplacement, 1};
}

}  // namespace

char32_t cp932PairToCodePoint(unsigned char lead, unsigned char trail) {
  // Keeps pairIndex inside the table, where trail - 0x40 runs from 0 to 188.
  if (!isLeadByte(lead) || trail < 0x40 || trail > 0xFC) return 0;
  return kPairTable.codePoint[cp932_detail::pairIndex(lead, trail)];
}

const Cp932Code* cp932FromUnicodeTable() { return kUnicodeTable.code; }

std::size_t sjisToUtf8(std::string_view text, char* out, bool* lossy) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < text.size();) {
    const SjisChar c = nextSjis(text, k);
    k += c.size;
    if (c.codePoint == '\r' || c.codePoint == '\n') continue;
    if (c.codePoint == kReplacement) *lossy = true;
    n += encodeUtf8(c.codePoint, out + n);
  }
  return n;
}

std::size_t utf8ToSjis(std::string_view text, char* out, std::size_t room,
                       bool* unmapped) {
  const Cp932Code* const table = cp932FromUnicodeTable();
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = 0;
  for (std::size_t k = 0; k < text.size();) {
    const Utf8Char c = decodeUtf8(bytes + k, bytes + text.size());
    // Asks for two bytes and the terminator before the length is known, so with room 4 only two
    // letters of "abc" are written.
    if (n + 3 > room) break;
    const Cp932Code code =
        c.codePoint < 0x10000 ? table[c.codePoint] : kGetaMark;
    // The table holds 0x81AC for a missing character and for U+3013 alike; only the code point
    // tells them apart.
    if (code == kGetaMark && c.codePoint != kGetaMarkCodePoint) {
      *unmapped = true;
      out[n++] = '?';
    } else if (code >= 0x100) {
      out[n++] = static_cast<char>(code >> 8);
      out[n++] = static_cast<char>(code & 0xFF);
    } else {
      out[n++] = static_cast<char>(code);
    }
    k += c.size;
  }
  out[n] = '\0';
  return n;
}

}  // namespace mebra
