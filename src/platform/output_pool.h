// Output held back across lists: every catalogue file's bytes wait in pages
// of one fixed pool until the pool is full, then the fullest file is written
// out, in one call that ends on a page boundary of the file where its size
// is known. So a run that appends a few KiB per list to hundreds of files
// makes about one write per 128 KiB, not one per list.
//
// PooledFileSystem wraps the host's file system: every file it opens for
// appending is a PooledFile, whose writes go into the pool. What a file
// holds back reaches the host when it is closed, when the pool needs room,
// and at writeAll() (the run's end, a keyboard break, before an error
// message).
//
// A file closed only to free its handle (closeHandle(), a kept board file
// making room for another) leaves what it holds in the pool, under its
// path: the next open of that file takes it over without a write, and
// when the pool needs room first, the file is opened for appending once,
// written and closed. A file that is read back, removed or replaced gets
// those bytes first.
//
// Failures: a write that the pool makes for another file's room and that
// fails is kept by that file (its held bytes are dropped) and reported by
// its next write or its close, so the failing file's owner sees it as it
// would have seen its own write fail; no other file is touched by it. For
// a file whose handle was closed, the failure (of the write, or of the open
// it needs) is the file system's: closedFilesFailed() says so from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace mebra {

class PooledFile;

// A hash of a host path with its ASCII letters in one case, so that paths
// that differ are told apart without comparing them: eight bytes at a time,
// the letters made upper case all at once.
std::uint64_t foldedPathHash(std::string_view path);
// foldedPathHash() byte by byte: its plain twin, the same value.
std::uint64_t foldedPathHashPlain(std::string_view path);

class OutputPool {
 public:
  // The files' pages: a write made for room ends on one of their
  // boundaries where the file's size is known.
  static constexpr std::size_t kFilePageSize = 4096;
  // The pool's pages, a quarter of a file's page, so that the hundreds of
  // files that hold a little each waste little in part-filled pages; a
  // file's pages start where its size leaves off in a file page, so that
  // the file's page boundaries fall on theirs.
  static constexpr std::size_t kPageSize = 1024;
  static_assert(kFilePageSize % kPageSize == 0);
  // All files together hold back at most this much (3.5 MiB), so that a run
  // stays within 8 MiB of memory on the benchmark's logs, a long archive
  // into a directory of 40,000 files included (about 7.4 MiB there). The
  // pool's size sets the writes: on the 256 MiB benchmark log with seed 7,
  // 3 MiB make some 16,300, 3.5 MiB some 14,000, 4 MiB some 12,400.
  static constexpr std::size_t kPages = 3584;
  // At most this many files whose handles were closed keep their bytes,
  // so that their names and the search for the fullest file stay small.
  static constexpr std::size_t kMostClosedFiles = 256;
  using Page = std::int16_t;
  static constexpr Page kNoPage = -1;

  // `files` opens the files whose handles were closed, when their bytes
  // are written; without it, closing a handle closes the file.
  explicit OutputPool(FileSystem* files = nullptr);
  OutputPool(const OutputPool&) = delete;
  OutputPool& operator=(const OutputPool&) = delete;
  // Writes out what the files whose handles were closed hold.
  // REQUIRES: every other file of the pool is gone.
  ~OutputPool();

  // Writes out everything every file holds back; false when a write failed
  // (the file keeps the failure too).
  [[nodiscard]] bool writeAll();

  std::size_t freePages() const { return freeCount_; }
  // The files whose handles were closed and that still hold bytes.
  std::size_t closedFiles() const { return closedFiles_.size(); }
  bool closedFilesFailed() const { return closedFailed_; }

 private:
  friend class PooledFile;
  friend class PooledFileSystem;

  char* page(Page p) { return memory_.get() + std::size_t(p) * kPageSize; }
  // A free page for `asking`, writing out the fullest file (`asking` too)
  // when none is free. kNoPage when `asking` itself failed meanwhile.
  Page take(PooledFile& asking);
  void give(Page p);
  void join(PooledFile& file);
  void leave(PooledFile& file);
  // Takes over `file`, whose handle was closed, until its bytes are written
  // out or another open of its path adopts them.
  void keepClosed(std::unique_ptr<PooledFile> file);
  // Destroys the closed file `file`, which holds nothing now.
  void forget(PooledFile& file);
  // Writes out what a closed file holds and forgets it.
  void writeClosed(PooledFile& file);

  // The memory of a file just destroyed and its name's buffer, for the
  // next file: a board file that makes room for another is closed and the
  // other opened right after, so one of each saves two allocations an open.
  void* takeSpareMemory();
  void keepSpareMemory(void* memory);

  // Whether a file closed for its handle keeps its bytes: only while such
  // files are taken over by their next open at least as often as they are
  // written by an open of their own (which costs more than writing them at
  // the close). A long archive's boards come back too rarely.
  bool worthKeepingClosed() const { return closedScore_ >= 0; }

  FileSystem* host_;
  void* spareMemory_ = nullptr;  // sizeof(PooledFile) bytes, or none
  std::string spareName_;
  std::vector<std::unique_ptr<PooledFile>> closedFiles_;
  bool closedFailed_ = false;
  // Takeovers minus writes of closed files, within ±kScoreBound, so that it
  // follows what the log does now.
  static constexpr int kScoreBound = 64;
  int closedScore_ = 0;

  // Counts every byte the files have held: the pool's clock.
  std::uint64_t clock_ = 0;
  std::unique_ptr<char[]> memory_;
  Page next_[kPages];  // the chains: a file's pages, and the free pages
  Page free_ = kNoPage;
  std::size_t freeCount_ = 0;
  PooledFile* files_ = nullptr;  // every file of the pool, linked
  // The files by the hash of their path, so that an open finds another
  // file of its path without looking at every file.
  static constexpr std::size_t kBuckets = 1024;  // a power of two
  PooledFile* buckets_[kBuckets] = {};
};

// A file whose appended bytes wait in the pool. Bytes are written to the
// host file in order, so the file always holds a prefix of what was
// appended.
class PooledFile final : public OutputFile {
 public:
  // `hostPath` and its hash `pathHash` tell the file from other files;
  // with `name` (how it was opened), the file can close its handle and
  // leave its bytes in the pool.
  PooledFile(OutputPool& pool, std::unique_ptr<OutputFile> file,
             std::string hostPath = {}, std::uint64_t pathHash = 0,
             const DosName* name = nullptr);
  // Writes out what is held back, dropping the result; close() to see it.
  ~PooledFile() override;
  // Destroys the file and leaves its memory to the pool for the next one.
  // REQUIRES: the pool is still there.
  static void operator delete(PooledFile* file, std::destroying_delete_t);
  PooledFile(const PooledFile&) = delete;
  PooledFile& operator=(const PooledFile&) = delete;

  // Holds the bytes back; false when this file's bytes failed to go out,
  // now or in a write the pool made earlier.
  [[nodiscard]] bool write(const char* data, std::size_t size) override;
  // Writes out what is held back and closes the file.
  [[nodiscard]] bool close() override;
  // Closes the host's file; what is held back stays in the pool.
  [[nodiscard]] bool closeHandle() override;
  ReadStatus readBack(std::uint64_t skip, char* buffer, std::size_t capacity,
                      std::size_t* count) override {
    return file_->readBack(skip, buffer, capacity, count);
  }
  bool sizeAtOpen(std::uint64_t* size) const override {
    return file_->sizeAtOpen(size);
  }
  // The pool ends the writes on page boundaries.
  bool alignsWrites() const override { return true; }

  // Writes out what is held back: with `wholePagesOnly`, only up to the
  // file's last page boundary (where its size is known; else up to the
  // last part-filled page of the pool), else all of it.
  [[nodiscard]] bool writeOut(bool wholePagesOnly = false);

  std::size_t heldBytes() const { return held_; }

 private:
  friend class OutputPool;
  friend class PooledFileSystem;

  // The twin that keeps a file's held bytes once its handle is closed.
  explicit PooledFile(OutputPool& pool) : pool_(pool), ownedByPool_(true) {}

  // Gives every held page back to the pool.
  void dropHeld();
  // Gives back the pages of the first `bytes` held bytes, written out.
  void dropFront(std::size_t bytes);
  // Takes over the held bytes of `from`, a closed file of this file's path.
  void adopt(PooledFile& from);
  // The first `bytes` held bytes as pieces (pages next to each other in the
  // pool as one); the count.
  std::size_t gather(OutputFile::Piece* pieces, std::size_t bytes);
  // Which file is written out when the pool is full: the one with the most
  // bytes held for the longest time (held bytes times the pool's bytes
  // since this file began to hold them). A file that fills fast is written
  // in large pieces, and a board file whose list is over does not keep its
  // pages from the files still being written.
  std::uint64_t weight(std::uint64_t now) const {
    return std::uint64_t{held_} * (now - heldSince_ + 1);
  }

  OutputPool& pool_;
  std::unique_ptr<OutputFile> file_;  // empty once its handle is closed
  // Another open file has the same path: bytes are written as they come,
  // so that the two keep their order.
  bool shared_ = false;
  bool failed_ = false;
  bool closed_ = false;
  // The held bytes of a file whose handle was closed, waiting in the pool.
  bool ownedByPool_ = false;
  // Whether the file's size is known, and the size it has once every byte
  // written out so far has reached it.
  bool aligned_ = false;
  std::uint64_t fileEnd_ = 0;
  // The chain of held pages, the first and the last; the held bytes start
  // at `start_` in the first page and end at `end_` in the last.
  OutputPool::Page first_ = OutputPool::kNoPage;
  OutputPool::Page last_ = OutputPool::kNoPage;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::size_t held_ = 0;
  std::uint64_t heldSince_ = 0;  // the pool's clock when held_ left 0
  std::string hostPath_;  // or the name as built, on a host without paths
  std::uint64_t pathHash_ = 0;
  // The name it was opened as, its three parts joined, for the open that
  // writes it after its handle was closed; empty without one.
  std::string name_;
  std::size_t hostLength_ = 0;
  std::size_t sjisLength_ = 0;
  std::size_t closedIndex_ = 0;  // in the pool's closed files
  PooledFile* next_ = nullptr;   // in the pool's list of files
  PooledFile* previous_ = nullptr;
  PooledFile* nextAlike_ = nullptr;  // in its bucket
  PooledFile* previousAlike_ = nullptr;
};

// The host's file system with every file opened for appending pooled.
class PooledFileSystem final : public FileSystem {
 public:
  explicit PooledFileSystem(FileSystem& files) : files_(files), pool_(&files) {}

  OutputPool& pool() { return pool_; }

  std::unique_ptr<InputFile> openRead(const DosName& name) override {
    return files_.openRead(name);
  }
  bool canRead(const DosName& name) override { return files_.canRead(name); }
  std::unique_ptr<OutputFile> openAppend(const DosName& name) override {
    return pooled(name, files_.openAppend(name));
  }
  std::unique_ptr<OutputFile> openAppendAndTest(const DosName& name,
                                                bool* couldRead) override {
    return pooled(name, files_.openAppendAndTest(name, couldRead));
  }
  // A closed file's bytes reach the file before its end is read back.
  std::unique_ptr<OutputFile> openAppendReadingBack(
      const DosName& name) override {
    writeClosed(name);
    return pooled(name, files_.openAppendReadingBack(name));
  }
  bool resolveHostPath(const DosName& name, std::string& path) override {
    return files_.resolveHostPath(name, path);
  }
  bool hostTextIsShiftJis() const override {
    return files_.hostTextIsShiftJis();
  }
  void hostTextAsUtf8(std::string_view text, std::string& utf8) override {
    files_.hostTextAsUtf8(text, utf8);
  }
  std::size_t filesToKeepOpen() override { return files_.filesToKeepOpen(); }
  std::unique_ptr<CatalogueLock> catalogueLock(const DosName& name,
                                               CatalogueKind kind) override {
    return files_.catalogueLock(name, kind);
  }
  void pauseBeforeRetry() override { files_.pauseBeforeRetry(); }
  bool remove(const DosName& name) override {
    writeClosed(name);
    return files_.remove(name);
  }
  bool makeDirectory(const DosName& name) override {
    return files_.makeDirectory(name);
  }
  // A file is replaced only after it was closed, which wrote it out
  // (unless only its handle was: then its bytes go out first).
  bool replaceFile(const DosName& from, const DosName& to) override {
    writeClosed(from);
    writeClosed(to);
    return files_.replaceFile(from, to);
  }
  bool listDirectory(const DosName& directory, EntryVisitor visit,
                     void* context) override {
    return files_.listDirectory(directory, visit, context);
  }
  bool writePending() override { return pool_.writeAll(); }
  bool closedFilesFailed() override { return pool_.closedFilesFailed(); }

 private:
  // Wraps the file just opened as `name`. Two names can stand for one file
  // (a SIG name in other letter cases): what another open file of that
  // host path (or, on a host without paths, of that name as the program
  // built it) holds is written out first, and both write what they get
  // from then on at once, so that the bytes reach the file in the order
  // they were written.
  // A file whose handle was closed holds what was written to it before
  // anything later: its open adopts it.
  std::unique_ptr<OutputFile> pooled(const DosName& name,
                                     std::unique_ptr<OutputFile> file);
  // The host path that stands for `name` (or the name as built), and its
  // hash.
  std::uint64_t keyOf(const DosName& name, std::string& path);
  // Writes out what a closed file of `name` holds.
  void writeClosed(const DosName& name);

  FileSystem& files_;
  OutputPool pool_;
};

}  // namespace mebra
