// A host held in memory, for in-process tests: files are bytes in a map
// keyed by host path (so a test sees the CR LF that the text writer stored),
// found by the same case-insensitive lookup as on the real host, with
// switches that make opening, reading, writing or closing fail. The console
// records what each stream received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/host.h"

namespace mebra {

// Paths are host paths with "/" separators, relative ("out/A.LST") or
// absolute ("/data/a.log"), kept as spelled: no "." or ".." is resolved. The
// current directory ("") and the root ("/") always exist; every other
// directory must be added. As on a real host, a file can be created only in
// a directory that exists.
//
// REQUIRES: the file system outlives every file it opened.
class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  // Setting up. Both make the missing parent directories too; addFile()
  // replaces what a file held.
  void addDirectory(std::string_view hostPath);
  void addFile(std::string_view hostPath, std::string_view bytes);

  // What was stored under a DOS-style name ("OUT\\A.LST"), found as the
  // program finds it: std::nullopt when there is no such file.
  [[nodiscard]] std::optional<std::string> fileBytes(std::string_view dosName);
  // The host paths of all files, in byte order.
  [[nodiscard]] std::vector<std::string> filePaths() const;
  // The host path that `name` stands for now.
  [[nodiscard]] std::string hostPath(const DosName& name);
  // Files opened (for reading or appending) that are not closed or gone.
  [[nodiscard]] int openFiles() const { return openFiles_; }

  // Fault switches. `name` is compared with the host path of a file with
  // ASCII letter case ignored and "\" read as "/", so "OUT\\A.LST" hits
  // "out/A.LST".
  // openRead(), canRead() and openAppend() of the file fail.
  void failOpen(std::string_view name);
  // A read that starts at `offset` or later gives ReadStatus::kError; a read
  // before it stops short of it, so the bytes before it arrive. Reading
  // back an output's end (OutputFile::readBack()) past `offset` fails too.
  void failReadAt(std::string_view name, std::uint64_t offset);
  // As failReadAt(), but the read requests a keyboard break and gives
  // ReadStatus::kInterrupted, as the real host does when Ctrl-C comes.
  void breakAtRead(std::string_view name, std::uint64_t offset);
  // Every write to the file fails, storing nothing.
  void failWrite(std::string_view name);
  // close() of the file fails; what was written stays.
  void failClose(std::string_view name);
  // The disk takes `bytes` more in all (over all files); a write that does
  // not fit stores what fits and fails, and so does every later write.
  void diskFullAfter(std::size_t bytes);

  // Catalogue locks live in a table of this file system; a test holds one
  // as another run would by taking it itself. A lock is known by its host
  // path, letter case ignored; no file is made.
  // REQUIRES: the file system outlives every lock it made.
  // Takes the lock of `dosName` as another run would and returns it, held.
  [[nodiscard]] std::unique_ptr<CatalogueLock> holdLock(
      std::string_view dosName, CatalogueKind kind);
  // `step` runs at every pauseBeforeRetry() (a test releases a lock there,
  // or requests a break); pauses() counts them.
  void onPause(std::function<void()> step) { onPause_ = std::move(step); }
  [[nodiscard]] int pauses() const { return pauses_; }

  std::unique_ptr<CatalogueLock> catalogueLock(const DosName& name,
                                               CatalogueKind kind) override;
  void pauseBeforeRetry() override;
  std::unique_ptr<InputFile> openRead(const DosName& name) override;
  bool canRead(const DosName& name) override;
  std::unique_ptr<OutputFile> openAppend(const DosName& name) override;
  std::unique_ptr<OutputFile> openAppendReadingBack(
      const DosName& name) override;
  // Few, so that runs in tests close kept files to make room.
  std::size_t filesToKeepOpen() override { return keepOpen_; }
  void keepOpenAtMost(std::size_t count) { keepOpen_ = count; }
  bool remove(const DosName& name) override;
  bool listDirectory(const DosName& directory, EntryVisitor visit,
                     void* context) override;

 private:
  class Input;
  class Output;
  class Lock;
  class Directories final : public DirectoryNames {
   public:
    explicit Directories(MemoryFileSystem& files) : files_(files) {}
    [[nodiscard]] bool exists(const std::string& path) override;
    [[nodiscard]] bool listNames(const std::string& path, NameVisitor visit,
                                 void* context) override;

   private:
    MemoryFileSystem& files_;
  };
  struct Entry {
    bool directory = false;
    std::string bytes;
  };
  struct ReadFault {
    std::string name;
    std::uint64_t offset;
    bool isBreak;
  };

  std::unique_ptr<OutputFile> openOutput(const DosName& name, bool readable);
  [[nodiscard]] bool isDirectory(const std::string& key) const;
  [[nodiscard]] Entry* file(const std::string& key);
  [[nodiscard]] bool opens(const std::string& key) const;
  [[nodiscard]] const ReadFault* readFault(const std::string& key) const;

  std::map<std::string, Entry> entries_;
  Directories directories_;
  std::vector<std::string> failOpen_;
  std::vector<ReadFault> readFaults_;
  std::vector<std::string> failWrite_;
  std::vector<std::string> failClose_;
  std::optional<std::size_t> diskLeft_;
  int openFiles_ = 0;
  std::size_t keepOpen_ = 2;
  std::set<std::string> heldLocks_;  // identities
  std::function<void()> onPause_;
  int pauses_ = 0;
};

// Records the bytes of each stream as they were written, unconverted.
class MemoryConsole final : public Console {
 public:
  void writeSjis(ConsoleStream stream, std::string_view text) override;
  void writeHost(ConsoleStream stream, std::string_view text) override;
  void flush() override {}

  // Everything written to standard output, and to the error stream.
  [[nodiscard]] const std::string& out() const { return out_; }
  [[nodiscard]] const std::string& err() const { return err_; }
  // The texts given to writeHost(), on either stream, in order.
  [[nodiscard]] const std::vector<std::string>& hostTexts() const {
    return hostTexts_;
  }
  void clear();

 private:
  std::string& streamText(ConsoleStream stream) {
    return stream == ConsoleStream::kOut ? out_ : err_;
  }

  std::string out_;
  std::string err_;
  std::vector<std::string> hostTexts_;
};

}  // namespace mebra
