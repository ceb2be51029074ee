/*
 * Checks how a board's list file is named, opened, kept open between lists and filled line by
 * line, with files and console held in memory. The naming tests call makeBoardListName() alone;
 * the others send lines through openBoardList() or a plainly opened stream and compare the stored
 * bytes, the screen text and the writer state. Files are buffered, so a test closes the stream, or
 * puts it back, before it reads the bytes. Failures are planted in the memory file system by file
 * name or by disk size, and the tests check at which call they show.
 */
#include "output/board_list_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/screen.h"
#include "platform/host.h"
#include "platform/text_writer.h"
#include "testing/catalogue_calls.h"
#include "testing/memory_host.h"
#include "testing/sjis_literals.h"

namespace mebra {
namespace {

// clang-format off
// "　　 ファイル名　　登録者ＩＤ　登録日　　サイズ　　アクセス"
constexpr char kHeader[] =
    "\x81@\x81@ \x83t\x83@\x83" "C\x83\x8b\x96\xbc\x81@\x81@\x93o\x98^\x8e\xd2"
    "\x82h\x82" "c\x81@\x93o\x98^\x93\xfa\x81@\x81@\x83T\x83" "C\x83Y\x81@\x81@"
    "\x83" "A\x83N\x83Z\x83X";
// "３．ボード一覧"
constexpr char kTitle[] = "\x82R\x81" "D\x83{\x81[\x83h\x88\xea\x97\x97";
// clang-format on

constexpr char kYellow[] = "\x1b[33m";
constexpr char kReset[] = "\x1b[0m";

// With its LF this line is 59 bytes long, which the line lengths in the path comparison below
// build on.
const std::string kListing1 =
    "  12 SAMPLE.LZH     ABC01234  93/ 1/ 5   0012345        17\n";
// It has no number in front and still counts as a listing line, so it continues a run of them
// without an empty line between.
const std::string kListing2 =
    "     SAMPLE.DOC     ABC01234  93/ 1/ 5   0002500         3\n";
const std::string kListing3 =
    "  13 OTHER.TXT      XYZ       93/12/31   0000100         1\n";
// The three lines below are not listing lines. What differs is the "(": after a listing line, one
// that holds it is written and then followed by an empty line, while one without it leaves just
// the empty line. With no listing line before them, none of them leaves anything.
const std::string kDescription = "      (Disk catalog tool) for logs\n";
const std::string kPlain = "      no title here\n";
const std::string kHeading = "  Page 2 (of 3)\n";

// What a text file stores for `text`: each LF as CR LF.
std::string stored(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string makeName(const char* listDir, const char* sigName,
                     const char* first, const char* second, const char* third,
                     bool aboutSig) {
  // The struct starts uninitialised, so reading `full` as a string also relies on
  // makeBoardListName() copying the NUL that ends the tail.
  BoardListName name;
  makeBoardListName(listDir, sigName, first, second, third, aboutSig, name);
  return name.full;
}

// The copy of a written line stores what memcpy stores, and nothing
// around it, at every length a line can have and past it.
TEST(BoardListLine, LineCopyAgreesWithMemcpy) {
  // Since 7 is odd, the 128 values k * 7 + 1 differ from each other modulo 256, so a block copied
  // from the wrong place cannot look right.
  char from[128];
  for (std::size_t k = 0; k < sizeof from; ++k)
    from[k] = static_cast<char>(k * 7 + 1);
  // The range takes in the edges where the copy changes its way: 16, 32, 48, 64 and 80 bytes, and
  // on both sides the lengths left to memcpy().
  for (std::size_t n = 0; n <= 100; ++n) {
    char want[128];
    char got[128];
    std::fill(std::begin(want), std::end(want), '#');
    std::fill(std::begin(got), std::end(got), '#');
    // The offsets 5 and 3 leave a margin of "#" before and after the copy, and give source and
    // target different alignments. The longest copy ends at byte 105 of 128.
    std::memcpy(want + 5, from + 3, n);
    copyLineBytes(got + 5, from + 3, n);
    // The size is passed because the source holds a zero byte (k = 73 gives 512, stored as 0),
    // where a plain C string would end and hide the rest.
    ASSERT_EQ(std::string(got, sizeof got), std::string(want, sizeof want))
        << n;
  }
}

TEST(BoardListName, FromSigNameAndMenuNumbers) {
  struct Case {
    const char* name;
    const char* listDir;
    const char* sigName;
    const char* first;
    const char* second;
    const char* third;
    bool aboutSig;
    std::string want;
  };
  // An empty second number still yields a code, "0", so first number "3" gives "30". An empty
  // third number yields none, and the SIG name then keeps six bytes instead of five; either way
  // the part before the extension has at most eight bytes. In the last case the sixth byte is a
  // lead byte whose partner no longer fits, and it stays alone.
  const Case kCases[] = {
      {"one number", "", "ABCDEFGH", "3", "", "", false, "ABCDEF30.LST"},
      {"second number 12 as C", "", "ABCDEFGH", "2", "12", "", false,
       "ABCDEF2C.LST"},
      {"third number keeps five bytes of the name", "", "ABCDEFGH", "2", "1",
       "10", false, "ABCDE21A.LST"},
      {"about the SIG, board 7", "", "ABCDEFGH", "7", "3", "", true,
       "ABCDEF_3.LST"},
      {"about the SIG, board 5", "", "ABCDEFGH", "5", "3", "", true,
       "ABCDEF$3.LST"},
      {"about the SIG, 07 is not 7", "", "ABCDEFGH", "07", "3", "", true,
       "ABCDEF$3.LST"},
      {"short SIG name", "", "AB", "3", "", "", false, "AB30.LST"},
      {"in the list directory", "OUT\\", "ABCDEFGH", "3", "", "", false,
       "OUT\\ABCDEF30.LST"},
      {"leading blank before the number", "", "ABCDEFGH", " 3", "", "", false,
       "ABCDEF30.LST"},
      {"35 as Z", "", "ABCDEFGH", "3", "35", "", false, "ABCDEF3Z.LST"},
      {"separators and wildcards made safe", "", "A/B:C*", "3", "", "", false,
       "A_B_C_30.LST"},
      {"quote, angles, bar, question mark, backslash", "", "\"<>|?\\", "3", "",
       "", false, "______30.LST"},
      {"control byte and DEL made safe", "",
       "\x01"
       "AB\x7f",
       "3", "", "", false, "_AB_30.LST"},
      // 表 is 0x95 0x5C: its second byte is no backslash.
      {"second byte of a character stays", "",
       "\x95\x5c"
       "ABCDE",
       "3", "", "", false,
       "\x95\x5c"
       "ABCD30.LST"},
      {"character cut at the sixth byte", "", "ABCDE\x95\x5c", "3", "", "",
       false,
       "ABCDE\x95"
       "30.LST"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        makeName(c.listDir, c.sigName, c.first, c.second, c.third, c.aboutSig),
        c.want);
  }
}

TEST(BoardListName, NumbersFrom36AreNeitherSeparatorsNorLowerCase) {
  // The table is spelled out again here, so a changed code fails the test. The plain rule "A" + (n
  // - 10) would give "[" for 36, a backslash for 37 and "a" for 42, which is why these numbers
  // have codes of their own.
  const std::string kCodes = "!#%&'()-@^`{}~";
  for (int n = 36; n <= 49; ++n) {
    SCOPED_TRACE(n);
    const std::string number = std::to_string(n);
    const char code = kCodes[n - 36];
    // The number is tried in each of the three positions. In the third it also shortens the SIG
    // name to "ABCDE".
    EXPECT_EQ(makeName("", "ABCDEFGH", "3", number.c_str(), "", false),
              std::string("ABCDEF3") + code + ".LST");
    EXPECT_EQ(makeName("", "ABCDEFGH", number.c_str(), "", "", false),
              std::string("ABCDEF") + code + "0.LST");
    EXPECT_EQ(makeName("", "ABCDEFGH", "2", "1", number.c_str(), false),
              std::string("ABCDE21") + code + ".LST");
  }
}

TEST(BoardListName, DeviceNamesGetAnUnderscore) {
  struct Case {
    const char* sigName;
    const char* first;
    const char* second;
    const char* third;
    std::string want;
  };
  // 21 L, 22 M, 23 N, 24 O, 27 R, 29 T, 30 U, 33 X.
  const Case kCases[] = {
      {"CO", "22", "1", "", "COM1_.LST"}, {"CO", "22", "", "", "COM0_.LST"},
      {"c", "24", "23", "", "cON_.LST"},  {"P", "27", "23", "", "PRN_.LST"},
      {"A", "30", "33", "", "AUX_.LST"},  {"N", "30", "21", "", "NUL_.LST"},
      {"lp", "29", "9", "", "lpT9_.LST"}, {"CO", "22", "1", "0", "COM10.LST"},
      {"CO", "23", "33", "", "CONX.LST"},
  };
  // The check looks at the SIG part and the codes together: "CO" with 22 and 1 makes "COM1", which
  // gets the "_". "COM10" has five characters and "CONX" does not end in a digit, so neither is a
  // device name and both stay as they are.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(makeName("", c.sigName, c.first, c.second, c.third, false),
              c.want);
  }
  // The directory is no part of the device name check, so the result is the same behind "OUT\".
  EXPECT_EQ(makeName("OUT\\", "CO", "22", "1", "", false), "OUT\\COM1_.LST");
}

class BoardListFile : public ::testing::Test {
 protected:
  // The fixed SIG name and menu number lead to ABCDEF30.LST on each call, so a second open() in a
  // test is a second list of the same board.
  BoardOpen open(const char* listDir = "") {
    return openBoardList(files, screen, listDir, "ABCDEFGH", "3", "", "",
                         kTitle, listStream, kept, false);
  }
  // Without echo a line can take the path in line; with echo it goes to writeBoardLineSlowly().
  // `state` carries over from call to call, as it does during a run.
  bool write(const std::string& line, bool echo = false) {
    return writeBoardLine(line.c_str(), listStream, state, echo, screen);
  }
  // Goes around openBoardList(): the file gets no title or header and is not handed to `kept`, so
  // a test sees just the bytes of its own lines.
  void openPlain(const char* name) {
    listStream.open(files.openAppend(DosName{"", "", name}));
  }
  // A file that does not exist reads as "<missing>", which keeps it apart from one that exists and
  // is empty.
  std::string bytesOf(const char* name) {
    return files.fileBytes(name).value_or("<missing>");
  }

  MemoryFileSystem files;
  MemoryConsole console;
  // Built on `console`, so it has to be declared after it.
  Screen screen{console};
  TextWriter listStream;
  KeptBoardFiles kept;
  BoardWriterState state;
};

TEST_F(BoardListFile, NewFileStartsWithTitleAndColumnHeader) {
  // A hex escape takes in all hex digits that follow, so the literal is split before letters such
  // as "C" and "A". The length shows that no letter was swallowed.
  ASSERT_EQ(sizeof kHeader - 1, 59u);
  // Added in lower case and opened as "OUT\" below: the names match without regard to case.
  files.addDirectory("out");
  ASSERT_EQ(open("OUT\\"), BoardOpen::kOpened);
  ASSERT_TRUE(listStream.close());
  EXPECT_EQ(bytesOf("OUT\\ABCDEF30.LST"),
            std::string(kTitle) + "\r\n\r\n" + kHeader + "\r\n\r\n");
}

TEST_F(BoardListFile, SameBoardAgainIsContinuedWithoutHeader) {
  openPlain("TEMP.$$$");
  ASSERT_TRUE(listStream.write("scratch\n"));
  // The scratch file is still in the stream here. The open has to put it back first, or "scratch"
  // would end up in the board's file.
  ASSERT_EQ(open(), BoardOpen::kOpened);
  ASSERT_TRUE(write(kListing1));
  ASSERT_TRUE(write(kPlain));
  // kPlain has ended the entry, so afterListing is false again and the second list starts afresh.
  // The file is the same one, and the title and header must not come a second time.
  ASSERT_EQ(open(), BoardOpen::kOpened);
  ASSERT_TRUE(write(kListing3));
  ASSERT_TRUE(write(kDescription));
  ASSERT_TRUE(listStream.close());
  EXPECT_EQ(bytesOf("TEMP.$$$"), "scratch\r\n");
  EXPECT_EQ(bytesOf("ABCDEF30.LST"),
            std::string(kTitle) + "\r\n\r\n" + kHeader + "\r\n\r\n" +
                stored(kListing1 + "\n" + kListing3 + kDescription + "\n"));
}

TEST_F(BoardListFile, FileFromAnEarlierRunIsContinued) {
  // The file exists before the open, so openBoardList() finds it and leaves out the title and
  // header, even though this run has not opened it yet.
  files.addFile("ABCDEF30.LST", "old\r\n");
  ASSERT_EQ(open(), BoardOpen::kOpened);
  ASSERT_TRUE(write(kListing1));
  ASSERT_TRUE(write(kPlain));
  ASSERT_TRUE(listStream.close());
  EXPECT_EQ(bytesOf("ABCDEF30.LST"), "old\r\n" + stored(kListing1 + "\n"));
}

TEST_F(BoardListFile, MissingDirectoryIsReportedWithTheFullName) {
  openPlain("TEMP.$$$");
  ASSERT_TRUE(listStream.write("scratch\n"));
  // A control byte in the name is shown in caret notation.
  EXPECT_EQ(open("NO\aDIR\\"), BoardOpen::kCannotOpen);
  EXPECT_EQ(console.err(), std::string("ERROR: NO^GDIR\\ABCDEF30.LST ") +
                               sjis_text::kCannotOpen + "\n");
  EXPECT_EQ(console.out(), "");
  // The previous file is put back before the new one is tried, so after kCannotOpen the stream has
  // no file at all, and the scratch text has already reached the disk.
  EXPECT_FALSE(listStream.isOpen());
  EXPECT_EQ(bytesOf("TEMP.$$$"), "scratch\r\n");
}

TEST_F(BoardListFile, FailureOfThePreviousStreamShowsAtItsClose) {
  for (bool failAtClose : {false, true}) {
    SCOPED_TRACE(failAtClose ? "close fails" : "buffered write fails");
    const std::string name = failAtClose ? "A.TMP" : "B.TMP";
    if (failAtClose) {
      files.failClose(name);
    } else {
      files.failWrite(name);
    }
    openPlain(name.c_str());
    // This write succeeds in both rounds because the text just goes to the buffer. The planted
    // failure shows when openBoardList() puts the stream back.
    ASSERT_TRUE(listStream.write("buffered\n"));
    EXPECT_EQ(open(), BoardOpen::kPreviousFailed);
    // For kPreviousFailed openBoardList() writes no message; reporting it is left to the caller,
    // unlike kCannotOpen.
    EXPECT_EQ(console.err(), "");
    EXPECT_FALSE(listStream.isOpen());
  }
}

// Board files stay open after their list, new ones too; the least recently
// used is closed to make room. A close that fails shows
// at the open that closed it.
TEST_F(BoardListFile, KeptFilesAreClosedLeastRecentlyUsedFirst) {
  struct Case {
    const char* name;
    std::size_t limit;
    std::vector<const char*> visits;  // SIG names: "ABCDEF" is ABCDEF30.LST
    const char* failingClose;
    int failsAtVisit;  // 0-based; -1: no visit fails, closing them all does
    int visitsOfA;     // lists that reached AAAAAA30.LST
  };
  // clang-format off
  const Case kCases[] = {
      {"evicted as least recently used", 2,
       {"AAAAAA", "BBBBBB", "AAAAAA", "CCCCCC"}, "BBBBBB30.LST", 3, 2},
      {"used again, so kept", 2,
       {"AAAAAA", "BBBBBB", "AAAAAA", "CCCCCC"}, "AAAAAA30.LST", -1, 2},
      {"the oldest makes room", 2,
       {"AAAAAA", "BBBBBB", "CCCCCC"}, "AAAAAA30.LST", 2, 1},
      {"a visit again needs no room", 1,
       {"AAAAAA", "AAAAAA", "BBBBBB"}, "AAAAAA30.LST", 2, 2},
      {"none kept: closed when the next list starts", 0,
       {"AAAAAA", "BBBBBB"}, "AAAAAA30.LST", 1, 1},
      {"a file the run made is kept too", 2,
       {"NEWNEW", "AAAAAA"}, "NEWNEW30.LST", -1, 1},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem disk;
    for (const char* board : {"AAAAAA30.LST", "BBBBBB30.LST", "CCCCCC30.LST"})
      disk.addFile(board, "old\r\n");
    // The planted failure marks the moment of a close. With limit 2 and the visits A, B, A, C, the
    // second visit to A makes B the older one, so C closes B at visit 3, and a failing close of A
    // stays unseen until the end.
    disk.failClose(c.failingClose);
    KeptBoardFiles keptFiles;
    keptFiles.setLimit(c.limit);
    TextWriter stream;
    int failedAt = -1;
    for (std::size_t k = 0; k < c.visits.size() && failedAt < 0; ++k) {
      const BoardOpen result =
          openBoardList(disk, screen, "", c.visits[k], "3", "", "", kTitle,
                        stream, keptFiles, false);
      if (result == BoardOpen::kPreviousFailed) failedAt = static_cast<int>(k);
      if (result != BoardOpen::kOpened) break;
      ASSERT_TRUE(stream.write(c.visits[k]));
      ASSERT_TRUE(stream.write("\n"));
    }
    // A close that fails at the wrong visit, or one that no visit should have caused, gives
    // another number here.
    EXPECT_EQ(failedAt, c.failsAtVisit);
    // Both calls are made before their results are combined, so closeAll() runs even when
    // putBack() fails and no file stays open.
    const bool putBack = keptFiles.putBack(stream);
    const bool closed = keptFiles.closeAll();
    // A failure that no visit showed shows when the files are closed.
    EXPECT_EQ(putBack && closed, c.failsAtVisit >= 0);
    EXPECT_EQ(disk.openFiles(), 0);
    // Every visit's lines reached its file, without a header.
    std::string wantA = "old\r\n";
    // A failing close does not lose the lines written before it, so A's file holds one line for
    // each list that reached it, also where A is the file whose close fails.
    for (int k = 0; k < c.visitsOfA; ++k) wantA += "AAAAAA\r\n";
    EXPECT_EQ(disk.fileBytes("AAAAAA30.LST"), wantA);
  }
}

// Many more boards than slots, visited in a mixed order: every visit finds
// the file kept exactly when a plain least-recently-used list of the same
// size still holds it, and a close that fails shows at the visit that list
// evicts the board at.
TEST_F(BoardListFile, KeptFilesFollowLeastRecentlyUsedOverManyBoards) {
  constexpr std::size_t kLimit = 16;
  constexpr int kBoards = 90;
  std::vector<std::string> visits;
  for (int k = 0; k < 600; ++k) {
    char sig[8];
    // The k * 37 term alone would pass through all 90 boards before it repeats one, so 16 slots
    // would never hold the next board. The k / 5 * 11 term brings some back sooner: k = 0 and k =
    // 7 both give board 0. The name has six bytes, all of which go into the file name.
    std::snprintf(sig, sizeof sig, "B%05d", (k * 37 + k / 5 * 11) % kBoards);
    visits.emplace_back(sig);
  }
  // Where the model first evicts each board, as the index of the visit.
  std::vector<std::string> model;  // the most recently used first
  std::map<std::string, int> firstEviction;
  for (std::size_t k = 0; k < visits.size(); ++k) {
    const auto at = std::find(model.begin(), model.end(), visits[k]);
    // A visit to a board in the list moves it to the front and evicts nothing. When a new board
    // meets a full list, the one at the back leaves first, as openBoardList() makes room before it
    // opens.
    if (at != model.end()) {
      model.erase(at);
    } else if (model.size() == kLimit) {
      // emplace() leaves an index that is there already, so the first eviction stands. Later ones
      // do not matter, because the replay below stops at the first failure.
      firstEviction.emplace(model.back(), static_cast<int>(k));
      model.pop_back();
    }
    model.insert(model.begin(), visits[k]);
  }
  // Each board takes its turn as the one whose close fails, with the whole visit list replayed on
  // a new disk, since one replay shows one eviction at most.
  for (int failing = 0; failing < kBoards; ++failing) {
    char failingSig[8];
    std::snprintf(failingSig, sizeof failingSig, "B%05d", failing);
    SCOPED_TRACE(failingSig);
    MemoryFileSystem disk;
    for (int b = 0; b < kBoards; ++b) {
      char name[16];
      std::snprintf(name, sizeof name, "B%05d30.LST", b);
      disk.addFile(name, "");
    }
    disk.failClose(std::string(failingSig) + "30.LST");
    KeptBoardFiles keptFiles;
    keptFiles.setLimit(kLimit);
    TextWriter stream;
    int failedAt = -1;
    for (std::size_t k = 0; k < visits.size(); ++k) {
      const BoardOpen result =
          openBoardList(disk, screen, "", visits[k].c_str(), "3", "", "",
                        kTitle, stream, keptFiles, false);
      if (result == BoardOpen::kPreviousFailed) {
        failedAt = static_cast<int>(k);
        break;
      }
      ASSERT_EQ(result, BoardOpen::kOpened);
      // The board just opened counts toward the limit as well, so no more than 16 files are open,
      // the current one included.
      ASSERT_LE(disk.openFiles(), static_cast<int>(kLimit));
    }
    const auto evicted = firstEviction.find(failingSig);
    // A board that the model does not evict must not fail at any visit, hence -1. Its close fails
    // after the loop, where the results are dropped.
    EXPECT_EQ(failedAt, evicted != firstEviction.end() ? evicted->second : -1);
    (void)keptFiles.putBack(stream);
    (void)keptFiles.closeAll();
    EXPECT_EQ(disk.openFiles(), 0);
  }
}

TEST_F(BoardListFile, EntriesAreCopiedWithAnEmptyLineAfterEach) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string want;
  };
  const Case kCases[] = {
      {"listing line, then a line without (",
       {kListing1, kPlain},
       kListing1 + "\n"},
      {"listing line, then its description",
       {kListing1, kDescription},
       kListing1 + kDescription + "\n"},
      {"run of listing lines, then a line without (",
       {kListing1, kListing2, kListing3, kPlain},
       kListing1 + kListing2 + kListing3 + "\n"},
      {"run of listing lines, then a description",
       {kListing1, kListing2, kDescription},
       kListing1 + kListing2 + kDescription + "\n"},
      {"line with ( after a line that ends an entry is left out",
       {kHeading, kDescription, kListing1, kPlain, kDescription},
       kListing1 + "\n"},
      {"empty text ends an entry", {kListing1, ""}, kListing1 + "\n"},
      {"two entries",
       {kListing1, kDescription, kListing3, kPlain},
       kListing1 + kDescription + "\n" + kListing3 + "\n"},
      {"no listing line at all", {kHeading, kPlain, kDescription}, ""},
  };
  int index = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a file of its own, because openAppend() would continue the file of the case
    // before.
    const std::string file = std::to_string(++index) + ".LST";
    openPlain(file.c_str());
    // Opening another file does not reset the state, so an entry left open by one case would
    // otherwise add an empty line to the next.
    state = BoardWriterState{};
    for (const std::string& line : c.lines) EXPECT_TRUE(write(line));
    ASSERT_TRUE(listStream.close());
    EXPECT_EQ(bytesOf(file.c_str()), stored(c.want));
  }
}

// The usual lines are written in line; every other case takes the general
// path. Over a long list (the buffer fills at many places within a line),
// with the disk full at places around the buffer's size, and with the echo,
// both paths leave the same file, screen, results and state.
TEST(BoardLine, InLinePathAgreesWithTheGeneralPath) {
  std::vector<std::string> lines;
  for (int k = 0; k < 1500; ++k) {
    // Listing lines 59-81 bytes long, descriptions, lines without "(",
    // lines without LF.
    std::string listing = kListing1.substr(0, kListing1.size() - 1) +
                          std::string(static_cast<std::size_t>(k % 23), 'x');
    lines.push_back(listing + "\n");
    // Of nine successive k, six add a description, one (k % 9 == 2) a line without LF and two a
    // bare LF. The last two kinds hold no "(", so they end the entry with just the empty line.
    if (k % 3 != 2) {
      lines.push_back("      (" +
                      std::string(static_cast<std::size_t>(k % 71), 'd') +
                      ")\n");
    } else if (k % 9 == 2) {
      lines.push_back("      no title");
    } else {
      lines.push_back("\n");
    }
  }
  struct Run {
    std::string file;
    std::string screen;
    std::vector<bool> results;
    bool closed = false;
    BoardWriterState state;
  };
  auto runWith = [&lines](bool inLine, bool echo,
                          std::optional<std::size_t> diskBytes) {
    MemoryFileSystem disk;
    if (diskBytes) disk.diskFullAfter(*diskBytes);
    MemoryConsole console;
    Screen screen{console};
    TextWriter stream;
    stream.open(disk.openAppend(DosName{"", "", "B.LST"}));
    Run run;
    for (const std::string& text : lines) {
      // The heap block holds the text and its NUL and nothing more, so a memory checker can notice
      // a read past the line.
      std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
      std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
      const ListLine line = measureReadLine(buffer.get(), text.size());
      // The loop goes on after a failed write, so the comparison also covers what both paths
      // return and do to the state once the stream has failed.
      run.results.push_back(
          inLine ? writeBoardLine(line, stream, run.state, echo, screen)
                 : writeBoardLineSlowly(line, stream, run.state, echo, screen));
    }
    run.closed = stream.close();
    run.file = disk.fileBytes("B.LST").value_or("<missing>");
    run.screen = console.out();
    return run;
  };
  // The listing lines alone store 106,455 bytes with their CR LF, so the disk fills up in each run
  // with a limit, even at 100001. The limits next to 32768 and 65536 let it fill one byte before,
  // at and one byte after these sizes.
  const std::optional<std::size_t> kDiskBytes[] = {
      std::nullopt, 0, 1, 32767, 32768, 32769, 65535, 65536, 100001};
  for (bool echo : {false, true}) {
    for (const auto& diskBytes : kDiskBytes) {
      SCOPED_TRACE(testing::Message()
                   << (echo ? "echo, " : "") << "disk bytes "
                   << (diskBytes ? std::to_string(*diskBytes) : "any"));
      // The general path sets what is expected, and the path in line has to match it.
      const Run want = runWith(false, echo, diskBytes);
      const Run got = runWith(true, echo, diskBytes);
      EXPECT_EQ(got.results, want.results);
      EXPECT_EQ(got.closed, want.closed);
      EXPECT_EQ(got.file, want.file);
      EXPECT_EQ(got.screen, want.screen);
      EXPECT_EQ(got.state.afterListing, want.state.afterListing);
      EXPECT_EQ(got.state.writtenLineCount, want.state.writtenLineCount);
    }
  }
}

TEST_F(BoardListFile, ProgressMarkWithThe1st101stAnd201stWrittenLine) {
  openPlain("B.LST");
  // Call 0 writes line 1, call 1 writes only the empty line; then call k
  // writes line k (listing lines and descriptions, empty lines uncounted).
  std::vector<std::string> lines = {kListing1, kPlain};
  for (int i = 0; i < 100; ++i) {
    lines.push_back(kListing1);
    lines.push_back(kDescription);
  }
  std::vector<int> marks;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // A mark is noticed by the growth of the console text during the call, as nothing else goes to
    // the screen without echo.
    const std::size_t before = console.out().size();
    ASSERT_TRUE(write(lines[k]));
    if (console.out().size() != before) marks.push_back(static_cast<int>(k));
  }
  EXPECT_EQ(marks, (std::vector<int>{0, 101, 201}));
  EXPECT_EQ(console.out(), "ooo");
}

TEST_F(BoardListFile, ProgressCountWrapsAfter65535) {
  openPlain("B.LST");
  // One line below the wrap. Without the cut to 16 bits the next counts would be 65536 and 65537,
  // which leave 36 and 37 modulo 100, and no mark would appear.
  state.writtenLineCount = 65535;
  ASSERT_TRUE(write(kListing1));  // the count becomes 0
  EXPECT_EQ(console.out(), "");
  ASSERT_TRUE(write(kDescription));  // and 1
  EXPECT_EQ(console.out(), "o");
}

TEST_F(BoardListFile, EchoShowsWrittenLinesInYellow) {
  openPlain("B.LST");
  for (const std::string& line : {kListing1, kDescription, kListing3, kPlain}) {
    ASSERT_TRUE(write(line, true));
  }
  ASSERT_TRUE(listStream.close());
  // The colour goes around each written line, its LF included. The empty line that ends an entry
  // is echoed as a bare LF without colour.
  EXPECT_EQ(console.out(), kYellow + kListing1 + kReset + kYellow +
                               kDescription + kReset + "\n" + kYellow +
                               kListing3 + kReset + "\n");
  EXPECT_EQ(bytesOf("B.LST"),
            stored(kListing1 + kDescription + "\n" + kListing3 + "\n"));
  // With echo on, lines are shown instead of counted, so the count stays 0 and no progress marks
  // mix with the text.
  EXPECT_EQ(state.writtenLineCount, 0);
}

TEST_F(BoardListFile, EchoShowsControlBytesInCaretNotation) {
  openPlain("B.LST");
  const std::string description =
      "   (\x1b[31mred\x1b[0m \x1b[1;33mbold\x1b[m\x07\tx\x1b[2Jy\x7f\x01)\n";
  ASSERT_TRUE(write(kListing1, true));
  ASSERT_TRUE(write(description, true));
  ASSERT_TRUE(listStream.close());
  // Colour sequences, which end in "m", and the tab pass through to the screen. The others are
  // shown in caret notation, so the escape that starts "[2J" appears as "^[" and does not act on
  // the screen.
  EXPECT_EQ(
      console.out(),
      kYellow + kListing1 + kReset + kYellow +
          "   (\x1b[31mred\x1b[0m \x1b[1;33mbold\x1b[m^G\tx^[[2Jy^?^A)\n" +
          kReset + "\n");
  // The caret notation is for the screen alone: the file keeps the control bytes as they came.
  EXPECT_EQ(bytesOf("B.LST"), stored(kListing1 + description + "\n"));
}

TEST_F(BoardListFile, FailedWriteReturnsAtOnce) {
  struct Case {
    const char* name;
    const std::string& line;
    bool afterListing;
  };
  const Case kCases[] = {
      {"listing line", kListing1, false},
      {"description", kDescription, true},
      {"empty line after an entry", kPlain, true},
  };
  for (bool echo : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (echo ? ", echo" : ""));
      files.failWrite("B.LST");
      openPlain("B.LST");
      ASSERT_TRUE(listStream.write("x"));
      // The flush brings the planted failure out before the tested call, which would otherwise
      // just fill the buffer and succeed.
      ASSERT_FALSE(listStream.flush());
      state = BoardWriterState{};
      state.afterListing = c.afterListing;
      console.clear();
      EXPECT_FALSE(write(c.line, echo));
      // A line that could not be written must leave no trace: no echo, no count and no change of
      // afterListing. For kPlain it is the empty line that fails, and the entry therefore stays
      // open.
      EXPECT_EQ(state.afterListing, c.afterListing);
      EXPECT_EQ(state.writtenLineCount, 0);
      EXPECT_EQ(console.out(), "");
      (void)listStream.close();
    }
  }
}

}  // namespace
}  // namespace mebra
