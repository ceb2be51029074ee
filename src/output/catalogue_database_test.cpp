#include "output/catalogue_database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output/catalogue_text.h"
#include "output/listing_line.h"
#include "testing/memory_host.h"
#include "testing/temp_dir.h"

namespace mebra {
namespace {

std::string utf8Of(std::string_view sjis, bool* lossy) {
  char out[256];
  *lossy = false;
  return std::string(out, sjisToUtf8(sjis, out, lossy));
}

TEST(CatalogueText, ShiftJisBecomesUtf8AndLossIsTold) {
  const struct {
    const char* name;
    std::string sjis;
    std::string utf8;
    bool lossy;
  } cases[] = {
      {"ASCII", "QED.LZH", "QED.LZH", false},
      {"kanji and kana", "\x8a\xbf\x8e\x9a\x83J\x83i", "漢字カナ", false},
      {"half-width katakana", "\xb6\xc5", "ｶﾅ", false},
      {"yen sign byte", "\\", "\\", false},
      {"line ends left out", "A\r\nB", "AB", false},
      {"cut pair", "A\x82", "A\xEF\xBF\xBD", true},
      {"byte of no character", "\x80\xa0\xfd",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", true},
      {"unmapped pair", "\x85\x40", "\xEF\xBF\xBD", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool lossy = false;
    EXPECT_EQ(utf8Of(c.sjis, &lossy), c.utf8);
    EXPECT_EQ(lossy, c.lossy);
  }
}

TEST(CatalogueText, Utf8GoesBackToShiftJis) {
  char out[64];
  bool unmapped = false;
  EXPECT_EQ(
      std::string(out, utf8ToSjis("漢字ｶﾅ A", out, sizeof out, &unmapped)),
      "\x8a\xbf\x8e\x9a\xb6\xc5 A");
  EXPECT_FALSE(unmapped);
  EXPECT_EQ(std::string(out, utf8ToSjis("é", out, sizeof out, &unmapped)), "?");
  EXPECT_TRUE(unmapped);
  // What does not fit is left out, the terminator kept.
  const std::size_t n = utf8ToSjis("abcdef", out, 4, &unmapped);
  EXPECT_LT(n, 4u);
  EXPECT_EQ(out[n], '\0');
}

// A listing line in the service's columns.
std::string listing(int number, const char* name, int size) {
  char line[96];
  std::snprintf(line, sizeof line, "%4d %-12s   %-9s 93/ 1/ 5   %07d   %7d\n",
                number, name, "ABC01234", size, 17);
  return line;
}

class CatalogueWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SqliteDatabase::available()) GTEST_SKIP() << "built without SQLite";
    ASSERT_EQ(db_.open(dir_.pathOf("catalog.db")), DbOutcome::kOk);
  }

  void list(const char* boardTitle, const std::vector<std::string>& lines) {
    const DbBoard board{"TOOLS",    "2",        "1",
                        boardTitle, boardTitle, "TOOLS21.LST"};
    ASSERT_EQ(db_.writeBoard(board), DbOutcome::kOk);
    for (const std::string& line : lines) {
      ASSERT_EQ(db_.writeLine(measureListLine(line.c_str())), DbOutcome::kOk);
    }
    ASSERT_EQ(db_.writeLine(measureListLine("", 0)), DbOutcome::kOk);
  }
  void log(const char* boardTitle, const std::vector<std::string>& lines) {
    ASSERT_EQ(db_.beginLog("a.log"), DbOutcome::kOk);
    list(boardTitle, lines);
    ASSERT_EQ(db_.endLog(), DbOutcome::kOk);
  }
  std::string search(const char* text, std::int64_t* found) {
    console_.clear();
    Screen screen(console_);
    EXPECT_EQ(db_.search(text, false, screen, found), DbOutcome::kOk);
    return console_.out();
  }

  TempDir dir_;
  CatalogueDatabase db_;
  MemoryConsole console_;
};

// An entry seen again is updated in place, its files as it has them now.
TEST_F(CatalogueWriter, EntrySeenAgainIsUpdated) {
  log("TOOLS", {listing(12, "SAMPLE.LZH", 300), listing(12, "SAMPLE.DOC", 20),
                "      (Disk catalog tool first) \n", "\n"});
  log("TOOLS", {listing(12, "SAMPLE.LZH", 400),
                "      ( Disk catalog tool second )\n", "\n"});
  std::int64_t found = 0;
  EXPECT_EQ(search("catalog", &found),
            "TOOLS [TOOLS] 12 SAMPLE.LZH 1993-01-05 400 (Disk catalog tool "
            "second)\n");
  EXPECT_EQ(found, 1);
  db_.close();
  ASSERT_EQ(db_.open(dir_.pathOf("catalog.db")), DbOutcome::kOk);
  EXPECT_EQ(search("SAMPLE.DOC", &found), "")
      << "the file the entry no longer has";
  EXPECT_EQ(found, 0);
}

// Seen twice in one log and again in the next, an entry keeps one row with
// its last sight and its files as they are now; the search index follows
// (its own check passes).
TEST_F(CatalogueWriter, EntrySeenTwiceInALogTakesItsLastSight) {
  ASSERT_EQ(db_.beginLog("a.log"), DbOutcome::kOk);
  list("TOOLS", {listing(12, "SAMPLE.LZH", 300), listing(12, "SAMPLE.DOC", 20),
                 "      (Disk catalog tool first) \n", "\n"});
  list("TOOLS",
       {listing(11, "OTHER.LZH", 5), "      (other)\n",
        listing(12, "SAMPLE.LZH", 400), "      (Disk catalog tool)\n", "\n"});
  ASSERT_EQ(db_.endLog(), DbOutcome::kOk);
  std::int64_t found = 0;
  EXPECT_EQ(search("catalog", &found),
            "TOOLS [TOOLS] 12 SAMPLE.LZH 1993-01-05 400 (Disk catalog tool)\n");
  EXPECT_EQ(found, 1);
  for (const char* gone : {"first", "SAMPLE.DOC"}) {
    EXPECT_EQ(search(gone, &found), "") << gone;
  }
  log("TOOLS", {listing(12, "SAMPLE.LZH", 500), "      (Disk tool third)\n"});
  EXPECT_EQ(search("third", &found),
            "TOOLS [TOOLS] 12 SAMPLE.LZH 1993-01-05 500 (Disk tool third)\n");
  EXPECT_EQ(search("catalog", &found), "");
  EXPECT_EQ(search("OTHER", &found),
            "TOOLS [TOOLS] 11 OTHER.LZH 1993-01-05 5 (other)\n");

  SqliteDatabase check;
  ASSERT_EQ(check.open(dir_.pathOf("catalog.db"), 1000), DbResult::kOk);
  for (const char* sql :
       {"INSERT INTO entries_fts (entries_fts) VALUES ('integrity-check')",
        "INSERT INTO boards_fts (boards_fts) VALUES ('integrity-check')"}) {
    EXPECT_EQ(check.execute(sql), DbResult::kOk) << sql;
  }
  std::int64_t rows = 0;
  ASSERT_EQ(check.queryInt("SELECT count(*) FROM entries", &rows),
            DbResult::kOk);
  EXPECT_EQ(rows, 2);
}

// A log given up leaves nothing; the one before it stays.
TEST_F(CatalogueWriter, AbandonedLogLeavesNothing) {
  log("TOOLS", {listing(1, "KEEP.LZH", 1), "      (kept)\n"});
  ASSERT_EQ(db_.beginLog("b.log"), DbOutcome::kOk);
  list("TOOLS", {listing(2, "DROP.LZH", 1), "      (dropped)\n"});
  db_.abandonLog();
  std::int64_t found = 0;
  (void)search("LZH", &found);
  EXPECT_EQ(found, 1);
  EXPECT_NE(console_.out().find("KEEP.LZH"), std::string::npos);
}

// A title that lost bytes in UTF-8 is shown with the bytes of the log.
TEST_F(CatalogueWriter, LossyTitleIsShownAsTheLogHadIt) {
  const std::string title = std::string("      (ab\x85\x40") + "cd)\n";
  log("TOOLS", {listing(3, "X.LZH", 1), title});
  std::int64_t found = 0;
  EXPECT_EQ(search("X.LZH", &found),
            "TOOLS [TOOLS] 3 X.LZH 1993-01-05 1 (ab\x85\x40"
            "cd)\n");
}

// Command-line text is UTF-8 on some hosts and Shift-JIS on others.
TEST_F(CatalogueWriter, QueryIsTakenInTheHostsEncoding) {
  log("TOOLS", {listing(4, "VIEW.LZH", 1),
                "      (\x89\xe6\x91\x9c viewer)\n"});  // 画像
  for (const bool shiftJis : {false, true}) {
    SCOPED_TRACE(shiftJis);
    console_.clear();
    Screen screen(console_);
    std::int64_t found = 0;
    EXPECT_EQ(db_.search(shiftJis ? "\x89\xe6\x91\x9c" : "画像", shiftJis,
                         screen, &found),
              DbOutcome::kOk);
    EXPECT_EQ(found, 1);
  }
}

TEST(CatalogueOpen, RefusesWhatItCannotUse) {
  if (!SqliteDatabase::available()) GTEST_SKIP() << "built without SQLite";
  TempDir dir;
  CatalogueDatabase db;
  EXPECT_EQ(db.open(dir.pathOf("missing/catalog.db")), DbOutcome::kCannotOpen);
  const std::string text = std::string(1024, 'x');
  ASSERT_TRUE(dir.writeFile("notes.txt", text));
  EXPECT_EQ(db.open(dir.pathOf("notes.txt")), DbOutcome::kNotDatabase);
  EXPECT_EQ(dir.readFile("notes.txt"), text);
  EXPECT_FALSE(db.isOpen());
}

}  // namespace
}  // namespace mebra
