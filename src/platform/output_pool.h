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
// Failures: a write that the pool makes for another file's room and that
// fails is kept by that file (its held bytes are dropped) and reported by
// its next write or its close, so the failing file's owner sees it as it
// would have seen its own write fail; no other file is touched by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace mebra {

class PooledFile;

class OutputPool {
 public:
  // Pages of the size of the files' pages, so that a write of whole pages
  // ends on a page boundary of the file.
  static constexpr std::size_t kPageSize = 4096;
  // All files together hold back at most this much (3 MiB), so that a run
  // stays within 8 MiB of memory on the benchmark's logs, a long archive
  // included. The pool's size sets the writes: on the 256 MiB benchmark
  // log 2 MiB make some 31,000, 3 MiB some 19,000, 8 MiB some 10,000.
  static constexpr std::size_t kPages = 768;
  using Page = std::int16_t;
  static constexpr Page kNoPage = -1;

  OutputPool();
  OutputPool(const OutputPool&) = delete;
  OutputPool& operator=(const OutputPool&) = delete;
  // REQUIRES: every file of the pool is gone.
  ~OutputPool() = default;

  // Writes out everything every file holds back; false when a write failed
  // (the file keeps the failure too).
  [[nodiscard]] bool writeAll();

  std::size_t freePages() const { return freeCount_; }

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
  // `hostPath` and its hash `pathHash` tell the file from other files.
  PooledFile(OutputPool& pool, std::unique_ptr<OutputFile> file,
             std::string hostPath = {}, std::uint64_t pathHash = 0);
  // Writes out what is held back, dropping the result; close() to see it.
  ~PooledFile() override;
  PooledFile(const PooledFile&) = delete;
  PooledFile& operator=(const PooledFile&) = delete;

  // Holds the bytes back; false when this file's bytes failed to go out,
  // now or in a write the pool made earlier.
  [[nodiscard]] bool write(const char* data, std::size_t size) override;
  // Writes out what is held back and closes the file.
  [[nodiscard]] bool close() override;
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
  // last page boundary (where the file's size is known), else all of it.
  [[nodiscard]] bool writeOut(bool wholePagesOnly = false);

  std::size_t heldBytes() const { return held_; }

 private:
  friend class OutputPool;
  friend class PooledFileSystem;

  // Gives every held page back to the pool.
  void dropHeld();
  // Which file is written out when the pool is full: the one with the most
  // bytes held for the longest time (held bytes times the pool's bytes
  // since this file began to hold them). A file that fills fast is written
  // in large pieces, and a board file whose list is over does not keep its
  // pages from the files still being written.
  std::uint64_t weight(std::uint64_t now) const {
    return std::uint64_t{held_} * (now - heldSince_ + 1);
  }

  OutputPool& pool_;
  std::unique_ptr<OutputFile> file_;
  // Another open file has the same path: bytes are written as they come,
  // so that the two keep their order.
  bool shared_ = false;
  bool failed_ = false;
  bool closed_ = false;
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
  PooledFile* next_ = nullptr;  // in the pool's list of files
  PooledFile* previous_ = nullptr;
  PooledFile* nextAlike_ = nullptr;  // in its bucket
  PooledFile* previousAlike_ = nullptr;
};

// The host's file system with every file opened for appending pooled.
class PooledFileSystem final : public FileSystem {
 public:
  explicit PooledFileSystem(FileSystem& files) : files_(files) {}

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
  std::unique_ptr<OutputFile> openAppendReadingBack(
      const DosName& name) override {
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
  bool remove(const DosName& name) override { return files_.remove(name); }
  bool makeDirectory(const DosName& name) override {
    return files_.makeDirectory(name);
  }
  // A file is replaced only after it was closed, which wrote it out.
  bool replaceFile(const DosName& from, const DosName& to) override {
    return files_.replaceFile(from, to);
  }
  bool listDirectory(const DosName& directory, EntryVisitor visit,
                     void* context) override {
    return files_.listDirectory(directory, visit, context);
  }
  bool writePending() override { return pool_.writeAll(); }

 private:
  // Wraps the file just opened as `name`. Two names can stand for one file
  // (a SIG name in other letter cases): what another open file of that
  // host path (or, on a host without paths, of that name as the program
  // built it) holds is written out first, and both write what they get
  // from then on at once, so that the bytes reach the file in the order
  // they were written.
  std::unique_ptr<OutputFile> pooled(const DosName& name,
                                     std::unique_ptr<OutputFile> file);

  FileSystem& files_;
  OutputPool pool_;
};

}  // namespace mebra
