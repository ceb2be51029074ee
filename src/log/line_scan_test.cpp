// Tests of the one-pass line scan: the fast copying scan must find what the
// byte-at-a-time scan finds, store the line's text and nothing beyond the
// bytes it may look at.
#include "log/line_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace mebra {
namespace {

constexpr std::size_t kMaxBytes = kFullTake;
constexpr char kGuard = '#';

std::string describe(const LineScan& s) {
  return "size " + std::to_string(s.size) + " end " + std::to_string(s.end) +
         (s.endsAtCr ? " CR" : "") + (s.equals ? " =" : "");
}

// Runs both scans over the first `take` bytes of `bytes` and checks that
// they agree, that the text was stored, and that nothing else was written.
void expectSameScan(const std::string& bytes, std::size_t take) {
  ASSERT_LE(take, bytes.size());
  LineScan want{};
  const bool wantFound = scanLineBytewise(bytes.data(), take, kMaxBytes, &want);
  char text[kMaxBytes + 16];
  std::memset(text, kGuard, sizeof text);
  LineScan got{};
  const bool found = copyLine(bytes.data(), take, kMaxBytes, text, &got);
  ASSERT_EQ(found, wantFound);
  if (!found) {
    // Nothing is stored for a line that is not there whole.
    for (char c : text) ASSERT_EQ(c, kGuard);
    return;
  }
  ASSERT_EQ(describe(got), describe(want));
  EXPECT_EQ(std::string(text, got.end), bytes.substr(0, got.end));
  for (std::size_t k = take; k < sizeof text; ++k) ASSERT_EQ(text[k], kGuard);
}

// The bytes that steer a scan, at the places where a sixteen-byte step
// begins or ends, and in the last bytes that take an overlapping load.
TEST(LineScan, FastScanFindsWhatTheBytewiseScanFinds) {
  struct Case {
    const char* name;
    std::string line;
  };
  const std::string a40(40, 'a');
  const Case kCases[] = {
      {"CR LF", "listing line\r\n"},
      {"LF alone", "listing line\n"},
      {"CR as byte 16, LF as byte 17", std::string(15, 'a') + "\r\n"},
      {"CR as byte 32, LF in the next step", std::string(31, 'a') + "\r\n"},
      {"LF as byte 33", std::string(32, 'a') + "\n"},
      {"CR as byte 64 of a full line", std::string(63, 'a') + "\r\nxx"},
      {"CR as byte 80, its LF behind the take", std::string(79, 'a') + "\r\n"},
      {"80 bytes without a stop", std::string(90, 'b')},
      {"= in the first step only", "a=" + std::string(60, 'c') + "\r\n"},
      {"= right before the CR", a40 + "=\r\n"},
      {"= right after the CR", a40 + "\r=x\n"},
      {"= after a NUL", a40 + std::string("\0=\r\n", 4)},
      {"NUL before the CR", a40 + std::string("\0x\r\n", 4)},
      {"bare CR, the LF far behind", "ab\r" + std::string(50, 'd') + "\n"},
      {"bare CR, no LF in the take", "ab\r" + std::string(90, 'd')},
      {"tab and other low bytes are text",
       "\t\x01\x0b\x0c" + a40 + "\x08=\r\n"},
      {"0x1A and Shift-JIS bytes are text",
       "\x1a\x82\xa0\x8d\x0e" + a40 + "\r\n"},
      {"= in the overlapping last bytes",
       std::string(70, 'e') + "=" + std::string(9, 'f')},
      {"NUL as the first byte", std::string("\0abc\r\n", 6) + a40},
      {"LF as the first byte", "\n" + a40},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // As a full take (the fast way) and cut shorter, as near the end of the
    // stream's buffer; what lies past the take must not count.
    std::string bytes = c.line + std::string(100, 'z');
    expectSameScan(bytes, kMaxBytes);
    for (std::size_t take : {0u, 1u, 15u, 16u, 17u, 33u, 79u}) {
      SCOPED_TRACE(take);
      expectSameScan(bytes, take);
    }
  }
}

TEST(LineScan, FastScanAgreesOnRandomLines) {
  // Few distinct bytes, so that stops, "=" and low bytes meet often.
  const char kAlphabet[] = {'a',  'a',  'a',  'a',    '=',    '\r',
                            '\n', '\0', '\t', '\x0d', '\x82', '\x1a'};
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 1);
  std::uniform_int_distribution<std::size_t> plainRun(0, 90);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(plainRun(random), 'p');
    while (bytes.size() < kMaxBytes + 16) {
      bytes += kAlphabet[pick(random)];
      if (random() % 4 == 0) bytes += std::string(plainRun(random) / 4, 'q');
    }
    SCOPED_TRACE(round);
    expectSameScan(bytes, kMaxBytes);
    expectSameScan(bytes, random() % kMaxBytes);
    if (HasFatalFailure()) return;
  }
}

// The sixteen-byte search for one of three bytes agrees with its bytewise
// twin wherever the bytes it may look at behind the line are none of them.
TEST(LineScan, ByteSearchAgreesWithTheBytewiseOne) {
  std::uint32_t x = 7;
  const char kBytes[] = {'\x1b', '\xe7', '\xc8', 'a', '\x82', '='};
  for (int round = 0; round < 20000; ++round) {
    char line[96 + 16] = {};
    x = x * 1103515245 + 12345;
    const std::size_t size = x >> 16 & 0x5F;
    for (std::size_t k = 0; k < size; ++k) {
      x = x * 1103515245 + 12345;
      // Mostly bytes that are none of the three, so that both answers come.
      line[k] = (x >> 24) < 4 ? kBytes[x >> 8 & 3] : kBytes[3 + (x >> 8) % 3];
    }
    ASSERT_EQ(hasAnyOfBytes(line, size, '\x1b', '\xe7', '\xc8'),
              hasAnyOfBytesBytewise(line, size, '\x1b', '\xe7', '\xc8'))
        << round;
  }
}

}  // namespace
}  // namespace mebra
