// Recognising the entries of a file list: the fixed-column line of one file
// (a listing line) by its template, and the entry number in its first
// columns. Shared by the three catalogue writers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_vector.h"

namespace mebra {

// "BAAAAAAAABBNN/AN/ANBBBNNNNNN": B a blank, A printable ASCII, N a digit,
// anything else itself. A well-formed listing line matches at column 19.
inline constexpr char kListingTemplate[] = "BAAAAAAAABBNN/AN/ANBBBNNNNNN";
inline constexpr int kListingColumn = 19;

// A field of a listing line: its first column and its width.
struct ListingField {
  std::size_t from;
  std::size_t width;
  constexpr std::size_t end() const { return from + width; }
};

// The fields of a listing line, by column, as the writers read them.
struct ListingFields {
  // The entry number's digits, before the template's first column.
  ListingField entryNumber{0, kListingColumn - 14};
  ListingField fileName{5, 12};  // name, "." and extension
  ListingField registrant{20, 9};
  ListingField date{30, 8};  // "YY/MM/DD"
  ListingField size{41, 7};
  ListingField accesses{51, 7};
};
inline constexpr ListingFields kListing{};

// The column from which the completing line's text is the entry's
// description.
inline constexpr std::size_t kDescriptionColumn = 6;

// A text of at least this many bytes lets a field search read a whole
// sixteen-byte word from any column up to the registrant's.
inline constexpr std::size_t kRoomyLength = kListing.registrant.from + 16;

// The first start position p >= 1 at which the whole template matches the
// line, trying p while p < length(line) - length(template); 0 for none.
// The rule as it reads: the reference of listingMatch().
int matchTemplate(const char* line, const char* templ);

// matchTemplate with the listing template for a line of `length` bytes
// (strlen(line)); 0 for a null line. Not 0 makes the line a listing line.
int listingMatch(const char* line, std::size_t length);
// Its plain twin, without the vector compares.
int listingMatchPlain(const char* line, std::size_t length);

// A line of a list as the three writers share it: measured and classified
// once when it is read, so that no writer scans it again for its length, its
// line end, its first "(" or the listing template.
struct ListLine {
  const char* text = "";       // zero-terminated
  std::size_t length = 0;      // strlen(text)
  std::size_t textLength = 0;  // the bytes before the first LF
  const char* open = nullptr;  // of a line that is no listing line: its
                               // first "(", or nullptr
  int match = 0;               // listingMatch(text)
  // Of a listing line: entryNumberOf(text, kListingColumn), and the size
  // column, as far as the text goes, read as parseLong() reads it.
  std::int32_t entryNumber = 0;
  std::uint32_t sizeColumn = 0;
};

// The size column of a text of `length` bytes, as far as it goes, read as
// parseLong() reads a text (white space 0x09-0x0D and 0x20, one sign,
// digits). Reads no byte at or past `length`, nor past the column's end.
std::uint32_t sizeColumnOf(const char* text, std::size_t length);
// Its plain twin: the general reading alone, a byte at a time.
std::uint32_t sizeColumnOfPlain(const char* text, std::size_t length);

// The one to call in the list loop: measures and classifies a line of
// `length` bytes (strlen(text)) that holds a LF only as its last byte, as
// the log reader delivers lines.
ListLine measureReadLine(const char* text, std::size_t length);
// Its plain twin, without the vector and word-at-a-time paths.
ListLine measureReadLinePlain(const char* text, std::size_t length);
// For a line made otherwise, which may hold a LF anywhere (the end of a
// list, tests): the same measures, the text ending at the first LF.
ListLine measureListLine(const char* text, std::size_t length);
// Measures `line` again after a terminator was stored at `at` (< length).
void cutListLine(ListLine& line, std::size_t at);

// The offset of the first byte `c` among p[0, n), or n, a word at a time
// where the byte order allows, else by memchr: the plain twin of
// findInField().
// REQUIRES: n <= 16, and 16 bytes can be read from p.
inline std::size_t findInFieldPlain(const char* p, std::size_t n, char c) {
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t at = 0; at < n; at += 8) {
      const std::uint64_t equal = bytes::equalBytes(
          bytes::load<std::uint64_t>(p + at), static_cast<unsigned char>(c));
      if (equal != 0) {
        const std::size_t k =
            at + static_cast<std::size_t>(std::countr_zero(equal)) / 8;
        return k < n ? k : n;
      }
    }
    return n;
  } else {
    const void* hit = std::memchr(p, c, n);
    return hit != nullptr
               ? static_cast<std::size_t>(static_cast<const char*>(hit) - p)
               : n;
  }
}

// The same, the sixteen bytes in one compare where vectors are at hand: for
// the short fields of a listing line, without a call.
// REQUIRES: n <= 16, and 16 bytes can be read from p.
inline std::size_t findInField(const char* p, std::size_t n, char c) {
#if MEBRA_SSE2
  // Hits at or past n do not count.
  const unsigned hits =
      bytes::equalBits(bytes::load16(p), c) & ((1u << n) - 1u);
  return hits != 0 ? static_cast<std::size_t>(std::countr_zero(hits)) : n;
#else
  return findInFieldPlain(p, n, c);
#endif
}

// The digits met in columns 0 up to (not including) limit - 14, stopping at
// the first ".", joined and read as a decimal number; 0 without digits. At
// most 7 digits are kept (the first 7).
std::int32_t entryNumberOf(const char* line, int limit);

}  // namespace mebra
