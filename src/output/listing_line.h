// Recognising the entries of a file list: the fixed-column line of one file
// (a listing line) by its template, and the entry number in its first
// columns. Shared by the three catalogue writers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mebra {

// "BAAAAAAAABBNN/AN/ANBBBNNNNNN": B a blank, A printable ASCII, N a digit,
// anything else itself. A well-formed listing line matches at column 19.
inline constexpr char kListingTemplate[] = "BAAAAAAAABBNN/AN/ANBBBNNNNNN";
inline constexpr int kListingColumn = 19;

// The first start position p >= 1 at which the whole template matches the
// line, trying p while p < length(line) - length(template); 0 for none.
int matchTemplate(const char* line, const char* templ);

// matchTemplate with the listing template; 0 for a null line. Not 0 makes
// the line a listing line.
int listingMatch(const char* line);
// The same for a line of `length` bytes (strlen(line)).
int listingMatch(const char* line, std::size_t length);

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
  // column 41-47, as far as the text goes, read as parseLong() reads it.
  std::int32_t entryNumber = 0;
  std::uint32_t sizeColumn = 0;
};

// Measures and classifies `text`.
ListLine measureListLine(const char* text);
// The same with listingMatch(text), and strlen(text), already known.
ListLine measureListLine(const char* text, int match);
ListLine measureListLine(const char* text, std::size_t length, int match);
// Measures `line` again after a terminator was stored at `at` (< length).
void cutListLine(ListLine& line, std::size_t at);

// The digits met in columns 0 up to (not including) limit - 14, stopping at
// the first ".", joined and read as a decimal number; 0 without digits. At
// most 7 digits are kept (the first 7).
std::int32_t entryNumberOf(const char* line, int limit);

}  // namespace mebra
