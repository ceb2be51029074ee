/*
 * Tests the site writer from outside: HTML escaping on plain strings, then whole sites written
 * from a database on disk into an in-memory file system. In the fixture, log() stores a small log,
 * writeSite() runs the writer on the database's path and filesOf() takes a snapshot for byte
 * comparison. A build without SQLite skips the fixture's tests.
 */
#include "output/catalogue_site.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "output/catalogue_database.h"
#include "output/listing_line.h"
#include "platform/break_flag.h"
#include "testing/catalogue_calls.h"
#include "testing/memory_host.h"
#include "testing/temp_dir.h"

namespace mebra {
namespace {

TEST(CatalogueSite, MarkupCharactersAreEscaped) {
  // The "&amp;" case pins that text already looking like a reference is escaped again, so a log's
  // own characters show as they were.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain ＡＢＣ", "plain ＡＢＣ"},
      {"<script>", "&lt;script&gt;"},
      {"a & b", "a &amp; b"},
      {"&amp;", "&amp;amp;"},
      {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
      {"</td><img src=x onerror=alert(1)>",
       "&lt;/td&gt;&lt;img src=x onerror=alert(1)&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string out;
    appendHtmlEscaped(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

// The widths put each field in its listing column: name from 5, registrant from 20, date from 30,
// size from 41, accesses from 51. A name over 12 characters or a number over four digits would
// shift the rest.
std::string listing(int number, const char* name, int size) {
  char line[96];
  std::snprintf(line, sizeof line, "%4d %-12s   %-9s 93/ 1/ 5   %07d   %7d\n",
                number, name, "ABC01234", size, 17);
  return line;
}

// A database in a temp directory, its site written into a memory host.
class SiteWriting : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SqliteDatabase::available()) GTEST_SKIP() << "built without SQLite";
    ASSERT_EQ(db_.open(dir_.pathOf("catalog.db")), DbOutcome::kOk);
  }

  // An ASSERT that fails in here leaves only this helper, not the test that called it.
  void log(const char* sig, const std::vector<std::string>& lines) {
    ASSERT_EQ(db_.beginLog("a.log"), DbOutcome::kOk);
    const DbBoard board{sig, "2", "1", "TOOLS", "TOOLS", "TOOLS21.LST"};
    ASSERT_EQ(db_.writeBoard(board), DbOutcome::kOk);
    for (const std::string& line : lines) {
      ASSERT_EQ(db_.writeLine(measureListLine(line.c_str())), DbOutcome::kOk);
    }
    ASSERT_EQ(db_.writeLine(measureListLine("", 0)), DbOutcome::kOk);
    ASSERT_EQ(db_.endLog(), DbOutcome::kOk);
  }

  SiteOutcome writeSite(MemoryFileSystem& files,
                        std::string_view dir = "SITE\\") {
    SiteSummary summary;
    return writeCatalogueSite(dir_.pathOf("catalog.db"), dir, files, &summary);
  }

  static std::map<std::string, std::string> filesOf(MemoryFileSystem& files) {
    std::map<std::string, std::string> all;
    for (const std::string& path : files.filePaths()) {
      all[path] = files.fileBytes(path).value_or("(none)");
    }
    return all;
  }

  // Members are destroyed in reverse order, so the database goes before the directory that holds
  // its file.
  TempDir dir_;
  CatalogueDatabase db_;
};

TEST_F(SiteWriting, OnlyTheSiteDirectoryIsMade) {
  log("TOOLS", {listing(12, "SAMPLE.LZH", 300), "      (tool)\n"});
  MemoryFileSystem files;
  // The parent NO is missing too, and only the last level may be made, so the writer has to give
  // up before any file is written.
  EXPECT_EQ(writeSite(files, "NO\\SITE\\"), SiteOutcome::kCannotMakeDirectory);
  EXPECT_TRUE(files.filePaths().empty());
  EXPECT_EQ(writeSite(files), SiteOutcome::kOk);
  EXPECT_TRUE(files.fileBytes("SITE\\index.html"));
}

// The search page folds a symbol typed in its JIS form as the one code page
// 932 holds, as /F= does.
TEST_F(SiteWriting, SearchPageFoldsTheJisFormsOfSymbols) {
  log("TOOLS", {listing(12, "SAMPLE.LZH", 300), "      (tool)\n"});
  MemoryFileSystem files;
  ASSERT_EQ(writeSite(files), SiteOutcome::kOk);
  const std::string index =
      files.fileBytes("SITE\\search-index.js").value_or("");
  for (const char* fold : {"\"～\":\"~\"", "\"〜\":\"~\"", "\"−\":\"-\"",
                           "\"－\":\"-\"", "\"—\":\"―\""}) {
    EXPECT_NE(index.find(fold), std::string::npos) << fold;
  }
}

TEST_F(SiteWriting, KeyboardBreakStopsBetweenPages) {
  log("TOOLS", {listing(12, "SAMPLE.LZH", 300), "      (tool)\n"});
  MemoryFileSystem files;
  requestBreak();
  EXPECT_EQ(writeSite(files), SiteOutcome::kInterrupted);
  // The break flag outlives this test, so it is cleared before any later one runs; the check above
  // is an EXPECT so that this line is still reached.
  clearBreak();
  EXPECT_FALSE(files.fileBytes("SITE\\index.html"));
}

// A write that fails leaves every file of the site either as it was or as
// the new site has it, and no part of one.
TEST_F(SiteWriting, FailedWritesLeaveOldOrNewFilesWhole) {
  log("TOOLS", {listing(12, "SAMPLE.LZH", 300), "      (tool)\n"});
  const std::size_t budgets[] = {0, 100, 3000, 20000, 60000};
  std::vector<std::unique_ptr<MemoryFileSystem>> sites;
  // One site per budget and one for the failing close, six in all, each written before the second
  // log so that they start with the old content.
  for (std::size_t k = 0; k < std::size(budgets) + 1; ++k) {
    sites.push_back(std::make_unique<MemoryFileSystem>());
    ASSERT_EQ(writeSite(*sites.back()), SiteOutcome::kOk);
  }
  const std::map<std::string, std::string> old = filesOf(*sites.back());
  log("TOOLS", {listing(13, "OTHER.LZH", 500), "      (other)\n"});
  MemoryFileSystem fresh;
  ASSERT_EQ(writeSite(fresh), SiteOutcome::kOk);
  const std::map<std::string, std::string> now = filesOf(fresh);
  ASSERT_NE(old, now);
  for (std::size_t k = 0; k < std::size(budgets); ++k) {
    SCOPED_TRACE(budgets[k]);
    MemoryFileSystem& files = *sites[k];
    files.diskFullAfter(budgets[k]);
    EXPECT_EQ(writeSite(files), SiteOutcome::kCannotWrite);
    const std::map<std::string, std::string> left = filesOf(files);
    for (const auto& [path, bytes] : left) {
      SCOPED_TRACE(path);
      // A temporary file left behind is in neither map and fails here.
      ASSERT_TRUE(old.count(path) || now.count(path));
      EXPECT_TRUE((old.count(path) && bytes == old.at(path)) ||
                  (now.count(path) && bytes == now.at(path)));
    }
  }
  // A write error that shows only at the close.
  MemoryFileSystem& files = *sites.back();
  // The close comes before the rename, so index.html must keep its old bytes and the temporary
  // file must be gone.
  files.failClose("SITE/index.html.tmp");
  EXPECT_EQ(writeSite(files), SiteOutcome::kCannotWrite);
  EXPECT_FALSE(files.fileBytes("SITE\\index.html.tmp"));
  EXPECT_EQ(files.fileBytes("SITE\\index.html"), old.at("SITE/index.html"));
}

}  // namespace
}  // namespace mebra
