#include "output/catalogue_database.h"

#include <cstdio>
#include <cstring>

#include "output/catalogue_text.h"
#include "output/decimal.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

// The tables and the search indexes (entries: titles and file names;
// boards: their paths), kept current by triggers as other
// clients of the database expect (an update that leaves the searched text
// as it was leaves the index alone: touching it would make the index write
// out what it holds). The names of the tables and of their
// first columns are what users' queries rely on; the *_sjis columns hold
// the bytes of the log where the UTF-8 text lost something (NULL where not).
constexpr char kSchema[] = R"sql(
CREATE TABLE boards (
  id INTEGER PRIMARY KEY,
  sig TEXT NOT NULL,
  board_number INTEGER NOT NULL,
  sub_path TEXT NOT NULL,
  title TEXT,
  path TEXT,
  list_file TEXT,
  sig_sjis BLOB,
  title_sjis BLOB,
  path_sjis BLOB,
  search_text TEXT,
  UNIQUE (sig, board_number, sub_path)
);
CREATE TABLE entries (
  id INTEGER PRIMARY KEY,
  sig TEXT NOT NULL,
  board_number INTEGER NOT NULL,
  sub_path TEXT NOT NULL,
  entry INTEGER NOT NULL,
  name TEXT,
  uploader TEXT,
  date TEXT,
  size INTEGER,
  accesses INTEGER,
  description TEXT,
  first_seen TEXT,
  last_seen TEXT,
  first_log TEXT,
  last_log TEXT,
  search_text TEXT,
  name_sjis BLOB,
  uploader_sjis BLOB,
  date_sjis BLOB,
  description_sjis BLOB,
  UNIQUE (sig, board_number, sub_path, entry)
);
CREATE TABLE files (
  sig TEXT NOT NULL,
  board_number INTEGER NOT NULL,
  sub_path TEXT NOT NULL,
  entry INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  name TEXT,
  date TEXT,
  size INTEGER,
  name_sjis BLOB,
  date_sjis BLOB,
  PRIMARY KEY (sig, board_number, sub_path, entry, seq)
) WITHOUT ROWID;
CREATE VIRTUAL TABLE [entries_fts] USING FTS5 (
  [search_text],
  content=[entries], content_rowid=[id], tokenize='trigram', columnsize=0
);
CREATE TRIGGER [entries_ai] AFTER INSERT ON [entries] BEGIN
  INSERT INTO [entries_fts] (rowid, [search_text]) VALUES (new.[id], new.[search_text]);
END;
CREATE TRIGGER [entries_ad] AFTER DELETE ON [entries] BEGIN
  INSERT INTO [entries_fts] ([entries_fts], rowid, [search_text])
    VALUES ('delete', old.[id], old.[search_text]);
END;
CREATE TRIGGER [entries_au] AFTER UPDATE ON [entries]
WHEN old.[search_text] IS NOT new.[search_text] OR old.[id] IS NOT new.[id] BEGIN
  INSERT INTO [entries_fts] ([entries_fts], rowid, [search_text])
    VALUES ('delete', old.[id], old.[search_text]);
  INSERT INTO [entries_fts] (rowid, [search_text]) VALUES (new.[id], new.[search_text]);
END;
CREATE VIRTUAL TABLE [boards_fts] USING FTS5 (
  [search_text],
  content=[boards], content_rowid=[id], tokenize='trigram'
);
CREATE TRIGGER [boards_ai] AFTER INSERT ON [boards] BEGIN
  INSERT INTO [boards_fts] (rowid, [search_text]) VALUES (new.[id], new.[search_text]);
END;
CREATE TRIGGER [boards_ad] AFTER DELETE ON [boards] BEGIN
  INSERT INTO [boards_fts] ([boards_fts], rowid, [search_text])
    VALUES ('delete', old.[id], old.[search_text]);
END;
CREATE TRIGGER [boards_au] AFTER UPDATE ON [boards]
WHEN old.[search_text] IS NOT new.[search_text] OR old.[id] IS NOT new.[id] BEGIN
  INSERT INTO [boards_fts] ([boards_fts], rowid, [search_text])
    VALUES ('delete', old.[id], old.[search_text]);
  INSERT INTO [boards_fts] (rowid, [search_text]) VALUES (new.[id], new.[search_text]);
END;
-- The indexes merge their pieces only when 16 have gathered on a level:
-- merged four at a time, as by default, a log's rows are written again
-- and again as it goes.
INSERT INTO [entries_fts] ([entries_fts], rank) VALUES ('automerge', 0);
INSERT INTO [boards_fts] ([boards_fts], rank) VALUES ('automerge', 0);
-- The entries' index gathers a batch's terms in memory (4 MiB, bounded)
-- and writes them out as one piece.
INSERT INTO [entries_fts] ([entries_fts], rank) VALUES ('hashsize', 4194304);
PRAGMA user_version = 1;
)sql";

enum Slot {
  kBoardUpsert,
  kFileUpsert,
  kFilesTrim,
  kEntryStage,
  kEntriesUpdate,
  kEntriesInsert,
  kStagedClear,
  kSearchIndexed,
  kSearchScan,
  kBegin,
  kCommit,
  kRollback,
};

constexpr char kBoardUpsertSql[] = R"sql(
INSERT INTO boards (sig, board_number, sub_path, title, path, list_file,
                    sig_sjis, title_sjis, path_sjis, search_text)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)
ON CONFLICT (sig, board_number, sub_path) DO UPDATE SET
  title = excluded.title, path = excluded.path, list_file = excluded.list_file,
  sig_sjis = excluded.sig_sjis, title_sjis = excluded.title_sjis,
  path_sjis = excluded.path_sjis, search_text = excluded.search_text
)sql";

constexpr char kFileUpsertSql[] = R"sql(
INSERT INTO files (sig, board_number, sub_path, entry, seq, name, date, size,
                   name_sjis, date_sjis)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)
ON CONFLICT (sig, board_number, sub_path, entry, seq) DO UPDATE SET
  name = excluded.name, date = excluded.date, size = excluded.size,
  name_sjis = excluded.name_sjis, date_sjis = excluded.date_sjis
)sql";

// An entry's row waits in a table of this connection until its batch
// moves on; then all of them reach the entries in two statements. Written
// one by one, every statement would make the search index write out what
// it holds. An entry seen again in the batch keeps its place (the first
// sight gives its id) and takes the values of its last sight. Its key
// begins with the numbers, which tell the rows of a list apart at once
// (they share the SIG and sub-path); nothing else reads it. `id` is the
// row's id in the entries when it has one already: the rows seen before
// are read in its order through an index, so that no sort holds them.
constexpr char kStagingSql[] = R"sql(
CREATE TEMP TABLE IF NOT EXISTS staged_entries (
  ord INTEGER PRIMARY KEY, sig TEXT, board_number INTEGER, sub_path TEXT,
  entry INTEGER, name, uploader, date, size, accesses, description, seen,
  log, search_text, name_sjis, uploader_sjis, date_sjis, description_sjis,
  files, id, UNIQUE (entry, board_number, sig, sub_path)
);
CREATE INDEX IF NOT EXISTS temp.staged_by_id ON staged_entries (id)
WHERE id IS NOT NULL;
)sql";

constexpr char kEntryStageSql[] = R"sql(
INSERT INTO temp.staged_entries
VALUES (NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14,
        ?15, ?16, ?17, ?18,
        (SELECT id FROM main.entries WHERE sig = ?1 AND board_number = ?2
                                       AND sub_path = ?3 AND entry = ?4))
ON CONFLICT (sig, board_number, sub_path, entry) DO UPDATE SET
  name = excluded.name, uploader = excluded.uploader, date = excluded.date,
  size = excluded.size, accesses = excluded.accesses,
  description = excluded.description, seen = excluded.seen,
  log = excluded.log, search_text = excluded.search_text,
  name_sjis = excluded.name_sjis, uploader_sjis = excluded.uploader_sjis,
  date_sjis = excluded.date_sjis, description_sjis = excluded.description_sjis,
  files = excluded.files
)sql";

// A staged entry keeps only the files of its last sight (an entry seen
// again may have fewer).
constexpr char kFilesTrimSql[] = R"sql(
DELETE FROM files WHERE (sig, board_number, sub_path, entry, seq) IN (
  SELECT f.sig, f.board_number, f.sub_path, f.entry, f.seq
  FROM temp.staged_entries s CROSS JOIN files f
  ON f.sig = s.sig AND f.board_number = s.board_number
     AND f.sub_path = s.sub_path AND f.entry = s.entry AND f.seq > s.files)
)sql";

// The index takes its rows in the order of their ids, so that it keeps
// gathering them in memory (a smaller id makes it write out what it holds):
// first the entries seen before, in the order of their ids, then the new
// ones, whose ids come after all others.
constexpr char kEntriesUpdateSql[] = R"sql(
INSERT INTO entries (
  sig, board_number, sub_path, entry, name, uploader, date, size, accesses,
  description, first_seen, last_seen, first_log, last_log, search_text,
  name_sjis, uploader_sjis, date_sjis, description_sjis)
SELECT s.sig, s.board_number, s.sub_path, s.entry, s.name, s.uploader, s.date,
       s.size, s.accesses, s.description, s.seen, s.seen, s.log, s.log,
       s.search_text, s.name_sjis, s.uploader_sjis, s.date_sjis,
       s.description_sjis
FROM temp.staged_entries s WHERE s.id IS NOT NULL ORDER BY s.id
ON CONFLICT (sig, board_number, sub_path, entry) DO UPDATE SET
  name = excluded.name, uploader = excluded.uploader, date = excluded.date,
  size = excluded.size, accesses = excluded.accesses,
  description = excluded.description, last_seen = excluded.last_seen,
  last_log = excluded.last_log, search_text = excluded.search_text,
  name_sjis = excluded.name_sjis, uploader_sjis = excluded.uploader_sjis,
  date_sjis = excluded.date_sjis, description_sjis = excluded.description_sjis
)sql";

constexpr char kEntriesInsertSql[] = R"sql(
INSERT INTO entries (
  sig, board_number, sub_path, entry, name, uploader, date, size, accesses,
  description, first_seen, last_seen, first_log, last_log, search_text,
  name_sjis, uploader_sjis, date_sjis, description_sjis)
SELECT s.sig, s.board_number, s.sub_path, s.entry, s.name, s.uploader, s.date,
       s.size, s.accesses, s.description, s.seen, s.seen, s.log, s.log,
       s.search_text, s.name_sjis, s.uploader_sjis, s.date_sjis,
       s.description_sjis
FROM temp.staged_entries s WHERE s.id IS NULL ORDER BY s.ord
)sql";

// The columns of a search's rows, in the order the screen line shows them.
#define MEBRA_SEARCH_COLUMNS                                                \
  "SELECT e.sig, b.path, e.entry, "                                         \
  "(SELECT group_concat(f.name, ',') FROM files f WHERE f.sig = e.sig AND " \
  "f.board_number = e.board_number AND f.sub_path = e.sub_path AND "        \
  "f.entry = e.entry), e.date, e.size, e.description, b.path_sjis, "        \
  "e.description_sjis, b.sig_sjis "                                         \
  "FROM entries e LEFT JOIN boards b ON b.sig = e.sig AND "                 \
  "b.board_number = e.board_number AND b.sub_path = e.sub_path "
#define MEBRA_SEARCH_ORDER \
  " ORDER BY e.sig, e.board_number, e.sub_path, e.entry"

// Three characters and more: the trigram index, the text as one phrase.
constexpr char kSearchIndexedSql[] = MEBRA_SEARCH_COLUMNS
    "WHERE e.id IN (SELECT rowid FROM entries_fts WHERE entries_fts MATCH "
    "'\"' || replace(?1, '\"', '\"\"') || '\"' "
    "UNION SELECT x.id FROM boards y JOIN entries x ON x.sig = y.sig AND "
    "x.board_number = y.board_number AND x.sub_path = y.sub_path "
    "WHERE y.id IN (SELECT rowid FROM boards_fts WHERE boards_fts MATCH "
    "'\"' || replace(?1, '\"', '\"\"') || '\"'))" MEBRA_SEARCH_ORDER;
// One or two characters, which trigrams cannot find: the folded texts read
// one by one.
constexpr char kSearchScanSql[] = MEBRA_SEARCH_COLUMNS
    "WHERE instr(e.search_text, ?1) > 0 OR instr(b.search_text, ?1) > "
    "0" MEBRA_SEARCH_ORDER;

#undef MEBRA_SEARCH_COLUMNS
#undef MEBRA_SEARCH_ORDER

DbOutcome outcomeOf(DbResult result) {
  switch (result) {
    case DbResult::kOk:
    case DbResult::kRow:
    case DbResult::kDone:
      return DbOutcome::kOk;
    case DbResult::kBusy:
      return DbOutcome::kLocked;
    case DbResult::kCannotOpen:
      return DbOutcome::kCannotOpen;
    case DbResult::kDiskFull:
      return DbOutcome::kDiskFull;
    case DbResult::kNotDatabase:
    case DbResult::kFailed:
      break;
  }
  return DbOutcome::kNotDatabase;
}

// A Shift-JIS text as it is stored: UTF-8, and its bytes where that lost
// something.
template <std::size_t kBytes>
struct StoredText {
  char utf8[3 * kBytes];
  std::size_t length = 0;
  bool lossy = false;
  std::string_view sjis;

  void take(std::string_view text) {
    if (text.size() > kBytes)
      text = text.substr(0, sjisFitLength(text.data(), text.size(), kBytes));
    lossy = false;
    length = sjisToUtf8(text, utf8, &lossy);
    sjis = lossy ? text : std::string_view();
  }
  std::string_view view() const { return std::string_view(utf8, length); }
  void bind(SqliteStatement& s, int textIndex, int sjisIndex) const {
    s.bindText(textIndex, view());
    if (sjisIndex > 0) s.bindBlob(sjisIndex, sjis);
  }
};

// "93/01/05" as 1993-01-05 (years 80 to 99 in the 1900s, 00 to 79 in the
// 2000s); any other text as it stands. `out` has room for 10 bytes.
std::size_t isoDate(std::string_view date, char* out) {
  auto digit = [&](std::size_t k) { return date[k] >= '0' && date[k] <= '9'; };
  if (date.size() != 8 || date[2] != '/' || date[5] != '/' || !digit(0) ||
      !digit(1) || !digit(3) || !digit(4) || !digit(6) || !digit(7)) {
    return 0;
  }
  const bool nineteen = date[0] >= '8';
  std::memcpy(out, nineteen ? "19" : "20", 2);
  out[2] = date[0];
  out[3] = date[1];
  out[4] = '-';
  out[5] = date[3];
  out[6] = date[4];
  out[7] = '-';
  out[8] = date[6];
  out[9] = date[7];
  return 10;
}

void bindDate(SqliteStatement& s, int index, int sjisIndex,
              std::string_view date, char* iso, StoredText<16>& stored) {
  const std::size_t n = isoDate(date, iso);
  if (n > 0) {
    s.bindText(index, std::string_view(iso, n));
    s.bindBlob(sjisIndex, {});
    return;
  }
  stored.take(date);
  stored.bind(s, index, sjisIndex);
}

// A number column (size, accesses): its digits between blanks as an
// integer, blanks alone as NULL, anything else as the text it is.
void bindNumber(SqliteStatement& s, int index, std::string_view text,
                StoredText<16>& stored) {
  std::size_t from = 0;
  std::size_t to = text.size();
  while (from < to && text[from] == ' ') ++from;
  while (to > from && text[to - 1] == ' ') --to;
  if (from == to) {
    s.bindNull(index);
    return;
  }
  std::int64_t value = 0;
  bool digits = to - from <= 18;
  for (std::size_t k = from; digits && k < to; ++k) {
    digits = text[k] >= '0' && text[k] <= '9';
    value = value * 10 + (text[k] - '0');
  }
  if (digits) {
    s.bindInt(index, value);
    return;
  }
  stored.take(text);
  s.bindText(index, stored.view());
}

// Copies UTF-8 `text` into `dest` of `size` bytes. The keys' buffers hold
// the longest UTF-8 form of their Shift-JIS fields, so nothing is cut.
template <std::size_t kSize>
std::size_t copyKey(char (&dest)[kSize], std::string_view text) {
  const std::size_t n = text.size() < kSize ? text.size() : kSize;
  std::memcpy(dest, text.data(), n);
  return n;
}

}  // namespace

DbOutcome CatalogueDatabase::fail(DbResult result) {
  const DbOutcome outcome = outcomeOf(result);
  return outcome == DbOutcome::kOk ? DbOutcome::kNotDatabase : outcome;
}

DbOutcome CatalogueDatabase::open(const std::string& hostPath) {
  DbResult r = db_.open(hostPath, kBusyMilliseconds);
  if (r != DbResult::kOk) return fail(r);
  std::int64_t version = 0;
  // The first read tells whether the file is a database at all; nothing
  // has been written to it before.
  r = db_.queryInt("PRAGMA user_version", &version);
  if (r != DbResult::kOk) {
    close();
    return fail(r);
  }
  if (version > kSchemaVersion) {
    close();
    return DbOutcome::kNewerSchema;
  }
  if (version < kSchemaVersion) {
    const DbOutcome created = createSchema();
    if (created != DbOutcome::kOk) {
      close();
      return created;
    }
  }
  r = db_.execute(kStagingSql);
  if (r != DbResult::kOk) {
    close();
    return fail(r);
  }
  const DbOutcome prepared = prepareStatements();
  if (prepared != DbOutcome::kOk) {
    close();
    return prepared;
  }
  r = db_.queryText("SELECT strftime('%Y-%m-%d %H:%M:%S', 'now')", &runTime_);
  if (r != DbResult::kOk) {
    close();
    return fail(r);
  }
  return DbOutcome::kOk;
}

DbOutcome CatalogueDatabase::createSchema() {
  // Pages of 16 KiB (for a new file only: an existing one keeps its own)
  // take the log's rows in a quarter of the reads and writes; the page
  // cache stays at its default size in bytes.
  DbResult r = db_.execute("PRAGMA page_size = 16384");
  if (r == DbResult::kOk) r = db_.execute("BEGIN IMMEDIATE");
  if (r != DbResult::kOk) return fail(r);
  // Under the lock again: another run may have made the schema meanwhile;
  // a database that holds tables of another program is not ours to change.
  std::int64_t version = 0;
  std::int64_t objects = 0;
  r = db_.queryInt("PRAGMA user_version", &version);
  if (r == DbResult::kOk) {
    r = db_.queryInt("SELECT count(*) FROM sqlite_master", &objects);
  }
  DbOutcome outcome = DbOutcome::kOk;
  if (r != DbResult::kOk) {
    outcome = fail(r);
  } else if (version > kSchemaVersion) {
    outcome = DbOutcome::kNewerSchema;
  } else if (version == 0 && objects > 0) {
    outcome = DbOutcome::kNotDatabase;
  } else if (version == 0) {
    r = db_.execute(kSchema);
    if (r != DbResult::kOk) outcome = fail(r);
  }
  if (outcome != DbOutcome::kOk) {
    (void)db_.execute("ROLLBACK");
    return outcome;
  }
  r = db_.execute("COMMIT");
  if (r != DbResult::kOk) {
    (void)db_.execute("ROLLBACK");
    return fail(r);
  }
  return DbOutcome::kOk;
}

DbOutcome CatalogueDatabase::prepareStatements() {
  const struct {
    Slot slot;
    const char* sql;
  } statements[] = {
      {kBoardUpsert, kBoardUpsertSql},
      {kFileUpsert, kFileUpsertSql},
      {kFilesTrim, kFilesTrimSql},
      {kEntryStage, kEntryStageSql},
      {kEntriesUpdate, kEntriesUpdateSql},
      {kEntriesInsert, kEntriesInsertSql},
      {kStagedClear, "DELETE FROM temp.staged_entries"},
      {kSearchIndexed, kSearchIndexedSql},
      {kSearchScan, kSearchScanSql},
      {kBegin, "BEGIN IMMEDIATE"},
      {kCommit, "COMMIT"},
      {kRollback, "ROLLBACK"},
  };
  for (const auto& s : statements) {
    const DbResult r = db_.prepare(s.slot, s.sql);
    if (r != DbResult::kOk) return fail(r);
  }
  return DbOutcome::kOk;
}

DbOutcome CatalogueDatabase::checkWritable() {
  std::int64_t version = 0;
  DbResult r = db_.execute("BEGIN EXCLUSIVE");
  if (r == DbResult::kOk) r = db_.queryInt("PRAGMA user_version", &version);
  if (r == DbResult::kOk) {
    // Setting the version it holds changes the first page: the journal.
    char sql[64];
    std::snprintf(sql, sizeof sql, "PRAGMA user_version = %lld",
                  static_cast<long long>(version));
    r = db_.execute(sql);
  }
  if (db_.inTransaction()) (void)db_.execute("ROLLBACK");
  return r == DbResult::kOk ? DbOutcome::kOk : fail(r);
}

void CatalogueDatabase::close() { db_.close(); }

DbOutcome CatalogueDatabase::beginLog(std::string_view logName) {
  logNameLength_ =
      logName.size() < sizeof logName_ ? logName.size() : sizeof logName_ - 1;
  std::memcpy(logName_, logName.data(), logNameLength_);
  SqliteStatement begin = db_.statement(kBegin);
  const DbResult r = begin.step();
  begin.reset();
  return r == DbResult::kDone ? DbOutcome::kOk : fail(r);
}

DbOutcome CatalogueDatabase::flushStaged() {
  stagedCount_ = 0;
  for (const Slot slot :
       {kFilesTrim, kEntriesUpdate, kEntriesInsert, kStagedClear}) {
    SqliteStatement s = db_.statement(slot);
    const DbResult r = s.step();
    s.reset();
    if (r != DbResult::kDone) return fail(r);
  }
  return DbOutcome::kOk;
}

DbOutcome CatalogueDatabase::endLog() {
  const DbOutcome flushed = flushStaged();
  if (flushed != DbOutcome::kOk) {
    abandonLog();
    return flushed;
  }
  SqliteStatement commit = db_.statement(kCommit);
  const DbResult r = commit.step();
  commit.reset();
  if (r == DbResult::kDone) return DbOutcome::kOk;
  abandonLog();
  return fail(r);
}

void CatalogueDatabase::abandonLog() {
  stagedCount_ = 0;
  if (!db_.inTransaction()) return;
  SqliteStatement rollback = db_.statement(kRollback);
  (void)rollback.step();
  rollback.reset();
}

DbOutcome CatalogueDatabase::writeBoard(const DbBoard& board) {
  StoredText<32> sig;
  sig.take(board.sig);
  sigLength_ = copyKey(sig_, sig.view());
  // Typed numbers are host-neutral bytes of the log; stored as UTF-8 too.
  StoredText<80> number;
  number.take(board.boardNumber);
  boardNumberLength_ = copyKey(boardNumber_, number.view());
  StoredText<10> subPath;
  subPath.take(board.subPath);
  subPathLength_ = copyKey(subPath_, subPath.view());
  std::string_view path = board.path.substr(
      0, sjisFitLength(board.path.data(), board.path.size(), 1023));
  char foldedPath[3 * 1024];
  const std::size_t foldedPathLength = foldForSearch(path, foldedPath);

  StoredText<80> title;
  title.take(board.title);
  StoredText<1024> storedPath;
  storedPath.take(path);
  StoredText<32> listFile;
  listFile.take(board.listFile);
  SqliteStatement s = db_.statement(kBoardUpsert);
  s.bindText(1, std::string_view(sig_, sigLength_));
  s.bindText(2, std::string_view(boardNumber_, boardNumberLength_));
  s.bindText(3, std::string_view(subPath_, subPathLength_));
  title.bind(s, 4, 8);
  storedPath.bind(s, 5, 9);
  listFile.bind(s, 6, 0);
  s.bindBlob(7, sig.sjis);
  s.bindText(10, std::string_view(foldedPath, foldedPathLength));
  const DbResult r = s.step();
  s.reset();
  return r == DbResult::kDone ? DbOutcome::kOk : fail(r);
}

DbOutcome CatalogueDatabase::writeLine(const ListLine& line) {
  if (line.match == 0) {
    return entry_.entryOpen ? writeEntry(line) : DbOutcome::kOk;
  }
  collectListingLine(entry_, line);
  if (entry_.fileIndex == 1) fileNamesLength_ = 0;
  const std::string_view name(entry_.fileName, entry_.fileNameLength);
  if (fileNamesLength_ + name.size() + 1 < sizeof fileNames_) {
    if (fileNamesLength_ > 0) fileNames_[fileNamesLength_++] = ' ';
    std::memcpy(fileNames_ + fileNamesLength_, name.data(), name.size());
    fileNamesLength_ += name.size();
  }

  SqliteStatement s = db_.statement(kFileUpsert);
  s.bindText(1, std::string_view(sig_, sigLength_));
  s.bindText(2, std::string_view(boardNumber_, boardNumberLength_));
  s.bindText(3, std::string_view(subPath_, subPathLength_));
  s.bindInt(4, entry_.currentEntryNumber);
  s.bindInt(5, entry_.fileIndex);
  StoredText<16> storedName;
  storedName.take(name);
  storedName.bind(s, 6, 9);
  char iso[10];
  StoredText<16> storedDate;
  bindDate(
      s, 7, 10,
      std::string_view(entry_.registrationDate, entry_.registrationDateLength),
      iso, storedDate);
  StoredText<16> storedSize;
  bindNumber(s, 8,
             std::string_view(entry_.fileSizeText, entry_.fileSizeTextLength),
             storedSize);
  const DbResult r = s.step();
  s.reset();
  return r == DbResult::kDone ? DbOutcome::kOk : fail(r);
}

DbOutcome CatalogueDatabase::writeEntry(const ListLine& line) {
  const std::size_t descriptionLength = collectDescription(entry_, line);
  entry_.entryOpen = false;
  const std::string_view description(entry_.description, descriptionLength);

  // The folded texts the search reads: description and file names (the
  // board's path is searched in the board's row).
  char searchText[3 * (sizeof entry_.description + sizeof fileNames_) + 1];
  std::size_t n = foldForSearch(description, searchText);
  searchText[n++] = ' ';
  n += foldForSearch(std::string_view(fileNames_, fileNamesLength_),
                     searchText + n);

  SqliteStatement s = db_.statement(kEntryStage);
  s.bindText(1, std::string_view(sig_, sigLength_));
  s.bindText(2, std::string_view(boardNumber_, boardNumberLength_));
  s.bindText(3, std::string_view(subPath_, subPathLength_));
  s.bindInt(4, entry_.currentEntryNumber);
  StoredText<16> name;
  name.take(std::string_view(entry_.largestName, entry_.largestNameLength));
  name.bind(s, 5, 14);
  StoredText<16> uploader;
  uploader.take(
      std::string_view(entry_.registrantId, entry_.registrantIdLength));
  uploader.bind(s, 6, 15);
  char iso[10];
  StoredText<16> date;
  bindDate(
      s, 7, 16,
      std::string_view(entry_.registrationDate, entry_.registrationDateLength),
      iso, date);
  s.bindInt(8, entry_.totalSize);
  StoredText<16> accesses;
  bindNumber(
      s, 9,
      std::string_view(entry_.accessCountText, entry_.accessCountTextLength),
      accesses);
  StoredText<sizeof entry_.description> storedDescription;
  storedDescription.take(description);
  storedDescription.bind(s, 10, 17);
  s.bindText(11, runTime_);
  s.bindText(12, std::string_view(logName_, logNameLength_));
  s.bindText(13, std::string_view(searchText, n));
  s.bindInt(18, entry_.fileIndex);
  const DbResult r = s.step();
  s.reset();
  if (r != DbResult::kDone) return fail(r);
  if (++stagedCount_ == kStagedBatch) return flushStaged();

  return DbOutcome::kOk;
}

namespace {

// Shows a stored text on the screen: its Shift-JIS bytes where they were
// kept, else the UTF-8 text converted back.
void showText(Screen& screen, std::string_view utf8, std::string_view sjis) {
  char buffer[3 * 1024 + 1];
  if (!sjis.empty()) {
    screen.sjisName(ConsoleStream::kOut, sjis);
    return;
  }
  bool unmapped = false;
  const std::size_t n = utf8ToSjis(utf8, buffer, sizeof buffer, &unmapped);
  screen.sjisName(ConsoleStream::kOut, std::string_view(buffer, n));
}

std::size_t codePoints(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

DbOutcome CatalogueDatabase::search(std::string_view query, bool shiftJis,
                                    Screen& screen, std::int64_t* found) {
  *found = 0;
  char sjis[1024];
  bool unmapped = false;
  std::size_t sjisLength = 0;
  if (shiftJis) {
    sjisLength = sjisFitLength(query.data(), query.size(), sizeof sjis - 1);
    std::memcpy(sjis, query.data(), sjisLength);
  } else {
    sjisLength = utf8ToSjis(query, sjis, sizeof sjis, &unmapped);
  }
  // A character that no log can hold finds nothing.
  if (unmapped || sjisLength == 0) return DbOutcome::kOk;
  char folded[3 * sizeof sjis];
  const std::size_t foldedLength =
      foldForSearch(std::string_view(sjis, sjisLength), folded);
  const std::string_view text(folded, foldedLength);
  SqliteStatement s =
      db_.statement(codePoints(text) >= 3 ? kSearchIndexed : kSearchScan);
  s.bindText(1, text);
  DbResult r;
  while ((r = s.step()) == DbResult::kRow) {
    ++*found;
    char number[24];
    // SIG, [board path], entry number, file names, date, size, title.
    showText(screen, s.columnText(0),
             s.columnIsNull(9) ? std::string_view() : s.columnText(9));
    screen.out(" [");
    showText(screen, s.columnText(1),
             s.columnIsNull(7) ? std::string_view() : s.columnText(7));
    screen.out("] ");
    screen.out(std::string_view(
        number,
        formatDecimal(static_cast<std::int32_t>(s.columnInt(2)), number)));
    screen.out(" ");
    showText(screen, s.columnText(3), {});
    screen.out(" ");
    showText(screen, s.columnText(4), {});
    screen.out(" ");
    showText(screen, s.columnText(5), {});
    screen.out(" ");
    showText(screen, s.columnText(6),
             s.columnIsNull(8) ? std::string_view() : s.columnText(8));
    screen.out("\n");
  }
  s.reset();
  return r == DbResult::kDone ? DbOutcome::kOk : fail(r);
}

}  // namespace mebra
