#include "output/csv_export.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "output/listing_line.h"
#include "platform/host.h"
#include "platform/text_writer.h"
#include "testing/catalogue_calls.h"
#include "testing/memory_host.h"

namespace mebra {
namespace {

// clang-format off
// "１．ツール"
constexpr char kToolsTitle[] = "\x82P\x81" "D\x83" "c\x81[\x83\x8b";
// clang-format on

// Fields in their columns: number 0-4, name 5-16, registrant 20-28, date
// 30-37, size 41-47, accesses 51-57.
//                                  1         2         3         4         5
//                        012345678901234567890123456789012345678901234567890123456
const std::string kSample =
    "  12 SAMPLE.LZH     ABC01234  93/ 1/ 5   0012345        17\n";
const std::string kReadme =
    "     README.DOC     XYZ99     93/01/06   0002500         3\n";
const std::string kDescription = "      (Disk catalog tool) for logs\n";
const std::string kPlain = "      no title here\n";

// `line` with `text` put over it from `column`.
std::string with(const std::string& line, std::size_t column,
                 const std::string& text) {
  std::string out = line;
  out.replace(column, text.size(), text);
  return out;
}

class CsvExport : public ::testing::Test {
 protected:
  void SetUp() override {
    entryCsv.open(files.openAppend(DosName{"", "", "tirago1.txt"}));
    fileCsv.open(files.openAppend(DosName{"", "", "tirago2.txt"}));
    boardCsv.open(files.openAppend(DosName{"", "", "tirago3.txt"}));
  }

  bool feed(const std::string& line, bool relational,
            const char* sigName = "TOOLS", const char* boardNumber = "2",
            const char* subPath = "1") {
    return writeCsvLine(CsvStreams{entryCsv, fileCsv, boardCsv, relational},
                        state, sigName, boardNumber, subPath, line.c_str());
  }
  void feedAll(const std::vector<std::string>& lines, bool relational) {
    for (const std::string& line : lines) EXPECT_TRUE(feed(line, relational));
  }

  // What a file holds after every stream was closed.
  std::string bytesOf(const char* name) {
    EXPECT_TRUE(entryCsv.close());
    EXPECT_TRUE(fileCsv.close());
    EXPECT_TRUE(boardCsv.close());
    return files.fileBytes(name).value_or("<missing>");
  }

  MemoryFileSystem files;
  TextWriter entryCsv;
  TextWriter fileCsv;
  TextWriter boardCsv;
  CsvWriterState state;
};

TEST_F(CsvExport, WorkedExampleInTheRelationalLayout) {
  ASSERT_TRUE(writeBoardRecord(boardCsv, "TOOLS", "2", "1", kToolsTitle));
  feedAll({kSample, kDescription}, true);
  EXPECT_EQ(bytesOf("tirago3.txt"),
            std::string("\"TOOLS\",\"2\",\"1\",\"") + kToolsTitle + "\"\r\n");
  EXPECT_EQ(bytesOf("tirago2.txt"),
            "\"TOOLS\",\"2\",\"1\",\"12\",\"1\",\"SAMPLE.LZH\",\"93/01/05\","
            "\"0012345\"\r\n");
  EXPECT_EQ(bytesOf("tirago1.txt"),
            "\"TOOLS\",\"2\",\"1\",\"12\",\"SAMPLE\",\"ABC01234\",\"     17\","
            "\"(Disk catalog tool) for logs\"\r\n");
}

TEST_F(CsvExport, WorkedExampleInTheFullLayout) {
  feedAll({kSample, kDescription}, false);
  EXPECT_EQ(bytesOf("tirago1.txt"),
            "\"TOOLS\",\"2\",\"1\",\"12\",\"SAMPLE.LZH\",\"ABC01234\","
            "\"93/01/05\",\"12345\",\"     17\",\"(Disk catalog tool) for "
            "logs\"\r\n");
  EXPECT_EQ(bytesOf("tirago2.txt"), "");
  EXPECT_EQ(bytesOf("tirago3.txt"), "");
}

TEST_F(CsvExport, EntryOfTwoFilesInTheRelationalLayout) {
  feedAll({kSample, kReadme, kDescription}, true);
  EXPECT_EQ(bytesOf("tirago2.txt"),
            "\"TOOLS\",\"2\",\"1\",\"12\",\"1\",\"SAMPLE.LZH\",\"93/01/05\","
            "\"0012345\"\r\n"
            "\"TOOLS\",\"2\",\"1\",\"12\",\"2\",\"README.DOC\",\"93/01/06\","
            "\"0002500\"\r\n");
  EXPECT_EQ(bytesOf("tirago1.txt"),
            "\"TOOLS\",\"2\",\"1\",\"12\",\"README\",\"XYZ99\",\"      3\","
            "\"(Disk catalog tool) for logs\"\r\n");
}

TEST_F(CsvExport, EntryOfTwoFilesInTheFullLayout) {
  feedAll({kSample, kReadme, kDescription}, false);
  EXPECT_EQ(bytesOf("tirago1.txt"),
            "\"TOOLS\",\"2\",\"1\",\"12\",\"SAMPLE.LZH\",\"XYZ99\","
            "\"93/01/06\",\"14845\",\"      3\",\"(Disk catalog tool) for "
            "logs\"\r\n");
}

// The file name of the full layout is that of the entry's largest file, the
// first of equal ones, and the first file when every size is 0; it never
// comes from an earlier entry.
TEST_F(CsvExport, FullLayoutNamesTheLargestFileOfTheEntry) {
  struct Case {
    const char* name;
    const char* firstSize;
    const char* secondSize;
    const char* total;
    const char* want;
  };
  const Case kCases[] = {
      {"first larger", "0012345", "0002500", "14845", "SAMPLE.LZH"},
      {"second larger", "0002500", "0012345", "14845", "README.DOC"},
      {"equal sizes", "0001000", "0001000", "2000", "SAMPLE.LZH"},
      {"first empty", "0000000", "0000005", "5", "README.DOC"},
      {"all empty", "0000000", "0000000", "0", "SAMPLE.LZH"},
  };
  const std::string earlier = with(kSample, 0, "  11 EARLIER.LZH ");
  std::string want;
  for (const Case& c : kCases) {
    feedAll({earlier, kPlain, with(kSample, 41, c.firstSize),
             with(kReadme, 41, c.secondSize), kPlain},
            false);
    want +=
        "\"TOOLS\",\"2\",\"1\",\"11\",\"EARLIER.LZH\",\"ABC01234\","
        "\"93/01/05\",\"12345\",\"     17\",\"\"\r\n";
    want += std::string("\"TOOLS\",\"2\",\"1\",\"12\",\"") + c.want +
            "\",\"XYZ99\",\"93/01/06\",\"" + c.total +
            "\",\"      3\",\"\"\r\n";
  }
  EXPECT_EQ(bytesOf("tirago1.txt"), want);
}

TEST_F(CsvExport, EntryNumberKeepsItsLow16BitsAsASignedNumber) {
  feedAll({with(kSample, 0, "40000"), kPlain}, true);
  EXPECT_EQ(bytesOf("tirago2.txt"),
            "\"TOOLS\",\"2\",\"1\",\"-25536\",\"1\",\"SAMPLE.LZH\","
            "\"93/01/05\",\"0012345\"\r\n");
  EXPECT_EQ(bytesOf("tirago1.txt"),
            "\"TOOLS\",\"2\",\"1\",\"-25536\",\"SAMPLE\",\"ABC01234\","
            "\"     17\",\"\"\r\n");
}

TEST_F(CsvExport, SizeColumnIsCopiedAsItStandsAndReadAsANumber) {
  const std::string line = with(kSample, 41, "012345 ");
  feedAll({line, kPlain}, true);
  feedAll({line, kPlain}, false);
  EXPECT_EQ(bytesOf("tirago2.txt"),
            "\"TOOLS\",\"2\",\"1\",\"12\",\"1\",\"SAMPLE.LZH\",\"93/01/05\","
            "\"012345 \"\r\n");
  EXPECT_EQ(bytesOf("tirago1.txt"),
            "\"TOOLS\",\"2\",\"1\",\"12\",\"SAMPLE\",\"ABC01234\",\"     17\","
            "\"\"\r\n"
            "\"TOOLS\",\"2\",\"1\",\"12\",\"SAMPLE.LZH\",\"ABC01234\","
            "\"93/01/05\",\"12345\",\"     17\",\"\"\r\n");
}

// The name is columns 5-16 without the blanks that end them, the base name
// what comes before its first dot, the registrant columns 20-28 up to their
// first blank; a whole line and the same line ending early (taken the
// careful way) agree.
TEST_F(CsvExport, NameAndRegistrantFromTheirColumns) {
  struct Case {
    const char* name;
    std::size_t column;
    std::string text;
    const char* fileName;
    const char* baseName;
    const char* registrant;
  };
  const Case kCases[] = {
      {"all twelve columns", 5, "ABCDEFGH.LZH", "ABCDEFGH.LZH", "ABCDEFGH",
       "ABC01234"},
      {"blank name", 5, "            ", "", "", "ABC01234"},
      {"no dot", 5, "README      ", "README", "README", "ABC01234"},
      {"dot first", 5, ".PROFILE    ", ".PROFILE", "", "ABC01234"},
      {"blank inside", 5, "A B.LZH     ", "A B.LZH", "A B", "ABC01234"},
      {"tab inside", 5, "A\tB.LZH     ", "A\tB.LZH", "A\tB", "ABC01234"},
      {"dot after the blanks", 5, "SAMPLE     .", "SAMPLE     .", "SAMPLE     ",
       "ABC01234"},
      {"dot past the name", 5, "README      .", "README", "README", "ABC01234"},
      {"registrant after a blank", 20, " XYZ", "SAMPLE.LZH", "SAMPLE", ""},
  };
  std::string wantFiles;
  std::string wantEntries;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string whole = with(kSample, c.column, c.text);
    for (const std::string& line : {whole, whole.substr(0, 57) + "\n"}) {
      EXPECT_TRUE(feed(line, true));
      EXPECT_TRUE(feed(kPlain, true));
      wantFiles.append("\"TOOLS\",\"2\",\"1\",\"12\",\"1\",\"")
          .append(c.fileName)
          .append("\",\"93/01/05\",\"0012345\"\r\n");
      wantEntries.append("\"TOOLS\",\"2\",\"1\",\"12\",\"")
          .append(c.baseName)
          .append("\",\"")
          .append(c.registrant)
          .append(line.size() > 58 ? "\",\"     17\",\"\"\r\n"
                                   : "\",\"     1\",\"\"\r\n");
    }
  }
  // With the template further on (at column 30), columns 20-28 may hold
  // no blank; the fields still come from their columns.
  const std::string far =
      "  12 SAMPLE.LZH     ABCDEFGHIZ ABCDEFGH  93/01/05   123456XX\n";
  ASSERT_EQ(measureListLine(far.c_str()).match, 30);
  feedAll({far, kPlain}, true);
  wantFiles.append(
      "\"TOOLS\",\"2\",\"1\",\"12\",\"1\",\"SAMPLE.LZH\",\"0ABCDEFG\","
      "\"93/01/0\"\r\n");
  wantEntries.append(
      "\"TOOLS\",\"2\",\"1\",\"12\",\"SAMPLE\",\"ABCDEFGHI\",\" 123456\","
      "\"\"\r\n");
  EXPECT_EQ(bytesOf("tirago2.txt"), wantFiles);
  EXPECT_EQ(bytesOf("tirago1.txt"), wantEntries);
}

// A listing line that ends early: the fields stop before its LF.
TEST_F(CsvExport, ShortListingLineGivesWhatItHolds) {
  struct Case {
    const char* name;
    std::string line;
    const char* size;
    const char* accesses;
  };
  const Case kCases[] = {
      {"LF in column 47", kSample.substr(0, 47) + "\n", "001234", ""},
      {"LF in column 48", kSample.substr(0, 48) + "\n", "0012345", ""},
      {"LF in column 55", kSample.substr(0, 51) + "  17\n", "0012345", "  17"},
  };
  std::string wantFiles;
  std::string wantEntries;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(feed(c.line, true));
    EXPECT_TRUE(feed("", true));
    wantFiles += std::string(
                     "\"TOOLS\",\"2\",\"1\",\"12\",\"1\",\"SAMPLE.LZH\","
                     "\"93/01/05\",\"") +
                 c.size + "\"\r\n";
    wantEntries +=
        std::string("\"TOOLS\",\"2\",\"1\",\"12\",\"SAMPLE\",\"ABC01234\",\"") +
        c.accesses + "\",\"\"\r\n";
  }
  EXPECT_EQ(bytesOf("tirago2.txt"), wantFiles);
  EXPECT_EQ(bytesOf("tirago1.txt"), wantEntries);
}

TEST_F(CsvExport, DescriptionFromColumn6OfTheCompletingLine) {
  struct Case {
    const char* name;
    std::string line;
    std::string want;  // as the field stands in the record
  };
  const std::string kOpen = "      ";
  std::string kAs(100, 'a');
  kAs[0] = '(';
  // clang-format off
  const Case kCases[] = {
      {"line without (", kPlain, ""},
      {"empty text", "", ""},
      // 漢字, a double quote, a tab, ｱｲ, a control byte; DEL stays.
      {"kanji stay; quote, tab, half-width katakana and control bytes go",
       "      (\x8a\xbf\x8e\x9a\"\t\xb1\xb2\x01) x\x7f\n",
       "(\x8a\xbf\x8e\x9a) x\x7f"},
      {"column 6 whatever the ( stands", "   (abcdef)\n", "cdef)"},
      {"nothing from column 6", "  (ab\n", ""},
      {"lead byte at the end of a cut line",
       kOpen + kAs.substr(0, 73) + "\x82", kAs.substr(0, 73) + "\x82 "},
      {"lead byte right before the LF", "      (abc\x82\n", "(abc\x82 "},
      {"lead byte takes any second byte", "      (\x82\"x)\n",
       "(\x82\"\"x)"},
      {"a quote taken as a second byte is doubled in a long text",
       "      (abcdef\x82\"ghijk)\n", "(abcdef\x82\"\"ghijk)"},
      {"a CR taken as a second byte is left out of a long text",
       "      (abcdefgh\x82\rijk)\n", "(abcdefgh\x82ijk)"},
      // ｱｲ amid sixteen bytes; a pair that begins at the sixteenth byte
      // and whose second byte, 0xA0, would be left out on its own.
      {"left-out bytes amid a long text",
       kOpen + "(abcdefghij\xb1\xb2klmnopqrstuvwxyz)\n",
       "(abcdefghijklmnopqrstuvwxyz)"},
      {"a pair across the sixteenth byte",
       kOpen + "(abcdefghijklmn\x82\xa0xyz)\n",
       "(abcdefghijklmn\x82\xa0xyz)"},
      {"text stops after 79 bytes", kOpen + kAs + "\n", kAs.substr(0, 79)},
      {"left-out bytes let later ones in",
       kOpen + std::string(20, '\t') + kAs + "\n", kAs.substr(0, 79)},
      {"a last pair may take the 80th byte",
       kOpen + kAs.substr(0, 78) + "\x82\xa0" "bb\n",
       kAs.substr(0, 78) + "\x82\xa0"},
  };
  // clang-format on
  std::string want;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(feed(kSample, true));
    EXPECT_TRUE(feed(c.line, true));
    want +=
        "\"TOOLS\",\"2\",\"1\",\"12\",\"SAMPLE\",\"ABC01234\",\"     17\",\"" +
        c.want + "\"\r\n";
  }
  EXPECT_EQ(bytesOf("tirago1.txt"), want);
}

// The description as the rule reads it, a character at a time: from
// column 6 of the text before the LF, a two-byte character whole (its
// second byte a blank when the text ends first), one-byte characters
// 0x20-0x7F but the double quote, the rest left out; it stops once 79
// bytes are taken.
std::string describedAs(const std::string& line) {
  const std::string text = line.substr(0, line.find('\n'));
  std::string out;
  for (std::size_t j = 6; j < text.size() && out.size() < 79;) {
    const unsigned char b = static_cast<unsigned char>(text[j]);
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      out += text[j];
      out += j + 1 < text.size() ? text[j + 1] : ' ';
      j += 2;
    } else {
      if (b >= 0x20 && b <= 0x7F && b != '"') out += text[j];
      j += 1;
    }
  }
  return out;
}

// The description is taken sixteen bytes at a time where it can be: random
// texts of first bytes, second bytes that look like first bytes or like
// left-out bytes, quotes, CR, LF and control bytes, of every length around
// the word sizes, give what the rule gives, in the record (with short keys
// and with keys so long that each field measures its room), in the
// writer's state, and from the plain twin.
TEST_F(CsvExport, DescriptionOfAnyTextIsWhatTheRuleGives) {
  const unsigned char kBytes[] = {'a',  ' ',  '(',  ')',  '"',  '\r', '\t',
                                  '\n', 0x01, 0x7F, 0x80, 0x81, 0x82, 0x9F,
                                  0xA0, 0xB1, 0xDF, 0xE0, 0xFC, 0xFD, 0xFF};
  // Keys of 709 bytes: every field measures its room, and none is cut.
  const std::string longSig(500, 'S');
  const std::string longBoard(200, '2');
  const std::string kShortPrefix =
      "\"TOOLS\",\"2\",\"1\",\"12\",\"SAMPLE\",\"ABC01234\",\"     17\",\"";
  const std::string longPrefix =
      "\"" + longSig + "\",\"" + longBoard +
      "\",\"1\",\"12\",\"SAMPLE.LZH\",\"ABC01234\",\"93/01/05\","
      "\"12345\",\"     17\",\"";
  std::mt19937 random(20240607);
  std::string wantShort;
  std::string wantLong;
  for (int k = 0; k < 3000; ++k) {
    std::string line = "      (";
    const std::size_t size = random() % 120;
    // Mostly one kind of byte in a text, as in a real description.
    const unsigned often = random() % sizeof kBytes;
    for (std::size_t i = 0; i < size; ++i) {
      const unsigned pick = random() % (2 * sizeof kBytes);
      line += static_cast<char>(kBytes[pick < sizeof kBytes ? pick : often]);
    }
    if (random() % 2 == 0) line += '\n';
    SCOPED_TRACE(::testing::PrintToString(line));
    const std::string want = describedAs(line);
    ASSERT_EQ(measureListLine(line.c_str()).match, 0);

    CsvWriterState alone;
    alone.entryOpen = true;
    const std::size_t n =
        collectDescription(alone, measureListLine(line.c_str()));
    EXPECT_EQ(std::string(alone.description, n), want);
    EXPECT_EQ(alone.description[n], '\0');
    CsvWriterState plain;
    const std::size_t plainLength =
        collectDescriptionPlain(plain, measureListLine(line.c_str()));
    EXPECT_EQ(std::string(plain.description, plainLength), want);

    std::string field;
    for (const char c : want) {
      if (c == '"') field += '"';
      if (c != '\r' && c != '\n') field += c;
    }
    ASSERT_TRUE(feed(kSample, true));
    ASSERT_TRUE(feed(line, true));
    wantShort.append(kShortPrefix).append(field).append("\"\r\n");
    ASSERT_TRUE(feed(kSample, false, longSig.c_str(), longBoard.c_str()));
    ASSERT_TRUE(feed(line, false, longSig.c_str(), longBoard.c_str()));
    wantLong.append(longPrefix).append(field).append("\"\r\n");
  }
  const std::string entries = bytesOf("tirago1.txt");
  // The records of both layouts alternate; compared apart, a difference
  // shows at its first line.
  std::string gotShort;
  std::string gotLong;
  for (std::size_t at = 0, k = 0; at < entries.size(); ++k) {
    const std::size_t end = entries.find("\r\n", at) + 2;
    (k % 2 == 0 ? gotShort : gotLong) += entries.substr(at, end - at);
    at = end;
  }
  EXPECT_EQ(gotShort, wantShort);
  EXPECT_EQ(gotLong, wantLong);
}

// A listing line's fields, taken in whole words (and sixteen bytes at a
// time), against the plain twin that copies and searches them a byte at a
// time: listing lines with random bytes in their fields (blanks, periods,
// quotes, control bytes, Shift-JIS), cut at every length the template
// leaves, give the same texts, lengths, numbers and flags.
TEST(CsvFields, TakenInWordsAgreeWithThePlainTwin) {
  const char kBytes[] = " .\"AZ09\x01\x1f\x7f\x80\x82\xa0\xfc\r\t-+";
  // Columns whose bytes the template leaves free, or asks to be printable.
  const std::size_t kFree[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                               10, 11, 12, 13, 14, 15, 16, 17, 18, 48,
                               49, 50, 51, 52, 53, 54, 55, 56, 57};
  std::mt19937 random(20270103);
  std::size_t taken = 0;
  for (int k = 0; k < 4000; ++k) {
    std::string line = kSample.substr(0, kSample.size() - 1);
    for (int c = static_cast<int>(random() % 12); c > 0; --c) {
      line[kFree[random() % std::size(kFree)]] =
          kBytes[random() % (sizeof kBytes - 1)];
    }
    for (std::size_t c : {21u, 24u, 27u, 33u, 36u}) {
      if (random() % 4 == 0) line[c] = "!\" #~"[random() % 5];
    }
    line.resize(47 + random() % 16, ' ');
    if (random() % 2 == 0) line += '\n';
    const ListLine measured = measureListLine(line.c_str());
    if (measured.match == 0) continue;
    ++taken;
    CsvWriterState tuned;
    CsvWriterState plain;
    // An open entry, so that its totals and largest file join the line's.
    for (CsvWriterState* s : {&tuned, &plain}) {
      collectListingLine(*s, measureListLine(kSample.c_str()));
    }
    collectListingLine(tuned, measured);
    collectListingLinePlain(plain, measured);
    SCOPED_TRACE(::testing::PrintToString(line));
    const auto text = [](const char* t, std::size_t n) {
      return std::string(t, n + 1);  // with its terminator
    };
    EXPECT_EQ(text(tuned.fileName, tuned.fileNameLength),
              text(plain.fileName, plain.fileNameLength));
    EXPECT_EQ(text(tuned.baseName, tuned.baseNameLength),
              text(plain.baseName, plain.baseNameLength));
    EXPECT_EQ(text(tuned.largestName, tuned.largestNameLength),
              text(plain.largestName, plain.largestNameLength));
    EXPECT_EQ(text(tuned.registrantId, tuned.registrantIdLength),
              text(plain.registrantId, plain.registrantIdLength));
    EXPECT_EQ(text(tuned.registrationDate, tuned.registrationDateLength),
              text(plain.registrationDate, plain.registrationDateLength));
    EXPECT_EQ(text(tuned.fileSizeText, tuned.fileSizeTextLength),
              text(plain.fileSizeText, plain.fileSizeTextLength));
    EXPECT_EQ(text(tuned.accessCountText, tuned.accessCountTextLength),
              text(plain.accessCountText, plain.accessCountTextLength));
    EXPECT_EQ(text(tuned.entryNumberText, tuned.entryNumberLength),
              text(plain.entryNumberText, plain.entryNumberLength));
    EXPECT_EQ(tuned.fileIndex, plain.fileIndex);
    EXPECT_EQ(tuned.currentEntryNumber, plain.currentEntryNumber);
    EXPECT_EQ(tuned.totalSize, plain.totalSize);
    EXPECT_EQ(tuned.largestSize, plain.largestSize);
    EXPECT_EQ(tuned.fieldsPlain, plain.fieldsPlain);
    EXPECT_EQ(tuned.largestNamePlain, plain.largestNamePlain);
    if (HasFailure()) return;
  }
  EXPECT_GT(taken, 2000u);
}

TEST_F(CsvExport, LinesWhileNoEntryIsOpenWriteNothing) {
  for (bool relational : {false, true}) {
    feedAll({"  Page 1 (of 2)\n", kDescription, kPlain, ""}, relational);
  }
  EXPECT_EQ(bytesOf("tirago1.txt"), "");
  EXPECT_EQ(bytesOf("tirago2.txt"), "");
}

TEST_F(CsvExport, LinesAfterTheCompletingLineWriteNothing) {
  feedAll({kSample, kPlain, kDescription, "\n", kPlain}, false);
  EXPECT_EQ(bytesOf("tirago1.txt"),
            "\"TOOLS\",\"2\",\"1\",\"12\",\"SAMPLE.LZH\",\"ABC01234\","
            "\"93/01/05\",\"12345\",\"     17\",\"\"\r\n");
}

TEST_F(CsvExport, QuotesAreDoubledAndLineEndsLeftOutOfFields) {
  ASSERT_TRUE(writeBoardRecord(boardCsv, "T\"S", "2", "1\r\n", "say \"hi\"\n"));
  const std::string quoted = with(kSample, 5, "A\"B.LZH   ");
  EXPECT_TRUE(feed(quoted, true, "T\"S", "2\n", "1"));
  EXPECT_TRUE(feed(kPlain, true, "T\"S", "2\n", "1"));
  EXPECT_EQ(bytesOf("tirago3.txt"),
            "\"T\"\"S\",\"2\",\"1\",\"say \"\"hi\"\"\"\r\n");
  EXPECT_EQ(bytesOf("tirago2.txt"),
            "\"T\"\"S\",\"2\",\"1\",\"12\",\"1\",\"A\"\"B.LZH\",\"93/01/05\","
            "\"0012345\"\r\n");
  EXPECT_EQ(bytesOf("tirago1.txt"),
            "\"T\"\"S\",\"2\",\"1\",\"12\",\"A\"\"B\",\"ABC01234\",\"     17\","
            "\"\"\r\n");
}

// A line's fields are copied whole when none of its columns 5-57 holds a
// byte that needs care; a quote or CR in any one field still gets its
// treatment, in the file record and in the entry records of both layouts
// (the full layout's name coming from the entry's first, larger file).
TEST_F(CsvExport, QuoteOrCarriageReturnInAnyFieldOfAListingLine) {
  struct Case {
    const char* name;
    std::size_t column;
    const char* text;
    const char* fileFields;   // the file record's name, date and size
    const char* entryPieces;  // in the entry records, relational then full
  };
  const Case kCases[] = {
      {"quote in the name", 5, "SAM\"LE.LZH",
       "\"SAM\"\"LE.LZH\",\"93/01/05\",\"0012345\"",
       "\"SAM\"\"LE\",\"ABC01234\",\"     17\"|\"SAM\"\"LE.LZH\",\"XYZ99\""},
      {"CR in the name", 5, "SAM\rLE.LZH",
       "\"SAMLE.LZH\",\"93/01/05\",\"0012345\"",
       "\"SAMLE\",\"ABC01234\"|\"SAMLE.LZH\",\"XYZ99\""},
      {"quote in the registrant", 20, "AB\"01234",
       "\"SAMPLE.LZH\",\"93/01/05\",\"0012345\"",
       "\"SAMPLE\",\"AB\"\"01234\",\"     17\"|\"SAMPLE.LZH\",\"XYZ99\""},
      {"quote in the date", 33, "\"",
       "\"SAMPLE.LZH\",\"93/\"\"1/05\",\"0012345\"",
       "\"SAMPLE\",\"ABC01234\"|\"SAMPLE.LZH\",\"XYZ99\""},
      {"quote in the size", 47, "\"",
       "\"SAMPLE.LZH\",\"93/01/05\",\"001234\"\"\"",
       "\"SAMPLE\",\"ABC01234\"|\"README.DOC\",\"XYZ99\""},
      {"quote in the accesses", 53, "\"",
       "\"SAMPLE.LZH\",\"93/01/05\",\"0012345\"",
       "\"ABC01234\",\"  \"\"  17\"|\"SAMPLE.LZH\",\"XYZ99\""},
      {"CR in the accesses", 55, "\r",
       "\"SAMPLE.LZH\",\"93/01/05\",\"0012345\"",
       "\"ABC01234\",\"    17\"|\"SAMPLE.LZH\",\"XYZ99\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    state = CsvWriterState{};
    files.addFile("tirago1.txt", "");
    files.addFile("tirago2.txt", "");
    SetUp();
    const std::string odd = with(kSample, c.column, c.text);
    feedAll({odd, kDescription}, true);
    feedAll({odd, kReadme, kDescription}, false);
    EXPECT_EQ(bytesOf("tirago2.txt"),
              std::string("\"TOOLS\",\"2\",\"1\",\"12\",\"1\",") +
                  c.fileFields + "\r\n");
    const std::string entries = bytesOf("tirago1.txt");
    const std::string pieces = c.entryPieces;
    const std::size_t bar = pieces.find('|');
    const std::size_t full = entries.find('\n');
    EXPECT_NE(entries.substr(0, full).find(pieces.substr(0, bar)),
              std::string::npos)
        << entries;
    EXPECT_NE(entries.substr(full).find(pieces.substr(bar + 1)),
              std::string::npos)
        << entries;
  }
}

// Fields are copied a word at a time unless a byte needs care; a quote, CR
// or LF at any place of a field of any length still gets its treatment.
TEST_F(CsvExport, QuoteOrLineEndAnywhereInAFieldOfAnyLength) {
  std::string expected;
  for (std::size_t size = 1; size <= 20; ++size) {
    for (const char special : {'"', '\r', '\n', '\t'}) {
      for (std::size_t at = 0; at <= size; ++at) {
        std::string title(size, 'x');
        for (std::size_t k = 0; k < size; ++k) title[k] = 'a' + k;
        if (at < size) title[at] = special;
        ASSERT_TRUE(writeBoardRecord(boardCsv, "T", "2", "1", title.c_str()));
        std::string field;
        for (const char c : title) {
          if (c == '"') field += '"';
          if (c != '\r' && c != '\n') field += c;
        }
        expected += "\"T\",\"2\",\"1\",\"" + field + "\"\r\n";
      }
    }
  }
  EXPECT_EQ(bytesOf("tirago3.txt"), expected);
}

// Nothing resets the writer between lists: an entry still open goes on with
// the next line handed over, under that line's keys.
TEST_F(CsvExport, OpenEntryGoesOnWithTheNextList) {
  EXPECT_TRUE(feed(kSample, true, "TOOLS", "2", "1"));
  EXPECT_TRUE(feed(kReadme, true, "GAMES", "5", ""));
  EXPECT_TRUE(feed(kDescription, true, "GAMES", "5", ""));
  EXPECT_EQ(bytesOf("tirago2.txt"),
            "\"TOOLS\",\"2\",\"1\",\"12\",\"1\",\"SAMPLE.LZH\",\"93/01/05\","
            "\"0012345\"\r\n"
            "\"GAMES\",\"5\",\"\",\"12\",\"2\",\"README.DOC\",\"93/01/06\","
            "\"0002500\"\r\n");
  EXPECT_EQ(bytesOf("tirago1.txt"),
            "\"GAMES\",\"5\",\"\",\"12\",\"README\",\"XYZ99\",\"      3\","
            "\"(Disk catalog tool) for logs\"\r\n");
}

TEST_F(CsvExport, FailedWriteReturnsFalse) {
  // Puts `stream` in the state of a file whose write failed.
  auto fail = [&](TextWriter& stream, const char* name) {
    (void)stream.close();
    files.failWrite(name);
    stream.open(files.openAppend(DosName{"", "", name}));
    ASSERT_TRUE(stream.write("x"));
    ASSERT_FALSE(stream.flush());
  };
  fail(boardCsv, "tirago3.txt");
  EXPECT_FALSE(writeBoardRecord(boardCsv, "TOOLS", "2", "1", kToolsTitle));

  fail(fileCsv, "tirago2.txt");
  EXPECT_FALSE(feed(kSample, true));
  EXPECT_FALSE(state.entryOpen);

  fail(entryCsv, "tirago1.txt");
  for (bool relational : {false, true}) {
    SCOPED_TRACE(relational ? "relational" : "full");
    state = CsvWriterState{};
    EXPECT_TRUE(feed(kSample, false));
    EXPECT_FALSE(feed(kDescription, relational));
    EXPECT_TRUE(state.entryOpen);
  }
}

}  // namespace
}  // namespace mebra

namespace mebra {
namespace {

// The writer against its plain twin: random runs of listing lines (fields
// with blanks, dots, quotes, control bytes and Shift-JIS, cut at any
// length, matched at column 19 or further on), lines that complete entries
// (descriptions of every length around the block sizes, with bytes left
// out and second bytes that need care) and other lines, under short keys,
// keys with quotes and keys so long that every field measures its room, in
// both layouts. Enough records pass that the streams' buffers fill again
// and again, so that records also go through the writers' own buffer. Every
// result and every byte of the three files agree.
TEST(CsvWriterTwins, TunedWriterAgreesWithThePlainTwin) {
  const char kFieldBytes[] = " .\"AZ09\x01\x1f\x7f\x80\x82\xa0\xfc\r\t";
  const unsigned char kDescriptionBytes[] = {
      'a',  ' ',  '(',  ')',  '"',  '\r', '\t', 0x01, 0x7F, 0x80,
      0x81, 0x82, 0x9F, 0xA0, 0xB1, 0xDF, 0xE0, 0xFC, 0xFD, 0xFF};
  const std::string kListing =
      "  12 SAMPLE.LZH     ABC01234  93/ 1/ 5   0012345        17";
  const std::string kFarListing =
      "  12 SAMPLE.LZH     ABCDEFGHIZ ABCDEFGH  93/01/05   123456XX";
  const std::string longSig(450, 'S');
  std::mt19937 random(20270102);
  for (const bool relational : {true, false}) {
    SCOPED_TRACE(relational ? "relational" : "full");
    MemoryFileSystem files[2];
    TextWriter streams[2][3];
    CsvWriterState states[2];
    const char* const names[] = {"tirago1.txt", "tirago2.txt", "tirago3.txt"};
    for (int w = 0; w < 2; ++w) {
      for (int k = 0; k < 3; ++k) {
        streams[w][k].open(files[w].openAppend(DosName{"", "", names[k]}));
      }
    }
    CsvKeys keys;
    for (int k = 0; k < 6000; ++k) {
      if (k % 300 == 0) {
        const unsigned pick = random() % 4;
        formatCsvKeys(keys, pick == 3 ? longSig.c_str() : "TOOLS",
                      pick == 1 ? "2\"" : "2", pick == 2 ? "1-3\r" : "1");
      }
      std::string line;
      const unsigned kind = random() % 8;
      if (kind < 4) {
        line = kind == 3 ? kFarListing : kListing;
        for (int c = static_cast<int>(random() % 4); c > 0; --c) {
          line[random() % line.size()] =
              kFieldBytes[random() % (sizeof kFieldBytes - 1)];
        }
        if (random() % 3 == 0)
          line[random() % 5] = "0123456789 "[random() % 11];
        if (random() % 6 == 0) line.resize(40 + random() % 20);
      } else if (kind < 7) {
        line = "      (";
        const std::size_t size = random() % 80;
        const unsigned often = random() % sizeof kDescriptionBytes;
        for (std::size_t i = 0; i < size; ++i) {
          const unsigned pick = random() % (3 * sizeof kDescriptionBytes);
          line += static_cast<char>(
              kDescriptionBytes[pick < sizeof kDescriptionBytes ? pick
                                                                : often]);
        }
      } else {
        line = random() % 2 == 0 ? "  no entry here" : "";
      }
      if (random() % 4 != 0) line += '\n';
      const ListLine measured = measureListLine(line.c_str());
      SCOPED_TRACE(::testing::PrintToString(line));
      const bool tuned = writeCsvLine(
          CsvStreams{streams[0][0], streams[0][1], streams[0][2], relational},
          states[0], keys, measured);
      const bool plain = writeCsvLinePlain(
          CsvStreams{streams[1][0], streams[1][1], streams[1][2], relational},
          states[1], keys, measured);
      ASSERT_EQ(tuned, plain);
      ASSERT_EQ(states[0].entryOpen, states[1].entryOpen);
    }
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(streams[0][k].close());
      ASSERT_TRUE(streams[1][k].close());
      const std::string got = files[0].fileBytes(names[k]).value_or("");
      const std::string want = files[1].fileBytes(names[k]).value_or("");
      EXPECT_EQ(got.size(), want.size()) << names[k];
      // The first line that differs, rather than the whole files.
      std::size_t at = 0;
      while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
      const std::size_t from = want.rfind('\n', at) == std::string::npos
                                   ? 0
                                   : want.rfind('\n', at) + 1;
      EXPECT_EQ(got.substr(from, got.find('\n', at) - from + 1),
                want.substr(from, want.find('\n', at) - from + 1))
          << names[k];
    }
    if (relational) {
      EXPECT_GT(files[0].fileBytes("tirago2.txt").value_or("").size(),
                4 * TextWriter::kBufferSize);
    }
  }
}

}  // namespace
}  // namespace mebra

namespace mebra {
namespace {

// A text as a field: between quotes, a quote doubled, CR and LF left out.
std::string asField(const std::string& text) {
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    if (c != '\r' && c != '\n') field += c;
  }
  return field + "\"";
}

// The keys and the board's title are copied in words when they are short
// and need no care: random texts of every length up to past that, some with
// a quote, CR, LF or other control byte, give the fields the rule gives.
TEST(CsvKeyFields, QuickCopyOfShortTextsAgreesWithTheRule) {
  MemoryFileSystem files;
  TextWriter boardCsv;
  boardCsv.open(files.openAppend(DosName{"", "", "tirago3.txt"}));
  std::mt19937 random(20270104);
  const char kBytes[] = "aZ09 -\x82\xa0\x7f\"\r\n\t";
  std::string want;
  for (int k = 0; k < 2000; ++k) {
    std::string texts[4];
    for (std::string& text : texts) {
      const std::size_t size = random() % 72;
      const bool odd = random() % 3 == 0;
      for (std::size_t i = 0; i < size; ++i) {
        text += kBytes[random() % (odd ? sizeof kBytes - 1 : 7)];
      }
    }
    CsvKeys keys;
    formatCsvKeys(keys, texts[0].c_str(), texts[1].c_str(), texts[2].c_str());
    const std::string wantKeys =
        asField(texts[0]) + "," + asField(texts[1]) + "," + asField(texts[2]);
    ASSERT_EQ(std::string(keys.text, keys.length), wantKeys);
    ASSERT_TRUE(writeBoardRecord(boardCsv, keys, texts[3].c_str()));
    want += wantKeys + "," + asField(texts[3]) + "\r\n";
  }
  // Keys that leave little room: a record never passes its 1024 bytes, so
  // the title is cut to what fits with every byte doubled, quick or not.
  CsvKeys keys;
  formatCsvKeys(keys, std::string(600, 'S').c_str(),
                std::string(300, '2').c_str(), std::string(300, '1').c_str());
  ASSERT_GT(keys.length, 1024u - 2 * 64u);
  const std::string title(64, 't');
  ASSERT_TRUE(writeBoardRecord(boardCsv, keys, title.c_str()));
  want += std::string(keys.text, keys.length) + ",\"" +
          title.substr(0, (1024 - keys.length - 4) / 2) + "\"\r\n";
  ASSERT_TRUE(boardCsv.close());
  EXPECT_EQ(files.fileBytes("tirago3.txt").value_or(""), want);
}

}  // namespace
}  // namespace mebra
