// The one file of ours that speaks to SQLite: opening a database, prepared
// statements kept for the run, binding, stepping, transactions, and the
// mapping of SQLite's result codes to DbResult. No SQLite type or result
// code is seen outside sqlite_database.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mebra {

enum class DbResult {
  kOk,
  kRow,          // a step gave a row
  kDone,         // a step is finished
  kNotDatabase,  // the file is no database, or it is damaged
  kBusy,         // another program holds a lock longer than we wait
  kCannotOpen,   // the file cannot be created or opened
  kDiskFull,     // a write failed (the disk is full, or it refused)
  kFailed,       // anything else
};

// A prepared statement of the database; a handle, owned by SqliteDatabase.
class SqliteStatement {
 public:
  explicit SqliteStatement(void* statement = nullptr) : statement_(statement) {}
  [[nodiscard]] bool valid() const { return statement_ != nullptr; }
  // Parameters count from 1. Texts and blobs are copied by SQLite only when
  // it must; they stay valid until the statement is reset.
  void bindText(int index, std::string_view text);
  void bindBlob(int index, std::string_view bytes);  // an empty one binds NULL
  void bindInt(int index, std::int64_t value);
  void bindNull(int index);
  // kRow, kDone or an error.
  [[nodiscard]] DbResult step();
  // Readies the statement for its next use; bindings are kept.
  void reset();
  // The columns of the current row, counted from 0.
  [[nodiscard]] std::string_view columnText(int index) const;
  [[nodiscard]] std::int64_t columnInt(int index) const;
  [[nodiscard]] bool columnIsNull(int index) const;

 private:
  void* statement_;
};

class SqliteDatabase {
 public:
  static constexpr int kMaxStatements = 16;

  SqliteDatabase();
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // False when this build has no SQLite.
  [[nodiscard]] static bool available();

  // Opens the database file at `hostPath`, creating it when missing. Waits
  // up to `busyMilliseconds` for another program's lock. Nothing is read or
  // written yet: a file that is no database shows at the first statement.
  [[nodiscard]] DbResult open(const std::string& hostPath,
                              int busyMilliseconds);
  [[nodiscard]] bool isOpen() const { return db_ != nullptr; }
  void close();

  // Runs fixed SQL of ours (no values from outside), one or more statements.
  [[nodiscard]] DbResult execute(const char* sql);
  // Prepares fixed SQL into slot `slot` (0 to kMaxStatements - 1), kept
  // until close().
  [[nodiscard]] DbResult prepare(int slot, const char* sql);
  [[nodiscard]] SqliteStatement statement(int slot) const {
    return SqliteStatement(statements_[slot]);
  }
  // The integer that a one-row query of ours gives, or kFailed/an error.
  [[nodiscard]] DbResult queryInt(const char* sql, std::int64_t* value);
  // The text of a one-row query of ours (copied into `text`).
  [[nodiscard]] DbResult queryText(const char* sql, std::string* text);

  // Whether a transaction is open.
  [[nodiscard]] bool inTransaction() const;

 private:
  void* db_ = nullptr;
  void* statements_[kMaxStatements] = {};
};

}  // namespace mebra
