// Tests of the list capture loop through a run state over a memory host.
#include "log/list_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "log/line_reader.h"
#include "platform/output_pool.h"
#include "testing/run_fixture.h"
#include "testing/sjis_literals.h"

namespace mebra {
namespace {

using sjis_text::kPromptText;

// W("1.AA BB") is "１．ＡＡ　ＢＢ": the blanks inside are full-width too.
std::string W(std::string_view ascii) { return wide(ascii); }

// "２．ファイル一覧"
std::string fileListItem() { return W("2.") + sjis_text::kFileListTitle; }

// Two entries as the service shows them, CR LF ended.
const std::string kListing1 =
    "  12 SAMPLE.LZH     ABC01234  93/ 1/ 5   0012345        17\r\n";
// Text stands behind the ")" on purpose: the board file keeps the line whole, while the one-line
// writer cuts it at the last ")", so a test can tell which form a later writer saw.
const std::string kDescription1 = "      (Disk catalog tool) for logs\r\n";
// Its size "0000512" and count "3" are shorter than their columns, so the CSV record shows zeros
// taken off ("512") and the count padded to seven bytes.
const std::string kListing2 =
    "  13 OTHER.DOC      XYZ00001  94/12/31   0000512         3\r\n";
// Ends in ")" with nothing behind it; with the one-line list off, the CSV writer stores it with
// both brackets.
const std::string kDescription2 = "      (Other text)\r\n";

// What a new board list file starts with, as stored.
std::string boardHeader(const std::string& title) {
  // A file that existed before the run gets no such header: new entries are appended straight
  // behind its old bytes.
  return title + "\r\n\r\n" + sjis_text::kBoardColumnHeader + "\r\n\r\n";
}

// The full-layout CSV record of the first entry.
std::string entry1Record(const std::string& board,
                         const std::string& description) {
  // The record is the listing line normalised: the date " 93/ 1/ 5" becomes "93/01/05", the size
  // loses its leading zeros, and the count is right-aligned in seven bytes (five blanks and "17").
  // The empty third field is the sub-path, which a list at depth 3 does not have.
  return "\"ABCDEFGH\",\"" + board +
         "\",\"\",\"12\",\"SAMPLE.LZH\",\"ABC01234\",\"93/01/05\",\"12345\",\" "
         "    17\",\"" +
         description + "\"\r\n";
}

// The state after "J ABCDEFGH", "3" and "2".
void chooseSampleList(NavigationState& n) {
  // The title is taken from pathItem[depth - 1], here pathItem[2], so depth and the filled entries
  // must be changed together.
  std::strcpy(n.sigName, "ABCDEFGH");
  n.depth = 3;
  std::strcpy(n.path.pathItem[2], W("3.BOARD").c_str());
  std::strcpy(n.path.pathNumber[2], "3");
  std::strcpy(n.path.pathItem[3], fileListItem().c_str());
  // The number that chose the list itself. At depth 3 the capture hands the writers an empty
  // string in its place, so this "2" must not turn up in the file name or in a key.
  std::strcpy(n.path.pathNumber[3], "2");
  n.listActive = true;
}

// Progress marks may stand before it on the screen, so tests that fail in the middle of a list
// compare just the screen's end with it.
const std::string kDiskFullMessage =
    std::string("ERROR: ") + sjis_text::kDiskFull + "\n";

// Options are set before feedList(), which opens the outputs. Tests that loop over cases make a
// RunFixture of their own for each case, so that no files, keys or held output carry over from the
// case before.
class ListCapture : public ::testing::Test {
 protected:
  // Tests that let the driver find its own way through the menus replace this state with an empty
  // NavigationState first.
  void SetUp() override { chooseSampleList(nav()); }
  NavigationState& nav() { return fx_.st().nav; }
  RunOptions& options() { return fx_.st().options; }

  // Puts in a log of the prompt line that chose the list and `list`, opens
  // the outputs and reads the prompt line, as the driver has done.
  void feedList(const std::string& list) {
    // The order is the one captureList() relies on: outputs ready, the choosing prompt in the line
    // buffer, and the log positioned behind it.
    fx_.openOutputs();
    fx_.feedLog(promptLine("2") + list);
    // A failure here returns from feedList() alone; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(fx_.nextLine());
  }
  // The place in the log of what follows `before`: the choosing prompt comes first in every log
  // feedList() makes, so offsetOf("") is the start of the list's first line.
  std::uint64_t offsetOf(const std::string& before) const {
    return promptLine("2").size() + before.size();
  }
  Step capture() { return captureList(fx_.st()); }
  std::string file(std::string_view name) {
    return fx_.fileBytes(name).value_or("<missing>");
  }
  // Six bytes of the SIG name, the code of board number 3, and "0" because nothing lies below the
  // board at depth 3.
  std::string board() { return file("ABCDEF30.LST"); }

  RunFixture fx_;
};

// The quick look for a leaving command decides as the command taken out of
// the line whole does: on prompt lines with commands that leave and that do
// not, on lines that are no prompt lines, and on random bytes around an "=".
TEST(LeavingCommand, QuickLookAgreesWithTheWholeCommand) {
  const std::string kMarker = kPromptMarker;
  // Each line aims at one branch of the quick look. With 76 blanks the "M" is the 77th byte and
  // still fits the command; with 77 it does not, and the plain way is asked. A BS, or a 0x81 that
  // may take the "=" as its second byte, also goes to the plain way. A line feed ends the walk, so
  // the "f" behind it must not count.
  const std::string kCases[] = {
      promptLine(""),
      promptLine("m"),
      promptLine(" Q x"),
      promptLine("1"),
      promptLine("x\bM"),
      promptLine("M\b1"),
      promptLine("\x82m"),
      promptLine("=f"),
      "no prompt =F\r\n",
      "=" + kMarker + "s",
      kMarker + "\x81=J",
      kMarker +
          "=\x82"
          "f",
      kMarker + "= \tq\n",
      kMarker + "=\n" + "f",
      kMarker + "=",
      kMarker + "=" + std::string(76, ' ') + "M",
      kMarker + "=" + std::string(77, ' ') + "M",
      kMarker + "=" + std::string(80, ' ') + "\bM",
      kMarker + "\x81\x81=M",
      kMarker + "\x81\x81\x81=M=m",
  };
  for (const std::string& line : kCases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(leavesList(line.c_str()), leavesListPlain(line.c_str()));
  }
  // The letters that leave, in mixed case, among the bytes that change how a line is read: "=",
  // blank, BS, line feed and lead bytes. There is no zero byte, so c_str() shows both functions
  // the whole line, and sizeof is the number of choices.
  const char kBytes[] = {'=',  'f', 'M',    's',    'J',  'q', 'F',    ' ',
                         '\b', '1', '\x81', '\x82', '\n', 'x', '\x7f', 'Q'};
  // The seed is fixed and the numbers are reduced with % rather than by a distribution, whose
  // results differ between standard libraries, so a failing round can be run again anywhere.
  std::mt19937 random(20270107);
  int leaving = 0;
  for (int round = 0; round < 20000; ++round) {
    // Even rounds begin with the marker and can take the comparison at the line's start; odd ones
    // mostly lack it there and must go through isPromptLine().
    std::string line = round % 2 == 0 ? kMarker : "";
    const std::size_t size = random() % 12;
    for (std::size_t k = 0; k < size; ++k) {
      line += kBytes[random() % sizeof kBytes];
      // A byte was just added, so the size is not zero and the modulo is defined. The marker lands
      // before the last byte and may split a character or stand behind the "=".
      if (random() % 8 == 0) line.insert(random() % line.size(), kMarker);
    }
    const bool want = leavesListPlain(line.c_str());
    leaving += want;
    // Stops at the first disagreement, and the round printed is enough to find the line again.
    ASSERT_EQ(leavesList(line.c_str()), want) << round;
  }
  // Agreement means little if nearly all lines give false; this makes sure that many of them do
  // leave.
  EXPECT_GT(leaving, 1000);
}

TEST_F(ListCapture, ListIsFiledUnderItsBoard) {
  options().relationalCsv = true;
  feedList(kListing1 + kDescription1 + promptLine("m") + W("1.AA") + "\r\n");
  EXPECT_EQ(capture(), Step::kGoOn);
  // The blank line behind the description closes the entry and belongs to the file's layout; the
  // log has none there.
  EXPECT_EQ(board(),
            boardHeader(W("3.BOARD")) + kListing1 + kDescription1 + "\r\n");
  EXPECT_EQ(file("tirago3.txt"),
            "\"ABCDEFGH\",\"3\",\"\",\"" + W("3.BOARD") + "\"\r\n");
  // A list without entries shows a single "o", so the second one comes with the entry.
  EXPECT_EQ(fx_.screen(), "oo");
  EXPECT_FALSE(nav().listActive);
  EXPECT_STREQ(fx_.st().keys.subPath, "");
}

// driven as the run driver drives it.
TEST_F(ListCapture, LogWithJThenTwoNumbersFilesTheListUnderTheSig) {
  // Cleared so that the path must come from the commands in the log: "J ABCDEFGH" enters the SIG,
  // "3" the board and "2" its list.
  nav() = NavigationState{};
  options().relationalCsv = true;
  options().oneLine = OneLineOptions{true, OneLineLayout::kNormal, false};
  fx_.openOutputs();
  const std::string top = "  " + W("1.AA 2.BB 3.BOARD") + "\r\n";
  fx_.feedLog(promptLine("J ABCDEFGH") + top + promptLine("3") + "  " +
              W("1.XX") + "  " + fileListItem() + "\r\n" + promptLine("2") +
              "  No. File\r\n" + kListing1 + kDescription1 + promptLine("m") +
              top + promptLine(""));
  EXPECT_EQ(fx_.runLog(), Step::kGoOn);
  // The "m" that ended the list was put back and then read by the driver as a command, which took
  // the path up to the top menu.
  EXPECT_EQ(nav().depth, 1);
  EXPECT_FALSE(nav().listActive);
  EXPECT_EQ(board(),
            boardHeader(W("3.BOARD")) + kListing1 + kDescription1 + "\r\n");
  EXPECT_EQ(file("tirago3.txt"),
            "\"ABCDEFGH\",\"3\",\"\",\"" + W("3.BOARD") + "\"\r\n");
  // The relational layout spreads an entry over files: this one has the whole file name and the
  // size with its zeros kept, while tirago1.txt has the name without its extension and the
  // description.
  EXPECT_EQ(file("tirago2.txt"),
            "\"ABCDEFGH\",\"3\",\"\",\"12\",\"1\",\"SAMPLE.LZH\",\"93/01/"
            "05\",\"0012345\"\r\n");
  // The one-line writer cut the line at its last ")" before the CSV writer saw
  // it.
  EXPECT_EQ(
      file("tirago1.txt"),
      "\"ABCDEFGH\",\"3\",\"\",\"12\",\"SAMPLE\",\"ABC01234\",\"     17\","
      "\"(Disk catalog tool\"\r\n");
  // The description loses its brackets here, and the text behind the ")" is dropped.
  EXPECT_EQ(file("tirago.lst"),
            "ABCDEF  3   12.SAMPLE.LZH   Disk catalog tool\r\n");
  EXPECT_STREQ(fx_.st().keys.subPath, "");
  // At depth 3 the board's number goes into pathCodes and boardCode is a single blank, not an
  // empty string.
  EXPECT_STREQ(fx_.st().keys.boardCode, " ");
  EXPECT_STREQ(fx_.st().keys.pathCodes, "3");
}

TEST_F(ListCapture, PromptWithFMSJOrQEndsTheListAndIsPutBack) {
  // Both cases of each letter, with blanks before and behind and with an argument: blanks are
  // removed first, and then the first byte alone decides.
  for (const char* command : {"F", "f", "M", "m", "S", "s", "J x", "j x", "Q",
                              "q", " m", "  q x", "M "}) {
    SCOPED_TRACE(command);
    RunFixture fx;
    NavigationState& n = fx.st().nav;
    chooseSampleList(n);
    fx.openOutputs();
    const std::string before = kListing1 + kDescription1;
    // The second entry stands behind the ending prompt, so finding it in the board file would mean
    // the loop had read on.
    fx.feedLog(promptLine("2") + before + promptLine(command) + kListing2 +
               kDescription2);
    ASSERT_TRUE(fx.nextLine());
    EXPECT_EQ(captureList(fx.st()), Step::kGoOn);
    EXPECT_FALSE(n.listActive);
    EXPECT_EQ(fx.tell(), promptLine("2").size() + before.size());
    // linePos0 is taken before each read, so after the last one it is the start of the ending
    // prompt, and that is where the log is put back to.
    EXPECT_EQ(fx.st().linePos0, fx.tell());
    EXPECT_EQ(fx.fileBytes("ABCDEF30.LST"),
              boardHeader(W("3.BOARD")) + kListing1 + kDescription1 + "\r\n");
    // The prompt must come out of the log a second time, since its command is still to be carried
    // out by whoever reads next.
    ASSERT_TRUE(fx.nextLine());
    EXPECT_TRUE(isPromptLine(fx.st().lineBuf));
  }
}

TEST_F(ListCapture, OtherCommandsAndOtherLinesKeepTheListGoing) {
  // Nothing typed and blanks alone leave no first byte to decide by; the others have one that is
  // not among the five letters.
  for (const char* command : {"", "1", "n", "R", "  ", "2 "}) {
    SCOPED_TRACE(command);
    RunFixture fx;
    NavigationState& n = fx.st().nav;
    chooseSampleList(n);
    fx.openOutputs();
    // The prompt and the page line in between do go to the writers, which must take neither of
    // them for part of an entry.
    fx.feedLog(promptLine("2") + kListing1 + kDescription1 +
               promptLine(command) + "  page 2\r\n" + kListing2 +
               kDescription2);
    ASSERT_TRUE(fx.nextLine());
    EXPECT_EQ(captureList(fx.st()), Step::kGoOn);
    EXPECT_FALSE(n.listActive);
    EXPECT_TRUE(fx.st().log.atEnd());
    EXPECT_EQ(fx.fileBytes("ABCDEF30.LST"),
              boardHeader(W("3.BOARD")) + kListing1 + kDescription1 + "\r\n" +
                  kListing2 + kDescription2 + "\r\n");
  }
}

TEST_F(ListCapture, ListAtTheEndOfTheLogIsCapturedWhole) {
  // The last line has no line end. It is still delivered, and the loop stops at the read after it,
  // which delivers nothing; a loop that stopped as soon as the log was at its end would lose this
  // line.
  feedList(kListing1 + kDescription1 + kListing2 + "      (last line)");
  EXPECT_EQ(capture(), Step::kGoOn);
  EXPECT_FALSE(nav().listActive);
  EXPECT_TRUE(fx_.st().log.atEnd());
  EXPECT_FALSE(fx_.nextLine());
  // The board file ends the line with CR LF although the log did not.
  EXPECT_EQ(board(), boardHeader(W("3.BOARD")) + kListing1 + kDescription1 +
                         "\r\n" + kListing2 + "      (last line)\r\n");
}

// the ending prompt, the log's last line, is put back.
TEST_F(ListCapture, EndingPromptAsTheLastLineIsPutBack) {
  const std::string before = kListing1 + kDescription1;
  const std::string last = std::string(kPromptText) + " =m";
  feedList(before + last);
  EXPECT_EQ(capture(), Step::kGoOn);
  // Reading the last line had brought the log to its end; putting it back must undo that too, or
  // the prompt could not be read again.
  EXPECT_FALSE(fx_.st().log.atEnd());
  EXPECT_EQ(fx_.tell(), offsetOf(before));
  ASSERT_TRUE(fx_.nextLine());
  EXPECT_EQ(fx_.line(), last);
}

// Holding the ending prompt: the log stays behind it, the line buffer holds
// it, and where it starts is kept; with the log's end no line is held.
TEST_F(ListCapture, EndingPromptIsHeldAsRead) {
  const std::string before = kListing1 + kDescription1;
  const std::string ending = promptLine("m");
  feedList(before + ending + W("1.AA") + "\r\n");
  EXPECT_EQ(captureListHoldingPrompt(fx_.st()), Step::kGoOn);
  // captureList() differs from this call just by putting the log back to this offset afterwards.
  EXPECT_EQ(fx_.st().heldLineStart, offsetOf(before));
  EXPECT_EQ(fx_.tell(), offsetOf(before + ending));
  EXPECT_EQ(fx_.line(), std::string(kPromptText) + " =m\n");

  RunFixture atEnd;
  chooseSampleList(atEnd.st().nav);
  atEnd.openOutputs();
  atEnd.feedLog(promptLine("2") + before);
  ASSERT_TRUE(atEnd.nextLine());
  EXPECT_EQ(captureListHoldingPrompt(atEnd.st()), Step::kGoOn);
  // The log ended the list, not a prompt, so the mark must stay unset: a value here would make the
  // driver take the old line buffer for a command.
  EXPECT_EQ(atEnd.st().heldLineStart, RunState::kNoHeldLine);
}

// the first read is taken like every later one.
TEST_F(ListCapture, FirstLineNeverPutsTheLogBackToTheChoosingPrompt) {
  struct Case {
    const char* name;
    std::string first;
  };
  // In the last two cases the read delivers nothing although the log goes on, so the loop must
  // tell this from the log's end and read the next line.
  const Case kCases[] = {
      {"empty first line", "\r\n"},
      {"first line begins with 0x1A", "\x1A\r\n"},
      {"first line begins with 0x1A and holds a listing line",
       std::string("\x1A") + kListing2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunFixture fx;
    NavigationState& n = fx.st().nav;
    chooseSampleList(n);
    fx.openOutputs();
    const std::string before = c.first + kListing1 + kDescription1;
    fx.feedLog(promptLine("2") + before + promptLine("m"));
    ASSERT_TRUE(fx.nextLine());
    EXPECT_EQ(captureList(fx.st()), Step::kGoOn);
    // The bytes of the first line are consumed even when no writer gets them; a log put back to
    // the choosing prompt would stand at offset 0 and run the same list again.
    EXPECT_EQ(fx.tell(), promptLine("2").size() + before.size());
    EXPECT_EQ(fx.fileBytes("ABCDEF30.LST"),
              boardHeader(W("3.BOARD")) + kListing1 + kDescription1 + "\r\n");
  }
}

TEST_F(ListCapture, EndOfTheLogAtTheFirstReadEndsTheListWithNothingPutBack) {
  feedList("");
  EXPECT_EQ(capture(), Step::kGoOn);
  EXPECT_FALSE(nav().listActive);
  EXPECT_TRUE(fx_.st().log.atEnd());
  EXPECT_FALSE(fx_.nextLine());
  // The header is written when the list begins, before the first read, so an empty list still
  // makes its file.
  EXPECT_EQ(board(), boardHeader(W("3.BOARD")));
  EXPECT_EQ(fx_.screen(), "o");
}

// a first line that begins with 0x1A has its command tested.
TEST_F(ListCapture, First1APromptLineWithMEndsTheList) {
  // A first line is normally not tested for a command. This one is not delivered, and that alone
  // brings it to the test.
  feedList(std::string("\x1A") + promptLine("m") + kListing1 + kDescription1);
  EXPECT_EQ(capture(), Step::kGoOn);
  EXPECT_FALSE(nav().listActive);
  // The log goes back to the 0x1A itself, not to the prompt text behind it.
  EXPECT_EQ(fx_.tell(), offsetOf(""));
  EXPECT_EQ(board(), boardHeader(W("3.BOARD")));
}

// a 0x1A line inside a list goes to no writer and does not end it.
TEST_F(ListCapture, A1ALineInsideAListGoesToNoWriter) {
  // Entry 1 stays open across the skipped description and takes the real one after it. The skipped
  // listing line opens no entry, so the second entry appears once, and the empty prompt behind a
  // 0x1A has no command to leave by.
  feedList(kListing1 + "\x1A      (not this one)\r\n" + kDescription1 + "\x1A" +
           kListing2 + std::string("\x1A") + promptLine("") + kListing2 +
           kDescription2);
  EXPECT_EQ(capture(), Step::kGoOn);
  EXPECT_TRUE(fx_.st().log.atEnd());
  EXPECT_EQ(board(), boardHeader(W("3.BOARD")) + kListing1 + kDescription1 +
                         "\r\n" + kListing2 + kDescription2 + "\r\n");
}

TEST_F(ListCapture, A1APromptLineWithQEndsTheList) {
  const std::string before = kListing1 + kDescription1;
  feedList(before + std::string("\x1A") + promptLine("q") + kListing2);
  EXPECT_EQ(capture(), Step::kGoOn);
  EXPECT_FALSE(nav().listActive);
  // As for a first line, the offset kept is that of the 0x1A byte.
  EXPECT_EQ(fx_.tell(), offsetOf(before));
  EXPECT_EQ(board(),
            boardHeader(W("3.BOARD")) + kListing1 + kDescription1 + "\r\n");
}

// an entry still open when its list ends is completed there.
TEST_F(ListCapture, EntryOpenAtTheEndOfTheListIsCompletedThere) {
  // The two ways out of the loop: a leaving prompt, with a description behind it that must not be
  // added to the open entry, and the end of the log.
  const std::string kEnds[] = {promptLine("m") + kDescription2, ""};
  for (const std::string& end : kEnds) {
    SCOPED_TRACE(end);
    RunFixture fx;
    NavigationState& n = fx.st().nav;
    chooseSampleList(n);
    fx.st().options.csvEnabled = true;
    fx.st().options.oneLine =
        OneLineOptions{true, OneLineLayout::kNormal, false};
    fx.openOutputs();
    fx.feedLog(promptLine("2") + kListing1 + end);
    ASSERT_TRUE(fx.nextLine());
    EXPECT_EQ(captureList(fx.st()), Step::kGoOn);
    EXPECT_EQ(fx.fileBytes("ABCDEF30.LST"),
              boardHeader(W("3.BOARD")) + kListing1 + "\r\n");
    // The entry waited for a description; endList() writes it with an empty one.
    EXPECT_EQ(fx.fileBytes("tirago1.txt"), entry1Record("3", ""));
    EXPECT_EQ(fx.fileBytes("tirago.lst"), "ABCDEF  3   12.SAMPLE.LZH   \r\n");
  }
}

TEST_F(ListCapture, NextListDoesNotCompleteAnEntryOfTheListBefore) {
  nav() = NavigationState{};
  options().csvEnabled = true;
  fx_.openOutputs();
  const std::string top = "  " + W("1.AA 2.BB 3.BOARD 4.OTHER") + "\r\n";
  const std::string boardMenu =
      "  " + W("1.XX") + "  " + fileListItem() + "\r\n";
  // The first list ends with its entry still open, and the second begins with a description that
  // has no entry before it. If the open entry outlived its list, that description would complete
  // it under board 4.
  fx_.feedLog(promptLine("J ABCDEFGH") + top + promptLine("3") + boardMenu +
              promptLine("2") + kListing1 + promptLine("m") + top +
              promptLine("4") + boardMenu + promptLine("2") + kDescription1 +
              kListing2 + kDescription2 + promptLine("q"));
  EXPECT_EQ(fx_.runLog(), Step::kGoOn);
  EXPECT_EQ(file("ABCDEF30.LST"),
            boardHeader(W("3.BOARD")) + kListing1 + "\r\n");
  // The stray description is left out here as well, since no entry of this list was open when it
  // came.
  EXPECT_EQ(file("ABCDEF40.LST"),
            boardHeader(W("4.OTHER")) + kListing2 + kDescription2 + "\r\n");
  EXPECT_EQ(file("tirago1.txt"), entry1Record("3", "") +
                                     "\"ABCDEFGH\",\"4\",\"\",\"13\",\"OTHER."
                                     "DOC\",\"XYZ00001\",\"94/12/31\",\"512\","
                                     "\"      3\",\"(Other text)\"\r\n");
}

// A list open at `depth` in SIG "ABCDEFGH" under the menu `numbers`, its
// board titled "９．ＴＩＴＬＥ".
void setListPath(NavigationState& n, int depth,
                 const std::map<int, std::string>& numbers, bool aboutSig) {
  // `numbers` maps an index of pathNumber to its text. Entries not named keep what the state had,
  // which in a new fixture is empty.
  std::strcpy(n.sigName, "ABCDEFGH");
  n.depth = static_cast<std::int16_t>(depth);
  n.aboutSig = aboutSig;
  for (const auto& [d, number] : numbers)
    std::strcpy(n.path.pathNumber[d], number.c_str());
  // The title sits one below the depth, so `depth` must be at least 1.
  std::strcpy(n.path.pathItem[depth - 1], W("9.TITLE").c_str());
  n.listActive = true;
}

// The board file name and the list keys, chosen by depth.
TEST_F(ListCapture, BoardFileNameAndKeysFollowTheDepth) {
  struct Case {
    const char* name;
    int depth;
    bool aboutSig;
    // Keyed by the index in pathNumber: 2 is the board, and higher ones lie below it.
    std::map<int, std::string> numbers;
    const char* fileName;
    const char* subPath;
    const char* boardCode;
    const char* pathCodes;
  };
  // A code is the digit itself up to 9 and a letter from 10 on: 12 gives "C", 34 gives "Y", and 36
  // gives "[", which the file name replaces by "!". With aboutSig at depth 5 the board code counts
  // from 1 instead, so 3 gives "C". The names have two codes up to depth 4 and three from depth 5,
  // taking a byte from the SIG name. The cut cases show the room of the keys: three bytes of
  // pathCodes, nine of subPath, five of boardCode.
  const Case kCases[] = {
      {"depth 3", 3, false, {{2, "3"}}, "ABCDEF30.LST", "", " ", "3"},
      {"depth 4",
       4,
       false,
       {{2, "2"}, {3, "12"}},
       "ABCDEF2C.LST",
       "12",
       "C",
       "2"},
      {"depth 5",
       5,
       false,
       {{2, "2"}, {3, "1"}, {4, "10"}},
       "ABCDE21A.LST",
       "1-10",
       "A",
       "21"},
      {"depth 6",
       6,
       false,
       {{2, "2"}, {3, "1"}, {4, "3"}, {5, "4"}},
       "ABCDE213.LST",
       "1-3-4",
       "4",
       "213"},
      {"aboutSig, 7",
       4,
       true,
       {{2, "7"}, {3, "3"}},
       "ABCDEF_3.LST",
       "3",
       "#",
       "3"},
      {"aboutSig, 4",
       4,
       true,
       {{2, "4"}, {3, "3"}},
       "ABCDEF$3.LST",
       "3",
       "$",
       "3"},
      {"aboutSig, 5",
       4,
       true,
       {{2, "5"}, {3, "3"}},
       "ABCDEF$3.LST",
       "3",
       "5",
       "3"},
      {"aboutSig, 07 is not 7",
       4,
       true,
       {{2, "07"}, {3, "3"}},
       "ABCDEF$3.LST",
       "3",
       "07",
       "3"},
      {"aboutSig, depth 3", 3, true, {{2, "7"}}, "ABCDEF_0.LST", "", "#", ""},
      {"aboutSig, depth 5",
       5,
       true,
       {{2, "7"}, {3, "1"}, {4, "3"}},
       "ABCDE_13.LST",
       "1-3",
       "C",
       "1"},
      {"pathCodes cut",
       3,
       false,
       {{2, "0003"}},
       "ABCDEF30.LST",
       "",
       " ",
       "000"},
      {"subPath cut",
       6,
       false,
       {{2, "2"}, {3, "0012"}, {4, "0034"}, {5, "0005"}},
       "ABCDE2CY.LST",
       "0012-0034",
       "5",
       "2CY"},
      {"boardCode cut",
       3,
       true,
       {{2, "0000007"}},
       "ABCDEF$0.LST",
       "",
       "00000",
       ""},
      {"unsafe bytes replaced in the name only",
       4,
       false,
       {{2, "2"}, {3, "36"}},
       "ABCDEF2!.LST",
       "36",
       "[",
       "2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunFixture fx;
    setListPath(fx.st().nav, c.depth, c.numbers, c.aboutSig);
    // The capture function itself builds subPath; boardCode and pathCodes are keys of the one-line
    // list, so it has to be on for them to be checked.
    fx.st().options.oneLine =
        OneLineOptions{true, OneLineLayout::kNormal, false};
    fx.openOutputs();
    // A line that is no listing line, so the file holds its header alone and the case is about
    // names and keys.
    fx.feedLog(promptLine("2") + "x\r\n");
    ASSERT_TRUE(fx.nextLine());
    EXPECT_EQ(captureList(fx.st()), Step::kGoOn);
    EXPECT_EQ(fx.fileBytes(c.fileName), boardHeader(W("9.TITLE")));
    EXPECT_STREQ(fx.st().keys.subPath, c.subPath);
    EXPECT_STREQ(fx.st().keys.boardCode, c.boardCode);
    EXPECT_STREQ(fx.st().keys.pathCodes, c.pathCodes);
  }
}

TEST_F(ListCapture, KeysKeepTheirValuesAtOtherDepths) {
  struct Case {
    const char* name;
    int depth;
    std::map<int, std::string> numbers;
    const char* fileName;
  };
  // The key builders return without writing at these depths. The file name still gets its numbers:
  // below depth 3 the capture passes on entries 3 and 4 of the path, even left-over ones, and at
  // depth 7 it uses the same three numbers as at depth 5.
  const Case kCases[] = {
      // pathNumber[3] and [4] left from a deeper path before
      {"depth 2", 2, {{2, "2"}, {3, "1"}, {4, "3"}}, "ABCDE213.LST"},
      {"depth 7",
       7,
       {{2, "2"}, {3, "1"}, {4, "3"}, {5, "4"}, {6, "5"}},
       "ABCDE213.LST"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunFixture fx;
    setListPath(fx.st().nav, c.depth, c.numbers, false);
    // Values no builder would make from these numbers, so a key that was written after all is
    // noticed.
    std::strcpy(fx.st().keys.subPath, "KEEP");
    std::strcpy(fx.st().keys.boardCode, "K");
    std::strcpy(fx.st().keys.pathCodes, "KK");
    fx.st().options.oneLine =
        OneLineOptions{true, OneLineLayout::kNormal, false};
    fx.openOutputs();
    fx.feedLog(promptLine("2") + "x\r\n");
    ASSERT_TRUE(fx.nextLine());
    EXPECT_EQ(captureList(fx.st()), Step::kGoOn);
    EXPECT_EQ(fx.fileBytes(c.fileName), boardHeader(W("9.TITLE")));
    EXPECT_STREQ(fx.st().keys.subPath, "KEEP");
    EXPECT_STREQ(fx.st().keys.boardCode, "K");
    EXPECT_STREQ(fx.st().keys.pathCodes, "KK");
  }
}

TEST_F(ListCapture, BoardFileGoesToTheListDirectory) {
  fx_.files().addDirectory("out");
  // The directory carries its own backslash and is put before the file name as it stands. It is
  // set before feedList() opens the outputs.
  std::strcpy(options().listDir, "OUT\\");
  feedList(kListing1 + kDescription1);
  EXPECT_EQ(capture(), Step::kGoOn);
  EXPECT_EQ(file("OUT\\ABCDEF30.LST"),
            boardHeader(W("3.BOARD")) + kListing1 + kDescription1 + "\r\n");
}

TEST_F(ListCapture, BoardFileThatCannotBeOpenedEndsTheRun) {
  fx_.files().failOpen("ABCDEF30.LST");
  feedList(kListing1 + kDescription1);
  // The failure comes out of beginList(), so the loop does not read a single line.
  EXPECT_EQ(capture(), Step::kEnd);
  EXPECT_EQ(fx_.st().exitCode, 1);
  EXPECT_NE(fx_.errors().find(sjis_text::kCannotOpen), std::string::npos);
}

// closing the board file before shows its write failure.
TEST_F(ListCapture, FailureShownWhenThePreviousBoardFileIsClosedEndsTheRun) {
  fx_.files().failClose("OLD.LST");
  feedList(kListing1 + kDescription1);
  (void)fx_.st().listStream.close();
  // Takes the place of the list stream's file, so that the capture has to close it when it opens
  // its own board file, and the armed failure shows there.
  fx_.st().listStream.open(fx_.files().openAppend(DosName{"", "", "OLD.LST"}));
  EXPECT_EQ(capture(), Step::kEnd);
  EXPECT_EQ(fx_.st().exitCode, 1);
  // The whole screen is compared: the run ends before the board's "o" is shown.
  EXPECT_EQ(fx_.screen(), kDiskFullMessage);
}

// What a list wrote waits in memory after the list ends, while the file
// stays open for the board's next list; it is all stored once the run
// writes its outputs out.
TEST_F(ListCapture, WhatTheListWroteIsHeldUntilItIsWrittenOut) {
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "kept open" : "made by the run");
    RunFixture fx;
    chooseSampleList(fx.st().nav);
    if (existed) fx.files().addFile("ABCDEF30.LST", "old\r\n");
    fx.openOutputs();
    fx.feedLog(promptLine("2") + kListing1 + kDescription1 + promptLine("m"));
    ASSERT_TRUE(fx.nextLine());
    EXPECT_EQ(captureList(fx.st()), Step::kGoOn);
    // Looks at the stored bytes directly, and must come before the fixture's fileBytes() below,
    // which also shows what was still held.
    EXPECT_EQ(fx.files().fileBytes("ABCDEF30.LST"), existed ? "old\r\n" : "");
    const std::string head = existed ? "old\r\n" : boardHeader(W("3.BOARD"));
    EXPECT_EQ(fx.fileBytes("ABCDEF30.LST"),
              head + kListing1 + kDescription1 + "\r\n");
    EXPECT_TRUE(fx.st().listStream.isOpen());
  }
}

// Enough entries to fill the pool of held output a few times over, so that
// a failing file shows its failure while the list runs.
std::string manyEntries() {
  const std::string entry = kListing1 + kDescription1;
  // About three times what the pool holds. Less than one pool could stay in memory until the list
  // is over, and the failure would then not end the list.
  const std::size_t count =
      3 * OutputPool::kPages * OutputPool::kPageSize / entry.size();
  std::string list;
  list.reserve(count * entry.size());
  for (std::size_t k = 0; k < count; ++k) list += entry;
  return list;
}

TEST_F(ListCapture, WriteFailureOfTheBoardFileEndsTheRun) {
  fx_.files().failWrite("ABCDEF30.LST");
  feedList(manyEntries() + promptLine("m"));
  EXPECT_EQ(capture(), Step::kEnd);
  EXPECT_EQ(fx_.st().exitCode, 1);
  const std::string screen = fx_.screen();
  // Guards the subtraction below, which would wrap around on a shorter screen.
  ASSERT_GE(screen.size(), kDiskFullMessage.size());
  EXPECT_EQ(screen.substr(screen.size() - kDiskFullMessage.size()),
            kDiskFullMessage);
  // The run stopped within the list, at the write that failed, and did not read the log through
  // first.
  EXPECT_FALSE(fx_.st().log.atEnd());
}

TEST_F(ListCapture, WriteFailureOfTheCsvFileEndsTheRun) {
  options().csvEnabled = true;
  fx_.files().failWrite("tirago1.txt");
  feedList(manyEntries() + promptLine("m"));
  // The CSV writer comes last in the order of writers, and its failure must still stop the loop.
  EXPECT_EQ(capture(), Step::kEnd);
  EXPECT_EQ(fx_.st().exitCode, 1);
  const std::string screen = fx_.screen();
  ASSERT_GE(screen.size(), kDiskFullMessage.size());
  EXPECT_EQ(screen.substr(screen.size() - kDiskFullMessage.size()),
            kDiskFullMessage);
}

TEST_F(ListCapture, WriteFailureOfTheOneLineListDoesNotEndTheList) {
  options().oneLine = OneLineOptions{true, OneLineLayout::kNormal, false};
  fx_.files().failWrite("tirago.lst");
  const std::string list = manyEntries();
  feedList(list + promptLine("m"));
  EXPECT_EQ(capture(), Step::kGoOn);
  EXPECT_EQ(fx_.st().exitCode, 0);
  // The writer switches itself off and reports no failure, so the loop skips it from then on and
  // the other writers go on to the ending prompt.
  EXPECT_FALSE(options().oneLine.on);
  EXPECT_EQ(fx_.tell(), offsetOf(list));
  EXPECT_NE(fx_.screen().find(sjis_text::kOneLineDiskFull), std::string::npos);
}

}  // namespace
}  // namespace mebra
