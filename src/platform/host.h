// The host layer as the core sees it: files, names and the console, behind
// small interfaces that the real host (one file per OS) and the memory host
// of the tests implement. The core never calls the operating system itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace mebra {

// A DOS-style file name as the program builds it, in three parts that are
// joined in this order. Each part may be empty.
//   host: text from the command line (a directory value or a log name), in
//         the host's encoding, "\" (and "/") as separators;
//   sjis: text from the log (a SIG name), Shift-JIS; converted for the host
//         character by character, unconvertible characters becoming "_";
//   tail: ASCII text appended after it (menu-number codes, an extension, a
//         fixed name such as "tirago1.txt").
// Each component of the joined path is looked up case-insensitively (ASCII
// letters); a component that does not exist keeps its spelling.
struct DosName {
  std::string_view host;
  std::string_view sjis;
  std::string_view tail;
};

enum class ReadStatus {
  kOk,           // at least one byte was read
  kEnd,          // end of file, nothing read
  kError,        // an I/O error; never the same as the end
  kInterrupted,  // a keyboard break arrived while the read waited
};

// A file opened for binary reading, with exact byte positions.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `capacity` bytes at the current position into `buffer`.
  // kOk sets *count to the number read (> 0); every other result sets 0.
  [[nodiscard]] virtual ReadStatus read(char* buffer, std::size_t capacity,
                                        std::size_t* count) = 0;
  // Moves the position of the next read; false when the host cannot.
  [[nodiscard]] virtual bool seek(std::uint64_t position) = 0;
};

// A file opened for appending. Bytes are stored as they are given; the line
// end conversion is the text writer's (platform/text_writer.h).
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Appends all `size` bytes; false when they could not all be written.
  [[nodiscard]] virtual bool write(const char* data, std::size_t size) = 0;
  // Appends the `count` pieces in order, as write() of each would; a host
  // may hand them over in one call. This one gathers them into blocks of
  // up to 64 KiB for write().
  struct Piece {
    const char* data;
    std::size_t size;
  };
  [[nodiscard]] virtual bool writePieces(const Piece* pieces,
                                         std::size_t count) {
    char block[64 * 1024];
    std::size_t used = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const char* data = pieces[k].data;
      std::size_t size = pieces[k].size;
      while (size > 0) {
        if (used == sizeof block) {
          if (!write(block, used)) return false;
          used = 0;
        }
        const std::size_t take =
            size < sizeof block - used ? size : sizeof block - used;
        std::memcpy(block + used, data, take);
        used += take;
        data += take;
        size -= take;
      }
    }
    return used == 0 || write(block, used);
  }
  // Makes what was written reach the file and releases it; false when that
  // fails (a write error that shows only now). Called at most once.
  [[nodiscard]] virtual bool close() = 0;
  // Releases the host's handle of the file, for a file closed only to make
  // room for another (a kept board file): bytes held back in memory may
  // stay there, to be written later by the file system (when its memory is
  // needed, at FileSystem::writePending(), or into the file's next open).
  // False as close(); a later failure of those bytes shows through
  // FileSystem::closedFilesFailed(). This one is close().
  [[nodiscard]] virtual bool closeHandle() { return close(); }
  // Reads back what the file held when it was opened, from its end: the up
  // to `capacity` bytes that stood just before its last `skip` bytes, into
  // `buffer` in file order, *count telling how many (> 0 with kOk). kEnd
  // when nothing stood before them (`skip` is the whole size, or more);
  // kError when the bytes cannot be read, as for a file that was opened for
  // appending only (see FileSystem::openAppendReadingBack()).
  [[nodiscard]] virtual ReadStatus readBack(std::uint64_t skip, char* buffer,
                                            std::size_t capacity,
                                            std::size_t* count) {
    (void)skip;
    (void)buffer;
    (void)capacity;
    *count = 0;
    return ReadStatus::kError;
  }
  // The size the file had when it was opened, so that a writer can make its
  // writes end at the file's page boundaries (a write that ends inside a
  // page costs the system more); false when the host does not know it.
  [[nodiscard]] virtual bool sizeAtOpen(std::uint64_t* size) const {
    *size = 0;
    return false;
  }
  // Whether the file ends its writes on its page boundaries itself, so that
  // a writer above it has no need to.
  [[nodiscard]] virtual bool alignsWrites() const { return false; }
  // The host path the file was opened by (FileSystem::resolveHostPath() of
  // its name just after the open), handed over once, so that a file system
  // wrapping the host needs no lookup of its own; empty when the host does
  // not tell it.
  [[nodiscard]] virtual std::string takeHostPath() { return {}; }
};

// What an attempt to take a catalogue's lock came to.
enum class LockStatus {
  kTaken,        // held now, until the lock is destroyed
  kBusy,         // another holder has it: another process, or another lock
                 // of this one on the same catalogue
  kUnavailable,  // the host cannot lock it (a file system without locks, a
                 // file that cannot be opened); the run goes on without
};

// What a catalogue lock is taken on: a directory of catalogue files, or a
// catalogue that is one file (the database).
enum class CatalogueKind { kDirectory, kFile };

// An exclusive advisory lock of the operating system on one catalogue. The
// system drops it when the process ends, however it ends, so a killed run
// leaves none. It puts no file of its own among the catalogues. Destroying
// the lock releases it.
class CatalogueLock {
 public:
  virtual ~CatalogueLock() = default;
  // The same text for every spelling of one catalogue, in every process,
  // and a different one for another catalogue. Directories come before
  // files in its byte order. A run takes its locks in this order, so that
  // runs that need the same catalogues never wait for each other in a ring.
  [[nodiscard]] virtual const std::string& identity() const = 0;
  // Takes the lock without waiting.
  [[nodiscard]] virtual LockStatus tryTake() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing ordinary file for binary reading; nullptr when it is
  // missing, a directory, or cannot be read.
  virtual std::unique_ptr<InputFile> openRead(const DosName& name) = 0;
  // True when the file exists and can be opened for reading.
  virtual bool canRead(const DosName& name) = 0;
  // Opens for appending, creating the file when it is missing; an existing
  // file is never truncated. nullptr on failure.
  virtual std::unique_ptr<OutputFile> openAppend(const DosName& name) = 0;
  // openAppend(), telling in *couldRead what canRead() would have said just
  // before. A board's file is tested and opened at every list; a host may
  // serve both with one open.
  virtual std::unique_ptr<OutputFile> openAppendAndTest(const DosName& name,
                                                        bool* couldRead) {
    *couldRead = canRead(name);
    return openAppend(name);
  }
  // openAppend(), for a file whose end is read back before anything is
  // appended to it (OutputFile::readBack()), in the same open. An ordinary
  // file that cannot be opened for reading too (no read access), and
  // anything that is no ordinary file, is opened as openAppend() opens it,
  // and cannot be read back.
  virtual std::unique_ptr<OutputFile> openAppendReadingBack(
      const DosName& name) {
    return openAppend(name);
  }
  // The host path that `name` stands for now, for a library that opens the
  // file itself (the database); false when the host has no such paths.
  virtual bool resolveHostPath(const DosName& name, std::string& path) {
    (void)name;
    (void)path;
    return false;
  }
  // Whether text from the command line is Shift-JIS (code page 932) on this
  // host rather than UTF-8.
  virtual bool hostTextIsShiftJis() const { return false; }
  // Command-line text (a log name, a search text) in UTF-8, for the
  // database. The base takes host text to be UTF-8 already.
  virtual void hostTextAsUtf8(std::string_view text, std::string& utf8) {
    utf8.assign(text);
  }
  // How many files opened for appending the run may keep open while it
  // works on others (board files between their lists); 0: none.
  virtual std::size_t filesToKeepOpen() { return 0; }
  // Writes out what the files opened for appending hold back in memory
  // (platform/output_pool.h), for every file, those whose handles were
  // closed too; false when a write failed.
  virtual bool writePending() { return true; }
  // Whether bytes of a file closed with OutputFile::closeHandle() failed to
  // reach it (a write, or the open that writing needs); true from then on.
  virtual bool closedFilesFailed() { return false; }
  // The lock of the catalogue `name`, not yet taken: a directory (the
  // current one for an empty name) or a file that may still be missing
  // (a host that locks the file itself creates it empty when it takes the
  // lock, and removes it when the lock ends with the file still empty: the
  // run wrote nothing). nullptr when the host has no such locks or the
  // catalogue cannot have one (its directory is missing): the run goes on
  // without, and the catalogue's own open reports what is wrong.
  virtual std::unique_ptr<CatalogueLock> catalogueLock(const DosName& name,
                                                       CatalogueKind kind) {
    (void)name;
    (void)kind;
    return nullptr;
  }
  // Waits a moment before a busy lock is tried again: a tenth of a second,
  // or less when a keyboard break arrives.
  virtual void pauseBeforeRetry() {}
  // Deletes the file; false when it could not be deleted.
  virtual bool remove(const DosName& name) = 0;
  // Makes the directory `name` when it is missing (its parent must exist);
  // true when it is a directory now.
  virtual bool makeDirectory(const DosName& name) = 0;
  // Renames the file `from` to `to`, replacing a file `to` in one step, so
  // that a reader finds the old file or the new one, never neither nor a
  // part; false when it could not.
  virtual bool replaceFile(const DosName& from, const DosName& to) = 0;
  // Calls `visit(entryName, isOrdinaryFile, context)` for every entry of the
  // directory named by `directory` (empty: the current directory), in any
  // order; false when the directory cannot be listed. Used for wildcards.
  using EntryVisitor = void (*)(std::string_view entryName, bool isOrdinaryFile,
                                void* context);
  virtual bool listDirectory(const DosName& directory, EntryVisitor visit,
                             void* context) = 0;
};

enum class ConsoleStream { kOut, kErr };

// Standard output and the error stream. Whether Shift-JIS text is converted
// is decided when the console is made (from the locale, in main), so the core
// and in-process tests never depend on the locale.
class Console {
 public:
  virtual ~Console() = default;
  // Writes Shift-JIS text. A converting console converts each call on its
  // own; a byte that does not convert is written as U+FFFD.
  virtual void writeSjis(ConsoleStream stream, std::string_view text) = 0;
  // Writes host text (names from the command line) unconverted.
  virtual void writeHost(ConsoleStream stream, std::string_view text) = 0;
  // Pushes out anything buffered, on both streams.
  virtual void flush() = 0;
  // Whether what the user types here (a search text) is Shift-JIS rather
  // than UTF-8: it is read in the encoding the screen is written in.
  [[nodiscard]] virtual bool typesShiftJis() const { return false; }
};

// What the run is given: the files and the console.
struct Host {
  FileSystem& files;
  Console& console;
};

}  // namespace mebra
