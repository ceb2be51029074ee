/*
 * Tests the POSIX host against real files, devices, signals and processes. The shared file system
 * contract runs through an adapter that gives it a temporary directory and, for lock tests, a
 * forked process as the rival holder. The tests after it cover what is particular to the platform:
 * name lookup from the current directory, device errors, symbolic links, interrupted reads,
 * console conversion and the locale. Signal handlers, the break flag, the environment and the
 * locale belong to the whole process, so tests that change them put them back.
 */
#include "platform/posix_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/arguments.h"
#include "platform/break_flag.h"
#include "platform/text_writer.h"
#include "testing/file_system_contract.h"
#include "testing/temp_dir.h"

namespace mebra {
namespace {

class PosixContractHost final : public ContractHost {
 public:
  FileSystem& files() override { return files_; }
  std::string root() const override { return dir_.path() + "/"; }
  void makeDirectory(std::string_view path) override {
    ASSERT_TRUE(dir_.makeDirectory(path));
  }
  void putFile(std::string_view path, std::string_view bytes) override {
    ASSERT_TRUE(dir_.writeFile(path, bytes));
  }
  // Only a file of exactly this spelling: the parent must list the name.
  std::optional<std::string> storedBytes(std::string_view path) override {
    // Comparing names from the listing, rather than opening the path, keeps a file system that
    // ignores case from passing "x.lst" off as "X.LST". If the parent cannot be opened, the error
    // code overload yields an empty range and the result is nullopt.
    const std::filesystem::path full = dir_.pathOf(path);
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(full.parent_path(), error)) {
      if (entry.path().filename() == full.filename()) {
        return dir_.readFile(path);
      }
    }
    return std::nullopt;
  }
  // A child process that takes the lock and waits; the end kills it.
  std::unique_ptr<LockHolder> holdLock(std::string_view path,
                                       CatalogueKind kind) override {
    struct Child final : LockHolder {
      pid_t pid = -1;
      ~Child() override {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
      }
    };
    const std::string root = this->root();
    // The child sends one byte through this pipe once it has tried the lock, so the parent does
    // not go on before the outcome is known.
    int ready[2];
    if (::pipe(ready) != 0) return nullptr;
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Opened after the fork, so the lock's descriptor is the child's own. A flock taken on a
      // descriptor inherited from the parent would be shared with it and would not conflict.
      PosixFileSystem files;
      auto lock = files.catalogueLock(DosName{root, {}, path}, kind);
      const char taken =
          lock != nullptr && lock->tryTake() == LockStatus::kTaken ? '1' : '0';
      (void)!::write(ready[1], &taken, 1);
      // Staying here keeps the lock object alive and keeps the child from running on into the test
      // program; only a signal ends it, and the kernel then drops the lock.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char taken = '0';
    // The parent has closed its own write end by now, so a child that dies before reporting gives
    // end of file (0 bytes) instead of a read that waits for ever.
    const bool told = pid > 0 && ::read(ready[0], &taken, 1) == 1;
    ::close(ready[0]);
    // This must come before a Child exists: with pid -1 its destructor would call kill(-1,
    // SIGKILL), which reaches every process the user may signal.
    if (pid < 0) return nullptr;
    auto child = std::make_unique<Child>();
    child->pid = pid;
    // Returning here destroys the Child, which kills and reaps the process that failed to get the
    // lock.
    if (!told || taken != '1') return nullptr;
    return child;
  }

 private:
  // Declared before files_, so the directory outlives the file system that works in it.
  TempDir dir_;
  PosixFileSystem files_;
};

std::unique_ptr<ContractHost> makePosixContractHost() {
  return std::make_unique<PosixContractHost>();
}

INSTANTIATE_TEST_SUITE_P(Posix, FileSystemContract,
                         ::testing::Values(ContractHostFactory{
                             "Posix", &makePosixContractHost}),
                         contractHostName);

DosName hostName(const std::string& path) { return DosName{path, {}, {}}; }

TEST(PosixFileSystem, RelativeNamesStartAtTheCurrentDirectory) {
  TempDir dir;
  ASSERT_TRUE(dir.makeDirectory("out"));
  ScopedCurrentDirectory inDir(dir.path());
  ASSERT_TRUE(inDir.ok());
  PosixFileSystem files;
  // The existing directory "out" is found for "OUT\", while the new file keeps the spelling it was
  // asked for: the result is out/X.LST.
  std::unique_ptr<OutputFile> file = files.openAppend({"OUT\\", "", "X.LST"});
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->write("a", 1));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(dir.readFile("out/X.LST"), "a");
  EXPECT_TRUE(files.canRead(hostName("./Out/x.lst")));
  EXPECT_TRUE(files.canRead(hostName("out/../OUT/X.lst")));
}

TEST(PosixFileSystem, ReadErrorIsNotTheEnd) {
  // Reading a process's memory at address 0 fails with EIO.
  PosixFileSystem files;
  std::unique_ptr<InputFile> file = files.openRead(hostName("/proc/self/mem"));
  if (!file) GTEST_SKIP() << "no /proc/self/mem";
  char buffer[16];
  // Starts at a value the read cannot leave by chance, so the check below proves that a failed
  // read sets the count to 0.
  std::size_t count = 99;
  EXPECT_EQ(file->read(buffer, sizeof buffer, &count), ReadStatus::kError);
  EXPECT_EQ(count, 0u);
}

TEST(PosixFileSystem, FullDiskShowsAtFlushAndClose) {
  PosixFileSystem files;
  std::unique_ptr<OutputFile> raw = files.openAppend(hostName("/dev/full"));
  if (!raw) GTEST_SKIP() << "no /dev/full";
  // The raw file passes the write straight on, so the full device shows here and close() has
  // nothing left to fail on. The TextWriter below buffers, so its error appears only at flush(),
  // and close() still reports it.
  EXPECT_FALSE(raw->write("x", 1));
  EXPECT_TRUE(raw->close());

  TextWriter writer;
  writer.open(files.openAppend(hostName("/dev/full")));
  ASSERT_TRUE(writer.isOpen());
  EXPECT_TRUE(writer.write("line\n"));  // still in the buffer
  EXPECT_FALSE(writer.flush());
  EXPECT_FALSE(writer.close());
}

// Held output goes out in one call of many pieces; a board's file tells
// its size, made by the open or found, so that writes can end on its pages.
TEST(PosixFileSystem, PiecesGoOutInOrderAndBoardFilesTellTheirSize) {
  TempDir dir;
  ScopedCurrentDirectory inDir(dir.path());
  ASSERT_TRUE(inDir.ok());
  ASSERT_TRUE(dir.writeFile("OLD.LST", "12345"));
  PosixFileSystem files;
  struct Case {
    const char* name;
    bool existed;
    std::uint64_t size;
  };
  for (const Case& c : {Case{"OLD.LST", true, 5}, Case{"NEW.LST", false, 0}}) {
    SCOPED_TRACE(c.name);
    // Preset to the opposite of the expected answer, so the call has to set it in both cases.
    bool couldRead = !c.existed;
    auto file = files.openAppendAndTest({"", "", c.name}, &couldRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(couldRead, c.existed);
    std::uint64_t size = 99;
    EXPECT_TRUE(file->sizeAtOpen(&size));
    EXPECT_EQ(size, c.size);
    // The empty piece in the middle must neither end the output nor count as a failure: OLD.LST
    // becomes "12345" + "ab" + "cde".
    const OutputFile::Piece pieces[] = {{"ab", 2}, {"", 0}, {"cde", 3}};
    EXPECT_TRUE(file->writePieces(pieces, 3));
    EXPECT_TRUE(file->close());
    EXPECT_EQ(dir.readFile(c.name),
              (c.existed ? "12345" : "") + std::string("abcde"));
  }
  auto full = files.openAppend(hostName("/dev/full"));
  if (!full) GTEST_SKIP() << "no /dev/full";
  const OutputFile::Piece piece{"x", 1};
  EXPECT_FALSE(full->writePieces(&piece, 1));
}

TEST(PosixFileSystem, LinksCountAsWhatTheyPointTo) {
  TempDir dir;
  ASSERT_TRUE(dir.writeFile("a.log", ""));
  ASSERT_TRUE(dir.makeDirectory("sub.log"));
  ASSERT_EQ(::symlink("a.log", dir.pathOf("l.log").c_str()), 0);
  ASSERT_EQ(::symlink("sub.log", dir.pathOf("d.log").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.pathOf("x.log").c_str()), 0);
  ASSERT_TRUE(dir.writeFile(".h.log", ""));
  ASSERT_TRUE(dir.writeFile("B.LOG", ""));
  ASSERT_TRUE(dir.writeFile("c.txt", ""));
  PosixFileSystem files;

  const std::string prefix = dir.path() + "/";
  // The link to a file counts; the directory, the link to it, the dangling link and the dot file
  // do not. B.LOG matches in spite of its case and comes first because 'B' (0x42) sorts before 'a'
  // (0x61). A pattern without a match, as below, stays as typed.
  EXPECT_EQ(expandWildcards({{prefix + "*.log"}}, files),
            (std::vector<std::string>{prefix + "B.LOG", prefix + "a.log",
                                      prefix + "l.log"}));
  EXPECT_EQ(expandWildcards({{prefix + "*.zip"}}, files),
            std::vector<std::string>{prefix + "*.zip"});
}

// Puts the handlers of SIGINT, SIGTERM and SIGUSR1 back after a test.
class SavedSignals {
 public:
  SavedSignals() {
    for (std::size_t i = 0; i < kCount; ++i) {
      ::sigaction(kSignals[i], nullptr, &saved_[i]);
    }
  }
  ~SavedSignals() {
    for (std::size_t i = 0; i < kCount; ++i) {
      ::sigaction(kSignals[i], &saved_[i], nullptr);
    }
    // The break flag outlives the test too; left set, it would interrupt reads in later ones.
    clearBreak();
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGUSR1};
  static constexpr std::size_t kCount = std::size(kSignals);
  struct sigaction saved_[kCount];
};

TEST(BreakHandler, SignalsRequestTheBreakWithoutRestartingCalls) {
  SavedSignals saved;
  ASSERT_TRUE(installBreakHandler());
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    clearBreak();
    struct sigaction action;
    ASSERT_EQ(::sigaction(signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_flags & SA_RESTART, 0);
    // raise() returns only after the handler has run, so the flag can be checked at once.
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(breakRequested());
  }
}

// A read from a FIFO that waits for data until the test lets it go on.
class WaitingRead : public ::testing::Test {
 protected:
  void SetUp() override {
    clearBreak();
    fifo_ = dir_.pathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    reader_ = std::thread([this] {
      std::unique_ptr<InputFile> file = files_.openRead(hostName(fifo_));
      if (file) status_ = file->read(buffer_, sizeof buffer_, &count_);
      done_ = true;
    });
    writer_ = ::open(fifo_.c_str(), O_WRONLY);  // meets the reader's open
    ASSERT_GE(writer_, 0);
  }
  void TearDown() override {
    // Closing the only writer gives a read that still waits its end of file, so the join can
    // finish even when a test stopped early.
    if (writer_ >= 0) ::close(writer_);
    if (reader_.joinable()) reader_.join();
  }
  // Sends `signal` to the reader until it returns, at most for a while.
  void signalUntilDone(int signal) {
    // One signal is not enough: if it lands before the reader has entered the system call, it
    // interrupts nothing. 500 rounds of 10 ms make about 5 seconds.
    for (int i = 0; i < 500 && !done_; ++i) {
      ::pthread_kill(reader_.native_handle(), signal);
      ::usleep(10 * 1000);
    }
    reader_.join();
  }

  TempDir dir_;
  PosixFileSystem files_;
  std::string fifo_;
  std::thread reader_;
  int writer_ = -1;
  // Atomic because it is polled while the reader runs. The plain fields below are written by the
  // reader and may be looked at only after join().
  std::atomic<bool> done_{false};
  ReadStatus status_ = ReadStatus::kOk;
  char buffer_[16] = {};
  std::size_t count_ = 99;
};

TEST_F(WaitingRead, BreakEndsTheWait) {
  SavedSignals saved;
  ASSERT_TRUE(installBreakHandler());
  signalUntilDone(SIGINT);
  EXPECT_EQ(status_, ReadStatus::kInterrupted);
  EXPECT_EQ(count_, 0u);
  EXPECT_TRUE(breakRequested());
}

// Global because a signal handler must be a plain function, so the lambda that counts here can
// capture nothing.
std::atomic<int> gSignalsSeen{0};

TEST_F(WaitingRead, OtherSignalsAreWaitedThrough) {
  SavedSignals saved;
  struct sigaction action = {};
  action.sa_handler = [](int) { ++gSignalsSeen; };
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, nullptr), 0);  // no SA_RESTART
  gSignalsSeen = 0;
  for (int i = 0; i < 5; ++i) {
    ::usleep(20 * 1000);
    ::pthread_kill(reader_.native_handle(), SIGUSR1);
  }
  // Sent only after the signals, so the read gets its 4 bytes only if it went back to waiting
  // after each interruption.
  ASSERT_EQ(::write(writer_, "data", 4), 4);
  reader_.join();
  EXPECT_GT(gSignalsSeen, 0);
  EXPECT_EQ(status_, ReadStatus::kOk);
  EXPECT_EQ(std::string(buffer_, count_), "data");
}

// A console writing into a file, read back after flush().
class ConsoleCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_APPEND lets a test truncate the file and go on: the next write starts at offset 0, not at
    // the old position behind a gap of zero bytes.
    fd_ = ::open(dir_.pathOf("screen").c_str(), O_WRONLY | O_APPEND | O_CREAT,
                 0600);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { ::close(fd_); }
  std::string screen() { return dir_.readFile("screen").value_or("?"); }

  TempDir dir_;
  int fd_ = -1;
};

TEST_F(ConsoleCapture, ConvertingConsoleWritesUtf8) {
  struct Case {
    const char* name;
    std::string_view sjis;
    std::string_view want;
  };
  // 0x82 opens a two-byte character, but ESC cannot finish one, so only 0x82 becomes U+FFFD and
  // the colour reset survives whole. The literals are split before "a" because a hex escape would
  // swallow it as another digit.
  const Case kCases[] = {
      {"ASCII", "abc\n", "abc\n"},
      {"two-byte", "\x83\x65\x83\x58\x83\x67",  // "テスト"
       "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"},
      {"half-width", "\xb1", "\xef\xbd\xb1"},  // "ｱ"
      {"cut first byte before the colour reset", "\x82\x1b[0m",
       "\xef\xbf\xbd\x1b[0m"},
      {"first byte at the end", "A\x82", "A\xef\xbf\xbd"},
      {"bytes that start no character",
       "\x80\xa0"
       "a",
       "\xef\xbf\xbd\xef\xbf\xbd"
       "a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::ftruncate(fd_, 0), 0);
    PosixConsole console(true, fd_, fd_);
    ASSERT_TRUE(console.converts());
    console.writeSjis(ConsoleStream::kOut, c.sjis);
    console.flush();
    EXPECT_EQ(screen(), c.want);
  }
}

TEST_F(ConsoleCapture, EachWriteIsConvertedOnItsOwn) {
  PosixConsole console(true, fd_, fd_);
  // Nothing is carried over between calls: the halves give two U+FFFD, while the same two bytes in
  // one call give one character.
  console.writeSjis(ConsoleStream::kOut, "\x82");
  console.writeSjis(ConsoleStream::kOut, "\xa0");  // "あ" split in two
  console.writeSjis(ConsoleStream::kErr, "\x82\xa0");
  console.flush();
  EXPECT_EQ(screen(), "\xef\xbf\xbd\xef\xbf\xbd\xe3\x81\x82");
}

TEST_F(ConsoleCapture, HostTextAndPlainConsoleAreNotConverted) {
  {
    // The inner scopes matter: each destructor flushes, so the first console's text is in the file
    // before the second writes and before the check reads it.
    PosixConsole converting(true, fd_, fd_);
    converting.writeHost(ConsoleStream::kOut, "\xc3\xa9.log");  // "é.log"
    converting.writeHost(ConsoleStream::kErr, "\xc3\xa9");
  }
  {
    PosixConsole plain(false, fd_, fd_);
    EXPECT_FALSE(plain.converts());
    plain.writeSjis(ConsoleStream::kOut, "\x82\xa0\x82");
  }
  EXPECT_EQ(screen(), "\xc3\xa9.log\xc3\xa9\x82\xa0\x82");
}

TEST_F(ConsoleCapture, ErrorStreamComesAfterWhatWasWrittenBefore) {
  PosixConsole console(false, fd_, fd_);
  console.writeSjis(ConsoleStream::kOut, "1");
  EXPECT_EQ(screen(), "");  // standard output is buffered
  console.writeSjis(ConsoleStream::kErr, "2");
  EXPECT_EQ(screen(), "12");  // the error stream is not
  console.writeSjis(ConsoleStream::kOut, "3");
  console.flush();
  EXPECT_EQ(screen(), "123");
}

TEST_F(ConsoleCapture, LongTextPassesThroughTheBuffer) {
  std::string sjis;
  std::string utf8;
  // Each call passes 15,000 bytes that become 20,000. A two-byte character cut at a buffer
  // boundary would show up as U+FFFD in the comparison.
  for (int i = 0; i < 5000; ++i) {
    sjis +=
        "\x83\x65"
        "a";  // "テ" "a"
    utf8 +=
        "\xe3\x83\x86"
        "a";
  }
  {
    PosixConsole console(true, fd_, fd_);
    console.writeSjis(ConsoleStream::kOut, sjis);
    console.writeSjis(ConsoleStream::kOut, sjis);
  }  // the destructor flushes
  EXPECT_EQ(screen(), utf8 + utf8);
}

TEST(LocaleUsesUtf8, FollowsTheEnvironment) {
  const char* old = std::getenv("LC_ALL");
  // Copied because setenv() may invalidate what getenv() returned; afterwards `old` serves only to
  // tell whether the variable was set.
  const std::string saved = old ? old : "";
  ::setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(localeUsesUtf8());
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // setlocale() gives null where the system lacks this locale, and then the UTF-8 answer cannot be
  // tested.
  const bool haveUtf8 = std::setlocale(LC_CTYPE, "") != nullptr;
  if (haveUtf8) {
    EXPECT_TRUE(localeUsesUtf8());
  }
  if (old) {
    ::setenv("LC_ALL", saved.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  std::setlocale(LC_CTYPE, "C");
  // Comes last because GTEST_SKIP returns from the test, and the environment and locale must be
  // restored first.
  if (!haveUtf8) GTEST_SKIP() << "no C.UTF-8 locale";
}

}  // namespace
}  // namespace mebra
