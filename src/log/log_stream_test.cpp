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

}  // namespace
}  // namespace mebra
