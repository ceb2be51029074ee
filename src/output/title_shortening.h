// Shortening of long entry titles for the one-line list: decoration symbols
// dropped, white space thinned out, full-width characters made half-width.
#pragma once

namespace mebra {

// The symbols that shortening drops: "●◎■□◆◇☆★※△▲▽▼()".
extern const char kSymbolSet[];

// Writes the shortened `title` into `dest` and returns `dest`.
// REQUIRES: `dest` has room for strlen(title) + 1 bytes (no character grows)
// and does not overlap `title`. `conversion` 1, 2 or 3 chooses the degree of
// width conversion; any other value converts nothing.
char* shortenTitle(char* dest, const char* title, const char* symbolSet,
                   int conversion);

}  // namespace mebra
