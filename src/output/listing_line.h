// Recognising the entries of a file list: the fixed-column line of one file
// (a listing line) by its template, and the entry number in its first
// columns. Shared by the three catalogue writers.
#pragma once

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

// The digits met in columns 0 up to (not including) limit - 14, stopping at
// the first ".", joined and read as a decimal number; 0 without digits. At
// most 7 digits are kept (the first 7).
std::int32_t entryNumberOf(const char* line, int limit);

}  // namespace mebra
