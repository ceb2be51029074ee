// The whole program from the outside: command lines, exit codes, the screen
// and the files a run leaves behind.
//
// Most runs use the board log of fixtures/driver: enter.log enters the SIG
// ABCDEFGH and chooses its library board (typed 2), list.log chooses the
// board's file list (typed 2 again) and shows one entry:
//
//   番号またはコマンド(1-5,E,H,Q)=J ABCDEFGH
//     １．会議室    ２．ライブラリ
//   番号またはコマンド(1-2,E,H,M,Q)=2
//     １．説明    ２．ファイル一覧
//   ---- list.log from here
//   番号またはコマンド(1-2,E,H,M,S,F,Q)=2
//     12 SAMPLE.LZH     ABC01234  93/ 1/ 5   0012345        17
//         (Tool)
//   番号またはコマンド(番号,E,H,M,S,F,Q)=Q
//   and a final 0x1A
//
// The board is filed as ABCDEF20.LST: six bytes of the SIG name, the code
// of the number typed in the top menu and "0" for the missing second one.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"

namespace mebra {
namespace {

namespace fs = std::filesystem;

// ---- Screen texts (Shift-JIS, as written under LC_ALL=C).

const std::string kBanner = "\nMEBRA.EXE Ver. 1.25     (C) MEBRA developers \n";

const std::string kUsage =
    "\nusage\n"
    "MEBRA LogFileName [ options /O /C /R /D /V ]\n\n"
    "\toptions\n"
    // \t\t/D   画面出力
    "\t\t/D   \x89\xe6\x96\xca\x8fo\x97\xcd\n"
    // \t\t/O=  ＯＳＬリスト出力先ディレクトリ default カレント
    "\t\t/O=  \x82n\x82r\x82k\x83\x8a\x83X\x83g\x8fo\x97\xcd\x90\xe6\x83"
    "f\x83"
    "B\x83\x8c\x83N\x83g\x83\x8a default \x83J\x83\x8c\x83\x93\x83g\n"
    // \t\t/C=  ＣＳＶファイル出力先ディレクトリ
    "\t\t/C=  \x82"
    "b\x82r\x82u\x83t\x83@\x83"
    "C\x83\x8b\x8fo\x97\xcd\x90\xe6\x83"
    "f\x83"
    "B\x83\x8c\x83N\x83g\x83\x8a\n"
    // \t\t/R   ＣＳＶファイルをリレーショナルＤＢに
    "\t\t/R   \x82"
    "b\x82r\x82u\x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x83\x8a\x83\x8c\x81[\x83V\x83\x87\x83i\x83\x8b\x82"
    "c\x82"
    "a\x82\xc9\n"
    // \t\t/E=  ログの文字コード AUTO(自動判定) SJIS UTF8 EUC JIS
    "\t\t/E=  \x83\x8d\x83O\x82\xcc\x95\xb6\x8e\x9a\x83R\x81[\x83h AUTO("
    "\x8e\xa9\x93\xae\x94\xbb\x92\xe8) SJIS UTF8 EUC JIS\n"
    // \t\t/S=  カタログデータベース（SQLite）に書き込む
    "\t\t/S=  "
    "\x83\x4a\x83\x5e\x83\x8d\x83\x4f\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b"
    "\x83\x58\x81"
    "\x69SQLite\x81\x6a\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xde\n"
    // \t\t/F=  カタログデータベースを検索（/S= と共に）
    "\t\t/F=  "
    "\x83\x4a\x83\x5e\x83\x8d\x83\x4f\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b"
    "\x83\x58\x82"
    "\xf0\x8c\x9f\x8d\xf5\x81\x69/S= \x82\xc6\x8b\xa4\x82\xc9\x81\x6a\n"
    // \t\t/H=  カタログのウェブサイトを書く（/S= と共に）
    "\t\t/H=  \x83J\x83^\x83\x8d\x83O\x82\xcc\x83"
    "E\x83"
    "F\x83u\x83T\x83"
    "C\x83g\x82\xf0\x8f\x91\x82\xad\x81i/S= \x82\xc6\x8b\xa4\x82\xc9\x81j\n"
    // \t\t/V=  TIRAGO互換１行リスト出力
    "\t\t/V=  TIRAGO\x8c\xdd\x8a\xb7\x82P\x8ds\x83\x8a\x83X\x83g\x8fo\x97\xcd\n"
    // \t\t\tLMIT  拡張子なし、年月、ﾌｧｲﾙｻｲｽﾞ付き
    "\t\t\tLMIT  \x8ag\x92\xa3\x8eq\x82\xc8\x82\xb5\x81"
    "A\x94N\x8c\x8e\x81"
    "A\xcc\xa7\xb2\xd9\xbb\xb2\xbd\xde\x95t\x82\xab\n"
    // \t\t\tDATE   日付付き
    "\t\t\tDATE   \x93\xfa\x95t\x95t\x82\xab\n"
    // \t\t\tSOROE  拡張子位置そろえ
    "\t\t\tSOROE  \x8ag\x92\xa3\x8eq\x88\xca\x92u\x82\xbb\x82\xeb\x82\xa6\n"
    // \t\t\tSIZE   ﾌｧｲﾙｻｲｽﾞ付き
    "\t\t\tSIZE   \xcc\xa7\xb2\xd9\xbb\xb2\xbd\xde\x95t\x82\xab\n"
    "\t\t\tNORM   \n\n";

const std::string kOptionErrorV = "option error /V : EX. /V=SIZE\n";
const std::string kOptionErrorE = "option error /E : EX. /E=UTF8\n";
// " を処理します"
const std::string kProcessing =
    " \x82\xf0\x8f\x88\x97\x9d\x82\xb5\x82\xdc\x82\xb7";
// " ファイルをオープンできませんでした。\n"
const std::string kCannotOpen =
    " \x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9"
    "\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
    "B\n";
// " ファイルが見つかりませんでした\n"
const std::string kNotFound =
    " \x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1"
    "\x82\xc5\x82\xb5\x82\xbd\n";
// " 名前が長すぎます\n"
const std::string kTooLong =
    " \x96\xbc\x91O\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\n";
// ESC "[0m" "処理を中止しました。\n"
const std::string kBreak =
    "\x1b[0m\x8f\x88\x97\x9d\x82\xf0\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82"
    "\xbd\x81"
    "B\n";
// "ERROR: ディスクがいっぱいです\n"
const std::string kDiskFull =
    "ERROR: \x83"
    "f\x83"
    "B\x83X\x83N\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7\n";
// "\n１行リストのディスクがいっぱいです\n"
const std::string kOneLineListOff =
    "\n\x82P\x8ds\x83\x8a\x83X\x83g\x82\xcc\x83"
    "f\x83"
    "B\x83X\x83N\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7\n";
// " 最後の行が途切れていたので行末を補いました\n"
const std::string kLastLineEnded =
    " \x8d\xc5\x8c\xe3\x82\xcc\x8ds\x82\xaa\x93r\x90\xd8\x82\xea\x82\xc4\x82"
    "\xa2\x82\xbd\x82\xcc\x82\xc5\x8ds\x96\x96\x82\xf0\x95\xe2\x82\xa2\x82\xdc"
    "\x82\xb5\x82\xbd\n";
const std::string kCompleted = "\n Completed    Thank You.\n\n\n";

// "\n<name> を処理します", as the run announces a log.
std::string processing(const std::string& name) {
  return "\n" + name + kProcessing;
}

// ---- What the board log gives in the catalogues (stored with CR LF).

// "２．ライブラリ"
const std::string kBoardTitle =
    "\x82Q\x81"
    "D\x83\x89\x83"
    "C\x83u\x83\x89\x83\x8a";
// "　　 ファイル名　　登録者ＩＤ　登録日　　サイズ　　アクセス"
const std::string kColumnHeader =
    "\x81@\x81@ \x83t\x83@\x83"
    "C\x83\x8b\x96\xbc\x81@\x81@\x93o\x98^\x8e\xd2\x82h\x82"
    "c\x81@\x93o\x98^\x93\xfa\x81@\x81@\x83T\x83"
    "C\x83Y\x81@\x81@\x83"
    "A\x83N\x83Z\x83X";
const std::string kListingLine =
    "  12 SAMPLE.LZH     ABC01234  93/ 1/ 5   0012345        17";
const std::string kDescriptionLine = "      (Tool)";

const std::string kBoardFileHeader =
    kBoardTitle + "\r\n\r\n" + kColumnHeader + "\r\n\r\n";
const std::string kBoardFileEntry =
    kListingLine + "\r\n" + kDescriptionLine + "\r\n\r\n";
const std::string kBoardFile = kBoardFileHeader + kBoardFileEntry;

// /C alone: the full layout, size as a number, the description whole.
const std::string kEntryCsvFull =
    "\"ABCDEFGH\",\"2\",\"\",\"12\",\"SAMPLE.LZH\",\"ABC01234\",\"93/01/05\","
    "\"12345\",\"     17\",\"(Tool)\"\r\n";
// /R with /V=: the one-line list has cut the description at its ")".
const std::string kEntryCsvRelational =
    "\"ABCDEFGH\",\"2\",\"\",\"12\",\"SAMPLE\",\"ABC01234\",\"     17\","
    "\"(Tool\"\r\n";
const std::string kFileCsv =
    "\"ABCDEFGH\",\"2\",\"\",\"12\",\"1\",\"SAMPLE.LZH\",\"93/01/05\","
    "\"0012345\"\r\n";
const std::string kBoardCsv =
    "\"ABCDEFGH\",\"2\",\"\",\"" + kBoardTitle + "\"\r\n";
// /V=SIZE: key ABCDEF, path code 2 in column 8, a blank board code, entry 12
// ending in column 13, the name from 15, the title from 28, 12 kB in 76-78.
const std::string kOneLineSize =
    "ABCDEF  2   12.SAMPLE.LZH   Tool" + std::string(44, ' ') + "012\r\n";
// /V=NORM: the line ends right after the title.
const std::string kOneLineNorm = "ABCDEF  2   12.SAMPLE.LZH   Tool\r\n";

class Driver : public E2eTest {
 protected:
  static std::string enterLog() { return fixture("driver/enter.log"); }
  static std::string listLog() { return fixture("driver/list.log"); }
  static std::string boardLog() { return enterLog() + listLog(); }

  void makeDir(const std::string& relative) {
    ASSERT_TRUE(dir().makeDirectory(relative)) << relative;
  }

  // The names in dir() (or a directory below it), sorted.
  std::vector<std::string> entries(const std::string& relative = "") {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         fs::directory_iterator(dir().pathOf(relative), error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Empties dir(), for tables whose rows each need a fresh directory.
  void clear() {
    for (const auto& entry : fs::directory_iterator(dir().path())) {
      fs::remove_all(entry.path());
    }
  }

  // Any file named TEMP.$$$ in any letter case.
  bool hasScratchFile() {
    for (const std::string& name : entries()) {
      std::string upper = name;
      for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      if (upper == "TEMP.$$$") return true;
    }
    return false;
  }
};

// ---- The command line.

TEST_F(Driver, NoLogNamedGivesBannerAndUsageAndCreatesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"/C"},
      {"/O=out", "/R", "/D", "/X=Y", "/"},
      {"/V=SIZE", "/C=csv"},
      {"a.log", ""},   // an empty name after the last log
      {"/x=y/a.log"},  // no "/" before the "=": an option
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    clear();
    put("a.log", boardLog());
    const RunResult r = runMebra(args);
    EXPECT_EQ(r.out, kBanner + kUsage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.log"});
  }
}

TEST_F(Driver, BadOneLineOptionShowsItsMessageThenUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"a.log", "/V"},
      {"a.log", "/vsize"},
      {"a.log", "/V=XYZ"},
      {"a.log", "/V=LMIT"},  // spelt as the usage text spells it
      {"a.log", "/V=", "/C"},
      // The arguments after the bad option are not looked at: neither the
      // directory value that is too long nor a later good /V.
      {"a.log", "/V=XYZ", "/O=" + std::string(5000, 'X'), "/V=SIZE"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1]);
    clear();
    put("a.log", boardLog());
    const RunResult r = runMebra(args);
    EXPECT_EQ(r.out, kBanner + kOptionErrorV + kUsage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.log"});
  }
}

TEST_F(Driver, BadEncodingOptionShowsItsMessageThenUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"a.log", "/E"},
      {"a.log", "/E="},
      {"a.log", "/eutf8"},
      {"a.log", "/E=UTF-8"},  // the names are the usage text's
      {"a.log", "/E=SJIS,UTF8"},
      {"a.log", "/E=XYZ", "/V=SIZE"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1]);
    clear();
    put("a.log", boardLog());
    const RunResult r = runMebra(args);
    EXPECT_EQ(r.out, kBanner + kOptionErrorE + kUsage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.log"});
  }
}

TEST_F(Driver, HelpAndVersionWinOverEverythingElse) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--help"}, kBanner + kUsage},
      {{"-h"}, kBanner + kUsage},
      {{"--version"}, kBanner},
      {{"a.log", "/V=XYZ", "--help"}, kBanner + kUsage},
      {{"/V", "--version"}, kBanner},
      {{"missing.log", "/C", "/V=SIZE", "-h"}, kBanner + kUsage},
      {{"/O=" + std::string(5000, 'X'), "a.log", "--version"}, kBanner},
      {{"--version", "--help"}, kBanner},
      {{"-h", "--version"}, kBanner + kUsage},
      {{"*.log", "--help"}, kBanner + kUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    clear();
    put("a.log", boardLog());
    const RunResult r = runMebra(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.log"});
  }
}

TEST_F(Driver, HelpWrittenAsAPathIsALog) {
  const RunResult r = runMebra({"./--help"});
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "./--help" + kNotFound);
  EXPECT_EQ(r.exitCode, 1);
}

// ---- Runs that end early.

TEST_F(Driver, MissingLogAfterAGoodOneKeepsScratchFileAndFirstOutputs) {
  put("board.log", boardLog());
  makeDir("out");
  const RunResult r = runMebra({"board.log", "missing.log", "/O=out", "/C"});
  EXPECT_EQ(r.out, kBanner + processing("board.log") + "oo");
  EXPECT_EQ(r.err, "missing.log" + kNotFound);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has("TEMP.$$$"));
  EXPECT_EQ(get("out/ABCDEF20.LST"), kBoardFile);
  EXPECT_EQ(get("tirago1.txt"), kEntryCsvFull);
}

TEST_F(Driver, LogThatCannotBeOpenedIsNotFound) {
  struct Case {
    std::string arg;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"missing.log", "missing.log"},
      {"d.log", "d.log"},          // a directory
      {"*.none", "*.none"},        // a wildcard that matches nothing
      {"sub/*.log", "sub/*.log"},  // only a directory matches
      {"", ""},                    // an empty name before the last log
      {std::string(4095, 'X'), std::string(4095, 'X')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.substr(0, 20));
    clear();
    makeDir("d.log");
    makeDir("sub");
    makeDir("sub/e.log");
    put("board.log", boardLog());
    const RunResult r = runMebra({c.arg, "board.log"});
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, c.shown + kNotFound);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has("TEMP.$$$"));
    EXPECT_FALSE(has("ABCDEF20.LST"));
  }
}

TEST_F(Driver, OutputThatCannotBeOpenedEndsTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> directories;  // made before the run
    std::string err;
    std::vector<std::string> after;  // dir() afterwards, sorted
  };
  const std::vector<Case> cases = {
      {{"board.log", "/C=nodir"},
       {},
       "ERROR: NODIR\\tirago1.txt" + kCannotOpen,
       {"TEMP.$$$", "board.log"}},
      {{"board.log", "/R", "/C=csv/no"},
       {"csv"},
       "ERROR: CSV/NO\\tirago1.txt" + kCannotOpen,
       {"TEMP.$$$", "board.log", "csv"}},
      {{"board.log",
        "/C=no\x1b"
        "dir"},
       {},
       "ERROR: NO^[DIR\\tirago1.txt" + kCannotOpen,
       {"TEMP.$$$", "board.log"}},
      // tirago2.txt is a directory: tirago1.txt is open by then, tirago3.txt
      // is never opened.
      {{"board.log", "/R"},
       {"tirago2.txt"},
       "ERROR: tirago2.txt" + kCannotOpen,
       {"TEMP.$$$", "board.log", "tirago1.txt", "tirago2.txt"}},
      {{"board.log", "/R"},
       {"tirago3.txt"},
       "ERROR: tirago3.txt" + kCannotOpen,
       {"TEMP.$$$", "board.log", "tirago1.txt", "tirago2.txt", "tirago3.txt"}},
      // The one-line list is opened first; its message has no "ERROR: ",
      // and nothing else is opened after it.
      {{"board.log", "/V=SIZE", "/O=nodir", "/C", "/R"},
       {},
       "NODIR\\tirago.lst" + kCannotOpen,
       {"board.log"}},
      {{"board.log", "/v=date"},
       {"tirago.lst"},
       "tirago.lst" + kCannotOpen,
       {"board.log", "tirago.lst"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    clear();
    put("board.log", boardLog());
    for (const std::string& d : c.directories) makeDir(d);
    const RunResult r = runMebra(c.args);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(entries(), c.after);
    if (has("tirago1.txt") && !fs::is_directory(dir().pathOf("tirago1.txt"))) {
      EXPECT_EQ(get("tirago1.txt"), "");
    }
  }
}

TEST_F(Driver, NameLongerThanTheHostTakesIsRefused) {
  const std::string x4094(4094, 'X');
  const std::string x4095(4095, 'X');
  const std::string x4096(4096, 'X');
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      // Refused while the options are parsed: no usage text follows.
      {{"board.log", "/O=" + x4095}, kBanner, "ERROR: " + x4095 + kTooLong},
      {{"/C=" + x4095, "board.log"}, kBanner, "ERROR: " + x4095 + kTooLong},
      // 4095 bytes with the "\": taken, then the file cannot be opened.
      {{"board.log", "/C=" + x4094},
       kBanner,
       "ERROR: " + x4094 + "\\tirago1.txt" + kCannotOpen},
      {{"board.log", "/C=" + x4094 + "\\"},
       kBanner,
       "ERROR: " + x4094 + "\\tirago1.txt" + kCannotOpen},
      // A log name is refused when its turn comes.
      {{"board.log", x4096},
       kBanner + processing("board.log") + "oo",
       "ERROR: " + x4096 + kTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err.substr(c.err.size() - 30));
    clear();
    put("board.log", boardLog());
    const RunResult r = runMebra(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, 1);
  }
}

TEST_F(Driver, FailedWriteIsReportedAsDiskFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    std::vector<std::string> args;
    std::string fullFile;  // a link to /dev/full
    // The failing write comes before the first line was written, so a
    // stream that reports it at once ends the run before the second "o";
    // a buffered one reports it when the buffer is written out.
    bool beforeFirstLine;
  };
  const std::vector<Case> cases = {
      {{"board.log", "/C"}, "tirago1.txt", false},
      {{"board.log", "/R"}, "tirago2.txt", false},
      {{"board.log", "/R"}, "tirago3.txt", true},
      {{"board.log"}, "ABCDEF20.LST", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullFile);
    clear();
    put("board.log", boardLog());
    ASSERT_EQ(symlink("/dev/full", dir().pathOf(c.fullFile).c_str()), 0);
    const RunResult r = runMebra(c.args);
    const std::string late =
        kBanner + processing("board.log") + "oo" + kDiskFull;
    const std::string early =
        kBanner + processing("board.log") + "o" + kDiskFull;
    if (c.beforeFirstLine && r.out != late) {
      EXPECT_EQ(r.out, early);
    } else {
      EXPECT_EQ(r.out, late);
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has("TEMP.$$$"));
  }
}

TEST_F(Driver, FailedOneLineListOnlySwitchesItOff) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  put("board.log", boardLog());
  ASSERT_EQ(symlink("/dev/full", dir().pathOf("tirago.lst").c_str()), 0);
  const RunResult r = runMebra({"board.log", "/V=SIZE", "/C"});
  EXPECT_EQ(r.out, kBanner + processing("board.log") + "oo" + "\n" + kDiskFull +
                       kOneLineListOff + kCompleted);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(has("TEMP.$$$"));
  EXPECT_EQ(get("ABCDEF20.LST"), kBoardFile);
}

// ---- Normal runs.

TEST_F(Driver, NormalRunWritesEveryOutputAndDeletesScratchFile) {
  put("board.log", boardLog());
  makeDir("out");
  makeDir("csv");
  const RunResult r =
      runMebra({"board.log", "/O=out", "/C=csv", "/R", "/V=SIZE"});
  EXPECT_EQ(r.out, kBanner + processing("board.log") + "oo" + kCompleted);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  // out/ and csv/ were found although the values were upper-cased.
  EXPECT_EQ(entries(), (std::vector<std::string>{"board.log", "csv", "out"}));
  EXPECT_EQ(get("out/ABCDEF20.LST"), kBoardFile);
  EXPECT_EQ(get("out/tirago.lst"), kOneLineSize);
  EXPECT_EQ(get("csv/tirago1.txt"), kEntryCsvRelational);
  EXPECT_EQ(get("csv/tirago2.txt"), kFileCsv);
  EXPECT_EQ(get("csv/tirago3.txt"), kBoardCsv);
}

TEST_F(Driver, CsvAloneWritesTheFullLayoutInTheCurrentDirectory) {
  put("board.log", boardLog());
  const RunResult r = runMebra({"board.log", "/c"});
  EXPECT_EQ(r.out, kBanner + processing("board.log") + "oo" + kCompleted);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{"ABCDEF20.LST", "board.log",
                                                 "tirago1.txt"}));
  EXPECT_EQ(get("ABCDEF20.LST"), kBoardFile);
  EXPECT_EQ(get("tirago1.txt"), kEntryCsvFull);
}

TEST_F(Driver, ScreenEchoShowsCapturedLinesInYellow) {
  put("board.log", boardLog());
  const RunResult r = runMebra({"board.log", "/D"});
  EXPECT_EQ(r.out, kBanner + processing("board.log") + "o" + "\x1b[33m" +
                       kListingLine + "\n\x1b[0m" + "\x1b[33m" +
                       kDescriptionLine + "\n\x1b[0m" + "\n" + kCompleted);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(get("ABCDEF20.LST"), kBoardFile);
}

TEST_F(Driver, UsersOwnScratchFileIsNeverDeleted) {
  for (const std::string name : {"TEMP.$$$", "temp.$$$", "Temp.$$$"}) {
    SCOPED_TRACE(name);
    clear();
    put("board.log", boardLog());
    put(name, "mine\r\n");
    const RunResult r = runMebra({"board.log"});
    EXPECT_EQ(r.out, kBanner + processing("board.log") + "oo" + kCompleted);
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> after = {name, "ABCDEF20.LST", "board.log"};
    std::sort(after.begin(), after.end());
    EXPECT_EQ(entries(), after);
    EXPECT_EQ(get(name), "mine\r\n");
  }
}

TEST_F(Driver, ScratchFileThatCannotBeCreatedIsDoneWithout) {
  put("board.log", boardLog());
  makeDir("temp.$$$");
  const RunResult r = runMebra({"board.log"});
  EXPECT_EQ(r.out, kBanner + processing("board.log") + "oo" + kCompleted);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(fs::is_directory(dir().pathOf("temp.$$$")));
  EXPECT_EQ(get("ABCDEF20.LST"), kBoardFile);
}

TEST_F(Driver, OutputDirectoryIsFoundInAnyLetterCase) {
  struct Case {
    std::vector<std::string> directories;
    std::string chosen;
  };
  const std::vector<Case> cases = {
      {{"out"}, "out"},
      {{"out", "Out"}, "Out"},  // the first in byte order
      {{"out", "OUT"}, "OUT"},  // the exact spelling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    clear();
    put("board.log", boardLog());
    for (const std::string& d : c.directories) makeDir(d);
    const RunResult r = runMebra({"board.log", "/o=out", "/V=SIZE"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(entries(c.chosen),
              (std::vector<std::string>{"ABCDEF20.LST", "tirago.lst"}));
  }
}

TEST_F(Driver, SecondLogContinuesTheNavigationOfTheFirst) {
  put("enter.log", enterLog());
  put("list.log", listLog());
  const RunResult r = runMebra({"enter.log", "list.log", "/C"});
  EXPECT_EQ(r.out, kBanner + processing("enter.log") + processing("list.log") +
                       "oo" + kCompleted);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(get("ABCDEF20.LST"), kBoardFile);
  EXPECT_EQ(get("tirago1.txt"), kEntryCsvFull);
}

TEST_F(Driver, LastMenuLineWithoutLineEndStillCounts) {
  // The first log ends in the board's menu line without a line end, as it
  // stands or padded with blanks to 79 or 80 bytes: its items count, and the
  // second log's "2" chooses the file list.
  std::string enter = enterLog();
  ASSERT_EQ(enter.substr(enter.size() - 2), "\r\n");
  enter.resize(enter.size() - 2);
  const std::size_t lastLine = enter.rfind('\n') + 1;
  for (const std::size_t length :
       {enter.size() - lastLine, std::size_t{79}, std::size_t{80}}) {
    SCOPED_TRACE(length);
    clear();
    std::string first = enter;
    first.resize(lastLine + length, ' ');
    put("enter.log", first);
    put("list.log", listLog());
    const RunResult r = runMebra({"enter.log", "list.log"});
    EXPECT_EQ(r.out, kBanner + processing("enter.log") +
                         processing("list.log") + "oo" + kCompleted);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(get("ABCDEF20.LST"), kBoardFile);
  }
}

TEST_F(Driver, EndOfFileMarkBeforeAPrompt) {
  // A prompt behind 0x1A is a prompt when a line end follows it; as the
  // log's last line without a line end it reads as the end of the log.
  const std::string prompt = listLog().substr(0, listLog().find('\r'));
  struct Case {
    std::string tail;
    std::string marks;  // "o" when the prompt chose the list
  };
  const std::vector<Case> cases = {
      {"\x1a" + prompt + "\r\n", "o"},
      {"\x1a" + prompt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marks);
    clear();
    put("end.log", enterLog() + c.tail);
    const RunResult r = runMebra({"end.log"});
    EXPECT_EQ(r.out, kBanner + processing("end.log") + c.marks + kCompleted);
    EXPECT_EQ(r.exitCode, 0);
    if (c.marks.empty()) {
      EXPECT_FALSE(has("ABCDEF20.LST"));
    } else {
      EXPECT_EQ(get("ABCDEF20.LST"), kBoardFileHeader);
    }
  }
}

TEST_F(Driver, PromptAsTheLastLineIsHandledOnce) {
  // The log ends with the prompt that chooses the list, without a line end:
  // the list is opened once ("o") and is empty.
  put("end.log", enterLog() + listLog().substr(0, listLog().find('\r')));
  const RunResult r = runMebra({"end.log"});
  EXPECT_EQ(r.out, kBanner + processing("end.log") + "o" + kCompleted);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(get("ABCDEF20.LST"), kBoardFileHeader);
}

TEST_F(Driver, QuotedWildcardNamesMatchingLogsInByteOrder) {
  makeDir("sub");
  for (const std::string name : {"b.log", "a.log", "C.LOG", ".x.log", "a.txt",
                                 "sub/z.log", "sub/yy.log"}) {
    put(name, "");
  }
  put("sub/z.log", boardLog());
  makeDir("d.log");
  const RunResult r = runMebra({"*.log", "sub/?.LOG"});
  EXPECT_EQ(r.out, kBanner + processing("C.LOG") + processing("a.log") +
                       processing("b.log") + processing("sub/z.log") + "oo" +
                       kCompleted);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(get("ABCDEF20.LST"), kBoardFile);
}

TEST_F(Driver, AbsoluteLogPathIsALog) {
  put("board.log", boardLog());
  put("a=b.log", "");
  const std::string board = dir().pathOf("board.log");
  const std::string equals = dir().pathOf("a=b.log");
  const std::string missing = dir().pathOf("missing.log");
  RunResult r = runMebra({board, equals, "/C"});
  EXPECT_EQ(r.out, kBanner + processing(board) + "oo" + processing(equals) +
                       kCompleted);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(get("tirago1.txt"), kEntryCsvFull);

  r = runMebra({missing});
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, missing + kNotFound);
  EXPECT_EQ(r.exitCode, 1);
}

TEST_F(Driver, SecondRunAppendsToEveryCatalogue) {
  put("board.log", boardLog());
  makeDir("out");
  makeDir("csv");
  put("csv/Tirago1.TXT", "\"OLD\"\r\n");  // the same file on MS-DOS
  const std::vector<std::string> args = {"board.log", "/O=out", "/C=csv", "/R",
                                         "/V=SIZE"};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const RunResult r = runMebra(args);
    EXPECT_EQ(r.out, kBanner + processing("board.log") + "oo" + kCompleted);
    EXPECT_EQ(r.exitCode, 0);
  }
  // The board's file gets its header only when it is created.
  EXPECT_EQ(get("out/ABCDEF20.LST"), kBoardFile + kBoardFileEntry);
  EXPECT_EQ(get("out/tirago.lst"), kOneLineSize + kOneLineSize);
  EXPECT_EQ(entries("csv"), (std::vector<std::string>{
                                "Tirago1.TXT", "tirago2.txt", "tirago3.txt"}));
  EXPECT_EQ(get("csv/Tirago1.TXT"),
            "\"OLD\"\r\n" + kEntryCsvRelational + kEntryCsvRelational);
  EXPECT_EQ(get("csv/tirago2.txt"), kFileCsv + kFileCsv);
  EXPECT_EQ(get("csv/tirago3.txt"), kBoardCsv + kBoardCsv);
}

// ---- Keyboard break.

class DriverBreak : public Driver {
 protected:
  // Starts mebra on the FIFO live.log, writes `bytes` into it and keeps it
  // open, waits until the program has taken every byte and sleeps in its
  // next read, then sends `signal` and collects the run.
  RunResult breakWhileReading(const std::vector<std::string>& args,
                              const std::string& bytes, int signal) {
    const std::string fifo = dir().pathOf("live.log");
    if (mkfifo(fifo.c_str(), 0600) != 0) {
      ADD_FAILURE() << "mkfifo";
      return {};
    }
    start(args);
    if (pid() < 0) return {};
    // Opening the writing end without blocking fails until mebra has opened
    // the reading end.
    int fd = -1;
    for (int k = 0; k < 1000 && fd < 0; ++k) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) usleep(10000);
    }
    if (fd < 0) {
      ADD_FAILURE() << "mebra did not open the log";
      kill(pid(), SIGKILL);
      return finish();
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    waitUntilReading(fd);
    kill(pid(), signal);
    if (!waitForExit()) {
      ADD_FAILURE() << "mebra did not end on the break";
      kill(pid(), SIGKILL);
    }
    close(fd);
    return finish();
  }

 private:
  // Waits (boundedly) until the FIFO is empty and mebra sleeps.
  void waitUntilReading(int fd) {
    const std::string stat = "/proc/" + std::to_string(pid()) + "/stat";
    for (int k = 0; k < 1000; ++k) {
      int pending = 0;
      if (ioctl(fd, FIONREAD, &pending) == 0 && pending == 0) {
        std::ifstream in(stat);
        if (!in) {  // no /proc: give the program a moment
          usleep(200000);
          return;
        }
        std::string text;
        std::getline(in, text);
        const std::size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() &&
            text[close + 2] == 'S') {
          return;
        }
      }
      usleep(10000);
    }
  }

  // True when mebra ended within ten seconds; it stays to be collected.
  bool waitForExit() {
    for (int k = 0; k < 1000; ++k) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid()), &info,
                 WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid()) {
        return true;
      }
      usleep(10000);
    }
    return false;
  }
};

// The log up to the entry's description line, inside the file list.
std::string logUpToTheDescription(const std::string& board) {
  const std::string description = "(Tool)\r\n";
  return board.substr(0, board.find(description) + description.size());
}

TEST_F(DriverBreak, InterruptInsideAListKeepsWhatWasCaptured) {
  makeDir("out");
  const RunResult r = breakWhileReading(
      {"live.log", "/O=out", "/C"}, logUpToTheDescription(boardLog()), SIGINT);
  EXPECT_EQ(r.out, kBanner + processing("live.log") + "oo" + kBreak);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(has("TEMP.$$$"));
  EXPECT_EQ(get("out/ABCDEF20.LST"), kBoardFile);
  EXPECT_EQ(get("tirago1.txt"), kEntryCsvFull);
}

TEST_F(DriverBreak, TerminateActsAsABreak) {
  const RunResult r =
      breakWhileReading({"live.log", "/R", "/V=NORM"},
                        logUpToTheDescription(boardLog()), SIGTERM);
  EXPECT_EQ(r.out, kBanner + processing("live.log") + "oo" + kBreak);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(has("TEMP.$$$"));
  EXPECT_EQ(get("ABCDEF20.LST"), kBoardFile);
  EXPECT_EQ(get("tirago1.txt"), kEntryCsvRelational);
  EXPECT_EQ(get("tirago2.txt"), kFileCsv);
  EXPECT_EQ(get("tirago3.txt"), kBoardCsv);
  EXPECT_EQ(get("tirago.lst"), kOneLineNorm);
}

TEST_F(DriverBreak, InterruptBeforeAnyListLeavesNoClosingMessage) {
  const RunResult r =
      breakWhileReading({"live.log", "/C"}, "hello\r\nworld\r\n", SIGINT);
  EXPECT_EQ(r.out, kBanner + processing("live.log") + kBreak);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"TEMP.$$$", "live.log", "tirago1.txt"}));
  EXPECT_EQ(get("tirago1.txt"), "");
}

// `lists` lists of five entries, each list entered anew; a quote in each
// title, left out of the CSV.
std::string manyListsLog(int lists, const std::string& enter,
                         std::string list) {
  list.erase(list.find_last_not_of('\x1a') + 1);
  const std::string entry = kListingLine + "\r\n" + kDescriptionLine + "\r\n";
  std::string log;
  for (int k = 0; k < lists; ++k) {
    std::string entries;
    for (int j = 0; j < 5; ++j) {
      entries += kListingLine + "\r\n      (Tool \"" +
                 std::to_string(k * 5 + j) + "\")\r\n";
    }
    std::string board = list;
    board.replace(board.find(entry), entry.size(), entries);
    log += enter + board;
  }
  return log;
}

// Lists enough for catalogues several times the memory that holds output
// back, so that much of it has been written out when a run is stopped.
constexpr int kManyLists = 10000;

// A run killed in the middle of a long log (it has taken every byte of the
// FIFO and waits for more) leaves each catalogue as far as its held bytes
// went out: a file is written in whole pages, so it may end inside a
// record, and the last lists may not have reached it at all. The next run
// ends each torn record before it appends, so that every record it writes
// is whole and every CSV file still parses, the torn record being the only
// one short of fields.
TEST_F(DriverBreak, RunAfterAKilledRunAppendsWholeRecords) {
  makeDir("out");
  makeDir("csv");
  const std::string longLog = manyListsLog(kManyLists, enterLog(), listLog());
  const std::vector<std::string> options = {"/O=out", "/C=csv", "/R",
                                            "/V=SIZE"};
  std::vector<std::string> args = {"live.log"};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult killed = breakWhileReading(args, longLog, SIGKILL);
  EXPECT_EQ(killed.exitCode, -1);

  struct Output {
    std::string path;
    std::string name;    // as messages name it
    std::string record;  // what the second run appends
  };
  const std::vector<Output> outputs = {
      {"out/tirago.lst", "OUT\\tirago.lst", kOneLineSize},
      {"csv/tirago1.txt", "CSV\\tirago1.txt", kEntryCsvRelational},
      {"csv/tirago2.txt", "CSV\\tirago2.txt", kFileCsv},
      {"csv/tirago3.txt", "CSV\\tirago3.txt", kBoardCsv},
  };
  std::map<std::string, std::string> torn;
  std::string said;
  int tornFiles = 0;
  for (const Output& o : outputs) {
    torn[o.path] = get(o.path);
    if (!torn[o.path].empty() && torn[o.path].back() != '\n') {
      said += o.name + kLastLineEnded;
      ++tornFiles;
    }
  }
  // Written in whole pages, the files that went out end inside a record.
  EXPECT_GE(tornFiles, 2);
  const std::string board = get("out/ABCDEF20.LST");
  EXPECT_GT(board.size(), 1000000u) << "the board file went out too";
  EXPECT_EQ(board.size() % 4096, 0u) << "in whole pages";

  put("board.log", boardLog());
  args[0] = "board.log";
  const RunResult r = runMebra(args);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kBanner + processing("board.log") + "oo" + kCompleted);
  EXPECT_EQ(r.err, said);
  for (const Output& o : outputs) {
    SCOPED_TRACE(o.path);
    const std::string bytes = get(o.path);
    const std::string& before = torn[o.path];
    ASSERT_EQ(bytes.rfind(before, 0), 0u);
    // The torn bytes, what ends them, then the second run's record whole.
    const std::string ending = bytes.substr(
        before.size(), bytes.size() - before.size() - o.record.size());
    EXPECT_EQ(bytes.substr(bytes.size() - o.record.size()), o.record);
    if (before.empty() || before.back() == '\n') {
      EXPECT_EQ(ending, "");
    } else {
      EXPECT_TRUE(ending == "\r\n" || ending == "\"\r\n") << ending;
    }
  }

  // A strict CSV reader agrees.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed: the CSV reader is not run";
  }
  put("check.py",
      "import csv, sys\n"
      "for path in sys.argv[1:]:\n"
      "    with open(path, newline='', encoding='latin-1') as f:\n"
      "        rows = list(csv.reader(f, strict=True))\n"
      "    fields = len(rows[-1])\n"
      "    short = [k for k, row in enumerate(rows) if len(row) != fields]\n"
      "    if len(short) > 1 or (short and short[0] == len(rows) - 1):\n"
      "        sys.exit(path + ': records without their fields: ' + "
      "str(short))\n"
      "    print(path, len(rows), 'records of', fields, 'fields')\n");
  const std::string command = "cd '" + dir().path() +
                              "' && python3 check.py csv/tirago1.txt "
                              "csv/tirago2.txt csv/tirago3.txt";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// A break after many lists, while the run waits for more of the log:
// every catalogue holds what a run that was never stopped writes for the
// same bytes, although most of it was still held in memory.
TEST_F(DriverBreak, InterruptAfterManyListsWritesEverything) {
  makeDir("out");
  makeDir("csv");
  const std::string longLog = manyListsLog(kManyLists, enterLog(), listLog());
  std::vector<std::string> args = {"live.log", "/O=out", "/C=csv", "/R",
                                   "/V=SIZE"};
  const RunResult r = breakWhileReading(args, longLog, SIGINT);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_GE(r.out.size(), kBreak.size());
  EXPECT_EQ(r.out.substr(r.out.size() - kBreak.size()), kBreak);
  const std::vector<std::string> catalogues = {
      "out/ABCDEF20.LST", "out/tirago.lst", "csv/tirago1.txt",
      "csv/tirago2.txt", "csv/tirago3.txt"};
  std::map<std::string, std::string> stopped;
  for (const std::string& path : catalogues) stopped[path] = get(path);

  clear();
  makeDir("out");
  makeDir("csv");
  put("whole.log", longLog);
  args[0] = "whole.log";
  ASSERT_EQ(runMebra(args).exitCode, 0);
  for (const std::string& path : catalogues) {
    SCOPED_TRACE(path);
    const std::string want = get(path);
    EXPECT_GT(want.size(), 100000u);
    EXPECT_EQ(stopped[path].size(), want.size());
    EXPECT_TRUE(stopped[path] == want);
  }
}

// ---- What the console shows.

TEST_F(Driver, Utf8ConsoleGetsUtf8TextButNamesAsTyped) {
  // The expected texts here are UTF-8.
  const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
  RunResult r = runMebra({}, utf8);
  EXPECT_EQ(r.out,
            kBanner +
                "\nusage\n"
                "MEBRA LogFileName [ options /O /C /R /D /V ]\n\n"
                "\toptions\n"
                "\t\t/D   画面出力\n"
                "\t\t/O=  ＯＳＬリスト出力先ディレクトリ default カレント\n"
                "\t\t/C=  ＣＳＶファイル出力先ディレクトリ\n"
                "\t\t/R   ＣＳＶファイルをリレーショナルＤＢに\n"
                "\t\t/E=  ログの文字コード AUTO(自動判定) SJIS UTF8 EUC JIS\n"
                "\t\t/S=  カタログデータベース（SQLite）に書き込む\n"
                "\t\t/F=  カタログデータベースを検索（/S= と共に）\n"
                "\t\t/H=  カタログのウェブサイトを書く（/S= と共に）\n"
                "\t\t/V=  TIRAGO互換１行リスト出力\n"
                "\t\t\tLMIT  拡張子なし、年月、ﾌｧｲﾙｻｲｽﾞ付き\n"
                "\t\t\tDATE   日付付き\n"
                "\t\t\tSOROE  拡張子位置そろえ\n"
                "\t\t\tSIZE   ﾌｧｲﾙｻｲｽﾞ付き\n"
                "\t\t\tNORM   \n\n");
  EXPECT_EQ(r.exitCode, 1);

  // Names typed on the command line are host text already (UTF-8 here).
  put("ログ.log", boardLog());
  r = runMebra({"ログ.log", "ない.log"}, utf8);
  EXPECT_EQ(r.out, kBanner + "\nログ.log を処理しますoo");
  EXPECT_EQ(r.err, "ない.log ファイルが見つかりませんでした\n");
  EXPECT_EQ(r.exitCode, 1);
  // The files keep their Shift-JIS.
  EXPECT_EQ(get("ABCDEF20.LST"), kBoardFile);

  r = runMebra({"board.log", "/V=SIZE", "/O=nodir"}, utf8);
  EXPECT_EQ(r.err, "NODIR\\tirago.lst ファイルをオープンできませんでした。\n");
}

TEST_F(Driver, Utf8EchoOfALineCutInsideACharacterStillResetsTheColour) {
  // A description of 36 "ア" (0x83 0x41) and one more: the read stops at 80
  // bytes, after the first byte of the 37th character.
  const std::string a =
      "\x83"
      "A";  // ア
  std::string katakana;
  for (int k = 0; k < 37; ++k) katakana += a;
  const std::string list = listLog();
  const std::size_t description = list.find(kDescriptionLine);
  put("cut.log", enterLog() + list.substr(0, description) + "      (" +
                     katakana + ")\r\n" +
                     list.substr(description + kDescriptionLine.size() + 2));
  std::string shown;  // UTF-8
  for (int k = 0; k < 36; ++k) shown += "ア";
  const RunResult r = runMebra({"cut.log", "/D"}, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.out, kBanner + "\ncut.log を処理しますo" + "\x1b[33m" +
                       kListingLine + "\n\x1b[0m" + "\x1b[33m      (" + shown +
                       "\xef\xbf\xbd" + "\x1b[0m" + "\n" + kCompleted);
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(Driver, ControlBytesInNamesAreShownInCaretNotation) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"a\x1b"
       "b.log",
       "a^[b.log"},
      {"a\nb.log", "a^Jb.log"},
      {"a\rb\x01.log", "a^Mb^A.log"},
      {"a\x7f"
       "b.log",
       "a^?b.log"},
      {"a\tb.log", "a\tb.log"},
      {"\x1b[1;31mred\x1b[0m.log", "\x1b[1;31mred\x1b[0m.log"},
      {"\x1b[2Jx.log", "^[[2Jx.log"},
      {"\x1b[31", "^[[31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    clear();
    put(c.name, "");
    const RunResult r = runMebra({c.name, "no" + c.name});
    EXPECT_EQ(r.out, kBanner + processing(c.shown));
    EXPECT_EQ(r.err, "no" + c.shown + kNotFound);
    EXPECT_EQ(r.exitCode, 1);
  }
}

}  // namespace
}  // namespace mebra
