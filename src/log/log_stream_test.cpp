#include "log/log_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "log/line_reader.h"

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

}  // namespace
}  // namespace mebra
