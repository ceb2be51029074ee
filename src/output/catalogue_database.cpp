#include "output/catalogue_database.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output/decimal.h"
#include "sjis/cp932.h"
#include "sjis/search_fold.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

// The tables, their indexes and links, the view of files with their
// entries and boards, and the search indexes (entries: one column for the
// description, one for the file names; boards: their paths), kept current
// by triggers for other clients of the database (an update that leaves the
// searched texts as they were leaves the index alone: touching it would
// make the index write out what it holds); this program's own statements
// write the same into them. The links are deferred, so that a client that
// checks them sees no row before its parent within a transaction. The
// names of the tables and of their columns are what users' queries rely
// on; the *_sjis columns hold the bytes of the log where the UTF-8 text
// lost something (NULL where not).
constexpr char kSchema[] = R"sql(
CREATE TABLE logs (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  size INTEGER,
  encoding TEXT,
  first_read TEXT,
  last_read TEXT,
  lists INTEGER,
  entries_added INTEGER,
  entries_updated INTEGER
);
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
  first_log_id INTEGER REFERENCES logs (id) DEFERRABLE INITIALLY DEFERRED,
  last_log_id INTEGER REFERENCES logs (id) DEFERRABLE INITIALLY DEFERRED,
  search_description TEXT,
  search_files TEXT,
  name_sjis BLOB,
  uploader_sjis BLOB,
  date_sjis BLOB,
  description_sjis BLOB,
  board_id INTEGER NOT NULL
    REFERENCES boards (id) DEFERRABLE INITIALLY DEFERRED,
  UNIQUE (sig, board_number, sub_path, entry)
);
CREATE TABLE files (
  entry_id INTEGER NOT NULL
    REFERENCES entries (id) DEFERRABLE INITIALLY DEFERRED,
  seq INTEGER NOT NULL,
  sig TEXT NOT NULL,
  board_number INTEGER NOT NULL,
  sub_path TEXT NOT NULL,
  entry INTEGER NOT NULL,
  name TEXT,
  date TEXT,
  size INTEGER,
  name_sjis BLOB,
  date_sjis BLOB,
  PRIMARY KEY (entry_id, seq)
) WITHOUT ROWID;
CREATE INDEX files_by_name ON files (name);
CREATE INDEX entries_by_board ON entries (board_id);
CREATE INDEX entries_by_uploader ON entries (uploader);
CREATE INDEX entries_by_date ON entries (date);
CREATE VIEW entry_files AS
SELECT f.name AS file, f.date AS file_date, f.size AS file_size, f.seq,
       e.sig, b.path AS board_path, b.title AS board_title, e.board_number,
       e.sub_path, e.entry, e.uploader, e.date, e.size AS entry_size,
       e.accesses, e.description, e.first_seen, e.last_seen, b.list_file,
       f.entry_id, e.board_id
  FROM files f JOIN entries e ON e.id = f.entry_id
  JOIN boards b ON b.id = e.board_id;
CREATE VIRTUAL TABLE [entries_fts] USING FTS5 (
  [search_description], [search_files],
  content=[entries], content_rowid=[id], tokenize='trigram', columnsize=0
);
CREATE TRIGGER [entries_ai] AFTER INSERT ON [entries] BEGIN
  INSERT INTO [entries_fts] (rowid, [search_description], [search_files])
    VALUES (new.[id], new.[search_description], new.[search_files]);
END;
CREATE TRIGGER [entries_ad] AFTER DELETE ON [entries] BEGIN
  INSERT INTO [entries_fts]
    ([entries_fts], rowid, [search_description], [search_files])
    VALUES ('delete', old.[id], old.[search_description], old.[search_files]);
END;
CREATE TRIGGER [entries_au] AFTER UPDATE ON [entries]
WHEN old.[search_description] IS NOT new.[search_description]
  OR old.[search_files] IS NOT new.[search_files]
  OR old.[id] IS NOT new.[id] BEGIN
  INSERT INTO [entries_fts]
    ([entries_fts], rowid, [search_description], [search_files])
    VALUES ('delete', old.[id], old.[search_description], old.[search_files]);
  INSERT INTO [entries_fts] (rowid, [search_description], [search_files])
    VALUES (new.[id], new.[search_description], new.[search_files]);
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
PRAGMA user_version = 2;
)sql";

// What the program relies on, by schema version: a database that lacks one
// of them is damaged and is not touched.
constexpr char kObjectsV2[] = R"sql(
SELECT count(*) FROM sqlite_master WHERE (type, name) IN (VALUES
  ('table', 'logs'), ('table', 'boards'), ('table', 'entries'),
  ('table', 'files'), ('table', 'entries_fts'), ('table', 'boards_fts'),
  ('index', 'files_by_name'), ('index', 'entries_by_board'),
  ('index', 'entries_by_uploader'), ('index', 'entries_by_date'),
  ('view', 'entry_files'),
  ('trigger', 'entries_ai'), ('trigger', 'entries_ad'),
  ('trigger', 'entries_au'), ('trigger', 'boards_ai'),
  ('trigger', 'boards_ad'), ('trigger', 'boards_au'))
)sql";
constexpr std::int64_t kObjectCountV2 = 17;
constexpr char kObjectsV1[] = R"sql(
SELECT count(*) FROM sqlite_master WHERE (type, name) IN (VALUES
  ('table', 'boards'), ('table', 'entries'), ('table', 'files'),
  ('table', 'entries_fts'), ('table', 'boards_fts'),
  ('trigger', 'entries_ai'), ('trigger', 'entries_ad'),
  ('trigger', 'entries_au'), ('trigger', 'boards_ai'),
  ('trigger', 'boards_ad'), ('trigger', 'boards_au'))
)sql";
constexpr std::int64_t kObjectCountV1 = 11;

// Version 1 kept the log names in the entries, one text of description and
// file names for the search (folded as a display rule, not a search rule),
// and the sub-paths as typed. Its tables are renamed, the new ones made and
// filled from them (the ids of boards and entries kept; rows whose keys
// now agree made one, the last seen winning), and the old ones dropped.
// The descriptions lose the parentheses version 1 kept around them.
constexpr char kUpgradeFromV1[] = R"sql(
DROP TRIGGER entries_ai; DROP TRIGGER entries_ad; DROP TRIGGER entries_au;
DROP TRIGGER boards_ai; DROP TRIGGER boards_ad; DROP TRIGGER boards_au;
DROP TABLE entries_fts; DROP TABLE boards_fts;
ALTER TABLE boards RENAME TO v1_boards;
ALTER TABLE entries RENAME TO v1_entries;
ALTER TABLE files RENAME TO v1_files;
)sql";
constexpr char kFillFromV1[] = R"sql(
INSERT INTO logs (name, first_read, last_read)
SELECT name, min(seen), max(seen) FROM (
  SELECT first_log AS name, first_seen AS seen FROM v1_entries
  UNION ALL SELECT last_log, last_seen FROM v1_entries)
WHERE name IS NOT NULL GROUP BY name ORDER BY min(seen), name;
INSERT INTO boards (id, sig, board_number, sub_path, title, path, list_file,
                    sig_sjis, title_sjis, path_sjis, search_text)
SELECT id, sig, board_number, mebra_key(sub_path), title, path, list_file,
       sig_sjis, title_sjis, path_sjis, mebra_fold(path, path_sjis)
FROM v1_boards WHERE true ORDER BY id
ON CONFLICT (sig, board_number, sub_path) DO UPDATE SET
  title = excluded.title, path = excluded.path, list_file = excluded.list_file,
  sig_sjis = excluded.sig_sjis, title_sjis = excluded.title_sjis,
  path_sjis = excluded.path_sjis, search_text = excluded.search_text;
INSERT OR IGNORE INTO boards (sig, board_number, sub_path)
SELECT DISTINCT sig, board_number, mebra_key(sub_path) FROM v1_entries;
INSERT INTO entries (
  id, sig, board_number, sub_path, entry, name, uploader, date, size,
  accesses, description, first_seen, last_seen, first_log_id, last_log_id,
  search_description, search_files, name_sjis, uploader_sjis, date_sjis,
  description_sjis, board_id)
SELECT v.id, v.sig, v.board_number, mebra_key(v.sub_path), v.entry, v.name,
  v.uploader, v.date, v.size, v.accesses, mebra_inner(v.description),
  v.first_seen, v.last_seen,
  (SELECT id FROM logs WHERE name = v.first_log),
  (SELECT id FROM logs WHERE name = v.last_log),
  mebra_fold(mebra_inner(v.description), mebra_inner(v.description_sjis)),
  (SELECT group_concat(mebra_fold(f.name, f.name_sjis), '　') FROM (
     SELECT name, name_sjis FROM v1_files f
      WHERE f.sig = v.sig AND f.board_number = v.board_number
        AND f.sub_path = v.sub_path AND f.entry = v.entry ORDER BY f.seq) f),
  v.name_sjis, v.uploader_sjis, v.date_sjis,
  CAST(mebra_inner(v.description_sjis) AS BLOB),
  (SELECT b.id FROM boards b WHERE b.sig = v.sig
      AND b.board_number = v.board_number
      AND b.sub_path = mebra_key(v.sub_path))
FROM v1_entries v WHERE true ORDER BY v.last_seen, v.id
ON CONFLICT (sig, board_number, sub_path, entry) DO UPDATE SET
  name = excluded.name, uploader = excluded.uploader, date = excluded.date,
  size = excluded.size, accesses = excluded.accesses,
  description = excluded.description, last_seen = excluded.last_seen,
  last_log_id = excluded.last_log_id,
  search_description = excluded.search_description,
  search_files = excluded.search_files, name_sjis = excluded.name_sjis,
  uploader_sjis = excluded.uploader_sjis, date_sjis = excluded.date_sjis,
  description_sjis = excluded.description_sjis;
INSERT INTO files (sig, board_number, sub_path, entry, seq, name, date, size,
                   name_sjis, date_sjis, entry_id)
SELECT f.sig, f.board_number, e.sub_path, f.entry, f.seq, f.name, f.date,
       f.size, f.name_sjis, f.date_sjis, e.id
FROM v1_files f JOIN entries e ON e.sig = f.sig
  AND e.board_number = f.board_number AND e.sub_path = mebra_key(f.sub_path)
  AND e.entry = f.entry
WHERE true ON CONFLICT (entry_id, seq) DO NOTHING;
DROP TABLE v1_files; DROP TABLE v1_entries; DROP TABLE v1_boards;
)sql";

// The facts of an entry and of a file: the columns a sight writes. Each
// statement below names them through the @-words that expand() replaces,
// so that each list is written once.
enum EntryFact {
  kName,
  kUploader,
  kDate,
  kSize,
  kAccesses,
  kDescription,
  kSearchDescription,
  kSearchFiles,
  kNameSjis,
  kUploaderSjis,
  kDateSjis,
  kDescriptionSjis,
  kBoardId,
  kEntryFactCount
};
constexpr const char* kEntryFactColumns[kEntryFactCount] = {
    "name",
    "uploader",
    "date",
    "size",
    "accesses",
    "description",
    "search_description",
    "search_files",
    "name_sjis",
    "uploader_sjis",
    "date_sjis",
    "description_sjis",
    "board_id"};
enum FileFact {
  kFileName,
  kFileDate,
  kFileSize,
  kFileNameSjis,
  kFileDateSjis,
  kFileFactCount
};
// A board's columns but its keys, in the order of BoardParameter.
constexpr const char* kBoardFactColumns[] = {
    "title",      "path",      "list_file",  "sig_sjis",
    "title_sjis", "path_sjis", "search_text"};
constexpr const char* kFileFactColumns[kFileFactCount] = {
    "name", "date", "size", "name_sjis", "date_sjis"};

// The statements of a run, each in its slot.
enum Slot {
  kBoardFind,
  kBoardUpsert,
  kBoardIndexDelete,
  kBoardIndexInsert,
  kLogUpsert,
  kLogUpdate,
  kFileStage,
  kEntryStage,
  kFindIds,
  kMarkOlder,
  kCountStaged,
  kTouchOlder,
  kEntriesIndex,
  kEntriesUpdate,
  kEntriesInsert,
  kLastId,
  kFilesUpsert,
  kFilesTrim,
  kStagedFilesClear,
  kStagedClear,
  kSearchIndexed,
  kSearchScan,
  kBegin,
  kCommit,
  kRollback,
  kSlotCount
};
static_assert(kSlotCount <= SqliteDatabase::kMaxStatements);

enum BoardParameter {
  kBoardSig = 1,
  kBoardNumber,
  kBoardSubPath,
  kBoardTitle,
  kBoardPath,
  kBoardListFile,
  kBoardSigSjis,
  kBoardTitleSjis,
  kBoardPathSjis,
  kBoardSearchText,
};
// Whether the board has a row, and whether its searched text changes.
enum BoardFindParameter {
  kFindText = 1,
  kFindSig,
  kFindBoardNumber,
  kFindSubPath
};
constexpr char kBoardFindSql[] = R"sql(
SELECT search_text IS NOT :text FROM boards
WHERE sig = :sig AND board_number = :board_number AND sub_path = :sub_path
)sql";
constexpr char kBoardUpsertSql[] = R"sql(
INSERT INTO boards (sig, board_number, sub_path, @board_facts)
VALUES (:sig, :board_number, :sub_path, @:board_facts)
ON CONFLICT (sig, board_number, sub_path) DO UPDATE SET @set_board_facts
RETURNING id
)sql";

// The board's search index as its triggers keep it: the text the row has
// out (before the upsert), the one it has then in.
constexpr char kBoardIndexDeleteSql[] = R"sql(
INSERT INTO boards_fts (boards_fts, rowid, search_text)
SELECT 'delete', id, search_text FROM boards
WHERE sig = :sig AND board_number = :board_number AND sub_path = :sub_path
)sql";
enum BoardIndexParameter { kBoardIndexId = 1, kBoardIndexText };
constexpr char kBoardIndexInsertSql[] = R"sql(
INSERT INTO boards_fts (rowid, search_text) VALUES (:id, :text)
)sql";

enum LogParameter { kLogName = 1, kLogEncoding, kLogTime };
constexpr char kLogUpsertSql[] = R"sql(
INSERT INTO logs (name, encoding, first_read, last_read)
VALUES (:name, :encoding, :time, :time)
ON CONFLICT (name) DO UPDATE SET
  encoding = excluded.encoding, last_read = excluded.last_read
RETURNING id
)sql";
enum LogUpdateParameter {
  kLogSize = 1,
  kLogLists,
  kLogAdded,
  kLogUpdated,
  kLogId
};
constexpr char kLogUpdateSql[] = R"sql(
UPDATE logs SET size = :size, lists = :lists, entries_added = :added,
                entries_updated = :updated
WHERE id = :id
)sql";

// The rows of a batch wait in tables of this connection until it moves on;
// then all of them reach the main tables in a few statements. Written one
// by one, every statement would make the search index write out what it
// holds. An entry's first file waits in its row (`first_*`: most entries
// have one file), the others in staged_files. An entry seen again in the
// batch keeps its place `ord` (the writer tells a sight of an entry staged
// before) and takes the facts of its newest sight; `sight` tells which
// files are that sight's. `id` is the row's id in the entries when it has
// one already (all found in one statement when the batch moves on): the
// rows seen before are read in its order through an index, so that no sort
// holds them; a new row gets the id :base + ord, after all others, in the
// order the entries came. `newer` is cleared for a sight older than the
// stored row.
constexpr char kStagingSql[] = R"sql(
CREATE TEMP TABLE IF NOT EXISTS staged_entries (
  ord INTEGER PRIMARY KEY, sig TEXT, board_number INTEGER, sub_path TEXT,
  entry INTEGER, @facts, @first_file_facts, files, sight INTEGER, id,
  newer DEFAULT 1
);
CREATE INDEX IF NOT EXISTS temp.staged_by_id ON staged_entries (id)
WHERE id IS NOT NULL;
CREATE TEMP TABLE IF NOT EXISTS staged_files (
  sight INTEGER, seq INTEGER, @file_facts, PRIMARY KEY (sight, seq)
) WITHOUT ROWID;
)sql";

enum StageParameter {
  kStageSig = 1,
  kStageBoardNumber,
  kStageSubPath,
  kStageEntry,
  kStageFacts,  // the facts from here, in their order
  kStageFirstFile = kStageFacts + static_cast<int>(kEntryFactCount),
  kStageFiles = kStageFirstFile + static_cast<int>(kFileFactCount),
  kStageSight,
  kStageOrd,
};
// Access counts only grow while an entry stands on a board: a sight with a
// lower count than the one kept is older, and leaves the facts alone (the
// writer does not stage a sight older than the one staged).
#define MEBRA_OLDER(sight, kept)                                               \
  "(typeof(" sight ") = 'integer' AND typeof(" kept ") = 'integer' AND " sight \
  " < " kept ")"
constexpr char kEntryStageSql[] = R"sql(
INSERT INTO temp.staged_entries (sig, board_number, sub_path, entry, @facts,
                                 @first_file_facts, files, sight, id, ord)
VALUES (:sig, :board_number, :sub_path, :entry, @:facts, @:first_file_facts,
        :files, :sight, NULL, :ord)
ON CONFLICT (ord) DO UPDATE SET
  @set_facts, @set_first_file_facts, files = excluded.files,
  sight = excluded.sight
)sql";

enum FileStageParameter { kFileSight = 1, kFileSeq, kFileFacts };
constexpr char kFileStageSql[] = R"sql(
INSERT OR REPLACE INTO temp.staged_files (sight, seq, @file_facts)
VALUES (:sight, :seq, @:file_facts)
)sql";

constexpr char kFindIdsSql[] = R"sql(
UPDATE temp.staged_entries AS s SET id = e.id FROM main.entries AS e
WHERE e.sig = s.sig AND e.board_number = s.board_number
  AND e.sub_path = s.sub_path AND e.entry = s.entry
)sql";
constexpr char kMarkOlderSql[] = R"sql(
UPDATE temp.staged_entries AS s SET newer = 0 FROM main.entries AS e
WHERE e.id = s.id AND )sql" MEBRA_OLDER("s.accesses", "e.accesses");
#undef MEBRA_OLDER

constexpr char kCountStagedSql[] = R"sql(
SELECT count(*) FILTER (WHERE id IS NULL),
       count(*) FILTER (WHERE id IS NOT NULL)
FROM temp.staged_entries
)sql";

enum SeenParameter { kSeenTime = 1, kSeenLog, kSeenBase };
// An older sight: only when and in which log the entry was seen.
constexpr char kTouchOlderSql[] = R"sql(
UPDATE main.entries AS e SET last_seen = :seen, last_log_id = :log
FROM temp.staged_entries AS s WHERE s.id = e.id AND s.newer = 0
)sql";

// The search index takes a batch's changes in one statement (each one
// writes out what the index gathered), in the order of the rows' ids, so
// that it keeps gathering them in memory (a smaller id makes it write out
// what it holds): first the entries seen before whose searched texts
// change, each taken out (with the texts the index holds, the row's own)
// and put in again, then the new ones, whose ids come after all others.
// It runs before the rows change.
constexpr char kEntriesIndexSql[] = R"sql(
INSERT INTO entries_fts (entries_fts, rowid, search_description, search_files)
SELECT * FROM (
  SELECT CASE WHEN k.out THEN 'delete' END, e.id,
         CASE WHEN k.out THEN e.search_description ELSE s.search_description END,
         CASE WHEN k.out THEN e.search_files ELSE s.search_files END
  FROM temp.staged_entries s CROSS JOIN main.entries e ON e.id = s.id
  CROSS JOIN (SELECT 1 AS out UNION ALL SELECT 0) k
  WHERE s.id IS NOT NULL AND s.newer
    AND (e.search_description IS NOT s.search_description
         OR e.search_files IS NOT s.search_files)
  ORDER BY s.id, k.out DESC)
UNION ALL
SELECT NULL, :base + s.ord, s.search_description, s.search_files
FROM temp.staged_entries s WHERE s.id IS NULL
)sql";
// The entries seen before, in the order of their ids, then the new ones.
constexpr char kEntriesUpdateSql[] = R"sql(
INSERT INTO entries (sig, board_number, sub_path, entry, @facts, first_seen,
                     last_seen, first_log_id, last_log_id)
SELECT s.sig, s.board_number, s.sub_path, s.entry, @s.facts, :seen, :seen,
       :log, :log
FROM temp.staged_entries s WHERE s.id IS NOT NULL AND s.newer ORDER BY s.id
ON CONFLICT (sig, board_number, sub_path, entry) DO UPDATE SET
  @set_facts, last_seen = excluded.last_seen,
  last_log_id = excluded.last_log_id
)sql";
constexpr char kLastIdSql[] = "SELECT coalesce(max(id), 0) FROM main.entries";
constexpr char kEntriesInsertSql[] = R"sql(
INSERT INTO entries (sig, board_number, sub_path, entry, @facts, first_seen,
                     last_seen, first_log_id, last_log_id, id)
SELECT s.sig, s.board_number, s.sub_path, s.entry, @s.facts, :seen, :seen,
       :log, :log, :base + s.ord
FROM temp.staged_entries s WHERE s.id IS NULL ORDER BY s.ord
)sql";

enum FilesParameter { kFilesBase = 1 };
// The files of an entry's newest sight replace those it had, in the order
// the entries came and then of their files (so that a new entry's files
// follow the last ones, no sort needed): for each entry its first file
// (more = 0), then the others (more = 1). An entry seen again may have
// fewer.
constexpr char kFilesUpsertSql[] = R"sql(
INSERT INTO files (sig, board_number, sub_path, entry, seq, @file_facts,
                   entry_id)
SELECT s.sig, s.board_number, s.sub_path, s.entry, coalesce(f.seq, 1),
       @first_or_other_file_facts, coalesce(s.id, :base + s.ord)
FROM temp.staged_entries s CROSS JOIN (SELECT 0 AS more UNION ALL SELECT 1) k
LEFT JOIN temp.staged_files f ON k.more AND f.sight = s.sight
WHERE s.newer AND (NOT k.more OR f.seq IS NOT NULL)
ON CONFLICT (entry_id, seq) DO UPDATE SET @set_file_facts
)sql";
constexpr char kFilesTrimSql[] = R"sql(
DELETE FROM files WHERE (entry_id, seq) IN (
  SELECT f.entry_id, f.seq
  FROM temp.staged_entries s CROSS JOIN files f
  ON f.entry_id = s.id AND f.seq > s.files
  WHERE s.id IS NOT NULL AND s.newer)
)sql";

// The columns of a search's rows, in the order the screen line shows them.
#define MEBRA_SEARCH_COLUMNS                                                  \
  "SELECT e.sig, b.path, e.entry, "                                           \
  "(SELECT group_concat(f.name, ',') FROM files f WHERE f.entry_id = e.id), " \
  "e.date, e.size, e.description, b.path_sjis, e.description_sjis, "          \
  "b.sig_sjis "                                                               \
  "FROM entries e JOIN boards b ON b.id = e.board_id "
#define MEBRA_SEARCH_ORDER \
  " ORDER BY e.sig, e.board_number, e.sub_path, e.entry"

enum SearchParameter { kSearchText = 1 };
// Three characters and more: the trigram indexes, the text as one phrase,
// which matches within one column.
constexpr char kSearchIndexedSql[] = MEBRA_SEARCH_COLUMNS
    "WHERE e.id IN (SELECT rowid FROM entries_fts WHERE entries_fts MATCH "
    "'\"' || replace(:text, '\"', '\"\"') || '\"' "
    "UNION SELECT x.id FROM entries x WHERE x.board_id IN ("
    "SELECT rowid FROM boards_fts WHERE boards_fts MATCH "
    "'\"' || replace(:text, '\"', '\"\"') || '\"'))" MEBRA_SEARCH_ORDER;
// One or two characters, which trigrams cannot find: the folded fields read
// one by one (the entries' alone, the few boards' apart).
constexpr char kSearchScanSql[] = MEBRA_SEARCH_COLUMNS
    "WHERE e.id IN (SELECT id FROM entries "
    "WHERE instr(search_description, :text) > 0 "
    "OR instr(search_files, :text) > 0 "
    "UNION ALL SELECT x.id FROM entries x WHERE x.board_id IN ("
    "SELECT id FROM boards WHERE instr(search_text, :text) > "
    "0))" MEBRA_SEARCH_ORDER;

#undef MEBRA_SEARCH_COLUMNS
#undef MEBRA_SEARCH_ORDER

// A list of `columns` as a statement needs it: "name, date",
// "s.name, s.date", ":name, :date" or "name = excluded.name, ...".
template <std::size_t kCount>
std::string columnList(const char* const (&columns)[kCount], const char* prefix,
                       bool assign) {
  std::string list;
  for (const char* column : columns) {
    if (!list.empty()) list += ", ";
    if (assign) {
      list += column;
      list += " = excluded.";
    } else {
      list += prefix;
    }
    list += column;
  }
  return list;
}

// "first_name = excluded.first_name, ...".
std::string firstFileAssignments() {
  std::string list;
  for (const char* column : kFileFactColumns) {
    if (!list.empty()) list += ", ";
    list += std::string("first_") + column + " = excluded.first_" + column;
  }
  return list;
}

// "CASE WHEN k.more THEN f.name ELSE s.first_name END, ...".
std::string firstOrOtherFileFacts() {
  std::string list;
  for (const char* column : kFileFactColumns) {
    if (!list.empty()) list += ", ";
    list += std::string("CASE WHEN k.more THEN f.") + column +
            " ELSE s.first_" + column + " END";
  }
  return list;
}

// `sql` with its @-words replaced by the column lists.
std::string expand(const char* sql) {
  const struct {
    const char* word;
    std::string list;
  } words[] = {
      {"@facts", columnList(kEntryFactColumns, "", false)},
      {"@s.facts", columnList(kEntryFactColumns, "s.", false)},
      {"@:facts", columnList(kEntryFactColumns, ":", false)},
      {"@set_facts", columnList(kEntryFactColumns, "", true)},
      {"@file_facts", columnList(kFileFactColumns, "", false)},
      {"@f.file_facts", columnList(kFileFactColumns, "f.", false)},
      {"@:file_facts", columnList(kFileFactColumns, ":", false)},
      {"@set_file_facts", columnList(kFileFactColumns, "", true)},
      {"@first_file_facts", columnList(kFileFactColumns, "first_", false)},
      {"@:first_file_facts", columnList(kFileFactColumns, ":first_", false)},
      {"@set_first_file_facts", firstFileAssignments()},
      {"@first_or_other_file_facts", firstOrOtherFileFacts()},
      {"@board_facts", columnList(kBoardFactColumns, "", false)},
      {"@:board_facts", columnList(kBoardFactColumns, ":", false)},
      {"@set_board_facts", columnList(kBoardFactColumns, "", true)},
  };
  std::string text = sql;
  for (const auto& w : words) {
    const std::size_t length = std::strlen(w.word);
    for (std::size_t at; (at = text.find(w.word)) != std::string::npos;) {
      text.replace(at, length, w.list);
    }
  }
  return text;
}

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
      return DbOutcome::kNotDatabase;
    case DbResult::kFailed:
      break;
  }
  return DbOutcome::kFailed;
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
  void bind(SqliteStatement& s, int textParameter, int sjisParameter) const {
    s.bindText(textParameter, view());
    if (sjisParameter > 0) s.bindBlob(sjisParameter, sjis);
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

void bindDate(SqliteStatement& s, int parameter, int sjisParameter,
              std::string_view date, char* iso, StoredText<16>& stored) {
  const std::size_t n = isoDate(date, iso);
  if (n > 0) {
    s.bindText(parameter, std::string_view(iso, n));
    s.bindBlob(sjisParameter, {});
    return;
  }
  stored.take(date);
  stored.bind(s, parameter, sjisParameter);
}

// A number column (size, accesses): its digits between blanks as an
// integer, blanks alone as NULL, anything else as the text it is. Returns
// whether it is an integer, and sets *value to it.
bool bindNumber(SqliteStatement& s, int parameter, std::string_view text,
                StoredText<16>& stored, std::int64_t* value) {
  std::size_t from = 0;
  std::size_t to = text.size();
  while (from < to && text[from] == ' ') ++from;
  while (to > from && text[to - 1] == ' ') --to;
  if (from == to) {
    s.bindNull(parameter);
    return false;
  }
  *value = 0;
  bool digits = to - from <= 18;
  for (std::size_t k = from; digits && k < to; ++k) {
    digits = text[k] >= '0' && text[k] <= '9';
    *value = *value * 10 + (text[k] - '0');
  }
  if (digits) {
    s.bindInt(parameter, *value);
    return true;
  }
  stored.take(text);
  s.bindText(parameter, stored.view());
  return false;
}

// The stored forms of a file's facts, kept until its statement has run.
struct FileFactTexts {
  StoredText<16> name;
  char iso[10];
  StoredText<16> date;
  StoredText<16> size;
};

// Binds a file's facts (Shift-JIS as the listing line has them) from
// parameter `first` on, in the order of FileFact.
void bindFileFacts(SqliteStatement& s, int first, std::string_view name,
                   std::string_view date, std::string_view size,
                   FileFactTexts& texts) {
  const auto fact = [first](FileFact f) { return first + static_cast<int>(f); };
  texts.name.take(name);
  texts.name.bind(s, fact(kFileName), fact(kFileNameSjis));
  bindDate(s, fact(kFileDate), fact(kFileDateSjis), date, texts.iso,
           texts.date);
  std::int64_t value = 0;
  (void)bindNumber(s, fact(kFileSize), size, texts.size, &value);
}

// `text` without the blanks at both ends.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The description of an entry whose completing line is `line`: the text
// between the line's first "(" and its last ")" (the line's end when there
// is none after it), without the blanks at both ends; every other byte as
// the log has it. ")" is never the second byte of a Shift-JIS pair, so the
// bytes can be searched as they are. nullptr data: no DescriptionLine.
std::string_view descriptionOf(const ListLine& line) {
  if (line.open == nullptr) return {};
  const char* from = line.open + 1;
  const char* end = line.text + line.textLength;
  for (const char* p = end; p > from; --p) {
    if (p[-1] == ')') {
      end = p - 1;
      break;
    }
  }
  const std::string_view text =
      trimBlanks(std::string_view(from, static_cast<std::size_t>(end - from)));
  return text.empty() ? std::string_view("", 0) : text;
}

// The board key of typed menu numbers ("5-1 ", "05-1"): each number as the
// menu took it, so that the lists that go to one board file are one board.
std::size_t boardKey(std::string_view typed, char* out, std::size_t room) {
  std::size_t n = 0;
  while (!typed.empty()) {
    const std::size_t dash = typed.find('-');
    const std::string_view part = typed.substr(0, dash);
    char number[96];
    const std::size_t length =
        part.size() < sizeof number ? part.size() : sizeof number - 1;
    std::memcpy(number, part.data(), length);
    number[length] = '\0';
    char decimal[24];
    const std::size_t digits = formatDecimal(parseLong(number), decimal);
    if (n + digits + 1 > room) break;
    if (n > 0) out[n++] = '-';
    std::memcpy(out + n, decimal, digits);
    n += digits;
    if (dash == std::string_view::npos) break;
    typed.remove_prefix(dash + 1);
  }
  return n;
}

// The functions the upgrade from version 1 calls: mebra_key(sub_path) the
// board key; mebra_inner(description) a version-1 description without its
// parentheses and blanks; mebra_fold(text, sjis) the search fold of a
// stored text (its Shift-JIS bytes where they were kept).
std::size_t sqlBoardKey(const std::string_view* a, int, char* out,
                        std::size_t room) {
  return boardKey(a[0], out, room);
}

std::size_t sqlInner(const std::string_view* a, int, char* out,
                     std::size_t room) {
  std::string_view text = trimBlanks(a[0]);
  if (!text.empty() && text.front() == '(') text.remove_prefix(1);
  if (!text.empty() && text.back() == ')') text.remove_suffix(1);
  text = trimBlanks(text);
  if (text.size() > room) text = text.substr(0, room);
  if (text.empty()) return kSqlNull;
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

std::size_t sqlFold(const std::string_view* a, int, char* out,
                    std::size_t room) {
  char sjis[1024];
  std::string_view text = a[1];
  if (text.empty()) {
    bool unmapped = false;
    text =
        std::string_view(sjis, utf8ToSjis(a[0], sjis, sizeof sjis, &unmapped));
  }
  if (text.size() * kFoldGrowth > room)
    text = text.substr(0, room / kFoldGrowth);
  return foldForSearch(text, out);
}

// Copies UTF-8 `text` into `dest`. The keys' buffers hold the longest
// UTF-8 form of their Shift-JIS fields, so nothing is cut.
template <std::size_t kSize>
std::size_t copyKey(char (&dest)[kSize], std::string_view text) {
  const std::size_t n = text.size() < kSize ? text.size() : kSize;
  std::memcpy(dest, text.data(), n);
  return n;
}

// The ideographic space between two folded file names (no fold gives it).
constexpr char kNameSeparator[] = "\xE3\x80\x80";

}  // namespace

DbOutcome CatalogueDatabase::fail(DbResult result) {
  db_.keepError();
  const DbOutcome outcome = outcomeOf(result);
  return outcome == DbOutcome::kOk ? DbOutcome::kFailed : outcome;
}

DbOutcome CatalogueDatabase::open(const std::string& hostPath) {
  madeSchema_ = false;
  DbResult r = db_.open(hostPath, kBusyMilliseconds);
  if (r != DbResult::kOk)
    return outcomeOf(r) == DbOutcome::kOk ? DbOutcome::kCannotOpen
                                          : outcomeOf(r);
  const auto closeWith = [this](DbOutcome outcome) {
    close();
    return outcome;
  };
  std::int64_t version = 0;
  // The first read tells whether the file is a database at all; nothing
  // has been written to it before.
  r = db_.queryInt("PRAGMA user_version", &version);
  if (r != DbResult::kOk) return closeWith(fail(r));
  if (version > kSchemaVersion) return closeWith(DbOutcome::kNewerSchema);
  if (version < kSchemaVersion) {
    const DbOutcome created = createSchema();
    if (created != DbOutcome::kOk) return closeWith(created);
  } else {
    std::int64_t objects = 0;
    r = db_.queryInt(kObjectsV2, &objects);
    if (r != DbResult::kOk) return closeWith(fail(r));
    if (objects != kObjectCountV2) return closeWith(DbOutcome::kNotDatabase);
  }
  // This connection's statements keep the search indexes themselves, a
  // batch of rows in one statement: the triggers work row by row, inside
  // each statement that changes the rows, and every such statement writes
  // the index out in another piece. They stay for other clients; the
  // upgrade above ran with them.
  r = db_.setTriggers(false);
  if (r != DbResult::kOk) return closeWith(fail(r));
  // A page cache of 16 MiB holds the pages of the indexes that a batch's
  // rows go into in no order (uploaders, dates, file names). The staging
  // tables' rows, gone with the connection, need no zeroing when deleted.
  r = db_.execute("PRAGMA cache_size = -16384; PRAGMA temp.secure_delete = 0");
  if (r == DbResult::kOk) r = db_.execute(expand(kStagingSql).c_str());
  if (r != DbResult::kOk) return closeWith(fail(r));
  stagedKeys_.assign(kStagedKeySlots, StagedKey{});
  const DbOutcome prepared = prepareStatements();
  if (prepared != DbOutcome::kOk) return closeWith(prepared);
  r = db_.queryText("SELECT strftime('%Y-%m-%d %H:%M:%S', 'now')", &runTime_);
  if (r != DbResult::kOk) return closeWith(fail(r));
  return DbOutcome::kOk;
}

DbOutcome CatalogueDatabase::createSchema() {
  // Pages of 16 KiB (for a new file only: an existing one keeps its own)
  // take the log's rows in a quarter of the reads and writes.
  DbResult r = db_.execute("PRAGMA page_size = 16384");
  if (r == DbResult::kOk) r = db_.execute("BEGIN IMMEDIATE");
  if (r != DbResult::kOk) return fail(r);
  // Under the lock again: another run may have made or upgraded the schema
  // meanwhile; a database that holds tables of another program, or lacks
  // some of ours, is not ours to change.
  std::int64_t version = 0;
  std::int64_t objects = 0;
  r = db_.queryInt("PRAGMA user_version", &version);
  if (r == DbResult::kOk) {
    r = db_.queryInt(version == 1   ? kObjectsV1
                     : version == 2 ? kObjectsV2
                                    : "SELECT count(*) FROM sqlite_master",
                     &objects);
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
    madeSchema_ = r == DbResult::kOk;
  } else if (version == 1 && objects != kObjectCountV1) {
    outcome = DbOutcome::kNotDatabase;
  } else if (version == 1) {
    const struct {
      const char* name;
      int count;
      SqlTextFunction function;
    } functions[] = {{"mebra_key", 1, sqlBoardKey},
                     {"mebra_inner", 1, sqlInner},
                     {"mebra_fold", 2, sqlFold}};
    for (const auto& f : functions) {
      if (r == DbResult::kOk)
        r = db_.defineFunction(f.name, f.count, f.function);
    }
    if (r == DbResult::kOk) r = db_.execute(kUpgradeFromV1);
    if (r == DbResult::kOk) r = db_.execute(kSchema);
    if (r == DbResult::kOk) r = db_.execute(kFillFromV1);
    if (r != DbResult::kOk) outcome = fail(r);
  } else if (objects != kObjectCountV2) {
    outcome = DbOutcome::kNotDatabase;
  }
  if (outcome != DbOutcome::kOk) {
    (void)db_.execute("ROLLBACK");
    return outcome;
  }
  r = db_.execute("COMMIT");
  if (r != DbResult::kOk) {
    const DbOutcome failed = fail(r);
    (void)db_.execute("ROLLBACK");
    return failed;
  }
  return DbOutcome::kOk;
}

DbOutcome CatalogueDatabase::prepareStatements() {
  // The parameters of each statement in the order their names first
  // appear, which is the order of the statement's enum.
  std::vector<const char*> stage = {"sig", "board_number", "sub_path", "entry"};
  stage.insert(stage.end(), std::begin(kEntryFactColumns),
               std::end(kEntryFactColumns));
  std::vector<std::string> firstFile;
  for (const char* column : kFileFactColumns) {
    firstFile.push_back(std::string("first_") + column);
  }
  for (const std::string& name : firstFile) stage.push_back(name.c_str());
  stage.insert(stage.end(), {"files", "sight", "ord", nullptr});
  std::vector<const char*> file = {"sight", "seq"};
  file.insert(file.end(), std::begin(kFileFactColumns),
              std::end(kFileFactColumns));
  file.push_back(nullptr);
  std::vector<const char*> board = {"sig", "board_number", "sub_path"};
  board.insert(board.end(), std::begin(kBoardFactColumns),
               std::end(kBoardFactColumns));
  board.push_back(nullptr);
  const char* const log[] = {"name", "encoding", "time", nullptr};
  const char* const logUpdate[] = {"size",    "lists", "added",
                                   "updated", "id",    nullptr};
  const char* const seen[] = {"seen", "log", nullptr};
  const char* const seenAndBase[] = {"seen", "log", "base", nullptr};
  const char* const base[] = {"base", nullptr};
  const char* const boardIndex[] = {"id", "text", nullptr};
  const char* const boardKey[] = {"sig", "board_number", "sub_path", nullptr};
  const char* const boardFind[] = {"text", "sig", "board_number", "sub_path",
                                   nullptr};
  const char* const text[] = {"text", nullptr};
  const struct {
    Slot slot;
    const char* sql;
    const char* const* parameters;
  } statements[] = {
      {kBoardFind, kBoardFindSql, boardFind},
      {kBoardUpsert, kBoardUpsertSql, board.data()},
      {kBoardIndexDelete, kBoardIndexDeleteSql, boardKey},
      {kBoardIndexInsert, kBoardIndexInsertSql, boardIndex},
      {kLogUpsert, kLogUpsertSql, log},
      {kLogUpdate, kLogUpdateSql, logUpdate},
      {kFileStage, kFileStageSql, file.data()},
      {kEntryStage, kEntryStageSql, stage.data()},
      {kFindIds, kFindIdsSql, nullptr},
      {kMarkOlder, kMarkOlderSql, nullptr},
      {kCountStaged, kCountStagedSql, nullptr},
      {kTouchOlder, kTouchOlderSql, seen},
      {kEntriesIndex, kEntriesIndexSql, base},
      {kEntriesUpdate, kEntriesUpdateSql, seen},
      {kEntriesInsert, kEntriesInsertSql, seenAndBase},
      {kLastId, kLastIdSql, nullptr},
      {kFilesUpsert, kFilesUpsertSql, base},
      {kFilesTrim, kFilesTrimSql, nullptr},
      {kStagedFilesClear, "DELETE FROM temp.staged_files", nullptr},
      {kStagedClear, "DELETE FROM temp.staged_entries", nullptr},
      {kSearchIndexed, kSearchIndexedSql, text},
      {kSearchScan, kSearchScanSql, text},
      {kBegin, "BEGIN IMMEDIATE", nullptr},
      {kCommit, "COMMIT", nullptr},
      {kRollback, "ROLLBACK", nullptr},
  };
  for (const auto& s : statements) {
    const DbResult r = db_.prepare(s.slot, expand(s.sql).c_str(), s.parameters);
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

DbOutcome CatalogueDatabase::beginLog(std::string_view logName,
                                      std::string_view encoding) {
  logNameLength_ =
      logName.size() < sizeof logName_ ? logName.size() : sizeof logName_ - 1;
  std::memcpy(logName_, logName.data(), logNameLength_);
  logEncodingLength_ = encoding.size() < sizeof logEncoding_
                           ? encoding.size()
                           : sizeof logEncoding_;
  std::memcpy(logEncoding_, encoding.data(), logEncodingLength_);
  logId_ = 0;
  lists_ = 0;
  added_ = 0;
  updated_ = 0;
  SqliteStatement begin = db_.statement(kBegin);
  const DbResult r = begin.run();
  return r == DbResult::kDone ? DbOutcome::kOk : fail(r);
}

DbOutcome CatalogueDatabase::ensureLogRow() {
  if (logId_ != 0) return DbOutcome::kOk;
  SqliteStatement s = db_.statement(kLogUpsert);
  s.bindText(kLogName, std::string_view(logName_, logNameLength_));
  if (logEncodingLength_ > 0) {
    s.bindText(kLogEncoding,
               std::string_view(logEncoding_, logEncodingLength_));
  } else {
    s.bindNull(kLogEncoding);
  }
  s.bindText(kLogTime, runTime_);
  DbResult r = s.step();
  if (r == DbResult::kRow) logId_ = s.columnInt(0);
  if (r == DbResult::kRow) r = s.step();
  s.reset();
  return r == DbResult::kDone ? DbOutcome::kOk : fail(r);
}

DbOutcome CatalogueDatabase::flushStaged() {
  clearStaged();
  const DbOutcome logged = ensureLogRow();
  if (logged != DbOutcome::kOk) return logged;
  SqliteStatement find = db_.statement(kFindIds);
  DbResult r = find.run();
  if (r != DbResult::kDone) return fail(r);
  SqliteStatement mark = db_.statement(kMarkOlder);
  r = mark.run();
  if (r != DbResult::kDone) return fail(r);
  SqliteStatement count = db_.statement(kCountStaged);
  r = count.step();
  if (r == DbResult::kRow) {
    added_ += count.columnInt(0);
    updated_ += count.columnInt(1);
  }
  count.reset();
  if (r != DbResult::kRow) return fail(r);
  // New rows take the ids after the last one.
  SqliteStatement last = db_.statement(kLastId);
  r = last.step();
  const std::int64_t base = last.columnInt(0);
  last.reset();
  if (r != DbResult::kRow) return fail(r);
  // What each statement binds: when and in which log the rows were seen
  // (kSeenTime, kSeenLog), the id before the new rows' (at `base`, 0 for
  // none).
  const struct {
    Slot slot;
    bool seen;
    int base;
  } steps[] = {
      {kTouchOlder, true, 0},
      {kEntriesIndex, false, kFilesBase},
      {kEntriesUpdate, true, 0},
      {kEntriesInsert, true, kSeenBase},
      {kFilesUpsert, false, kFilesBase},
      {kFilesTrim, false, 0},
      {kStagedFilesClear, false, 0},
      {kStagedClear, false, 0},
  };
  for (const auto& step : steps) {
    SqliteStatement s = db_.statement(step.slot);
    if (step.seen) {
      s.bindText(kSeenTime, runTime_);
      s.bindInt(kSeenLog, logId_);
    }
    if (step.base > 0) s.bindInt(step.base, base);
    r = s.run();
    if (r != DbResult::kDone) return fail(r);
  }
  return DbOutcome::kOk;
}

DbOutcome CatalogueDatabase::endLog(std::uint64_t logBytes) {
  DbOutcome outcome = flushStaged();
  if (outcome == DbOutcome::kOk) {
    SqliteStatement s = db_.statement(kLogUpdate);
    s.bindInt(kLogSize, static_cast<std::int64_t>(logBytes));
    s.bindInt(kLogLists, lists_);
    s.bindInt(kLogAdded, added_);
    s.bindInt(kLogUpdated, updated_);
    s.bindInt(kLogId, logId_);
    const DbResult r = s.run();
    if (r != DbResult::kDone) outcome = fail(r);
  }
  if (outcome != DbOutcome::kOk) {
    abandonLog();
    return outcome;
  }
  SqliteStatement commit = db_.statement(kCommit);
  const DbResult r = commit.run();
  if (r == DbResult::kDone) {
    wroteLog_ = true;
    return DbOutcome::kOk;
  }
  outcome = fail(r);
  abandonLog();
  return outcome;
}

void CatalogueDatabase::abandonLog() {
  clearStaged();
  if (!db_.inTransaction()) return;
  SqliteStatement rollback = db_.statement(kRollback);
  (void)rollback.run();
}

DbOutcome CatalogueDatabase::writeBoard(const DbBoard& board) {
  ++lists_;
  StoredText<32> sig;
  sig.take(board.sig);
  sigLength_ = copyKey(sig_, sig.view());
  char number[96];
  const std::size_t numberLength = board.boardNumber.size() < sizeof number
                                       ? board.boardNumber.size()
                                       : sizeof number - 1;
  std::memcpy(number, board.boardNumber.data(), numberLength);
  number[numberLength] = '\0';
  boardNumber_ = parseLong(number);
  subPathLength_ = boardKey(board.subPath, subPath_, sizeof subPath_);
  std::string_view path = board.path.substr(
      0, sjisFitLength(board.path.data(), board.path.size(), 1023));
  char foldedPath[kFoldGrowth * 1024];
  const std::size_t foldedPathLength = foldForSearch(path, foldedPath);

  StoredText<80> title;
  title.take(board.title);
  StoredText<1024> storedPath;
  storedPath.take(path);
  const std::string_view searchText(foldedPath, foldedPathLength);

  // The board's text in the search index, as the triggers keep it: taken
  // out before the row changes, the new one put in after.
  const std::string_view sigText(sig_, sigLength_);
  const std::string_view subPath(subPath_, subPathLength_);
  SqliteStatement find = db_.statement(kBoardFind);
  find.bindText(kFindText, searchText);
  find.bindText(kFindSig, sigText);
  find.bindInt(kFindBoardNumber, boardNumber_);
  find.bindText(kFindSubPath, subPath);
  DbResult r = find.step();
  const bool known = r == DbResult::kRow;
  const bool changes = !known || find.columnInt(0) != 0;
  if (known) r = find.step();
  find.reset();
  if (r != DbResult::kDone) return fail(r);
  if (known && changes) {
    SqliteStatement out = db_.statement(kBoardIndexDelete);
    out.bindText(kBoardSig, sigText);
    out.bindInt(kBoardNumber, boardNumber_);
    out.bindText(kBoardSubPath, subPath);
    r = out.run();
    if (r != DbResult::kDone) return fail(r);
  }

  SqliteStatement s = db_.statement(kBoardUpsert);
  s.bindText(kBoardSig, sigText);
  s.bindInt(kBoardNumber, boardNumber_);
  s.bindText(kBoardSubPath, subPath);
  title.bind(s, kBoardTitle, kBoardTitleSjis);
  storedPath.bind(s, kBoardPath, kBoardPathSjis);
  s.bindText(kBoardListFile, board.listFile);
  s.bindBlob(kBoardSigSjis, sig.sjis);
  s.bindText(kBoardSearchText, searchText);
  r = s.step();
  if (r == DbResult::kRow) boardId_ = s.columnInt(0);
  if (r == DbResult::kRow) r = s.step();
  s.reset();
  if (r != DbResult::kDone) return fail(r);

  if (!changes) return DbOutcome::kOk;
  SqliteStatement in = db_.statement(kBoardIndexInsert);
  in.bindInt(kBoardIndexId, boardId_);
  in.bindText(kBoardIndexText, searchText);
  r = in.run();
  return r == DbResult::kDone ? DbOutcome::kOk : fail(r);
}

DbOutcome CatalogueDatabase::writeLine(const ListLine& line) {
  if (line.match == 0) {
    return entry_.entryOpen ? writeEntry(line) : DbOutcome::kOk;
  }
  return writeFile(line);
}

DbOutcome CatalogueDatabase::writeFile(const ListLine& line) {
  collectListingLine(entry_, line);
  const std::string_view name(entry_.fileName, entry_.fileNameLength);
  if (entry_.fileIndex == 1) {
    ++sight_;
    searchFilesLength_ = 0;
  }
  if (searchFilesLength_ + 3 + kFoldGrowth * name.size() <=
      sizeof searchFiles_) {
    if (entry_.fileIndex > 1) {
      std::memcpy(searchFiles_ + searchFilesLength_, kNameSeparator, 3);
      searchFilesLength_ += 3;
    }
    searchFilesLength_ +=
        foldForSearch(name, searchFiles_ + searchFilesLength_);
  }

  const std::string_view date(entry_.registrationDate,
                              entry_.registrationDateLength);
  const std::string_view size(entry_.fileSizeText, entry_.fileSizeTextLength);
  if (entry_.fileIndex == 1) {
    firstFile_ = {};
    std::memcpy(firstFile_.name, name.data(), name.size());
    firstFile_.nameLength = name.size();
    std::memcpy(firstFile_.date, date.data(), date.size());
    firstFile_.dateLength = date.size();
    std::memcpy(firstFile_.size, size.data(), size.size());
    firstFile_.sizeLength = size.size();
    return DbOutcome::kOk;
  }
  SqliteStatement s = db_.statement(kFileStage);
  s.bindInt(kFileSight, sight_);
  s.bindInt(kFileSeq, entry_.fileIndex);
  FileFactTexts texts;
  bindFileFacts(s, kFileFacts, name, date, size, texts);
  const DbResult r = s.run();
  return r == DbResult::kDone ? DbOutcome::kOk : fail(r);
}

DbOutcome CatalogueDatabase::writeEntry(const ListLine& line) {
  entry_.entryOpen = false;
  const std::string_view description = descriptionOf(line);
  char searchDescription[kFoldGrowth * 80];
  const std::size_t searchDescriptionLength =
      foldForSearch(description, searchDescription);

  SqliteStatement s = db_.statement(kEntryStage);
  s.bindText(kStageSig, std::string_view(sig_, sigLength_));
  s.bindInt(kStageBoardNumber, boardNumber_);
  s.bindText(kStageSubPath, std::string_view(subPath_, subPathLength_));
  s.bindInt(kStageEntry, entry_.currentEntryNumber);
  const auto fact = [](EntryFact f) {
    return static_cast<int>(kStageFacts) + static_cast<int>(f);
  };
  StoredText<16> name;
  name.take(std::string_view(entry_.largestName, entry_.largestNameLength));
  name.bind(s, fact(kName), fact(kNameSjis));
  StoredText<16> uploader;
  uploader.take(
      std::string_view(entry_.registrantId, entry_.registrantIdLength));
  uploader.bind(s, fact(kUploader), fact(kUploaderSjis));
  char iso[10];
  StoredText<16> date;
  bindDate(
      s, fact(kDate), fact(kDateSjis),
      std::string_view(entry_.registrationDate, entry_.registrationDateLength),
      iso, date);
  s.bindInt(fact(kSize), entry_.totalSize);
  StoredText<16> accesses;
  std::int64_t accessCount = 0;
  const bool counted = bindNumber(
      s, fact(kAccesses),
      std::string_view(entry_.accessCountText, entry_.accessCountTextLength),
      accesses, &accessCount);
  StoredText<80> storedDescription;
  if (description.data() == nullptr) {
    s.bindNull(fact(kDescription));
    s.bindNull(fact(kDescriptionSjis));
    s.bindNull(fact(kSearchDescription));
  } else {
    storedDescription.take(description);
    storedDescription.bind(s, fact(kDescription), fact(kDescriptionSjis));
    s.bindText(fact(kSearchDescription),
               std::string_view(searchDescription, searchDescriptionLength));
  }
  s.bindText(fact(kSearchFiles),
             std::string_view(searchFiles_, searchFilesLength_));
  s.bindInt(fact(kBoardId), boardId_);
  FileFactTexts firstFile;
  bindFileFacts(s, kStageFirstFile,
                std::string_view(firstFile_.name, firstFile_.nameLength),
                std::string_view(firstFile_.date, firstFile_.dateLength),
                std::string_view(firstFile_.size, firstFile_.sizeLength),
                firstFile);
  s.bindInt(kStageFiles, entry_.fileIndex);
  s.bindInt(kStageSight, sight_);
  // An entry staged before in the batch takes this sight in its place,
  // unless the sight is older (see MEBRA_OLDER).
  StagedKey& key = stagedKey(boardId_, entry_.currentEntryNumber);
  const bool again = key.ord != 0;
  if (again && counted && key.counted && accessCount < key.accesses) {
    return DbOutcome::kOk;
  }
  if (!again) {
    key.board = boardId_;
    key.entry = entry_.currentEntryNumber;
    key.ord = ++stagedCount_;
  }
  key.accesses = accessCount;
  key.counted = counted;
  s.bindInt(kStageOrd, key.ord);
  const DbResult r = s.run();
  if (r != DbResult::kDone) return fail(r);
  if (stagedCount_ == kStagedBatch) return flushStaged();
  return DbOutcome::kOk;
}

CatalogueDatabase::StagedKey& CatalogueDatabase::stagedKey(std::int64_t board,
                                                           std::int32_t entry) {
  const std::uint64_t mixed = (static_cast<std::uint64_t>(board) << 16 ^
                               static_cast<std::uint16_t>(entry)) *
                              0x9E3779B97F4A7C15u;
  std::size_t at = static_cast<std::size_t>(mixed >> 40) % kStagedKeySlots;
  while (stagedKeys_[at].ord != 0 &&
         (stagedKeys_[at].board != board || stagedKeys_[at].entry != entry)) {
    at = (at + 1) % kStagedKeySlots;
  }
  return stagedKeys_[at];
}

void CatalogueDatabase::clearStaged() {
  stagedCount_ = 0;
  std::fill(stagedKeys_.begin(), stagedKeys_.end(), StagedKey{});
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
  char sjis[kMaxQueryBytes + 1];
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
  char folded[kFoldGrowth * sizeof sjis];
  const std::size_t foldedLength =
      foldForSearch(std::string_view(sjis, sjisLength), folded);
  const std::string_view text(folded, foldedLength);
  SqliteStatement s =
      db_.statement(codePoints(text) >= 3 ? kSearchIndexed : kSearchScan);
  s.bindText(kSearchText, text);
  DbResult r;
  while ((r = s.step()) == DbResult::kRow) {
    ++*found;
    char number[24];
    // SIG, [board path], entry number, file names, date, size, (title).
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
    if (!s.columnIsNull(6)) {
      screen.out(" (");
      showText(screen, s.columnText(6),
               s.columnIsNull(8) ? std::string_view() : s.columnText(8));
      screen.out(")");
    }
    screen.out("\n");
  }
  s.reset();
  return r == DbResult::kDone ? DbOutcome::kOk : fail(r);
}

}  // namespace mebra
