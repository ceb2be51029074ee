#include "output/listing_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sjis/sjis_string.h"
#include "testing/catalogue_calls.h"

namespace mebra {
namespace {

// A file-list line with every field in its column (ruler below), ending in
// LF at column 58: number 0-4, name 5-16, registrant 20-27, date 30-37,
// size 41-47, accesses 51-57.
//                        1         2         3         4         5
//              012345678901234567890123456789012345678901234567890123456
const std::string kLine =
    "  12 SAMPLE.LZH     ABC01234  93/ 1/ 5   0012345        17\n";

// kLine with `text` put over it from `column`.
std::string with(std::size_t column, const std::string& text) {
  std::string line = kLine;
  line.replace(column, text.size(), text);
  return line;
}

TEST(ListingLine, RecognisedByItsFixedColumns) {
  struct Case {
    const char* name;
    std::string line;
    int want;
  };
  const Case kCases[] = {
      {"fields in their columns", kLine, 19},
      {"tens of month and day written as zeros", with(30, "93/01/05"), 19},
      {"registrant of blanks only", with(20, "        "), 19},
      {"48 bytes, LF in column 47", kLine.substr(0, 47) + "\n", 19},
      {"47 bytes without LF", kLine.substr(0, 47), 0},
      {"everything one column further right", " " + kLine, 20},
      {"slashes in the registrant", with(20, "A/B/C/D/"), 19},
      {"slashes before the listing start no match",
       "              9/ 1/ 5 " + kLine, 41},
      {"blank in the year", with(30, "9 "), 0},
      {"blank in the units of the month", with(33, "1 "), 0},
      {"blank in the units of the day", with(36, "5 "), 0},
      {"other separator in the date", with(30, "93-01-05"), 0},
      {"size with leading blanks", with(41, "  12345"), 0},
      {"control byte in the registrant", with(23, "\x01"), 0},
      {"DEL in the registrant", with(23, "\x7f"), 0},
      // 漢 in the registrant.
      {"Shift-JIS character in the registrant", with(22, "\x8a\xbf"), 0},
      {"page heading", "  No.  File name    ID        Date      Size\n", 0},
      {"empty line", "\n", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listingMatch(c.line.c_str()), c.want);
    EXPECT_EQ(matchTemplate(c.line.c_str(), kListingTemplate), c.want);
  }
  EXPECT_EQ(listingMatch(nullptr), 0);
}

TEST(ListingLine, TemplateNeverTriesColumnZeroAndNeedsAByteAfterIt) {
  struct Case {
    const char* name;
    const char* line;
    const char* templ;
    int want;
  };
  const Case kCases[] = {
      {"column 0 is not tried", "5a5\n", "N", 2},
      {"earliest position wins", "x11\n", "N", 1},
      {"literal characters match themselves", "x1/2\n", "N/N", 1},
      {"literal that differs", "x1-2\n", "N/N", 0},
      {"no byte after the stretch", "a5", "N", 0},
      {"byte after the stretch", "a5\n", "N", 1},
      {"line no longer than template and one byte", "ab\n", "AA", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matchTemplate(c.line, c.templ), c.want);
  }
}

TEST(ListingLine, EntryNumberFromTheFirstColumns) {
  struct Case {
    const char* name;
    std::string line;
    int limit;
    std::int32_t want;
  };
  const Case kCases[] = {
      {"number before a period", with(0, "  12."), 19, 12},
      {"number before a blank", kLine, 19, 12},
      {"blank between the digits", with(0, " 1 2 "), 19, 12},
      {"no digits", with(0, "     "), 19, 0},
      {"period ends the number", with(0, "1.234"), 19, 1},
      {"limit 19 scans columns 0 to 4 only", "12345678 rest\n", 19, 12345},
      {"limit 20 scans column 5 too", "  12 3X\n", 20, 123},
      {"limit 14 scans nothing", kLine, 14, 0},
      {"limit 0 scans nothing", kLine, 0, 0},
      {"negative limit scans nothing", kLine, -3, 0},
      {"more than seven digits keep the first seven", "123456789012\n", 40,
       1234567},
      {"seven digits apart keep the first seven", "1 2 3 4 5 6 7 8 9\n", 40,
       1234567},
      {"short line ends the scan", "12", 40, 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entryNumberOf(c.line.c_str(), c.limit), c.want);
  }
}

// The size column 41-47 of a listing line (the template asks for digits in
// 41-46 only) read as a number, whatever byte stands in column 47.
TEST(ListingLine, SizeColumnReadAsANumber) {
  struct Case {
    std::string line;
    std::uint32_t want;
  };
  const Case kCases[] = {
      {kLine, 12345},
      {with(41, "9999999"), 9999999},
      {with(41, "0000000"), 0},
      {with(41, "123456 "), 123456},
      {with(41, "123456/"), 123456},                       // just below "0"
      {with(41, "123456:"), 123456},                       // just above "9"
      {with(41, "1234567").substr(0, 47) + "\n", 123456},  // ends at 47
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    const ListLine line = measureListLine(c.line.c_str());
    ASSERT_NE(line.match, 0);
    EXPECT_EQ(line.sizeColumn, c.want);
  }
}

// The measurement of a read line, with its word-at-a-time and sixteen-byte
// searches, against the plain readings: the template tried at every start,
// memchr for the "(", the entry number and parseLong on the size column;
// and against its plain twin, field by field.
// Each line sits at the very end of a buffer of its own size, so that a
// search that reads past the line shows under the address sanitizer.
TEST(ListingLine, MeasuredLineAgreesWithThePlainReadings) {
  std::vector<std::string> lines = {
      kLine,
      "      (Disk catalog tool) for logs\n",
      "\n",
      "",
      "  Page 2 (of 3)\n",
      with(23, "/"),
      with(20, "A/B/C/D/"),
      "              9/ 1/ 5 " + kLine,
      with(41, " +12345"),
      with(41, "-001234"),
      with(0, "  1.2"),
  };
  for (int shift = 1; shift <= 24; ++shift) {
    lines.push_back(std::string(static_cast<std::size_t>(shift), ' ') + kLine);
  }
  // kLine and a description with bytes put over them at pseudo-random
  // places: the separators and classes the template and the fields test.
  const char kBytes[] = "/( 09.\t-+A\x82\x7f\x1a\r";
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int k = 0; k < 400; ++k) {
    std::string line = k % 2 == 0 ? kLine : "      (" + kLine.substr(7);
    for (std::uint32_t changes = 1 + next(4); changes > 0; --changes) {
      line[next(static_cast<std::uint32_t>(line.size() - 1))] =
          kBytes[next(sizeof kBytes - 1)];
    }
    lines.push_back(line);
  }
  std::size_t measured = 0;
  for (const std::string& whole : lines) {
    // Every cut of the line, with its LF and without.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      for (bool lf : {false, true}) {
        std::string text = whole.substr(0, n);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (lf) text += '\n';
        const std::size_t length = text.size();
        std::unique_ptr<char[]> buffer(new char[length + 1]);
        std::memcpy(buffer.get(), text.c_str(), length + 1);
        const char* at = buffer.get();
        SCOPED_TRACE(text);
        const int want = matchTemplate(at, kListingTemplate);
        ASSERT_EQ(listingMatch(at, length), want);
        ASSERT_EQ(listingMatchPlain(at, length), want);
        const ListLine line = measureReadLine(at, length);
        const ListLine plain = measureReadLinePlain(at, length);
        ASSERT_EQ(line.match, want);
        ASSERT_EQ(plain.match, want);
        ASSERT_EQ(plain.length, line.length);
        ASSERT_EQ(plain.textLength, line.textLength);
        ASSERT_EQ(plain.open, line.open);
        ASSERT_EQ(plain.entryNumber, line.entryNumber);
        ASSERT_EQ(plain.sizeColumn, line.sizeColumn);
        ASSERT_EQ(line.length, length);
        ASSERT_EQ(line.textLength, lf ? length - 1 : length);
        if (want == 0) {
          ASSERT_EQ(line.open, std::memchr(at, '(', length));
          continue;
        }
        ++measured;
        ASSERT_EQ(line.open, nullptr);
        ASSERT_EQ(line.entryNumber, entryNumberOf(at, kListingColumn));
        const std::string size =
            text.substr(41, std::min<std::size_t>(line.textLength, 48) - 41);
        ASSERT_EQ(line.sizeColumn,
                  static_cast<std::uint32_t>(parseLong(size.c_str())));
        ASSERT_EQ(sizeColumnOf(at, line.textLength), line.sizeColumn);
        ASSERT_EQ(sizeColumnOfPlain(at, line.textLength), line.sizeColumn);
      }
    }
  }
  // The listing lines among them were measured too, not only refused.
  EXPECT_GT(measured, 100u);
}

// The entry number of a listing line, read in one go, against the reading
// column by column: every mix of blanks, digits, periods and other bytes in
// the five columns.
TEST(ListingLine, EntryNumberOfEveryShapeOfTheFirstColumns) {
  const char kBytes[] = " 19.x\x82";
  constexpr int kKinds = sizeof kBytes - 1;
  int shapes = 1;
  for (int k = 0; k < 5; ++k) shapes *= kKinds;
  for (int shape = 0; shape < shapes; ++shape) {
    std::string line = kLine;
    for (int k = 0, rest = shape; k < 5; ++k, rest /= kKinds) {
      line[static_cast<std::size_t>(k)] = kBytes[rest % kKinds];
    }
    SCOPED_TRACE(line);
    const ListLine measured = measureReadLine(line.c_str(), line.size());
    ASSERT_EQ(measured.match, kListingColumn);
    EXPECT_EQ(measured.entryNumber,
              entryNumberOf(line.c_str(), kListingColumn));
  }
}

// The sixteen-byte search and its word-at-a-time twin give what a search
// byte by byte gives: the first hit within the n bytes, n without one,
// whatever lies behind them.
TEST(FindInField, FirstHitWithinTheFieldOnly) {
  for (std::size_t n = 0; n <= 16; ++n) {
    for (std::size_t at = 0; at < 20; ++at) {
      char bytes[32];
      std::memset(bytes, 'x', sizeof bytes);
      bytes[at] = '.';
      bytes[at + 3] = '.';
      const std::size_t want = at < n ? at : (at + 3 < n ? at + 3 : n);
      SCOPED_TRACE(testing::Message() << "n " << n << ", dot at " << at);
      EXPECT_EQ(findInField(bytes, n, '.'), want);
      EXPECT_EQ(findInFieldPlain(bytes, n, '.'), want);
    }
    // Bytes next to the one looked for, and its high-bit twin, are no hits.
    const char kNear[] =
        "-/\xae\xad\x2e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00";
    EXPECT_EQ(findInField(kNear, n, '.'), n < 4 ? n : 4);
    EXPECT_EQ(findInFieldPlain(kNear, n, '.'), n < 4 ? n : 4);
  }
}

}  // namespace
}  // namespace mebra
