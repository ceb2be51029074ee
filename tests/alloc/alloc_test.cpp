// No heap allocation per line: the whole program, on the real POSIX host in
// a temporary directory, makes exactly as many allocations for a log as for
// one that walks the same menus and opens the same lists, but whose lists
// are ten times as long.
//
// With the catalogue database (/S=), SQLite's own allocations (its page
// cache, the search index's buffer, the memory of its statements) are not
// counted: they are SQLite's, bounded by its page cache and the index's
// buffer size, and the benchmark's peak memory shows they stay bounded.
// Everything the program allocates itself is counted as for the other
// outputs.
//
// This binary replaces the allocator's entry points (malloc, calloc and
// realloc, through which operator new allocates too) with counting ones, so
// it is built on its own, apart from mebra_tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "cli/run_driver.h"
#include "log_generator.h"
#include "platform/arguments.h"
#include "platform/break_flag.h"
#include "platform/posix_host.h"
#include "testing/temp_dir.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
}

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void noteAllocation() {
  if (gCounting.load(std::memory_order_relaxed)) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

extern "C" void* malloc(std::size_t size) noexcept {
  noteAllocation();
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  noteAllocation();
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, std::size_t size) noexcept {
  noteAllocation();
  return __libc_realloc(pointer, size);
}

namespace {

// SQLite's allocator, past the counting entry points.
void* sqliteMalloc(int size) {
  return __libc_malloc(static_cast<std::size_t>(size));
}
void sqliteFree(void* pointer) { std::free(pointer); }
void* sqliteRealloc(void* pointer, int size) {
  return __libc_realloc(pointer, static_cast<std::size_t>(size));
}
int sqliteSize(void* pointer) {
  return static_cast<int>(malloc_usable_size(pointer));
}
int sqliteRoundup(int size) { return (size + 7) & ~7; }
int sqliteInit(void*) { return SQLITE_OK; }
void sqliteShutdown(void*) {}

// Before SQLite's first use; later calls are refused by SQLite and change
// nothing.
void excludeSqliteAllocations() {
  static const sqlite3_mem_methods methods = {
      sqliteMalloc,  sqliteFree, sqliteRealloc,  sqliteSize,
      sqliteRoundup, sqliteInit, sqliteShutdown, nullptr};
  (void)sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
}

}  // namespace

namespace mebra {
namespace {

// Counts the allocations made while it lives.
class AllocationCount {
 public:
  AllocationCount() {
    gAllocations.store(0);
    gCounting.store(true);
  }
  ~AllocationCount() { gCounting.store(false); }
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;

  long value() const { return gAllocations.load(); }
};

struct Setup {
  const char* name;
  std::vector<const char*> options;
  bool convertConsole;             // as under a UTF-8 locale
  const char* encoding = nullptr;  // the log converted to it by iconv
};

void PrintTo(const Setup& setup, std::ostream* out) { *out << setup.name; }

class AllocationsPerLine : public ::testing::TestWithParam<Setup> {};

// `sjis` converted by iconv to `encoding`.
std::string convertLog(const std::string& sjis, const char* encoding) {
  iconv_t cd = iconv_open(encoding, "CP932");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(sjis.size() * 2, '\0');
  char* in = const_cast<char*>(sjis.data());
  std::size_t inLeft = sjis.size();
  char* at = out.data();
  std::size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &at, &outLeft),
            static_cast<std::size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string makeLog(int pageScale, bench::LogGenerator::Counts* counts) {
  bench::LogConfig config;
  config.seed = 7;
  config.sessions = 4;
  config.pageScale = pageScale;
  bench::LogGenerator generator(config);
  EXPECT_TRUE(generator.ok());
  std::string log = generator.generate();
  *counts = generator.counts();
  return log;
}

// Runs mebra on `log` in a fresh directory with the setup's options and
// returns the number of allocations the run made.
long allocationsOfRun(const std::string& log, const Setup& setup) {
  TempDir dir;
  EXPECT_FALSE(dir.path().empty());
  EXPECT_TRUE(dir.writeFile("a.log", log));
  EXPECT_TRUE(dir.makeDirectory("out"));
  EXPECT_TRUE(dir.makeDirectory("csv"));
  ScopedCurrentDirectory inDir(dir.path());
  EXPECT_TRUE(inDir.ok());

  std::vector<Argument> words{{"a.log", false}};
  for (const char* option : setup.options) words.push_back({option, false});
  const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  EXPECT_GE(sink, 0);
  long count = 0;
  int code = -1;
  {
    PosixFileSystem files;
    PosixConsole console(setup.convertConsole, sink, sink);
    Host host{files, console};
    clearBreak();
    AllocationCount allocations;
    code = run(words, host);
    console.flush();
    count = allocations.value();
  }
  ::close(sink);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(dir.exists("out/tirago.lst"));
  return count;
}

TEST(AllocationCounter, SeesOperatorNewAndMalloc) {
  AllocationCount allocations;
  auto* text = new std::string(100, 'x');
  void* block = std::malloc(10);
  delete text;
  std::free(block);
  EXPECT_GE(allocations.value(), 2);
}

TEST_P(AllocationsPerLine, TenfoldLongerListsAllocateNoMore) {
  bench::LogGenerator::Counts shortCounts;
  bench::LogGenerator::Counts longCounts;
  const std::string shortLog = makeLog(1, &shortCounts);
  const std::string longLog = makeLog(12, &longCounts);
  // The same walk and the same lists; only the lists are longer.
  ASSERT_EQ(shortCounts.lists, longCounts.lists);
  ASSERT_GE(longCounts.lines, 10 * shortCounts.lines);

  excludeSqliteAllocations();
  const char* encoding = GetParam().encoding;
  const std::string shortIn =
      encoding ? convertLog(shortLog, encoding) : shortLog;
  const std::string longIn = encoding ? convertLog(longLog, encoding) : longLog;
  // Tables built once for the process (the decoding tables, the code page's
  // for the database's UTF-8) are built by a first run, not counted.
  (void)allocationsOfRun(shortIn, GetParam());
  const long shortRun = allocationsOfRun(shortIn, GetParam());
  const long longRun = allocationsOfRun(longIn, GetParam());
  std::printf("allocations: %ld for %llu lines, %ld for %llu lines\n", shortRun,
              static_cast<unsigned long long>(shortCounts.lines), longRun,
              static_cast<unsigned long long>(longCounts.lines));
  EXPECT_GT(shortRun, 0);
  EXPECT_EQ(shortRun, longRun)
      << shortCounts.lines << " lines against " << longCounts.lines << " lines";
}

INSTANTIATE_TEST_SUITE_P(
    Options, AllocationsPerLine,
    ::testing::Values(
        Setup{"AllOutputs", {"/O=out", "/C", "/R", "/V=SIZE"}, false},
        Setup{"EchoAndConvertingConsole",
              {"/O=out", "/C=csv", "/R", "/D", "/V=NORMSOROE"},
              true},
        Setup{"OneLineListOnly", {"/O=out", "/V=LIMIT"}, false},
        Setup{"Utf8Log", {"/O=out", "/C", "/R", "/V=SIZE"}, false, "UTF-8"},
        Setup{"EucJpLog", {"/O=out", "/C", "/V=NORM"}, false, "EUC-JP-MS"},
        Setup{"Database", {"/O=out", "/S=out/catalog.db", "/V=SIZE"}, false}),
    [](const ::testing::TestParamInfo<Setup>& info) {
      return info.param.name;
    });

}  // namespace
}  // namespace mebra
