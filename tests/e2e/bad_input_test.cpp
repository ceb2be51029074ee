// Damaged and unusual logs: whatever a log holds, a run ends, with the exit
// code of a normal end, and keeps what it captured before the log ran out.
#include <random>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"

namespace mebra {
namespace {

const std::string kCompleted = "\n Completed    Thank You.\n\n\n";

// The board log of the driver fixtures: enter.log chooses the board,
// list.log its file list with one entry, then Q.
std::string boardLog() {
  return E2eTest::fixture("driver/enter.log") +
         E2eTest::fixture("driver/list.log");
}

// The board log cut right behind the first occurrence of `marker`.
std::string cutAfter(const std::string& marker) {
  const std::string log = boardLog();
  const std::size_t at = log.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return log.substr(0, at + marker.size());
}

// Random bytes, the same for every run.
std::string garbage(std::size_t size) {
  std::mt19937 random(12345);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

using BadInput = E2eTest;

TEST_F(BadInput, EveryDamagedLogEndsNormally) {
  struct Case {
    const char* name;
    std::string log;
  };
  const Case kCases[] = {
      {"empty log", ""},
      {"binary garbage", garbage(256 * 1024)},
      {"one 10 MB line without a line end", std::string(10 * 1024 * 1024, 'x')},
      {"ends inside the SIG menu", cutAfter("  \x82P\x81"
                                            "D")},  // "  １．"
      {"ends inside the S answer",
       cutAfter("=J ABCDEFGH\r\n") +
           "\x94\xd4\x8d\x86\x82\xdc\x82\xbd\x82\xcd\x83R\x83}\x83\x93"
           "\x83h=S\r\n\x83\x81"},  // 番号またはコマンド=S, a cut character
      {"ends inside a list", cutAfter("0012345")},
      {"only line ends and end-of-file marks",
       std::string("\r\n\x1a\r\n\r\r\x1a", 8)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    put("bad.log", c.log);
    const RunResult r =
        runMebra({"bad.log", "/O=", "/C", "/R", "/V=SIZE", "/D"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_GE(r.out.size(), kCompleted.size());
    EXPECT_EQ(r.out.substr(r.out.size() - kCompleted.size()), kCompleted);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(has("TEMP.$$$"));
  }
}

TEST_F(BadInput, ListCutOffByTheEndOfTheLogKeepsItsEntry) {
  put("cut.log", cutAfter("(Tool)\r\n"));
  const RunResult r = runMebra({"cut.log", "/C"});
  EXPECT_EQ(r.exitCode, 0);
  // The entry is completed at the end of its list: its empty line and its
  // record are there although no line followed it.
  const std::string board = get("ABCDEF20.LST");
  EXPECT_EQ(board.substr(board.size() - 2 * 2), "\r\n\r\n");
  EXPECT_NE(board.find("  12 SAMPLE.LZH"), std::string::npos);
  EXPECT_EQ(get("tirago1.txt"),
            "\"ABCDEFGH\",\"2\",\"\",\"12\",\"SAMPLE.LZH\",\"ABC01234\",\"93/"
            "01/05\",\"12345\","
            "\"     17\",\"(Tool)\"\r\n");
}

TEST_F(BadInput, ListingLineAtTheVeryEndIsCompletedWithAnEmptyTitle) {
  put("cut.log", cutAfter("        17\r\n"));
  const RunResult r = runMebra({"cut.log", "/C", "/V=NORM"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(get("tirago1.txt"),
            "\"ABCDEFGH\",\"2\",\"\",\"12\",\"SAMPLE.LZH\",\"ABC01234\",\"93/"
            "01/05\",\"12345\","
            "\"     17\",\"\"\r\n");
  // NORM with an empty title: columns 0 to 27 and the line end.
  EXPECT_EQ(get("tirago.lst"), "ABCDEF  2   12.SAMPLE.LZH   \r\n");
}

TEST_F(BadInput, DirectoryNamedAsALogIsNotFound) {
  ASSERT_TRUE(dir().makeDirectory("logs"));
  const RunResult r = runMebra({"logs"});
  EXPECT_EQ(r.exitCode, 1);
  // "logs ファイルが見つかりませんでした"
  EXPECT_EQ(r.err,
            "logs \x83t\x83@\x83"
            "C\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc"
            "\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\n");
}

}  // namespace
}  // namespace mebra
