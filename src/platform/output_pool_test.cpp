#include "platform/output_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include "platform/posix_host.h"
#endif
#include "testing/memory_host.h"
#include "testing/temp_dir.h"

namespace mebra {
namespace {

constexpr std::size_t kPage = OutputPool::kPageSize;
constexpr std::size_t kPoolBytes = OutputPool::kPages * kPage;

// What a host file received: its bytes and the size of each call.
struct Stored {
  std::string bytes;
  std::vector<std::size_t> calls;
  bool failWrites = false;
  bool closed = false;
};

class RecordingFile final : public OutputFile {
 public:
  RecordingFile(Stored& stored, bool knowsSize)
      : stored_(stored), knowsSize_(knowsSize), size_(stored.bytes.size()) {}
  bool write(const char* data, std::size_t size) override {
    const Piece piece{data, size};
    return writePieces(&piece, 1);
  }
  bool writePieces(const Piece* pieces, std::size_t count) override {
    if (stored_.failWrites) return false;
    std::size_t n = 0;
    for (std::size_t k = 0; k < count; ++k) {
      stored_.bytes.append(pieces[k].data, pieces[k].size);
      n += pieces[k].size;
    }
    stored_.calls.push_back(n);
    return true;
  }
  bool close() override {
    stored_.closed = true;
    return true;
  }
  bool sizeAtOpen(std::uint64_t* size) const override {
    *size = size_;
    return knowsSize_;
  }

 private:
  Stored& stored_;
  bool knowsSize_;
  std::uint64_t size_;
};

std::unique_ptr<PooledFile> pooled(OutputPool& pool, Stored& stored,
                                   bool knowsSize = true) {
  return std::make_unique<PooledFile>(
      pool, std::make_unique<RecordingFile>(stored, knowsSize));
}

TEST(OutputPool, BytesWaitUntilThePoolIsFullThenGoOutInOneCallEach) {
  OutputPool pool;
  Stored a, b;
  a.bytes = "old";  // the file's size is known, 3 bytes
  auto fa = pooled(pool, a);
  auto fb = pooled(pool, b);
  const std::string chunk(1000, 'x');
  std::string wantA = "old", wantB;
  // Half the pool each: nothing reaches the files yet.
  for (std::size_t n = 0; n + 1000 <= kPoolBytes / 2; n += 1000) {
    ASSERT_TRUE(fa->write(chunk.data(), chunk.size()));
    ASSERT_TRUE(fb->write("y", 1));
    wantA += chunk;
    wantB += "y";
  }
  EXPECT_EQ(a.bytes, "old");
  EXPECT_TRUE(b.calls.empty());
  // More for a fills the pool: a holds the most and goes out, in one call
  // that ends on a page boundary of the file; its last part-filled page
  // waits.
  while (a.calls.empty()) {
    ASSERT_TRUE(fa->write(chunk.data(), chunk.size()));
    wantA += chunk;
  }
  ASSERT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(a.bytes.size() % kPage, 0u);
  EXPECT_GT(a.bytes.size(), kPoolBytes / 2);
  EXPECT_EQ(wantA.compare(0, a.bytes.size(), a.bytes), 0);
  EXPECT_TRUE(b.calls.empty());
  // The end of the run writes everything, one call per file.
  EXPECT_TRUE(pool.writeAll());
  EXPECT_EQ(a.bytes, wantA);
  EXPECT_EQ(b.bytes, wantB);
  EXPECT_EQ(a.calls.size(), 2u);
  EXPECT_EQ(b.calls.size(), 1u);
  EXPECT_EQ(pool.freePages(), OutputPool::kPages);
}

// A file that only received bytes long ago goes out although another that
// is written to all the time always holds more: a finished list does not
// keep its pages from the files still being written.
TEST(OutputPool, ABoardWhoseListIsOverGoesOutSoon) {
  OutputPool pool;
  Stored board, csv;
  auto fboard = pooled(pool, board);
  auto fcsv = pooled(pool, csv);
  const std::string lines(kPoolBytes / 4, 'b');
  ASSERT_TRUE(fboard->write(lines.data(), lines.size()));
  const std::string record(100, 'c');
  while (board.calls.empty()) {
    ASSERT_TRUE(fcsv->write(record.data(), record.size()));
  }
  EXPECT_EQ(board.bytes, lines);
  EXPECT_LE(csv.calls.size(), 2u);
}

TEST(OutputPool, CloseWritesWhatIsHeldAndTheFileKeepsItsOwnFailure) {
  OutputPool pool;
  Stored good, bad;
  bad.failWrites = true;
  auto fgood = pooled(pool, good);
  auto fbad = pooled(pool, bad);
  // The failing file is written out for the other's room: only its own
  // next write and its close say so.
  const std::string bytes(kPoolBytes / 2 + kPage, 'z');
  ASSERT_TRUE(fbad->write(bytes.data(), bytes.size()));
  std::string want;
  for (std::size_t n = 0; n < kPoolBytes; n += 100) {
    ASSERT_TRUE(fgood->write(bytes.data(), 100));
    want.append(bytes.data(), 100);
  }
  EXPECT_FALSE(fbad->write("a", 1));
  EXPECT_FALSE(fbad->close());
  EXPECT_TRUE(bad.closed);
  EXPECT_TRUE(fgood->close());
  EXPECT_EQ(good.bytes, want);
  EXPECT_EQ(pool.freePages(), OutputPool::kPages);
}

// Many files, appends of any size, sizes known or not: every file ends with
// every byte in order, each write of a known-size file made for room ends
// on its page boundary, and every file always holds a prefix of what it was
// given.
TEST(OutputPool, RandomAppendsArriveWholeAndInOrder) {
  std::mt19937 random(22);
  OutputPool pool;
  constexpr int kFiles = 40;
  std::vector<Stored> stored(kFiles);
  std::vector<std::string> want(kFiles);
  std::vector<std::unique_ptr<PooledFile>> files;
  for (int k = 0; k < kFiles; ++k) {
    stored[k].bytes = std::string(random() % 9000, 'o');
    want[k] = stored[k].bytes;
    files.push_back(pooled(pool, stored[k], k % 3 != 0));
  }
  std::vector<std::size_t> calls(kFiles, 0);
  std::string text(20000, '\0');
  for (char& c : text) c = static_cast<char>('a' + random() % 26);
  for (int step = 0; step < 20000; ++step) {
    // A few files get most of the bytes, as the CSV files do.
    const int k = random() % 4 == 0 ? random() % 4 : random() % kFiles;
    const std::size_t size =
        random() % 3 == 0 ? random() % 20000 : random() % 200;
    ASSERT_TRUE(files[k]->write(text.data(), size));
    want[k].append(text.data(), size);
    // The files written out for room in this step.
    for (int j = 0; j < kFiles; ++j) {
      if (stored[j].calls.size() == calls[j]) continue;
      calls[j] = stored[j].calls.size();
      ASSERT_EQ(want[j].compare(0, stored[j].bytes.size(), stored[j].bytes), 0);
      if (j % 3 != 0) {
        EXPECT_EQ(stored[j].bytes.size() % kPage, 0u);
      }
    }
  }
  for (int k = 0; k < kFiles; ++k) {
    if (k % 2 == 0) {
      EXPECT_TRUE(files[k]->close());
    } else {
      files[k].reset();  // written out as it goes
    }
    EXPECT_EQ(stored[k].bytes, want[k]) << k;
  }
  EXPECT_EQ(pool.freePages(), OutputPool::kPages);
}

// A host without a gathering write gets the pieces in blocks of 64 KiB.
TEST(OutputPool, PiecesAreGatheredForAHostThatWritesOneBlockAtATime) {
  struct BlockFile final : OutputFile {
    std::string bytes;
    std::vector<std::size_t> calls;
    bool write(const char* data, std::size_t size) override {
      bytes.append(data, size);
      calls.push_back(size);
      return true;
    }
    bool close() override { return true; }
  } file;
  std::string want;
  std::vector<std::string> texts;
  for (int k = 0; k < 30; ++k)
    texts.emplace_back(4096, static_cast<char>('a' + k));
  std::vector<OutputFile::Piece> pieces;
  for (const std::string& text : texts) {
    pieces.push_back({text.data(), text.size()});
    want += text;
  }
  EXPECT_TRUE(file.writePieces(pieces.data(), pieces.size()));
  EXPECT_EQ(file.bytes, want);
  EXPECT_EQ(file.calls, (std::vector<std::size_t>{65536, 30 * 4096 - 65536}));
}

// One file opened under two names (a SIG name in two letter cases), both
// kept open: the lines stay in the order they were written.
TEST(PooledFileSystem, OneFileUnderTwoNamesKeepsItsOrder) {
  TempDir dir;
  MemoryFileSystem memory;
  struct Case {
    const char* name;
    FileSystem& files;
    std::string directory;
  };
  std::vector<Case> cases = {Case{"memory", memory, ""}};
#if !defined(_WIN32)
  // Windows finds one file in any letter case itself.
  PosixFileSystem posix;
  cases.push_back(Case{"posix", posix, dir.path() + "/"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PooledFileSystem files(c.files);
    auto first = files.openAppend(DosName{c.directory, "abcdef", "30.LST"});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->write("1\r\n", 3));
    bool couldRead = false;
    auto second = files.openAppendAndTest(
        DosName{c.directory, "ABCDEF", "30.LST"}, &couldRead);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(couldRead);
    // The lists of the two names take turns, as lists of kept files do.
    ASSERT_TRUE(second->write("2\r\n", 3));
    ASSERT_TRUE(first->write("3\r\n", 3));
    ASSERT_TRUE(second->write("4\r\n", 3));
    EXPECT_TRUE(first->close());
    EXPECT_TRUE(second->close());
    const std::string stored =
        &c.files == &memory ? memory.fileBytes("abcdef30.LST").value_or("")
                            : dir.readFile("abcdef30.LST").value_or("");
    EXPECT_EQ(stored, "1\r\n2\r\n3\r\n4\r\n");
  }
}

// Writes to `file` in records of 1000 bytes until `done()`, or 4 times the
// pool's bytes; false when a write failed.
bool writeUntil(OutputFile& file, const std::function<bool()>& done) {
  const std::string record(1000, 'r');
  for (std::size_t n = 0; n < 4 * kPoolBytes && !done(); n += record.size()) {
    if (!file.write(record.data(), record.size())) return false;
  }
  return true;
}

// A board file closed only to free its handle: its bytes wait in the pool
// under its name and its next open takes them over, with no write between;
// the lines of the two opens reach the file in order, under either name.
TEST(PooledFileSystem, AFileClosedForItsHandleKeepsItsBytesForItsNextOpen) {
  for (const char* again : {"A.LST", "a.lst"}) {
    SCOPED_TRACE(again);
    MemoryFileSystem memory;
    memory.addFile("A.LST", "old\r\n");
    PooledFileSystem files(memory);
    bool couldRead = false;
    auto first = files.openAppendAndTest(DosName{"", "", "A.LST"}, &couldRead);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->write("1\r\n", 3));
    EXPECT_TRUE(first->closeHandle());
    first.reset();
    EXPECT_EQ(memory.openFiles(), 0);
    EXPECT_EQ(files.pool().closedFiles(), 1u);
    auto second = files.openAppendAndTest(DosName{"", "", again}, &couldRead);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(couldRead);
    EXPECT_EQ(files.pool().closedFiles(), 0u);
    EXPECT_EQ(memory.fileBytes("A.LST"), "old\r\n");
    ASSERT_TRUE(second->write("2\r\n", 3));
    EXPECT_TRUE(second->close());
    EXPECT_EQ(memory.fileBytes("A.LST"), "old\r\n1\r\n2\r\n");
    EXPECT_FALSE(files.closedFilesFailed());
  }
}

// Files opened one after another, each in the memory and the name buffer
// the one destroyed before it left (a longer name's, then a shorter one's):
// each closed file's bytes still go out under its own name.
TEST(PooledFileSystem, FilesMadeInTheMemoryOfEarlierOnesKeepTheirOwnNames) {
  MemoryFileSystem memory;
  PooledFileSystem files(memory);
  const char* const kNames[] = {"LONGER_NAME.LST", "B.LST", "MIDDLE.LST"};
  for (const char* name : kNames) {
    auto file = files.openAppend(DosName{"", "", name});
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write(name, std::strlen(name)));
    EXPECT_TRUE(file->closeHandle());
  }
  EXPECT_EQ(files.pool().closedFiles(), 3u);
  EXPECT_TRUE(files.writePending());
  for (const char* name : kNames) EXPECT_EQ(memory.fileBytes(name), name);
  EXPECT_EQ(memory.openFiles(), 0);
}

// What a closed file holds reaches it, by an open of its own, whenever
// something needs it there: the pool's room, the end of the run, a read of
// the file's end, its removal or replacement (which must not leave old
// bytes for a new file of that name).
TEST(PooledFileSystem, AClosedFileIsWrittenWhenItsBytesAreNeeded) {
  // Enough that it is the one to make room.
  const std::string held(kPoolBytes / 4, 'a');
  struct Case {
    const char* name;
    std::function<void(PooledFileSystem&)> need;
    std::optional<std::string> want;  // what A.LST holds then
  };
  const Case kCases[] = {
      {"the pool needs room",
       [](PooledFileSystem& files) {
         auto other = files.openAppend(DosName{"", "", "B.LST"});
         ASSERT_TRUE(writeUntil(
             *other, [&] { return files.pool().closedFiles() == 0; }));
         EXPECT_TRUE(other->close());
       },
       held},
      {"everything is written",
       [](PooledFileSystem& files) { EXPECT_TRUE(files.writePending()); },
       held},
      {"its end is read back",
       [](PooledFileSystem& files) {
         auto file = files.openAppendReadingBack(DosName{"", "", "A.LST"});
         char end[8];
         std::size_t count = 0;
         ASSERT_EQ(file->readBack(0, end, sizeof end, &count), ReadStatus::kOk);
         EXPECT_EQ(std::string(end, count), "aaaaaaaa");
         EXPECT_TRUE(file->close());
       },
       held},
      {"it is replaced",
       [](PooledFileSystem& files) {
         auto file = files.openAppend(DosName{"", "", "A.TMP"});
         ASSERT_TRUE(file->write("new", 3));
         EXPECT_TRUE(file->close());
         EXPECT_TRUE(files.replaceFile(DosName{"", "", "A.TMP"},
                                       DosName{"", "", "A.LST"}));
       },
       "new"},
      {"it is removed",
       [](PooledFileSystem& files) {
         EXPECT_TRUE(files.remove(DosName{"", "", "A.LST"}));
       },
       std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem memory;
    PooledFileSystem files(memory);
    auto file = files.openAppend(DosName{"", "", "A.LST"});
    ASSERT_TRUE(file->write(held.data(), held.size()));
    EXPECT_TRUE(file->closeHandle());
    file.reset();
    EXPECT_EQ(memory.fileBytes("A.LST"), "");
    c.need(files);
    EXPECT_EQ(files.pool().closedFiles(), 0u);
    EXPECT_EQ(memory.fileBytes("A.LST"), c.want);
    // Nothing is left to arrive later.
    EXPECT_TRUE(files.writePending());
    EXPECT_EQ(memory.fileBytes("A.LST"), c.want);
    EXPECT_EQ(memory.openFiles(), 0);
    EXPECT_FALSE(files.closedFilesFailed());
  }
}

// A closed file whose write, or the open it needs, fails when its bytes go
// out for room or at the end: the file system says so from then on; the
// file keeps what was written before, and every other file gets its bytes.
TEST(PooledFileSystem, AClosedFileThatCannotBeWrittenShowsAsAFailure) {
  struct Case {
    const char* name;
    void (MemoryFileSystem::*fault)(std::string_view);
    bool forRoom;  // else at the end
  };
  const Case kCases[] = {
      {"its write fails, for room", &MemoryFileSystem::failWrite, true},
      {"its write fails, at the end", &MemoryFileSystem::failWrite, false},
      {"its open fails, for room", &MemoryFileSystem::failOpen, true},
      {"its open fails, at the end", &MemoryFileSystem::failOpen, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem memory;
    memory.addFile("A.LST", "old\r\n");
    PooledFileSystem files(memory);
    auto file = files.openAppend(DosName{"", "", "A.LST"});
    const std::string held(kPoolBytes / 4, 'a');
    ASSERT_TRUE(file->write(held.data(), held.size()));
    EXPECT_TRUE(file->closeHandle());
    file.reset();
    (memory.*c.fault)("A.LST");
    auto other = files.openAppend(DosName{"", "", "B.LST"});
    ASSERT_TRUE(other->write("b", 1));
    if (c.forRoom) {
      ASSERT_TRUE(
          writeUntil(*other, [&] { return files.pool().closedFiles() == 0; }));
    }
    EXPECT_EQ(files.closedFilesFailed(), c.forRoom);
    EXPECT_EQ(files.writePending(), c.forRoom);
    EXPECT_TRUE(files.closedFilesFailed());
    EXPECT_TRUE(other->close());
    EXPECT_GT(memory.fileBytes("B.LST")->size(), c.forRoom ? kPoolBytes : 0);
    EXPECT_EQ(memory.fileBytes("A.LST"), "old\r\n");
    EXPECT_EQ(files.pool().closedFiles(), 0u);
    EXPECT_EQ(memory.openFiles(), 0);
  }
}

// --- the hash of a host path ----------------------------------------------

// The path with every ASCII letter in upper case.
std::string upperCased(std::string path) {
  for (char& c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return path;
}

TEST(FoldedPathHash, AgreesWithThePlainHashAndIgnoresLetterCase) {
  // Bytes next to the letters, and bytes from 0x80 on whose low seven bits
  // are letters.
  const std::vector<std::string> kPaths = {
      "",
      "a",
      "out/ABCDEF30.LST",
      "out/abcdef30.lst",
      "@[`{azAZ",
      "\xc1\xda\xe1\xfa\x80\xff",
      "/tmp/a longer path with/several words/\xe3\x83\x86.lst",
  };
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(foldedPathHash(path), foldedPathHashPlain(path));
    EXPECT_EQ(foldedPathHash(path), foldedPathHash(upperCased(path)));
  }
  EXPECT_NE(foldedPathHash("@"), foldedPathHash("`"));
  EXPECT_NE(foldedPathHash("\xc1"), foldedPathHash("\xe1"));
  EXPECT_NE(foldedPathHash("a"), foldedPathHash(std::string("a\0", 2)));
  const char kBytes[] = {'a',    'z',    'A',    'Z',   '@',  '[',
                         '`',    '{',    '/',    '.',   '\0', '\x80',
                         '\xc1', '\xe1', '\xfa', '\xff'};
  std::mt19937 random(20270106);
  for (int k = 0; k < 20000; ++k) {
    std::string path;
    const std::size_t size = random() % 40;
    for (std::size_t n = 0; n < size; ++n)
      path += kBytes[random() % sizeof kBytes];
    ASSERT_EQ(foldedPathHash(path), foldedPathHashPlain(path))
        << testing::PrintToString(path);
    ASSERT_EQ(foldedPathHash(path), foldedPathHash(upperCased(path)))
        << testing::PrintToString(path);
  }
}

}  // namespace
}  // namespace mebra
