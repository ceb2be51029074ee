// The one file of ours that speaks to SQLite: opening a database, prepared
// statements kept for the run, binding, stepping, transactions, functions of
// ours for SQL, and the mapping of SQLite's result codes to DbResult. No
// SQLite result code is seen outside sqlite_database.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace mebra {

enum class DbResult {
  kOk,
  kRow,          // a step gave a row
  kDone,         // a step is finished
  kNotDatabase,  // the file is no database, or it is damaged
  kBusy,         // another program holds a lock longer than we wait
  kCannotOpen,   // the file cannot be created or opened
  kDiskFull,     // a write failed (the disk is full, or it refused)
  kFailed,       // anything else: SqliteDatabase::lastError() says what
};

// A prepared statement of the database; a handle, owned by SqliteDatabase.
// Its parameters are named in its SQL (":sig"); the statement's own enum
// gives their numbers, in the order the names first appear, and
// SqliteDatabase::prepare() checks that order against the names.
class SqliteStatement {
 public:
  explicit SqliteStatement(sqlite3_stmt* statement = nullptr)
      : statement_(statement) {}
  [[nodiscard]] bool valid() const { return statement_ != nullptr; }
  // Texts and blobs are not copied: they must stay valid until the
  // statement is reset (run() resets it).
  void bindText(int parameter, std::string_view text);
  void bindBlob(int parameter, std::string_view bytes);  // empty binds NULL
  void bindInt(int parameter, std::int64_t value);
  void bindNull(int parameter);
  // One step: kRow, kDone or an error.
  [[nodiscard]] DbResult step();
  // Readies the statement for its next use; bindings are kept.
  void reset();
  // step() and reset() for a statement that gives no rows: kDone or an
  // error.
  [[nodiscard]] DbResult run();
  // The columns of the current row, counted from 0.
  [[nodiscard]] std::string_view columnText(int index) const;
  [[nodiscard]] std::int64_t columnInt(int index) const;
  [[nodiscard]] bool columnIsNull(int index) const;

 private:
  sqlite3_stmt* statement_;
};

// A function of ours that SQL may call (the folds of an upgrade): its
// arguments as text (NULL as empty), its result written into `out` (room
// for `room` bytes); returns the result's length, or kSqlNull for NULL.
// A NULL first argument gives NULL without a call.
inline constexpr std::size_t kSqlNull = static_cast<std::size_t>(-1);
using SqlTextFunction = std::size_t (*)(const std::string_view* arguments,
                                        int count, char* out, std::size_t room);

class SqliteDatabase {
 public:
  static constexpr int kMaxStatements = 32;

  SqliteDatabase();
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // False when this build has no SQLite.
  [[nodiscard]] static bool available();

  // Opens the database file at `hostPath`, creating it when missing unless
  // `mustExist`. Waits up to `busyMilliseconds` for another program's lock.
  // Nothing is read or written yet: a file that is no database shows at the
  // first statement.
  [[nodiscard]] DbResult open(const std::string& hostPath, int busyMilliseconds,
                              bool mustExist = false);
  [[nodiscard]] bool isOpen() const { return db_ != nullptr; }
  void close();

  // Runs fixed SQL of ours (no values from outside), one or more statements.
  [[nodiscard]] DbResult execute(const char* sql);
  // Prepares fixed SQL into slot `slot` (0 to kMaxStatements - 1), kept
  // until close(). `parameters` names its parameters in the order of their
  // numbers (nullptr-terminated; nullptr for none); a statement whose names
  // differ fails (kFailed).
  [[nodiscard]] DbResult prepare(int slot, const char* sql,
                                 const char* const* parameters);
  [[nodiscard]] SqliteStatement statement(int slot) const {
    return SqliteStatement(statements_[slot]);
  }
  // The integer that a one-row query of ours gives, or kFailed/an error.
  [[nodiscard]] DbResult queryInt(const char* sql, std::int64_t* value);
  // The text of a one-row query of ours (copied into `text`).
  [[nodiscard]] DbResult queryText(const char* sql, std::string* text);
  // Makes `function` callable from SQL as `name` with `count` arguments.
  [[nodiscard]] DbResult defineFunction(const char* name, int count,
                                        SqlTextFunction function);

  // Whether the triggers of the database's schema fire for this
  // connection's statements (on until switched off). Statements prepared
  // before a change are prepared again at their next step.
  [[nodiscard]] DbResult setTriggers(bool on);

  // Whether a transaction is open.
  [[nodiscard]] bool inTransaction() const;
  // Keeps SQLite's own text for the failure that just happened (UTF-8),
  // before a rollback replaces it; lastError() gives it until the next
  // open. An open that fails keeps it itself.
  void keepError();
  [[nodiscard]] const std::string& lastError() const { return lastError_; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kMaxStatements] = {};
  std::string lastError_;
};

}  // namespace mebra
