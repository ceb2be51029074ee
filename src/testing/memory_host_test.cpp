/*
 * Runs the shared file system contract against the memory host, then checks what that host adds:
 * its fault switches and the console's records. An adapter gives the contract tests their way of
 * making directories, storing files and inspecting them. The fault tests start from a directory
 * "out" and a ten-byte "in.log", set a switch, and compare the results of calls and, for outputs,
 * the bytes stored.
 */
#include "testing/memory_host.h"

#include <gtest/gtest.h>

#include "platform/break_flag.h"
#include "platform/text_writer.h"
#include "testing/file_system_contract.h"

namespace mebra {
namespace {

class MemoryContractHost final : public ContractHost {
 public:
  FileSystem& files() override { return files_; }
  std::string root() const override { return ""; }
  void makeDirectory(std::string_view path) override {
    files_.addDirectory(path);
  }
  void putFile(std::string_view path, std::string_view bytes) override {
    files_.addFile(path, bytes);
  }
  std::optional<std::string> storedBytes(std::string_view path) override {
    // fileBytes() ignores letter case, so the exact path is looked for first; a file stored under
    // another spelling counts as absent.
    for (const std::string& stored : files_.filePaths()) {
      if (stored == path) return files_.fileBytes(path);
    }
    return std::nullopt;
  }
  // Another run of the same memory host.
  std::unique_ptr<LockHolder> holdLock(std::string_view path,
                                       CatalogueKind kind) override {
    struct Holder final : LockHolder {
      std::unique_ptr<CatalogueLock> lock;
    };
    auto holder = std::make_unique<Holder>();
    holder->lock = files_.holdLock(path, kind);
    if (holder->lock == nullptr) return nullptr;
    return holder;
  }

 private:
  MemoryFileSystem files_;
};

std::unique_ptr<ContractHost> makeMemoryContractHost() {
  return std::make_unique<MemoryContractHost>();
}

INSTANTIATE_TEST_SUITE_P(Memory, FileSystemContract,
                         ::testing::Values(ContractHostFactory{
                             "Memory", &makeMemoryContractHost}),
                         contractHostName);

// The fault switches, as the tests of the run use them.
class MemoryHostFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    // The break flag is outside files_, so one left by an earlier test would still be set here.
    clearBreak();
    files_.addDirectory("out");
    files_.addFile("in.log", "0123456789");
  }
  void TearDown() override { clearBreak(); }

  static DosName name(std::string_view dosName) {
    return DosName{dosName, {}, {}};
  }
  // What the reads give up to the first that is not kOk.
  std::pair<std::string, ReadStatus> readAll(std::string_view dosName) {
    std::unique_ptr<InputFile> file = files_.openRead(name(dosName));
    EXPECT_NE(file, nullptr);
    std::string bytes;
    // The expectation above does not stop the function, so a null file needs its own way out.
    if (!file) return {bytes, ReadStatus::kError};
    // Smaller than the ten-byte log, so reading it takes several calls.
    char buffer[4];
    std::size_t count = 0;
    ReadStatus status;
    while ((status = file->read(buffer, sizeof buffer, &count)) ==
           ReadStatus::kOk) {
      bytes.append(buffer, count);
    }
    return {bytes, status};
  }

  MemoryFileSystem files_;
};

TEST_F(MemoryHostFaults, OpenFailsForTheNamedFileInAnyCase) {
  // No "out/a.lst" exists yet; the switch works on names alone.
  files_.failOpen("OUT\\A.LST");
  EXPECT_EQ(files_.openAppend(name("out\\a.lst")), nullptr);
  EXPECT_NE(files_.openAppend(name("out\\b.lst")), nullptr);
  files_.failOpen("IN.LOG");
  EXPECT_EQ(files_.openRead(name("in.log")), nullptr);
  EXPECT_FALSE(files_.canRead(name("in.log")));
}

TEST_F(MemoryHostFaults, ReadFaultDeliversTheBytesBeforeIt) {
  files_.failReadAt("in.log", 6);
  // The reads give "0123", then "45" cut short at 6, then the error.
  EXPECT_EQ(readAll("in.log"),
            std::make_pair(std::string("012345"), ReadStatus::kError));
  EXPECT_FALSE(breakRequested());
}

TEST_F(MemoryHostFaults, BreakAtReadRequestsTheBreak) {
  files_.breakAtRead("in.log", 3);
  // The first read is cut to 3 bytes; the second starts at the fault and requests the break.
  EXPECT_EQ(readAll("in.log"),
            std::make_pair(std::string("012"), ReadStatus::kInterrupted));
  EXPECT_TRUE(breakRequested());
}

TEST_F(MemoryHostFaults, WriteAndCloseFaults) {
  files_.failWrite("OUT\\W.LST");
  files_.failClose("OUT\\C.LST");
  TextWriter w;
  w.open(files_.openAppend(name("OUT\\W.LST")));
  // The writer buffers, so the fault shows first at close(). The file is there but empty, because
  // opening made it.
  EXPECT_TRUE(w.write("kept in the buffer\n"));
  EXPECT_FALSE(w.close());
  EXPECT_EQ(files_.fileBytes("OUT\\W.LST"), "");

  TextWriter c;
  c.open(files_.openAppend(name("OUT\\C.LST")));
  EXPECT_TRUE(c.write("x\n"));
  EXPECT_FALSE(c.close());
  EXPECT_EQ(files_.fileBytes("OUT\\C.LST"), "x\r\n");
  // Failed closes still give up their files.
  EXPECT_EQ(files_.openFiles(), 0);
}

TEST_F(MemoryHostFaults, DiskFullStoresWhatFitsOverAllFiles) {
  files_.diskFullAfter(5);
  std::unique_ptr<OutputFile> a = files_.openAppend(name("OUT\\A"));
  std::unique_ptr<OutputFile> b = files_.openAppend(name("OUT\\B"));
  EXPECT_TRUE(a->write("abc", 3));
  // 3 of the 5 bytes are used, so 2 of these 4 are stored and none is left for the next write.
  EXPECT_FALSE(b->write("defg", 4));
  EXPECT_FALSE(a->write("h", 1));
  EXPECT_EQ(files_.fileBytes("OUT\\A"), "abc");
  EXPECT_EQ(files_.fileBytes("OUT\\B"), "de");
  EXPECT_EQ(files_.openFiles(), 2);
}

TEST(MemoryConsole, KeepsTheStreamsApart) {
  MemoryConsole console;
  console.writeSjis(ConsoleStream::kOut, "\x82\xa0");  // "あ"
  console.writeHost(ConsoleStream::kErr, "a.log");
  console.writeSjis(ConsoleStream::kOut, "\n");
  EXPECT_EQ(console.out(), "\x82\xa0\n");
  EXPECT_EQ(console.err(), "a.log");
  // Text from writeSjis() reaches its stream but not this list.
  EXPECT_EQ(console.hostTexts(), std::vector<std::string>{"a.log"});
}

}  // namespace
}  // namespace mebra
