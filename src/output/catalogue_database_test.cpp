#include "output/catalogue_database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "output/listing_line.h"
#include "sjis/cp932.h"
#include "testing/catalogue_calls.h"
#include "testing/memory_host.h"
#include "testing/temp_dir.h"

namespace mebra {
namespace {

// The flag is cleared here because sjisToUtf8() only ever sets it. At up to 3 bytes of output per
// input byte, 256 bytes serve inputs of up to 85 bytes.
std::string utf8Of(std::string_view sjis, bool* lossy) {
  char out[256];
  *lossy = false;
  return std::string(out, sjisToUtf8(sjis, out, lossy));
}

TEST(CatalogueText, ShiftJisBecomesUtf8AndLossIsTold) {
  // Malformed input counts by what is consumed: the three bytes 80 A0 FD give three U+FFFD, while
  // the pair 85 40 is read as a whole and gives one. A lead byte at the end of the text has no
  // partner and is replaced alone.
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
  // Ill-formed UTF-8 is "?" for its longest well-formed start: an overlong
  // NUL puts no NUL into the text, a surrogate or a cut sequence no bytes
  // of a guessed character.
  const struct {
    std::string_view utf8;
    std::string_view sjis;
  } bad[] = {{"a\xc0\x80z", "a??z"},
             {"\xed\xa0\x80", "???"},
             {"\xe3\x81z", "?z"},
             {"\xf5\x80\x80\x80z", "????z"}};
  for (const auto& c : bad) {
    unmapped = false;
    EXPECT_EQ(std::string(out, utf8ToSjis(c.utf8, out, sizeof out, &unmapped)),
              c.sjis);
    EXPECT_TRUE(unmapped);
  }
  // What does not fit is left out, the terminator kept.
  const std::size_t n = utf8ToSjis("abcdef", out, 4, &unmapped);
  EXPECT_LT(n, 4u);
  EXPECT_EQ(out[n], '\0');
}

// A listing line in the service's columns.
std::string listing(int number, const char* name, int size, int accesses = 17) {
  char line[96];
  std::snprintf(line, sizeof line, "%4d %-12s   %-9s 93/ 1/ 5   %07d   %7d\n",
                number, name, "ABC01234", size, accesses);
  return line;
}

class CatalogueWriter : public ::testing::Test {
 protected:
  // A skip in SetUp() also skips the test body, so no test runs on a database that was not opened.
  void SetUp() override {
    if (!SqliteDatabase::available()) GTEST_SKIP() << "built without SQLite";
    ASSERT_EQ(db_.open(dir_.pathOf("catalog.db")), DbOutcome::kOk);
  }

  void list(const char* boardTitle, const std::vector<std::string>& lines,
            const char* boardNumber = "2", const char* subPath = "1") {
    const DbBoard board{"TOOLS",    boardNumber, subPath,
                        boardTitle, boardTitle,  "TOOLS21.LST"};
    ASSERT_EQ(db_.writeBoard(board), DbOutcome::kOk);
    for (const std::string& line : lines) {
      ASSERT_EQ(db_.writeLine(measureListLine(line.c_str())), DbOutcome::kOk);
    }
    ASSERT_EQ(db_.writeLine(measureListLine("", 0)), DbOutcome::kOk);
  }
  void log(const char* boardTitle, const std::vector<std::string>& lines,
           const char* logName = "a.log") {
    ASSERT_EQ(db_.beginLog(logName), DbOutcome::kOk);
    list(boardTitle, lines);
    ASSERT_EQ(db_.endLog(), DbOutcome::kOk);
  }
  // The text of a one-row query of the test's own on the database file.
  std::string query(const std::string& sql) {
    SqliteDatabase check;
    std::string text;
    EXPECT_EQ(check.open(dir_.pathOf("catalog.db"), 1000), DbResult::kOk);
    EXPECT_EQ(check.queryText(sql.c_str(), &text), DbResult::kOk) << sql;
    return text;
  }
  // The search indexes' own check against the rows they index.
  void expectIndexesMatchRows() {
    SqliteDatabase check;
    ASSERT_EQ(check.open(dir_.pathOf("catalog.db"), 1000), DbResult::kOk);
    for (const char* sql : {"INSERT INTO entries_fts (entries_fts, rank) "
                            "VALUES ('integrity-check', 1)",
                            "INSERT INTO boards_fts (boards_fts, rank) "
                            "VALUES ('integrity-check', 1)"}) {
      EXPECT_EQ(check.execute(sql), DbResult::kOk) << sql;
    }
  }
  std::string search(const char* text, std::int64_t* found) {
    console_.clear();
    Screen screen(console_);
    EXPECT_EQ(db_.search(text, false, screen, found), DbOutcome::kOk);
    return console_.out();
  }

  // Members are destroyed in reverse order, so db_ goes before dir_, whose directory holds its
  // file.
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
  EXPECT_EQ(query("SELECT group_concat(file, ',') FROM (SELECT name || ':' "
                  "|| size AS file FROM files ORDER BY name)"),
            "OTHER.LZH:5,SAMPLE.LZH:400");
  log("TOOLS", {listing(12, "SAMPLE.LZH", 500), "      (Disk tool third)\n"});
  EXPECT_EQ(search("third", &found),
            "TOOLS [TOOLS] 12 SAMPLE.LZH 1993-01-05 500 (Disk tool third)\n");
  EXPECT_EQ(search("catalog", &found), "");
  EXPECT_EQ(search("OTHER", &found),
            "TOOLS [TOOLS] 11 OTHER.LZH 1993-01-05 5 (other)\n");

  expectIndexesMatchRows();
  EXPECT_EQ(query("SELECT count(*) FROM entries"), "2");
}

// The search indexes hold what the rows hold, as the tables' triggers keep
// them for other clients: new rows, searched texts that change (a
// description, the files, a board's path) and texts that stay.
TEST_F(CatalogueWriter, SearchIndexesFollowTheRows) {
  const DbBoard board{"TOOLS", "2", "1", "TOOLS", "MAIN > OLDPATH", "T.LST"};
  const DbBoard moved{"TOOLS", "2", "1", "TOOLS", "MAIN > NEWPATH", "T.LST"};
  const std::vector<std::vector<std::string>> logs[] = {
      {{listing(1, "KEEP.LZH", 1), "      (kept words)\n"},
       {listing(2, "TEXT.LZH", 1), "      (old words)\n"},
       {listing(3, "OLDFILE.LZH", 1), "      (files)\n"}},
      {{listing(1, "KEEP.LZH", 1), "      (kept words)\n"},
       {listing(2, "TEXT.LZH", 1), "      (new words)\n"},
       {listing(3, "NEWFILE.LZH", 1), listing(3, "MORE.DOC", 1),
        "      (files)\n"},
       {listing(4, "ADDED.LZH", 1), "      (added)\n"}},
  };
  int k = 0;
  for (const auto& entries : logs) {
    ASSERT_EQ(db_.beginLog(k == 0 ? "1.log" : "2.log"), DbOutcome::kOk);
    ASSERT_EQ(db_.writeBoard(k == 0 ? board : moved), DbOutcome::kOk);
    for (const auto& lines : entries) {
      for (const std::string& line : lines) {
        ASSERT_EQ(db_.writeLine(measureListLine(line.c_str())), DbOutcome::kOk);
      }
    }
    ASSERT_EQ(db_.writeLine(measureListLine("", 0)), DbOutcome::kOk);
    ASSERT_EQ(db_.endLog(), DbOutcome::kOk);
    expectIndexesMatchRows();
    ++k;
  }
  const struct {
    const char* query;
    std::int64_t found;
  } cases[] = {{"kept", 1},    {"old words", 0}, {"new words", 1},
               {"OLDFILE", 0}, {"NEWFILE", 1},   {"MORE.DOC", 1},
               {"added", 1},   {"OLDPATH", 0},   {"NEWPATH", 4}};
  for (const auto& c : cases) {
    std::int64_t found = 0;
    (void)search(c.query, &found);
    EXPECT_EQ(found, c.found) << c.query;
  }
  // Another client's change goes through the tables' triggers.
  {
    SqliteDatabase other;
    ASSERT_EQ(other.open(dir_.pathOf("catalog.db"), 1000), DbResult::kOk);
    ASSERT_EQ(other.execute("UPDATE entries SET search_description = "
                            "'changed by hand' WHERE entry = 1"),
              DbResult::kOk);
  }
  expectIndexesMatchRows();
  std::int64_t found = 0;
  (void)search("by hand", &found);
  EXPECT_EQ(found, 1);
  (void)search("kept", &found);
  EXPECT_EQ(found, 0);
}

// A log given up leaves nothing; the one before it stays.
TEST_F(CatalogueWriter, AbandonedLogLeavesNothing) {
  log("TOOLS", {listing(1, "KEEP.LZH", 1), "      (kept)\n"});
  ASSERT_EQ(db_.beginLog("b.log"), DbOutcome::kOk);
  // Both names hold "LZH", so the search below would count 2 if anything of this log stayed.
  list("TOOLS", {listing(2, "DROP.LZH", 1), "      (dropped)\n"});
  db_.abandonLog();
  std::int64_t found = 0;
  (void)search("LZH", &found);
  EXPECT_EQ(found, 1);
  EXPECT_NE(console_.out().find("KEEP.LZH"), std::string::npos);
}

// A title that lost bytes in UTF-8 is shown with the bytes of the log.
TEST_F(CatalogueWriter, LossyTitleIsShownAsTheLogHadIt) {
  // The pair 85 40 has no character in code page 932. The literal is cut after it, as "cd" would
  // be taken into the hex escape.
  const std::string title = std::string("      (ab\x85\x40") + "cd)\n";
  log("TOOLS", {listing(3, "X.LZH", 1), title});
  std::int64_t found = 0;
  // The raw pair is expected, not "?", which is what a way back from U+FFFD could give at best.
  EXPECT_EQ(search("X.LZH", &found),
            "TOOLS [TOOLS] 3 X.LZH 1993-01-05 1 (ab\x85\x40"
            "cd)\n");
}

// Command-line text is UTF-8 on some hosts and Shift-JIS on others.
TEST_F(CatalogueWriter, QueryIsTakenInTheHostsEncoding) {
  log("TOOLS", {listing(4, "VIEW.LZH", 1),
                "      (\x89\xe6\x91\x9c viewer)\n"});  // 画像
  // The same two kanji are asked for in both encodings, the flag telling which one the text is in;
  // each must find the one Shift-JIS title.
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

// A query typed where the input method writes the JIS forms (U+301C for
// "～", U+2212 for "－") finds the texts that hold those symbols.
TEST_F(CatalogueWriter, QueryInJisFormsFindsCodePage932Symbols) {
  log("TOOLS", {listing(5, "WAVE.LZH", 1),
                "      (\x82`\x81`\x82y \x81|1)\n"});  // Ａ～Ｚ －1
  for (const char* query : {"Ａ〜Ｚ", "Ａ～Ｚ", "\u22121", "－1"}) {
    SCOPED_TRACE(query);
    std::int64_t found = 0;
    search(query, &found);
    EXPECT_EQ(found, 1);
  }
}

// The description is the text between the first "(" and the last ")" of
// the line, blanks at its ends left out, every other byte as the log has it.
TEST_F(CatalogueWriter, DescriptionsAreStoredWhole) {
  const struct {
    const char* name;
    std::string line;
    const char* stored;  // quote(description)
    const char* sjis;    // hex(description_sjis)
  } cases[] = {
      {"half-width kana",
       "      (\x81"
       "c\x89\xc6\x8cv\x95\xeb\x81^\xc2\xb0\xd9\x81@MAG)\n",
       "'…家計簿／ﾂｰﾙ　MAG'", ""},  // (…家計簿／ﾂｰﾙ　MAG)
      {"quotes and a tab", "      (say \"hi\"\tthere)  \n",
       "'say \"hi\"\tthere'", ""},
      {"no closing parenthesis", "      ( cut at the end  \n",
       "'cut at the end'", ""},
      {"parentheses inside", "      (ver 1.0 (beta)) DOS\n", "'ver 1.0 (beta)'",
       ""},
      {"a cut pair", "      (ab\x82", "'ab\xEF\xBF\xBD'", "616282"},
      {"no DescriptionLine", "      no parenthesis\n", "NULL", ""},
  };
  ASSERT_EQ(db_.beginLog("a.log"), DbOutcome::kOk);
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    lines.push_back(listing(static_cast<int>(k + 1), "X.LZH", 1));
    lines.push_back(cases[k].line);
  }
  list("TOOLS", lines);
  ASSERT_EQ(db_.endLog(), DbOutcome::kOk);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].name);
    const std::string where =
        " FROM entries WHERE entry = " + std::to_string(k + 1);
    EXPECT_EQ(query("SELECT quote(description)" + where), cases[k].stored);
    EXPECT_EQ(query("SELECT hex(description_sjis)" + where), cases[k].sjis);
  }
}

// Blanks typed after a number name the same board file: one board row.
TEST_F(CatalogueWriter, BlanksTypedAfterANumberGiveOneBoard) {
  ASSERT_EQ(db_.beginLog("a.log"), DbOutcome::kOk);
  list("TOOLS", {listing(1, "A.LZH", 1), "      (a)\n"}, "2 ", "5-1 ");
  list("TOOLS", {listing(1, "A.LZH", 2), "      (a)\n"}, "2", "5-1");
  list("TOOLS", {listing(2, "B.LZH", 1), "      (b)\n"}, "02", "05-1");
  ASSERT_EQ(db_.endLog(), DbOutcome::kOk);
  EXPECT_EQ(query("SELECT group_concat(board_number || '|' || sub_path) "
                  "FROM boards"),
            "2|5-1");
  EXPECT_EQ(query("SELECT count(*) FROM entries"), "2");
  EXPECT_EQ(query("SELECT size FROM entries WHERE entry = 1"), "2");
}

// Access counts only grow: a sight with a lower count than the row's is
// older and leaves the facts (and the files) as they are, only when and in
// which log the entry was seen. The same sights in any order, in one log
// or in several, give the same facts.
TEST_F(CatalogueWriter, OlderSightNeverRollsAnEntryBack) {
  const std::vector<std::string> sight[] = {
      {listing(7, "GAME.LZH", 100, 10), "      (first)\n"},
      {listing(7, "GAME.LZH", 200, 20), listing(7, "GAME.DOC", 5, 20),
       "      (second)\n"},
      {listing(7, "GAME.LZH", 300, 30), "      (third)\n"},
  };
  const char* const facts = "30|300|third|GAME.LZH";
  const std::string factsSql =
      "SELECT e.accesses || '|' || e.size || '|' || e.description || '|' || "
      "(SELECT group_concat(file, ',') FROM entry_files WHERE entry_id = e.id)"
      " FROM entries e";
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2, 1}, {2, 0, 1}, {1, 2, 0}, {2, 2, 0}};
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    db_.close();
    std::remove(dir_.pathOf("catalog.db").c_str());
    ASSERT_EQ(db_.open(dir_.pathOf("catalog.db")), DbOutcome::kOk);
    for (const int k : order) {
      log("TOOLS", sight[k], (std::to_string(k + 1) + ".log").c_str());
    }
    EXPECT_EQ(query(factsSql), facts);
    EXPECT_EQ(query("SELECT l.name FROM entries e JOIN logs l "
                    "ON l.id = e.last_log_id"),
              std::to_string(order.back() + 1) + ".log");
  }
  // Within one log too.
  ASSERT_EQ(db_.beginLog("b.log"), DbOutcome::kOk);
  list("TOOLS", {listing(8, "NEW.LZH", 50, 40), "      (newer)\n"});
  list("TOOLS", {listing(8, "NEW.LZH", 40, 30), "      (older)\n"});
  ASSERT_EQ(db_.endLog(), DbOutcome::kOk);
  EXPECT_EQ(query("SELECT description FROM entries WHERE entry = 8"), "newer");
  EXPECT_EQ(query("SELECT count(*) FROM pragma_foreign_key_check"), "0");
}

// パズル, ﾊﾟｽﾞﾙ and ぱずる are one word, バス, ハス and バズル others; no
// match spans two fields or two file names; one and two characters are
// found in every field.
TEST_F(CatalogueWriter, SearchKeepsWordsAndFieldsApart) {
  log("\x82s\x82n\x82n\x82k\x82r > \x8f\xac\x95\xa8",  // ＴＯＯＬＳ > 小物
      {listing(1, "PZL.LZH", 1),
       "      (\x83p\x83Y\x83\x8b\x8fW)\n",  // パズル集
       listing(2, "HW.LZH", 1),
       "      (\xca\xdf\xbd\xde\xd9 \xb9\xde\xb0\xd1)\n",  // ﾊﾟｽﾞﾙ ｹﾞｰﾑ
       listing(3, "HR.LZH", 1), "      (\x82\xcf\x82\xb8\x82\xe9)\n",  // ぱずる
       listing(4, "HSL.LZH", 1), "      (\x83n\x83X\x83\x8b)\n",  // ハスル
       listing(5, "BZL.LZH", 1), "      (\x83o\x83Y\x83\x8b)\n",  // バズル
       listing(6, "BUS.LZH", 1),
       "      (\x83o\x83X\x8e\x9e\x8d\x8f\x95\\)\n",  // バス時刻表
       listing(7, "MENU.LZH", 1), "      (ver 1.0 (beta))\n",
       listing(8, "GAME.LZH", 1), listing(8, "SHOGI.DOC", 1),
       "      (\x8f\xab\x8a\xfb)\n",                                // 将棋
       listing(9, "TOOL.LZH", 1), "      (\xc2\xb0\xd9\x8fW)\n"});  // ﾂｰﾙ集
  const struct {
    const char* query;
    const char* entries;  // the entry numbers found
  } cases[] = {
      {"パズル", "1 2 3"},
      {"ﾊﾟｽﾞﾙ", "1 2 3"},
      {"ぱずる", "1 2 3"},
      {"ハス", "4"},
      {"バス", "6"},
      {") MENU", ""},
      {"(beta)", "7"},
      {"LZH SHOGI", ""},
      {"shogi", "8"},
      {"ツール", "9"},
      {"将", "8"},                  // one character: the description
      {"W", "2"},                   // the file names
      {"小", "1 2 3 4 5 6 7 8 9"},  // the board's path
      {"時刻", "6"},                // two characters
      {"ル集", "1 9"},
      {"hs", "4"},  // not across GAME.LZH and SHOGI.DOC
      {"ｔｏ", "1 2 3 4 5 6 7 8 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::int64_t found = 0;
    const std::string out = search(c.query, &found);
    std::string entries;
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t bracket = out.find("] ", at);
      const std::size_t blank = out.find(' ', bracket + 2);
      if (!entries.empty()) entries += ' ';
      entries += out.substr(bracket + 2, blank - bracket - 2);
      at = out.find('\n', at) + 1;
    }
    EXPECT_EQ(entries, c.entries) << out;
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

  // A schema that lacks what the program relies on is damaged; the file
  // stays as it is.
  ASSERT_EQ(db.open(dir.pathOf("catalog.db")), DbOutcome::kOk);
  db.close();
  SqliteDatabase other;
  ASSERT_EQ(other.open(dir.pathOf("catalog.db"), 1000), DbResult::kOk);
  ASSERT_EQ(other.execute("DROP TRIGGER entries_au"), DbResult::kOk);
  other.close();
  const auto bytes = dir.readFile("catalog.db");
  EXPECT_EQ(db.open(dir.pathOf("catalog.db")), DbOutcome::kNotDatabase);
  EXPECT_EQ(dir.readFile("catalog.db"), bytes);
}

}  // namespace
}  // namespace mebra
