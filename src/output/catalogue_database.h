// The catalogue database: every board, entry and file of the lists in one
// SQLite file, written in place of duplicates (an entry seen again updates
// its row, unless the sight is older than the row), one transaction per
// log, with a full-text index per field for the search. Fed by the list
// loop like the other writers; the SQL lives here and the SQLite calls in
// sqlite_database.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/csv_export.h"
#include "output/screen.h"
#include "output/sqlite_database.h"
#include "sjis/search_fold.h"

namespace mebra {

// What a database step came to. Anything but kOk ends the run (exit 1).
enum class DbOutcome {
  kOk,
  kNotDatabase,  // no database, damaged (its schema too), or not ours
  kNewerSchema,  // written by a newer version of the program
  kLocked,       // another program holds it longer than we wait
  kCannotOpen,   // cannot be created or opened (no directory, no right)
  kDiskFull,     // a write failed; the log's transaction is rolled back
  kFailed,       // anything else SQLite reported: lastError() says what
};

// A board as the list loop knows it, all Shift-JIS but `listFile`.
struct DbBoard {
  std::string_view sig;
  std::string_view boardNumber;  // as typed
  std::string_view subPath;      // as typed: numbers joined by "-"
  std::string_view title;
  std::string_view path;      // the menu items on the way, joined by " > "
  std::string_view listFile;  // UTF-8: the name as it stands in the directory
};

class CatalogueDatabase {
 public:
  // The schema this program writes; an older one is upgraded, a database of
  // a higher one is refused.
  static constexpr int kSchemaVersion = 2;
  // How long a lock of another program is waited for.
  static constexpr int kBusyMilliseconds = 3000;
  // The longest query search() takes whole, in bytes.
  static constexpr std::size_t kMaxQueryBytes = 4095;

  CatalogueDatabase() = default;
  CatalogueDatabase(const CatalogueDatabase&) = delete;
  CatalogueDatabase& operator=(const CatalogueDatabase&) = delete;

  // Opens the database at `hostPath`: created with its schema when missing
  // or empty, upgraded in one transaction when it has an older one. A file
  // that is no database of ours, or whose schema lacks a table, index or
  // trigger, is left as it was.
  [[nodiscard]] DbOutcome open(const std::string& hostPath);
  [[nodiscard]] bool isOpen() const { return db_.isOpen(); }
  // Whether open() made the schema in a new or empty file.
  [[nodiscard]] bool madeSchema() const { return madeSchema_; }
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
  // SQLite's own text for the last failure (UTF-8; may be empty).
  [[nodiscard]] const std::string& lastError() const { return db_.lastError(); }

  // A log begins (`logName` and `encoding` as its row in `logs` shows them,
  // UTF-8) and ends: all its rows are kept (commit) or none (rollback).
  // `logBytes` is how much of the log was read.
  [[nodiscard]] DbOutcome beginLog(std::string_view logName,
                                   std::string_view encoding = "");
  [[nodiscard]] DbOutcome endLog(std::uint64_t logBytes = 0);
  void abandonLog();
  // How many entries the last log ended added and updated.
  [[nodiscard]] std::int64_t entriesAdded() const { return added_; }
  [[nodiscard]] std::int64_t entriesUpdated() const { return updated_; }
  // Whether a log of this run has been committed.
  [[nodiscard]] bool wroteLog() const { return wroteLog_; }

  // A list begins on `board`: the board's row, and the keys of the rows
  // that follow.
  [[nodiscard]] DbOutcome writeBoard(const DbBoard& board);
  // One line of the list, measured: a listing line gives a file's row, the
  // line after an entry's last one the entry's row.
  [[nodiscard]] DbOutcome writeLine(const ListLine& line);

  // Writes a line for every entry that `query` finds and sets *found to
  // their number. The query is UTF-8, or Shift-JIS with `shiftJis`; a
  // character that no log can hold finds nothing.
  [[nodiscard]] DbOutcome search(std::string_view query, bool shiftJis,
                                 Screen& screen, std::int64_t* found);

 private:
  [[nodiscard]] DbOutcome createSchema();
  [[nodiscard]] DbOutcome prepareStatements();
  [[nodiscard]] DbOutcome writeFile(const ListLine& line);
  [[nodiscard]] DbOutcome writeEntry(const ListLine& line);
  [[nodiscard]] DbOutcome fail(DbResult result);
  // The current log's row, written when its first rows reach the tables.
  [[nodiscard]] DbOutcome ensureLogRow();
  // Moves the staged entries and files into their tables (and the search
  // index).
  [[nodiscard]] DbOutcome flushStaged();

  // Entries staged at most before they move on: the staging tables stay a
  // few MiB (in SQLite's temporary store, its pages cached as the main
  // file's), and the index takes many entries in one piece.
  static constexpr int kStagedBatch = 16384;
  int stagedCount_ = 0;
  // The entries staged in the batch, by board and entry number: where each
  // stands in the staging table (`ord`, from 1) and the access count of its
  // sight there, so that a sight of one of them again takes its place, or
  // is left out when it is older. Half full at most; sized at open().
  struct StagedKey {
    std::int64_t board = 0;
    std::int64_t accesses = 0;
    std::int32_t ord = 0;  // 0: a free slot
    std::int32_t entry = 0;
    bool counted = false;  // the access count is a number
  };
  static constexpr std::size_t kStagedKeySlots = 2 * kStagedBatch;
  std::vector<StagedKey> stagedKeys_;
  // The slot of the key, or the free one where it goes.
  [[nodiscard]] StagedKey& stagedKey(std::int64_t board, std::int32_t entry);
  void clearStaged();

  SqliteDatabase db_;
  CsvWriterState entry_;  // the entry being collected, as the CSV writer does
  std::string runTime_;   // when this run began, UTC
  // The current log: its name and encoding as stored, its row's id (0 until
  // written), and what it did.
  char logName_[4096 * 3] = {};
  std::size_t logNameLength_ = 0;
  char logEncoding_[16] = {};
  std::size_t logEncodingLength_ = 0;
  std::int64_t logId_ = 0;
  std::int64_t lists_ = 0;
  std::int64_t added_ = 0;
  std::int64_t updated_ = 0;
  bool wroteLog_ = false;
  bool madeSchema_ = false;
  // The current list's keys, as stored.
  char sig_[96] = {};
  std::size_t sigLength_ = 0;
  std::int64_t boardNumber_ = 0;
  char subPath_[48] = {};
  std::size_t subPathLength_ = 0;
  std::int64_t boardId_ = 0;
  // The sight of the entry being collected (every sight its own number),
  // and its file names folded, joined by U+3000 (which no fold gives, so no
  // query spans two names).
  std::int64_t sight_ = 0;
  // The entry's first file as its listing line gave it (Shift-JIS), staged
  // with the entry's row.
  struct HeldFile {
    char name[sizeof CsvWriterState::fileName] = {};
    char date[sizeof CsvWriterState::registrationDate] = {};
    char size[sizeof CsvWriterState::fileSizeText] = {};
    std::size_t nameLength = 0;
    std::size_t dateLength = 0;
    std::size_t sizeLength = 0;
  };
  HeldFile firstFile_;
  char searchFiles_[kFoldGrowth * 512] = {};
  std::size_t searchFilesLength_ = 0;
};

}  // namespace mebra
