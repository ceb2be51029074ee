// Tests of menu capture.
#include "log/menu_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "log/line_reader.h"
#include "sjis/sjis_string.h"
#include "testing/run_fixture.h"
#include "testing/sjis_literals.h"

namespace mebra {
namespace {

using sjis_text::kCornerEndText;

// W("1.AA BB") is "１．ＡＡ　ＢＢ": the blanks inside are full-width too.
std::string W(std::string_view ascii) { return wide(ascii); }

// --- splitMenuItem --------------------------------------------------------

struct Split {
  // When this is false, the cases expect `slot` to still read "untouched" and `rest` to equal the
  // line given, because a miss must change nothing.
  bool found;
  std::string slot;
  std::string rest;  // the line afterwards
};

// Runs splitMenuItem() on a writable copy, as it cuts the line in place, and hands back all it may
// have changed. `line` must hold at most kLineBufferSize - 1 bytes, the limit splitMenuItem()
// itself sets.
Split split(const std::string& line, int n) {
  // The zero fill gives the copied line its terminator, since memcpy() brings only the bytes of
  // the string.
  char work[kLineBufferSize + 8] = {};
  std::memcpy(work, line.data(), line.size());
  char slot[kItemSize + 8];
  // The fill must come before the text: "untouched" and its NUL then stand at the front, and the
  // 'Z' bytes behind the slot are left to show a write past its end.
  std::memset(slot, 'Z', sizeof slot);
  std::strcpy(slot, "untouched");
  const bool found = splitMenuItem(work, slot, n);
  // Index kItemSize is the first byte behind an item slot, so a single byte too many, such as a
  // misplaced terminator, changes it.
  EXPECT_EQ(slot[kItemSize], 'Z') << "written past the slot";
  return Split{found, slot, work};
}

// Each case gives a line and the number looked for, and checks three things at once: whether the
// item was found, the text in the slot, and what is left of the line for the next search.
TEST(SplitMenuItem, FindsItemNAndCutsItOffTheLine) {
  const std::string corner = kCornerEndText;
  struct Case {
    const char* name;
    std::string line;
    int n;
    Split want;
  };
  // Two cases show how the ends are chosen. In "1.AA 2.BB 2.CC", item 1 ends before the first 2,
  // but the line goes on at the last 2, so "2.BB" is lost. In "1.AA12 2.BB", the one digit
  // standing before the blank is dropped from the title, which leaves "1.AA1". Where no item n + 1
  // follows, the line stays whole, and the corner end item empties it.
  const Case kCases[] = {
      {"two items, the first",
       "  " + W("1.AA") + "   " + W("2.BB") + "\n",
       1,
       {true, W("1.AA"), W("2.BB") + "\n"}},
      {"the last item of a line, line unchanged",
       W("2.BB") + "\n",
       2,
       {true, W("2.BB"), W("2.BB") + "\n"}},
      {"no item of that number",
       W("2.BB") + "\n",
       3,
       {false, "untouched", W("2.BB") + "\n"}},
      {"inner blank",
       W("1.AA") + " " + W("BB") + "   " + W("2.CC") + "\n",
       1,
       {true, W("1.AA") + " " + W("BB"), W("2.CC") + "\n"}},
      {"inner full-width blank",
       W("1.AA BB  2.CC") + "\n",
       1,
       {true, W("1.AA BB"), W("2.CC") + "\n"}},
      {"two digits",
       W("10.XX") + "\n",
       10,
       {true, W("10.XX"), W("10.XX") + "\n"}},
      {"two digits are not item 1",
       W("10.XX") + "\n",
       1,
       {false, "untouched", W("10.XX") + "\n"}},
      {"leading zero",
       W("05.XX") + "\n",
       5,
       {true, W("05.XX"), W("05.XX") + "\n"}},
      {"three digits: not 1",
       W("123.XX") + "\n",
       1,
       {false, "untouched", W("123.XX") + "\n"}},
      {"three digits: not 12",
       W("123.XX") + "\n",
       12,
       {false, "untouched", W("123.XX") + "\n"}},
      {"three digits: the last digit is a one-digit number",
       W("2.AA 123.BB") + "\n",
       2,
       {true, W("2.AA"), W("3.BB") + "\n"}},
      {"jump from 1 to 3: item 1 runs to the line end",
       W("1.AA 3.CC") + "\n",
       1,
       {true, W("1.AA 3.CC"), W("1.AA 3.CC") + "\n"}},
      {"jump from 1 to 3: no item 2",
       W("1.AA 3.CC") + "\n",
       2,
       {false, "untouched", W("1.AA 3.CC") + "\n"}},
      {"corner end", corner + "\n", 5, {true, corner, ""}},
      {"corner end wins over a numbered item",
       "  " + W("3.AA") + "  " + corner + "\n",
       3,
       {true, corner, ""}},
      {"next number right after a title character, a blank earlier",
       W("1.AA BB2.CC") + "\n",
       1,
       {true, W("1.AA BB"), W("2.CC") + "\n"}},
      {"next number right after the title, no blank",
       W("1.AA2.BB") + "\n",
       1,
       {true, W("1.AA2.BB"), W("1.AA2.BB") + "\n"}},
      {"title ending in a digit before a full-width blank",
       W("1.AA1 2.BB") + "\n",
       1,
       {true, W("1.AA"), W("2.BB") + "\n"}},
      {"title ending in two digits before a full-width blank",
       W("1.AA12 2.BB") + "\n",
       1,
       {true, W("1.AA1"), W("2.BB") + "\n"}},
      {"digit without period, then an inner blank",
       W("1.AA2B CC") + "\n",
       1,
       {true, W("1.AA2B"), W("1.AA2B CC") + "\n"}},
      {"n again behind the next item",
       W("1.AA 2.BB 1.CC") + "\n",
       1,
       {true, W("1.AA"), W("2.BB 1.CC") + "\n"}},
      {"a later n + 1 moves the next start",
       W("1.AA 2.BB 2.CC") + "\n",
       1,
       {true, W("1.AA"), W("2.CC") + "\n"}},
      {"a later n without n + 1 moves the item start",
       W("1.AA 1.BB") + "\n",
       1,
       {true, W("1.BB"), W("1.AA 1.BB") + "\n"}},
      {"number right after a title character",
       W("AA1.BB") + "\n",
       1,
       {false, "untouched", W("AA1.BB") + "\n"}},
      {"ASCII digits are no number",
       "1. AA\n",
       1,
       {false, "untouched", "1. AA\n"}},
      {"no line end: to the end of the line",
       W("1.AA"),
       1,
       {true, W("1.AA"), W("1.AA")}},
      {"blank before the line end",
       W("1.AA") + " \n",
       1,
       {true, W("1.AA"), W("1.AA") + " \n"}},
      {"empty line", "", 1, {false, "untouched", ""}},
  };
  // A case that fails does not stop the others; the trace puts its name beside each failed check.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Split got = split(c.line, c.n);
    EXPECT_EQ(got.found, c.want.found);
    EXPECT_EQ(got.slot, c.want.slot);
    EXPECT_EQ(got.rest, c.want.rest);
  }
}

// an item text is cut at 77 bytes, at a character boundary.
TEST(SplitMenuItem, TextBeyond77BytesIsCut) {
  // The number and its period take 4 bytes, and 38 characters of 2 bytes bring the text to 80.
  std::string twoByte = W("1.");
  for (int k = 0; k < 38; ++k) twoByte += W("A");  // 80 bytes
  Split got = split(twoByte, 1);
  EXPECT_TRUE(got.found);
  // 4 + 36 * 2 = 76 bytes end on a whole character. Byte 77 would be the first half of the next
  // one, so it is left out although the slot has room for it.
  EXPECT_EQ(got.slot, twoByte.substr(0, 76));

  // With one-byte characters behind the number, every length from 4 on is a character boundary, so
  // here the full 77 bytes are kept.
  const std::string ascii = W("1.") + std::string(76, 'A');  // 80 bytes
  got = split(ascii, 1);
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.slot, ascii.substr(0, 77));
}

// --- findPeriodBytes ------------------------------------------------------

// findPeriodBytes() of `line` put into a line buffer whose bytes behind it
// are `behind`, beside the plain twin.
void expectPeriodBytesAsPlain(const std::string& line, char behind) {
  // The tuned search gets a full-size line buffer because it may look at whole blocks of sixteen
  // pairs, beyond the end of a short line. `line` must be shorter than kLineBufferSize, so that
  // its terminator fits.
  char buffer[kLineBufferSize];
  // Filled first, then overwritten by the line and its terminator: what stays behind them is
  // `behind`. The plain twin reads the string itself, so a tuned result that depended on those
  // bytes could differ from it.
  std::memset(buffer, behind, sizeof buffer);
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\0';
  const int length = static_cast<int>(line.size());
  const PeriodBytes tuned = findPeriodBytes(buffer, length);
  const PeriodBytes plain = findPeriodBytesPlain(line.c_str(), length);
  // A failed ASSERT leaves only this helper, so a caller's loop goes on to its next line. The
  // message prints the line, which is the one way to tell a random line that failed.
  ASSERT_EQ(tuned.period, plain.period) << testing::PrintToString(line);
  ASSERT_EQ(tuned.lastCorner, plain.lastCorner) << testing::PrintToString(line);
}

TEST(PeriodBytes, AgreeWithThePlainSearch) {
  const std::string corner = kCornerEndText;
  struct Case {
    const char* name;
    std::string line;
    bool period;
    int lastCorner;
  };
  // The expected positions are byte offsets. In "1.AA", a blank and the corner end item, four
  // full-width characters take 8 bytes and the blank 1, so the corner begins at 9. Fifteen 'x' put
  // 0x81 at offset 15 and 0x44 at offset 16, a pair that lies across the border of the first
  // sixteen bytes.
  const Case kCases[] = {
      {"none", "  Welcome\n", false, -1},
      {"an item", "  " + W("1.AA") + "\n", true, -1},
      {"a period at the first byte cannot be", "D\x81", false, -1},
      {"the corner end item", W("1.AA") + " " + corner, true, 9},
      {"corner bytes at the start", corner, true, 0},
      {"two corners, the last counts", corner + corner, true,
       static_cast<int>(corner.size())},
      {"a period in the last pair", std::string(78, 'x') + "\x81" + "D", true,
       -1},
      {"a period on the sixteen-byte step", std::string(15, 'x') + "\x81" + "D",
       true, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The plain search is held against the hand-written values first. Only then can it serve as
    // the measure of the tuned one, here and for the random lines below, which have no expected
    // values of their own.
    const PeriodBytes plain =
        findPeriodBytesPlain(c.line.c_str(), static_cast<int>(c.line.size()));
    EXPECT_EQ(plain.period, c.period);
    EXPECT_EQ(plain.lastCorner, c.lastCorner);
    expectPeriodBytesAsPlain(c.line, '\0');
    // The second fill puts the first byte of a period behind the terminator, where the first run
    // had only zeros.
    expectPeriodBytesAsPlain(c.line, '\x81');
  }
  // Lines of every length a line buffer holds, of the bytes that matter.
  const char kBytes[] = {'\x81', 'D', '\x82', 'd', ' ', 'x'};
  // The fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 random(20270105);
  for (int k = 0; k < 20000; ++k) {
    std::string line;
    // The + 1 lets the size reach kLineTextBytes itself; 0, the empty line, occurs as well.
    const std::size_t size = random() % (kLineTextBytes + 1);
    for (std::size_t n = 0; n < size; ++n)
      line += kBytes[random() % sizeof kBytes];
    expectPeriodBytesAsPlain(line, kBytes[random() % sizeof kBytes]);
  }
}

// --- captureMenu ----------------------------------------------------------

class MenuCapture : public ::testing::Test {
 protected:
  // Puts the log in and reads its first line, the calling prompt line.
  void feedLogAfterPrompt(const std::string& menuAndRest) {
    // Capture starts behind the prompt line whose command printed the menu. Were that line not
    // read first, captureMenu() would meet it as the next prompt and stop with an empty table.
    fx_.feedLog(promptLine("3") + menuAndRest);
    ASSERT_TRUE(fx_.nextLine());
  }
  void capture() { captureMenu(fx_.st().lineBuf, menu(), fx_.st().log); }
  MenuTable& menu() { return fx_.st().nav.menu; }
  // The items up to the end mark (at most 49).
  std::vector<std::string> items() {
    // Starts at 1 because slot 0 is a guard, and stops at the first empty slot because those
    // behind it may still hold items of an older menu.
    std::vector<std::string> got;
    for (int k = 1; k <= 49 && menu().slot[k][0] != '\0'; ++k)
      got.push_back(menu().slot[k]);
    return got;
  }
  // The log offset right behind `before`, which follows the calling prompt line. offsetOf("") is
  // thus the start of the first menu line, and offsetOf(menuText) that of the prompt which ends
  // the menu.
  std::uint64_t offsetOf(const std::string& before) const {
    return promptLine("3").size() + before.size();
  }

  // The test framework builds a new fixture object for each test, so each one starts with its own
  // log and menu table.
  RunFixture fx_;
};

TEST_F(MenuCapture,
       ItemsOnSeveralLinesAreNumberedOnAndTheLogIsPutBackToThePrompt) {
  // The number looked for carries over from line to line: 3 is sought after the first line, passes
  // the empty line and the heading, whose 3 is an ASCII digit, and is found on the fourth.
  const std::string menuText = "  " + W("1.AA") + "   " + W("2.BB") + "\r\n" +
                               "\r\n" + "  -- heading 3 --\r\n" + W("3.CC") +
                               "  " + W("4.DD") + "\r\n";
  feedLogAfterPrompt(menuText + promptLine("") + "after\r\n");
  capture();
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA"), W("2.BB"), W("3.CC"),
                                               W("4.DD")}));
  EXPECT_EQ(menu().slot[5][0], '\0');
  EXPECT_EQ(fx_.tell(), offsetOf(menuText));
  EXPECT_FALSE(fx_.st().log.atEnd());
  // Reading on must give the whole prompt line again, which shows that the log was set back to its
  // first byte. Its line end arrives as a lone LF.
  ASSERT_TRUE(fx_.nextLine());
  EXPECT_EQ(fx_.line(), std::string(sjis_text::kPromptText) + " =\n");
}

TEST_F(MenuCapture, MenusOfTheTable) {
  const std::string corner = kCornerEndText;
  struct Case {
    const char* name;
    std::string menu;
    std::vector<std::string> want;
  };
  // Items 1 to 12 stand three to a line: those divisible by 3 end their line, and the others are
  // followed by two blanks.
  std::string twelve;
  std::vector<std::string> twelveItems;
  for (int k = 1; k <= 12; ++k) {
    const std::string item = W(std::to_string(k) + ".T");
    twelve += item + (k % 3 == 0 ? "\r\n" : "  ");
    twelveItems.push_back(item);
  }
  // 80 bytes whose last is the first byte of a two-byte character.
  std::string cutAtEnd = W("1.");
  // 4 bytes of number, 37 * 2 of title, then 'B' and 0x83 make 80. The slot keeps 76 of them,
  // because the 37th full-width 'A' takes bytes 77 and 78 and would be split at 77.
  for (int k = 0; k < 37; ++k) cutAtEnd += W("A");
  cutAtEnd += "B\x83";
  // In "2.BB 1.AA", item 1 has no 2 behind it, so the line stays whole, and the search for 2 then
  // finds "2.BB 1.AA" on it. In "1.AA 2.BB" followed by the corner end item, the search for 1
  // already takes the corner end and empties the line. Slot 1 holds it, 2 is looked for next, and
  // the "3.CC" of the following line is passed over.
  const Case kCases[] = {
      {"two-digit numbers across lines", twelve, twelveItems},
      {"a jump in the numbers",
       W("1.AA 3.CC") + "\r\n" + W("4.DD") + "\r\n" + W("2.BB 3.CC") + "\r\n",
       {W("1.AA 3.CC"), W("2.BB"), W("3.CC")}},
      {"corner end as the next item",
       W("1.AA 2.BB") + "\r\n" + W("3.CC") + "  " + corner + "\r\n" +
           W("4.DD") + "\r\n",
       {W("1.AA"), W("2.BB"), corner, W("4.DD")}},
      {"a help note quoting item 1",
       W("1.AA 2.BB 1.CC") + "\r\n",
       {W("1.AA"), W("2.BB 1.CC")}},
      {"a later number before an earlier one on a line",
       W("2.BB 1.AA") + "\r\n" + W("3.CC") + "\r\n",
       {W("1.AA"), W("2.BB 1.AA"), W("3.CC")}},
      {"no item at all", "  Welcome\r\n\r\n", {}},
      {"a NUL ends the line",
       W("1.AA") + std::string(1, '\0') + W(" 2.BB") + "\r\n" + W("2.CC") +
           "\r\n",
       {W("1.AA"), W("2.CC")}},
      {"a bare CR ends the line",
       W("1.AA") + "\r" + W(" 2.BB") + "\r\n" + W("2.CC") + "\r\n",
       {W("1.AA"), W("2.CC")}},
      {"lines ended by LF alone",
       W("1.AA 2.BB") + "\n" + W("3.CC") + "\n",
       {W("1.AA"), W("2.BB"), W("3.CC")}},
      {"a cut character at the end of an 80-byte line",
       cutAtEnd + "\r\n" + W("2.CC") + "\r\n",
       {cutAtEnd.substr(0, 76), W("2.CC")}},
      {"a digit followed by a full-width blank is no number",
       W("1 AA 1.BB 2.CC") + "\r\n",
       {W("1.BB"), W("2.CC")}},
      {"a later next number moves the cut",
       W("1.AA 2.BB 3.CC 2.DD") + "\r\n" + W("3.EE") + "\r\n",
       {W("1.AA"), W("2.DD"), W("3.EE")}},
      {"corner end bytes out of step stay title text",
       W("1.") + "\x88" + corner + W(" 2.BB") + "\r\n",
       {W("1.") + "\x88" + corner, W("2.BB")}},
      {"corner end behind a cut takes the line",
       W("1.AA 2.BB") + "  " + corner + "\r\n" + W("3.CC") + "\r\n",
       {corner}},
      {"a number at the line end has no period",
       W("1.AA 2") + "\r\n" + W("2.BB 12") + "\r\n",
       {W("1.AA"), W("2.BB")}},
      {"two-digit numbers behind runs of blanks",
       W("1.A 2.B 3.C 4.D 5.E") + "\r\n" + W("6.F 7.G 8.H 9.I") + "    " +
           W("10.J    11.K") + " \r\n",
       {W("1.A"), W("2.B"), W("3.C"), W("4.D"), W("5.E"), W("6.F"), W("7.G"),
        W("8.H"), W("9.I"), W("10.J"), W("11.K")}},
      {"a number right behind title text begins no item",
       W("AA1.BB") + "\r\n" + W("1.CC") + "\r\n",
       {W("1.CC")}},
      {"title text behind ASCII blanks",
       "   " + W("1.AA") + "   BB   " + W("2.CC") + "\r\n",
       {W("1.AA") + "   BB", W("2.CC")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fixture for each case, so that neither older items nor remembered lines of one case can
    // reach the next.
    RunFixture fx;
    fx.feedLog(promptLine("3") + c.menu + promptLine("1"));
    ASSERT_TRUE(fx.nextLine());
    MenuTable& table = fx.st().nav.menu;
    captureMenu(fx.st().lineBuf, table, fx.st().log);
    std::vector<std::string> got;
    for (int k = 1; k <= 49 && table.slot[k][0] != '\0'; ++k)
      got.push_back(table.slot[k]);
    EXPECT_EQ(got, c.want);
    // The log must stand at the start of the closing prompt line, also after lines that gave no
    // item or were cut short at a NUL or CR.
    EXPECT_EQ(fx.tell(), promptLine("3").size() + c.menu.size());
  }
}

TEST_F(MenuCapture, SlotsBehindTheEndMarkAndSlotZeroKeepWhatTheyHeld) {
  // Slots 0 to 5 get a known text, so that the slots the capture writes can be told from those it
  // leaves alone.
  for (int k = 0; k <= 5; ++k) std::strcpy(menu().slot[k], "old");
  feedLogAfterPrompt(W("1.AA 2.BB") + "\r\n" + promptLine(""));
  capture();
  EXPECT_STREQ(menu().slot[0], "old");
  EXPECT_EQ(std::string(menu().slot[1]), W("1.AA"));
  EXPECT_EQ(std::string(menu().slot[2]), W("2.BB"));
  // Two items fill slots 1 and 2, and the end mark goes into slot 3. Slots 4 and 5 keep "old",
  // which is why a reader must not go past the first empty slot.
  EXPECT_STREQ(menu().slot[3], "");
  EXPECT_STREQ(menu().slot[4], "old");
  EXPECT_STREQ(menu().slot[5], "old");
}

TEST_F(MenuCapture,
       PromptRightAfterThePromptGivesAnEmptyTableAndPutsTheLogBack) {
  std::strcpy(menu().slot[1], "old");
  std::strcpy(menu().slot[2], "old");
  const std::string second = promptLine("2");
  feedLogAfterPrompt(second + W("1.AA") + "\r\n");
  capture();
  // With no item found the end mark lands in slot 1, so the table reads as empty although slot 2
  // still holds an older item.
  EXPECT_STREQ(menu().slot[1], "");
  EXPECT_STREQ(menu().slot[2], "old");
  EXPECT_EQ(fx_.tell(), offsetOf(""));
  ASSERT_TRUE(fx_.nextLine());
  EXPECT_EQ(fx_.line(), std::string(sjis_text::kPromptText) + " =2\n");
}

TEST_F(MenuCapture, LogEndingInsideAMenuKeepsTheItemsFoundAndStaysAtItsEnd) {
  feedLogAfterPrompt(W("1.AA") + "\r\n" + W("2.BB") + "\r\n");
  capture();
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA"), W("2.BB")}));
  // With no prompt line to go back to, the log stays at its end, and the next read finds nothing.
  EXPECT_TRUE(fx_.st().log.atEnd());
  EXPECT_FALSE(fx_.nextLine());
}

// a last line without line end is examined.
TEST_F(MenuCapture, LastLineWithoutLineEndIsExamined) {
  feedLogAfterPrompt(W("1.AA") + "\r\n" + W("2.BB"));
  capture();
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA"), W("2.BB")}));
  EXPECT_TRUE(fx_.st().log.atEnd());
}

// a prompt that is the log's last line is put back all the same.
TEST_F(MenuCapture, PromptAsTheLastLineWithoutLineEndIsPutBack) {
  const std::string menuText = W("1.AA") + "\r\n";
  const std::string last = std::string(sjis_text::kPromptText) + " =2";
  feedLogAfterPrompt(menuText + last);
  capture();
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA")}));
  // Reading this prompt used up the log, so putting it back must also undo the end state, or the
  // caller would take the log for finished and lose the last command.
  EXPECT_FALSE(fx_.st().log.atEnd());
  EXPECT_EQ(fx_.tell(), offsetOf(menuText));
  ASSERT_TRUE(fx_.nextLine());
  EXPECT_EQ(fx_.line(), last);
  EXPECT_FALSE(fx_.nextLine());
}

// a 0x1A line that holds the marker stops capture like any prompt.
TEST_F(MenuCapture, PromptLineBeginningWith1AStopsCaptureAndIsPutBack) {
  const std::string menuText = W("1.AA") + "\r\n";
  feedLogAfterPrompt(menuText + std::string("\x1A") + promptLine("2") +
                     W("2.BB") + "\r\n");
  capture();
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA")}));
  EXPECT_EQ(fx_.tell(), offsetOf(menuText));
  RunState& st = fx_.st();
  // For a line beginning with 0x1A the reader returns false although the line is in the buffer and
  // the log goes on. False alone therefore does not mean the end of the log; atEnd() has to be
  // asked too.
  EXPECT_FALSE(readLogLine(st.lineBuf, kLineCapacity, st.log));
  EXPECT_FALSE(st.log.atEnd());
  EXPECT_EQ(fx_.line(), std::string("\x1A") + promptLine("2"));
}

// a 0x1A line that is no prompt is examined as the reader
// left it.
TEST_F(MenuCapture, LineBeginningWith1AIsExaminedInItsRawForm) {
  // Only the 0x1A line keeps its CR. The line with item 3 comes through the ordinary way, and its
  // item ends without one.
  feedLogAfterPrompt("\x1A " + W("1.AA") + "  " + W("2.BB") + " \r\n" +
                     W("3.CC") + "\r\n" + promptLine(""));
  capture();
  // The CR is title text to the scan: it withdraws the end at the blank.
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA"), W("2.BB") + " \r",
                                               W("3.CC")}));
}

TEST_F(MenuCapture, RawCrOfA1ALineStaysInTheItem) {
  feedLogAfterPrompt("\x1A " + W("1.AA") + "\r\n" + promptLine(""));
  // The LF ends the item but the CR before it does not, so the CR becomes the last byte of the
  // item's text.
  capture();
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA") + "\r"}));
}

// a last line that begins with 0x1A and has no line end ends the log.
TEST_F(MenuCapture, Last1ALineWithoutLineEndIsNotExamined) {
  feedLogAfterPrompt(W("1.AA") + "\r\n" + "\x1A " + W("2.BB"));
  capture();
  // Item 2 is not taken, unlike on an ordinary last line without line end, whose item is kept.
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA")}));
  EXPECT_TRUE(fx_.st().log.atEnd());
}

// items beyond 49 are dropped; nothing is written behind the table.
TEST_F(MenuCapture, ItemsBeyond49AreDropped) {
  // The slots are the last member of MenuTable and its members are made of single bytes, so no
  // padding comes between: a write to a slot 50 would land in `guard`. Adding a member behind the
  // slots would make this check miss such a write.
  struct Guarded {
    MenuTable table;
    char guard[256];
  };
  // On the heap because of the remembered lines: a short one takes 3 + 4 + 4 + 47 = 58 bytes, so
  // 4096 of them alone fill 237568 bytes.
  auto guarded = std::make_unique<Guarded>();
  std::memset(guarded->guard, 'G', sizeof guarded->guard);
  std::string menuText;
  // Items 50 to 52 are three more than the table has slots for.
  for (int k = 1; k <= 52; ++k)
    menuText += W(std::to_string(k) + ".T") + "\r\n";
  feedLogAfterPrompt(menuText + promptLine(""));
  captureMenu(fx_.st().lineBuf, guarded->table, fx_.st().log);
  for (int k = 1; k <= 49; ++k) {
    EXPECT_EQ(std::string(guarded->table.slot[k]), W(std::to_string(k) + ".T"))
        << k;
  }
  EXPECT_EQ(std::string(guarded->guard, sizeof guarded->guard),
            std::string(256, 'G'));
  // Lines behind item 49 are still read up to the prompt, so a menu that is too long leaves the
  // log where a short one does.
  EXPECT_EQ(fx_.tell(), offsetOf(menuText));
}

TEST_F(MenuCapture, LongItemTextOfA80ByteLineIsCutAt77Bytes) {
  std::string item = W("1.");
  for (int k = 0; k < 38; ++k)
    item += W("A");  // 80 bytes: the line is cut there
  feedLogAfterPrompt(item + "\r\n" + promptLine(""));
  capture();
  EXPECT_EQ(items(), (std::vector<std::string>{item.substr(0, 76)}));
}

TEST_F(MenuCapture, ReadErrorEndsCapture) {
  const std::string menuText = W("1.AA") + "\r\n";
  // Reading fails at the first byte behind the first menu line, so item 1 has been captured by
  // then and item 2 cannot be reached.
  fx_.files().failReadAt("test.log", offsetOf(menuText));
  feedLogAfterPrompt(menuText + W("2.BB") + "\r\n" + promptLine(""));
  capture();
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA")}));
  // The items found before the failure stay in the table, and capture reports nothing itself; the
  // log's failed() tells this from a plain end of the log.
  EXPECT_TRUE(fx_.st().log.failed());
}

// --- remembered lines -------------------------------------------------------

// Whether an item of `menu` (up to the first empty one) holds the corner
// end item.
bool anyItemHoldsCornerEnd(const MenuTable& menu) {
  // Looks at the finished slots themselves, so that mayHoldCornerEnd is checked against what the
  // table holds and not against the way it was worked out.
  for (int k = 1; k <= kLastMenuItem && menu.slot[k][0] != '\0'; ++k) {
    if (sjisFindText(menu.slot[k], kCornerEndItem) != nullptr) return true;
  }
  return false;
}

// Reads `menus` menus of `log`, each captured by the remembering way, by the
// plain one and by the one that holds the prompt line: the slots and the log
// position agree after every menu, a held prompt line is the line read
// next, and a menu with an item that holds the corner end item says it may.
void expectCaptureAsPlain(const std::string& log, int menus) {
  // Each way of capturing gets its own log position, line buffer and table, so the three can be
  // compared after every menu.
  RunFixture remembering;
  RunFixture plain;
  RunFixture holding;
  remembering.feedLog(log);
  plain.feedLog(log);
  holding.feedLog(log);
  // True when the last capture of `holding` left the next prompt line in its buffer. That line
  // must not be read again, or this log would run one line ahead of the others.
  bool held = false;
  for (int menu = 0; menu < menus; ++menu) {
    SCOPED_TRACE(menu);
    ASSERT_TRUE(remembering.nextLine());
    ASSERT_TRUE(plain.nextLine());
    if (held) {
      // The other two have just read the prompt line again. The held one must match it byte for
      // byte up to its terminator, with the log standing behind it.
      ASSERT_STREQ(holding.st().lineBuf, plain.st().lineBuf);
      ASSERT_EQ(holding.tell(), plain.tell());
    } else {
      ASSERT_TRUE(holding.nextLine());
    }
    captureMenu(remembering.st().lineBuf, remembering.st().nav.menu,
                remembering.st().log);
    captureMenuPlain(plain.st().lineBuf, plain.st().nav.menu, plain.st().log);
    std::uint64_t promptStart = 0;
    held = captureMenuToPrompt(holding.st().lineBuf, holding.st().nav.menu,
                               holding.st().log, &promptStart);
    const MenuTable& table = plain.st().nav.menu;
    // Compares the whole slot array, including the slots behind the end mark and the bytes behind
    // each terminator, so both ways must leave the same old bytes standing.
    ASSERT_EQ(0, std::memcmp(remembering.st().nav.menu.slot, table.slot,
                             sizeof table.slot));
    ASSERT_EQ(0, std::memcmp(holding.st().nav.menu.slot, table.slot,
                             sizeof table.slot));
    // The position of `holding` is not compared here, as its log stands behind the prompt line;
    // promptStart takes its place below.
    ASSERT_EQ(remembering.tell(), plain.tell());
    if (held) {
      ASSERT_EQ(promptStart, plain.tell());
    }
    // Checked in one direction only: the flag may be true when no item holds the corner end item,
    // which costs a needless search, but false would make a reader skip an item that is there.
    if (anyItemHoldsCornerEnd(table)) {
      ASSERT_TRUE(table.mayHoldCornerEnd);
      ASSERT_TRUE(remembering.st().nav.menu.mayHoldCornerEnd);
      ASSERT_TRUE(holding.st().nav.menu.mayHoldCornerEnd);
    }
  }
}

// Menus made of a few lines, each repeated at random and changed at random
// (a byte, a cut, a NUL, a line end), captured one after another by the
// capture that remembers lines and by the plain one: every slot holds the
// same bytes after every menu, and the log stands at the same place.
TEST(MenuCaptureRemembering, AgreesWithThePlainWayByteForByte) {
  const std::string corner = kCornerEndText;
  // The lines reach different paths. The one with six items gives more than the four a remembered
  // line has room for when 1 is looked for, so it is split anew each time; "2.BB" gives an item or
  // none depending on the first number looked for; "Welcome" and the empty line hold no period at
  // all.
  const std::vector<std::string> kLines = {
      "  " + W("1.AA") + "    " + W("2.BB") + "    " + W("3.CC"),
      "  " + W("1.AA"),
      "  " + W("2.BB"),
      W("4.DD 5.EE"),
      W("3.CC") + "  " + corner,
      W("1.AA 2.BB 3.CC 4.DD 5.EE 6.FF"),
      W("10.XX 11.YY"),
      "   " + W("1.AA") + "   BB   " + W("2.CC"),
      "  Welcome",
      "",
      // A line of 80 bytes whose item is cut to fit its slot.
      W("1.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
  };
  const char kChanges[] = {'\0', '\r', ' ', '\x81', '\x82', 'D', 'x', '\x44'};
  std::mt19937 random(20270102);
  std::string log = promptLine("3");
  for (int menu = 0; menu < 300; ++menu) {
    const int lines = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < lines; ++k) {
      std::string line = kLines[random() % kLines.size()];
      // About one line in four gets one byte replaced, which makes near copies of remembered lines
      // that must not be taken for them.
      if (random() % 4 == 0 && !line.empty()) {
        line[random() % line.size()] = kChanges[random() % sizeof kChanges];
      }
      // About one line in eight is cut at a random place, from nothing left to nothing removed.
      if (random() % 8 == 0)
        line = line.substr(0, random() % (line.size() + 1));
      log += line + (random() % 5 == 0 ? "\n" : "\r\n");
    }
    log += promptLine("1");
  }
  // The log holds one prompt line more than there are menus: each menu is read behind a prompt and
  // ends at the next.
  expectCaptureAsPlain(log, 300);
}

// More distinct lines than the table keeps, short and long, visited in runs
// that come back: lines are lost to others of their set and split again, and
// every menu still matches the plain capture.
TEST(MenuCaptureRemembering, AgreesWhenLinesOutnumberTheTable) {
  std::mt19937 random(20270103);
  std::string log = promptLine("3");
  constexpr int kMenus = 3000;
  for (int menu = 0; menu < kMenus; ++menu) {
    // Three neighbouring numbers from a random start, 0 to 6001 in all, so runs of different menus
    // overlap and lines come back after others have been stored.
    const int base = static_cast<int>(random() % 6000);
    for (int k = 0; k < 3; ++k) {
      // A four-digit number gives a line of 23 bytes before its line end, and 51 with the added
      // text, more than the 47 a short line holds. The odd four-digit numbers alone allow 2501
      // such lines for the 1536 places of the long table.
      const std::string name = std::to_string(base + k);
      // Every other line is longer than a short remembered line holds.
      const std::string more = (base + k) % 2 == 0 ? "" : W("ABCDEFGHIJKLMN");
      // Every line has items 1 and 2, but only the first of a menu gives them. The next two are
      // searched for 3 and give none, so the same line is met with different first numbers.
      log +=
          "  " + W("1.") + name + more + "    " + W("2.") + "B" + name + "\r\n";
    }
    log += promptLine("1");
  }
  expectCaptureAsPlain(log, kMenus);
}

}  // namespace
}  // namespace mebra
