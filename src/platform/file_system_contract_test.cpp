#include "testing/file_system_contract.h"

#include <map>
#include <set>
#include <string>

#include "platform/text_writer.h"

namespace mebra {

void FileSystemContract::SetUp() {
  host_ = GetParam().make();
  root_ = host_->root();
}

bool FileSystemContract::append(std::string_view path, std::string_view bytes) {
  std::unique_ptr<OutputFile> file = files().openAppend(name(path));
  if (!file) return false;
  const bool written = file->write(bytes.data(), bytes.size());
  return file->close() && written;
}

std::optional<std::string> FileSystemContract::readAll(std::string_view path) {
  std::unique_ptr<InputFile> file = files().openRead(name(path));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[7];  // small, so that a file takes several reads
  std::size_t count = 0;
  ReadStatus status;
  while ((status = file->read(buffer, sizeof buffer, &count)) ==
         ReadStatus::kOk) {
    bytes.append(buffer, count);
  }
  EXPECT_EQ(status, ReadStatus::kEnd);
  EXPECT_EQ(count, 0u);
  return bytes;
}

namespace {

std::string readSome(InputFile& file, std::size_t capacity,
                     ReadStatus want = ReadStatus::kOk) {
  char buffer[64];
  std::size_t count = 99;
  EXPECT_EQ(file.read(buffer, capacity, &count), want);
  return std::string(buffer, count);
}

TEST_P(FileSystemContract, AppendingKeepsWhatTheFileHeld) {
  host_->putFile("a.txt", "old\r\n");
  ASSERT_TRUE(append("a.txt", "new"));
  ASSERT_TRUE(append("a.txt", "er"));
  EXPECT_EQ(host_->storedBytes("a.txt"), "old\r\nnewer");

  ASSERT_TRUE(append("fresh.txt", ""));
  EXPECT_EQ(host_->storedBytes("fresh.txt"), "");
}

TEST_P(FileSystemContract, TextWriterStoresCrLf) {
  TextWriter writer;
  writer.open(files().openAppend(name("t.lst")));
  ASSERT_TRUE(writer.isOpen());
  EXPECT_TRUE(writer.write("one\ntwo\n\n"));
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(host_->storedBytes("t.lst"), "one\r\ntwo\r\n\r\n");
}

TEST_P(FileSystemContract, ReadsFromPositionsThatAreSetAgain) {
  host_->putFile("log", "0123456789");
  std::unique_ptr<InputFile> file = files().openRead(name("log"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readSome(*file, 4), "0123");
  EXPECT_EQ(readSome(*file, 64), "456789");
  EXPECT_EQ(readSome(*file, 64, ReadStatus::kEnd), "");
  ASSERT_TRUE(file->seek(3));  // after the end, too
  EXPECT_EQ(readSome(*file, 2), "34");
  ASSERT_TRUE(file->seek(10));
  EXPECT_EQ(readSome(*file, 64, ReadStatus::kEnd), "");
  ASSERT_TRUE(file->seek(0));
  EXPECT_EQ(readSome(*file, 64), "0123456789");
}

// What an output held is read back from its end in the open that appends
// to it; the bytes appended after it still go to the end.
TEST_P(FileSystemContract, OutputEndIsReadBackInTheOpenThatAppends) {
  host_->putFile("old.txt", "0123456789");
  const auto readBack = [](OutputFile& file, std::uint64_t skip,
                           std::size_t capacity,
                           ReadStatus want = ReadStatus::kOk) {
    char buffer[16];
    std::size_t count = 99;
    EXPECT_EQ(file.readBack(skip, buffer, capacity, &count), want);
    return std::string(buffer, count);
  };
  std::unique_ptr<OutputFile> file =
      files().openAppendReadingBack(name("OLD.TXT"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readBack(*file, 0, 1), "9");
  EXPECT_EQ(readBack(*file, 1, 3), "678");
  EXPECT_EQ(readBack(*file, 8, 5), "01");
  EXPECT_EQ(readBack(*file, 10, 5, ReadStatus::kEnd), "");
  EXPECT_TRUE(file->write("+", 1));
  EXPECT_EQ(readBack(*file, 0, 1), "9");  // as it was at the open
  EXPECT_TRUE(file->close());
  EXPECT_EQ(host_->storedBytes("old.txt"), "0123456789+");

  // A new file holds nothing to read back; it is created all the same.
  file = files().openAppendReadingBack(name("new.txt"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readBack(*file, 0, 1, ReadStatus::kEnd), "");
  EXPECT_TRUE(file->close());
  EXPECT_EQ(host_->storedBytes("new.txt"), "");

  // A plain append open does not read.
  file = files().openAppend(name("old.txt"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readBack(*file, 0, 1, ReadStatus::kError), "");
  EXPECT_TRUE(file->close());

  host_->makeDirectory("dir");
  EXPECT_EQ(files().openAppendReadingBack(name("dir")), nullptr);
  EXPECT_EQ(files().openAppendReadingBack(name("none\\x.txt")), nullptr);
}

TEST_P(FileSystemContract, DirectoryIsNoFile) {
  host_->makeDirectory("dir");
  EXPECT_EQ(files().openRead(name("dir")), nullptr);
  EXPECT_FALSE(files().canRead(name("dir")));
  EXPECT_EQ(files().openAppend(name("dir")), nullptr);
  EXPECT_FALSE(files().remove(name("dir")));
}

// The one-step open of a board's file must say what the test before the
// open says, and append just the same; names in any letter case.
TEST_P(FileSystemContract, OpeningToAppendTellsWhetherTheFileCouldBeRead) {
  host_->makeDirectory("out");
  host_->makeDirectory("out/dir.lst");
  host_->putFile("out/OLD.LST", "old\r\n");
  const auto openAndTest = [&](std::string_view path, bool* couldRead) {
    *couldRead = !files().canRead(name(path));  // the opposite, to be set
    return files().openAppendAndTest(name(path), couldRead);
  };
  for (int round = 0; round < 2; ++round) {
    bool couldRead = false;
    auto file = openAndTest("OUT\\old.lst", &couldRead);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(couldRead);
    EXPECT_TRUE(file->write("+", 1));
    EXPECT_TRUE(file->close());

    file = openAndTest("out\\NEW.LST", &couldRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(couldRead, round == 1);  // missing only the first time
    EXPECT_TRUE(file->write("n", 1));
    EXPECT_TRUE(file->close());

    EXPECT_EQ(openAndTest("out\\DIR.LST", &couldRead), nullptr);
    EXPECT_EQ(openAndTest("none\\X.LST", &couldRead), nullptr);
  }
  EXPECT_EQ(host_->storedBytes("out/OLD.LST"), "old\r\n++");
  EXPECT_EQ(host_->storedBytes("out/NEW.LST"), "nn");
  EXPECT_FALSE(host_->storedBytes("none/X.LST"));
}

TEST_P(FileSystemContract, MissingFileCannotBeReadOrRemoved) {
  EXPECT_EQ(files().openRead(name("none.log")), nullptr);
  EXPECT_FALSE(files().canRead(name("none.log")));
  EXPECT_FALSE(files().remove(name("none.log")));
  EXPECT_FALSE(host_->storedBytes("none.log"));
}

TEST_P(FileSystemContract, NamesAreFoundWithLetterCaseIgnored) {
  host_->makeDirectory("out");
  ASSERT_TRUE(append("OUT\\X.LST", "first"));
  ASSERT_TRUE(append("out\\x.lst", "+second"));
  EXPECT_EQ(host_->storedBytes("out/X.LST"), "first+second");
  EXPECT_EQ(readAll("Out\\X.lst"), "first+second");
  EXPECT_TRUE(files().canRead(name("OUT/x.LST")));
}

TEST_P(FileSystemContract, ExactSpellingWinsElseFirstInByteOrder) {
  host_->putFile("ab.txt", "lower");
  host_->putFile("AB.TXT", "upper");
  host_->putFile("Ab.txt", "mixed");
  if (host_->storedBytes("ab.txt") != "lower") {
    GTEST_SKIP() << "the file system ignores letter case itself";
  }
  EXPECT_EQ(readAll("ab.txt"), "lower");
  EXPECT_EQ(readAll("Ab.txt"), "mixed");
  EXPECT_EQ(readAll("aB.TxT"), "upper");  // "AB.TXT" < "Ab.txt" < "ab.txt"
}

// A catalogue directory that already holds many files. Its names are found
// in any spelling after other names were missed in it (as when a run first
// creates a new board's file), and a new name still gets its own file.
TEST_P(FileSystemContract, FileOfAnotherSpellingBeforeTheRunIsContinued) {
  host_->makeDirectory("out");
  for (int k = 0; k < 40; ++k) {
    host_->putFile("out/f" + std::to_string(k) + ".lst", "");
  }
  host_->putFile("out/Board30.Lst", "old\r\n");
  host_->putFile("out/Archive-Of-Old-Boards.Lst", "long\r\n");
  ASSERT_TRUE(append("OUT\\NEW30.LST", "new"));
  bool couldRead = false;
  for (const char* spelling : {"OUT\\BOARD30.LST", "out\\board30.lst",
                               "OUT\\ARCHIVE-OF-OLD-BOARDS.LST"}) {
    SCOPED_TRACE(spelling);
    EXPECT_TRUE(files().canRead(name(spelling)));
    auto file = files().openAppendAndTest(name(spelling), &couldRead);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(couldRead);
    EXPECT_TRUE(file->write("+", 1));
    EXPECT_TRUE(file->close());
  }
  ASSERT_TRUE(append("OUT\\BOARD3_.LST", "other"));
  EXPECT_EQ(host_->storedBytes("out/Board30.Lst"), "old\r\n++");
  EXPECT_EQ(host_->storedBytes("out/Archive-Of-Old-Boards.Lst"), "long\r\n+");
  EXPECT_FALSE(host_->storedBytes("out/BOARD30.LST"));
  EXPECT_EQ(host_->storedBytes("out/NEW30.LST"), "new");
  EXPECT_EQ(host_->storedBytes("out/BOARD3_.LST"), "other");
  EXPECT_EQ(readAll("OUT\\F7.LST"), "");
}

// What the run creates is found again in any spelling, also through another
// spelling of its directory, and is gone once the run removed it.
TEST_P(FileSystemContract, FileTheRunCreatedIsFoundAgainInAnySpelling) {
  host_->makeDirectory("out");
  host_->putFile("out/other.lst", "");
  EXPECT_FALSE(files().canRead(name("Out\\ABCDEF30.LST")));  // missed first
  bool couldRead = true;
  auto file = files().openAppendAndTest(name("OUT\\ABCDEF30.LST"), &couldRead);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(couldRead);
  EXPECT_TRUE(file->close());
  // First in the spelling it was created in, right after: the lookup of
  // that spelling is reused, and must know the file exists now.
  for (const char* spelling : {"OUT\\ABCDEF30.LST", "Out\\abcdef30.lst",
                               "OUT\\ABCDEF30.LST", "out\\AbCdEf30.LsT"}) {
    SCOPED_TRACE(spelling);
    file = files().openAppendAndTest(name(spelling), &couldRead);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(couldRead);
    EXPECT_TRUE(file->write("x", 1));
    EXPECT_TRUE(file->close());
  }
  EXPECT_EQ(host_->storedBytes("out/ABCDEF30.LST"), "xxxx");
  EXPECT_FALSE(host_->storedBytes("out/abcdef30.lst"));

  EXPECT_TRUE(files().remove(name("out\\abcdef30.LST")));
  EXPECT_FALSE(files().canRead(name("OUT\\ABCDEF30.LST")));
  ASSERT_TRUE(append("Out\\abcdef30.lst", "again"));
  EXPECT_EQ(host_->storedBytes("out/abcdef30.lst"), "again");
  EXPECT_FALSE(host_->storedBytes("out/ABCDEF30.LST"));
}

// A file opened for appending may tell the host path it was opened by, the
// one resolveHostPath() gives, so that the pool needs no lookup of its own:
// for a file found in another spelling, for one the open creates, and for
// each way of opening; once only.
TEST_P(FileSystemContract, FileTellsTheHostPathItWasOpenedByOnce) {
  host_->makeDirectory("out");
  host_->putFile("out/Board30.Lst", "old");
  using Open = std::unique_ptr<OutputFile> (*)(FileSystem&, const DosName&);
  const Open opens[] = {
      [](FileSystem& f, const DosName& n) { return f.openAppend(n); },
      [](FileSystem& f, const DosName& n) {
        bool couldRead = false;
        return f.openAppendAndTest(n, &couldRead);
      },
      [](FileSystem& f, const DosName& n) {
        return f.openAppendReadingBack(n);
      },
  };
  int told = 0;
  for (const char* spelling : {"OUT\\BOARD30.LST", "OUT\\NEW30.LST"}) {
    for (const Open open : opens) {
      SCOPED_TRACE(spelling);
      auto file = open(files(), name(spelling));
      ASSERT_NE(file, nullptr);
      const std::string path = file->takeHostPath();
      std::string resolved;
      if (!path.empty()) {
        ++told;
        EXPECT_TRUE(files().resolveHostPath(name(spelling), resolved));
        EXPECT_EQ(path, resolved);
      }
      EXPECT_EQ(file->takeHostPath(), "");
      EXPECT_TRUE(file->close());
    }
  }
  EXPECT_TRUE(told == 0 || told == 6) << told;
  EXPECT_FALSE(host_->storedBytes("out/BOARD30.LST"));
}

// "/O=out" reaches the program upper-cased: OUT\ finds out/, and a name in
// it is created as the program spells it.
TEST_P(FileSystemContract, UpperCasedDirectoryFindsTheLowerCaseOne) {
  host_->makeDirectory("out");
  ASSERT_TRUE(append("OUT\\tirago.lst", "one"));
  ASSERT_TRUE(append("OUT\\TIRAGO.LST", "+two"));
  ASSERT_TRUE(append("OUT\\AB30.LST", "board"));
  EXPECT_EQ(host_->storedBytes("out/tirago.lst"), "one+two");
  EXPECT_EQ(host_->storedBytes("out/AB30.LST"), "board");
}

TEST_P(FileSystemContract, MissingComponentKeepsItsSpelling) {
  host_->makeDirectory("dir");
  ASSERT_TRUE(append("DIR\\New.Lst", "x"));
  EXPECT_EQ(host_->storedBytes("dir/New.Lst"), "x");
  // Directories are not made: an output in a missing one cannot be opened.
  EXPECT_EQ(files().openAppend(name("NoDir\\a.lst")), nullptr);
  EXPECT_FALSE(host_->storedBytes("NoDir/a.lst"));
}

TEST_P(FileSystemContract, RemoveDeletesTheFile) {
  host_->putFile("TEMP.$$$", "scratch");
  EXPECT_TRUE(files().remove(name("temp.$$$")));
  EXPECT_FALSE(files().canRead(name("TEMP.$$$")));
  EXPECT_FALSE(host_->storedBytes("TEMP.$$$"));
  EXPECT_FALSE(files().remove(name("TEMP.$$$")));
}

TEST_P(FileSystemContract, DirectoryIsMadeOnceAndFilesReplaceOthers) {
  EXPECT_TRUE(files().makeDirectory(name("site\\")));
  EXPECT_TRUE(files().makeDirectory(name("site\\")));  // there already
  EXPECT_FALSE(files().makeDirectory(name("no\\site\\")));
  ASSERT_TRUE(append("site/a.tmp", "new"));
  host_->putFile("site/a.html", "old");
  EXPECT_TRUE(files().replaceFile(name("site\\a.tmp"), name("site\\a.html")));
  EXPECT_EQ(host_->storedBytes("site/a.html"), "new");
  EXPECT_FALSE(files().canRead(name("site\\a.tmp")));
  EXPECT_TRUE(files().replaceFile(name("site\\a.html"), name("site\\b.html")));
  EXPECT_EQ(readAll("site/b.html"), "new");
  EXPECT_FALSE(files().replaceFile(name("site\\a.html"), name("site\\c.html")));
}

TEST_P(FileSystemContract, ListsEntriesWithTheirKind) {
  host_->makeDirectory("d/sub");
  host_->putFile("d/a.log", "");
  host_->putFile("d/.hidden", "");
  std::map<std::string, bool> entries;
  auto visit = [](std::string_view entry, bool ordinary, void* context) {
    (*static_cast<std::map<std::string, bool>*>(context))[std::string(entry)] =
        ordinary;
  };
  ASSERT_TRUE(files().listDirectory(name("D\\"), visit, &entries));
  const std::map<std::string, bool> want = {
      {".hidden", true}, {"a.log", true}, {"sub", false}};
  EXPECT_EQ(entries, want);
  EXPECT_FALSE(files().listDirectory(name("missing\\"), visit, &entries));
}

// One holder at a time per catalogue, whatever spelling names it; other
// catalogues stay free. A lock makes no file of its own among them.
TEST_P(FileSystemContract, CatalogueIsLockedByOneHolderAtATime) {
  host_->makeDirectory("out");
  host_->makeDirectory("csv");
  host_->putFile("out/catalog.db", "SQLite");
  const auto lock = [&](std::string_view path, CatalogueKind kind) {
    std::unique_ptr<CatalogueLock> made =
        files().catalogueLock(name(path), kind);
    EXPECT_NE(made, nullptr) << path;
    return made;
  };
  constexpr CatalogueKind kDirectory = CatalogueKind::kDirectory;
  constexpr CatalogueKind kFile = CatalogueKind::kFile;
  std::unique_ptr<CatalogueLock> out = lock("out", kDirectory);
  std::unique_ptr<CatalogueLock> outAgain = lock("OUT\\", kDirectory);
  std::unique_ptr<CatalogueLock> csv = lock("CSV\\", kDirectory);
  std::unique_ptr<CatalogueLock> db = lock("out\\catalog.db", kFile);
  std::unique_ptr<CatalogueLock> dbAgain = lock("OUT\\CATALOG.DB", kFile);
  ASSERT_TRUE(out && outAgain && csv && db && dbAgain);
  EXPECT_EQ(out->identity(), outAgain->identity());
  EXPECT_NE(out->identity(), csv->identity());
  EXPECT_EQ(db->identity(), dbAgain->identity());
  EXPECT_LT(out->identity(), db->identity());
  EXPECT_LT(csv->identity(), db->identity());

  EXPECT_EQ(out->tryTake(), LockStatus::kTaken);
  EXPECT_EQ(outAgain->tryTake(), LockStatus::kBusy);
  EXPECT_EQ(csv->tryTake(), LockStatus::kTaken);
  EXPECT_EQ(db->tryTake(), LockStatus::kTaken);
  EXPECT_EQ(dbAgain->tryTake(), LockStatus::kBusy);
  out.reset();
  db.reset();
  EXPECT_EQ(outAgain->tryTake(), LockStatus::kTaken);
  EXPECT_EQ(dbAgain->tryTake(), LockStatus::kTaken);

  std::set<std::string> entries;
  auto visit = [](std::string_view entry, bool, void* context) {
    static_cast<std::set<std::string>*>(context)->emplace(entry);
  };
  ASSERT_TRUE(files().listDirectory(name("csv\\"), visit, &entries));
  EXPECT_TRUE(entries.empty());
  ASSERT_TRUE(files().listDirectory(name("out\\"), visit, &entries));
  const std::set<std::string> want = {"catalog.db"};
  EXPECT_EQ(entries, want);

  // A file that was missing is missing again when its lock ends unused.
  std::unique_ptr<CatalogueLock> fresh = lock("CSV\\NEW.DB", kFile);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->tryTake(), LockStatus::kTaken);
  fresh.reset();
  EXPECT_FALSE(host_->storedBytes("csv/NEW.DB"));

  EXPECT_EQ(files().catalogueLock(name("none\\"), kDirectory), nullptr);
  EXPECT_EQ(files().catalogueLock(name("none\\catalog.db"), kFile), nullptr);
}

// A lock whose holder ends (on POSIX: a process that is killed) is free.
TEST_P(FileSystemContract, LockIsFreeOnceItsHolderEnds) {
  host_->makeDirectory("out");
  host_->putFile("catalog.db", "");
  const struct {
    const char* held;
    const char* taken;
    CatalogueKind kind;
  } kCases[] = {
      {"out", "OUT\\", CatalogueKind::kDirectory},
      {"catalog.db", "CATALOG.DB", CatalogueKind::kFile},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.held);
    std::unique_ptr<ContractHost::LockHolder> holder =
        host_->holdLock(c.held, c.kind);
    ASSERT_NE(holder, nullptr);
    std::unique_ptr<CatalogueLock> lock =
        files().catalogueLock(name(c.taken), c.kind);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->tryTake(), LockStatus::kBusy);
    EXPECT_EQ(lock->tryTake(), LockStatus::kBusy);
    holder.reset();
    EXPECT_EQ(lock->tryTake(), LockStatus::kTaken);
  }
  EXPECT_EQ(host_->storedBytes("catalog.db"), "");
}

TEST_P(FileSystemContract, ShiftJisPartIsConvertedForTheHost) {
  const std::string root = root_;
  // "テスト" then the menu codes.
  ASSERT_NE(
      files().openAppend(DosName{root, "\x83\x65\x83\x58\x83\x67", "30.LST"}),
      nullptr);
  EXPECT_TRUE(
      host_->storedBytes("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"
                         "30.LST"));
  // A first byte cut off at the end of the part takes no code byte with it.
  ASSERT_NE(files().openAppend(DosName{root, "AB\x83", "1.LST"}), nullptr);
  EXPECT_TRUE(host_->storedBytes("AB_1.LST"));
}

}  // namespace
}  // namespace mebra
