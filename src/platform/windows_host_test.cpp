/*
 * Checks the Windows host layer against the real system: file access, the split of the command
 * line, name conversion, console output and the break. The shared contract suite runs on a host
 * that pairs a temporary directory with a WindowsFileSystem, and the remaining tests cover what is
 * particular to Windows. Small helpers write and read files through the Win32 calls directly, so
 * that a result does not rest on the class being tested. Names cross three encodings on the way:
 * Shift-JIS in DOS names and arguments, UTF-8 in the contract's paths, UTF-16 at the system calls.
 * The break tests share one flag that outlives a single test, so they clear it on both sides.
 */
#include "platform/windows_host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/arguments.h"
#include "platform/break_flag.h"
#include "testing/file_system_contract.h"
#include "testing/temp_dir.h"

namespace mebra {
namespace {

// The contract suite spells its paths in UTF-8 ("テスト30.LST" is the
// converted SIG name); the verbs of this host turn them into UTF-16.
std::wstring fromUtf8(std::string_view text) {
  // One UTF-16 unit per UTF-8 byte is always enough room, so one call does without a measuring
  // call first. "テスト30.LST" is 15 bytes and becomes 9 units; the resize drops the rest.
  std::wstring wide(text.size(), L'\0');
  const int length = ::MultiByteToWideChar(
      CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
      static_cast<int>(wide.size()));
  // Empty text makes the call return 0, which gives an empty string here.
  wide.resize(static_cast<std::size_t>(std::max(length, 0)));
  return wide;
}

// Joins first and converts the separators afterwards, so slashes in either part become
// backslashes: "d/sub.log" ends up as d\sub.log below the directory.
std::wstring under(const TempDir& dir, std::string_view relative) {
  std::wstring path = fromUtf8(dir.path()) + L"\\" + fromUtf8(relative);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// CREATE_ALWAYS empties a file that is already there, so the file holds exactly `bytes`
// afterwards. A short write counts as a failure.
bool putWide(const std::wstring& path, std::string_view bytes) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                  &written, nullptr) &&
      written == bytes.size();
  // The close stands first in the condition so that the handle is released even when the write
  // failed.
  return ::CloseHandle(file) && ok;
}

// The bytes of the file of exactly this spelling (the directory search must
// return the name as written: the file system ignores letter case).
std::optional<std::string> storedWide(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileW(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(search);
  // The search finds the entry in whatever letter case it is stored, so the last component is
  // compared with the stored name: asking for "x.lst" when the disk has "X.LST" gives nullopt.
  const std::size_t slash = path.find_last_of(L'\\');
  if (path.compare(slash + 1, std::wstring::npos, entry.cFileName) != 0) {
    return std::nullopt;
  }
  // Sharing is granted to readers alone, so this open fails while a writer still holds the file.
  // Close the output before asking for its bytes.
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  // At the end of a file ReadFile succeeds with 0 bytes, hence the second condition. An empty file
  // gives an empty string, which differs from the nullopt of a missing one.
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  ::CloseHandle(file);
  return bytes;
}

class WindowsContractHost final : public ContractHost {
 public:
  FileSystem& files() override { return files_; }
  // Ends in a backslash, so a relative name can be appended as it is.
  std::string root() const override { return dir_.path() + "\\"; }
  void makeDirectory(std::string_view path) override {
    ASSERT_TRUE(dir_.makeDirectory(path));
  }
  void putFile(std::string_view path, std::string_view bytes) override {
    ASSERT_TRUE(putWide(under(dir_, path), bytes));
  }
  std::optional<std::string> storedBytes(std::string_view path) override {
    return storedWide(under(dir_, path));
  }
  // Another process (hold_lock.exe beside this program) that takes the
  // lock; the end terminates it.
  std::unique_ptr<LockHolder> holdLock(std::string_view path,
                                       CatalogueKind kind) override {
    // Owns the process handle. TerminateProcess merely starts the end of the process, so the
    // destructor waits until it has exited before it closes the handle.
    struct Child final : LockHolder {
      HANDLE process = nullptr;
      ~Child() override {
        ::TerminateProcess(process, 1);
        ::WaitForSingleObject(process, INFINITE);
        ::CloseHandle(process);
      }
    };
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A result equal to the buffer size means that the path was cut off, so it is refused like a
    // failure.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::wstring program(self, length);
    // Keeps the directory with its final backslash, and the helper's name takes the place of this
    // program's.
    program.resize(program.find_last_of(L'\\') + 1);
    program += L"hold_lock.exe";
    // Both paths are quoted because they may hold blanks. The string is not const: CreateProcessW
    // may write into its command line.
    std::wstring line =
        L"\"" + program + L"\" " +
        (kind == CatalogueKind::kDirectory ? L"directory" : L"file") + L" \"" +
        under(dir_, path) + L"\"";
    // The child can use the pipe only through an inheritable handle. CreatePipe makes both ends
    // inheritable, so the read end is taken out again below and stays with this process.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    // This process gives up its own copy of the write end right after the start. Otherwise the
    // read below would wait forever on a child that died without reporting, since the pipe would
    // still have a writer.
    const bool ran =
        ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                         0, nullptr, nullptr, &startup, &started);
    ::CloseHandle(writeEnd);
    char taken = '0';
    DWORD got = 0;
    // Blocks until the child has written its one byte, '1' for a lock taken, or has gone. The
    // caller therefore gets a holder only once the lock is in place.
    if (ran) (void)::ReadFile(readEnd, &taken, 1, &got, nullptr);
    ::CloseHandle(readEnd);
    if (!ran) return nullptr;
    ::CloseHandle(started.hThread);
    // The process is handed to its owner before the answer is judged, so the early return for a
    // refused lock also terminates the child.
    auto child = std::make_unique<Child>();
    child->process = started.hProcess;
    if (got != 1 || taken != '1') return nullptr;
    return child;
  }

 private:
  // Declared before files_ and so destroyed after it: the directory outlives the file system
  // object that works in it.
  TempDir dir_;
  WindowsFileSystem files_;
};

std::unique_ptr<ContractHost> makeWindowsContractHost() {
  return std::make_unique<WindowsContractHost>();
}

INSTANTIATE_TEST_SUITE_P(Windows, FileSystemContract,
                         ::testing::Values(ContractHostFactory{
                             "Windows", &makeWindowsContractHost}),
                         contractHostName);

// Writes the words without a separator, since the marks already show where each ends: a literal
// "my log.txt" followed by a plain x gives "my log.txt"[x]. No words give an empty string.
std::string show(const std::vector<Argument>& words) {
  std::string out;
  for (const Argument& w : words) {
    out += w.literal ? "\"" + w.text + "\"" : "[" + w.text + "]";
  }
  return out;
}

TEST(WindowsCommandLine, ProgramNameIsSkippedAndTheRestSplitAsOnDos) {
  struct Case {
    const char* name;
    std::wstring_view commandLine;
    std::string_view want;  // [word] or "literal word"
  };
  // In the case of the backslash before a quote, the quote stands inside a word already begun, so
  // it stays a byte of that word and the blank after it still splits.
  const Case kCases[] = {
      {"program name only", L"mebra.exe", ""},
      {"quoted program name with blanks",
       L"\"C:\\Program Files\\mebra.exe\" a.log /c", "[a.log][/c]"},
      {"unquoted program name ends at a tab", L"C:\\bin\\mebra\t*.log",
       "[*.log]"},
      {"quoted word is literal and keeps blanks",
       L"mebra \"my log.txt\" \"*.log\" x", "\"my log.txt\"\"*.log\"[x]"},
      {"no escapes: a backslash before a quote is a byte", L"mebra a\\\" b",
       "[a\\\"][b]"},
      // "テスト.log" in code page 932.
      {"Japanese text becomes Shift-JIS", L"mebra \u30c6\u30b9\u30c8.log",
       "[\x83\x65\x83\x58\x83\x67.log]"},
      // "表" is 0x95 0x5C: its second byte is no separator of the words.
      {"second byte 0x5C stays in its character", L"mebra /O=\u8868",
       "[/O=\x95\x5c]"},
      {"a character code page 932 lacks becomes |", L"mebra caf\u00e9.log",
       "[caf|.log]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(commandTailWords(c.commandLine)), c.want);
  }
}

TEST(WindowsNames, DosNamesBecomeUtf16Paths) {
  struct Case {
    const char* name;
    DosName dosName;
    std::wstring_view want;
  };
  // The last case needs its literal in pieces, because a hex escape would swallow the A or B that
  // follows. 0xB1 becomes U+FF71, the pair 0xF0 0x40 becomes one underscore, and the lead byte
  // 0x83 with nothing after it in its part becomes another, while the "1" of the next part
  // survives.
  const Case kCases[] = {
      // SIG name "テスト" from the log.
      {"Shift-JIS part",
       {"OUT\\", "\x83\x65\x83\x58\x83\x67", "30.LST"},
       L"OUT\\\u30c6\u30b9\u30c830.LST"},
      // Host text "表\" from the command line: 0x95 0x5C, then the separator.
      {"host part from code page 932",
       {"\x95\x5c\\", "", "tirago.lst"},
       L"\u8868\\tirago.lst"},
      {"slashes become backslashes",
       {"C:/out/", "", "x.txt"},
       L"C:\\out\\x.txt"},
      // "ｱ" is half-width; 0xF0 0x40 is a user-defined character.
      {"half-width katakana and unconvertible characters",
       {"",
        "\xb1"
        "A\xf0\x40"
        "B\x83",
        "1.LST"},
       L"\uff71A_B_1.LST"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(widePathOf(c.dosName), c.want);
  }
}

// The byte 0x5C inside "表" must stay part of the character, while the slash after it turns into a
// backslash.
TEST(WindowsNames, DatabaseGetsItsPathInUtf8) {
  WindowsFileSystem files;
  std::string path;
  // Host text "表\" (0x95 0x5C, then the separator) and the SIG name "テスト".
  ASSERT_TRUE(files.resolveHostPath(
      {"\x95\x5c/", "\x83\x65\x83\x58\x83\x67", ".db"}, path));
  EXPECT_EQ(path, "表\\テスト.db");
  // A name whose three parts are empty has no path, and the call says so by returning false.
  EXPECT_FALSE(files.resolveHostPath({"", "", ""}, path));
}

TEST(WindowsNames, CommandLineTextReachesTheDatabaseInUtf8) {
  WindowsFileSystem files;
  std::string utf8;
  // "ログ.log" and "ツール" as the command line gives them, in code page 932.
  files.hostTextAsUtf8("\x83\x8d\x83\x4f.log", utf8);
  EXPECT_EQ(utf8, "ログ.log");
  // The same string is passed again on purpose: the result must replace the old contents, not
  // follow them. The 0x5B here is the second byte of "ー", not a bracket.
  files.hostTextAsUtf8("\x83\x63\x81\x5b\x83\x8b", utf8);
  EXPECT_EQ(utf8, "ツール");
}

class WindowsListing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    // A directory whose name fits *.log. The listings below must leave it out, as they want
    // ordinary files.
    ASSERT_TRUE(dir_.makeDirectory("d/sub.log"));
    for (const wchar_t* name :
         {L"b.log", L"A.LOG", L"hidden.log", L"system.log", L"notes.txt",
          L"\u30c6\u30b9\u30c8.log", L"caf\u00e9.log"}) {
      ASSERT_TRUE(putWide(under(dir_, "d") + L"\\" + name, ""));
    }
  }

  // Gives `name` in d\ the attribute; false when the file system does not
  // keep it.
  bool mark(const wchar_t* name, DWORD attribute) {
    const std::wstring path = under(dir_, "d") + L"\\" + name;
    // Reads the attribute back, because a file system may accept the call and still drop the
    // attribute.
    return ::SetFileAttributesW(path.c_str(), attribute) &&
           (::GetFileAttributesW(path.c_str()) & attribute) != 0;
  }

  TempDir dir_;
  WindowsFileSystem files_;
};

TEST_F(WindowsListing, WildcardsMatchOrdinaryFilesByTheirShiftJisNames) {
  if (!mark(L"hidden.log", FILE_ATTRIBUTE_HIDDEN) ||
      !mark(L"system.log", FILE_ATTRIBUTE_SYSTEM)) {
    GTEST_SKIP() << "the file system keeps no hidden or system attribute";
  }
  // The expected order is by byte: 'A' is 0x41, 'b' is 0x62 and the first byte of "テ" is 0x83. The
  // pattern is in capitals and still has to find b.log.
  const std::string d = dir_.path() + "\\d\\";
  // "café.log" has no spelling in code page 932 and is never matched;
  // "テスト.log" comes in Shift-JIS, after the ASCII names in byte order.
  const std::vector<std::string> want = {d + "A.LOG", d + "b.log",
                                         d + "\x83\x65\x83\x58\x83\x67.log"};
  EXPECT_EQ(expandWildcards({{d + "*.LOG"}}, files_), want);
  // A pattern without a match comes back unchanged as a word of its own.
  EXPECT_EQ(expandWildcards({{d + "*.zip"}}, files_),
            std::vector<std::string>{d + "*.zip"});
}

TEST_F(WindowsListing, DriveRelativeDirectoryPartIsListed) {
  // "X:*.log" lists the current directory of drive X, as MS-DOS does.
  ScopedCurrentDirectory inDir(dir_.path() + "\\d");
  ASSERT_TRUE(inDir.ok());
  // The drive letter and its colon, with no backslash after them, so the pattern is relative to
  // the current directory of that drive. The matches must keep this short prefix.
  const std::string drive = dir_.path().substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  const std::vector<std::string> matches =
      expandWildcards({{drive + "?.log"}}, files_);
  EXPECT_EQ(matches,
            (std::vector<std::string>{drive + "A.LOG", drive + "b.log"}));
}

TEST(WindowsFileSystem, NamesLongerThanMaxPathAreOpened) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string longDir = dir.path();
  std::wstring created = L"\\\\?\\" + fromUtf8(dir.path());
  for (char c : {'a', 'b', 'c'}) {
    const std::string component(100, c);
    longDir += "\\" + component;
    created += L"\\" + fromUtf8(component);
    ASSERT_TRUE(::CreateDirectoryW(created.c_str(), nullptr));
  }
  longDir += "\\";
  // Three components of 100 characters with their separators add 303 characters, more than
  // MAX_PATH (260) whatever the temporary directory is called.
  ASSERT_GT(longDir.size(), static_cast<std::size_t>(MAX_PATH));
  WindowsFileSystem files;
  const DosName name{longDir, "", "X.LST"};

  std::unique_ptr<OutputFile> out = files.openAppend(name);
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->write("abc", 3));
  ASSERT_TRUE(out->close());
  EXPECT_EQ(storedWide(created + L"\\X.LST"), "abc");
  EXPECT_TRUE(files.canRead(name));
  std::unique_ptr<InputFile> in = files.openRead(name);
  ASSERT_NE(in, nullptr);
  char buffer[8];
  std::size_t count = 0;
  EXPECT_EQ(in->read(buffer, sizeof buffer, &count), ReadStatus::kOk);
  EXPECT_EQ(std::string(buffer, count), "abc");
  // Closes the input, so that the removal further down does not meet a handle this test still
  // holds.
  in.reset();
  EXPECT_EQ(expandWildcards({{longDir + "*.lst"}}, files),
            std::vector<std::string>{longDir + "X.LST"});
  EXPECT_TRUE(files.remove(name));
  EXPECT_FALSE(files.canRead(name));
  // RemoveDirectoryW takes only empty directories, so the levels go from the inside out: each pass
  // removes the deepest one and cuts its name off the path.
  for (int level = 0; level < 3; ++level) {  // too long for TempDir's removal
    EXPECT_TRUE(::RemoveDirectoryW(created.c_str()));
    created.resize(created.find_last_of(L'\\'));
  }
}

// Standard output and the error stream into one pipe, read back whole.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    // The tests write and read on the same thread, so the pipe must hold a whole test's output
    // before the first read. With a small buffer a write would block for good; the largest test
    // here writes 20013 bytes.
    EXPECT_TRUE(::CreatePipe(&read_, &write_, nullptr, 1 << 20));
  }
  ~ConsoleCapture() {
    if (write_ != nullptr) ::CloseHandle(write_);
    ::CloseHandle(read_);
  }
  HANDLE handle() const { return write_; }
  // REQUIRES: every console writing to the pipe is gone.
  std::string bytes() {
    ::CloseHandle(write_);
    // Tells the destructor that this end is closed already. The read loop ends because a pipe
    // without a writer reports a failure once it is empty.
    write_ = nullptr;
    std::string all;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      all.append(buffer, got);
    }
    return all;
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

TEST(WindowsConsole, WritesShiftJisOrConvertsEachWriteForTheCodePage) {
  // "テ", "ｱ" (half-width), and a first byte cut off at the end of the
  // write; the colour reset in the next write must come through whole.
  const std::string_view text = "\x83\x65\xb1\x83";
  struct Case {
    const char* name;
    unsigned codePage;
    std::string_view want;
  };
  // The cut byte 0x83 must not join the escape character of the next write. It ends its own write
  // as U+FFFD in UTF-8, or as the third question mark in code page 437, after those for "テ" and
  // "ｱ".
  const Case kCases[] = {
      {"code page 932: bytes as they are", 932,
       "\x83\x65\xb1\x83\x1b[0m\x83\x65\xb1\x83\x1b[0m"},
      {"UTF-8: a cut character is U+FFFD", 65001,
       "\xe3\x83\x86\xef\xbd\xb1\xef\xbf\xbd\x1b[0m"
       "\xe3\x83\x86\xef\xbd\xb1\xef\xbf\xbd\x1b[0m"},
      {"a code page without Japanese", 437, "???\x1b[0m???\x1b[0m"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture pipe;
    {
      // The inner block destroys the console before bytes() closes the write end and reads.
      WindowsConsole console(pipe.handle(), pipe.handle(), c.codePage);
      console.writeSjis(ConsoleStream::kOut, text);
      console.writeSjis(ConsoleStream::kOut, "\x1b[0m");
      console.writeHost(ConsoleStream::kOut, text);  // host text is Shift-JIS
      console.writeSjis(ConsoleStream::kOut, "\x1b[0m");
    }
    EXPECT_EQ(pipe.bytes(), c.want);
  }
}

TEST(WindowsConsole, ErrorStreamComesAfterWhatWentToStandardOutput) {
  ConsoleCapture pipe;
  {
    WindowsConsole console(pipe.handle(), pipe.handle(), 932);
    console.writeSjis(ConsoleStream::kOut, "banner\n");
    console.writeSjis(ConsoleStream::kErr, "error\n");
    // A long run after the error message, so that the order is checked for a large write too and
    // not just for short lines.
    console.writeSjis(ConsoleStream::kOut, std::string(20000, 'o'));
  }
  EXPECT_EQ(pipe.bytes(), "banner\nerror\n" + std::string(20000, 'o'));
}

// The break flag belongs to the process, not to the fixture. Clearing it on both sides keeps a
// break from an earlier test out, and one from here away from later tests.
class WindowsBreak : public ::testing::Test {
 protected:
  void SetUp() override { clearBreak(); }
  void TearDown() override { clearBreak(); }
};

TEST_F(WindowsBreak, CtrlCAndCtrlBreakRequestTheBreak) {
  // Closing the window is not a break: the handler declines the event and leaves the flag alone.
  EXPECT_FALSE(handleConsoleEvent(CTRL_CLOSE_EVENT));
  EXPECT_FALSE(breakRequested());
  EXPECT_TRUE(handleConsoleEvent(CTRL_C_EVENT));
  EXPECT_TRUE(breakRequested());
  // Without this the flag left by Ctrl+C would hide a Ctrl+Break that sets nothing.
  clearBreak();
  EXPECT_TRUE(handleConsoleEvent(CTRL_BREAK_EVENT));
  EXPECT_TRUE(breakRequested());
}

TEST_F(WindowsBreak, ReadThatWaitsOnAPipeIsInterrupted) {
  // The process id keeps test programs that run at the same time from meeting on one pipe name.
  const std::string pipeName =
      "\\\\.\\pipe\\mebra-test-" + std::to_string(::GetCurrentProcessId());
  const HANDLE server =
      ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND,
                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  WindowsFileSystem files;
  std::unique_ptr<InputFile> log = files.openRead(DosName{pipeName, "", ""});
  ASSERT_NE(log, nullptr);

  std::atomic<bool> done{false};
  ReadStatus status = ReadStatus::kOk;
  // Starts at a value the read cannot leave by chance, so the final check for 0 proves that an
  // interrupted read sets the count.
  std::size_t count = 99;
  // status and count are plain variables written by this thread; the main thread looks at them
  // only after the join. done is atomic because the loop below polls it meanwhile.
  std::thread reader([&] {
    ASSERT_TRUE(installBreakHandler());
    char buffer[16];
    status = log->read(buffer, sizeof buffer, &count);
    done = true;
  });
  // The break may come before the read starts to wait: it is sent again
  // until the reader has returned.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    (void)handleConsoleEvent(CTRL_C_EVENT);
  }
  if (!done) {  // give the reader something so that it ends
    DWORD written = 0;
    ::WriteFile(server, "x", 1, &written, nullptr);
  }
  reader.join();
  ::CloseHandle(server);
  EXPECT_TRUE(done);
  // A read that ended through the spare byte also sets done, so it is the status that tells an
  // interrupted read from one that got data.
  EXPECT_EQ(status, ReadStatus::kInterrupted);
  EXPECT_EQ(count, 0u);
}

TEST(WindowsFileSystem, PipeWhoseWriterClosedEndsTheLog) {
  const std::string pipeName =
      "\\\\.\\pipe\\mebra-test-end-" + std::to_string(::GetCurrentProcessId());
  const HANDLE server =
      ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND,
                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  WindowsFileSystem files;
  std::unique_ptr<InputFile> log = files.openRead(DosName{pipeName, "", ""});
  ASSERT_NE(log, nullptr);
  DWORD written = 0;
  // Two bytes fit into the pipe's buffer, so the write returns although nobody is reading yet.
  ASSERT_TRUE(::WriteFile(server, "ab", 2, &written, nullptr));
  ::CloseHandle(server);
  char buffer[16];
  std::size_t count = 0;
  // Bytes written before the close are still delivered. The end is reported by the next read, not
  // by this one.
  EXPECT_EQ(log->read(buffer, sizeof buffer, &count), ReadStatus::kOk);
  EXPECT_EQ(std::string(buffer, count), "ab");
  EXPECT_EQ(log->read(buffer, sizeof buffer, &count), ReadStatus::kEnd);
}

}  // namespace
}  // namespace mebra
