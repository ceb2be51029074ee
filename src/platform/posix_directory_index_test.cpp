/*
 * Compares the directory index with a plain scan over a list of names, then follows it through
 * additions and removals, in memory and without a real directory. Names go in through add(), and
 * the answer of otherSpelling() is held against the scan or a result written out in the test.
 * Names of more than fifteen letters get a test of their own, since the index answers kUnknown
 * where the scan would find a spelling.
 */
#include "platform/posix_directory_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_path.h"

namespace mebra {
namespace {

using Match = DirectoryIndex::Match;

// What reading the directory finds for a name whose exact spelling is
// missing: the first entry in byte order that equals it with case ignored.
std::string firstOtherSpelling(const std::vector<std::string>& entries,
                               const std::string& name) {
  // Empty stands for no match yet, which also lets the first match in without a comparison.
  std::string best;
  for (const std::string& entry : entries) {
    if (entry != name && equalsIgnoringAsciiCase(entry, name) &&
        (best.empty() || entry < best)) {
      best = entry;
    }
  }
  return best;
}

DirectoryIndex indexOf(const std::vector<std::string>& entries) {
  DirectoryIndex index;
  for (const std::string& entry : entries) index.add(entry);
  return index;
}

TEST(DirectoryIndex, SpellsTheEntryThatReadingTheDirectoryWouldFind) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    std::string name;
  };
  // A name with another spelling here has at most fifteen letters, as the loop below accepts only
  // kNone or kSpelling. With "ab.txt" itself left out, "Ab.txt" has the case bits 01111 (15) and
  // "aB.txt" 10111 (23), so "Ab.txt" is expected.
  const Case kCases[] = {
      {"empty directory", {}, "A.LST"},
      {"only the own spelling", {"A.LST", "B.LST"}, "A.LST"},
      {"one other spelling", {"x.lst", "board30.lst"}, "BOARD30.LST"},
      {"mixed case", {"Board30.Lst"}, "bOARD30.lST"},
      {"several: first in byte order",
       {"ab.txt", "AB.TXT", "Ab.txt"},
       "aB.TxT"},
      {"several, the own one left out",
       {"ab.txt", "aB.txt", "Ab.txt"},
       "ab.txt"},
      {"a prefix is no match", {"ab", "abc", "ABCD"}, "ABC"},
      {"other bytes must be equal", {"a_1.lst", "a-1.lst"}, "A+1.LST"},
      {"UTF-8 around letters",
       {"\xe3\x83\x86"
        "ab.LST"},  // "テab.LST"
       "\xe3\x83\x86"
       "AB.lst"},
      {"non-ASCII letters are not folded", {"\xc3\xa9.txt"}, "\xc3\x89.TXT"},
      {"fifteen letters", {"abcdefghijklmno"}, "ABCDEFGHIJKLMNO"},
      {"sixteen letters, no match", {"abcdefghijklmnop"}, "ABCDEFGHIJKLMNOQ"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const DirectoryIndex index = indexOf(c.entries);
    const std::string want = firstOtherSpelling(c.entries, c.name);
    // A kSpelling answer that leaves the string unwritten fails the comparison below.
    std::string spelling = "unset";
    const Match match = index.otherSpelling(c.name, &spelling);
    if (want.empty()) {
      EXPECT_EQ(match, Match::kNone);
    } else {
      EXPECT_EQ(match, Match::kSpelling);
      EXPECT_EQ(spelling, want);
    }
  }
}

TEST(DirectoryIndex, LongNamesLeaveTheSpellingToTheDirectory) {
  // The two long names have 20 letters each and fold alike, so they share one slot with unknown
  // cases.
  const DirectoryIndex index =
      indexOf({"averylongfilename.txt", "AVeryLongFileName.TXT", "short.txt"});
  std::string spelling;
  EXPECT_EQ(index.otherSpelling("AVERYLONGFILENAME.TXT", &spelling),
            Match::kUnknown);
  // One more letter changes the folded hash, so even a name too long to spell can be ruled out.
  EXPECT_EQ(index.otherSpelling("AVERYLONGFILENAMES.TXT", &spelling),
            Match::kNone);
  EXPECT_EQ(index.otherSpelling("SHORT.TXT", &spelling), Match::kSpelling);
  EXPECT_EQ(spelling, "short.txt");
}

TEST(DirectoryIndex, FollowsTheNamesAddedAndRemoved) {
  DirectoryIndex index;
  std::string spelling;
  index.add("NEW.LST");
  index.add("NEW.LST");  // opened again: still one entry
  EXPECT_EQ(index.entries(), 1u);
  EXPECT_EQ(index.otherSpelling("new.lst", &spelling), Match::kSpelling);
  EXPECT_EQ(spelling, "NEW.LST");
  index.add("new.LST");
  EXPECT_EQ(index.otherSpelling("New.lst", &spelling), Match::kSpelling);
  EXPECT_EQ(spelling, "NEW.LST");
  // Both spellings start probing at the same slot. The removed one must stay marked, not free, or
  // the search would stop before it reaches "new.LST".
  index.remove("NEW.LST");
  EXPECT_EQ(index.otherSpelling("New.lst", &spelling), Match::kSpelling);
  EXPECT_EQ(spelling, "new.LST");
  index.remove("new.LST");
  index.remove("gone.lst");  // never there
  EXPECT_EQ(index.otherSpelling("New.lst", &spelling), Match::kNone);
  EXPECT_EQ(index.entries(), 0u);
}

// Many entries, and many of them removed again: the table grows and is
// rebuilt, and every entry still answers for every spelling.
TEST(DirectoryIndex, KeepsEveryEntryThroughGrowthAndRemovals) {
  const auto boardName = [](int k) {
    char name[16];
    std::snprintf(name, sizeof name, "b%05d.lst", k);
    return std::string(name);
  };
  const auto upper = [](std::string name) {
    for (char& c : name) c = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    return name;
  };
  DirectoryIndex index;
  // Growing from 16 slots, the table reaches 32768 here, as 16384 hold at most 12288 entries.
  for (int k = 0; k < 20000; ++k) index.add(boardName(k));
  for (int k = 0; k < 20000; k += 2) index.remove(boardName(k));
  for (int k = 20000; k < 30000; ++k) index.add(boardName(k));
  EXPECT_EQ(index.entries(), 20000u);
  std::string spelling;
  for (int k = 0; k < 30000; ++k) {
    const bool present = k >= 20000 || k % 2 == 1;
    // The stored names are all lower case, so the upper-case query is never the entry's own
    // spelling.
    const Match match = index.otherSpelling(upper(boardName(k)), &spelling);
    ASSERT_EQ(match, present ? Match::kSpelling : Match::kNone) << k;
    if (present) {
      ASSERT_EQ(spelling, boardName(k));
    }
  }
}

}  // namespace
}  // namespace mebra
