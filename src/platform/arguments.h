// The argument list: the MS-DOS splitting of a raw command tail, the wildcard
// step, and the test that tells a log name from an option.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace mebra {

// One word of the command line. `literal` words (written in double quotes)
// skip the wildcard step.
struct Argument {
  std::string text;
  bool literal = false;
};

// Splits a raw command tail by the MS-DOS rules: blanks and tabs separate
// words; a word that begins with a double quote runs to the next double
// quote (or the end), the quotes dropped, and is literal. An option's value
// quoted right after its first "=" is taken so too: /F="DOS つき" is the
// word /F=DOS つき.
[[nodiscard]] std::vector<Argument> splitCommandTail(std::string_view tail);

// True when `pattern` (a name without directory part) matches `name`: "*"
// any run of characters, "." included, "?" exactly one character (of the
// host's encoding of names: UTF-8 on POSIX hosts, Shift-JIS on Windows),
// ASCII letters in either case. Names that begin with "." never match
// (hidden files).
[[nodiscard]] bool matchWildcard(std::string_view pattern,
                                 std::string_view name);

// The wildcard step: every word that is not literal and holds "*" or "?" is
// replaced by the ordinary files that match its name part, in byte order of
// their names, each with the word's directory part in front; a word that
// matches nothing (or whose directory cannot be listed) stays as written.
// The directory part runs up to and including the last "\" or "/" (on
// Windows also ":", and a "\" that is a Shift-JIS second byte does not
// count). The directory is listed through `files`, so it is found as any
// other name is.
[[nodiscard]] std::vector<std::string> expandWildcards(
    const std::vector<Argument>& words, FileSystem& files);

// True when the argument names a log rather than an option: its first byte
// is not "/", or (on POSIX hosts) it begins with "/" and holds another "/"
// before its first "=" (anywhere, when it has no "="), an absolute path.
[[nodiscard]] bool isLogArgument(std::string_view argument);

}  // namespace mebra
