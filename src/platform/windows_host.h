// The real host on Windows: files through the wide API (CreateFileW), the
// argument list from the raw command line, the console with its code page,
// and the keyboard break through the console control handler.
//
// Command-line text is Shift-JIS here, as on MS-DOS: the UTF-16 command line
// is converted to code page 932, so names from the command line and from the
// log are in one encoding, and the MS-DOS rules (a "\" that is a second byte
// is no separator) hold for both. Names are converted back to UTF-16 only to
// open a file. The file system ignores letter case itself: no name lookup.
//
// main() sets the host up:
//   if (!installBreakHandler()) ...;
//   WindowsFileSystem files;
//   WindowsConsole console;
//   Host host{files, console};
//   int code = run(commandLineWords(), host);
//   console.flush();
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/arguments.h"
#include "platform/console_buffer.h"
#include "platform/host.h"

namespace mebra {

// Files of the host. Outputs are opened for appending only (never
// truncated), inputs for binary reading with exact positions. A read that
// waits (a pipe) and is cancelled by a keyboard break gives
// ReadStatus::kInterrupted.
class WindowsFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> openRead(const DosName& name) override;
  bool canRead(const DosName& name) override;
  std::unique_ptr<OutputFile> openAppend(const DosName& name) override;
  std::unique_ptr<OutputFile> openAppendReadingBack(
      const DosName& name) override;
  // Handles have no low limit.
  std::size_t filesToKeepOpen() override { return 256; }
  bool remove(const DosName& name) override;
  bool makeDirectory(const DosName& name) override;
  bool replaceFile(const DosName& from, const DosName& to) override;
  // LockFileEx on a file in the system's temporary directory, named from
  // the catalogue's full path (letter case ignored, short names made long),
  // so that every spelling of one catalogue finds one lock. The lock files
  // stay there, empty, for later runs.
  std::unique_ptr<CatalogueLock> catalogueLock(const DosName& name,
                                               CatalogueKind kind) override;
  void pauseBeforeRetry() override;
  // The path in UTF-8, as SQLite takes names on Windows; false for an empty
  // name (which SQLite would take for a private temporary database).
  bool resolveHostPath(const DosName& name, std::string& path) override;
  // Code page 932 converted.
  void hostTextAsUtf8(std::string_view text, std::string& utf8) override;
  // Names in code page 932. isOrdinaryFile: not a directory, and neither
  // hidden nor system, as the MS-DOS directory search sees it. An entry whose
  // name code page 932 cannot spell is left out: it could not be named.
  bool listDirectory(const DosName& directory, EntryVisitor visit,
                     void* context) override;
  bool hostTextIsShiftJis() const override { return true; }
};

// Standard output and the error stream (or any two handles, for tests),
// buffered as ConsoleBuffer says. Shift-JIS text goes out as it is when the
// code page is 932; otherwise each write is converted on its own (a byte
// that does not convert becoming U+FFFD): to UTF-16 through WriteConsoleW
// on a real console, to the code page on a pipe or a file. Host text is
// Shift-JIS too, and written the same way. A failed write is dropped.
class WindowsConsole final : public Console, private ConsoleBuffer::Sink {
 public:
  // The process's standard handles, with the console's output code page (the
  // OEM code page when the process has no console). ANSI colour sequences
  // are switched on where the console supports them.
  WindowsConsole();
  // `out` and `err` are HANDLEs; `codePage` is the code page to write in
  // when the handle is no console.
  WindowsConsole(void* out, void* err, unsigned codePage);
  // Flushes; main() should still call flush() itself before it returns.
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  void writeSjis(ConsoleStream stream, std::string_view text) override {
    buffer_.writeSjis(stream, text);
  }
  void writeHost(ConsoleStream stream, std::string_view text) override {
    buffer_.writeSjis(stream, text);  // command-line text is Shift-JIS here
  }
  void flush() override { buffer_.flush(); }

 private:
  static constexpr std::size_t kBufferSize = ConsoleBuffer::kBufferSize;

  enum class Mode {
    kDrop,      // no usable handle
    kBytes,     // Shift-JIS bytes as they are
    kWide,      // UTF-16 through WriteConsoleW
    kCodePage,  // UTF-16 converted to `codePage`
  };

  struct Target {
    void* handle = nullptr;
    Mode mode = Mode::kDrop;
    unsigned codePage = 0;
  };

  void setUp(ConsoleStream stream, void* handle, unsigned codePage);
  // The buffer's UTF-8 (or Shift-JIS bytes) written out for the target.
  void write(ConsoleStream stream, const char* data, std::size_t size) override;

  Target out_;
  Target err_;
  // The buffer's bytes as UTF-16 (no more units than bytes), and those in
  // the target's code page (4 bytes a unit at the most).
  wchar_t wide_[kBufferSize];
  char converted_[4 * kBufferSize];
  ConsoleBuffer buffer_{*this};
};

// The words of this process's command line after the program's name:
// commandTailWords(GetCommandLineW()).
[[nodiscard]] std::vector<Argument> commandLineWords();

// The words of the raw command line `commandLine` after the program's name
// (a name in double quotes runs to the closing quote, any other to the first
// blank or tab), converted to code page 932 and split by splitCommandTail().
// A character that code page 932 cannot spell becomes "|", which no file
// name holds, so such a name is never taken for another file.
[[nodiscard]] std::vector<Argument> commandTailWords(
    std::wstring_view commandLine);

// The UTF-16 path that `name` stands for: the host part from code page 932,
// the Shift-JIS part character by character as the POSIX host converts it
// (unconvertible characters becoming "_"), the tail as it is; "/" as "\".
[[nodiscard]] std::wstring widePathOf(const DosName& name);

// Makes Ctrl-C and Ctrl-Break request a keyboard break
// (platform/break_flag.h) and cancel a read that the calling thread is
// waiting in, so that the run sees the break. False when the handler could
// not be installed.
[[nodiscard]] bool installBreakHandler();

// What the console control handler does with `event` (a CTRL_*_EVENT): true
// when it was a break and has been handled, false to leave the event to the
// system (which ends the process).
bool handleConsoleEvent(unsigned long event);

}  // namespace mebra
