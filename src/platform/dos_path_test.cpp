/*
 * Checks how a DOS-style name becomes a host path: Shift-JIS bytes turn into UTF-8, the three
 * parts are joined with slashes, and each component is matched against the names that exist. The
 * first two tests need no file system. The lookup test runs on an in-memory tree, so directories
 * that differ only in letter case can stand side by side whatever the host's disk allows.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace mebra {
namespace {

TEST(DosPath, ShiftJisNameConvertsCharacterByCharacter) {
  struct Case {
    const char* name;
    std::string_view sjis;
    std::string_view want;
  };
  // A first byte takes a bad second byte with it: 0x83 0x7F and "A" give "_A", one mark for two
  // bytes. The literal is split there because the hex escape would otherwise take the A as another
  // digit.
  const Case kCases[] = {
      {"printable ASCII", "Ab 1~!", "Ab 1~!"},
      {"control bytes and DEL", "\x01\x1f\x7f", "___"},
      {"half-width katakana", "\xa1\xb1\xdf",  // "｡ｱﾟ"
       "\xef\xbd\xa1\xef\xbd\xb1\xef\xbe\x9f"},
      {"two-byte characters", "\x83\x65\x83\x58\x83\x67",  // "テスト"
       "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"},
      {"row 13 and a last-row kanji", "\x87\x40\xea\xa2",  // "①" "瑤"
       "\xe2\x91\xa0\xe7\x91\xa4"},
      {"full-width backslash is no separator", "\x81\x5f",  // "＼"
       "\xef\xbc\xbc"},
      {"bytes that start no character", "\x80\xa0\xfd\xfe\xff", "_____"},
      {"first byte at the end", "AB\x83", "AB_"},
      {"second byte out of range",
       "\x83\x7f"
       "A",
       "_A"},
      {"second byte a blank", "\x83 A", "_A"},
      {"unmapped pair", "\x85\x40", "_"},
      {"user-defined row", "\xf0\x40", "_"},
      {"vendor row the code page maps", "\xfa\x40", "_"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The leading "x" shows that the function appends and keeps what the string held.
    std::string out = "x";
    appendSjisNameAsUtf8(c.sjis, out);
    std::string want = "x";
    want.append(c.want);
    EXPECT_EQ(out, want);
  }
}

TEST(DosPath, SpellingJoinsThePartsWithSlashes) {
  EXPECT_EQ(spellHostPath({"out\\sub\\", "\x83\x65", "30.LST"}),  // "テ"
            "out/sub/\xe3\x83\x86"
            "30.LST");
  // A cut character in the Shift-JIS part takes no code byte with it.
  EXPECT_EQ(spellHostPath({"", "AB\x83", "1.LST"}), "AB_1.LST");
  EXPECT_EQ(spellHostPath({"/home/me/", "", "a.log"}), "/home/me/a.log");
}

// A directory tree given as its paths; directories end in "/".
class FakeDirectories final : public DirectoryNames {
 public:
  explicit FakeDirectories(std::set<std::string> paths)
      : paths_(std::move(paths)) {}

  // A directory is found with or without its final slash, a file only without.
  bool exists(const std::string& path) override {
    return paths_.count(path) != 0 || paths_.count(path + "/") != 0;
  }
  bool listNames(const std::string& path, NameVisitor visit,
                 void* context) override {
    // The empty path and the root need no entry of their own; another path must be held exactly as
    // given, final slash included.
    if (!path.empty() && path != "/" && paths_.count(path) == 0) return false;
    for (const std::string& p : paths_) {
      // Being strictly longer also leaves `rest` non-empty, which back() needs.
      if (p.size() <= path.size() || p.compare(0, path.size(), path) != 0) {
        continue;
      }
      // Listing "/abs/" turns "/abs/Dir/" into "Dir", while "/abs/Dir/f.txt" leaves "Dir/f.txt",
      // whose slash marks it as deeper.
      std::string_view rest = std::string_view(p).substr(path.size());
      if (rest.back() == '/') rest.remove_suffix(1);
      if (rest.find('/') == std::string_view::npos) visit(rest, context);
    }
    return true;
  }

 private:
  std::set<std::string> paths_;
};

TEST(DosPath, ComponentsAreLookedUpWithAsciiCaseIgnored) {
  FakeDirectories tree({
      "out/",
      "out/X.LST",
      "dup/",
      "Dup/",
      "DUP/",
      "\xc3\xa4/",  // "ä"
      "/abs/",
      "/abs/Dir/",
      "/abs/Dir/f.txt",
  });
  struct Case {
    const char* name;
    std::string_view spelled;
    std::string_view want;
  };
  // "dUP" has no exact match, so "DUP" wins: U (0x55) sorts before u (0x75).
  const Case kCases[] = {
      {"exact", "out/X.LST", "out/X.LST"},
      {"every component", "OUT/x.lst", "out/X.LST"},
      {"directory with trailing slash", "OUT/", "out/"},
      {"missing file keeps its spelling", "OUT/New.Lst", "out/New.Lst"},
      {"nothing below a missing directory", "NEW/OUT/X", "NEW/OUT/X"},
      {"exact spelling wins", "dup/a", "dup/a"},
      {"else the first in byte order", "dUP/a", "DUP/a"},
      {"absolute path", "/ABS/dir/F.TXT", "/abs/Dir/f.txt"},
      {"empty component kept", "out//X.LST", "out//X.LST"},
      {"below a file nothing is found", "out/x.lst/y", "out/X.LST/y"},
      {"only ASCII letters fold", "\xc3\x84/a", "\xc3\x84/a"},  // "Ä"
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lookUpHostPath(c.spelled, tree), c.want);
  }
}

}  // namespace
}  // namespace mebra
