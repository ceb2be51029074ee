// Catalogues of recorded sessions, end to end: the logs in
// tests/e2e/fixtures/sessions/ run through the built binary, and every file
// it writes compared whole with the files in sessions/expected/, which were
// checked by hand (expected/NOTES.md says why their bytes are right).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_harness.h"

namespace mebra {
namespace {

namespace fs = std::filesystem;

// clang-format off
// "を処理します": the end of the line that starts each log on the screen.
constexpr char kProcessing[] = "\x82\xf0\x8f\x88\x97\x9d\x82\xb5\x82\xdc\x82\xb7";
// "ERROR: ディスクがいっぱいです\n"
constexpr char kDiskFull[] =
    "ERROR: \x83" "f\x83" "B\x83X\x83N\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7\n";
// "\nERROR: ディスクがいっぱいです\n" "\n１行リストのディスクがいっぱいです\n"
constexpr char kOneLineListFull[] =
    "\nERROR: \x83" "f\x83" "B\x83X\x83N\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7\n"
    "\n\x82P\x8ds\x83\x8a\x83X\x83g\x82\xcc"
    "\x83" "f\x83" "B\x83X\x83N\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7\n";
// "ファイルをオープンできませんでした。"
constexpr char kCannotOpen[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9"
    "\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B";
// clang-format on
constexpr char kCompleted[] = "\n Completed    Thank You.\n\n\n";

const std::vector<std::string> kSessionLogs = {"session1.log", "session2.log",
                                               "session3.log"};

// Every board the three session logs list, in the order of the log.
const std::vector<std::string> kBoards = {
    "WINSOF31.LST",  // data library 3, utilities 1 (listed twice)
    "WINSOF3B.LST",  // data library 3, fonts 11 (typed 12, BS, 1)
    "WINSO332.LST",  // data library 3, graphics 3, image tools 2
    "WINSOF40.LST",  // new software 4, straight below the top menu
    "GAMEFA_2.LST",  // "このＳＩＧについて" SIG: game library 7, puzzles 2
    "GAMEF_13.LST",  // game library 7, RPG 1, shareware 3
    "GAMEFA$0.LST",  // new games 4
    "CGKOUZ30.LST",  // the corner CGKOUZA, works 3 (chosen in session2.log)
    "WINSOF35.LST",  // session3.log, cut off in the middle of its list
};

// What the screen shows after the banner for the three session logs: one
// "o" per list and one for the first written line of the run (the run
// writes fewer than 101).
std::string sessionScreen() {
  return std::string("\nsession1.log ") + kProcessing + "ooooooooo" +
         "\nsession2.log " + kProcessing + "o" + "\nsession3.log " +
         kProcessing + "o" + kCompleted;
}

// The screen after the banner line.
std::string afterBanner(const std::string& out) {
  EXPECT_EQ(out.rfind("\nMEBRA.EXE Ver. 1.25     ", 0), 0u) << out;
  const std::size_t end = out.find('\n', 1);
  return end == std::string::npos ? "" : out.substr(end + 1);
}

std::string printable(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text;
}

// Where two files part: the line and both versions of it.
std::string firstDifference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t start = at == 0 ? 0 : got.rfind('\n', at - 1) + 1;
  const std::size_t line =
      1 + std::count(got.begin(), got.begin() + start, '\n');
  auto lineAt = [start](const std::string& s) {
    const std::size_t end = s.find('\n', start);
    return start >= s.size()
               ? std::string("(end of file)")
               : printable(s.substr(start, end == std::string::npos
                                               ? std::string::npos
                                               : end - start + 1));
  };
  return "sizes " + std::to_string(got.size()) + " and " +
         std::to_string(want.size()) + ", first difference in line " +
         std::to_string(line) + "\n  got:  " + lineAt(got) +
         "\n  want: " + lineAt(want);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

// A board file without its header (title, empty line, column header, empty
// line): what a second listing of the board appends.
std::string withoutHeader(const std::string& board) {
  std::size_t at = 0;
  for (int k = 0; k < 4; ++k) at = board.find("\r\n", at) + 2;
  return board.substr(at);
}

class CatalogueRun : public E2eTest {
 protected:
  void SetUp() override {
    for (const std::string& log : kSessionLogs) putFixture("sessions/" + log);
    ASSERT_TRUE(dir().makeDirectory("out"));
  }

  RunResult runSessions(const std::vector<std::string>& options) {
    std::vector<std::string> args = kSessionLogs;
    args.push_back("/O=out");
    args.insert(args.end(), options.begin(), options.end());
    return runMebra(args);
  }

  static std::string expected(const std::string& relative) {
    return fixture("sessions/expected/" + relative);
  }

  void expectFile(const std::string& output, const std::string& want) {
    const std::string got = get(output);
    EXPECT_TRUE(got == want) << output << ": " << firstDifference(got, want);
  }

  void expectBoards() {
    for (const std::string& board : kBoards) {
      expectFile("out/" + board, expected("boards/" + board));
    }
  }

  std::set<std::string> namesIn(const std::string& relative) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir().pathOf(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  void linkToFullDisk(const std::string& relative) {
    std::error_code error;
    fs::create_symlink("/dev/full", dir().pathOf(relative), error);
    ASSERT_FALSE(error) << error.message();
  }
};

struct LayoutCase {
  const char* name;
  std::vector<std::string> options;
  // Output file (relative to the run's directory) and its expected file.
  std::vector<std::pair<std::string, std::string>> files;

  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class CatalogueLayouts : public CatalogueRun,
                         public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CatalogueLayouts, WritesEveryFileAsExpected) {
  const LayoutCase& c = GetParam();
  const RunResult r = runSessions(c.options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(printable(afterBanner(r.out)), printable(sessionScreen()));

  // The board files do not depend on the other outputs.
  expectBoards();
  for (const auto& [output, want] : c.files) expectFile(output, expected(want));

  // Nothing else: no other board, no stray CSV file, no scratch file left.
  std::set<std::string> boards(kBoards.begin(), kBoards.end());
  std::set<std::string> top(kSessionLogs.begin(), kSessionLogs.end());
  top.insert("out");
  for (const auto& file : c.files) {
    if (file.first.rfind("out/", 0) == 0) {
      boards.insert(file.first.substr(4));
    } else {
      top.insert(file.first);
    }
  }
  EXPECT_EQ(namesIn("out"), boards);
  EXPECT_EQ(namesIn("."), top);
}

const std::pair<std::string, std::string> kRelational[] = {
    {"tirago1.txt", "r/tirago1.txt"},
    {"tirago2.txt", "r/tirago2.txt"},
    {"tirago3.txt", "r/tirago3.txt"},
};

INSTANTIATE_TEST_SUITE_P(
    Catalogue, CatalogueLayouts,
    ::testing::Values(
        LayoutCase{"BoardsOnly", {}, {}},
        LayoutCase{"FullCsv", {"/C"}, {{"tirago1.txt", "c/tirago1.txt"}}},
        LayoutCase{"RelationalCsv",
                   {"/C", "/R"},
                   {kRelational[0], kRelational[1], kRelational[2]}},
        LayoutCase{"RelationalWithoutC",
                   {"/R"},
                   {kRelational[0], kRelational[1], kRelational[2]}},
        LayoutCase{
            "Limit", {"/V=LIMIT"}, {{"out/tirago.lst", "v_limit/tirago.lst"}}},
        LayoutCase{
            "Date", {"/V=DATE"}, {{"out/tirago.lst", "v_date/tirago.lst"}}},
        LayoutCase{
            "Size", {"/V=SIZE"}, {{"out/tirago.lst", "v_size/tirago.lst"}}},
        LayoutCase{
            "Norm", {"/V=NORM"}, {{"out/tirago.lst", "v_norm/tirago.lst"}}},
        LayoutCase{
            "Soroe", {"/V=SOROE"}, {{"out/tirago.lst", "v_soroe/tirago.lst"}}},
        LayoutCase{"SizeSoroe",
                   {"/V=SIZE,SOROE"},
                   {{"out/tirago.lst", "v_size_soroe/tirago.lst"}}},
        LayoutCase{"DateSoroe",
                   {"/v=date,soroe"},
                   {{"out/tirago.lst", "v_date_soroe/tirago.lst"}}},
        LayoutCase{"NormSoroe",
                   {"/V=NORM,SOROE"},
                   {{"out/tirago.lst", "v_norm_soroe/tirago.lst"}}},
        LayoutCase{"LimitThenSoroe",
                   {"/V=LIMIT", "/V=SOROE"},
                   {{"out/tirago.lst", "v_limit_soroe/tirago.lst"}}},
        // With the one-line list on, the CSV writer sees the title lines cut
        // at their last ")".
        LayoutCase{"SizeAndRelationalCsv",
                   {"/V=SIZE", "/C", "/R"},
                   {{"out/tirago.lst", "v_size/tirago.lst"},
                    {"tirago1.txt", "v_size_r/tirago1.txt"},
                    kRelational[1],
                    kRelational[2]}},
        LayoutCase{"NormAndFullCsv",
                   {"/C", "/V=NORM"},
                   {{"out/tirago.lst", "v_norm/tirago.lst"},
                    {"tirago1.txt", "v_norm_c/tirago1.txt"}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
      return info.param.name;
    });

TEST_F(CatalogueRun, SecondRunAppendsWithoutNewHeaders) {
  const std::vector<std::string> options = {"/C", "/R", "/V=SIZE"};
  ASSERT_EQ(runSessions(options).exitCode, 0);
  const RunResult again = runSessions(options);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(printable(afterBanner(again.out)), printable(sessionScreen()));
  for (const std::string& board : kBoards) {
    const std::string once = expected("boards/" + board);
    expectFile("out/" + board, once + withoutHeader(once));
  }
  const std::string oneLine = expected("v_size/tirago.lst");
  expectFile("out/tirago.lst", oneLine + oneLine);
  const std::string entries = expected("v_size_r/tirago1.txt");
  expectFile("tirago1.txt", entries + entries);
  for (int k = 1; k < 3; ++k) {
    const std::string records = expected(kRelational[k].second);
    expectFile(kRelational[k].first, records + records);
  }
}

// The echo of one list under /D: each written line in yellow with the
// colour reset after its own line end, a bare line end for the empty line
// after an entry, and the entry that the end of the log cut off completed
// with its empty line as well.
TEST_F(CatalogueRun, ScreenEchoShowsEveryWrittenLine) {
  const RunResult r = runMebra({"session3.log", "/O=out", "/D"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(printable(afterBanner(r.out)),
            printable(expected("echo/screen.bin")));
  expectFile("out/WINSOF35.LST", expected("boards/WINSOF35.LST"));
}

// One big board over three logs: 120, 70 and 20 written lines (listing and
// title lines; the empty lines after the entries do not count). The count
// runs over the whole run, so the marks for the 1st, 101st and 201st line
// fall into the first and the third log; each list adds its own "o".
TEST_F(CatalogueRun, ProgressMarksCountTheLinesOfTheWholeRun) {
  for (const char* log : {"long1.log", "long2.log", "long3.log"}) {
    putFixture(std::string("sessions/") + log);
  }
  const RunResult r = runMebra({"long1.log", "long2.log", "long3.log"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(printable(afterBanner(r.out)),
            printable(std::string("\nlong1.log ") + kProcessing + "ooo" +
                      "\nlong2.log " + kProcessing + "o" + "\nlong3.log " +
                      kProcessing + "oo" + kCompleted));
  // 105 entries of two lines and an empty line each, below the header.
  EXPECT_EQ(linesOf(get("BIGSIG20.LST")).size(), 4u + 105u * 3u);
}

TEST_F(CatalogueRun, FullDiskUnderABoardFileEndsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  linkToFullDisk("out/WINSOF3B.LST");  // the second board of the run
  const RunResult r = runSessions({});
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_GE(r.out.size(), sizeof kDiskFull - 1);
  EXPECT_EQ(printable(r.out.substr(r.out.size() - (sizeof kDiskFull - 1))),
            printable(kDiskFull));
  EXPECT_EQ(r.out.find("Completed"), std::string::npos);
  // The board's bytes wait in memory, so its failure shows when they are
  // written out, at the end of the run here: every other board is complete;
  // the scratch file stays after an early end.
  for (const std::string& board : kBoards) {
    if (board != "WINSOF3B.LST") {
      expectFile("out/" + board, expected("boards/" + board));
    }
  }
  EXPECT_TRUE(has("TEMP.$$$"));
}

TEST_F(CatalogueRun, MissingListDirectoryIsNamedInFull) {
  const std::vector<std::string> args = {"session1.log", "/O=nodir"};
  const RunResult r = runMebra(args);
  EXPECT_EQ(r.exitCode, 1);
  // The name as the program built it: the directory upper-cased, with "\".
  EXPECT_EQ(printable(r.err),
            printable(std::string("ERROR: NODIR\\WINSOF31.LST ") + kCannotOpen +
                      "\n"));
  // The list never started, so no "o" follows the log's line.
  EXPECT_EQ(printable(afterBanner(r.out)),
            printable(std::string("\nsession1.log ") + kProcessing));
  EXPECT_FALSE(has("nodir"));
}

// A full disk under the one-line list switches it off and nothing else: the
// board and CSV files are complete and the run ends normally.
TEST_F(CatalogueRun, FullDiskUnderTheOneLineListKeepsTheOtherCatalogues) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  linkToFullDisk("out/tirago.lst");
  const RunResult r = runSessions({"/V=SIZE", "/C", "/R"});
  EXPECT_EQ(r.exitCode, 0);
  const std::size_t at = r.out.find(kOneLineListFull);
  ASSERT_NE(at, std::string::npos) << printable(r.out);
  EXPECT_EQ(r.out.find(kOneLineListFull, at + 1), std::string::npos)
      << "reported twice";
  EXPECT_EQ(r.out.find("ERROR"), at + 1) << "one report only";
  ASSERT_GE(r.out.size(), sizeof kCompleted - 1);
  EXPECT_EQ(r.out.substr(r.out.size() - (sizeof kCompleted - 1)), kCompleted);
  expectBoards();
  expectFile("tirago2.txt", expected("r/tirago2.txt"));
  expectFile("tirago3.txt", expected("r/tirago3.txt"));
  // Titles are cut at their last ")" only while the one-line list is on;
  // when the failure shows depends on buffering, so each record is either
  // form, and once the list is off the rest are uncut.
  const std::vector<std::string> got = linesOf(get("tirago1.txt"));
  const std::vector<std::string> cut =
      linesOf(expected("v_size_r/tirago1.txt"));
  const std::vector<std::string> whole = linesOf(expected("r/tirago1.txt"));
  ASSERT_EQ(got.size(), whole.size());
  bool listOff = false;
  for (std::size_t k = 0; k < got.size(); ++k) {
    listOff = listOff || got[k] != cut[k];
    EXPECT_EQ(printable(got[k]), printable(listOff ? whole[k] : cut[k]))
        << "record " << k + 1;
  }
}

TEST_F(CatalogueRun, FullDiskUnderTheCsvFileEndsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  linkToFullDisk("tirago1.txt");
  const RunResult r = runSessions({"/C"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(kDiskFull), std::string::npos) << printable(r.out);
  EXPECT_EQ(r.out.find("Completed"), std::string::npos);
}

// The relational CSV files load into a database and join on their keys.
TEST_F(CatalogueRun, RelationalCsvJoinsInADatabase) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "sqlite3 is not installed";
  }
  ASSERT_EQ(runSessions({"/R"}).exitCode, 0);
  put("load.sql",
      "CREATE TABLE boards(sig TEXT, board TEXT, sub TEXT, title TEXT);\n"
      "CREATE TABLE files(sig TEXT, board TEXT, sub TEXT, entry INTEGER,\n"
      "                   file INTEGER, name TEXT, date TEXT, size TEXT);\n"
      "CREATE TABLE entries(sig TEXT, board TEXT, sub TEXT, entry INTEGER,\n"
      "                     name TEXT, registrant TEXT, accesses TEXT,\n"
      "                     description TEXT);\n"
      ".mode csv\n"
      ".import boards.csv boards\n"
      ".import files.csv files\n"
      ".import entries.csv entries\n"
      ".mode list\n"
      "SELECT DISTINCT b.title, e.entry, f.file, f.name, f.size, "
      "e.registrant,\n"
      "       e.description\n"
      "  FROM boards b\n"
      "  JOIN entries e ON e.sig = b.sig AND e.board = b.board AND e.sub = "
      "b.sub\n"
      "  JOIN files f ON f.sig = e.sig AND f.board = e.board AND f.sub = "
      "e.sub\n"
      "              AND f.entry = e.entry\n"
      " WHERE b.sig = 'GAMEFAN'\n"
      " ORDER BY b.board, b.sub, e.entry, f.file;\n");
  // -c: a title cut at the 80th byte leaves a first byte followed by a
  // blank in its description, which is no CP932 character.
  const std::string script =
      "cd '" + dir().path() +
      "' && iconv -c -f CP932 -t UTF-8 tirago3.txt > boards.csv"
      " && iconv -c -f CP932 -t UTF-8 tirago2.txt > files.csv"
      " && iconv -c -f CP932 -t UTF-8 tirago1.txt > entries.csv"
      " && sqlite3 -batch :memory: < load.sql > rows.txt 2> sqlite.err";
  ASSERT_EQ(std::system(script.c_str()), 0) << get("sqlite.err");
  EXPECT_EQ(
      get("rows.txt"),
      "４．新作ゲーム紹介|5|1|NEWGAME.TXT|0002200|SYSOP9|(新作ゲーム紹介　３月)"
      "\n"
      "３．シェアウェア|12|1|DUNGEON.LZH|0345678|RPG00012|("
      "本格ダンジョンＲＰＧ　体験版)\n"
      "３．シェアウェア|13|1|DUNGEON2.LZH|0400000|RPG00012|"
      "(ダンジョンＲＰＧ２　本体とデータ（２枚組）)\n"
      "３．シェアウェア|13|2|DNG2DATA.LZH|0700000|RPG00012|"
      "(ダンジョンＲＰＧ２　本体とデータ（２枚組）)\n"
      "２．パズル|1|1|TETRIX.LZH|0088000|GAME0001|(落ち物パズル)\n"
      "２．パズル|2|1|SOKOBAN2.LZH|0031000|GAME0002|("
      "倉庫番風パズル　面エディタ付き)\n"
      // The page ended after the listing line: the prompt line took
      // the place of the title line.
      "２．パズル|3|1|PUZZLE15.LZH|0009000|GAME0003|たはコマンド(番号,E,H,M,S,"
      "F,Q)=\n"
      "２．パズル|4|1|MINES.LZH|0015360|GAME0004|(マインスイーパ風ゲーム)\n");
  EXPECT_EQ(get("sqlite.err"), "");
}

}  // namespace
}  // namespace mebra
