// The catalogue database: every board, entry and file of the lists in one
// SQLite file, written in place of duplicates (an entry seen again updates
// its row), one transaction per log, with a full-text index for the search.
// Fed by the list loop like the other writers; the SQL lives here and the
// SQLite calls in sqlite_database.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output/csv_export.h"
#include "output/screen.h"
#include "output/sqlite_database.h"

namespace mebra {

// What a database step came to. Anything but kOk ends the run (exit 1).
enum class DbOutcome {
  kOk,
  kNotDatabase,  // no database, damaged, or not one of ours
  kNewerSchema,  // written by a newer version of the program
  kLocked,       // another program holds it longer than we wait
  kCannotOpen,   // cannot be created or opened (no directory, no right)
  kDiskFull,     // a write failed; the log's transaction is rolled back
};

// A board as the list loop knows it, all Shift-JIS but `listFile`'s
// directory-free name (Shift-JIS too).
struct DbBoard {
  std::string_view sig;
  std::string_view boardNumber;
  std::string_view subPath;
  std::string_view title;
  std::string_view path;  // the menu items on the way, joined by " > "
  std::string_view listFile;
};

class CatalogueDatabase {
 public:
  // The schema this program writes; a database of a higher one is refused.
  static constexpr int kSchemaVersion = 1;
  // How long a lock of another program is waited for.
  static constexpr int kBusyMilliseconds = 3000;

  CatalogueDatabase() = default;
  CatalogueDatabase(const CatalogueDatabase&) = delete;
  CatalogueDatabase& operator=(const CatalogueDatabase&) = delete;

  // Opens the database at `hostPath` (created with its schema when missing
  // or empty). A file that is no database of ours is left as it was.
  [[nodiscard]] DbOutcome open(const std::string& hostPath);
  [[nodiscard]] bool isOpen() const { return db_.isOpen(); }
  // Whether a run can write the open database: its write lock is taken
  // (other programs waited for as at every step, their readers too) and a
  // change begun, for which SQLite makes its journal beside the file; then
  // all is rolled back, the file as it was. So a file that cannot be
  // written, a directory where the journal cannot be made and a database
  // that another program holds past the wait show before the run writes
  // anything anywhere.
  [[nodiscard]] DbOutcome checkWritable();
  // Closes; a log still open is rolled back.
  void close();

  // A log begins (its rows are first or last seen in `logName`, host text)
  // and ends: all its rows are kept (commit) or none (rollback).
  [[nodiscard]] DbOutcome beginLog(std::string_view logName);
  [[nodiscard]] DbOutcome endLog();
  void abandonLog();

  // A list begins on `board`: the board's row, and the keys of the rows
  // that follow.
  [[nodiscard]] DbOutcome writeBoard(const DbBoard& board);
  // One line of the list, measured: a listing line gives a file's row, the
  // line after an entry's last one the entry's row.
  [[nodiscard]] DbOutcome writeLine(const ListLine& line);

  // Writes a line for every entry that `query` finds and sets *found to
  // their number. The query is UTF-8, or Shift-JIS with `shiftJis`.
  [[nodiscard]] DbOutcome search(std::string_view query, bool shiftJis,
                                 Screen& screen, std::int64_t* found);

 private:
  [[nodiscard]] DbOutcome createSchema();
  [[nodiscard]] DbOutcome prepareStatements();
  [[nodiscard]] DbOutcome writeEntry(const ListLine& line);
  [[nodiscard]] DbOutcome fail(DbResult result);
  // Moves the staged entries into their table (and the search index).
  [[nodiscard]] DbOutcome flushStaged();

  // Entries staged at most before they move on: the staging table stays a
  // few MiB (in SQLite's temporary store, its pages cached as the main
  // file's), and the index takes many entries in one piece.
  static constexpr int kStagedBatch = 16384;
  int stagedCount_ = 0;

  SqliteDatabase db_;
  CsvWriterState entry_;  // the entry being collected, as the CSV writer does
  std::string runTime_;   // when this run began, UTC
  // The current log's name and the current list's keys, as stored.
  char logName_[4096 * 3] = {};
  std::size_t logNameLength_ = 0;
  char sig_[96] = {};
  std::size_t sigLength_ = 0;
  char boardNumber_[240] = {};
  std::size_t boardNumberLength_ = 0;
  char subPath_[32] = {};
  std::size_t subPathLength_ = 0;
  char fileNames_[512] =
      {};  // the entry's file names, Shift-JIS, blank-separated
  std::size_t fileNamesLength_ = 0;
};

}  // namespace mebra
