// Tests of the log line reader, prompt lines and typed commands.
#include "log/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/run_fixture.h"
#include "testing/sjis_literals.h"

namespace mebra {
namespace {

using sjis_text::kPromptText;

// One read as a test sees it: the result, the buffer's text, the end state
// and the position right after the read.
struct Read {
  // What readLogLine returned. False does not by itself mean the end of the log: a line that
  // begins with 0x1A gives false too, so loops must look at `atEnd` as well.
  bool delivered;
  std::string text;
  bool atEnd;
  // Counts raw bytes taken from the log, not bytes of text: "xy\r\n" moves it by 4 although the
  // text "xy\n" has 3.
  std::uint64_t position;
};

// The line buffer lives in `fx_` and stays the same from one read to the next. The tests that
// expect an undelivered read to keep the last text rely on that.
class LineReader : public ::testing::Test {
 protected:
  void feedLog(std::string_view bytes) { fx_.feedLog(bytes); }
  // Every delivered line comes with its length and whether its text holds
  // an "=", whatever ended it.
  Read read() {
    // A reference, not a copy: the reads must move the fixture's own stream and fill its own
    // buffer.
    RunState& st = fx_.st();
    ReadLine line{};
    const bool delivered =
        readLogLine(st.lineBuf, kLineCapacity, st.log, &line);
    // `line` is set for a delivered line alone; after false it still holds the zeros from above
    // and says nothing about the buffer.
    if (delivered) {
      EXPECT_EQ(line.length, std::strlen(st.lineBuf));
      EXPECT_EQ(line.equals, std::strchr(st.lineBuf, '=') != nullptr);
    }
    return Read{delivered, fx_.line(), st.log.atEnd(), st.log.tell()};
  }
  // Reads until the log is finished; the texts of the delivered lines.
  std::vector<std::string> deliveredLines() {
    std::vector<std::string> lines;
    // An undelivered read does not end the loop unless the stream is at its end, since a 0x1A line
    // in the middle is skipped and reading goes on. `delivered` is tested first because a last
    // line without a line end arrives with `atEnd` already true.
    for (;;) {
      const Read r = read();
      if (r.delivered) {
        lines.push_back(r.text);
      } else if (r.atEnd) {
        return lines;
      }
    }
  }

  RunFixture fx_;
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST_F(LineReader, CrLfArrivesAsOneLf) {
  feedLog("xy\r\nz\r\n");
  const Read r = read();
  EXPECT_TRUE(r.delivered);
  EXPECT_EQ(r.text, "xy\n");
  EXPECT_FALSE(r.atEnd);
  EXPECT_EQ(r.position, 4u);
  EXPECT_EQ(read().text, "z\n");
}

TEST_F(LineReader, LineEndingInLfAloneIsDeliveredUnchanged) {
  feedLog("xy\nz\n");
  EXPECT_EQ(deliveredLines(), (std::vector<std::string>{"xy\n", "z\n"}));
}

TEST_F(LineReader, BareCrCutsTheLineAndWhatFollowsInTheReadIsLost) {
  struct Case {
    const char* name;
    std::string log;
    std::vector<std::string> want;
  };
  // The read itself goes on to the LF, and the text is cut afterwards. In the first case 7 bytes
  // are taken, "xy\ruv\r\n", the text ends at the first CR, which becomes LF, and "uv" is never
  // seen again.
  const Case kCases[] = {
      {"x y CR u v CR LF", "xy\ruv\r\nnext\r\n", {"xy\n", "next\n"}},
      {"CR in the middle of a line ending in LF",
       "ab\rcd\nef\n",
       {"ab\n", "ef\n"}},
      {"CR at the start", "\rabc\r\n", {"\n"}},
      {"CR in the last line without line end", "ab\rcd", {"ab\n"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case, so that neither the log nor the buffer of the case before can
    // influence the result.
    RunFixture fx;
    fx.feedLog(c.log);
    std::vector<std::string> got;
    while (fx.nextLine()) got.push_back(fx.line());
    EXPECT_EQ(got, c.want);
  }
}

// With kLineCapacity 81 a read takes at most 80 bytes. The first one ends inside the b's and gets
// no LF; the second takes the other 20 b's and the LF.
TEST_F(LineReader, LineOf100BytesArrivesAsTwoLines) {
  const std::string text = repeat('a', 60) + repeat('b', 40);
  feedLog(text + "\n");
  const Read first = read();
  EXPECT_TRUE(first.delivered);
  EXPECT_EQ(first.text, text.substr(0, 80));
  EXPECT_EQ(first.position, 80u);
  EXPECT_FALSE(first.atEnd);
  const Read second = read();
  EXPECT_TRUE(second.delivered);
  EXPECT_EQ(second.text, text.substr(80) + "\n");
}

// The limit counts bytes, not characters. The second read therefore starts with 0x60, the second
// half of the pair, and delivers it as if it were a character of its own.
TEST_F(LineReader, TwoByteCharacterMayBeCutAtTheLimit) {
  // 79 ASCII bytes, then "Ａ" (0x82 0x60): its first byte is byte 80.
  feedLog(repeat('a', 79) + "\x82\x60\n");
  EXPECT_EQ(read().text, repeat('a', 79) + "\x82");
  EXPECT_EQ(read().text, "\x60\n");
}

TEST_F(LineReader, LastLineWithoutLineEndSetsTheEndRightAfterTheRead) {
  feedLog("ab\ncd");
  const Read first = read();
  EXPECT_EQ(first.text, "ab\n");
  EXPECT_FALSE(first.atEnd);
  // "cd" has neither a LF nor 80 bytes, so the read has to ask for more and meets the end of the
  // file. That is why the end is set together with a delivered line.
  const Read last = read();
  EXPECT_TRUE(last.delivered);
  EXPECT_EQ(last.text, "cd");
  EXPECT_TRUE(last.atEnd);
  const Read after = read();
  EXPECT_FALSE(after.delivered);
  EXPECT_TRUE(after.atEnd);
  EXPECT_EQ(after.text, "cd");  // the buffer keeps the last line
}

TEST_F(LineReader,
       AfterTheLastLineEndTheNextReadGivesNothingAndKeepsTheBuffer) {
  feedLog("ab\r\n");
  const Read last = read();
  EXPECT_EQ(last.text, "ab\n");
  EXPECT_FALSE(last.atEnd);  // nothing has looked behind the LF yet
  // The end is not known yet, so this read does ask the stream, gets 0 bytes and returns before
  // anything is copied into the buffer. The read after it already stops at the test of atEnd().
  const Read after = read();
  EXPECT_FALSE(after.delivered);
  EXPECT_TRUE(after.atEnd);
  EXPECT_EQ(after.text, "ab\n");
  EXPECT_FALSE(read().delivered);
}

TEST_F(LineReader, EmptyLogGivesNothingAndLeavesTheBufferAsItWas) {
  feedLog("");
  // A known text is put in first, so that a buffer left alone can be told from one that was
  // cleared.
  std::strcpy(fx_.st().lineBuf, "before\n");
  const Read r = read();
  EXPECT_FALSE(r.delivered);
  EXPECT_TRUE(r.atEnd);
  EXPECT_EQ(r.text, "before\n");
}

// a read that stops at 80 bytes has not looked further.
TEST_F(LineReader,
       LastLineOfExactly80BytesWithoutLineEndSetsTheEndOnlyAtTheNextRead) {
  const std::string text = repeat('q', 80);
  feedLog(text);
  // 80 bytes fill the read completely, so it stops without asking for another byte. Compare "cd"
  // without a line end, where the shorter read runs into the end at once.
  const Read last = read();
  EXPECT_TRUE(last.delivered);
  EXPECT_EQ(last.text, text);
  EXPECT_FALSE(last.atEnd);
  const Read after = read();
  EXPECT_FALSE(after.delivered);
  EXPECT_TRUE(after.atEnd);
  EXPECT_EQ(after.text, text);
}

TEST_F(LineReader, LogEndingWithA1AMarkGivesNoLineAndIsAtItsEnd) {
  feedLog("ab\r\n\x1A");
  EXPECT_EQ(read().text, "ab\n");
  // The raw byte is copied to the buffer although the result is false. The end is set because no
  // LF stopped the read.
  const Read mark = read();
  EXPECT_FALSE(mark.delivered);
  EXPECT_TRUE(mark.atEnd);
  EXPECT_EQ(mark.text, "\x1A");
}

// the driver cannot tell this read from one that found nothing.
TEST_F(LineReader, Last1ALineWithTextButNoLineEndEndsTheLog) {
  // The literal is split because a hex escape takes as many hex digits as follow: written in one
  // piece, "c" and "d" would become part of \x1A.
  feedLog(
      "ab\r\n\x1A"
      "cd");
  EXPECT_EQ(read().text, "ab\n");
  const Read mark = read();
  EXPECT_FALSE(mark.delivered);
  EXPECT_TRUE(mark.atEnd);
  EXPECT_EQ(mark.text,
            "\x1A"
            "cd");
}

TEST_F(LineReader,
       A1ALineInTheMiddleGivesNoLineKeepsItsRawBytesAndTheLogGoesOn) {
  feedLog(
      "ab\r\n\x1A"
      "x\ry\r\ncd\r\n");
  EXPECT_EQ(read().text, "ab\n");
  const Read mark = read();
  EXPECT_FALSE(mark.delivered);
  EXPECT_FALSE(mark.atEnd);
  EXPECT_EQ(mark.text,
            "\x1A"
            "x\ry\r\n");  // no CR turned into LF, nothing cut
  // 4 bytes of "ab\r\n" and 6 of the marked line. The CR in its middle does not end the read; the
  // LF does.
  EXPECT_EQ(mark.position, 10u);
  const Read next = read();
  EXPECT_TRUE(next.delivered);
  EXPECT_EQ(next.text, "cd\n");
}

// The LF stops the read before the end of the file is noticed, so the result is false with the end
// not set. One more read is needed to find it.
TEST_F(LineReader, A1ALineWithLineEndAtTheEndOfTheFileIsNotYetTheEnd) {
  feedLog("\x1A\r\n");
  const Read mark = read();
  EXPECT_FALSE(mark.delivered);
  EXPECT_FALSE(mark.atEnd);
  const Read after = read();
  EXPECT_FALSE(after.delivered);
  EXPECT_TRUE(after.atEnd);
}

// The mark is looked for in the first raw byte of a read and nowhere else.
TEST_F(LineReader, A1AByteBehindTheFirstByteIsOrdinaryText) {
  feedLog(
      "a\x1A"
      "b\r\n");
  const Read r = read();
  EXPECT_TRUE(r.delivered);
  EXPECT_EQ(r.text,
            "a\x1A"
            "b\n");
}

// a CR stored as the 80th byte is the line's end; its LF is consumed.
TEST_F(LineReader, CrAsThe80thByteTakesTheLfBehindIt) {
  const std::string text = repeat('c', 79);
  feedLog(text + "\r\nnext\r\n");
  const Read r = read();
  EXPECT_TRUE(r.delivered);
  EXPECT_EQ(r.text, text + "\n");
  // 79 c's and the CR make up the full read of 80; skipIf then takes the LF as byte 81. Left in
  // the stream, that LF would come as a line of its own.
  EXPECT_EQ(r.position, 81u);
  EXPECT_FALSE(r.atEnd);
  const Read next = read();
  EXPECT_EQ(next.text, "next\n");  // no empty line between
}

// Differs from 80 bytes of plain text, where the end shows one read later: here the CR makes the
// reader look one byte further.
TEST_F(LineReader, CrAsThe80thByteAtTheEndOfTheFileSetsTheEnd) {
  const std::string text = repeat('c', 79);
  feedLog(text + "\r");
  const Read r = read();
  EXPECT_TRUE(r.delivered);
  EXPECT_EQ(r.text, text + "\n");
  EXPECT_TRUE(r.atEnd);  // looking for the LF found the end
}

TEST_F(LineReader, CrLfAsTheLastLineEndAt80BytesLeavesNoEmptyLine) {
  const std::string text = repeat('c', 79);
  feedLog(text + "\r\n");
  EXPECT_EQ(read().text, text + "\n");
  const Read after = read();
  EXPECT_FALSE(after.delivered);
  EXPECT_TRUE(after.atEnd);
  EXPECT_EQ(after.text, text + "\n");
}

// skipIf('\n') takes the next byte if it is a LF. Here it is "z", which stays and begins the next
// line.
TEST_F(LineReader, CrAsThe80thByteFollowedByOtherTextTakesNothingMore) {
  const std::string text = repeat('c', 79);
  feedLog(text + "\rz\n");
  EXPECT_EQ(read().text, text + "\n");
  EXPECT_EQ(read().text, "z\n");
}

// The 80 bytes read are all d's, so the last one is no CR and nothing behind it is consumed. The
// CR LF is then a read of its own and gives "\n", unlike after 79 bytes of text.
TEST_F(LineReader, LineOf80BytesWithCrLfIsStillCutAt80) {
  const std::string text = repeat('d', 80);
  feedLog(text + "\r\nnext\n");
  EXPECT_EQ(deliveredLines(), (std::vector<std::string>{text, "\n", "next\n"}));
}

// a NUL byte ends the text; the rest of that read is gone.
TEST_F(LineReader, NulEndsTheTextOfTheLine) {
  // The length is passed because a string built from the bare literal would end at the NUL. 7
  // bytes belong to the first line and 4 to the second.
  feedLog(std::string("ab\0cd\r\nef\r\n", 11));
  const Read r = read();
  EXPECT_TRUE(r.delivered);
  EXPECT_EQ(r.text, "ab");
  EXPECT_EQ(r.position, 7u);
  EXPECT_EQ(read().text, "ef\n");
}

TEST_F(LineReader, NulAsTheFirstByteGivesAnEmptyLine) {
  feedLog(std::string("\0xyz\nef\n", 8));
  const Read r = read();
  EXPECT_TRUE(r.delivered);
  // Delivered, yet without even a LF: the text ends before the line end is reached. An ordinary
  // empty line gives "\n" instead.
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(read().text, "ef\n");
}

TEST_F(LineReader, ReadErrorGivesNoLine) {
  // 4 is the length of "ab\r\n", so the first line is complete before the error.
  fx_.files().failReadAt("test.log", 4);
  feedLog("ab\r\ncd\r\n");
  EXPECT_EQ(read().text, "ab\n");
  const Read failed = read();
  EXPECT_FALSE(failed.delivered);
  EXPECT_TRUE(fx_.st().log.failed());
}

// the bytes before an error are no line.
TEST_F(LineReader, ReadErrorInTheMiddleOfALineGivesNoLine) {
  // 7 lies three bytes into the second line, behind "cde". Those bytes were stored, but
  // readAcrossRefill asks stopped() before it copies them, so the buffer still holds the first
  // line.
  fx_.files().failReadAt("test.log", 7);
  feedLog("ab\r\ncdef\r\n");
  EXPECT_EQ(read().text, "ab\n");
  const Read failed = read();
  EXPECT_FALSE(failed.delivered);
  EXPECT_TRUE(failed.atEnd);
  EXPECT_TRUE(fx_.st().log.failed());
  EXPECT_EQ(failed.text, "ab\n");  // the buffer as it was
}

TEST_F(LineReader, BreakInTheMiddleOfALineGivesNoLine) {
  // The same place as for the read error, but the stream reports interrupted() instead of
  // failed(). stopped() covers both on the way through the reader.
  fx_.files().breakAtRead("test.log", 7);
  feedLog("ab\r\ncdef\r\n");
  EXPECT_EQ(read().text, "ab\n");
  const Read stopped = read();
  EXPECT_FALSE(stopped.delivered);
  EXPECT_TRUE(fx_.st().log.interrupted());
}

TEST_F(LineReader, SettingAPositionClearsTheEnd) {
  feedLog("ab\ncd");
  (void)read();
  EXPECT_TRUE(read().atEnd);
  // 3 is where "cd" starts, behind "ab\n". If the end stayed set, the next read would return false
  // without looking at the log.
  fx_.st().log.seek(3);
  const Read again = read();
  EXPECT_TRUE(again.delivered);
  EXPECT_EQ(again.text, "cd");
}

// A CR LF split by the end of the stream's buffer (kBufferSize) is still one
// line end: the CR is the 80th byte and the last byte of the buffer.
TEST_F(LineReader, CrAsThe80thByteAtTheEndOfTheBufferTakesTheLfBehindIt) {
  std::string log;
  // Lines of 80 bytes with their LF, as many as fit in front of the last 80 bytes of the buffer.
  while (log.size() + 80 <= LogStream::kBufferSize - 80)
    log += repeat('f', 79) + "\n";
  // One shorter line takes up the remainder. The - 1 leaves room for its LF.
  log += repeat('g', LogStream::kBufferSize - 80 - log.size() - 1) + "\n";
  // The test depends on this alignment: the 79 c's and the CR must fill the last 80 bytes exactly,
  // so that the LF is the first byte of the next refill.
  ASSERT_EQ(log.size(), LogStream::kBufferSize - 80);
  log += repeat('c', 79) + "\r\nnext\n";
  feedLog(log);
  const std::vector<std::string> lines = deliveredLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], repeat('c', 79) + "\n");
  EXPECT_EQ(lines.back(), "next\n");
}

// a position taken while reading leads back to the same line,
// also in an earlier part of a log longer than the stream's buffer.
TEST_F(LineReader, PositionsLeadBackToTheSameLinesAcrossTheBuffer) {
  std::string log;
  // The number of dots runs from 0 to 69 and starts again, so line starts fall at changing
  // distances from the buffer's boundaries.
  for (int k = 0; log.size() < 3 * LogStream::kBufferSize; ++k) {
    log += "line " + std::to_string(k) + repeat('.', k % 70) + "\r\n";
  }
  feedLog(log);
  std::vector<std::pair<std::uint64_t, std::string>> lines;
  for (;;) {
    // Taken before the read, so that each text is stored with the position where its line starts.
    const std::uint64_t at = fx_.tell();
    const Read r = read();
    if (!r.delivered) break;
    lines.emplace_back(at, r.text);
  }
  ASSERT_GT(lines.size(), 100u);
  // Goes backwards in steps of 97. `k` is unsigned: a step below zero wraps to a huge value, which
  // fails `k < lines.size()` and ends the loop. With 200 lines it visits 199, 102 and 5.
  for (std::size_t k = lines.size() - 1; k < lines.size(); k -= 97) {
    fx_.st().log.seek(lines[k].first);
    EXPECT_EQ(read().text, lines[k].second) << k;
    // The following line is read without another seek, to see that the stream goes on correctly
    // from the position set. The last line has none behind it.
    if (k + 1 < lines.size()) {
      EXPECT_EQ(read().text, lines[k + 1].second) << k;
    }
  }
}

// A log that arrives `step` bytes a read, as from a slow pipe.
class TrickleInput final : public InputFile {
 public:
  TrickleInput(std::string bytes, std::size_t step)
      : bytes_(std::move(bytes)), step_(step) {}
  // Hands out the smallest of what is left, what is asked for and `step_`. A count of 0 means that
  // the bytes are used up, as long as neither `capacity` nor `step_` is 0.
  ReadStatus read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = std::min({bytes_.size() - at_, capacity, step_});
    if (*count == 0) return ReadStatus::kEnd;
    std::memcpy(buffer, bytes_.data() + at_, *count);
    at_ += *count;
    return ReadStatus::kOk;
  }
  bool seek(std::uint64_t) override { return false; }

 private:
  std::string bytes_;
  std::size_t step_;
  // Bytes handed out so far; it never passes bytes_.size(), so the subtraction in read() cannot
  // wrap.
  std::size_t at_ = 0;
};

// A line with a full read's bytes in the stream's buffer takes the fast way;
// one that comes a byte a read the careful one. Both give the same lines,
// texts, "=" and positions.
TEST(LineReaderWays, LineReadsTheSameWhateverTheReadsOfTheLogGive) {
  struct Case {
    const char* name;
    std::string lines;
  };
  const std::string c79 = repeat('c', 79);
  // An "=" behind the CR or NUL that ends the text must not be reported. In the case with the
  // early NUL the text is just "ab", yet 3 + 76 bytes and the CR fill the read, so the LF behind
  // must still be taken: that decision looks at the raw bytes, not at the text.
  const Case kCases[] = {
      {"CR LF and LF", "xy\r\nz\n"},
      {"bare CR drops the rest", "ab\rcd=q\r\n"},
      {"= before and after a CR", "a=b\r\nab\r=\r\n"},
      {"NUL ends the text", std::string("ab\0=d\r\n", 7)},
      {"0x1A line kept raw", "\x1a=x\ry\r\n"},
      {"0x1A line with a CR as its 80th byte",
       repeat('\x1a', 1).append(78, 'u').append("\r\n")},
      {"CR as the 80th byte takes its LF", c79 + "\r\nnext\r\n"},
      {"CR as the 80th byte with other text behind", c79 + "\rz\n"},
      {"NUL early, CR as the 80th byte",
       std::string("ab\0", 3).append(76, 'x').append("\r\n")},
      {"80 bytes and CR LF", repeat('d', 80) + "\r\n"},
      {"100 bytes as two lines", repeat('a', 60) + repeat('=', 40) + "\n"},
      {"empty lines", "\r\n\n\r\r\n"},
  };
  struct Seen {
    bool delivered;
    std::string text;
    std::uint64_t position;
    bool atEnd;
    ReadLine line;
  };
  const auto readAll = [](const std::string& log, std::size_t step) {
    LogStream stream;
    stream.open(std::make_unique<TrickleInput>(log, step));
    char buffer[kLineBufferSize] = {};
    std::vector<Seen> seen;
    // Runs to the end of the log rather than to the first false, because the cases with 0x1A give
    // false in the middle.
    while (!stream.atEnd()) {
      ReadLine line{};
      const bool delivered = readLogLine(buffer, kLineCapacity, stream, &line);
      if (!delivered) line = ReadLine{};
      seen.push_back(
          Seen{delivered, buffer, stream.tell(), stream.atEnd(), line});
    }
    return seen;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The first line fills the stream's buffer; the case's lines follow.
    const std::string log =
        "first\r\n" + c.lines + repeat('=', 300) + "\r\nend";
    // The 300 "=" behind the case's lines keep more than a full read of 80 bytes available there,
    // which the fast way needs. They arrive as three lines of 80 and one of 60 with its LF.
    const std::vector<Seen> fast = readAll(log, LogStream::kBufferSize);
    const std::vector<Seen> careful = readAll(log, 1);
    // Must hold before the loop, which uses the size of `fast` to index `careful`.
    ASSERT_EQ(fast.size(), careful.size());
    for (std::size_t k = 0; k < fast.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(fast[k].delivered, careful[k].delivered);
      EXPECT_EQ(fast[k].text, careful[k].text);
      EXPECT_EQ(fast[k].position, careful[k].position);
      EXPECT_EQ(fast[k].atEnd, careful[k].atEnd);
      EXPECT_EQ(fast[k].line.length, careful[k].line.length);
      EXPECT_EQ(fast[k].line.equals, careful[k].line.equals);
      // Agreement alone is not enough, as both ways could be wrong alike; the values are also
      // checked against the text itself.
      if (fast[k].delivered) {
        EXPECT_EQ(fast[k].line.length, fast[k].text.size());
        EXPECT_EQ(fast[k].line.equals,
                  fast[k].text.find('=') != std::string::npos);
      }
    }
  }
}

// --- isPromptLine ---------------------------------------------------------

TEST(PromptLine, MarkerAnywhereMakesAPromptLine) {
  const std::string marker = kPromptText;
  EXPECT_TRUE(isPromptLine((marker + " =m\n").c_str()));
  EXPECT_TRUE(isPromptLine(("(E,H,M,Q) " + marker + "=\n").c_str()));
  EXPECT_TRUE(isPromptLine(marker.c_str()));
  // An "=" does not make a prompt line, and the marker alone, as in the line above, does.
  EXPECT_FALSE(isPromptLine("J abc =m\n"));
  EXPECT_FALSE(isPromptLine(""));
  // Half of the marker's characters is not the marker.
  EXPECT_FALSE(isPromptLine(marker.substr(0, 16).c_str()));
}

// --- extractTypedCommand --------------------------------------------------

TEST(TypedCommand, TakesWhatFollowsTheFirstEquals) {
  const std::string m = kPromptText;
  struct Case {
    const char* name;
    std::string line;
    std::string want;
  };
  // The rules work on bytes, not characters. In "12\b3" the BS takes back the 2, which leaves
  // "13"; a BS with nothing kept does nothing. In "a\xb1\b" the 0xB1 was never stored, so the BS
  // removes the "a".
  const Case kCases[] = {
      {"marker, blank, =, m", m + " =m\n", "m"},
      {"1 2 BS 3", m + " =12\b3\n", "13"},
      {"BS BS J blank x y", m + " =\b\bJ xy\n", "J xy"},
      {"nothing after =", m + " =\n", ""},
      {"no =", m + " m\n", ""},
      {"= and 2 without the marker", "=2\n", ""},
      {"full-width J gives i", m + " =\x82\x69\n", "i"},
      {"leading, inner and trailing blanks stay", m + " = J  x \n", " J  x "},
      {"= before the marker", "=5 " + m + "\n",
       "5 R}h"},  // the marker's 3 ASCII bytes
      {"the first = counts", m + " =a=b\n", "a=b"},
      {"ends at the first LF", m + " =ab\ncd", "ab"},
      {"line cut without LF", m + " =abc", "abc"},
      {"control bytes dropped, DEL kept", m + " =\x1b[0m\tx\x7f\r\n",
       "[0mx\x7f"},
      {"bytes from 0x80 up dropped",
       m + " =\xb1"
           "a\x80\xff"
           "b\n",
       "ab"},
      {"BS removes the last byte kept", m + " =a\xb1\b\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char command[kCommandSize];
    // Filled with "Z" so that leftover bytes or a misplaced terminator would show up in the text
    // compared below.
    std::memset(command, 'Z', sizeof command);
    // EXPECT_EQ on two char pointers compares the addresses: the function must return the very
    // buffer it was given.
    EXPECT_EQ(extractTypedCommand(c.line.c_str(), command), command);
    EXPECT_EQ(std::string(command), c.want);
    // The form for known prompt lines takes the same command.
    if (isPromptLine(c.line.c_str())) {
      // Filled again, or the result of the first call could pass for that of the second.
      std::memset(command, 'Z', sizeof command);
      EXPECT_EQ(extractPromptCommand(c.line.c_str(), command), command);
      EXPECT_EQ(std::string(command), c.want);
    }
  }
}

// readLogLine returns false for such a line but leaves its raw bytes in the buffer, and the
// command can still be taken from them. The CR is dropped as a control byte and the LF ends the
// command.
TEST(TypedCommand, RawBytesOfA1APromptLineGiveTheCommand) {
  const std::string line = std::string("\x1A") + kPromptText + " =m\r\n";
  char command[kCommandSize];
  EXPECT_EQ(std::string(extractTypedCommand(line.c_str(), command)), "m");
}

TEST(TypedCommand, NeverMoreThan77Bytes) {
  // Longer than a LogLine can be, to see the buffer hold: 77 bytes kept.
  const std::string line =
      std::string(kPromptText) + "=" + std::string(100, 'k');
  // 8 bytes more than the function may use, so that a write past kCommandSize lands in the array
  // and can be seen.
  char command[kCommandSize + 8];
  std::memset(command, 'Z', sizeof command);
  extractTypedCommand(line.c_str(), command);
  EXPECT_EQ(std::string(command), std::string(77, 'k'));
  // The first byte behind the room of 78: 77 k's and the terminator end just before it.
  EXPECT_EQ(command[kCommandSize], 'Z');
}

// --- removeBlanks ---------------------------------------------------------

TEST(RemoveBlanks, RemovesEveryAsciiBlankAndNothingElse) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // A first byte takes the byte behind it along unseen, even a blank: "\x82 x y" keeps its first
  // blank and loses the second. When the first byte is the last one, the terminator is not copied
  // as its partner, so the loop still finds the end.
  const Case kCases[] = {
      {"blank J blank blank x y blank z blank", " J  xy z ", "Jxyz"},
      {"full-width blank stays",
       "a\x81\x40"
       "b c",
       "a\x81\x40"
       "bc"},
      {"tab stays", "a\tb ", "a\tb"},
      {"only blanks", "    ", ""},
      {"empty", "", ""},
      {"byte after a first byte is stepped over", "\x82 x y", "\x82 xy"},
      {"first byte at the end", "a \x82", "a\x82"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char text[40];
    std::strcpy(text, c.in.c_str());
    // The same address comes back, since the text is shortened in place; the result is never
    // longer than the input.
    EXPECT_EQ(removeBlanks(text), text);
    EXPECT_EQ(std::string(text), c.want);
  }
}

}  // namespace
}  // namespace mebra
