#include "platform/text_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace mebra {
namespace {

constexpr std::size_t kSize = TextWriter::kBufferSize;

// An OutputFile that records each write and fails when told to.
struct FakeFileState {
  std::string stored;
  std::vector<std::size_t> writeSizes;
  bool failWrites = false;
  bool failClose = false;
  int closes = 0;
  // What sizeAtOpen() tells: nothing, or this size.
  bool knowsSize = false;
  std::uint64_t size = 0;
};

class FakeFile final : public OutputFile {
 public:
  explicit FakeFile(FakeFileState& state) : state_(state) {}
  bool write(const char* data, std::size_t size) override {
    // Recorded before the failure check, so a refused write counts as an attempt though it stores
    // nothing.
    state_.writeSizes.push_back(size);
    if (state_.failWrites) return false;
    state_.stored.append(data, size);
    return true;
  }
  bool close() override {
    ++state_.closes;
    return !state_.failClose;
  }
  // Fills in *size even when it returns false, so a writer that ignored the result would be caught
  // by the {false, 100} case below.
  bool sizeAtOpen(std::uint64_t* size) const override {
    *size = state_.size;
    return state_.knowsSize;
  }

 private:
  FakeFileState& state_;
};

class TextWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { writer_.open(std::make_unique<FakeFile>(file_)); }

  // Declared before writer_ and so destroyed after it: a test that leaves writer_ open has it
  // closed by its destructor, which still reaches this state.
  FakeFileState file_;
  TextWriter writer_;
};

// The expected conversion, done a character at a time with no buffer. An LF gets its CR whatever
// stands before it, so "x\r\n" becomes "x\r\r\n".
std::string withCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(TextWriter, StoresEachLfAsCrLf) {
  struct Case {
    const char* name;
    std::vector<std::string_view> pieces;
    std::string_view want;
  };
  // The pieces of a case go to one writer in turn. The case with a NUL gives its lengths (3 bytes
  // in, 4 out), because a view made from the bare literal would end at the NUL.
  const Case kCases[] = {
      {"lines", {"a\nbc\n"}, "a\r\nbc\r\n"},
      {"empty lines", {"\n\n"}, "\r\n\r\n"},
      {"no line end", {"abc"}, "abc"},
      {"nothing", {""}, ""},
      {"CR before LF kept", {"x\r\n"}, "x\r\r\n"},
      {"lone CR kept", {"a\rb"}, "a\rb"},
      {"over several calls", {"a", "\n", "", "b\nc"}, "a\r\nb\r\nc"},
      {"NUL and Shift-JIS bytes",
       {std::string_view("\0\x82\n", 3)},
       std::string_view("\0\x82\r\n", 4)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeFileState state;
    TextWriter writer;
    writer.open(std::make_unique<FakeFile>(state));
    for (std::string_view piece : c.pieces) EXPECT_TRUE(writer.write(piece));
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(state.stored, c.want);
    EXPECT_EQ(state.closes, 1);
  }
}

TEST_F(TextWriterTest, WritesOnlyFullBuffersUntilFlush) {
  EXPECT_TRUE(writer_.write(std::string(kSize - 2, 'x')));
  EXPECT_EQ(file_.writeSizes, std::vector<std::size_t>{});
  // The CR of the LF fills the buffer; the LF starts the next one.
  EXPECT_TRUE(writer_.write("x\n"));
  // One element of value kSize, not kSize elements: braces choose the initializer list.
  EXPECT_EQ(file_.writeSizes, std::vector<std::size_t>{kSize});
  EXPECT_TRUE(writer_.write("y"));
  EXPECT_EQ(file_.writeSizes, std::vector<std::size_t>{kSize});
  EXPECT_TRUE(writer_.flush());
  // The 2 bytes are the LF held over and the "y". The outer parentheses keep the macro from
  // splitting its argument at the comma.
  EXPECT_EQ(file_.writeSizes, (std::vector<std::size_t>{kSize, 2}));
  EXPECT_EQ(file_.stored, std::string(kSize - 1, 'x') + "\r\ny");
  EXPECT_TRUE(writer_.flush());  // nothing left: no empty write
  EXPECT_EQ(file_.writeSizes.size(), 2u);
}

TEST(TextWriter, LongTextInAnyChunkingMatchesTheConversion) {
  // LFs at many offsets, several of them around the buffer's edges.
  std::string text;
  for (std::size_t i = 0; i < 3 * kSize + 123; ++i) {
    // Besides every 37th offset, the last two and first two offsets of each kSize stretch are LFs,
    // which puts four in a row across each such edge.
    const bool lf = i % 37 == 0 || (i % kSize) + 2 >= kSize || i % kSize < 2;
    text += lf ? '\n' : static_cast<char>('a' + i % 26);
  }
  const std::string want = withCrLf(text);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                            kSize - 1, kSize, text.size()}) {
    SCOPED_TRACE(chunk);
    FakeFileState state;
    TextWriter writer;
    writer.open(std::make_unique<FakeFile>(state));
    for (std::size_t at = 0; at < text.size(); at += chunk) {
      ASSERT_TRUE(writer.write(std::string_view(text).substr(at, chunk)));
    }
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(state.stored, want);
    // The last write is left out, as close() sends whatever remains. Writing k + 1 < size() rather
    // than subtracting avoids wrapping round if nothing was written.
    for (std::size_t k = 0; k + 1 < state.writeSizes.size(); ++k) {
      EXPECT_EQ(state.writeSizes[k], kSize);
    }
  }
}

// A line written whole must come out as the text and "\n" written, also
// where it meets the end of the buffer or is longer than the buffer.
TEST(TextWriter, LineEqualsTheTextWithALineEnd) {
  const auto run = [](std::size_t before, const std::string& line, bool whole) {
    FakeFileState state;
    TextWriter writer;
    writer.open(std::make_unique<FakeFile>(state));
    EXPECT_TRUE(writer.write(std::string(before, 'x')));
    EXPECT_TRUE(whole ? writer.writeLine(line) : writer.write(line + "\n"));
    EXPECT_TRUE(writer.write("y"));
    EXPECT_TRUE(writer.close());
    return std::make_pair(state.stored, state.writeSizes);
  };
  // With "a\r" the output is 4 bytes including its CR LF: 4 free bytes hold it exactly, 3 push the
  // LF into the next buffer, and 2 push out both CR and LF.
  for (std::size_t room = 0; room <= 4; ++room) {
    for (const std::string& line :
         {std::string(), std::string("a\r"), std::string(kSize + 3, 'z')}) {
      SCOPED_TRACE(testing::Message() << room << " free, " << line.size());
      EXPECT_EQ(run(kSize - room, line, true), run(kSize - room, line, false));
    }
  }
}

// A line formatted in place, where the buffer has room for the longest one,
// and else written by writeLine(), leaves the file as writeLine() alone.
TEST(TextWriter, LineFormattedInPlaceEqualsWriteLine) {
  constexpr std::size_t kMost = 8;
  const auto run = [](std::size_t before, const std::string& line,
                      bool inPlace) {
    FakeFileState state;
    TextWriter writer;
    writer.open(std::make_unique<FakeFile>(state));
    EXPECT_TRUE(writer.write(std::string(before, 'x')));
    // A null pointer sends the line through writeLine(), either as the reference run or because
    // the buffer lacks room.
    char* room = inPlace ? writer.lineRoom(kMost) : nullptr;
    if (room != nullptr) {
      std::memcpy(room, line.data(), line.size());
      writer.endLine(line.size());
    } else {
      EXPECT_TRUE(writer.writeLine(line));
    }
    EXPECT_TRUE(writer.write("y"));
    EXPECT_TRUE(writer.close());
    return std::make_pair(state.stored, state.writeSizes);
  };
  // Runs from a full buffer past the 10 bytes that a line of kMost characters takes with its CR
  // LF, so both branches of the lambda are met.
  for (std::size_t room = 0; room <= kMost + 3; ++room) {
    for (const std::string& line : {std::string(), std::string("a\r\"b")}) {
      SCOPED_TRACE(testing::Message() << room << " free, " << line.size());
      EXPECT_EQ(run(kSize - room, line, true), run(kSize - room, line, false));
    }
  }
}

// A failed or closed writer refuses every write, an empty one included, and
// offers no room, while an open one offers room up to its last bytes.
TEST_F(TextWriterTest, NoRoomInPlaceOnAFailedOrClosedWriter) {
  EXPECT_NE(writer_.lineRoom(16), nullptr);
  EXPECT_NE(writer_.lineRoom(kSize - 2), nullptr);
  EXPECT_EQ(writer_.lineRoom(kSize - 1), nullptr);
  EXPECT_TRUE(writer_.writeWithoutLineFeed(""));
  file_.failWrites = true;
  EXPECT_FALSE(writer_.write(std::string(kSize + 1, 'x')));
  for (int closed = 0; closed < 2; ++closed) {
    SCOPED_TRACE(closed ? "closed" : "failed");
    EXPECT_EQ(writer_.lineRoom(0), nullptr);
    EXPECT_FALSE(writer_.writeLine(""));
    EXPECT_FALSE(writer_.writeWithoutLineFeed(""));
    EXPECT_FALSE(writer_.write(""));
    if (!closed) {
      EXPECT_FALSE(writer_.close());
    }
  }
}

TEST_F(TextWriterTest, FailureAtFlushIsKeptUntilClose) {
  file_.failWrites = true;
  EXPECT_TRUE(writer_.write("buffered\n"));  // nothing has gone out yet
  EXPECT_FALSE(writer_.flush());
  EXPECT_FALSE(writer_.write("more\n"));
  EXPECT_FALSE(writer_.writeLine("more"));
  EXPECT_FALSE(writer_.flush());
  EXPECT_EQ(file_.writeSizes.size(), 1u);  // not tried again
  // The file would accept writes again, so the false from close() can only be the failure
  // remembered from the flush.
  file_.failWrites = false;
  EXPECT_FALSE(writer_.close());
  EXPECT_FALSE(writer_.isOpen());
  EXPECT_EQ(file_.closes, 1);  // closed all the same
  EXPECT_EQ(file_.stored, "");
}

TEST_F(TextWriterTest, FailureWhenTheBufferFillsIsReportedByThatWrite) {
  file_.failWrites = true;
  EXPECT_FALSE(writer_.write(std::string(kSize + 1, 'x')));
  EXPECT_FALSE(writer_.close());
}

TEST_F(TextWriterTest, FailureOfTheLastFlushIsReportedByClose) {
  EXPECT_TRUE(writer_.write("tail\n"));
  // Set after the write has succeeded into the buffer, which leaves close() as the first call to
  // meet the failure.
  file_.failWrites = true;
  EXPECT_FALSE(writer_.close());
  EXPECT_EQ(file_.closes, 1);
}

TEST_F(TextWriterTest, FailureOfCloseItselfIsReported) {
  file_.failClose = true;
  EXPECT_TRUE(writer_.write("x\n"));
  EXPECT_FALSE(writer_.close());
  // The bytes went out before the file's own close failed; the writer counts as closed even so.
  EXPECT_EQ(file_.stored, "x\r\n");
  EXPECT_FALSE(writer_.isOpen());
}

TEST_F(TextWriterTest, ReopenedWriterStartsWithoutTheOldFailure) {
  file_.failWrites = true;
  // Four bytes stay in the buffer, so the failure first shows in close(), which reports it once:
  // closing again succeeds.
  EXPECT_TRUE(writer_.write("lost"));
  EXPECT_FALSE(writer_.close());
  EXPECT_TRUE(writer_.close());  // closing a closed writer
  EXPECT_TRUE(writer_.flush());
  EXPECT_FALSE(writer_.write("x"));

  FakeFileState next;
  writer_.open(std::make_unique<FakeFile>(next));
  EXPECT_TRUE(writer_.write("ok\n"));
  // Needed before `next` goes out of scope: writer_ belongs to the fixture and lives longer, and
  // its destructor would otherwise write to a dead state.
  EXPECT_TRUE(writer_.close());
  EXPECT_EQ(next.stored, "ok\r\n");
}

TEST(TextWriter, DestroyedOpenWriterKeepsItsBytes) {
  FakeFileState state;
  {
    TextWriter writer;
    writer.open(std::make_unique<FakeFile>(state));
    EXPECT_TRUE(writer.write("a\n"));
  }
  EXPECT_EQ(state.stored, "a\r\n");
  EXPECT_EQ(state.closes, 1);
}

// A file that tells its size gets full buffers only up to its page
// boundaries, the rest following in the next write; one that does not gets
// whole buffers. Every byte arrives once, in order, and a flush writes all.
TEST(TextWriter, FullBuffersEndAtTheFilesPageBoundaries) {
  struct Case {
    bool knowsSize;
    std::uint64_t size;
  };
  // Sizes on a page boundary, just before one and well inside a page, and one file that gives a
  // size but says it is not known.
  const Case cases[] = {{true, 0},    {true, 100},     {true, 4095},
                        {true, 4096}, {true, 1000000}, {false, 100}};
  std::string text;
  for (int k = 0; text.size() < 5 * kSize; ++k)
    text += "line " + std::to_string(k) + " of some length\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.knowsSize << " " << c.size);
    FakeFileState file;
    file.knowsSize = c.knowsSize;
    file.size = c.size;
    TextWriter writer;
    writer.open(std::make_unique<FakeFile>(file));
    for (std::size_t at = 0; at < text.size(); at += 1000)
      ASSERT_TRUE(writer.write(std::string_view(text).substr(at, 1000)));
    ASSERT_TRUE(writer.flush());
    ASSERT_TRUE(writer.write("tail\n"));
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(file.stored, withCrLf(text + "tail\n"));
    ASSERT_GE(file.writeSizes.size(), 6u);
    // The file position after each write, counted from the size at open. From 100, the first write
    // must be 3996 bytes plus whole pages, since 100 + 3996 = 4096.
    std::uint64_t end = c.size;
    // The last two writes are the flush and the close.
    for (std::size_t k = 0; k + 2 < file.writeSizes.size(); ++k) {
      end += file.writeSizes[k];
      if (c.knowsSize) {
        EXPECT_EQ(end % 4096, 0u) << k;
        // Less than one page may be held back for the next write, or the buffer would be going out
        // too early.
        EXPECT_GT(file.writeSizes[k], kSize - 4096) << k;
      } else {
        EXPECT_EQ(file.writeSizes[k], kSize) << k;
      }
    }
  }
}

}  // namespace
}  // namespace mebra
