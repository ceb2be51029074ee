/*
 * Wraps one SQLite connection and its numbered slots of prepared statements, turning each SQLite
 * code into a DbResult. After open, a caller prepares SQL into a slot, takes a handle to it,
 * binds, steps until kDone and resets for the next use. Handles hold a bare pointer, so close, or
 * a new prepare into the same slot, leaves earlier copies dangling. Without SQLite, stubs with the
 * same signatures report failure instead.
 */
#include "output/sqlite_database.h"

#ifndef MEBRA_NO_SQLITE
#include <sqlite3.h>
#endif

namespace mebra {

#ifndef MEBRA_NO_SQLITE
namespace {

sqlite3* handle(void* db) { return static_cast<sqlite3*>(db); }
sqlite3_stmt* stmt(void* statement) {
  return static_cast<sqlite3_stmt*>(statement);
}

DbResult resultOf(int code) {
  // open turns on extended result codes, which carry the primary code in their low byte.
  // SQLITE_BUSY_SNAPSHOT, 517, masks to 5, SQLITE_BUSY, and so gives kBusy.
  switch (code & 0xFF) {
    case SQLITE_OK:
      return DbResult::kOk;
    case SQLITE_ROW:
      return DbResult::kRow;
    case SQLITE_DONE:
      return DbResult::kDone;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return DbResult::kNotDatabase;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return DbResult::kBusy;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
      return DbResult::kCannotOpen;
    case SQLITE_FULL:
    case SQLITE_IOERR:
      return DbResult::kDiskFull;
    default:
      return DbResult::kFailed;
  }
}

}  // namespace

void SqliteStatement::bindText(int index, std::string_view text) {
  // SQLITE_STATIC makes SQLite keep the caller's pointer, so the bytes must stay unchanged through
  // every step that uses this binding, also after a reset, which does not clear it.
  sqlite3_bind_text(stmt(statement_), index, text.data(),
                    static_cast<int>(text.size()), SQLITE_STATIC);
}

void SqliteStatement::bindBlob(int index, std::string_view bytes) {
  // SQLite would store a zero-length blob for a non-null pointer but NULL for a null one; this
  // makes both NULL.
  if (bytes.empty()) {
    sqlite3_bind_null(stmt(statement_), index);
    return;
  }
  sqlite3_bind_blob(stmt(statement_), index, bytes.data(),
                    static_cast<int>(bytes.size()), SQLITE_STATIC);
}

void SqliteStatement::bindInt(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt(statement_), index, value);
}

void SqliteStatement::bindNull(int index) {
  sqlite3_bind_null(stmt(statement_), index);
}

DbResult SqliteStatement::step() {
  return resultOf(sqlite3_step(stmt(statement_)));
}

// The returned code is dropped because it only repeats the error that the last step already
// reported.
void SqliteStatement::reset() { sqlite3_reset(stmt(statement_)); }

std::string_view SqliteStatement::columnText(int index) const {
  // The text is fetched before its size, since fetching may convert the value and change its byte
  // count. The view lasts until the next step, reset or finalize.
  const unsigned char* text = sqlite3_column_text(stmt(statement_), index);
  if (text == nullptr) return {};
  return std::string_view(
      reinterpret_cast<const char*>(text),
      static_cast<std::size_t>(sqlite3_column_bytes(stmt(statement_), index)));
}

std::int64_t SqliteStatement::columnInt(int index) const {
  // A NULL column reads as 0 here; columnIsNull tells the two apart.
  return sqlite3_column_int64(stmt(statement_), index);
}

bool SqliteStatement::columnIsNull(int index) const {
  return sqlite3_column_type(stmt(statement_), index) == SQLITE_NULL;
}

SqliteDatabase::SqliteDatabase() = default;

SqliteDatabase::~SqliteDatabase() { close(); }

bool SqliteDatabase::available() { return true; }

DbResult SqliteDatabase::open(const std::string& hostPath,
                              int busyMilliseconds) {
  close();
  sqlite3* db = nullptr;
  const int code =
      sqlite3_open_v2(hostPath.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (code != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and it must still be closed.
    sqlite3_close(db);
    return resultOf(code) == DbResult::kFailed ? DbResult::kCannotOpen
                                               : resultOf(code);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busyMilliseconds);
  db_ = db;
  return DbResult::kOk;
}

void SqliteDatabase::close() {
  for (void*& statement : statements_) {
    // Statements go first: sqlite3_close refuses a connection that still has unfinalized ones.
    // Finalizing an empty slot does nothing, so close may be called repeatedly.
    sqlite3_finalize(stmt(statement));
    statement = nullptr;
  }
  if (db_ != nullptr) {
    // An open transaction is rolled back by the close.
    sqlite3_close(handle(db_));
    db_ = nullptr;
  }
}

DbResult SqliteDatabase::execute(const char* sql) {
  // Execution stops at the first statement that fails, and rows are discarded.
  return resultOf(sqlite3_exec(handle(db_), sql, nullptr, nullptr, nullptr));
}

DbResult SqliteDatabase::prepare(int slot, const char* sql) {
  // The old statement is gone even if the new SQL fails to compile; the slot then stays empty and
  // its handle is not valid().
  sqlite3_finalize(stmt(statements_[slot]));
  statements_[slot] = nullptr;
  sqlite3_stmt* prepared = nullptr;
  const int code = sqlite3_prepare_v3(
      handle(db_), sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
  if (code != SQLITE_OK) return resultOf(code);
  statements_[slot] = prepared;
  return DbResult::kOk;
}

namespace {

template <typename Take>
DbResult queryOne(void* db, const char* sql, Take take) {
  sqlite3_stmt* prepared = nullptr;
  int code = sqlite3_prepare_v2(handle(db), sql, -1, &prepared, nullptr);
  if (code != SQLITE_OK) return resultOf(code);
  code = sqlite3_step(prepared);
  // Only the first row is read, and `take` must copy what it needs before the finalize below. A
  // query without rows gives kFailed and leaves the caller's output untouched.
  if (code == SQLITE_ROW) take(prepared);
  const DbResult result = code == SQLITE_ROW    ? DbResult::kOk
                          : code == SQLITE_DONE ? DbResult::kFailed
                                                : resultOf(code);
  sqlite3_finalize(prepared);
  return result;
}

}  // namespace

DbResult SqliteDatabase::queryInt(const char* sql, std::int64_t* value) {
  return queryOne(db_, sql, [value](sqlite3_stmt* row) {
    *value = sqlite3_column_int64(row, 0);
  });
}

DbResult SqliteDatabase::queryText(const char* sql, std::string* text) {
  return queryOne(db_, sql, [text](sqlite3_stmt* row) {
    const unsigned char* value = sqlite3_column_text(row, 0);
    // A NULL column becomes an empty text, as a string cannot be assigned from a null pointer.
    text->assign(value != nullptr ? reinterpret_cast<const char*>(value) : "");
  });
}

bool SqliteDatabase::inTransaction() const {
  // Autocommit is off between BEGIN and its end. Asking SQLite also notices a transaction that it
  // rolled back by itself after an error.
  return db_ != nullptr && sqlite3_get_autocommit(handle(db_)) == 0;
}

#else  // a build without SQLite: every open fails

void SqliteStatement::bindText(int, std::string_view) {}
void SqliteStatement::bindBlob(int, std::string_view) {}
void SqliteStatement::bindInt(int, std::int64_t) {}
void SqliteStatement::bindNull(int) {}
DbResult SqliteStatement::step() { return DbResult::kFailed; }
void SqliteStatement::reset() {}
std::string_view SqliteStatement::columnText(int) const { return {}; }
std::int64_t SqliteStatement::columnInt(int) const { return 0; }
bool SqliteStatement::columnIsNull(int) const { return true; }
SqliteDatabase::SqliteDatabase() = default;
SqliteDatabase::~SqliteDatabase() = default;
bool SqliteDatabase::available() { return false; }
// db_ stays null, so isOpen() remains false and callers can stop here.
DbResult SqliteDatabase::open(const std::string&, int) {
  return DbResult::kCannotOpen;
}
void SqliteDatabase::close() {}
DbResult SqliteDatabase::execute(const char*) { return DbResult::kFailed; }
DbResult SqliteDatabase::prepare(int, const char*) { return DbResult::kFailed; }
DbResult SqliteDatabase::queryInt(const char*, std::int64_t*) {
  return DbResult::kFailed;
}
DbResult SqliteDatabase::queryText(const char*, std::string*) {
  return DbResult::kFailed;
}
bool SqliteDatabase::inTransaction() const { return false; }

#endif

}  // namespace mebra
