// End-to-end runs with the catalogue database (/S=, /F=), read back with
// the database's own clients: the sqlite3 command-line tool and
// sqlite-utils. The rows are compared with the relational CSV files of the
// same run, field by field, converted by the test's own means (iconv).
#include <iconv.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_harness.h"
#include "log_generator.h"

namespace mebra {
namespace {

bool haveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1")
                         .c_str()) == 0;
}

// What a shell command writes on standard output; *status gets its exit
// status (-1 when it could not be started).
std::string commandOutput(const std::string& command, int* status) {
  std::string out;
  *status = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    *status = pclose(pipe);
  }
  return out;
}

std::optional<std::string> convert(const std::string& bytes, const char* from,
                                   const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

std::string sjisOf(const std::string& utf8) {
  return convert(utf8, "UTF-8", "CP932").value();
}

std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string unhex(const std::string& hex) {
  std::string bytes;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
  }
  return bytes;
}

// A text of the log as both sides should hold it: UTF-8 where code page 932
// maps every byte, else its Shift-JIS bytes.
std::string csvText(const std::string& sjis) {
  const auto utf8 = convert(sjis, "CP932", "UTF-8");
  return utf8 ? "u:" + *utf8 : "s:" + hexOf(sjis);
}
std::string dbText(const std::string& utf8Hex, const std::string& sjisHex) {
  return sjisHex.empty() ? "u:" + unhex(utf8Hex) : "s:" + sjisHex;
}

// A number column: the digits without blanks and leading zeros; blanks
// alone are empty (NULL).
std::string csvNumber(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c != ' ') digits += c;
  }
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  return digits;
}

std::string csvDate(const std::string& date) {
  const bool readable = date.size() == 8 && date[2] == '/' && date[5] == '/';
  if (!readable) return csvText(date);
  return "u:" + std::string(date[0] >= '8' ? "19" : "20") + date.substr(0, 2) +
         "-" + date.substr(3, 2) + "-" + date.substr(6, 2);
}

// The records of a CSV file: fields between double quotes, "" for a quote.
std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (quoted) {
      if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
        field += '"';
        ++k;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c == '\n') {
      fields.push_back(field);
      records.push_back(fields);
      fields.clear();
      field.clear();
    } else if (c != '\r') {
      field += c;
    }
  }
  return records;
}

std::string join(const std::vector<std::string>& parts) {
  std::string line;
  for (const std::string& p : parts) {
    if (!line.empty()) line += '|';
    line += p;
  }
  return line;
}

class DatabaseRun : public E2eTest {
 protected:
  void SetUp() override {
    if (!haveTool("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
  }

  // The sqlite3 tool on `db` (relative to dir()); its output, stderr too.
  std::string sqlite(const std::string& db, const std::string& sql) {
    put("query.sql", sql);
    const std::string command = "sqlite3 -batch -noheader -separator '|' '" +
                                dir().pathOf(db) + "' < '" +
                                dir().pathOf("query.sql") + "' 2>&1";
    int status;
    return commandOutput(command, &status);
  }
  std::vector<std::vector<std::string>> rows(const std::string& db,
                                             const std::string& sql) {
    std::vector<std::vector<std::string>> result;
    const std::string out = sqlite(db, sql);
    std::size_t from = 0;
    while (from < out.size()) {
      std::size_t end = out.find('\n', from);
      if (end == std::string::npos) end = out.size();
      std::vector<std::string> fields;
      std::size_t f = from;
      for (;;) {
        const std::size_t bar = out.find('|', f);
        if (bar == std::string::npos || bar > end) {
          fields.push_back(out.substr(f, end - f));
          break;
        }
        fields.push_back(out.substr(f, bar - f));
        f = bar + 1;
      }
      result.push_back(fields);
      from = end + 1;
    }
    return result;
  }

  // Every row of the tables but the times of the runs and the counts of
  // the last reading of a log, in key order.
  std::string dump(const std::string& db) {
    return sqlite(
        db,
        ".mode quote\n"
        "SELECT name, size, encoding FROM logs ORDER BY name;\n"
        "SELECT * FROM boards ORDER BY sig, board_number, sub_path;\n"
        "SELECT id, sig, board_number, sub_path, entry, name, uploader, date, "
        "size,\n"
        "  accesses, description, search_description, search_files,\n"
        "  (SELECT name FROM logs WHERE id = first_log_id),\n"
        "  (SELECT name FROM logs WHERE id = last_log_id), name_sjis,\n"
        "  uploader_sjis, date_sjis, description_sjis, board_id\n"
        "  FROM entries ORDER BY sig, board_number, sub_path, entry;\n"
        "SELECT * FROM files ORDER BY sig, board_number, sub_path, entry, "
        "seq;\n");
  }

  // The session logs and a generated one of several SIGs and boards.
  std::vector<std::string> putLogs() {
    for (const char* log : {"session1.log", "session2.log", "session3.log"}) {
      putFixture(std::string("sessions/") + log);
    }
    bench::LogConfig config;
    config.seed = 7;
    config.sessions = 3;
    bench::LogGenerator generator(config);
    EXPECT_TRUE(generator.ok());
    put("generated.log", generator.generate());
    return {"session1.log", "session2.log", "session3.log", "generated.log"};
  }

  RunResult runWith(std::vector<std::string> args,
                    const std::vector<std::string>& options) {
    args.insert(args.end(), options.begin(), options.end());
    return runMebra(args);
  }
};

// The same facts as the relational CSV files (and, for the entry's largest
// file, date and total size, as the full layout) of the same run; the
// descriptions follow a rule of their own (DescriptionsAreStoredWhole).
TEST_F(DatabaseRun, HoldsTheFactsOfTheCsvFiles) {
  const std::vector<std::string> logs = putLogs();
  // Until the CSV directory exists the run ends before the database opens.
  ASSERT_EQ(runWith(logs, {"/C=rel", "/R", "/S=catalog.db"}).exitCode, 1);
  EXPECT_FALSE(has("catalog.db"));
  ASSERT_TRUE(dir().makeDirectory("rel"));
  ASSERT_TRUE(dir().makeDirectory("full"));
  ASSERT_EQ(runWith(logs, {"/C=rel", "/R", "/S=catalog.db"}).exitCode, 0);
  ASSERT_EQ(runWith(logs, {"/C=full", "/S=full/catalog.db"}).exitCode, 0);
  ASSERT_TRUE(has("catalog.db")) << "created under its name as typed";
  EXPECT_EQ(dump("catalog.db"), dump("full/catalog.db"));

  std::set<std::string> boards;  // the last record of each key wins
  std::map<std::string, std::string> lastBoard;
  for (const auto& r : csvRecords(get("rel/tirago3.txt"))) {
    lastBoard[join({r[0], r[1], r[2]})] =
        join({csvText(r[0]), r[1], csvText(r[2]), csvText(r[3])});
  }
  for (const auto& [key, line] : lastBoard) boards.insert(line);
  std::set<std::string> dbBoards;
  for (const auto& r :
       rows("catalog.db",
            "SELECT hex(sig), hex(sig_sjis), board_number, hex(sub_path), "
            "hex(title), hex(title_sjis) FROM boards;")) {
    dbBoards.insert(
        join({dbText(r[0], r[1]), r[2], dbText(r[3], ""), dbText(r[4], r[5])}));
  }
  EXPECT_EQ(dbBoards, boards);
  EXPECT_GE(boards.size(), 10u);

  std::map<std::string, std::string> lastEntry;
  for (const auto& r : csvRecords(get("rel/tirago1.txt"))) {
    lastEntry[join({r[0], r[1], r[2], r[3]})] =
        join({csvText(r[0]), r[1], csvText(r[2]), r[3], csvText(r[5]),
              csvNumber(r[6])});
  }
  std::map<std::string, std::string> lastFull;
  for (const auto& r : csvRecords(get("full/tirago1.txt"))) {
    lastFull[join({r[0], r[1], r[2], r[3]})] =
        join({csvText(r[0]), r[1], csvText(r[2]), r[3], csvText(r[4]),
              csvText(r[5]), csvDate(r[6]), csvNumber(r[7]), csvNumber(r[8])});
  }
  std::set<std::string> entries, full;
  for (const auto& [key, line] : lastEntry) entries.insert(line);
  for (const auto& [key, line] : lastFull) full.insert(line);
  std::set<std::string> dbEntries, dbFull;
  for (const auto& r :
       rows("catalog.db",
            "SELECT hex(sig), board_number, hex(sub_path), entry, hex(name), "
            "hex(name_sjis), hex(uploader), hex(uploader_sjis), hex(date), "
            "hex(date_sjis), size, accesses, hex(description), "
            "hex(description_sjis) FROM entries;")) {
    const std::string keys =
        join({dbText(r[0], ""), r[1], dbText(r[2], ""), r[3]});
    dbEntries.insert(join({keys, dbText(r[6], r[7]), r[11]}));
    dbFull.insert(join({keys, dbText(r[4], r[5]), dbText(r[6], r[7]),
                        dbText(r[8], r[9]), r[10], r[11]}));
  }
  EXPECT_EQ(dbEntries, entries);
  EXPECT_EQ(dbFull, full);
  EXPECT_GE(entries.size(), 50u);

  // The files of an entry are those of its last sight: a sight starts with
  // file number 1.
  std::map<std::string, std::vector<std::string>> sight;
  std::string current;
  for (const auto& r : csvRecords(get("rel/tirago2.txt"))) {
    const std::string key = join({r[0], r[1], r[2], r[3]});
    if (r[4] == "1" || key != current) sight[key].clear();
    current = key;
    sight[key].push_back(join({csvText(r[0]), r[1], csvText(r[2]), r[3], r[4],
                               csvText(r[5]), csvDate(r[6]), csvNumber(r[7])}));
  }
  std::set<std::string> files;
  for (const auto& [key, list] : sight) files.insert(list.begin(), list.end());
  std::set<std::string> dbFiles;
  for (const auto& r :
       rows("catalog.db",
            "SELECT hex(sig), board_number, hex(sub_path), entry, seq, "
            "hex(name), "
            "hex(name_sjis), hex(date), hex(date_sjis), size FROM files;")) {
    dbFiles.insert(join({dbText(r[0], ""), r[1], dbText(r[2], ""), r[3], r[4],
                         dbText(r[5], r[6]), dbText(r[7], r[8]), r[9]}));
  }
  EXPECT_EQ(dbFiles, files);
}

TEST_F(DatabaseRun, SameLogsTwiceLeaveTheSameRows) {
  const std::vector<std::string> logs = putLogs();
  ASSERT_EQ(runWith(logs, {"/S=catalog.db"}).exitCode, 0);
  const std::string once = dump("catalog.db");
  const RunResult again = runWith(logs, {"/S=catalog.db"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(dump("catalog.db"), once);
  EXPECT_EQ(sqlite("catalog.db", "PRAGMA integrity_check;"), "ok\n");
}

// /F= folds widths, kana and letter case; one and two characters are found
// as surely as longer texts. Each line: SIG, [board path], entry, files,
// date, size, title; then the count.
TEST_F(DatabaseRun, SearchFindsFoldedTexts) {
  for (const char* log : {"session1.log", "session2.log", "session3.log"}) {
    putFixture(std::string("sessions/") + log);
  }
  // An entry whose title says LHA, from a copy of the first session.
  std::string lha = fixture("sessions/session1.log");
  const std::string fman = sjisOf("ＦＭＡＮ　Ｖｅｒ２．７０");
  ASSERT_NE(lha.find(fman), std::string::npos);
  for (std::size_t at; (at = lha.find(fman)) != std::string::npos;) {
    lha.replace(at, fman.size(), "LHA 2.13");
  }
  put("lha.log", lha);
  ASSERT_EQ(runMebra({"session1.log", "session2.log", "session3.log",
                      "/S=catalog.db"})
                .exitCode,
            0);
  ASSERT_EQ(runMebra({"lha.log", "/S=lha.db"}).exitCode, 0);

  const std::string fmanLine = sjisOf(
      "WINSOFT [３．データライブラリ > １．ユーティリティ] 2 FMAN270.LZH "
      "1993-12-01 123904 "
      "(ファイル管理ツール　ＦＭＡＮ　Ｖｅｒ２．７０)\n");
  const struct {
    const char* db;
    const char* query;
    int found;
    std::string line;  // a line the output must hold
  } cases[] = {
      {"catalog.db", "ver2", 3, fmanLine},
      {"catalog.db", "ＶＥＲ２．７", 1, fmanLine},
      {"catalog.db", "fman270.lzh", 1, fmanLine},
      {"catalog.db", "qedmacro", 1, "QED.DOC,QED.LZH,QEDMACRO.TXT"},
      {"lha.db", "ＬＨＡ", 1, "(ファイル管理ツール　LHA 2.13)"},
      {"lha.db", "lha", 1, ""},
      {"catalog.db", "自己解凍", 1, "ARCX201.EXE"},
      {"catalog.db", "画", 4, "YORU.PIC"},  // one character: 画像, 画面
      {"catalog.db", "画像", 3, "MAGVIEW.LZH,MAGVIEW.DOC"},
      {"catalog.db", "ぱず", 4, "TETRIX.LZH"},  // パズル, ﾊﾟｽﾞﾙ alike
      {"catalog.db", "ﾌｫﾝﾄ", 3, "KANJI16.LZH"},  // the board's path
      {"catalog.db", "Q", 2, "QED.LZH"},         // QED, the GAMEFAN prompt's Q
      {"catalog.db", "no such thing", 0, ""},
      {"catalog.db", "😀", 0, ""},  // no log can hold it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.db) + " " + c.query);
    // In the C locale the query is typed in Shift-JIS, as the screen shows
    // it; a character that Shift-JIS lacks can only come in UTF-8.
    const auto sjisQuery = convert(c.query, "UTF-8", "CP932");
    const RunResult r =
        sjisQuery ? runMebra({std::string("/S=") + c.db, "/F=" + *sjisQuery})
                  : runMebra({std::string("/S=") + c.db,
                              std::string("/F=") + c.query},
                             {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string count = "\n";
    count += std::to_string(c.found);
    count += " 件見つかりました\n";
    if (sjisQuery) count = sjisOf(count);
    EXPECT_NE(r.out.find(count), std::string::npos) << r.out;
    if (!c.line.empty()) {
      const std::string want =
          c.line.find('\n') != std::string::npos ? c.line : sjisOf(c.line);
      EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
    }
  }
}

// The database opens in sqlite-utils, whose search finds entries through
// the full-text index.
TEST_F(DatabaseRun, SqliteUtilsSearchFindsATitle) {
  if (!haveTool("sqlite-utils"))
    GTEST_SKIP() << "sqlite-utils is not installed";
  putLogs();
  ASSERT_EQ(runMebra({"session1.log", "/S=catalog.db"}).exitCode, 0);
  for (const std::string word : {"QED", "qed", "自己解凍", "ツール"}) {
    SCOPED_TRACE(word);
    const std::string command =
        "cd '" + dir().path() +
        "' && sqlite-utils search --csv catalog.db entries '" + word +
        "' -c entry -c name -c description";
    int status;
    const std::string out = commandOutput(command, &status);
    EXPECT_EQ(status, 0);
    const char* want = word == "自己解凍" ? "ARCX201.EXE"
                       : word == "ツール" ? "CPUMARK.LZH"
                                          : "QED.LZH";
    EXPECT_NE(out.find(want), std::string::npos) << out;
  }
}

// /S= finds an existing file whatever its letter case; /F= needs /S= but no
// log; a search alone creates no other output.
TEST_F(DatabaseRun, OptionsFindTheDatabaseAndNeedNoLog) {
  putLogs();
  ASSERT_EQ(runMebra({"session1.log", "/S=catalog.db"}).exitCode, 0);
  ASSERT_TRUE(has("catalog.db")) << "created under its name as typed";
  ASSERT_EQ(std::rename(dir().pathOf("catalog.db").c_str(),
                        dir().pathOf("CATALOG.DB").c_str()),
            0);
  const RunResult found = runMebra({"/s=Catalog.DB", "/f=QED"});
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_NE(found.out.find("\n1" + sjisOf(" 件見つかりました")),
            std::string::npos)
      << found.out;
  EXPECT_FALSE(has("Catalog.DB"));
  // Converted for the console as every screen text is.
  const RunResult utf8 =
      runMebra({"/S=catalog.db", "/F=QED"}, {"LC_ALL=C.UTF-8"});
  EXPECT_NE(utf8.out.find(
                "WINSOFT [３．データライブラリ > １．ユーティリティ] 3 "
                "QED.DOC,QED.LZH,QEDMACRO.TXT 1992-08-03 247896 "
                "(高速スクリーンエディタ　ＱＥＤ　本体・マニュアル・マクロ)\n"
                "\n1 件見つかりました\n"),
            std::string::npos)
      << utf8.out;

  const RunResult noDatabase = runMebra({"session1.log", "/F=QED"});
  EXPECT_EQ(noDatabase.exitCode, 1);
  EXPECT_NE(noDatabase.out.find("\nusage\n"), std::string::npos);
  EXPECT_EQ(noDatabase.out.find("session1.log"), std::string::npos);
  const RunResult nothing = runMebra({"/S=catalog.db"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_NE(nothing.out.find("\nusage\n"), std::string::npos);
}

struct ErrorCase {
  const char* name;
  std::string before;  // SQL for the sqlite3 tool, or a file's bytes ("bytes:")
  std::string message;
};

// Each failure: its message on the error stream, exit code 1, the file as
// it was, and no log read.
TEST_F(DatabaseRun, RefusesWhatIsNoCatalogue) {
  putLogs();
  const ErrorCase cases[] = {
      {"no database",
       "bytes:This is a text file, not a database.\n" + std::string(600, 'x'),
       "ERROR: catalog.db" + sjisOf(" データベースではないか、壊れています\n")},
      {"damaged",
       "bytes:SQLite format 3" + std::string(1, '\0') +
           std::string(4000, '\x7f'),
       "ERROR: catalog.db" + sjisOf(" データベースではないか、壊れています\n")},
      {"another program's", "CREATE TABLE notes(text);",
       "ERROR: catalog.db" + sjisOf(" データベースではないか、壊れています\n")},
      {"newer", "CREATE TABLE future(x); PRAGMA user_version = 99;",
       "ERROR: catalog.db" +
           sjisOf(" 新しい版のデータベースなので使えません\n")},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir().pathOf("catalog.db").c_str());
    if (c.before.rfind("bytes:", 0) == 0) {
      put("catalog.db", c.before.substr(6));
    } else {
      sqlite("catalog.db", c.before);
    }
    const std::string bytes = get("catalog.db");
    const RunResult r = runMebra({"session1.log", "/S=catalog.db"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out.find("session1.log"), std::string::npos)
        << "no log is read";
    EXPECT_EQ(get("catalog.db"), bytes);
    EXPECT_FALSE(has("catalog.db-journal"));
  }
  const RunResult missing = runMebra({"session1.log", "/S=nodir/catalog.db"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "ERROR: nodir/catalog.db " +
                             sjisOf("ファイルをオープンできませんでした。\n"));
  EXPECT_FALSE(has("nodir"));
}

// Another program holding the database is waited for a few seconds, then
// named; what the database held stays.
TEST_F(DatabaseRun, LockedDatabaseIsReportedAfterAWait) {
  const std::vector<std::string> logs = putLogs();
  ASSERT_EQ(runMebra({"session1.log", "/S=catalog.db"}).exitCode, 0);
  const std::string before = dump("catalog.db");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dir().pathOf("catalog.db").c_str(), &other),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = runMebra({"session2.log", "/S=catalog.db"});
  const auto waited = std::chrono::steady_clock::now() - start;
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "ERROR: catalog.db" + sjisOf(" ほかのプログラムが使用中です\n"));
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_EQ(dump("catalog.db"), before);
}

// A disk that fills while a log is written: the disk-full message and exit
// code of the other outputs; the log's rows are rolled back, the earlier
// log's stay whole.
TEST_F(DatabaseRun, FullDiskRollsTheLogBack) {
  putLogs();
  bench::LogConfig config;
  config.seed = 11;
  config.targetBytes = 2 << 20;
  bench::LogGenerator generator(config);
  put("big.log", generator.generate());
  ASSERT_EQ(runMebra({"session1.log", "/S=first.db"}).exitCode, 0);
  const std::string firstOnly = dump("first.db");

  // Files of the run may grow to 512 KiB: the database outgrows it.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 512 * 1024;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  start({"session1.log", "big.log", "/S=catalog.db"});
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  const RunResult r = finish();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(sjisOf("ERROR: ディスクがいっぱいです\n")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Completed"), std::string::npos);
  EXPECT_EQ(sqlite("catalog.db", "PRAGMA integrity_check;"), "ok\n");
  EXPECT_EQ(dump("catalog.db"), firstOnly);
}

// A run killed at any moment leaves a sound database holding the logs that
// were done whole; running again gives what an uninterrupted run gives.
TEST_F(DatabaseRun, KilledRunsLeaveWholeLogs) {
  std::vector<std::string> logs;
  for (int k = 0; k < 4; ++k) {
    bench::LogConfig config;
    config.seed = 100 + static_cast<std::uint64_t>(k);
    config.targetBytes = 256 * 1024;
    bench::LogGenerator generator(config);
    logs.push_back("part" + std::to_string(k) + ".log");
    put(logs.back(), generator.generate());
  }
  // What the database holds after the first k logs.
  std::vector<std::string> whole;
  for (std::size_t k = 0; k <= logs.size(); ++k) {
    std::vector<std::string> args(logs.begin(),
                                  logs.begin() + static_cast<long>(k));
    args.push_back("/S=ref.db");
    std::remove(dir().pathOf("ref.db").c_str());
    if (k > 0) {
      ASSERT_EQ(runMebra(args).exitCode, 0);
    }
    whole.push_back(k > 0 ? dump("ref.db") : "");
  }
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(runWith(logs, {"/S=timed.db"}).exitCode, 0);
  const auto full = std::chrono::steady_clock::now() - t0;

  std::set<std::size_t> seen;
  for (int moment = 0; moment < 20; ++moment) {
    SCOPED_TRACE("moment " + std::to_string(moment));
    std::remove(dir().pathOf("catalog.db").c_str());
    std::remove(dir().pathOf("catalog.db-journal").c_str());
    std::vector<std::string> args = logs;
    args.push_back("/S=catalog.db");
    start(args);
    std::this_thread::sleep_for(full * (moment + 1) / 21);
    kill(pid(), SIGKILL);
    (void)finish();
    EXPECT_EQ(sqlite("catalog.db", "PRAGMA integrity_check;"), "ok\n");
    const std::string now = dump("catalog.db");
    std::size_t done = whole.size();
    for (std::size_t k = 0; k < whole.size(); ++k) {
      if (now == whole[k] ||
          (k == 0 && now.find("no such table") != std::string::npos))
        done = k;
    }
    EXPECT_LT(done, whole.size()) << "not a whole number of logs";
    seen.insert(done);
    EXPECT_EQ(runMebra(args).exitCode, 0);
    EXPECT_EQ(dump("catalog.db"), whole.back());
  }
  EXPECT_GE(seen.size(), 2u) << "the kills all fell alike";
}

// A database of schema version 1, as the program wrote it before, is
// upgraded the first time a run opens it: every row kept, the boards whose
// sub-paths differed only in a typed blank made one, the links and search
// columns filled, the log names moved into `logs`.
TEST_F(DatabaseRun, UpgradesAVersionOneDatabase) {
  putLogs();
  ASSERT_EQ(sqlite("catalog.db", fixture("database/version1.sql")), "");
  ASSERT_EQ(sqlite("catalog.db", "SELECT count(*) FROM boards;"), "8\n");
  const RunResult r = runMebra({"/S=catalog.db", "/F=QED"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("QED.DOC,QED.LZH,QEDMACRO.TXT 1992-08-03 247896 " +
                       sjisOf("(高速スクリーンエディタ　ＱＥＤ　本体・"
                              "マニュアル・マクロ)\n\n1 件見つかりました\n")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(sqlite("catalog.db",
                   "PRAGMA user_version; PRAGMA foreign_key_check;"
                   "PRAGMA integrity_check;"
                   "SELECT count(*) FROM boards;"
                   "SELECT count(*) FROM entries;"
                   "SELECT count(*) FROM files;"
                   "SELECT group_concat(name || ':' || first_read || ':' || "
                   "(last_read >= first_read), ',') FROM logs;"
                   "SELECT count(*) FROM entries WHERE description LIKE '(%';"
                   "SELECT count(*) FROM entry_files WHERE sub_path = '3-2';"),
            "2\nok\n7\n22\n26\n"
            "blank.log:2027-01-02 08:47:51:1,session1.log:2027-01-02 "
            "08:47:51:1\n0\n4\n");
  // The search runs on the new columns, also for one or two characters.
  const RunResult one = runMebra({"/S=catalog.db", "/F=" + sjisOf("画")});
  EXPECT_NE(one.out.find(sjisOf("\n3 件見つかりました\n")), std::string::npos)
      << one.out;
  // A log read again adds nothing.
  const RunResult again = runMebra({"session1.log", "/S=catalog.db"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.out.find(sjisOf("データベース: 0 件追加、22 件更新\n")),
            std::string::npos)
      << again.out;
  // The search indexes hold what the rows hold (their own check says
  // nothing when they do).
  EXPECT_EQ(sqlite("catalog.db",
                   "INSERT INTO entries_fts (entries_fts, rank)"
                   " VALUES ('integrity-check', 1);"
                   "INSERT INTO boards_fts (boards_fts, rank)"
                   " VALUES ('integrity-check', 1);"
                   "SELECT count(*) FROM entries;"),
            "22\n");
}

// The rows depend on the logs, not on other outputs of the run (the
// one-line list cuts the lines it takes); a log read again that is older
// than the rows turns nothing back. (A log's lists depend on the logs
// before it, which leave the navigation where they end: the order of
// sights alone is the writer's test.)
TEST_F(DatabaseRun, OlderLogsAndOtherOutputsLeaveTheSameFacts) {
  const std::vector<std::string> logs = putLogs();
  const std::string facts =
      ".mode quote\n"
      "SELECT sig, board_number, sub_path, title, path, list_file "
      "FROM boards ORDER BY 1, 2, 3;\n"
      "SELECT sig, board_number, sub_path, entry, name, uploader, date, size,"
      " accesses, description, search_description, search_files "
      "FROM entries ORDER BY 1, 2, 3, 4;\n"
      "SELECT file, file_date, file_size, seq, sig, board_path, entry, "
      "uploader FROM entry_files ORDER BY sig, board_number, sub_path, entry,"
      " seq;\n";
  ASSERT_EQ(runWith(logs, {"/S=inorder.db"}).exitCode, 0);
  const std::string inOrder = sqlite("inorder.db", facts);
  ASSERT_EQ(runMebra({"session2.log", "/S=inorder.db"}).exitCode, 0);
  EXPECT_EQ(sqlite("inorder.db", facts), inOrder);
  ASSERT_EQ(runWith(logs, {"/S=withall.db", "/V=SIZE", "/C", "/R"}).exitCode,
            0);
  EXPECT_EQ(sqlite("withall.db", facts), inOrder);
}

// Each failure: its message, exit code 1, the database file as it was (or
// none made), and no log read.
TEST_F(DatabaseRun, SearchInputAndDatabaseErrors) {
  putLogs();
  ASSERT_EQ(runMebra({"session1.log", "/S=catalog.db"}).exitCode, 0);
  ASSERT_EQ(sqlite("good.db", fixture("database/version1.sql")), "");
  ASSERT_EQ(runMebra({"/S=good.db", "/F=QED"}).exitCode, 0);
  ASSERT_EQ(sqlite("renamed.db", fixture("database/version1.sql")), "");
  ASSERT_EQ(runMebra({"/S=renamed.db", "/F=QED"}).exitCode, 0);
  ASSERT_EQ(sqlite("renamed.db",
                   "ALTER TABLE logs RENAME COLUMN encoding TO coding;"),
            "");
  ASSERT_EQ(sqlite("good.db", "DROP TRIGGER entries_au;"), "");
  const std::string usage = "\nusage\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string out;  // a text the screen must hold
    std::string err;  // the whole error stream
  } cases[] = {
      {"a search of no database",
       {"/S=nonexist.db", "/F=MIDI"},
       {},
       "",
       sjisOf("nonexist.db ファイルが見つかりませんでした\n")},
      {"an empty search",
       {"/S=catalog.db", "/F="},
       {},
       "option error /F : EX. /F=TETRA\n" + usage,
       ""},
      {"an empty database name",
       {"session1.log", "/S="},
       {},
       "option error /S : EX. /S=catalog.db\n" + usage,
       ""},
      {"a long search",
       {"/S=catalog.db", "/F=" + std::string(5000, 'x')},
       {},
       "",
       sjisOf("ERROR: 検索する文字列が長すぎます\n")},
      {"no Shift-JIS",
       {"/S=catalog.db", "/F=\x80\x82"},
       {},
       "",
       sjisOf("ERROR: 検索する文字列に文字でないバイトがあります\n")},
      {"no UTF-8",
       {"/S=catalog.db", "/F=\xff"},
       {"LC_ALL=C.UTF-8"},
       "",
       "ERROR: 検索する文字列に文字でないバイトがあります\n"},
      {"a damaged schema",
       {"/S=good.db", "/F=QED"},
       {},
       "",
       "ERROR: good.db" + sjisOf(" データベースではないか、壊れています\n")},
      {"an unexpected SQLite result",
       {"session1.log", "/S=renamed.db"},
       {},
       "",
       "ERROR: renamed.db" + sjisOf(" データベースの処理に失敗しました: ") +
           "table logs has no column named encoding\n"},
      {"a missing log",
       {"missing.log", "/S=new.db"},
       {},
       "",
       sjisOf("missing.log ファイルが見つかりませんでした\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> before;
    for (const char* db : {"catalog.db", "good.db", "renamed.db"}) {
      before[db] = get(db);
    }
    const RunResult r =
        c.env.empty() ? runMebra(c.args) : runMebra(c.args, c.env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
    if (!c.out.empty()) {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.out.find(std::string(5000, 'x')), std::string::npos);
    EXPECT_EQ(r.out.find(sjisOf("件見つかりました")), std::string::npos);
    for (const auto& [db, bytes] : before) EXPECT_EQ(get(db), bytes) << db;
    EXPECT_FALSE(has("nonexist.db"));
    EXPECT_FALSE(has("NONEXIST.DB"));
    EXPECT_FALSE(has("new.db"));
  }
}

// A board's list_file is its .LST file's name as it stands in the
// directory, also when the file was there before in other letters.
TEST_F(DatabaseRun, ListFileIsTheNameOnDisk) {
  putLogs();
  ASSERT_TRUE(dir().makeDirectory("out"));
  put("out/winsof31.lst", "");
  ASSERT_EQ(runMebra({"session1.log", "/O=out", "/S=catalog.db"}).exitCode, 0);
  const auto names = rows("catalog.db", "SELECT list_file FROM boards;");
  ASSERT_GE(names.size(), 5u);
  bool sawOld = false;
  for (const auto& row : names) {
    SCOPED_TRACE(row[0]);
    EXPECT_TRUE(has("out/" + row[0]));
    sawOld = sawOld || row[0] == "winsof31.lst";
  }
  EXPECT_TRUE(sawOld);
}

}  // namespace
}  // namespace mebra
