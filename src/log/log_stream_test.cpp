#include "log/log_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "log/line_reader.h"
#include "testing/log_encoder.h"

namespace mebra {
namespace {

// A log that arrives through a pipe: it cannot be seeked, and each read
// gives at most a few kilobytes, as a pipe does.
class PipeInput final : public InputFile {
 public:
  explicit PipeInput(std::string bytes) : bytes_(std::move(bytes)) {}
  ReadStatus read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = 0;
    if (at_ == bytes_.size()) return ReadStatus::kEnd;
    std::size_t n = bytes_.size() - at_;
    if (n > capacity) n = capacity;
    if (n > 4096) n = 4096;
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    *count = n;
    return ReadStatus::kOk;
  }
  bool seek(std::uint64_t) override { return false; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

TEST(LogStream, PuttingBackALineWorksOnAPipeAcrossRefills) {
  std::string log;
  for (int k = 0; log.size() < 3 * LogStream::kBufferSize; ++k) {
    log += "line " + std::to_string(k) +
           std::string(static_cast<std::size_t>(k % 70), '.') + "\r\n";
  }
  LogStream stream;
  stream.open(std::make_unique<PipeInput>(log));
  char line[kLineBufferSize];
  int lines = 0;
  for (;;) {
    const std::uint64_t start = stream.tell();
    if (!readLogLine(line, kLineCapacity, stream)) break;
    const std::string first = line;
    // Every line is read twice, as the log interpretation puts back the
    // prompt line that ends a menu or a list.
    stream.seek(start);
    ASSERT_TRUE(readLogLine(line, kLineCapacity, stream)) << lines;
    ASSERT_EQ(first, line) << lines;
    ++lines;
  }
  EXPECT_FALSE(stream.failed());
  EXPECT_GT(lines, 1000);
}

TEST(LogStream, SeekingFarBackOnAPipeIsAReadError) {
  LogStream stream;
  stream.open(std::make_unique<PipeInput>(
      std::string(4 * LogStream::kBufferSize, 'x')));
  char line[kLineBufferSize];
  while (readLogLine(line, kLineCapacity, stream)) {
  }
  stream.seek(0);
  EXPECT_FALSE(readLogLine(line, kLineCapacity, stream));
  EXPECT_TRUE(stream.failed());
  EXPECT_TRUE(stream.atEnd());
}

// A log held in memory that can be seeked, handing out what a read asks for.
class MemoryInput final : public InputFile {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  ReadStatus read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = 0;
    if (at_ >= bytes_.size()) return ReadStatus::kEnd;
    const std::size_t n = std::min(capacity, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    *count = n;
    return ReadStatus::kOk;
  }
  bool seek(std::uint64_t position) override {
    at_ = position;
    return true;
  }

 private:
  std::string bytes_;
  std::uint64_t at_ = 0;
};

// Shift-JIS lines of every kind the reader meets: kana and kanji, lines
// longer than 80 bytes (cut inside a character), bare CRs, 0x1A lines,
// half-width kana.
std::string japaneseLog(std::size_t bytes) {
  const std::string kana =
      "\x83"
      "A\x83"
      "C\x83"
      "E";                                       // "アイウ"
  const std::string kanji = "\x8a\xbf\x8e\x9a";  // "漢字"
  std::string log;
  for (int k = 0; log.size() < bytes; ++k) {
    log += std::to_string(k) + " ";
    for (int j = 0; j < k % 17; ++j) log += j % 2 == 0 ? kana : kanji;
    if (k % 5 == 0) log += "\xb1\xb2 x\ry";
    if (k % 11 == 0) log += "\r\n\x1a" + kanji;
    log += "\r\n";
  }
  return log;
}

struct Line {
  std::uint64_t start;
  std::string text;
  bool delivered;
  bool operator==(const Line&) const = default;
};

// Every line of the stream with where it starts, each read twice (put back
// in between, as the log interpretation does).
std::vector<Line> readTwice(LogStream& stream) {
  std::vector<Line> lines;
  char line[kLineBufferSize];
  for (;;) {
    const std::uint64_t start = stream.tell();
    const bool delivered = readLogLine(line, kLineCapacity, stream);
    if (!delivered && stream.atEnd()) break;
    lines.push_back({start, line, delivered});
    stream.seek(start);
    if (readLogLine(line, kLineCapacity, stream) != delivered ||
        lines.back().text != line) {
      ADD_FAILURE() << "put back at " << start << " reads differently";
      break;
    }
  }
  EXPECT_FALSE(stream.failed());
  return lines;
}

const LogEncoding kEncodings[] = {LogEncoding::kUtf8, LogEncoding::kEucJp,
                                  LogEncoding::kIso2022Jp};

TEST(LogStream, DecodedLogGivesTheShiftJisLinesAndPositionsOnAPipe) {
  const std::string sjis = japaneseLog(3 * LogStream::kSourceSize);
  LogStream plain;
  plain.open(std::make_unique<PipeInput>(sjis), LogEncoding::kAuto);
  ASSERT_EQ(plain.encoding(), LogEncoding::kShiftJis);
  const std::vector<Line> want = readTwice(plain);
  ASSERT_GT(want.size(), 1000u);
  for (const LogEncoding encoding : kEncodings) {
    for (const bool forced : {false, true}) {
      SCOPED_TRACE(static_cast<int>(encoding) * 10 + forced);
      LogStream stream;
      stream.open(std::make_unique<PipeInput>(encodeLog(sjis, encoding)),
                  forced ? encoding : LogEncoding::kAuto);
      EXPECT_EQ(stream.encoding(), encoding);
      EXPECT_TRUE(readTwice(stream) == want);
    }
  }
}

// Seeks far behind what the buffer keeps start decoding again at a
// character boundary before the position, on a log long enough that the
// boundaries kept are thinned out more than once.
TEST(LogStream, DecodedLogSeeksFarBackToAnyPositionTaken) {
  const std::string sjis =
      japaneseLog(150 * (LogStream::kBufferSize - LogStream::kKeptBytes));
  LogStream plain;
  plain.open(std::make_unique<MemoryInput>(sjis));
  std::vector<Line> lines;
  char line[kLineBufferSize];
  for (;;) {
    const std::uint64_t start = plain.tell();
    const bool delivered = readLogLine(line, kLineCapacity, plain);
    if (!delivered && plain.atEnd()) break;
    lines.push_back({start, line, delivered});
  }
  for (const LogEncoding encoding : kEncodings) {
    SCOPED_TRACE(static_cast<int>(encoding));
    LogStream stream;
    stream.open(std::make_unique<MemoryInput>(encodeLog(sjis, encoding)),
                encoding);
    while (readLogLine(line, kLineCapacity, stream) || !stream.atEnd()) {
    }
    // From the end backwards and from the start forwards, in long strides.
    for (std::size_t k = lines.size(); k-- > 0;) {
      if (k % 7919 != 0 && k + 1 != lines.size()) continue;
      for (const std::size_t at : {k, lines.size() - 1 - k}) {
        stream.seek(lines[at].start);
        const bool delivered = readLogLine(line, kLineCapacity, stream);
        ASSERT_EQ(delivered, lines[at].delivered) << lines[at].start;
        ASSERT_EQ(std::string(line), lines[at].text) << lines[at].start;
        EXPECT_EQ(stream.tell(),
                  at + 1 < lines.size() ? lines[at + 1].start : sjis.size());
      }
    }
    EXPECT_FALSE(stream.failed());
  }
}

// The first prompt may come late: its marker is looked for as far as the
// first LogStream::kSourceSize bytes, more than the buffer holds.
TEST(LogStream, EncodingIsDecidedFromTheFirstBytesOfTheLog) {
  const std::string prompt = encodeLog(
      "\x94\xd4\x8d\x86\x82\xdc\x82\xbd\x82\xcd\x83R\x83}\x83\x93\x83h =m\r\n",
      LogEncoding::kUtf8);
  const struct {
    const char* name;
    std::size_t asciiBefore;
    LogEncoding want;
  } kCases[] = {
      {"prompt at the start", 0, LogEncoding::kUtf8},
      {"prompt behind the buffer", LogStream::kBufferSize + 1000,
       LogEncoding::kUtf8},
      {"prompt behind what is looked at", LogStream::kSourceSize,
       LogEncoding::kShiftJis},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string log = std::string(c.asciiBefore, 'x') + prompt;
    LogStream stream;
    stream.open(std::make_unique<PipeInput>(log), LogEncoding::kAuto);
    EXPECT_EQ(stream.encoding(), c.want);
    char line[kLineBufferSize];
    while (readLogLine(line, kLineCapacity, stream)) {
    }
    // Read as UTF-8, the prompt line is the marker's 18 bytes and " =m\r\n";
    // a log taken for Shift-JIS at its start follows it to UTF-8 there.
    EXPECT_EQ(stream.tell(), c.asciiBefore + 23);
  }
}

TEST(LogStream, ByteOrderMarkIsNoText) {
  LogStream stream;
  stream.open(std::make_unique<PipeInput>("\xef\xbb\xbf"
                                          "ATZ\r\n"),
              LogEncoding::kAuto);
  EXPECT_EQ(stream.encoding(), LogEncoding::kUtf8);
  char line[kLineBufferSize];
  ASSERT_TRUE(readLogLine(line, kLineCapacity, stream));
  EXPECT_STREQ(line, "ATZ\n");
  stream.seek(0);
  ASSERT_TRUE(readLogLine(line, kLineCapacity, stream));
  EXPECT_STREQ(line, "ATZ\n");
}

// What a stream told of the changes of its log's encoding.
class ChangeRecorder final : public EncodingChanges {
 public:
  struct Change {
    LogEncoding encoding;
    std::uint64_t line;
    bool operator==(const Change&) const = default;
  };
  void encodingChanged(LogEncoding encoding, std::uint64_t line) override {
    changes.push_back({encoding, line});
  }
  std::vector<Change> changes;
};

std::uint64_t lineEnds(const std::string& text) {
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// "番号またはコマンド=m": a prompt line, which shows the encoding of the
// part of the log that it begins.
const std::string kPrompt =
    "\x94\xd4\x8d\x86\x82\xdc\x82\xbd\x82\xcd\x83R\x83}\x83\x93\x83h=m\r\n";

// Two logs joined, one in Shift-JIS and one converted, in either order:
// each part is read in its own encoding from the prompt line that begins
// it, with the positions and lines of the two Shift-JIS logs joined, put
// back and read again, on a pipe and when seeking far back.
TEST(LogStream, JoinedLogsAreEachReadInTheirOwnEncoding) {
  const std::string part = kPrompt + japaneseLog(LogStream::kSourceSize);
  LogStream plain;
  plain.open(std::make_unique<MemoryInput>(part + part));
  const std::vector<Line> want = readTwice(plain);
  for (const LogEncoding encoding : kEncodings) {
    for (const bool shiftJisFirst : {true, false}) {
      SCOPED_TRACE(static_cast<int>(encoding) * 10 + shiftJisFirst);
      const std::string converted = encodeLog(part, encoding);
      const std::string first = shiftJisFirst ? part : converted;
      const std::string log = first + (shiftJisFirst ? converted : part);
      const ChangeRecorder::Change change{
          shiftJisFirst ? encoding : LogEncoding::kShiftJis,
          lineEnds(first) + 1};
      ChangeRecorder onPipe;
      LogStream piped;
      piped.open(std::make_unique<PipeInput>(log), LogEncoding::kAuto, &onPipe);
      EXPECT_TRUE(readTwice(piped) == want);
      // A Shift-JIS part's lines are not counted as it is read; on a pipe
      // they cannot be read again for it.
      const std::vector<ChangeRecorder::Change> onPipeWant = {
          {change.encoding, shiftJisFirst ? 0 : change.line}};
      EXPECT_TRUE(onPipe.changes == onPipeWant);
      ChangeRecorder onFile;
      LogStream stream;
      stream.open(std::make_unique<MemoryInput>(log), LogEncoding::kAuto,
                  &onFile);
      EXPECT_TRUE(readTwice(stream) == want);
      EXPECT_TRUE(onFile.changes.size() == 1 && onFile.changes[0] == change);
      for (std::size_t k = want.size(); k-- > 0;) {
        if (k % 997 != 0) continue;
        stream.seek(want[k].start);
        char line[kLineBufferSize];
        ASSERT_EQ(readLogLine(line, kLineCapacity, stream), want[k].delivered);
        ASSERT_EQ(std::string(line), want[k].text) << want[k].start;
      }
      EXPECT_EQ(onFile.changes.size(), 1u);
      // A forced encoding holds for the whole log.
      for (const LogEncoding forced : {LogEncoding::kShiftJis, encoding}) {
        ChangeRecorder none;
        LogStream whole;
        whole.open(std::make_unique<MemoryInput>(log), forced, &none);
        (void)readTwice(whole);
        EXPECT_TRUE(none.changes.empty());
      }
    }
  }
}

// A log whose first bytes decide nothing (a long ASCII login) is taken for
// Shift-JIS and looked at line by line: the first line that only UTF-8
// explains starts UTF-8; a lone escape sequence and the ISO-2022-JP
// marker's bytes as ASCII change nothing.
TEST(LogStream, UndecidedLogFollowsTheFirstLineThatShowsAnEncoding) {
  std::string ascii;
  for (int k = 0; ascii.size() < 300 * 1024; ++k) {
    ascii += "CONNECT 2400 line " + std::to_string(k) + "\r\n";
    if (k == 5000) ascii += "\x1b$B stray\r\nHV9f$^$?$O%3%^%s%I=1\r\n";
  }
  const std::string sjis =
      "\x83"
      "A\x83"
      "C\x83"
      "E\x8a\xbf\x8e\x9a\r\n" +
      japaneseLog(64 * 1024) + kPrompt;
  LogStream plain;
  plain.open(std::make_unique<MemoryInput>(ascii + sjis));
  const std::vector<Line> want = readTwice(plain);
  for (const LogEncoding encoding : kEncodings) {
    SCOPED_TRACE(static_cast<int>(encoding));
    ChangeRecorder changes;
    LogStream stream;
    stream.open(std::make_unique<PipeInput>(ascii + encodeLog(sjis, encoding)),
                LogEncoding::kAuto, &changes);
    EXPECT_EQ(stream.encoding(), LogEncoding::kShiftJis);
    EXPECT_TRUE(readTwice(stream) == want);
    const ChangeRecorder::Change change{encoding, lineEnds(ascii) + 1};
    EXPECT_TRUE(changes.changes.size() == 1 && changes.changes[0] == change);
  }
  // Shift-JIS itself: nothing changes.
  ChangeRecorder changes;
  LogStream stream;
  stream.open(std::make_unique<PipeInput>(ascii + sjis), LogEncoding::kAuto,
              &changes);
  EXPECT_TRUE(readTwice(stream) == want);
  EXPECT_TRUE(changes.changes.empty());
}

// Each "〓" that decoding made is counted once, however often its line is
// read; a "〓" of the log is none of them.
TEST(LogStream, CountsTheGetaMarksDecodingMade) {
  std::string log = encodeLog(kPrompt, LogEncoding::kUtf8);
  std::string bad;
  for (int k = 0; k < 3000; ++k) {
    bad += "line " + std::to_string(k) + " \xe3\x80\x93 \xff\xe3\x81\r\n";
  }
  LogStream stream;
  stream.open(std::make_unique<MemoryInput>(log + bad), LogEncoding::kAuto);
  (void)readTwice(stream);
  stream.seek(0);
  (void)readTwice(stream);
  EXPECT_EQ(stream.getaMarks(), 2u * 3000u);
}
}  // namespace
}  // namespace mebra
