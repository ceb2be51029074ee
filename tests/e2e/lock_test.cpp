// End-to-end runs of several mebra processes on catalogues: one run at a
// time on a catalogue whatever the timing, runs on other catalogues side by
// side, no lock left by a killed run, and the database in step with the
// text catalogues when it cannot be written or the run is broken off.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"
#include "log_generator.h"

namespace mebra {
namespace {

// What the run that waits says on the error stream, after the catalogue's
// name: " はほかの MEBRA が使用中です。終わるまで待ちます\n".
const std::string kWaiting =
    " \x82\xcd\x82\xd9\x82\xa9\x82\xcc MEBRA \x82\xaa\x8eg\x97p\x92\x86\x82\xc5"
    "\x82\xb7\x81"
    "B\x8fI\x82\xed\x82\xe9\x82\xdc\x82\xc5\x91\xd2\x82\xbf\x82\xdc\x82\xb7\n";

bool haveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1")
                         .c_str()) == 0;
}

// The first number of the first row of `sql` on the database at `path`, or
// -1 when it cannot be read.
std::int64_t queryNumber(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

// The error stream of a run that waited for a catalogue once, and said
// nothing else.
bool waitedOnce(const std::string& err) {
  for (const char* name : {"OUT\\", "CSV\\", "out/catalog.db"}) {
    if (err == name + kWaiting) return true;
  }
  return false;
}

class LockRun : public E2eTest {
 protected:
  // A generated log of several SIGs (their names now and then typed in
  // lower case) and boards; logs of one seed visit the same boards.
  void putLog(const std::string& name, int pageScale, std::uint64_t bytes) {
    bench::LogConfig config;
    config.seed = 5;
    config.sigs = 40;
    config.pageScale = pageScale;
    config.targetBytes = bytes;
    bench::LogGenerator generator(config);
    ASSERT_TRUE(generator.ok());
    put(name, generator.generate());
  }

  // Every file under the directories (relative name: bytes).
  std::map<std::string, std::string> filesIn(
      const std::vector<std::string>& directories) {
    std::map<std::string, std::string> files;
    for (const std::string& directory : directories) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(
               dir().pathOf(directory), error)) {
        const std::string name =
            directory + "/" + entry.path().filename().string();
        files[name] = get(name);
      }
    }
    return files;
  }

  void clear(const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
      std::filesystem::remove_all(dir().pathOf(directory));
      ASSERT_TRUE(dir().makeDirectory(directory));
    }
  }

  // Every CSV file reads with Python's csv module in strict mode, each
  // record with the same number of fields as the others of its file.
  bool csvFilesAreSound(const std::vector<std::string>& paths) {
    std::string command =
        "python3 -c '\n"
        "import csv, sys\n"
        "for path in sys.argv[1:]:\n"
        "    with open(path, newline=\"\", encoding=\"latin-1\") as f:\n"
        "        widths = {len(r) for r in csv.reader(f, strict=True)}\n"
        "    if len(widths) > 1: sys.exit(path + \" \" + str(widths))\n"
        "'";
    for (const std::string& path : paths)
      command += " '" + dir().pathOf(path) + "'";
    return std::system(command.c_str()) == 0;
  }

  // Whether a run started with runUnprivileged() is held to a file's
  // permissions: always unless the tests run as root, and then when the
  // user nobody can be taken on and work in dir().
  bool unprivilegedRunsWork() {
    if (geteuid() != 0) return true;
    const pid_t child = fork();
    if (child == 0) {
      const bool works = setgroups(0, nullptr) == 0 && setgid(65534) == 0 &&
                         setuid(65534) == 0 &&
                         chdir(dir().path().c_str()) == 0 &&
                         access(".", W_OK) == 0;
      _exit(works ? 0 : 1);
    }
    int status = 1;
    waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Waits until the run has taken its locks and opened its outputs: its
  // scratch file is there, and `last`, the last catalogue it opens (the
  // CSV files come after the scratch file); false after ten seconds.
  bool waitForOutputs(const std::string& last) {
    for (int k = 0; k < 1000; ++k) {
      if (has("TEMP.$$$") && has(last)) return true;
      usleep(10000);
    }
    return false;
  }
};

// Two runs at once on the same catalogues, ten times over: the second
// waits for the first, says so, and the catalogues are those of the two
// runs one after the other, in one order or the other; every CSV record
// and every line of the one-line list whole, no board in two files.
TEST_F(LockRun, TwoRunsAtOnceRunOneAfterTheOther) {
  if (!haveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::vector<std::string> dirs = {"out", "csv"};
  const std::vector<std::string> csvFiles = {
      "csv/tirago1.txt", "csv/tirago2.txt", "csv/tirago3.txt"};
  for (const bool database : {false, true}) {
    SCOPED_TRACE(database ? "with the database" : "without the database");
    // Logs that keep a run busy long enough for the other to start: the
    // database takes several times as long.
    const std::uint64_t bytes = database ? 1 << 20 : 6 << 20;
    putLog("a.log", 1, bytes);
    putLog("b.log", 2, bytes);
    std::vector<std::string> options = {"/O=out", "/C=csv", "/R", "/V=SIZE"};
    if (database) options.push_back("/S=out/catalog.db");
    const auto args = [&](const char* log) {
      std::vector<std::string> a = {log};
      a.insert(a.end(), options.begin(), options.end());
      return a;
    };
    // One after the other, in both orders.
    std::map<std::string, std::string> inOrder[2];
    std::int64_t entries[2];
    for (int order = 0; order < 2; ++order) {
      clear(dirs);
      ASSERT_EQ(runMebra(args(order == 0 ? "a.log" : "b.log")).exitCode, 0);
      ASSERT_EQ(runMebra(args(order == 0 ? "b.log" : "a.log")).exitCode, 0);
      entries[order] = queryNumber(dir().pathOf("out/catalog.db"),
                                   "SELECT count(*) FROM entries");
      inOrder[order] = filesIn(dirs);
      inOrder[order].erase("out/catalog.db");
    }
    ASSERT_NE(inOrder[0], inOrder[1]);
    int overlapped = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
      SCOPED_TRACE("attempt " + std::to_string(attempt));
      clear(dirs);
      Launched a = launch(args("a.log"));
      Launched b = launch(args("b.log"));
      const RunResult ra = collect(a);
      const RunResult rb = collect(b);
      EXPECT_EQ(ra.exitCode, 0) << ra.err;
      EXPECT_EQ(rb.exitCode, 0) << rb.err;
      const bool aWaited = waitedOnce(ra.err);
      const bool bWaited = waitedOnce(rb.err);
      // A run that ends before the other starts leaves it nothing to wait
      // for (a loaded machine may start the second late); both never wait.
      EXPECT_FALSE(aWaited && bWaited) << "a: " << ra.err << "b: " << rb.err;
      if (!aWaited && !bWaited) {
        EXPECT_EQ(ra.err, "");
        EXPECT_EQ(rb.err, "");
      }
      overlapped += aWaited || bWaited;
      std::map<std::string, std::string> files = filesIn(dirs);
      const std::int64_t entriesNow = queryNumber(
          dir().pathOf("out/catalog.db"), "SELECT count(*) FROM entries");
      EXPECT_FALSE(files.count("out/catalog.db-journal"));
      files.erase("out/catalog.db");
      // The one that waited ran second; without a wait, either ran first.
      const int order = aWaited ? 1 : bWaited ? 0 : files == inOrder[1];
      if (database) {
        EXPECT_EQ(entriesNow, entries[order]);
      }
      EXPECT_TRUE(files == inOrder[order]) << "the catalogues of neither order";
      EXPECT_TRUE(csvFilesAreSound(csvFiles));
      // Lines of one width, each ending in CR LF.
      const std::string& oneLine = files["out/tirago.lst"];
      const std::size_t width = oneLine.find('\n') + 1;
      std::size_t lines = 0;
      for (std::size_t from = 0; from < oneLine.size(); from += width) {
        ++lines;
        if (oneLine.compare(from + width - 2, 2, "\r\n") != 0) {
          ADD_FAILURE() << "line " << lines << " is not whole";
          break;
        }
      }
      EXPECT_GT(lines, 500u);
      std::set<std::string> boards;
      for (const auto& [name, bytes] : files) {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(c));
        EXPECT_TRUE(boards.insert(upper).second) << name << " twice";
      }
    }
    EXPECT_GT(overlapped, 0) << "no two runs were ever at once";
  }
}

// A run on other catalogues does not wait: it starts and ends while the
// first run holds its own (reading a log that is still being written). A
// run on the same catalogue waits until the first is done.
TEST_F(LockRun, RunsOnOtherCataloguesGoSideBySide) {
  putLog("b.log", 1, 64 << 10);
  ASSERT_TRUE(dir().makeDirectory("one"));
  ASSERT_TRUE(dir().makeDirectory("two"));
  ASSERT_EQ(mkfifo(dir().pathOf("live.log").c_str(), 0600), 0);
  Launched first = launch({"live.log", "/O=one", "/C=one", "/R"});
  ASSERT_TRUE(waitForOutputs("one/tirago3.txt"));
  const RunResult other = runMebra({"b.log", "/O=two", "/C=two", "/R"});
  EXPECT_EQ(other.exitCode, 0);
  EXPECT_EQ(other.err, "");
  Launched same = launch({"b.log", "/O=one", "/C=one", "/R"});
  usleep(300000);
  EXPECT_EQ(waitpid(same.pid, nullptr, WNOHANG), 0) << "it did not wait";

  // The first run's log comes now, and it ends; then the waiting one runs.
  {
    std::ofstream live(dir().pathOf("live.log"), std::ios::binary);
    live << get("b.log");
  }
  const RunResult r = collect(first);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  const RunResult waited = collect(same);
  EXPECT_EQ(waited.exitCode, 0);
  EXPECT_EQ(waited.err, "ONE\\" + kWaiting);
  // The same log twice in one, once in two: the same boards, each record
  // twice.
  const std::map<std::string, std::string> once = filesIn({"two"});
  EXPECT_GT(once.size(), 10u);
  for (const auto& [name, bytes] : once) {
    EXPECT_TRUE(has("one" + name.substr(3))) << name;
  }
  for (const char* csv : {"/tirago1.txt", "/tirago2.txt", "/tirago3.txt"}) {
    const std::string bytes = get(std::string("two") + csv);
    EXPECT_TRUE(get(std::string("one") + csv) == bytes + bytes) << csv;
  }
}

// A run killed while it holds its locks leaves none: the next run does not
// wait.
TEST_F(LockRun, KilledRunLeavesNoLock) {
  putLog("b.log", 1, 64 << 10);
  ASSERT_TRUE(dir().makeDirectory("out"));
  ASSERT_EQ(mkfifo(dir().pathOf("live.log").c_str(), 0600), 0);
  Launched holder =
      launch({"live.log", "/O=out", "/C=out", "/S=out/catalog.db"});
  ASSERT_TRUE(waitForOutputs("out/tirago1.txt"));
  kill(holder.pid, SIGKILL);
  (void)collect(holder);
  const RunResult r =
      runMebra({"b.log", "/O=out", "/C=out", "/S=out/catalog.db"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Completed"), std::string::npos);
}

// Ctrl-C while a run waits for a catalogue ends it there, as a break does,
// and it has written nothing.
TEST_F(LockRun, BreakWhileWaitingWritesNothing) {
  putLog("b.log", 1, 64 << 10);
  ASSERT_TRUE(dir().makeDirectory("out"));
  ASSERT_EQ(mkfifo(dir().pathOf("live.log").c_str(), 0600), 0);
  Launched holder = launch({"live.log", "/O=out", "/C=out", "/R"});
  ASSERT_TRUE(waitForOutputs("out/tirago3.txt"));
  const std::map<std::string, std::string> before = filesIn({"out"});
  Launched waiting = launch({"b.log", "/O=out", "/C=out", "/R", "/V=SIZE"});
  usleep(300000);
  kill(waiting.pid, SIGINT);
  const RunResult r = collect(waiting);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "OUT\\" + kWaiting);
  EXPECT_NE(r.out.find("\x1b[0m"), std::string::npos) << "no break";
  EXPECT_TRUE(filesIn({"out"}) == before) << "a catalogue changed";
  kill(holder.pid, SIGKILL);
  (void)collect(holder);
}

// ---- The database in step with the text catalogues.

// " ファイルをオープンできませんでした。\n", " ほかのプログラムが使用中です\n".
const std::string kCannotOpen =
    " \x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab"
    "\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
    "B\n";
const std::string kHeld =
    " \x82\xd9\x82\xa9\x82\xcc\x83v\x83\x8d\x83O\x83\x89\x83\x80\x82\xaa\x8eg"
    "\x97p\x92\x86\x82\xc5\x82\xb7\n";

// The records of a CSV file: fields between double quotes, "" for a quote.
std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
  std::vector<std::vector<std::string>> records(1, {""});
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    std::string& field = records.back().back();
    if (quoted && c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
      field += '"';
      ++k;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      records.back().emplace_back();
    } else if (!quoted && c == '\n') {
      records.push_back({""});
    } else if (quoted || c != '\r') {
      field += c;
    }
  }
  records.pop_back();  // after the last line end
  return records;
}

class DatabaseInStep : public LockRun {
 protected:
  void SetUp() override {
    putLog("first.log", 1, 256 << 10);
    putLog("second.log", 2, 256 << 10);
  }
};

// A database that the run cannot write is found before anything else is
// written: the message, exit code 1, every catalogue as it was, torn
// records too. The first run wrote them all; the second is refused.
TEST_F(DatabaseInStep, DatabaseThatCannotBeWrittenStopsTheRunFirst) {
  struct Case {
    const char* name;
    const char* database;  // "dir/file"
    const char* refused;   // the database read-only, or its directory
    bool held;             // another program reads it meanwhile
    std::string err;
  };
  const Case kCases[] = {
      {"read-only file", "out/catalog.db", "out/catalog.db", false,
       "ERROR: out/catalog.db" + kCannotOpen},
      {"directory without write access", "db/catalog.db", "db", false,
       "ERROR: db/catalog.db" + kCannotOpen},
      {"held by a reader", "out/catalog.db", nullptr, true,
       "ERROR: out/catalog.db" + kHeld},
  };
  ASSERT_EQ(chmod(dir().path().c_str(), 0777), 0);
  const bool permissionsHold = unprivilegedRunsWork();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.refused != nullptr && !permissionsHold) {
      std::printf("%s: skipped, as root cannot run as the user nobody here\n",
                  c.name);
      continue;
    }
    clear({"out", "db", "csv"});
    const std::string database = std::string("/S=") + c.database;
    const std::vector<std::string> options = {"/O=out", "/C=out", "/R",
                                              "/V=SIZE", database};
    std::vector<std::string> args = {"first.log"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(runMebra(args).exitCode, 0);
    put("out/tirago1.txt", get("out/tirago1.txt") + "\"TORN");
    put("out/tirago.lst", get("out/tirago.lst") + "TORN");
    for (const char* d : {"out", "db", "csv"}) {
      ASSERT_EQ(chmod(dir().pathOf(d).c_str(), 0777), 0);
      for (const auto& [name, bytes] : filesIn({d}))
        ASSERT_EQ(chmod(dir().pathOf(name).c_str(), 0666), 0);
    }
    const bool refusedIsDirectory =
        c.refused != nullptr &&
        std::string(c.refused).find('.') == std::string::npos;
    if (c.refused != nullptr) {
      ASSERT_EQ(chmod(dir().pathOf(c.refused).c_str(),
                      refusedIsDirectory ? 0555 : 0444),
                0);
    }
    // Read before the reader begins: closing a file of the database drops
    // the POSIX locks this process holds on it.
    const std::map<std::string, std::string> before =
        filesIn({"out", "db", "csv"});
    sqlite3* reader = nullptr;
    if (c.held) {
      ASSERT_EQ(sqlite3_open(dir().pathOf("out/catalog.db").c_str(), &reader),
                SQLITE_OK);
      ASSERT_EQ(
          sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_master;",
                       nullptr, nullptr, nullptr),
          SQLITE_OK);
    }
    // The second run adds CSV files in a directory of their own, as yet
    // empty: the files that it creates there are gone again.
    args[0] = "second.log";
    args.push_back("/C=csv");
    runUnprivileged(true);
    const RunResult r = runMebra(args);
    runUnprivileged(false);
    sqlite3_close(reader);
    if (c.refused != nullptr) {  // for the next case, and the clean-up
      ASSERT_EQ(chmod(dir().pathOf(c.refused).c_str(),
                      refusedIsDirectory ? 0777 : 0666),
                0);
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find("second.log"), std::string::npos) << "no log is read";
    EXPECT_TRUE(filesIn({"out", "db", "csv"}) == before)
        << "a catalogue changed";
  }
}

// Ctrl-C in the middle of a list: the run ends normally, and the database
// holds the lists captured before the break, as the text catalogues do.
TEST_F(DatabaseInStep, BreakKeepsTheSameListsInTheDatabase) {
  ASSERT_TRUE(dir().makeDirectory("out"));
  ASSERT_EQ(
      runMebra({"first.log", "/O=out", "/C=out", "/S=out/catalog.db"}).exitCode,
      0);
  // The second log up to an entry's listing line after the middle.
  std::string log = get("second.log");
  const std::size_t description = log.find("\r\n      (", log.size() / 2);
  ASSERT_NE(description, std::string::npos);
  const std::size_t listing = log.find("\r\n", description + 2);
  log.resize(log.find("\r\n", listing + 2) + 2);

  ASSERT_EQ(mkfifo(dir().pathOf("live.log").c_str(), 0600), 0);
  Launched run = launch({"live.log", "/O=out", "/C=out", "/S=out/catalog.db"});
  {
    std::ofstream live(dir().pathOf("live.log"), std::ios::binary);
    live << log;
    live.flush();
    // Until mebra has read it all and waits for more.
    const std::string stat = "/proc/" + std::to_string(run.pid) + "/stat";
    for (int k = 0; k < 1000; ++k) {
      std::ifstream in(stat);
      std::string text;
      std::getline(in, text);
      const std::size_t close = text.rfind(')');
      if (close != std::string::npos && close + 2 < text.size() &&
          text[close + 2] == 'S' && has("out/tirago1.txt")) {
        break;
      }
      usleep(10000);
    }
    usleep(100000);
    kill(run.pid, SIGINT);
  }
  const RunResult r = collect(run);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\x1b[0m"), std::string::npos) << "no break";
  EXPECT_EQ(r.out.find("Completed"), std::string::npos);

  std::set<std::string> keys;  // an entry seen again is one row
  for (const auto& record : csvRecords(get("out/tirago1.txt"))) {
    ASSERT_GE(record.size(), 4u);
    keys.insert(record[0] + "|" + record[1] + "|" + record[2] + "|" +
                record[3]);
  }
  const std::int64_t rows = queryNumber(dir().pathOf("out/catalog.db"),
                                        "SELECT count(*) FROM entries");
  EXPECT_EQ(rows, static_cast<std::int64_t>(keys.size()));
  EXPECT_FALSE(has("out/catalog.db-journal"));
}

}  // namespace
}  // namespace mebra
