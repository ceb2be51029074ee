#include "platform/windows_host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/break_flag.h"
#include "platform/dos_path.h"

namespace mebra {
namespace {

constexpr UINT kShiftJis = 932;
// The largest transfer of one ReadFile or WriteFile call that we ask for.
constexpr DWORD kMaxTransfer = 1u << 30;

// The thread whose waiting read a keyboard break cancels (the one that
// installed the handler, the run's thread); set before the handler is in
// force and only read afterwards.
HANDLE gReaderThread = nullptr;

std::wstring widen(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  }
  return wide;
}

// `wide` in UTF-8 (UTF-16 from the conversions here always converts).
std::string toUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size,
                                           nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length,
                          nullptr, nullptr);
  }
  return text;
}

// `wide` in code page 932 without best-fit guesses; a character that the
// code page cannot spell becomes `replacement`, and *exact (when given)
// tells whether none did.
std::string narrowToShiftJis(std::wstring_view wide, const char* replacement,
                             bool* exact = nullptr) {
  if (exact != nullptr) *exact = true;
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  const int length =
      ::WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                            nullptr, 0, replacement, &usedDefault);
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                          text.data(), length, replacement, &usedDefault);
  }
  if (exact != nullptr) *exact = length > 0 && usedDefault == FALSE;
  return text;
}

bool isWaitingKind(HANDLE handle) {
  const DWORD type = ::GetFileType(handle);
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

class WindowsInputFile final : public InputFile {
 public:
  explicit WindowsInputFile(HANDLE handle)
      : handle_(handle), waits_(isWaitingKind(handle)) {}
  ~WindowsInputFile() override { ::CloseHandle(handle_); }
  WindowsInputFile(const WindowsInputFile&) = delete;
  WindowsInputFile& operator=(const WindowsInputFile&) = delete;

  ReadStatus read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = 0;
    // A pipe or a device may wait for ever: a break that came just before
    // the read must not be missed by it.
    if (waits_ && breakRequested()) return ReadStatus::kInterrupted;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(
        capacity, static_cast<std::size_t>(kMaxTransfer)));
    DWORD got = 0;
    if (::ReadFile(handle_, buffer, want, &got, nullptr)) {
      if (got > 0) {
        *count = got;
        return ReadStatus::kOk;
      }
      return waits_ && breakRequested() ? ReadStatus::kInterrupted
                                        : ReadStatus::kEnd;
    }
    switch (::GetLastError()) {
      case ERROR_HANDLE_EOF:
      case ERROR_BROKEN_PIPE:  // the writing end of a pipe was closed
        return ReadStatus::kEnd;
      case ERROR_OPERATION_ABORTED:  // cancelled by the break handler
        if (breakRequested()) return ReadStatus::kInterrupted;
        return ReadStatus::kError;
      default:
        return ReadStatus::kError;
    }
  }

  bool seek(std::uint64_t position) override {
    if (position >
        static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
      return false;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    return ::SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN) != 0;
  }

 private:
  HANDLE handle_;
  bool waits_;
};

class WindowsOutputFile final : public OutputFile {
 public:
  explicit WindowsOutputFile(HANDLE handle) : handle_(handle) {}
  // A file opened for reading too, `sizeAtOpen` bytes long then: its end
  // can be read back.
  WindowsOutputFile(HANDLE handle, std::uint64_t sizeAtOpen)
      : handle_(handle), readable_(true), sizeAtOpen_(sizeAtOpen) {}
  ~WindowsOutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  WindowsOutputFile(const WindowsOutputFile&) = delete;
  WindowsOutputFile& operator=(const WindowsOutputFile&) = delete;

  bool write(const char* data, std::size_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    while (size > 0) {
      const DWORD want = static_cast<DWORD>(
          std::min<std::size_t>(size, static_cast<std::size_t>(kMaxTransfer)));
      DWORD written = 0;
      if (!::WriteFile(handle_, data, want, &written, nullptr) ||
          written == 0) {
        return false;
      }
      data += written;
      size -= written;
    }
    return true;
  }

  bool close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) != 0;
  }

  bool sizeAtOpen(std::uint64_t* size) const override {
    *size = static_cast<std::uint64_t>(sizeAtOpen_);
    return readable_;
  }

  ReadStatus readBack(std::uint64_t skip, char* buffer, std::size_t capacity,
                      std::size_t* count) override {
    *count = 0;
    if (handle_ == INVALID_HANDLE_VALUE || !readable_) {
      return ReadStatus::kError;
    }
    if (skip >= sizeAtOpen_) return ReadStatus::kEnd;
    const std::uint64_t end = sizeAtOpen_ - skip;
    const DWORD n = static_cast<DWORD>(std::min<std::uint64_t>(
        {capacity, end, static_cast<std::uint64_t>(kMaxTransfer)}));
    DWORD got = 0;
    while (got < n) {
      // A read at a position of its own leaves the appending alone.
      const std::uint64_t at = end - n + got;
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(at);
      position.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD read = 0;
      if (!::ReadFile(handle_, buffer + got, n - got, &read, &position) ||
          read == 0) {
        return ReadStatus::kError;  // gone short meanwhile
      }
      got += read;
    }
    *count = n;
    return ReadStatus::kOk;
  }

 private:
  HANDLE handle_;
  bool readable_ = false;
  std::uint64_t sizeAtOpen_ = 0;
};

// `path` as the file functions take it. A path of MAX_PATH characters or
// more is made absolute and given the "\\?\" prefix, which lifts that
// limit (and turns off the handling of "." and "..", which the full path
// has resolved already).
std::wstring systemPath(std::wstring path) {
  if (path.size() < MAX_PATH) return path;
  DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  length = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    return full;
  }
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring systemPathOf(const DosName& name) {
  return systemPath(widePathOf(name));
}

// Opens an existing file (not a directory) for binary reading.
HANDLE openReadable(const DosName& name) {
  const std::wstring path = systemPathOf(name);
  if (path.empty()) return INVALID_HANDLE_VALUE;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened.
  return ::CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  return handleConsoleEvent(event) ? TRUE : FALSE;
}

void writeAllBytes(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(
        std::min<std::size_t>(size, static_cast<std::size_t>(kMaxTransfer)));
    if (!::WriteFile(handle, data, want, &written, nullptr) || written == 0) {
      return;  // nowhere to report a console that fails
    }
    data += written;
    size -= written;
  }
}

void writeAllWide(HANDLE handle, const wchar_t* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteConsoleW(handle, data, static_cast<DWORD>(size), &written,
                         nullptr) ||
        written == 0) {
      return;
    }
    data += written;
    size -= written;
  }
}

// The full path of `path` ("" the current directory) as every spelling of
// it gives it: absolute, long names for short ones, no trailing "\" but
// the root's, letters upper-cased as the file system ignores their case.
std::wstring normalPath(std::wstring path) {
  if (path.empty()) path = L".";
  DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return {};
  std::wstring full(length, L'\0');
  length = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  if (length == 0 || length >= full.size()) return {};
  full.resize(length);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  length = ::GetLongPathNameW(full.c_str(), nullptr, 0);
  if (length > 0) {
    std::wstring longer(length, L'\0');
    length = ::GetLongPathNameW(full.c_str(), longer.data(), length);
    if (length > 0 && length < longer.size()) {
      longer.resize(length);
      full = std::move(longer);
    }
  }
  ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  return full;
}

// A catalogue's lock: LockFileEx on a file of its own in the system's
// temporary directory, named from the catalogue's full path (a directory
// cannot be locked, and the bytes of the database are SQLite's to lock).
class WindowsCatalogueLock final : public CatalogueLock {
 public:
  WindowsCatalogueLock(std::string identity, std::wstring lockPath)
      : identity_(std::move(identity)), lockPath_(std::move(lockPath)) {}
  ~WindowsCatalogueLock() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  WindowsCatalogueLock(const WindowsCatalogueLock&) = delete;
  WindowsCatalogueLock& operator=(const WindowsCatalogueLock&) = delete;

  const std::string& identity() const override { return identity_; }

  LockStatus tryTake() override {
    if (handle_ == INVALID_HANDLE_VALUE) {
      handle_ =
          ::CreateFileW(lockPath_.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ == INVALID_HANDLE_VALUE) return LockStatus::kUnavailable;
    }
    OVERLAPPED at{};
    if (::LockFileEx(handle_,
                     LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                     0, &at)) {
      return LockStatus::kTaken;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING
               ? LockStatus::kBusy
               : LockStatus::kUnavailable;
  }

 private:
  std::string identity_;
  std::wstring lockPath_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace

std::wstring widePathOf(const DosName& name) {
  std::string converted;
  appendSjisNameAsUtf8(name.sjis, converted);
  std::wstring path = widen(kShiftJis, name.host);
  path += widen(CP_UTF8, converted);
  path += widen(kShiftJis, name.tail);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::vector<Argument> commandTailWords(std::wstring_view commandLine) {
  std::size_t i = 0;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    const std::size_t close = commandLine.find(L'"', 1);
    i = close == std::wstring_view::npos ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && commandLine[i] != L' ' &&
           commandLine[i] != L'\t') {
      ++i;
    }
  }
  return splitCommandTail(narrowToShiftJis(commandLine.substr(i), "|"));
}

std::vector<Argument> commandLineWords() {
  const wchar_t* commandLine = ::GetCommandLineW();
  return commandTailWords(commandLine != nullptr ? commandLine : L"");
}

std::unique_ptr<InputFile> WindowsFileSystem::openRead(const DosName& name) {
  const HANDLE handle = openReadable(name);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsInputFile>(handle);
}

bool WindowsFileSystem::canRead(const DosName& name) {
  const HANDLE handle = openReadable(name);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(handle);
  return true;
}

std::unique_ptr<OutputFile> WindowsFileSystem::openAppend(const DosName& name) {
  const std::wstring path = systemPathOf(name);
  if (path.empty()) return nullptr;
  // Append-only access: every write goes to the end, and OPEN_ALWAYS
  // creates a missing file without ever truncating an existing one.
  const HANDLE handle = ::CreateFileW(
      path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsOutputFile>(handle);
}

std::unique_ptr<OutputFile> WindowsFileSystem::openAppendReadingBack(
    const DosName& name) {
  const std::wstring path = systemPathOf(name);
  if (path.empty()) return nullptr;
  // One open serves the read of the end and the appending; a file without
  // read access, or no file on a disk, is opened as any output is.
  const HANDLE handle =
      ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    LARGE_INTEGER size;
    if (::GetFileType(handle) == FILE_TYPE_DISK &&
        ::GetFileSizeEx(handle, &size) && size.QuadPart >= 0) {
      return std::make_unique<WindowsOutputFile>(
          handle, static_cast<std::uint64_t>(size.QuadPart));
    }
    ::CloseHandle(handle);
  }
  return openAppend(name);
}

std::unique_ptr<CatalogueLock> WindowsFileSystem::catalogueLock(
    const DosName& name, CatalogueKind kind) {
  const std::wstring path = normalPath(widePathOf(name));
  if (path.empty()) return nullptr;
  const bool directory = kind == CatalogueKind::kDirectory;
  // The directory must exist: the lock's file stands for nothing else.
  std::wstring existing = path;
  if (!directory) {
    const std::size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == path.size()) return nullptr;
    existing = path.substr(0, slash < 3 ? slash + 1 : slash);
  }
  const DWORD attributes = ::GetFileAttributesW(systemPath(existing).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return nullptr;
  }
  // FNV-1a over the path's UTF-16 units names the lock's file.
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t unit : path) {
    hash = (hash ^ static_cast<std::uint16_t>(unit)) * 1099511628211ull;
  }
  wchar_t hex[17];
  for (int k = 15; k >= 0; --k) {
    hex[k] = L"0123456789ABCDEF"[hash & 15];
    hash >>= 4;
  }
  hex[16] = L'\0';
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return nullptr;
  std::wstring lockPath(temp, length);
  lockPath += L"MEBRA-";
  lockPath += hex;
  lockPath += L".LCK";
  std::string identity = directory ? "d" : "f";
  identity += toUtf8(hex);
  return std::make_unique<WindowsCatalogueLock>(std::move(identity),
                                                std::move(lockPath));
}

void WindowsFileSystem::pauseBeforeRetry() { ::Sleep(100); }

bool WindowsFileSystem::remove(const DosName& name) {
  const std::wstring path = systemPathOf(name);
  return !path.empty() && ::DeleteFileW(path.c_str()) != 0;
}

bool WindowsFileSystem::makeDirectory(const DosName& name) {
  const std::wstring path = systemPathOf(name);
  if (path.empty()) return false;
  if (::CreateDirectoryW(path.c_str(), nullptr) == 0 &&
      ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WindowsFileSystem::replaceFile(const DosName& from, const DosName& to) {
  const std::wstring source = systemPathOf(from);
  const std::wstring target = systemPathOf(to);
  return !source.empty() && !target.empty() &&
         ::MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool WindowsFileSystem::resolveHostPath(const DosName& name,
                                        std::string& path) {
  path = toUtf8(widePathOf(name));
  return !path.empty();
}

void WindowsFileSystem::hostTextAsUtf8(std::string_view text,
                                       std::string& utf8) {
  utf8 = toUtf8(widen(kShiftJis, text));
}

bool WindowsFileSystem::listDirectory(const DosName& directory,
                                      EntryVisitor visit, void* context) {
  const std::wstring pattern = systemPath(widePathOf(directory) + L"*");
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty directory
  }
  constexpr DWORD kNotOrdinary =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  do {
    const std::wstring_view wide = entry.cFileName;
    if (wide == L"." || wide == L"..") continue;
    bool exact = false;
    const std::string name = narrowToShiftJis(wide, nullptr, &exact);
    if (!exact) continue;
    visit(name, (entry.dwFileAttributes & kNotOrdinary) == 0, context);
  } while (::FindNextFileW(search, &entry));
  const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
  ::FindClose(search);
  return complete;
}

WindowsConsole::WindowsConsole() {
  UINT codePage = ::GetConsoleOutputCP();
  if (codePage == 0) codePage = ::GetOEMCP();  // no console: what one would use
  setUp(ConsoleStream::kOut, ::GetStdHandle(STD_OUTPUT_HANDLE), codePage);
  setUp(ConsoleStream::kErr, ::GetStdHandle(STD_ERROR_HANDLE), codePage);
}

WindowsConsole::WindowsConsole(void* out, void* err, unsigned codePage) {
  setUp(ConsoleStream::kOut, out, codePage);
  setUp(ConsoleStream::kErr, err, codePage);
}

WindowsConsole::~WindowsConsole() { flush(); }

void WindowsConsole::setUp(ConsoleStream stream, void* handle,
                           unsigned codePage) {
  Target& target = stream == ConsoleStream::kOut ? out_ : err_;
  target.handle = handle;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    target.mode = Mode::kDrop;
    return;
  }
  DWORD consoleMode = 0;
  if (::GetConsoleMode(handle, &consoleMode)) {
    // A real console: colours where it knows the sequences (failing on
    // consoles that do not), and its own code page.
    ::SetConsoleMode(handle, consoleMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    target.codePage = ::GetConsoleOutputCP();
    target.mode = target.codePage == kShiftJis ? Mode::kBytes : Mode::kWide;
  } else {
    target.codePage = codePage;
    target.mode = codePage == kShiftJis ? Mode::kBytes : Mode::kCodePage;
  }
  buffer_.setConverts(
      stream, target.mode == Mode::kWide || target.mode == Mode::kCodePage);
}

void WindowsConsole::write(ConsoleStream stream, const char* data,
                           std::size_t size) {
  const Target& target = stream == ConsoleStream::kOut ? out_ : err_;
  if (target.mode == Mode::kDrop) return;
  if (target.mode == Mode::kBytes) {
    writeAllBytes(target.handle, data, size);
    return;
  }
  // Whole characters of the Basic Multilingual Plane: no surrogate pair is
  // split between two writes.
  const int units =
      ::MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size), wide_,
                            static_cast<int>(kBufferSize));
  if (units <= 0) return;
  if (target.mode == Mode::kWide) {
    writeAllWide(target.handle, wide_, static_cast<std::size_t>(units));
    return;
  }
  const int length = ::WideCharToMultiByte(
      target.codePage, 0, wide_, units, converted_,
      static_cast<int>(sizeof converted_), nullptr, nullptr);
  if (length > 0) {
    writeAllBytes(target.handle, converted_, static_cast<std::size_t>(length));
  }
}

bool handleConsoleEvent(unsigned long event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return false;
  requestBreak();
  if (gReaderThread != nullptr) ::CancelSynchronousIo(gReaderThread);
  return true;
}

bool installBreakHandler() {
  static bool installed = false;
  HANDLE thread = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(),
                         ::GetCurrentProcess(), &thread, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    thread = nullptr;
  }
  if (gReaderThread != nullptr) ::CloseHandle(gReaderThread);
  gReaderThread = thread;
  if (!installed) installed = ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  return installed;
}

}  // namespace mebra
