// The SQLite that is linked in (the system's, or the one compiled into
// mebra.exe) has what the catalogue database needs: files under names in
// UTF-8, the FTS5 trigram tokenizer for Japanese titles, and locks that keep
// a second writer out.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "testing/temp_dir.h"

namespace mebra {
namespace {

// sqlite3_close() refuses a connection that still has unfinalized statements, so a Statement has
// to be destroyed before its Database; declaring it later in the same scope does that.
struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
  }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Database open(const std::string& path) {
  sqlite3* db = nullptr;
  const int status = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually hands out a connection even when opening fails, and it must be closed too, so
  // it gets its owner before the status is looked at.
  Database owned(db);
  if (status != SQLITE_OK) {
    ADD_FAILURE() << "open " << path << ": " << sqlite3_errstr(status);
    owned.reset();
  }
  return owned;
}

// On failure the statement stays null and the result is empty, which callers test before using it.
Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  }
  return Statement(statement);
}

// The rowids of the titles that hold `phrase`.
std::vector<sqlite3_int64> search(sqlite3* db, const std::string& phrase) {
  std::vector<sqlite3_int64> rows;
  Statement query = prepare(
      db, "SELECT rowid FROM titles WHERE titles MATCH ? ORDER BY rowid");
  if (!query) return rows;
  // The quotes make the phrase one FTS5 string, so its trigrams must follow each other in the
  // title and nothing in it is read as query syntax.
  const std::string quoted = "\"" + phrase + "\"";
  sqlite3_bind_text(query.get(), 1, quoted.c_str(), -1, SQLITE_TRANSIENT);
  int status;
  while ((status = sqlite3_step(query.get())) == SQLITE_ROW) {
    rows.push_back(sqlite3_column_int64(query.get(), 0));
  }
  // The loop also ends on an error; only SQLITE_DONE means that the rows are complete.
  EXPECT_EQ(status, SQLITE_DONE) << sqlite3_errmsg(db);
  return rows;
}

TEST(SqliteSmoke, TrigramIndexFindsJapaneseTextInAFileNamedInUtf8) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string name = "カタログ.db";
  {
    // This block closes the database before the directory is listed, and the searches below run on
    // a new connection, so they read what was stored in the file.
    Database db = open(dir.pathOf(name));
    ASSERT_TRUE(db);
    ASSERT_EQ(sqlite3_exec(db.get(),
                           "CREATE VIRTUAL TABLE titles USING "
                           "fts5(title, tokenize='trigram')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db.get());
    Statement insert =
        prepare(db.get(), "INSERT INTO titles(rowid, title) VALUES (?, ?)");
    ASSERT_TRUE(insert);
    const char* titles[] = {"ゲームソフト集　ＶＥＲ２．０",
                            "通信ソフトの使い方", "画像ツール"};
    for (int i = 0; i < 3; ++i) {
      sqlite3_bind_int(insert.get(), 1, i + 1);
      sqlite3_bind_text(insert.get(), 2, titles[i], -1, SQLITE_STATIC);
      ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE)
          << sqlite3_errmsg(db.get());
      // A statement that has been stepped takes new bindings only after a reset.
      sqlite3_reset(insert.get());
    }
  }

  // The name reached the file system as these characters, not as bytes of
  // some code page.
  bool found = false;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(dir.path(), error)) {
    found = found || entry.path().filename().u8string() == u8"カタログ.db";
  }
  EXPECT_TRUE(found) << "no file named " << name;

  Database db = open(dir.pathOf(name));
  ASSERT_TRUE(db);
  // "ソフト" is a single trigram, found in titles 1 and 2. "フトの使" needs フトの and then トの使, which only
  // title 2 has. "ソフトウ" finds nothing: its first trigram occurs, but フトウ does not.
  const struct {
    const char* phrase;
    std::vector<sqlite3_int64> rows;
  } cases[] = {
      {"ソフト", {1, 2}},  {"フトの使", {2}}, {"ＶＥＲ２．", {1}},
      {"画像ツール", {3}}, {"ソフトウ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(search(db.get(), c.phrase), c.rows);
  }
}

TEST(SqliteSmoke, SecondWriterIsKeptOutWhileATransactionIsOpen) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  Database first = open(dir.pathOf("catalog.db"));
  Database second = open(dir.pathOf("catalog.db"));
  ASSERT_TRUE(first && second);
  // BEGIN IMMEDIATE takes the write lock at once instead of at the first change, so the first
  // connection holds it without having written a row.
  ASSERT_EQ(sqlite3_exec(first.get(), "CREATE TABLE t(x); BEGIN IMMEDIATE",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // No busy timeout is set, so the second connection fails straight away instead of waiting for
  // the lock.
  EXPECT_EQ(
      sqlite3_exec(second.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
      SQLITE_BUSY);
  ASSERT_EQ(sqlite3_exec(first.get(), "COMMIT", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(second.get(), "BEGIN IMMEDIATE; COMMIT", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
}

}  // namespace
}  // namespace mebra
