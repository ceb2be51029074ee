#include "output/one_line_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "output/listing_line.h"
#include "output/screen.h"
#include "platform/host.h"
#include "platform/text_writer.h"
#include "testing/catalogue_calls.h"
#include "testing/memory_host.h"
#include "testing/sjis_literals.h"

namespace mebra {
namespace {

// Fields in their columns: number 0-4, name 5-16, registrant 20-27, date
// 30-37, size 41-47, accesses 51-57.
//                                  1         2         3         4         5
//                        012345678901234567890123456789012345678901234567890123456
const std::string kSample =
    " 123 SAMPLE.LZH     ABC01234  93/10/05   0012345        17\n";
const std::string kSecond =
    "     SAMPLE.DOC     ABC01234  93/10/05   0002500         3\n";
const std::string kDescription = "      (Disk catalog tool for logs)\n";
const std::string kTitle = "Disk catalog tool for logs";

// clang-format off
constexpr char kKanji[] = "\x8a\xbf";     // 漢
constexpr char kKatakana[] = "\x83" "A";  // ア
constexpr char kHiragana[] = "\x82\xa0";  // あ
constexpr char kHalfA[] = "\xb1";         // ｱ
// clang-format on

std::string repeat(const char* text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

// `line` with `text` put over it from `column`.
std::string with(const std::string& line, std::size_t column,
                 const std::string& text) {
  std::string out = line;
  out.replace(column, text.size(), text);
  return out;
}

// A file name padded to the 12 bytes of its column.
std::string nameColumn(std::string name) {
  name.resize(12, ' ');
  return name;
}

struct At {
  int column;
  std::string text;
};

// `length` columns of blanks with the fields put over them.
std::string laid(int length, std::initializer_list<At> fields) {
  std::string out(length, ' ');
  for (const At& f : fields) out.replace(f.column, f.text.size(), f.text);
  return out;
}

// The options of a "/V=" by the short codes of the tables below: the
// layout's digit (1 LIMIT, 2 DATE, 3 SIZE, 5 NORM), plus 10 with SOROE.
OneLineOptions layoutCode(int code) {
  const OneLineLayout layouts[] = {
      OneLineLayout::kNormal, OneLineLayout::kLimit,  OneLineLayout::kDate,
      OneLineLayout::kSize,   OneLineLayout::kNormal, OneLineLayout::kNormal};
  return OneLineOptions{true, layouts[code % 10], code >= 10};
}

class OneLineList : public ::testing::Test {
 protected:
  void SetUp() override {
    stream.open(files.openAppend(DosName{"", "", "tirago.lst"}));
  }

  // Hands `line` over in a line buffer as the list loop does and returns
  // the buffer as it was left.
  std::string feed(const std::string& line) {
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, line.data(), line.size());
    feedOneLineList(buffer, stream, state, options, sigName, boardCode,
                    pathCodes, screen);
    return buffer;
  }
  void feedAll(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) feed(line);
  }

  // The records written so far, as stored (each ending in CR LF), and a
  // fresh start for the next ones.
  std::string takeRecords() {
    EXPECT_TRUE(stream.close());
    std::string bytes = files.fileBytes("tirago.lst").value_or("<missing>");
    files.addFile("tirago.lst", "");
    stream.open(files.openAppend(DosName{"", "", "tirago.lst"}));
    return bytes;
  }
  // The one record that `lines` give in `layout`, without its CR LF.
  std::string recordOf(std::int16_t layout,
                       const std::vector<std::string>& lines) {
    options = layoutCode(layout);
    feedAll(lines);
    const std::string bytes = takeRecords();
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.find("\r\n"), bytes.size() - 2);
    return bytes.substr(0, bytes.size() - 2);
  }

  MemoryFileSystem files;
  MemoryConsole console;
  Screen screen{console};
  TextWriter stream;
  OneLineWriterState state;
  OneLineOptions options = layoutCode(5);
  const char* sigName = "TOOLS";
  const char* boardCode = "1";
  const char* pathCodes = "2C";
  char buffer[82];
};

TEST_F(OneLineList, WorkedExampleInEveryLayout) {
  const std::string kRuler =
      "0123456789012345678901234567890123456789012345678901234567890123456789"
      "012345678";
  struct Case {
    std::int16_t mode;
    std::string want;
  };
  const Case kCases[] = {
      {1,
       "TOOLS  2C1 123.SAMPLE   Disk catalog tool for logs                  "
       "    93A 012"},
      {2,
       "TOOLS  2C1 123.SAMPLE.LZH   Disk catalog tool for logs              "
       "     931005"},
      {3,
       "TOOLS  2C1 123.SAMPLE.LZH   Disk catalog tool for logs              "
       "        012"},
      {5, "TOOLS  2C1 123.SAMPLE.LZH   Disk catalog tool for logs"},
      {13,
       "TOOLS  2C1 123.SAMPLE  .LZH Disk catalog tool for logs              "
       "        012"},
  };
  std::string want;
  for (const Case& c : kCases) {
    if (c.mode != 5) {
      EXPECT_EQ(c.want.size(), kRuler.size());
    }
    options = layoutCode(c.mode);
    feedAll({kSample, kDescription});
    want += c.want + "\r\n";
  }
  EXPECT_EQ(takeRecords(), want);
  EXPECT_EQ(console.out(), "");
}

TEST_F(OneLineList, KeyColumnsFromSigNameAndCodes) {
  struct Case {
    const char* sigName;
    const char* pathCodes;
    const char* boardCode;
    std::string want;  // columns 0-9
  };
  const Case kCases[] = {
      {"TOOLS", "2C", "1", "TOOLS  2C1"},
      {"ABCDEFGH", "3", " ", "ABCDEF  3 "},
      {"AB", "", "", "AB        "},
      {"X", "123", "B5", "X     123B"},
      // The cut counts bytes: ABCDE and the first byte of 漢.
      {"ABCDE\x8a\xbf", "1", "2", "ABCDE\x8a  12"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    sigName = c.sigName;
    pathCodes = c.pathCodes;
    boardCode = c.boardCode;
    EXPECT_EQ(recordOf(5, {kSample, kDescription}).substr(0, 10), c.want);
  }
}

TEST_F(OneLineList, EntryNumberRightAlignedBeforeThePeriod) {
  struct Case {
    const char* number;  // columns 0-4 of the listing line
    std::string want;    // columns 9-14
  };
  const Case kCases[] = {
      {" 123 ", "B 123."},
      {"    7", "B   7."},
      {"12345", "B2345."},
      {"     ", "B    ."},
  };
  boardCode = "B";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(
        recordOf(5, {with(kSample, 0, c.number), kDescription}).substr(9, 6),
        c.want);
  }
}

TEST_F(OneLineList, TitleShortenedAndCutToItsColumns) {
  const std::string kKey = "TOOLS  2C1 123.";
  const std::string kFirst = sjis_text::kLongTitleFirstDegree;
  ASSERT_EQ(kFirst.size(), 45u);
  const std::string cs40(40, 'c');
  struct Case {
    const char* name;
    std::int16_t mode;
    std::string title;
    std::string want;
  };
  const Case kCases[] = {
      {"LIMIT takes the first degree", 1, sjis_text::kLongTitle,
       laid(79,
            {{0, kKey + "SAMPLE"}, {24, kFirst}, {72, "93A"}, {76, "012"}})},
      {"DATE cuts the first degree at 44 bytes, the cut character blank", 2,
       sjis_text::kLongTitle,
       laid(79, {{0, kKey + "SAMPLE.LZH"},
                 {28, kFirst.substr(0, 43)},
                 {73, "931005"}})},
      {"SIZE takes the first degree", 3, sjis_text::kLongTitle,
       laid(79, {{0, kKey + "SAMPLE.LZH"}, {28, kFirst}, {76, "012"}})},
      {"NORM takes the first degree", 5, sjis_text::kLongTitle,
       laid(28, {{0, kKey + "SAMPLE.LZH"}}) + kFirst},
      {"SIZE, 24 kanji: the 24th is cut and blank", 3, repeat(kKanji, 24),
       laid(79,
            {{0, kKey + "SAMPLE.LZH"}, {28, repeat(kKanji, 23)}, {76, "012"}})},
      {"NORM, 26 kanji: the record ends before the 26th", 5, repeat(kKanji, 26),
       laid(28, {{0, kKey + "SAMPLE.LZH"}}) + repeat(kKanji, 25)},
      {"DATE, 44 bytes stay as they are", 2, "a  b" + cs40,
       laid(79,
            {{0, kKey + "SAMPLE.LZH"}, {28, "a  b" + cs40}, {73, "931005"}})},
      {"DATE, 45 bytes are shortened", 2, "a  b" + cs40 + "c",
       laid(79, {{0, kKey + "SAMPLE.LZH"},
                 {28, "a b" + cs40 + "c"},
                 {73, "931005"}})},
      {"NORM, 51 bytes stay as they are", 5, "a  b" + cs40 + "1234567",
       laid(28, {{0, kKey + "SAMPLE.LZH"}}) + "a  b" + cs40 + "1234567"},
      {"LIMIT, katakana: second degree", 1, repeat(kKatakana, 24),
       laid(79, {{0, kKey + "SAMPLE"},
                 {24, repeat(kHalfA, 24)},
                 {72, "93A"},
                 {76, "012"}})},
      {"SIZE, katakana: first degree only", 3, repeat(kKatakana, 24),
       laid(79, {{0, kKey + "SAMPLE.LZH"},
                 {28, repeat(kKatakana, 23)},
                 {76, "012"}})},
      {"LIMIT, hiragana: third degree", 1, repeat(kHiragana, 24),
       laid(79, {{0, kKey + "SAMPLE"},
                 {24, repeat(kHalfA, 24)},
                 {72, "93A"},
                 {76, "012"}})},
      // The first degree keeps the 1st and 3rd blank; shortening that
      // result again would drop the 3rd as well.
      {"LIMIT, second degree starts from the title itself", 1,
       "a b c d " + repeat(kKatakana, 22),
       laid(79, {{0, kKey + "SAMPLE"},
                 {24, "a bc d" + repeat(kHalfA, 22)},
                 {72, "93A"},
                 {76, "012"}})},
      {"LIMIT, still too long after the third degree: cut", 1,
       repeat(kKanji, 24),
       laid(79, {{0, kKey + "SAMPLE"},
                 {24, repeat(kKanji, 23)},
                 {72, "93A"},
                 {76, "012"}})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recordOf(c.mode, {kSample, "(" + c.title + ")\n"}), c.want);
  }
}

// A title of any length up to its room lands whole in its columns, and no
// byte beside it changes.
TEST_F(OneLineList, TitleOfEveryLengthLandsWhole) {
  std::string alphabet;
  for (int k = 0; k < 47; ++k) alphabet += static_cast<char>('A' + k % 26);
  for (std::size_t length = 0; length <= 47; ++length) {
    SCOPED_TRACE(length);
    const std::string title = alphabet.substr(0, length);
    EXPECT_EQ(
        recordOf(3, {kSample, "(" + title + ")\n"}),
        laid(79, {{0, "TOOLS  2C1 123.SAMPLE.LZH"}, {28, title}, {76, "012"}}));
  }
}

TEST_F(OneLineList, CompletingLineWithoutParenthesisGivesAnEmptyTitle) {
  EXPECT_EQ(recordOf(5, {kSample, "no title here\n"}),
            "TOOLS  2C1 123.SAMPLE.LZH   ");
  EXPECT_EQ(recordOf(5, {kSample, ""}), "TOOLS  2C1 123.SAMPLE.LZH   ");
  EXPECT_EQ(recordOf(3, {kSample, "\n"}),
            laid(79, {{0, "TOOLS  2C1 123.SAMPLE.LZH"}, {76, "012"}}));
}

TEST_F(OneLineList, CompletingLineIsCutAtItsLastParenthesisAndFirstLineFeed) {
  struct Case {
    const char* name;
    std::string line;
    std::string title;
    std::string left;  // the line buffer up to its terminator
    std::string rest;  // what follows that terminator, up to the next one
  };
  const Case kCases[] = {
      {"title in parentheses", kDescription, kTitle,
       "      (Disk catalog tool for logs", ""},
      {"last ) and first (", "  (abc) def (ghi) jkl\n", "abc) def (ghi",
       "  (abc) def (ghi", " jkl"},
      {") before (", "x) (abc\n", "abc", "x", " (abc"},
      {"no ) and no LF", "(abc", "abc", "(abc", ""},
      {"no (", "no title)\n", "", "no title", ""},
      // The last sixteen bytes are searched first, then those before them.
      {") first of the last sixteen bytes", "(abc)0123456789abcd\n", "abc",
       "(abc", "0123456789abcd"},
      {") just before the last sixteen bytes", "(abc)0123456789abcde\n", "abc",
       "(abc", "0123456789abcde"},
      {"two ) in the last sixteen bytes", "(abc)01234567(x)9\n",
       "abc)01234567(x", "(abc)01234567(x", "9"},
  };
  options = layoutCode(5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    feed(kSample);
    const std::string left = feed(c.line);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(std::string(buffer + left.size() + 1), c.rest);
    EXPECT_EQ(takeRecords(), "TOOLS  2C1 123.SAMPLE.LZH   " + c.title + "\r\n");
  }
}

TEST_F(OneLineList, ListingLinesInARowMakeOneRecord) {
  const std::string first = with(kSample, 41, "0100000");
  EXPECT_EQ(
      recordOf(3, {first, kSecond, kDescription}),
      laid(79, {{0, "TOOLS  2C1 123.SAMPLE.LZH   " + kTitle}, {76, "102"}}));
}

// A later listing line of the record writes only its own digits over the
// number, and its date alone makes the codes.
TEST_F(OneLineList, LaterListingLineOfARecordWritesOverTheFirst) {
  const std::string first = with(kSample, 30, "93/10/05");
  const std::string later = with(with(kSample, 0, "    7"), 30, "94/ 2/ 8");
  EXPECT_EQ(recordOf(1, {first, later, kDescription}).substr(9, 6), "1 127.");
  EXPECT_EQ(recordOf(1, {first, later, kDescription}).substr(72, 3), "942");
  EXPECT_EQ(recordOf(2, {first, later, kDescription}).substr(73, 6), "940208");
}

TEST_F(OneLineList, LzhOrArkExtensionStaysOnceTaken) {
  struct Case {
    const char* first;
    const char* second;
    std::string want;  // columns 15-27
  };
  const Case kCases[] = {
      {"SAMPLE.LZH", "SAMPLE.DOC", "SAMPLE.LZH   "},
      {"SAMPLE.ARK", "SAMPLE.LZH", "SAMPLE.ARK   "},
      {"SAMPLE.DOC", "SAMPLE.LZH", "SAMPLE.LZH   "},
      {"SAMPLE.TXT", "SAMPLE.DOC", "SAMPLE.DOC   "},
      {"SAMPLE.LZH", "AB.DOC", "ABMPLE.LZH   "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    const std::string first = with(kSample, 5, nameColumn(c.first));
    const std::string second = with(kSecond, 5, nameColumn(c.second));
    EXPECT_EQ(recordOf(5, {first, second, kDescription}).substr(15, 13),
              c.want);
  }
}

TEST_F(OneLineList, SizeCodeInThousands) {
  struct Case {
    std::vector<const char*> sizes;
    const char* want;
  };
  const Case kCases[] = {
      {{"0000999"}, "000"},
      {{"0001000"}, "001"},
      {{"0012345"}, "012"},
      {{"0999999"}, "999"},
      {{"1000000"}, "***"},
      {{"0999999", "0000001"}, "***"},
      {{"0000600", "0000600"}, "001"},
      {{"00123459"}, "012"},  // the field ends at column 48
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    std::vector<std::string> lines;
    for (const char* size : c.sizes) lines.push_back(with(kSample, 41, size));
    lines.push_back(kDescription);
    EXPECT_EQ(recordOf(3, lines).substr(76, 3), c.want);
  }
}

TEST_F(OneLineList, YearMonthAndDateCodes) {
  struct Case {
    const char* date;
    const char* yearMonth;
    const char* dateCode;
  };
  const Case kCases[] = {
      {"93/ 1/ 5", "931", "930105"}, {"93/01/05", "931", "930105"},
      {"93/10/05", "93A", "931005"}, {"93/11/30", "93B", "931130"},
      {"93/12/31", "93C", "931231"}, {"93/13/01", "933", "931301"},
      {"93/19/01", "939", "931901"}, {"94/ 9/30", "949", "940930"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.date);
    const std::string line = with(kSample, 30, c.date);
    EXPECT_EQ(recordOf(1, {line, kDescription}).substr(72, 3), c.yearMonth);
    EXPECT_EQ(recordOf(2, {line, kDescription}).substr(73, 6), c.dateCode);
  }
}

TEST_F(OneLineList, LimitWithAlignedExtensionCoveredByTheTitle) {
  struct Case {
    const char* completing;
    std::string want;  // columns 15-49
  };
  const Case kCases[] = {
      {"no title\n", laid(35, {{0, "SAMPLE  .LZH"}})},
      {"(ab)\n", laid(35, {{0, "SAMPLE  .abH"}})},
      {"(Disk catalog tool for logs)\n",
       laid(35, {{0, "SAMPLE  .Disk catalog tool for logs"}})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.completing);
    const std::string record = recordOf(11, {kSample, c.completing});
    EXPECT_EQ(record.substr(15, 35), c.want);
    EXPECT_EQ(record.substr(71), " 93A 012");
  }
}

// A listing line whose match stands far to the left ends before the date
// and size columns. Past its text the record reads blanks, whatever a
// longer line before it left in the buffer there: "#" bytes, its LF and its
// terminator, at every column that the short line does not reach.
TEST_F(OneLineList, ShortListingLineReadsBlanksPastItsText) {
  const std::string match = " ABC01234  93/10/05   001234";  // columns 19-46
  const std::size_t fullLength = kSample.size();
  for (const std::int16_t layout : {1, 2, 3, 13}) {
    // From the shortest line that matches (the template from column 1, the
    // LF in column 29) to the whole sample line.
    for (std::size_t length = 30; length <= fullLength; ++length) {
      const std::string text = length <= 48
                                   ? kSample.substr(0, length - 29) + match
                                   : kSample.substr(0, length - 1);
      std::string blanked = text;
      blanked.resize(fullLength - 1, ' ');
      const std::string want = recordOf(layout, {blanked + "\n", kDescription});
      for (std::size_t stale = length + 1;
           stale <= std::max<std::size_t>(length + 1, 48); ++stale) {
        SCOPED_TRACE("layout " + std::to_string(layout) + ", length " +
                     std::to_string(length) + ", old LF at " +
                     std::to_string(stale));
        options = layoutCode(layout);
        std::memset(buffer, '#', sizeof buffer);
        buffer[stale] = '\n';
        buffer[stale + 1] = '\0';
        std::memcpy(buffer, text.data(), text.size());
        buffer[length - 1] = '\n';
        buffer[length] = '\0';
        ASSERT_NE(listingMatch(buffer), 0);
        feedOneLineList(buffer, stream, state, options, sigName, boardCode,
                        pathCodes, screen);
        feed(kDescription);
        const std::string bytes = takeRecords();
        EXPECT_EQ(bytes, want + "\r\n");
        EXPECT_EQ(bytes.size(), 81u);
        EXPECT_EQ(bytes.find_first_of(std::string("#\n\0", 3)), 80u);
      }
    }
  }
}

TEST_F(OneLineList, FileNamesThatAreNoDosNames) {
  struct Case {
    const char* name;
    std::int16_t mode;
    std::string fileName;  // columns 5-16
    std::string want;      // from column 15 (LIMIT: its title from 24)
  };
  // clang-format off
  const Case kCases[] = {
      {"no period, after the name", 5, "README", "README.      "},
      {"no period, aligned", 13, "README", "README  .    "},
      {"no period, no extension", 1, "README", "README   "},
      {"base name cut to 8 bytes", 5, "ABCDEFGHIJ.C", "ABCDEFGH.C   "},
      {"base name cut to 8 bytes, aligned", 13, "ABCDEFGHIJ.C",
       "ABCDEFGH.C   "},
      // Aあいうえ: the fourth character would end at byte 9.
      {"base name cut at a character", 5,
       "A\x82\xa0\x82\xa2\x82\xa4\x82\xa6.B",
       "A\x82\xa0\x82\xa2\x82\xa4.B    "},
      {"extension cut to 3 bytes", 5, "AB.LONGX", "AB.LON       "},
      // XYあ: あ would end at byte 4.
      {"extension cut at a character", 5, "AB.XY\x82\xa0", "AB.XY        "},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recordOf(c.mode,
                       {with(kSample, 5, nameColumn(c.fileName)), kDescription})
                  .substr(15, c.want.size()),
              c.want);
  }
}

TEST_F(OneLineList, FailedWriteSwitchesTheListOff) {
  (void)stream.close();
  files.failWrite("tirago.lst");
  stream.open(files.openAppend(DosName{"", "", "tirago.lst"}));
  ASSERT_TRUE(stream.write("x"));
  ASSERT_FALSE(stream.flush());
  options = layoutCode(3);
  feed(kSample);
  EXPECT_EQ(feed(kDescription), "      (Disk catalog tool for logs");
  EXPECT_EQ(console.out(), std::string("\nERROR: ") + sjis_text::kDiskFull +
                               "\n\n" + sjis_text::kOneLineDiskFull + "\n");
  EXPECT_FALSE(options.on);
  EXPECT_FALSE(state.recordPending);
}

// A record is written as the text it holds up to its terminator, each LF
// as CR LF, whether its end is known beforehand (the usual record) or a key
// with a LF, or a listing line that ends before the date's columns, leaves
// it to be looked for.
TEST_F(OneLineList, RecordIsWrittenAsTheTextItHolds) {
  struct Case {
    const char* name;
    const char* sig;
    const char* board;
    const char* codes;
    std::string listing;
  };
  const Case kCases[] = {
      {"usual record", "TOOLS", "1", "2C", kSample},
      {"LF in the SIG name", "TO\nLS", "1", "2C", kSample},
      {"LF as the board code", "TOOLS", "\n", "2C", kSample},
      {"LF among the path codes", "TOOLS", "1", "\n2", kSample},
      {"text ends before the date", "TOOLS", "1", "2C",
       "X SAMPLE.L  93/10/05   001234\n"},
  };
  for (const Case& c : kCases) {
    for (const std::int16_t layout : {1, 2, 3, 5, 11}) {
      SCOPED_TRACE(testing::Message() << c.name << ", layout " << layout);
      sigName = c.sig;
      boardCode = c.board;
      pathCodes = c.codes;
      options = layoutCode(layout);
      feedAll({c.listing, kDescription});
      std::string want;
      for (const char* p = state.record; *p != '\0'; ++p) {
        if (*p == '\n') want += '\r';
        want += *p;
      }
      EXPECT_EQ(takeRecords(), want);
    }
  }
}

// The blended word stores of a listing line against their plain twin, which
// stores each column by itself: the whole record, the kept extension, the
// size total, the date and the flags, from a record that already holds
// bytes, in every layout. The lines are
// the tables' and listing lines with random bytes in their first nineteen
// columns (the template begins behind them), of every length.
TEST(OneLineRecord, BlendedStoresAgreeWithThePlainOnes) {
  const std::string kMatch = " ABC01234  93/10/05   001234";  // columns 19-46
  std::vector<std::string> lines = {
      kSample, kSecond, with(kSample, 5, "ARCHIVE .ARK"),
      with(kSample, 0, "40000"), with(kSample, 5, "A\x82\xa0\x82\xa2.B")};
  // Shorter lines: the template from column 1 on, so that the name and
  // the size run past the text.
  for (std::size_t at = 1; at < 19; ++at) {
    lines.push_back(kSample.substr(0, at) + kMatch + "\n");
  }
  const char kBytes[] = " .ABLZH\x82\xa0\x81\xe0\xfc\r\t0129";
  std::mt19937 random(20270102);
  for (int k = 0; k < 3000; ++k) {
    std::string line = kSample;
    const std::size_t changed = 19 - random() % 19;
    for (std::size_t c = 0; c < changed; ++c) {
      line[c] = random() % 4 == 0 ? static_cast<char>(1 + random() % 255)
                                  : kBytes[random() % (sizeof kBytes - 1)];
      if (line[c] == '\n') line[c] = ' ';
    }
    if (random() % 3 == 0) {
      line = line.substr(0, 1 + random() % 18) + kMatch;
      line += random() % 2 == 0 ? "\n" : "";
    }
    lines.push_back(line);
  }
  const OneLineOptions kOptions[] = {layoutCode(1),  layoutCode(2),
                                     layoutCode(3),  layoutCode(5),
                                     layoutCode(11), layoutCode(13)};
  std::size_t taken = 0;
  for (const std::string& text : lines) {
    const ListLine line = measureReadLine(text.c_str(), text.size());
    if (line.match == 0) continue;
    ++taken;
    const OneLineOptions options = kOptions[taken % std::size(kOptions)];
    OneLineWriterState before;
    for (char& c : before.record) c = static_cast<char>(random());
    const char kExtensions[][4] = {"", "LZH", "ARK", "DOC", "", ""};
    std::memcpy(before.lastExtension, kExtensions[taken % 6], 4);
    before.sizeTotal = static_cast<std::int32_t>(random());
    before.recordClean = random() % 2 == 0;
    OneLineWriterState tuned = before;
    OneLineWriterState plain = before;
    takeListingLine(line, tuned, options);
    takeListingLinePlain(line, plain, options);
    SCOPED_TRACE(text);
    ASSERT_EQ(std::string(tuned.record, sizeof tuned.record),
              std::string(plain.record, sizeof plain.record));
    ASSERT_EQ(std::memcmp(tuned.lastExtension, plain.lastExtension, 4), 0);
    ASSERT_EQ(std::memcmp(tuned.dateColumns, plain.dateColumns,
                          sizeof tuned.dateColumns),
              0);
    ASSERT_EQ(tuned.sizeTotal, plain.sizeTotal);
    ASSERT_EQ(tuned.recordClean, plain.recordClean);
    ASSERT_EQ(tuned.codesClean, plain.codesClean);
    ASSERT_EQ(tuned.recordEnd, plain.recordEnd);
  }
  EXPECT_GT(taken, 2000u);
}

// The last ")" of a line, found sixteen bytes at a time and a byte at a
// time, wherever it stands and with others before it.
TEST(OneLineRecord, LastCloseAgreesWithThePlainSearch) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::string line(length, 'x');
      if (at < length) line[at] = ')';
      if (at > 3) line[at / 2] = ')';
      SCOPED_TRACE(testing::Message()
                   << "length " << length << ", ) at " << at);
      EXPECT_EQ(lastClose(line.data(), length),
                lastClosePlain(line.data(), length));
    }
  }
}

}  // namespace
}  // namespace mebra
