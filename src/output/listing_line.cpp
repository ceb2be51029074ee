#include "output/listing_line.h"

#include <bit>
#include <cstring>

#include "platform/byte_vector.h"

namespace mebra {
namespace {

inline bool matchesClass(char t, unsigned char b) {
  switch (t) {
    case 'B':
      return b == 0x20;
    case 'A':
      return b >= 0x20 && b <= 0x7E;
    case 'N':
      return b >= '0' && b <= '9';
    default:
      return b == static_cast<unsigned char>(t);
  }
}

bool matchesAt(const unsigned char* at, const char* templ, int templLength) {
  for (int k = 0; k < templLength; ++k) {
    if (!matchesClass(templ[k], at[k])) return false;
  }
  return true;
}

// The listing template unrolled: it is tested on every line of every list
// by three writers, so the common case (column 19) must be cheap.
inline bool printable(unsigned char b) { return b >= 0x20 && b <= 0x7E; }
inline bool digit(unsigned char b) { return b >= '0' && b <= '9'; }

// The template's 28 columns at `a`, a byte at a time.
bool listingAtPlain(const unsigned char* a) {
  if (a[0] != ' ' || a[9] != ' ' || a[10] != ' ' || a[13] != '/' ||
      a[16] != '/' || a[19] != ' ' || a[20] != ' ' || a[21] != ' ') {
    return false;
  }
  for (int k = 1; k <= 8; ++k) {
    if (!printable(a[k])) return false;
  }
  if (!digit(a[11]) || !digit(a[12]) || !printable(a[14]) || !digit(a[15]) ||
      !printable(a[17]) || !digit(a[18])) {
    return false;
  }
  for (int k = 22; k <= 27; ++k) {
    if (!digit(a[k])) return false;
  }
  return true;
}

#if MEBRA_SSE2
// The lowest and the highest byte the template allows in each of its
// columns: a blank or "/" itself, 0x20-0x7E for printable, "0"-"9" for a
// digit.
struct TemplateBounds {
  unsigned char low[32];
  unsigned char high[32];
  constexpr TemplateBounds() : low(), high() {
    for (int k = 0; k < 32; ++k) {
      const char t = k < 28 ? kListingTemplate[k] : 'A';
      if (t == 'B') {
        low[k] = high[k] = 0x20;
      } else if (t == 'A') {
        low[k] = 0x20;
        high[k] = 0x7E;
      } else if (t == 'N') {
        low[k] = '0';
        high[k] = '9';
      } else {
        low[k] = high[k] = static_cast<unsigned char>(t);
      }
    }
  }
};
constexpr TemplateBounds kBounds{};
static_assert(sizeof kListingTemplate - 1 == 28);

// True when the sixteen bytes at `a` lie within the bounds from `column`.
bool withinBounds(const unsigned char* a, int column) {
  return bytes::bits(bytes::withinBounds(
             bytes::load16(a), bytes::load16(kBounds.low + column),
             bytes::load16(kBounds.high + column))) == 0xFFFF;
}
#endif

// The template's 28 columns as two blocks of sixteen, the second overlapping
// the first.
bool listingAt(const unsigned char* a) {
#if MEBRA_SSE2
  return withinBounds(a, 0) && withinBounds(a + 12, 12);
#else
  return listingAtPlain(a);
#endif
}

}  // namespace

int matchTemplate(const char* line, const char* templ) {
  const int length = static_cast<int>(std::strlen(line));
  const int templLength = static_cast<int>(std::strlen(templ));
  const auto* bytes = reinterpret_cast<const unsigned char*>(line);
  for (int p = 1; p < length - templLength; ++p) {
    if (matchesAt(bytes + p, templ, templLength)) return p;
  }
  return 0;
}

namespace {

// The first "/" among line[from, to], or -1.
inline int findSlashPlain(const char* line, int from, int to) {
  if (from > to) return -1;
  const void* hit =
      std::memchr(line + from, '/', static_cast<std::size_t>(to - from + 1));
  return hit != nullptr ? static_cast<int>(static_cast<const char*>(hit) - line)
                        : -1;
}

// The same, sixteen bytes at a time.
// REQUIRES: 16 bytes can be read from every position up to `to`.
inline int findSlash(const char* line, int from, int to) {
#if MEBRA_SSE2
  for (int at = from; at <= to; at += 16) {
    unsigned hits = bytes::equalBits(bytes::load16(line + at), '/');
    // Hits past `to` do not count.
    if (to - at < 15) hits &= (2u << (to - at)) - 1u;
    if (hits != 0) return at + std::countr_zero(hits);
  }
  return -1;
#else
  return findSlashPlain(line, from, to);
#endif
}

// listingMatch(line, length), inline for the line loop; kTuned false is
// the plain twin.
template <bool kTuned>
[[gnu::always_inline]] inline int matchListing(const char* line,
                                               std::size_t lineLength) {
  constexpr int kTemplateLength = sizeof kListingTemplate - 1;
  const int length = static_cast<int>(lineLength);
  const auto* bytes = reinterpret_cast<const unsigned char*>(line);
  // Every match has the date's first "/" 13 columns in, so only the
  // positions of a "/" (tried in order, as the start positions would be)
  // need the whole template: most lines have none. The last start tried
  // puts that "/" 16 bytes before the line's end, so every search block
  // lies within the line.
  constexpr int kSlash = 13;
  const int last = length - kTemplateLength - 1;  // the last start tried
  int p = 1;
#if MEBRA_SSE2
  // The usual listing line first: without a "/" in columns 14-31 no start
  // before column 19 can match, so the template at 19 decides, and the
  // search goes on behind it only when it fails.
  if (kTuned && last >= kListingColumn) {
    const bytes::Vec a = bytes::load16(line + 1 + kSlash);
    const bytes::Vec b = bytes::load16(line + kListingColumn + kSlash - 16);
    if (bytes::bits(bytes::either(bytes::equalTo(a, '/'),
                                  bytes::equalTo(b, '/'))) == 0) {
      if (listingAt(bytes + kListingColumn)) return kListingColumn;
      p = kListingColumn + 1;
    }
  }
#endif
  while (p <= last) {
    const int slash = kTuned ? findSlash(line, p + kSlash, last + kSlash)
                             : findSlashPlain(line, p + kSlash, last + kSlash);
    if (slash < 0) return 0;
    p = slash - kSlash;
    if (kTuned ? listingAt(bytes + p) : listingAtPlain(bytes + p)) return p;
    ++p;
  }
  return 0;
}

// The usual seven digits of the size column 41-47, without the general
// loop: eight digit characters, the first in the lowest byte, read at once
// with a "0" in place of column 40. False when the text is shorter or a
// byte is no digit.
[[gnu::always_inline]] inline bool sevenDigits(const char* text,
                                               std::size_t length,
                                               std::uint32_t* value) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (length < kListing.size.end()) return false;
  std::uint64_t w;
  std::memcpy(&w, text + kListing.size.from - 1, sizeof w);
  w = (w & ~std::uint64_t{0xFF}) | '0';
  constexpr std::uint64_t kNibbles = 0xF0F0F0F0F0F0F0F0u;
  constexpr std::uint64_t kZeros = 0x3030303030303030u;
  if ((w & kNibbles) != kZeros ||
      ((w + 0x0606060606060606u) & kNibbles) != kZeros) {
    return false;
  }
  std::uint64_t v = w - kZeros;
  v = (v * std::uint64_t{2561}) >> 8;  // 10 * 256 + 1
  v = ((v & 0x00FF00FF00FF00FFu) * std::uint64_t{6553601}) >>
      16;  // 100 * 2^16 + 1
  v = ((v & 0x0000FFFF0000FFFFu) * std::uint64_t{42949672960001}) >>
      32;  // 10000 * 2^32 + 1
  *value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

int listingMatch(const char* line, std::size_t lineLength) {
  if (line == nullptr) return 0;
  return matchListing<true>(line, lineLength);
}

int listingMatchPlain(const char* line, std::size_t lineLength) {
  if (line == nullptr) return 0;
  return matchListing<false>(line, lineLength);
}

// The usual seven digits without the general reading.
std::uint32_t sizeColumnOf(const char* text, std::size_t length) {
  constexpr std::size_t kFrom = kListing.size.from;
  constexpr std::size_t kEnd = kListing.size.end();
  std::uint32_t seven = 0;
  if (sevenDigits(text, length, &seven)) return seven;
  if (std::endian::native != std::endian::little && length >= kEnd) {
    std::uint32_t value = 0;
    bool digits = true;
    for (std::size_t k = kFrom; k < kEnd; ++k) {
      const unsigned digit =
          static_cast<unsigned char>(text[k]) - unsigned{'0'};
      digits = digits && digit <= 9;
      value = value * 10u + digit;
    }
    if (digits) return value;
  }
  return sizeColumnOfPlain(text, length);
}

std::uint32_t sizeColumnOfPlain(const char* text, std::size_t length) {
  constexpr std::size_t kFrom = kListing.size.from;
  constexpr std::size_t kEnd = kListing.size.end();
  if (length <= kFrom) return 0;
  const char* p = text + kFrom;
  const char* const end = text + (length < kEnd ? length : kEnd);
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  std::uint32_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  }
  return negative ? 0u - value : value;
}

namespace {

// entryNumberOf(text, kListingColumn) for a listing line, whose text goes
// on well past the five columns read: no terminator to look for, and no
// more than seven digits.
std::int32_t listingEntryNumberPlain(const char* text) {
  std::int32_t value = 0;
  for (std::size_t j = 0; j < kListing.entryNumber.width; ++j) {
    if (text[j] == '.') break;
    const unsigned digit = static_cast<unsigned char>(text[j]) - unsigned{'0'};
    if (digit <= 9) value = value * 10 + static_cast<std::int32_t>(digit);
  }
  return value;
}

#if MEBRA_SSE2
// For each set of digit columns among the five, each column's weight: the
// power of ten of the digits behind it, 0 where no digit counts.
struct EntryWeights {
  alignas(16) std::int16_t weight[32][8];
  constexpr EntryWeights() : weight() {
    for (int digits = 0; digits < 32; ++digits) {
      std::int16_t power = 1;
      for (int j = 4; j >= 0; --j) {
        if ((digits & (1 << j)) != 0) {
          weight[digits][j] = power;
          power = static_cast<std::int16_t>(power * 10);
        }
      }
    }
  }
};
constexpr EntryWeights kEntryWeights{};
#endif

// The digit columns before the first "." found in one compare (a byte from
// 0x80 on compares as negative, so as no digit), and their values weighted
// and summed in one multiply-add: exact, as five digits stay far from any
// overflow. The sixteen bytes read lie within the listing line.
std::int32_t listingEntryNumber(const char* text) {
#if MEBRA_SSE2
  const bytes::Vec x = bytes::load16(text);
  unsigned digits = bytes::bits(bytes::butNot(bytes::fromToAscii(x, '0'),
                                              bytes::fromToAscii(x, ':'))) &
                    0x1Fu;
  const unsigned dots = bytes::equalBits(x, '.') & 0x1Fu;
  if (dots != 0) digits &= (dots & (0u - dots)) - 1u;
  return bytes::weightedSum8(x, '0', kEntryWeights.weight[digits]);
#else
  return listingEntryNumberPlain(text);
#endif
}

// The first "(" of a text of `length` bytes, or nullptr.
[[gnu::always_inline]] inline const char* firstOpenPlain(const char* text,
                                                         std::size_t length) {
  return static_cast<const char*>(std::memchr(text, '(', length));
}

// The same, the first sixteen bytes without a call, as a "(" is mostly
// found there.
[[gnu::always_inline]] inline const char* firstOpen(const char* text,
                                                    std::size_t length) {
#if MEBRA_SSE2
  if (length >= 16) {
    const unsigned hits = bytes::equalBits(bytes::load16(text), '(');
    if (hits != 0) return text + std::countr_zero(hits);
    return static_cast<const char*>(std::memchr(text + 16, '(', length - 16));
  }
#endif
  return firstOpenPlain(text, length);
}

template <bool kTuned>
[[gnu::always_inline]] inline ListLine classify(const char* text,
                                                std::size_t length,
                                                std::size_t textLength,
                                                int match) {
  ListLine line;
  line.text = text;
  line.length = length;
  line.textLength = textLength;
  // Only the lines that are no listing lines are looked into for a "(".
  if (match == 0) {
    line.open = kTuned ? firstOpen(text, length) : firstOpenPlain(text, length);
  } else if (kTuned) {
    line.entryNumber = listingEntryNumber(text);
    if (!sevenDigits(text, textLength, &line.sizeColumn)) {
      line.sizeColumn = sizeColumnOf(text, textLength);
    }
  } else {
    line.entryNumber = listingEntryNumberPlain(text);
    line.sizeColumn = sizeColumnOfPlain(text, textLength);
  }
  line.match = match;
  return line;
}

}  // namespace

ListLine measureListLine(const char* text, std::size_t length) {
  const void* lf = std::memchr(text, '\n', length);
  return classify<true>(text, length,
                        lf != nullptr ? static_cast<std::size_t>(
                                            static_cast<const char*>(lf) - text)
                                      : length,
                        matchListing<true>(text, length));
}

ListLine measureReadLine(const char* text, std::size_t length) {
  const bool lf = length > 0 && text[length - 1] == '\n';
  return classify<true>(text, length, lf ? length - 1 : length,
                        matchListing<true>(text, length));
}

ListLine measureReadLinePlain(const char* text, std::size_t length) {
  const bool lf = length > 0 && text[length - 1] == '\n';
  return classify<false>(text, length, lf ? length - 1 : length,
                         matchListing<false>(text, length));
}

void cutListLine(ListLine& line, std::size_t at) {
  line.length = at;
  if (line.textLength > at) line.textLength = at;
  if (line.open != nullptr && line.open >= line.text + at) line.open = nullptr;
}

std::int32_t entryNumberOf(const char* line, int limit) {
  std::int32_t value = 0;
  int count = 0;
  for (int j = 0; j < limit - 14 && line[j] != '\0' && line[j] != '.'; ++j) {
    const unsigned digit = static_cast<unsigned char>(line[j]) - '0';
    if (digit <= 9 && count < 7) {
      value = value * 10 + static_cast<std::int32_t>(digit);
      ++count;
    }
  }
  return value;
}

}  // namespace mebra
