// Whole runs of the program over the memory host: the fixture sessions with
// board files kept open between lists, and the failures that show only when
// a kept file is closed.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_driver.h"
#include "output/messages.h"
#include "testing/memory_host.h"

namespace mebra {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(
      std::string(MEBRA_SOURCE_DIR) + "/tests/e2e/fixtures/sessions/" + name,
      std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// session1.log comes twice, so that its boards are visited again.
const std::vector<std::string> kLogs = {"session1.log", "session2.log",
                                        "session3.log", "session1.log"};
// A board the sessions visit once, and one they visit again.
constexpr char kOnceBoard[] = "WINSOF3B.LST";
constexpr char kAgainBoard[] = "WINSOF31.LST";

struct RunResult {
  std::string out;
  std::string err;
  int exitCode = 0;
  std::map<std::string, std::string> files;  // host path: bytes
  int openFiles = 0;
};

struct RunSetup {
  std::size_t keepOpen = 0;
  const char* failing = nullptr;  // a file whose close fails
  bool writesFail = false;        // or, with this, every write to it
};

RunResult runSessions(const RunSetup& setup) {
  MemoryFileSystem files;
  MemoryConsole console;
  for (const char* log : {"session1.log", "session2.log", "session3.log"})
    files.addFile(log, fixture(log));
  // Boards from an earlier run, so that their first open finds them.
  files.addFile(kOnceBoard, "old\r\n");
  files.addFile("GAMEFA_2.LST", "old\r\n");
  files.keepOpenAtMost(setup.keepOpen);
  if (setup.failing != nullptr && setup.writesFail) {
    files.failWrite(setup.failing);
  } else if (setup.failing != nullptr) {
    files.failClose(setup.failing);
  }
  std::vector<Argument> words;
  for (const std::string& log : kLogs) words.push_back({log});
  words.push_back({"/V=SIZE"});
  words.push_back({"/R"});
  Host host{files, console};
  RunResult r;
  r.exitCode = run(words, host);
  r.out = console.out();
  r.err = console.err();
  for (const std::string& path : files.filePaths())
    r.files[path] = *files.fileBytes(path);
  r.openFiles = files.openFiles();
  return r;
}

// The reference: every board file closed when the next list starts.
const RunResult& closingEachList() {
  static const RunResult r = runSessions({});
  return r;
}

TEST(RunInMemory, KeptBoardFilesLeaveTheSameCatalogues) {
  const RunResult& want = closingEachList();
  ASSERT_EQ(want.exitCode, 0);
  ASSERT_EQ(want.files.count("TEMP.$$$"), 0u);
  ASSERT_EQ(want.files.at(kOnceBoard).substr(0, 5), "old\r\n");
  for (std::size_t keep : {1, 2, 3, 256}) {
    SCOPED_TRACE(keep);
    const RunResult got = runSessions({keep});
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(got.files, want.files);
    EXPECT_EQ(got.openFiles, 0);
  }
}

// A board file whose close fails: the disk-full message and exit code 1
// when it is closed, that is when the next list starts (kept none), when it
// is closed to make room, or at the end of the run; every byte written
// before is in its file. A board file the run made is kept as any other. A
// failed write shows when the file's held bytes are written out: when it is
// closed, or at the end of the run while it is kept or after it was closed
// only to make room.
TEST(RunInMemory, FailureOfABoardFileShowsWhenItIsClosedOrPutBack) {
  const RunResult& normal = closingEachList();
  const std::string diskFull = std::string(msg::kDiskFull);
  const std::string completed = std::string(msg::kCompleted);
  ASSERT_GE(normal.out.size(), completed.size());
  const std::string beforeClosing =
      normal.out.substr(0, normal.out.size() - completed.size());
  struct Case {
    const char* name;
    RunSetup setup;
    bool atTheEnd;  // else when the next list starts
  };
  const Case kCases[] = {
      {"kept none: at the next list", {0, kOnceBoard}, false},
      {"closed to make room", {1, kOnceBoard}, false},
      {"kept to the end", {256, kOnceBoard}, true},
      {"a board the run made is kept to the end", {256, kAgainBoard}, true},
      {"write fails, kept none: at the next list",
       {0, kOnceBoard, true},
       false},
      {"write fails, kept: at the end", {256, kOnceBoard, true}, true},
      // Its bytes wait in memory after the close and go out at the end.
      {"write fails, closed to make room: at the end",
       {1, kOnceBoard, true},
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const RunResult got = runSessions(c.setup);
    EXPECT_EQ(got.exitCode, 1);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.openFiles, 0);
    EXPECT_EQ(got.files.count("TEMP.$$$"), 1u);
    // The failing file holds what its lists wrote up to the failure.
    const std::string& failing = got.files.at(c.setup.failing);
    EXPECT_GT(failing.size(), c.setup.writesFail ? 4u : 5u);
    EXPECT_EQ(
        normal.files.at(c.setup.failing).compare(0, failing.size(), failing),
        0);
    if (c.atTheEnd) {
      EXPECT_EQ(got.out, beforeClosing + diskFull);
      for (const auto& [path, bytes] : normal.files) {
        if (c.setup.writesFail && path == c.setup.failing) continue;
        EXPECT_EQ(got.files.at(path), bytes) << path;
      }
    } else {
      // Ends where the next list starts: what came before is as in a
      // normal run, and that list's board was not opened.
      ASSERT_GE(got.out.size(), diskFull.size());
      const std::string shown =
          got.out.substr(0, got.out.size() - diskFull.size());
      EXPECT_EQ(got.out.substr(shown.size()), diskFull);
      EXPECT_EQ(normal.out.compare(0, shown.size(), shown), 0);
      EXPECT_LT(shown.size(), beforeClosing.size());
      const RunResult keptNone =
          runSessions({0, c.setup.failing, c.setup.writesFail});
      EXPECT_EQ(got.files, keptNone.files);
      EXPECT_EQ(got.out, keptNone.out);
    }
  }
}

}  // namespace
}  // namespace mebra
