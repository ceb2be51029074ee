// The real host on POSIX systems (Linux, macOS): files through open(2) and
// read(2), names found case-insensitively as on MS-DOS, the console through
// write(2), and the keyboard break through SIGINT and SIGTERM.
//
// main() sets the host up:
//   if (!installBreakHandler()) ...;
//   PosixFileSystem files;
//   PosixConsole console(localeUsesUtf8());
//   Host host{files, console};
//   int code = run(arguments, host);
//   console.flush();
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/console_buffer.h"
#include "platform/dos_path.h"
#include "platform/host.h"
#include "platform/posix_directory_index.h"

namespace mebra {

// The host's directories as the name lookup sees them (lstat, readdir).
class PosixDirectoryNames final : public DirectoryNames {
 public:
  [[nodiscard]] bool exists(const std::string& path) override;
  [[nodiscard]] bool listNames(const std::string& path, NameVisitor visit,
                               void* context) override;
};

// Files of the host. Every DosName becomes the host path that hostPathOf()
// finds; the names of a directory are read once per run, into an index that
// follows the files the run creates and removes (names that other programs
// create meanwhile may be missed). A read that a signal interrupts is
// retried, unless a keyboard break has been requested: then it gives
// ReadStatus::kInterrupted.
class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const DosName& name) override;
  bool canRead(const DosName& name) override;
  std::unique_ptr<OutputFile> openAppend(const DosName& name) override;
  std::unique_ptr<OutputFile> openAppendReadingBack(
      const DosName& name) override;
  std::unique_ptr<OutputFile> openAppendAndTest(const DosName& name,
                                                bool* couldRead) override;
  // Half of what the descriptor limit leaves, at most 256.
  std::size_t filesToKeepOpen() override;
  bool remove(const DosName& name) override;
  bool makeDirectory(const DosName& name) override;
  bool replaceFile(const DosName& from, const DosName& to) override;
  // flock(2) on the directory itself, or on the file (created empty, mode
  // 0644 as SQLite makes its files, when it is missing at its turn, and
  // removed again when the lock ends with the file still empty).
  // REQUIRES: a file's lock is destroyed only after every other open of
  // the file in this process that holds POSIX record locks (SQLite's
  // database) has been closed, as closing the lock's descriptor would drop
  // those locks too.
  std::unique_ptr<CatalogueLock> catalogueLock(const DosName& name,
                                               CatalogueKind kind) override;
  void pauseBeforeRetry() override;
  // isOrdinaryFile: a regular file, after following symbolic links.
  bool listDirectory(const DosName& directory, EntryVisitor visit,
                     void* context) override;

  bool resolveHostPath(const DosName& name, std::string& path) override {
    path = hostPath(name);
    return true;
  }

  // The host path that `name` stands for now.
  [[nodiscard]] std::string hostPath(const DosName& name);

 private:
  // A directory that names were looked up in: its host spelling ("" for the
  // current directory, otherwise ending in "/") and, once a name was missed
  // in it, the index of its names.
  struct Directory {
    std::string hostPath;
    DirectoryIndex* index = nullptr;
  };

  // Finds the host path of the spelled path `spelled` into `path`.
  void lookUp(const std::string& spelled, std::string& path);
  // The directory part of a spelled path ("" or ending in "/"), found as the
  // host spells it; nullptr when it does not exist.
  Directory* directoryOf(std::string_view spelled);
  // The index of the directory's names: the one already made under any of
  // its spellings or, with `read`, one read now; nullptr when there is none
  // (the directory cannot be listed).
  DirectoryIndex* indexOf(Directory& directory, bool read);
  // The last name looked up exists now as found (it was just opened to
  // append), or is gone (removed): its directory's index is told, so that
  // later lookups of it in any spelling need no reading.
  void noteOpened();
  void noteRemoved();

  PosixDirectoryNames directories_;
  // Directories as spelled; their indexes by device and inode, so that each
  // spelling of one directory sees what the run made in it.
  std::unordered_map<std::string, Directory> spelledDirectories_;
  // The one directoryOf() found last (entries stay while the run lasts).
  std::pair<const std::string, Directory>* lastLookedUp_ = nullptr;
  std::map<std::pair<dev_t, ino_t>, DirectoryIndex> indexes_;
  std::string spelling_;                // the name being looked up
  std::string lastSpelled_;             // the last name looked up
  std::string lastHostPath_;            // and what it was found as
  Directory* lastDirectory_ = nullptr;  // and in
  // The last name was missing in every spelling when it was looked up (its
  // exact spelling is not there and the index knows no other), and nothing
  // was opened or created under it since.
  bool lastMissing_ = false;
};

// Standard output and the error stream (or any two descriptors, for tests),
// through write(2), buffered as ConsoleBuffer says. A write that a signal
// interrupts is retried; a failed write is dropped.
class PosixConsole final : public Console, private ConsoleBuffer::Sink {
 public:
  // With `convert`, each writeSjis() call is converted on its own from code
  // page 932 to UTF-8, a byte that does not convert becoming U+FFFD.
  explicit PosixConsole(bool convert, int outFd = 1, int errFd = 2);
  // Flushes; main() should still call flush() itself before it returns.
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  void writeSjis(ConsoleStream stream, std::string_view text) override {
    buffer_.writeSjis(stream, text);
  }
  void writeHost(ConsoleStream stream, std::string_view text) override {
    buffer_.writeBytes(stream, text);
  }
  void flush() override { buffer_.flush(); }

  [[nodiscard]] bool converts() const {
    return buffer_.converts(ConsoleStream::kOut);
  }
  // Unconverted screen text is Shift-JIS; so is what is typed then.
  [[nodiscard]] bool typesShiftJis() const override { return !converts(); }

 private:
  void write(ConsoleStream stream, const char* data, std::size_t size) override;

  int outFd_;
  int errFd_;
  ConsoleBuffer buffer_{*this};
};

// Sets LC_CTYPE from the environment and tells whether its character set is
// UTF-8, that is whether the console should convert.
[[nodiscard]] bool localeUsesUtf8();

// Makes SIGINT and SIGTERM request a keyboard break (platform/break_flag.h).
// The handlers do not restart system calls, so a read that waits is
// interrupted and the run sees the break. SIGPIPE keeps its default action.
// False when a handler could not be installed.
[[nodiscard]] bool installBreakHandler();

}  // namespace mebra
