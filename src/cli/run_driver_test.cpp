// Whole runs over a memory host: what the catalogues that a run appends to
// hold afterwards, and what the screen says about them.
#include "cli/run_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "output/messages.h"
#include "platform/break_flag.h"
#include "testing/memory_host.h"
#include "testing/run_fixture.h"
#include "testing/sjis_literals.h"

namespace mebra {
namespace {

const std::string kListing =
    "  12 SAMPLE.LZH     ABC01234  93/ 1/ 5   0012345        17\r\n";

// A log with one list of one entry: SIG ABCDEFGH, board 3.
std::string boardLog() {
  const std::string top = "  " + wide("1.AA 2.BB 3.BOARD") + "\r\n";
  return promptLine("J ABCDEFGH") + top + promptLine("3") + "  " +
         wide("1.XX") + "  " + wide("2.") + sjis_text::kFileListTitle + "\r\n" +
         promptLine("2") + "  No. File\r\n" + kListing +
         "      (Disk catalog tool) for logs\r\n" + promptLine("m") + top +
         promptLine("");
}

const std::vector<std::string> kCatalogues = {
    "out/tirago.lst", "csv/tirago1.txt", "csv/tirago2.txt", "csv/tirago3.txt"};
const char* const kBoardFile = "out/ABCDEF30.LST";

struct RunOutcome {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::optional<std::string>> files;
};

// Runs the board log with every catalogue on, over `before` (host path:
// bytes) and with the faults that `setUp` switches on.
RunOutcome runOver(const std::map<std::string, std::string>& before,
                   void (*setUp)(MemoryFileSystem&) = nullptr) {
  MemoryFileSystem files;
  MemoryConsole console;
  files.addDirectory("out");
  files.addDirectory("csv");
  files.addFile("a.log", boardLog());
  for (const auto& [path, bytes] : before) files.addFile(path, bytes);
  if (setUp != nullptr) setUp(files);
  Host host{files, console};
  RunOutcome r;
  r.exitCode =
      run({{"a.log"}, {"/O=out"}, {"/C=csv"}, {"/R"}, {"/V=SIZE"}}, host);
  clearBreak();
  r.out = console.out();
  r.err = console.err();
  for (const std::string& path : kCatalogues)
    r.files[path] = files.fileBytes(path);
  r.files[kBoardFile] = files.fileBytes(kBoardFile);
  return r;
}

// "OUT\tirago.lst" for "out/tirago.lst": the name as the run built it.
std::string builtName(const std::string& path) {
  std::string name = path;
  for (std::size_t k = 0; k < 3; ++k)
    name[k] = static_cast<char>(name[k] - 'a' + 'A');
  name[3] = '\\';
  return name;
}

// A catalogue that does not end in LF was left inside a record: its last
// record is ended before the run's records follow, so that none is glued to
// it, and the error stream says so once, naming the file. A CSV record whose
// last line holds an odd number of quotes is inside a field: a quote closes
// it first. Whole, empty and missing files get nothing.
TEST(RunDriver, TornLastRecordOfACatalogueIsEndedFirst) {
  const RunOutcome fresh = runOver({});
  ASSERT_EQ(fresh.exitCode, 0);
  for (const std::string& path : kCatalogues)
    ASSERT_TRUE(fresh.files.at(path)) << path;

  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> before;  // std::nullopt: no such file
    std::string ending;                 // what the run puts after it
  };
  const std::string longField = "\"OLD\"\r\n\"" + std::string(1200, 'x');
  const Case kCases[] = {
      {"CSV ending in CR LF", "csv/tirago1.txt", "\"OLD\",\"1\"\r\n", ""},
      {"CSV ending in LF only", "csv/tirago1.txt", "\"OLD\",\"1\"\n", ""},
      {"CSV torn between fields", "csv/tirago1.txt", "\"OLD\",", "\r\n"},
      {"CSV torn inside a field", "csv/tirago1.txt", "\"OLD\",\"1", "\"\r\n"},
      {"open field holding a doubled quote", "csv/tirago1.txt",
       "\"OLD\",\"say \"\"hi\"\"", "\"\r\n"},
      {"closed field holding a doubled quote", "csv/tirago1.txt",
       "\"OLD\",\"say \"\"hi\"\"\"", "\r\n"},
      {"CSV torn between CR and LF", "csv/tirago1.txt", "\"OLD\"\r", "\n"},
      {"only the last line's quotes count", "csv/tirago1.txt",
       "\"A,\"\"\r\n\"B\",\"C", "\"\r\n"},
      {"long open field", "csv/tirago1.txt", longField, "\"\r\n"},
      {"long closed field", "csv/tirago1.txt", longField + "\"", "\r\n"},
      {"empty CSV", "csv/tirago1.txt", "", ""},
      {"missing CSV", "csv/tirago1.txt", std::nullopt, ""},
      {"second CSV torn inside a field", "csv/tirago2.txt", "\"OLD\",\"2",
       "\"\r\n"},
      {"third CSV torn", "csv/tirago3.txt", "\"OLD\",\"3\"", "\r\n"},
      {"one-line list ending in CR LF", "out/tirago.lst", "OLD\r\n", ""},
      {"one-line list ending in LF only", "out/tirago.lst", "OLD\n", ""},
      {"one-line list torn", "out/tirago.lst", "OLD \"x", "\r\n"},
      {"one-line list torn between CR and LF", "out/tirago.lst", "OLD\r", "\n"},
      {"empty one-line list", "out/tirago.lst", "", ""},
      {"missing one-line list", "out/tirago.lst", std::nullopt, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> before;
    if (c.before) before[c.path] = *c.before;
    const RunOutcome r = runOver(before);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, fresh.out);
    EXPECT_EQ(r.err,
              c.ending.empty() ? "" : builtName(c.path) + msg::kLastLineEnded);
    for (const std::string& path : kCatalogues) {
      const std::string old = path == c.path ? c.before.value_or("") : "";
      EXPECT_EQ(r.files.at(path),
                old + (path == c.path ? c.ending : "") + *fresh.files.at(path))
          << path;
    }
  }
}

// Board files copy the log's lines as they come and may end inside a line
// by design: a torn one is appended to as it is, and nothing is said.
TEST(RunDriver, BoardFileIsAppendedToAsItIs) {
  const std::string torn = "  11 OLD.LZH";
  const RunOutcome r = runOver({{kBoardFile, torn}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.files.at(kBoardFile), torn + kListing +
                                        "      (Disk catalog tool) for logs\r\n"
                                        "\r\n");
}

// When the line end cannot be written, the file is not said to be ended:
// the failure is reported as any failed write of the catalogue.
TEST(RunDriver, LineEndThatCannotBeWrittenIsAFailedWrite) {
  const RunOutcome r = runOver(
      {{"csv/tirago1.txt", "\"OLD\",\"1"}},
      [](MemoryFileSystem& files) { files.failWrite("csv/tirago1.txt"); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(msg::kDiskFull), std::string::npos) << r.out;
  EXPECT_EQ(r.files.at("csv/tirago1.txt"), "\"OLD\",\"1");
}

// A run whose catalogue another run holds: it says so once, naming the
// catalogue, waits until it is free and then writes what it would have
// written alone. Catalogues it does not write, and a search alone, never
// wait; a directory named twice is locked once.
TEST(RunDriver, WaitsForTheCataloguesAnotherRunHolds) {
  const RunOutcome alone = runOver({});
  ASSERT_EQ(alone.exitCode, 0);
  struct Case {
    const char* name;
    const char* held;  // a directory
    std::vector<Argument> args;
    std::string waitedFor;  // "" when the run does not wait
  };
  const std::vector<Argument> kAll = {
      {"a.log"}, {"/O=out"}, {"/C=csv"}, {"/R"}, {"/V=SIZE"}};
  const Case kCases[] = {
      {"board files", "out", kAll, "OUT\\"},
      {"CSV files", "CSV\\", kAll, "CSV\\"},
      {"the current directory", "", {{"a.log"}}, "."},
      {"another directory", "other", kAll, ""},
      {"CSV files off", "csv", {{"a.log"}, {"/O=out"}}, ""},
      {"one directory, two spellings",
       "zzz",
       {{"a.log"}, {"/O=out"}, {"/C=OUT"}},
       ""},
      {"a search alone", "", {{"/S=catalog.db"}, {"/F=x"}}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    MemoryConsole console;
    for (const char* directory : {"out", "csv", "other", "zzz"})
      files.addDirectory(directory);
    files.addFile("a.log", boardLog());
    std::unique_ptr<CatalogueLock> held =
        files.holdLock(c.held, CatalogueKind::kDirectory);
    ASSERT_NE(held, nullptr);
    files.onPause([&] {
      if (files.pauses() == 3) held.reset();
      if (files.pauses() == 10) requestBreak();  // a wait that never ends
    });
    Host host{files, console};
    const int exitCode = run(c.args, host);
    clearBreak();
    if (c.waitedFor.empty()) {
      EXPECT_EQ(files.pauses(), 0);
      EXPECT_EQ(console.err().find(msg::kWaitingForCatalogue),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(files.pauses(), 3);
    EXPECT_EQ(console.err(), c.waitedFor + msg::kWaitingForCatalogue);
    if (c.args.size() == kAll.size()) {
      EXPECT_EQ(console.out(), alone.out);
      for (const std::string& path : kCatalogues)
        EXPECT_EQ(files.fileBytes(path), alone.files.at(path)) << path;
    }
  }
}

// Ctrl-C while the run waits ends it there: the break message, exit code
// 0, and not a file made or changed, the scratch file neither.
TEST(RunDriver, BreakWhileWaitingWritesNothing) {
  MemoryFileSystem files;
  MemoryConsole console;
  files.addDirectory("out");
  files.addDirectory("csv");
  files.addFile("a.log", boardLog());
  files.addFile("csv/tirago1.txt", "\"OLD\",\"1");  // torn: left as it is
  const std::vector<std::string> before = files.filePaths();
  const std::unique_ptr<CatalogueLock> held =
      files.holdLock("csv", CatalogueKind::kDirectory);
  ASSERT_NE(held, nullptr);
  files.onPause([] { requestBreak(); });
  Host host{files, console};
  const int exitCode =
      run({{"a.log"}, {"/O=out"}, {"/C=csv"}, {"/R"}, {"/V=SIZE"}}, host);
  clearBreak();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(files.pauses(), 1);
  EXPECT_EQ(console.err(), std::string("CSV\\") + msg::kWaitingForCatalogue);
  EXPECT_NE(console.out().find(msg::kBreak), std::string::npos);
  EXPECT_EQ(files.filePaths(), before);
  EXPECT_EQ(files.fileBytes("csv/tirago1.txt"), "\"OLD\",\"1");
  EXPECT_EQ(files.openFiles(), 0);
}

}  // namespace
}  // namespace mebra
