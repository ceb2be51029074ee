// Shortening of long entry titles for the one-line list: decoration symbols
// dropped, white space thinned out, full-width characters made half-width.
#pragma once

#include <cstddef>

namespace mebra {

// The symbols that shortening drops: "●◎■□◆◇☆★※△▲▽▼()".
extern const char kSymbolSet[];

// Writes the shortened `title` into `dest` and returns `dest`.
// REQUIRES: `dest` has room for strlen(title) + 1 bytes (no character grows)
// and does not overlap `title`. `conversion` 1, 2 or 3 chooses the degree of
// width conversion; any other value converts nothing.
char* shortenTitle(char* dest, const char* title, const char* symbolSet,
                   int conversion);

// shortenTitle() with the list's own symbols, stopped once `limit` bytes or
// more are written: `dest` then holds the start of the shortened title, at
// least min(length of the whole, `limit`) bytes and at most `limit` + 1,
// terminated. Returns the length written. Every byte shortening writes is
// final, so the start is the same as that of the whole.
// REQUIRES: `title` is `length` bytes long (strlen), `dest` has room for
// `limit` + 2 bytes and does not overlap `title`.
std::size_t shortenTitleStart(char* dest, const char* title, std::size_t length,
                              int conversion, std::size_t limit);

}  // namespace mebra
