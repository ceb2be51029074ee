/*
 * Checks how ConsoleBuffer converts, orders and splits output by recording what it hands to its
 * sink. The tests write Shift-JIS or raw bytes, flush, and compare the joined bytes with the
 * expected UTF-8. The second test also looks at the separate writes, since the joined bytes can't
 * show where one ended.
 */
#include "platform/console_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sjis/utf8.h"

namespace mebra {
namespace {

// Keeps each write the buffer hands out, with its stream.
class Recorder final : public ConsoleBuffer::Sink {
 public:
  void write(ConsoleStream stream, const char* data,
             std::size_t size) override {
    // Copied, because `data` points into the stream's own buffer, which later writes fill again.
    writes.push_back({stream, std::string(data, size)});
    screen.append(data, size);
  }
  struct Write {
    ConsoleStream stream;
    std::string bytes;
  };
  std::vector<Write> writes;
  std::string screen;
};

TEST(ConsoleBuffer, ConvertsEachWriteOnItsOwn) {
  struct Case {
    const char* name;
    std::string_view sjis;
    std::string_view want;
  };
  // The case with a NUL gives its length, 6, since a view made from a plain literal would end at
  // the NUL.
  const Case kCases[] = {
      {"kanji and kana", "\x8a\xbf\x83J", "漢カ"},
      {"half-width", "\xb1", "ｱ"},
      {"NUL and control bytes pass", std::string_view("a\0\x1b[0m", 6),
       std::string_view("a\0\x1b[0m", 6)},
      {"cut first byte before the colour reset", "\x82\x1b[0m",
       "\xef\xbf\xbd\x1b[0m"},
      {"first byte at the end", "A\x82", "A\xef\xbf\xbd"},
      {"pair that is no character", "\x85\x40", "\xef\xbf\xbd@"},
      {"bytes that start no character", "\x80\xa0\xfd",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder sink;
    ConsoleBuffer buffer(sink);
    buffer.setConverts(ConsoleStream::kOut, true);
    buffer.writeSjis(ConsoleStream::kOut, c.sjis);
    buffer.flush();
    EXPECT_EQ(sink.screen, c.want);
  }
  // "あ" split between two writes is two cut characters.
  Recorder sink;
  ConsoleBuffer buffer(sink);
  buffer.setConverts(ConsoleStream::kOut, true);
  buffer.writeSjis(ConsoleStream::kOut, "\x82");
  buffer.writeSjis(ConsoleStream::kOut, "\xa0");
  buffer.writeBytes(ConsoleStream::kOut, "\x82\xa0");  // as it is
  buffer.flush();
  EXPECT_EQ(sink.screen, "\xef\xbf\xbd\xef\xbf\xbd\x82\xa0");
}

// Standard output waits in the buffer; the error stream goes out at once,
// after it. Long text goes out in whole characters.
TEST(ConsoleBuffer, ErrorStreamComesAfterStandardOutputInWholeCharacters) {
  Recorder sink;
  ConsoleBuffer buffer(sink);
  buffer.setConverts(ConsoleStream::kOut, true);
  buffer.writeSjis(ConsoleStream::kOut, "1");
  EXPECT_EQ(sink.screen, "");
  buffer.writeSjis(ConsoleStream::kErr, "2");
  EXPECT_EQ(sink.screen, "12");
  std::string sjis;
  std::string utf8;
  for (int i = 0; i < 5000; ++i) {
    // The literal is split because "a" is a hex digit and would otherwise join the escape \x65.
    sjis +=
        "\x83\x65"
        "a";  // テa
    utf8 += "テa";
  }
  buffer.writeSjis(ConsoleStream::kOut, sjis);
  buffer.flush();
  EXPECT_EQ(sink.screen, "12" + utf8);
  // The 20000 bytes of UTF-8 leave as 8191, 8192 and 3617, since a piece ends once fewer than 3
  // bytes are free; with "1" and "2" that makes 5 writes.
  ASSERT_GT(sink.writes.size(), 3u);
  for (const Recorder::Write& w : sink.writes) {
    const auto* p = reinterpret_cast<const unsigned char*>(w.bytes.data());
    const auto* const end = p + w.bytes.size();
    // Decoding restarts at each write, so a character cut between two would give U+FFFD, which the
    // text itself never holds.
    while (p < end) {
      const Utf8Char c = decodeUtf8(p, end);
      ASSERT_NE(c.codePoint, kReplacementCharacter);
      p += c.size;
    }
  }
  EXPECT_EQ(sink.writes[1].stream, ConsoleStream::kErr);
}

}  // namespace
}  // namespace mebra
