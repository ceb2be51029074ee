/*
 * Tests how a raw command tail becomes words, how wildcard words become file names, and how a log
 * name is told from an option. The splitting, matching and log tests walk tables of cases, each
 * traced so that a failure shows its row and the later rows still run. The wildcard step runs
 * through a fixture whose in-memory directory is filled anew for each test.
 */
#include "platform/arguments.h"

#include <gtest/gtest.h>

#include "testing/memory_host.h"

namespace mebra {
namespace {

#ifdef _WIN32
constexpr bool kPosix = false;
#else
// Arguments.cpp keeps its own constant in an unnamed namespace, so the tests need this one for
// results that differ by host.
constexpr bool kPosix = true;
#endif

// Joins the words into one string that shows text, boundaries and the literal flag at once:
// `[a]""` is the plain word a, then an empty literal word.
std::string show(const std::vector<Argument>& words) {
  std::string out;
  for (const Argument& w : words) {
    out += w.literal ? "\"" + w.text + "\"" : "[" + w.text + "]";
  }
  return out;
}

TEST(SplitCommandTail, FollowsTheDosRules) {
  struct Case {
    const char* name;
    std::string_view tail;
    std::string_view want;  // [word] or "literal word"
  };
  // A closing quote ends a literal word but not an option: `"a"b` gives two words, while the x
  // after `/s="my catalog.db"` joins its option. In `/F=a="b c"` the first "=" has no quote after
  // it, so the later quotes are plain bytes and the blank splits.
  const Case kCases[] = {
      {"empty", "", ""},
      {"blanks only", " \t ", ""},
      {"blanks and tabs separate", " a.log\t/C  /o=x ", "[a.log][/C][/o=x]"},
      {"quoted word keeps blanks", "\"my log.txt\" /R", "\"my log.txt\"[/R]"},
      {"quoted word is literal", "\"*.log\"", "\"*.log\""},
      {"empty quotes", "a \"\"", "[a]\"\""},
      {"unclosed quote runs to the end", "\"a b", "\"a b\""},
      {"word ends at the closing quote", "\"a\"b c", "\"a\"[b][c]"},
      {"quote inside a word is a byte", "a\"b c\"", "[a\"b][c\"]"},
      {"quoted option value", "/F=\"DOS tool\" /s=\"my catalog.db\"x",
       "[/F=DOS tool][/s=my catalog.dbx]"},
      {"quote after a later =", "/F=a=\"b c\"", "[/F=a=\"b][c\"]"},
      {"unclosed option value", "/F=\"a b", "[/F=a b]"},
      {"Shift-JIS bytes", "\x83\x65\x83\x58.log",  // "テス"
       "[\x83\x65\x83\x58.log]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(splitCommandTail(c.tail)), c.want);
  }
}

TEST(MatchWildcard, MatchesAsDosDoesWithHiddenNamesLeftOut) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool want;
  };
  // For a*b*c the second "*" replaces the first as the place to go back to. In aXcYb the b matches
  // last, which leaves the pattern's c unmatched.
  const Case kCases[] = {
      {"*.log", "a.log", true},
      {"*.LOG", "a.log", true},
      {"A?.Log", "ab.LOG", true},
      {"*.log", "a.log.bak", false},
      {"*", "a.b.c", true},
      {"*log", "a.log", true},  // "*" takes the "." too
      {"*.*", "README", false},
      {"?", "", false},
      {"?", "ab", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXcYb", false},
      {"*", "", true},
      {"*", ".profile", false},
      {".*", ".profile", false},
      {"?profile", ".profile", false},
      {"a.log", "A.LOG", true},
      {"[", "{", false},                      // only letters fold
      {"\xc3\xa4.*", "\xc3\x84.x", false},    // "ä" is not "Ä"
      {"?.log", "\xe3\x81\x82.log", kPosix},  // "あ", one UTF-8 character
      // Ill-formed UTF-8 is a character a byte (an overlong "/", a
      // surrogate), as everywhere UTF-8 is read.
      {"?.log", "\xc0\xaf.log", false},
      {"??.log", "\xc0\xaf.log", true},
      {"???.log", "\xed\xa0\x80.log", kPosix},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + std::string(c.name));
    EXPECT_EQ(matchWildcard(c.pattern, c.name), c.want);
  }
}

class ExpandWildcards : public ::testing::Test {
 protected:
  // The directory, the dotted name and notes.txt are there to be left out by *.log.
  void SetUp() override {
    files_.addFile("b.LOG", "");
    files_.addFile("a.log", "");
    files_.addFile("C.log", "");
    files_.addFile(".hidden.log", "");
    files_.addFile("notes.txt", "");
    files_.addDirectory("dir.log");
    files_.addFile("Logs/x.log", "");
    files_.addFile("Logs/y.LOG", "");
  }
  std::vector<std::string> expand(std::vector<Argument> words) {
    return expandWildcards(words, files_);
  }

  MemoryFileSystem files_;
};

// C (0x43) sorts before a (0x61), and the files were added in another order, so the sort is what
// is tested.
TEST_F(ExpandWildcards, OrdinaryFilesInByteOrderOfTheirNames) {
  EXPECT_EQ(expand({{"*.log"}}),
            (std::vector<std::string>{"C.log", "a.log", "b.LOG"}));
}

TEST_F(ExpandWildcards, DirectoryPartStaysInFrontAsWritten) {
  const std::vector<std::string> want = {"LOGS\\x.log", "LOGS\\y.LOG"};
  EXPECT_EQ(expand({{"LOGS\\*.log"}}), want);
  EXPECT_EQ(expand({{"logs/?.LOG"}}),
            (std::vector<std::string>{"logs/x.log", "logs/y.LOG"}));
}

// The second notes.txt stays: duplicates are not merged.
TEST_F(ExpandWildcards, OnlyWildcardWordsThatMatchAreReplaced) {
  const std::vector<std::string> want = {
      "/C",        "*.zip",    "missing\\*.log", "\"*.txt\" is literal",
      "notes.txt", "notes.txt"};
  EXPECT_EQ(expand({{"/C"},
                    {"*.zip"},
                    {"missing\\*.log"},
                    {"\"*.txt\" is literal", true},
                    {"*.txt"},
                    {"notes.txt"}}),
            want);
}

TEST(IsLogArgument, TellsLogsFromOptions) {
  struct Case {
    std::string_view argument;
    bool want;
  };
  // /tmp/x=y.log has a second "/" before its "="; in /O=/home/me/out it comes after.
  const Case kCases[] = {
      {"a.log", true},
      {"", true},
      {"/C", false},
      {"/O=out/sub", false},
      {"/O=/home/me/out", false},
      {"/", false},
      {"/home/me/a.log", kPosix},
      {"/tmp/x=y.log", kPosix},
      {"/a=b/c", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(isLogArgument(c.argument), c.want);
  }
}

}  // namespace
}  // namespace mebra
