// Tests of the navigation tracker.
#include "log/navigation_tracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log/line_reader.h"
#include "testing/run_fixture.h"
#include "testing/sjis_literals.h"

namespace mebra {
namespace {

using sjis_text::kCornerEndText;
using sjis_text::kPromptText;

// W("1.AA BB") is "１．ＡＡ　ＢＢ": the blanks inside are full-width too.
std::string W(std::string_view ascii) { return wide(ascii); }

// "２．ファイル一覧"
std::string fileListItem() { return W("2.") + sjis_text::kFileListTitle; }

// Fixture for tests that feed a log to onLine() and then look at the state it leaves. nav() and
// st() hand out references into the one RunFixture, so a value set through them before track() is
// what the tracker starts from. Tests that loop over cases either build a fresh RunFixture per
// case or call SetUp() again.
class Tracker : public ::testing::Test {
 protected:
  NavigationState& nav() { return fx_.st().nav; }
  RunState& st() { return fx_.st(); }

  // Reads the next line as the run driver does and hands it to the tracker.
  void track() {
    // A failed ASSERT_ leaves track() but not the test that called it, so the checks after track()
    // still run then. track() also insists on Step::kGoOn; a test that expects the run to end has
    // to call onLine() itself.
    ASSERT_TRUE(fx_.nextLine());
    ASSERT_EQ(onLine(fx_.st()), Step::kGoOn);
  }
  void setMenu(const std::vector<std::string>& items) {
    // items[0] goes to slot 1, because the tracker's walk over a menu starts there and slot 0 is
    // never looked at.
    for (std::size_t k = 0; k < items.size(); ++k)
      std::strcpy(nav().menu.slot[k + 1], items[k].c_str());
    // The empty slot is the end mark of the menu. Slots behind it keep their old text, which some
    // tests use on purpose.
    nav().menu.slot[items.size() + 1][0] = '\0';
  }
  std::vector<std::string> items() {
    std::vector<std::string> got;
    // Stops where the tracker's own walk stops: at the first empty slot, or after item 49.
    for (int k = 1; k <= 49 && nav().menu.slot[k][0] != '\0'; ++k)
      got.push_back(nav().menu.slot[k]);
    return got;
  }
  // Sets pathItem[1..] and the depth.
  void setPath(const std::vector<std::string>& path) {
    for (std::size_t k = 0; k < path.size(); ++k)
      std::strcpy(nav().path.pathItem[k + 1], path[k].c_str());
    // path[0] lands in pathItem[1], so with depth set to the size, pathItem[depth] is the item
    // chosen last.
    nav().depth = static_cast<std::int16_t>(path.size());
  }
  std::string sigName() { return nav().sigName; }

  RunFixture fx_;
};

// --- J --------------------------------------------------------------------

TEST_F(Tracker, JEntersTheSigAndCapturesItsMenu) {
  // `before` ends where the next prompt line starts, so its size is the offset to which onLine()
  // must put the log back after reading that prompt as the end of the menu.
  const std::string before =
      promptLine("J abc") + "  Welcome\r\n" + "  " + W("1.AA 2.BB") + "\r\n";
  fx_.feedLog(before + promptLine("") + "after\r\n");
  // Depth and both flags start with values that J must change, so the checks below cannot pass on
  // leftovers.
  nav().depth = 4;
  nav().listActive = true;
  nav().aboutSig = true;
  track();
  EXPECT_EQ(sigName(), "abc");
  EXPECT_EQ(nav().depth, 1);
  EXPECT_FALSE(nav().listActive);
  EXPECT_FALSE(nav().aboutSig);
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA"), W("2.BB")}));
  EXPECT_EQ(fx_.tell(), before.size());
}

// enterSig() drops the first byte, removes the blanks and cuts the rest to the 29 bytes that fit
// before the terminator. "J  a b c " becomes "  a b c " and then "abc". Case folding serves just
// the choice of the command, so "JaBc" still gives "aBc".
TEST_F(Tracker, SigNameIsTheCommandWithoutItsFirstByteAndBlanks) {
  struct Case {
    const char* name;
    std::string command;
    std::string want;
  };
  const Case kCases[] = {
      {"J blank abc", "J abc", "abc"},
      {"lower-case j", "j abc", "abc"},
      {"every blank removed", "J  a b c ", "abc"},
      {"case kept", "JaBc", "aBc"},
      {"leading blanks", "  J abc", "abc"},
      {"J alone", "J", ""},
      {"cut at 29 bytes", "J" + std::string(35, 'x'), std::string(29, 'x')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunFixture fx;
    fx.feedLog(promptLine(c.command) + W("1.AA") + "\r\n" + promptLine(""));
    ASSERT_TRUE(fx.nextLine());
    ASSERT_EQ(onLine(fx.st()), Step::kGoOn);
    EXPECT_EQ(std::string(fx.st().nav.sigName), c.want);
    EXPECT_EQ(fx.st().nav.depth, 1);
    EXPECT_EQ(std::string(fx.st().nav.menu.slot[1]), W("1.AA"));
  }
}

// enterSig() calls reopenScratch() before anything else, so text written after a J must land in
// TEMP.$$$ and leave the board file, open until then, empty.
TEST_F(Tracker, JPutsTheScratchFileBackAsListStream) {
  st().listStream.open(fx_.files().openAppend(DosName{"", "", "BOARD.LST"}));
  fx_.feedLog(promptLine("J abc") + promptLine(""));
  track();
  ASSERT_TRUE(st().listStream.write("x\n"));
  EXPECT_EQ(fx_.fileBytes("TEMP.$$$"), "x\r\n");
  EXPECT_EQ(fx_.fileBytes("BOARD.LST"), "");
}

// a board file whose close fails ends the run.
TEST_F(Tracker, JEndsTheRunWhenClosingTheBoardFileFails) {
  fx_.files().failClose("BOARD.LST");
  st().listStream.open(fx_.files().openAppend(DosName{"", "", "BOARD.LST"}));
  fx_.feedLog(promptLine("J abc") + promptLine(""));
  // track() is not used here, as it expects kGoOn. enterSig() returns kEnd at once when
  // reopenScratch() does, before it touches the navigation state.
  ASSERT_TRUE(fx_.nextLine());
  EXPECT_EQ(onLine(st()), Step::kEnd);
  EXPECT_EQ(st().exitCode, 1);
  EXPECT_EQ(fx_.screen(), std::string("ERROR: ") + sjis_text::kDiskFull + "\n");
}

// The flag is cleared first and set again only by a hit in the newly captured menu. The pattern
// has no number in front, so it is found behind the "3." of the item.
TEST_F(Tracker, AboutSigIsSetByAnItemOfTheTopMenu) {
  fx_.feedLog(promptLine("J abc") + W("1.AA 2.BB 3.") +
              sjis_text::kAboutSigText + "\r\n" + promptLine(""));
  track();
  EXPECT_TRUE(nav().aboutSig);
}

// The new menu has one item, so slot 2 is the end mark and the walk never reaches the matching
// text left in slot 3.
TEST_F(Tracker, AboutSigLooksOnlyUpToTheEndMark) {
  std::strcpy(nav().menu.slot[3], (W("3.") + sjis_text::kAboutSigText).c_str());
  fx_.feedLog(promptLine("J abc") + W("1.AA") + "\r\n" + promptLine(""));
  track();
  EXPECT_FALSE(nav().aboutSig);
}

// The line has a "=J abc" but not the prompt text, so onLine() returns before it extracts a
// command. No menu is read ahead either: the log stays right after this line.
TEST_F(Tracker, LineWithoutTheMarkerIsPassedOver) {
  fx_.feedLog("J abc =J abc\r\n" + W("1.AA") + "\r\n");
  std::strcpy(nav().sigName, "OLD");
  nav().depth = 3;
  track();
  EXPECT_EQ(sigName(), "OLD");
  EXPECT_EQ(nav().depth, 3);
  EXPECT_EQ(fx_.tell(), std::string("J abc =J abc\r\n").size());
}

// --- M --------------------------------------------------------------------

TEST_F(Tracker, MGoesBackToTheTopMenu) {
  // The command letter is compared in upper case and after the leading blanks are skipped, so all
  // three spellings must act alike.
  for (const char* command : {"M", "m", " m"}) {
    SCOPED_TRACE(command);
    RunFixture fx;
    NavigationState& n = fx.st().nav;
    n.depth = 3;
    n.listActive = true;
    const std::string before = promptLine(command) + W("1.AA 2.BB") + "\r\n";
    fx.feedLog(before + promptLine(""));
    ASSERT_TRUE(fx.nextLine());
    ASSERT_EQ(onLine(fx.st()), Step::kGoOn);
    EXPECT_EQ(n.depth, 1);
    EXPECT_FALSE(n.listActive);
    EXPECT_EQ(std::string(n.menu.slot[2]), W("2.BB"));
    EXPECT_EQ(fx.tell(), before.size());
  }
}

// --- S and F --------------------------------------------------------------

class BackTracker : public Tracker {
 protected:
  void SetUp() override {
    // The first item is empty because nothing was chosen to reach the top menu. It has no period
    // and so no title, which means a search for a title passes depth 1 and falls to 0 unless a
    // deeper item matches.
    setPath({"", W("3.AAA"), W("1.BBB"), W("2.CCC")});  // depth 4
    setMenu({W("1.OLD")});
    std::strcpy(nav().savedTitle, "old title");
    nav().listActive = true;
  }
  // The S or F prompt line, the service's answer line, the title line, the
  // menu and the next prompt; returns the offset of that prompt.
  std::size_t feedBack(const std::string& command, const std::string& title,
                       const std::string& menuLine) {
    // The bare line end is the service's answer line. backToEarlierMenu() reads exactly two lines
    // before the menu, so without it the menu line would be taken for the title.
    const std::string upToMenu = promptLine(command) + "\r\n" + title + "\r\n";
    const std::string before = upToMenu + menuLine + "\r\n";
    fx_.feedLog(before + promptLine(""));
    // The offset just behind the title line, where the tracker must set linePos0 before it
    // captures the menu.
    menuStart_ = upToMenu.size();
    return before.size();
  }
  // Depth, menu and savedTitle as SetUp left them; listActive cleared.
  void expectNothingChanged() {
    EXPECT_EQ(nav().depth, 4);
    EXPECT_EQ(items(), (std::vector<std::string>{W("1.OLD")}));
    EXPECT_STREQ(nav().savedTitle, "old title");
    EXPECT_FALSE(nav().listActive);
  }

  std::size_t menuStart_ = 0;
};

// Title BBB: "2.CCC" at depth 4 differs, "1.BBB" at depth 3 matches, so the depth becomes 3. The
// item chosen below it, pathItem[4] = "2.CCC", is in the new menu, which confirms that depth.
TEST_F(BackTracker, SGoesBackToTheMenuWhoseChosenItemHasTheTitle) {
  for (const char* command : {"S", "s", "F", "f", " s"}) {
    SCOPED_TRACE(command);
    // The framework runs SetUp() once per test; the call here restores the depth, menu and title
    // that the previous command changed.
    SetUp();
    const std::size_t prompt = feedBack(command, W("BBB"), W("1.XX 2.CCC"));
    track();
    EXPECT_EQ(nav().depth, 3);
    EXPECT_EQ(items(), (std::vector<std::string>{W("1.XX"), W("2.CCC")}));
    EXPECT_EQ(std::string(nav().savedTitle), W("BBB"));
    EXPECT_FALSE(nav().listActive);
    EXPECT_EQ(st().linePos0, menuStart_);
    EXPECT_EQ(fx_.tell(), prompt);
  }
}

// The items at depths 4 and 3 differ from AAA and depth 2 matches. pathItem[3], "1.BBB", stands in
// the new menu, so depth 2 is kept.
TEST_F(BackTracker, SGoesBackSeveralLevels) {
  feedBack("S", W("AAA"), W("1.BBB 2.YY"));
  track();
  EXPECT_EQ(nav().depth, 2);
}

// The title matches at depth 3, but "2.CCC" is missing from the menu, so the depth drops to 2 and
// a looser search starts: an item need just contain the title. "3.BBBROOM" contains BBB and holds
// depth 2; "3.AAA" does not, the empty pathItem[1] does not either, and the resulting 0 is raised
// to 1.
TEST_F(BackTracker, DepthIsNotTrustedWhenTheMenuLacksTheItemChosenBelow) {
  struct Case {
    const char* name;
    std::string pathItem2;
    int want;
  };
  const Case kCases[] = {
      {"no item above contains the title", W("3.AAA"), 1},
      {"an item above contains the title", W("3.BBBROOM"), 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::strcpy(nav().path.pathItem[2], c.pathItem2.c_str());
    feedBack("S", W("BBB"), W("1.XX"));  // no "２．ＣＣＣ"
    track();
    EXPECT_EQ(nav().depth, c.want);
  }
}

// No title matches, so the depth falls to 0 and the item looked for in the menu is the empty
// pathItem[1]. No captured item equals an empty text, the depth drops to -1, and the final lower
// bound lifts it to 1.
TEST_F(BackTracker, TitleMatchingNoItemEndsAtDepth1) {
  feedBack("S", W("ZZZ"), W("1.XX"));
  track();
  EXPECT_EQ(nav().depth, 1);
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.XX")}));
}

// The title comparison uses the text behind the period. Without a period there is no title, so
// this item differs even though its whole text equals the title line.
TEST_F(BackTracker, ItemWithoutPeriodNeverMatchesTheTitle) {
  std::strcpy(nav().path.pathItem[3], W("BBB").c_str());
  feedBack("S", W("BBB"), W("1.XX 2.CCC"));
  track();
  EXPECT_EQ(nav().depth, 1);
}

// at depth 49 the item below counts as the empty text.
TEST_F(BackTracker, AtDepth49TheItemBelowIsEmpty) {
  // Depth 49 matches at once, and the item below would be index 50, one past the last path slot,
  // so the empty text stands in for it. That is in no menu, so the depth drops to 48, where
  // "2.BBBX" contains the title.
  for (int d = 1; d <= 49; ++d)
    std::strcpy(nav().path.pathItem[d], W("1.QQ").c_str());
  std::strcpy(nav().path.pathItem[48], W("2.BBBX").c_str());
  std::strcpy(nav().path.pathItem[49], W("1.BBB").c_str());
  nav().depth = 49;
  feedBack("S", W("BBB"), W("1.BBB"));
  track();
  EXPECT_EQ(nav().depth, 48);
}

// a 0x1A line is one of the two lines, in its raw form.
TEST_F(BackTracker, A1AAnswerLineCountsAsALine) {
  // The reader does not deliver a line that begins with 0x1A, but the log goes on, so
  // readAnyLine() counts it as the answer line. If it were skipped, BBB would be taken for the
  // answer and the menu line for the title.
  const std::string before = promptLine("S") + "\x1A\r\n" + W("BBB") + "\r\n" +
                             W("1.XX 2.CCC") + "\r\n";
  fx_.feedLog(before + promptLine(""));
  track();
  EXPECT_EQ(nav().depth, 3);
  EXPECT_EQ(fx_.tell(), before.size());
}

// a prompt among the two lines is put back; nothing else happens.
TEST_F(BackTracker, PromptAmongTheTwoLinesIsPutBack) {
  const std::string cannot = std::string(sjis_text::kCannotGoBackText) + "\r\n";
  struct Case {
    const char* name;
    std::string before;  // the lines before the prompt
    std::string prompt;
    bool delivered;  // what the next read of the prompt line gives
    std::string after;
  };
  const std::string rest = W("BBB") + "\r\n" + W("1.XX") + "\r\n";
  const Case kCases[] = {
      {"second line", promptLine("S") + cannot, promptLine(""), true, rest},
      {"first line", promptLine("F"), promptLine("3"), true, rest},
      {"second line begins with 0x1A", promptLine("S") + cannot,
       std::string("\x1A") + promptLine(""), false, rest},
      {"prompt as the last line without line end", promptLine("S") + cannot,
       std::string(kPromptText) + " =", true, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunFixture fx;
    NavigationState& n = fx.st().nav;
    n.depth = 4;
    std::strcpy(n.menu.slot[1], "old");
    std::strcpy(n.savedTitle, "old title");
    n.listActive = true;
    fx.feedLog(c.before + c.prompt + c.after);
    ASSERT_TRUE(fx.nextLine());
    ASSERT_EQ(onLine(fx.st()), Step::kGoOn);
    EXPECT_EQ(n.depth, 4);
    EXPECT_STREQ(n.menu.slot[1], "old");
    EXPECT_STREQ(n.savedTitle, "old title");
    EXPECT_FALSE(n.listActive);
    EXPECT_EQ(fx.tell(), c.before.size());
    // Reads the prompt line again from where the log was put back. For the 0x1A case the reader
    // returns false, yet the buffer still holds the line, which the next check relies on.
    EXPECT_EQ(readLogLine(fx.st().lineBuf, kLineCapacity, fx.st().log),
              c.delivered);
    EXPECT_TRUE(isPromptLine(fx.st().lineBuf));
  }
}

// Our choice: nothing changes, listActive
// cleared, the log at its end.
TEST_F(BackTracker, LogEndingWithinTheTwoLinesChangesNothing) {
  // The three logs end before the answer line, after it, and after an answer line without a line
  // end. In the last two the first read succeeds and the second finds the end of the log.
  const std::string kLogs[] = {
      promptLine("S"),
      promptLine("S") + "answer\r\n",
      promptLine("S") + "answer",
  };
  for (const std::string& log : kLogs) {
    SCOPED_TRACE(log);
    SetUp();
    fx_.feedLog(log);
    track();
    expectNothingChanged();
    EXPECT_TRUE(st().log.atEnd());
  }
}

// --- Menu numbers ---------------------------------------------------------

TEST_F(Tracker, NumberChoosesTheItemAndCapturesTheNextMenu) {
  // Choosing 2 raises the depth to 2 and stores "2.BB" there. The item has to be copied before the
  // next menu is captured, because the capture overwrites the slot it comes from.
  nav().depth = 1;
  setMenu({W("1.AA"), W("2.BB"), W("3.CC")});
  const std::string before = promptLine("2") + W("1.XX 2.YY") + "\r\n";
  fx_.feedLog(before + promptLine(""));
  track();
  EXPECT_EQ(nav().depth, 2);
  EXPECT_EQ(std::string(nav().path.pathItem[2]), W("2.BB"));
  EXPECT_EQ(std::string(nav().path.pathNumber[2]), "2");
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.XX"), W("2.YY")}));
  EXPECT_EQ(fx_.tell(), before.size());
}

// The depth starts at 0, so the first number raises it to 1 and index 0 of the path stays
// untouched.
TEST_F(Tracker, NumberBeforeAnyJLandsAtDepth1) {
  const std::string before = promptLine("2") + W("1.AA") + "\r\n";
  fx_.feedLog(before + promptLine(""));
  track();
  EXPECT_EQ(nav().depth, 1);
  EXPECT_STREQ(nav().path.pathItem[1], "");  // the empty menu has no item 2
  EXPECT_STREQ(nav().path.pathNumber[1], "2");
  EXPECT_STREQ(nav().path.pathItem[0], "");
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA")}));
}

// The number is narrowed to 16 bits before the range check: 65586 is 65536 + 50 and gives 50,
// above 49; 32769 gives -32767, below 1. An ignored number returns before the depth is raised and
// before any menu is read, so the log stays right after the prompt line.
TEST_F(Tracker, NumbersOutOfRangeAreIgnored) {
  for (const char* command : {"0", "50", "-3", "", "abc", "65586", "32769"}) {
    SCOPED_TRACE(command);
    RunFixture fx;
    NavigationState& n = fx.st().nav;
    n.depth = 2;
    std::strcpy(n.menu.slot[1], W("1.AA").c_str());
    const std::string prompt = promptLine(command);
    fx.feedLog(prompt + W("1.XX") + "\r\n" + promptLine(""));
    ASSERT_TRUE(fx.nextLine());
    ASSERT_EQ(onLine(fx.st()), Step::kGoOn);
    EXPECT_EQ(n.depth, 2);
    EXPECT_STREQ(n.path.pathItem[3], "");
    EXPECT_STREQ(n.path.pathNumber[3], "");
    EXPECT_EQ(std::string(n.menu.slot[1]), W("1.AA"));
    EXPECT_EQ(fx.tell(), prompt.size());
  }
}

// 65537 is 65536 + 1, so it chooses item 1, while pathNumber keeps the text as typed, with
// trailing characters but without leading blanks.
TEST_F(Tracker, NumberIsTheLeadingNumberInItsLow16Bits) {
  struct Case {
    const char* command;
    const char* pathNumber;
    int item;
  };
  const Case kCases[] = {
      {"65537", "65537", 1},
      {"3abc", "3abc", 3},
      {"  3", "3", 3},  // leading blanks dropped
      {"3 ", "3 ", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    RunFixture fx;
    NavigationState& n = fx.st().nav;
    n.depth = 1;
    for (int k = 1; k <= 3; ++k)
      std::strcpy(n.menu.slot[k], W(std::to_string(k) + ".T").c_str());
    fx.feedLog(promptLine(c.command) + promptLine(""));
    ASSERT_TRUE(fx.nextLine());
    ASSERT_EQ(onLine(fx.st()), Step::kGoOn);
    EXPECT_EQ(n.depth, 2);
    EXPECT_STREQ(n.path.pathNumber[2], c.pathNumber);
    EXPECT_EQ(std::string(n.path.pathItem[2]),
              W(std::to_string(c.item) + ".T"));
  }
}

// chooseItem() looks at slots 1 to n in turn. Slot 3 is empty, so item 4 counts as missing
// although slot 4 still holds text.
TEST_F(Tracker, NumberBeyondTheMenuGivesAnEmptyItemEvenWhenAnOldOneLiesThere) {
  nav().depth = 1;
  setMenu({W("1.AA"), W("2.BB")});
  std::strcpy(nav().menu.slot[4], W("4.OLD").c_str());  // behind the end mark
  fx_.feedLog(promptLine("4") + promptLine(""));
  track();
  EXPECT_EQ(nav().depth, 2);
  EXPECT_STREQ(nav().path.pathItem[2], "");
  EXPECT_STREQ(nav().path.pathNumber[2], "4");
}

// numbers typed at depth 49 are ignored.
TEST_F(Tracker, NumberAtDepth49IsIgnored) {
  setMenu({W("1.AA")});
  // 48 is the greatest depth that still accepts a number: the choice raises it to 49, the last
  // path slot.
  nav().depth = 48;
  fx_.feedLog(promptLine("1") + promptLine("1") + W("1.XX") + "\r\n");
  track();
  EXPECT_EQ(nav().depth, 49);
  EXPECT_EQ(std::string(nav().path.pathItem[49]), W("1.AA"));
  EXPECT_STREQ(nav().menu.slot[1], "");  // the second prompt came at once
  // The first choice left the menu empty; filling it again lets the check at the end show that the
  // ignored number captured nothing.
  setMenu({W("1.AA")});
  const std::uint64_t afterSecond = 2 * promptLine("1").size();
  track();
  EXPECT_EQ(nav().depth, 49);
  EXPECT_EQ(fx_.tell(), afterSecond);
  EXPECT_EQ(std::string(nav().menu.slot[1]), W("1.AA"));
}

// The pattern starts with the digit 2, so it is also found inside item 12, from the second
// character on. The choice returns before any menu is captured, as the lines that follow belong to
// the list and must remain unread.
TEST_F(Tracker, FileListItemStartsTheListWithoutCapture) {
  for (const std::string& item :
       {fileListItem(), W("12.") + sjis_text::kFileListTitle}) {
    SCOPED_TRACE(item);
    RunFixture fx;
    NavigationState& n = fx.st().nav;
    n.depth = 2;
    std::strcpy(n.menu.slot[1], W("1.XX").c_str());
    std::strcpy(n.menu.slot[2], item.c_str());
    const std::string prompt = promptLine("2");
    fx.feedLog(prompt + "  first line of the list\r\n" + promptLine(""));
    ASSERT_TRUE(fx.nextLine());
    ASSERT_EQ(onLine(fx.st()), Step::kGoOn);
    EXPECT_TRUE(n.listActive);
    EXPECT_EQ(n.depth, 3);
    EXPECT_EQ(std::string(n.path.pathItem[3]), item);
    EXPECT_EQ(std::string(n.menu.slot[1]), W("1.XX"));
    EXPECT_EQ(fx.tell(), prompt.size());
    ASSERT_TRUE(fx.nextLine());
    EXPECT_EQ(fx.line(), "  first line of the list\n");
  }
}

// --- Corners --------------------------------------------------------------

class CornerTracker : public Tracker {
 protected:
  void SetUp() override {
    std::strcpy(nav().sigName, "MAIN");
    nav().depth = 1;
    setMenu({W("1.A"), W("2.B"), W("3.C"), W("4.D"), W("5.CORNER")});
    // Choosing an item that is no file list does not clear this flag by itself; the corner search
    // does. A false value afterwards shows that the search was started.
    nav().listActive = true;
  }
  // Feeds the lines after the prompt line that chooses item 5; returns
  // the offsets of the lines (the prompt line is line 0).
  std::vector<std::size_t> feedCorner(
      const std::vector<std::string>& lines,
      const std::string& prompt = promptLine("5")) {
    // offsets[k] is where line k starts, that is lines[k - 1] for k of 1 or more. The last entry
    // is the length of the whole log.
    std::vector<std::size_t> offsets{0};
    std::string log = prompt;
    for (const std::string& line : lines) {
      offsets.push_back(log.size());
      log += line;
    }
    offsets.push_back(log.size());
    fx_.feedLog(log);
    return offsets;
  }
  // A corner menu whose item 1 stands at byte offset 2, under `header`.
  std::vector<std::size_t> feedWellFormed(const std::string& header) {
    return feedCorner({"\r\n", header, "  ----\r\n",
                       "  " + W("1.AA 2.BB") + "\r\n", "  " + corner_ + "\r\n",
                       promptLine("")});
  }

  const std::string corner_ = kCornerEndText;
};

TEST_F(CornerTracker, HeaderTwoLinesAboveItem1GivesTheSigName) {
  const auto offsets = feedWellFormed("** (GAMES, sub) **\r\n");
  track();
  EXPECT_EQ(sigName(), "GAMES");
  EXPECT_EQ(nav().depth, 1);
  EXPECT_FALSE(nav().listActive);
  // The log is left behind the header and not at the prompt, so the corner's lines are read again.
  // This works because the held prompt line is released before the search; otherwise onLine()
  // would move the log on to it.
  EXPECT_EQ(fx_.tell(), offsets[3]);  // after the header
}

// The name starts after the first "(" and is cut at ")", then at ",", then at the line end, so
// whichever comes first decides. "x (A,B) y" gives "A,B" and then "A".
TEST_F(CornerTracker, CornerNameIsCutAtParenthesisCommaAndLineEnd) {
  struct Case {
    const char* name;
    std::string header;
    std::string want;
  };
  std::string g14;
  // Fifteen two-byte characters make 30 bytes. A cut at 29 would split the last one, so 28 bytes,
  // fourteen characters, are kept.
  for (int k = 0; k < 15; ++k) g14 += W("G");
  const Case kCases[] = {
      {"parentheses", "(GAMES)\r\n", "GAMES"},
      {"neither ) nor , ends before the LF", "(GAMES\r\n", "GAMES"},
      {"comma before )", "x (A,B) y\r\n", "A"},
      {") before comma", "(A) x, y\r\n", "A"},
      {"the first (", "((X))\r\n", "(X"},
      {"two-byte name", "(" + W("GAMES") + ")\r\n", W("GAMES")},
      {"29 bytes", "(" + std::string(35, 'n') + ")\r\n", std::string(29, 'n')},
      {"cut at a character boundary", "(" + g14 + ")\r\n", g14.substr(0, 28)},
      {"a header that begins with 0x1A", "\x1A(GAMES)\r\n", "GAMES"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    feedWellFormed(c.header);
    track();
    EXPECT_EQ(sigName(), c.want);
    EXPECT_EQ(nav().depth, 1);
  }
}

// A find counts even when the header has no "(": the corner still starts at depth 1, and the
// former name stays.
TEST_F(CornerTracker, HeaderWithoutParenthesisChangesOnlyTheDepth) {
  feedWellFormed("** GAMES **\r\n");
  track();
  EXPECT_EQ(sigName(), "MAIN");
  EXPECT_EQ(nav().depth, 1);
}

// the search looks at a 0x1A line as the reader left it.
TEST_F(CornerTracker, Item1InA1ALineIsFound) {
  feedCorner({"\r\n", "(GAMES)\r\n", "  ----\r\n",
              "\x1A " + W("1.AA 2.BB") + "\r\n", "  " + corner_ + "\r\n",
              promptLine("")});
  track();
  EXPECT_EQ(sigName(), "GAMES");
  EXPECT_EQ(nav().depth, 1);
}

// the search ends at the next prompt line and puts the log back there.
TEST_F(CornerTracker, SearchStopsAtTheNextPromptLine) {
  // The item line begins at byte 0 instead of 2, so it is no find. The lines after the prompt
  // would give one, with WRONG as the name, if the search ran past the prompt.
  const auto offsets =
      feedCorner({"\r\n", "(GAMES)\r\n", "  ----\r\n", W("1.AA 2.BB") + "\r\n",
                  "  " + corner_ + "\r\n", promptLine(""), "(WRONG)\r\n",
                  "x\r\n", "  " + W("1.AA") + "\r\n"});
  track();
  EXPECT_EQ(sigName(), "MAIN");
  EXPECT_EQ(nav().depth, 2);
  EXPECT_EQ(std::string(nav().path.pathItem[2]), W("5.CORNER"));
  EXPECT_FALSE(nav().listActive);
  EXPECT_EQ(fx_.tell(), offsets[6]);
  ASSERT_TRUE(fx_.nextLine());
  EXPECT_TRUE(isPromptLine(st().lineBuf));
}

// two corner ends, one search: the second would search on behind the
// prompt where the first stopped.
TEST_F(CornerTracker, TwoCornerEndsResynchroniseOnce) {
  const auto offsets =
      feedCorner({"\r\n", "(FIRST)\r\n", "x\r\n", W("1.AA") + "\r\n",
                  corner_ + "\r\n", corner_ + "\r\n", promptLine(""),
                  "(WRONG)\r\n", "x\r\n", "  " + W("1.AA") + "\r\n"});
  track();
  // Both corner ends are in the captured menu, but the check for one stops at its first hit and so
  // starts a single search.
  EXPECT_EQ(items(), (std::vector<std::string>{W("1.AA"), corner_, corner_}));
  EXPECT_EQ(sigName(), "MAIN");
  EXPECT_EQ(nav().depth, 2);
  EXPECT_EQ(fx_.tell(), offsets[7]);
}

// No prompt ends this menu, so none is held. The search runs to the end of the log, finds nothing,
// and the log goes back to where the capture left it, which is also the end.
TEST_F(CornerTracker, SearchReachingTheEndOfTheLogChangesNothing) {
  feedCorner(
      {"\r\n", "(GAMES)\r\n", "x\r\n", W("1.AA") + "\r\n", corner_ + "\r\n"});
  track();
  EXPECT_EQ(sigName(), "MAIN");
  EXPECT_EQ(nav().depth, 2);
  EXPECT_FALSE(fx_.nextLine());
}

// a 0x1A prompt line stops the search too.
TEST_F(CornerTracker, SearchStopsAtA1APromptLine) {
  const auto offsets =
      feedCorner({"\r\n", "(GAMES)\r\n", "x\r\n", W("1.AA") + "\r\n",
                  corner_ + "\r\n", std::string("\x1A") + promptLine(""),
                  "(WRONG)\r\n", "x\r\n", "  " + W("1.AA") + "\r\n"});
  track();
  EXPECT_EQ(sigName(), "MAIN");
  EXPECT_EQ(fx_.tell(), offsets[6]);
}

// the stopping prompt, the log's last line, is put back.
TEST_F(CornerTracker, StoppingPromptAsTheLastLineIsPutBack) {
  const std::string last = std::string(kPromptText) + " =";
  const auto offsets = feedCorner({"\r\n", "(GAMES)\r\n", "x\r\n",
                                   W("1.AA") + "\r\n", corner_ + "\r\n", last});
  track();
  EXPECT_EQ(sigName(), "MAIN");
  EXPECT_EQ(fx_.tell(), offsets[6]);
  ASSERT_TRUE(fx_.nextLine());
  EXPECT_EQ(fx_.line(), last);
}

// finds on lines 0, 1 and 2 are no finds.
TEST_F(CornerTracker, FindsOnTheFirstThreeLinesCountAsNone) {
  struct Case {
    const char* name;
    std::string prompt;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"line 0: the prompt line",
       "  " + W("1.AA") + " " + promptLine("5"),
       {W("1.AA") + "\r\n", corner_ + "\r\n"}},
      {"line 1",
       promptLine("5"),
       {"  " + W("1.AA") + "\r\n", corner_ + "\r\n"}},
      {"line 2: the prompt would be the header",
       "(E,H,M,Q) " + promptLine("5"),
       {"\r\n", "  " + W("1.AA") + "\r\n", corner_ + "\r\n"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<std::string> lines = c.lines;
    lines.push_back(promptLine(""));
    lines.push_back("after\r\n");
    const auto offsets = feedCorner(lines, c.prompt);
    track();
    EXPECT_EQ(items()[0], W("1.AA"));
    EXPECT_EQ(sigName(), "MAIN");
    EXPECT_EQ(nav().depth, 2);
    // `lines` ends with the prompt and one more line, so the prompt is lines[size - 2], whose
    // offset is entry size - 1.
    EXPECT_EQ(fx_.tell(), offsets[lines.size() - 1]);
  }
}

}  // namespace
}  // namespace mebra
