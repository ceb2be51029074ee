// Turning the program's DOS-style names (platform/host.h) into host paths:
// the parts joined, every "\" as "/", the Shift-JIS text from the log as
// UTF-8, and then each component found among the entries of its directory
// with ASCII letter case ignored, as MS-DOS finds them. These are plain
// functions over a small view of the host's directories, so they are the same
// for the real host and the memory host of the tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"

namespace mebra {

// Appends `sjis` to `out` as UTF-8, character by character (walking it as
// Shift-JIS: a byte 0x81-0x9F or 0xE0-0xFC and the byte after it are one
// character). ASCII 0x20-0x7E, half-width katakana 0xA1-0xDF and the mapped
// two-byte characters whose first byte is 0x81-0x9F or 0xE0-0xEF convert;
// every other character (a control byte, 0x80, 0xA0, 0xF0-0xFF, a first byte
// at the end of the text, an unmapped pair) becomes one "_".
void appendSjisNameAsUtf8(std::string_view sjis, std::string& out);

// The joined name as the host spells it before the lookup: `host`, the
// converted `sjis`, `tail`, each "\" turned into "/".
[[nodiscard]] std::string spellHostPath(const DosName& name);
// The same into `path`, whose memory is reused.
void spellHostPath(const DosName& name, std::string& path);

// True when `a` and `b` are equal with ASCII letters compared in either case;
// every other byte must be the same.
[[nodiscard]] bool equalsIgnoringAsciiCase(std::string_view a,
                                           std::string_view b);

// What the lookup needs of the host's directories. A path here is a host
// path; the empty path is the current directory, and every other directory
// path handed to listNames() ends in "/".
class DirectoryNames {
 public:
  using NameVisitor = void (*)(std::string_view name, void* context);
  virtual ~DirectoryNames() = default;
  // True when an entry of exactly this spelling exists at `path`.
  [[nodiscard]] virtual bool exists(const std::string& path) = 0;
  // Calls `visit(name, context)` for every entry of the directory `path` but
  // "." and "..", in any order; false when it cannot be listed.
  [[nodiscard]] virtual bool listNames(const std::string& path,
                                       NameVisitor visit, void* context) = 0;
};

// Finds each component of the "/"-separated host path `spelled` in its
// directory: an entry of the exact spelling is taken; otherwise the entry
// that equals it with ASCII case ignored, the first in byte order where
// several do; otherwise the component keeps its spelling, and so does every
// component after it. Empty components, "." and ".." are kept as written.
// A leading "/" makes the path absolute; without it the path is relative to
// the current directory.
[[nodiscard]] std::string lookUpHostPath(std::string_view spelled,
                                         DirectoryNames& directories);

// spellHostPath() followed by lookUpHostPath().
[[nodiscard]] std::string hostPathOf(const DosName& name,
                                     DirectoryNames& directories);

}  // namespace mebra
