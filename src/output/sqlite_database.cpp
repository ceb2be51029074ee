/*
 * Wraps one SQLite connection and a fixed array of prepared statements, turning each outcome into
 * a DbResult. The connection must be opened first; prepare() then fills a slot, and the handle
 * from statement(slot) borrows that slot's statement for binding, stepping and reading columns.
 * Closing or opening again ends all slots, so handles taken earlier must not be used afterwards.
 * One-off queries bypass the slots and finalize their statement before returning. With
 * MEBRA_NO_SQLITE defined, the second half supplies the same members as stubs.
 */
#include "output/sqlite_database.h"

#ifndef MEBRA_NO_SQLITE
#include <sqlite3.h>
#endif

#include <cstring>

namespace mebra {

#ifndef MEBRA_NO_SQLITE
namespace {

// The connection reports extended codes, which carry the primary code in their low byte, so the
// mask comes first. SQLITE_IOERR_WRITE is 778 (0x30A): masked it is 10, SQLITE_IOERR, and gives
// kDiskFull.
DbResult resultOf(int code) {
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

// A view with a null data pointer, such as a default-constructed one, binds NULL; an empty view
// that points somewhere binds an empty text.
void SqliteStatement::bindText(int parameter, std::string_view text) {
  sqlite3_bind_text(statement_, parameter, text.data(),
                    static_cast<int>(text.size()), SQLITE_STATIC);
}

void SqliteStatement::bindBlob(int parameter, std::string_view bytes) {
  // Without this branch an empty view would bind NULL or a zero-length blob, depending on whether
  // its data pointer is null.
  if (bytes.empty()) {
    sqlite3_bind_null(statement_, parameter);
    return;
  }
  sqlite3_bind_blob(statement_, parameter, bytes.data(),
                    static_cast<int>(bytes.size()), SQLITE_STATIC);
}

void SqliteStatement::bindInt(int parameter, std::int64_t value) {
  sqlite3_bind_int64(statement_, parameter, value);
}

void SqliteStatement::bindNull(int parameter) {
  sqlite3_bind_null(statement_, parameter);
}

DbResult SqliteStatement::step() { return resultOf(sqlite3_step(statement_)); }

void SqliteStatement::reset() { sqlite3_reset(statement_); }

DbResult SqliteStatement::run() {
  const DbResult r = step();
  // The failure's text stays readable after the reset.
  sqlite3_reset(statement_);
  // A row that the statement gives anyway is discarded and counts as success.
  return r == DbResult::kRow ? DbResult::kDone : r;
}

// The view points into SQLite's memory and ends with the next step or reset, so copy what must
// last longer. The text is asked for before its size, because the request may convert the value
// and change its byte count.
std::string_view SqliteStatement::columnText(int index) const {
  const unsigned char* text = sqlite3_column_text(statement_, index);
  if (text == nullptr) return {};
  return std::string_view(
      reinterpret_cast<const char*>(text),
      static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
}

std::int64_t SqliteStatement::columnInt(int index) const {
  return sqlite3_column_int64(statement_, index);
}

// Ask this before reading the column as text or integer: a conversion may leave its reported type
// undefined. It tells a NULL from an empty text or a 0, which the two readers return alike.
bool SqliteStatement::columnIsNull(int index) const {
  return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

SqliteDatabase::SqliteDatabase() = default;

SqliteDatabase::~SqliteDatabase() { close(); }

bool SqliteDatabase::available() { return true; }

DbResult SqliteDatabase::open(const std::string& hostPath, int busyMilliseconds,
                              bool mustExist) {
  close();
  lastError_.clear();
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                    (mustExist ? 0 : SQLITE_OPEN_CREATE);
  const int code = sqlite3_open_v2(hostPath.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed. The
    // text is copied first, since it belongs to that handle.
    if (db != nullptr) lastError_ = sqlite3_errmsg(db);
    sqlite3_close(db);
    // Specific results such as kBusy or kNotDatabase pass through; only the catch-all becomes
    // kCannotOpen.
    return resultOf(code) == DbResult::kFailed ? DbResult::kCannotOpen
                                               : resultOf(code);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busyMilliseconds);
  db_ = db;
  return DbResult::kOk;
}

void SqliteDatabase::close() {
  // Statements go before the connection, because sqlite3_close() refuses to close while one is
  // unfinalized. Finalizing a null pointer does nothing, so empty slots and a repeated close()
  // need no check.
  for (sqlite3_stmt*& statement : statements_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  if (db_ != nullptr) {
    // An open transaction is rolled back by the close.
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

// Rows are discarded. Execution stops at the first statement that fails, and what earlier ones did
// stays unless a transaction encloses them.
DbResult SqliteDatabase::execute(const char* sql) {
  return resultOf(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

DbResult SqliteDatabase::prepare(int slot, const char* sql,
                                 const char* const* parameters) {
  // The slot is emptied first, so after any failure below its handle is invalid rather than the
  // previous statement.
  sqlite3_finalize(statements_[slot]);
  statements_[slot] = nullptr;
  sqlite3_stmt* prepared = nullptr;
  const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT,
                                      &prepared, nullptr);
  if (code != SQLITE_OK) return resultOf(code);
  int count = 0;
  // SQLite numbers parameters from 1 and the list from 0; `name + 1` skips the prefix, as in
  // ":sig". The loop stops at the first mismatch, leaving `count` on an entry that is not null.
  for (; parameters != nullptr && parameters[count] != nullptr; ++count) {
    const char* name = sqlite3_bind_parameter_name(prepared, count + 1);
    if (name == nullptr || std::strcmp(name + 1, parameters[count]) != 0) {
      break;
    }
  }
  // For SQL with :a and :b, the list {"a", "b", nullptr} ends with count 2 and passes. {"b", "a",
  // nullptr} stops at 0 on a name, and {"a", nullptr} reaches its end with 1 against SQLite's 2;
  // both fail.
  const bool allNamed =
      (parameters == nullptr || parameters[count] == nullptr) &&
      sqlite3_bind_parameter_count(prepared) == count;
  if (!allNamed) {
    sqlite3_finalize(prepared);
    // SQLite has no error of its own here, so a keepError() after this failure would overwrite the
    // text.
    lastError_ = "statement parameters out of order";
    return DbResult::kFailed;
  }
  statements_[slot] = prepared;
  return DbResult::kOk;
}

namespace {

// `take` sees the first row only, and before the finalize, which frees the column memory. A query
// without rows gives kFailed and leaves the caller's output untouched.
template <typename Take>
DbResult queryOne(sqlite3* db, const char* sql, Take take) {
  sqlite3_stmt* prepared = nullptr;
  int code = sqlite3_prepare_v2(db, sql, -1, &prepared, nullptr);
  if (code != SQLITE_OK) return resultOf(code);
  code = sqlite3_step(prepared);
  if (code == SQLITE_ROW) take(prepared);
  const DbResult result = code == SQLITE_ROW    ? DbResult::kOk
                          : code == SQLITE_DONE ? DbResult::kFailed
                                                : resultOf(code);
  sqlite3_finalize(prepared);
  return result;
}

// Calls the function of ours that `context` carries.
void callTextFunction(sqlite3_context* context, int count,
                      sqlite3_value** values) {
  constexpr int kMaxArguments = 4;
  if (count > 0 && sqlite3_value_type(values[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  std::string_view arguments[kMaxArguments];
  for (int k = 0; k < count && k < kMaxArguments; ++k) {
    // A blob's bytes are taken as they are, other values as text. A NULL after the first argument
    // yields a null pointer and stays an empty view.
    const void* bytes = sqlite3_value_type(values[k]) == SQLITE_BLOB
                            ? sqlite3_value_blob(values[k])
                            : sqlite3_value_text(values[k]);
    if (bytes != nullptr) {
      arguments[k] = std::string_view(
          static_cast<const char*>(bytes),
          static_cast<std::size_t>(sqlite3_value_bytes(values[k])));
    }
  }
  const auto function =
      reinterpret_cast<SqlTextFunction>(sqlite3_user_data(context));
  // The folds of texts of a log's line: a few KiB at most.
  char out[16 * 1024];
  const std::size_t n = function(arguments, count, out, sizeof out);
  // This must precede the cast below: kSqlNull would become -1, a length that makes SQLite read up
  // to a zero byte.
  if (n == kSqlNull) {
    sqlite3_result_null(context);
    return;
  }
  // SQLITE_TRANSIENT makes SQLite copy the result before `out` goes out of scope.
  sqlite3_result_text(context, out, static_cast<int>(n), SQLITE_TRANSIENT);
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
    // The copy ends at the first zero byte; a NULL column gives an empty string.
    text->assign(value != nullptr ? reinterpret_cast<const char*>(value) : "");
  });
}

// The function pointer travels as user data to callTextFunction. SQLITE_DETERMINISTIC promises
// equal results for equal arguments, so `function` must depend on nothing else. The registration
// belongs to this connection and must be repeated after another open().
DbResult SqliteDatabase::defineFunction(const char* name, int count,
                                        SqlTextFunction function) {
  return resultOf(sqlite3_create_function_v2(
      db_, name, count, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
      reinterpret_cast<void*>(function), callTextFunction, nullptr, nullptr,
      nullptr));
}

DbResult SqliteDatabase::setTriggers(bool on) {
  int now = 0;
  const int code =
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, on ? 1 : 0, &now);
  if (code != SQLITE_OK) return resultOf(code);
  // SQLite writes the state now in force into `now`; success means that it matches the request.
  return (now != 0) == on ? DbResult::kOk : DbResult::kFailed;
}

// Autocommit is off from BEGIN to COMMIT or ROLLBACK. Some errors make SQLite roll back by itself,
// so ask again after a failure.
bool SqliteDatabase::inTransaction() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

void SqliteDatabase::keepError() {
  if (db_ != nullptr) lastError_ = sqlite3_errmsg(db_);
}

#else  // a build without SQLite: every open fails

void SqliteStatement::bindText(int, std::string_view) {}
void SqliteStatement::bindBlob(int, std::string_view) {}
void SqliteStatement::bindInt(int, std::int64_t) {}
void SqliteStatement::bindNull(int) {}
DbResult SqliteStatement::step() { return DbResult::kFailed; }
void SqliteStatement::reset() {}
DbResult SqliteStatement::run() { return DbResult::kFailed; }
std::string_view SqliteStatement::columnText(int) const { return {}; }
std::int64_t SqliteStatement::columnInt(int) const { return 0; }
bool SqliteStatement::columnIsNull(int) const { return true; }
SqliteDatabase::SqliteDatabase() = default;
SqliteDatabase::~SqliteDatabase() = default;
// Lets a caller tell this build from a bad path, as open() gives kCannotOpen for both.
bool SqliteDatabase::available() { return false; }
DbResult SqliteDatabase::open(const std::string&, int, bool) {
  return DbResult::kCannotOpen;
}
// Nothing here sets the connection or a slot, so isOpen() stays false and handles from statement()
// stay invalid.
void SqliteDatabase::close() {}
DbResult SqliteDatabase::execute(const char*) { return DbResult::kFailed; }
DbResult SqliteDatabase::prepare(int, const char*, const char* const*) {
  return DbResult::kFailed;
}
DbResult SqliteDatabase::queryInt(const char*, std::int64_t*) {
  return DbResult::kFailed;
}
DbResult SqliteDatabase::queryText(const char*, std::string*) {
  return DbResult::kFailed;
}
DbResult SqliteDatabase::defineFunction(const char*, int, SqlTextFunction) {
  return DbResult::kFailed;
}
DbResult SqliteDatabase::setTriggers(bool) { return DbResult::kFailed; }
bool SqliteDatabase::inTransaction() const { return false; }
void SqliteDatabase::keepError() {}

#endif

}  // namespace mebra
