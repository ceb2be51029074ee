/*
 * Checks how a log's encoding is told from raw bytes, at two scales: a log's first bytes and one
 * line of it. Each test is a table of named cases run through one loop. Texts are written once as
 * Shift-JIS bytes and passed through in() for the other encodings, so a case differs from its
 * neighbour only in encoding, prompt or damage. Shift-JIS doubles as the fallback result, so the
 * first test alone cannot tell a found marker from a guess; the second test compares the decided
 * flag for that.
 */
#include "log/log_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testing/log_encoder.h"
#include "testing/run_fixture.h"

namespace mebra {
namespace {

// "ようこそ" and "あいうえお" in Shift-JIS.
const std::string kWelcome = "\x82\xe6\x82\xa4\x82\xb1\x82\xbb";
const std::string kVowels = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8";
// "ｱｲｳ" in Shift-JIS.
const std::string kHalfWidthKana = "\xb1\xb2\xb3";

// Appends whole lines of 30 bytes until the size is reached, so the result may be longer than
// asked: 1024 gives 35 lines, 1050 bytes, while 3000 gives exactly 100 lines.
std::string asciiLines(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += "Welcome to the network, line\r\n";
  return text;
}

// The seed is fixed, so each run tests the same bytes and a failure can be repeated.
std::string garbage(std::size_t bytes) {
  std::string text;
  std::uint32_t x = 12345;
  for (std::size_t k = 0; k < bytes; ++k) {
    // Unsigned arithmetic wraps modulo 2^32, which is well defined; a signed type would overflow
    // here. The first step gives 3554416254, whose top byte is 0xD3.
    x = x * 1103515245 + 12345;
    // The top byte is taken because the low bits of such a generator repeat after very short
    // periods.
    text += static_cast<char>(x >> 24);
  }
  return text;
}

// The text must be Shift-JIS bytes whatever the target; half-width kana and kanji are passed in
// that form too.
std::string in(LogEncoding encoding, const std::string& sjis) {
  return encodeLog(sjis, encoding);
}

TEST(LogEncoding, DecidedFromTheFirstBytes) {
  using E = LogEncoding;
  const std::string prompt = promptLine("m");
  // "ﾃｱ" (0xC3 0xB1) is also valid UTF-8 ("ñ").
  const std::string looksLikeUtf8 = "Hello \xc3\xb1\xc3\xb1 there\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    // False makes a character cut at the end count as the edge of what was read, not as a fault.
    bool whole;
    LogEncoding want;
  };
  // The damaged cases rest on the rule of at least four characters to a fault. The UTF-8 text with
  // one 0xFF has 13 characters against 1 fault, and the EUC-JP text with a lone last byte has 9
  // against 1. The cut UTF-8 case keeps 10 of 12 bytes: three whole characters and one byte of the
  // fourth, which is no fault as whole is false.
  const Case kCases[] = {
      {"empty log", "", true, E::kShiftJis},
      {"ASCII only", "ATZ\r\nOK\r\n", true, E::kShiftJis},
      {"Shift-JIS prompt", kWelcome + "\r\n" + prompt, true, E::kShiftJis},
      {"UTF-8 prompt", in(E::kUtf8, kWelcome + "\r\n" + prompt), true,
       E::kUtf8},
      {"UTF-8 whose only Japanese is the marker",
       in(E::kUtf8, asciiLines(3000) + prompt), true, E::kUtf8},
      {"byte-order mark alone",
       "\xef\xbb\xbf"
       "ATZ\r\n",
       true, E::kUtf8},
      {"EUC-JP prompt", in(E::kEucJp, kWelcome + prompt), true, E::kEucJp},
      {"ISO-2022-JP prompt", in(E::kIso2022Jp, kWelcome + prompt), true,
       E::kIso2022Jp},
      {"Shift-JIS prompt before a UTF-8 one", prompt + in(E::kUtf8, prompt),
       true, E::kShiftJis},
      {"UTF-8 text, no prompt", in(E::kUtf8, kWelcome + kVowels), true,
       E::kUtf8},
      {"UTF-8 text with a few bad bytes",
       in(E::kUtf8, kWelcome + kVowels) + "\xff" + in(E::kUtf8, kWelcome), true,
       E::kUtf8},
      {"UTF-8 cut inside a character at the end of what was looked at",
       in(E::kUtf8, kWelcome).substr(0, 10), false, E::kUtf8},
      {"EUC-JP text, no prompt", in(E::kEucJp, kWelcome + kVowels), true,
       E::kEucJp},
      {"EUC-JP half-width kana (SS2) and kanji",
       in(E::kEucJp, kHalfWidthKana + "\x8a\xbf\x8e\x9a"), true, E::kEucJp},
      {"EUC-JP half-width kana only (SS2)", in(E::kEucJp, kHalfWidthKana + "x"),
       true, E::kEucJp},
      {"EUC-JP cut inside its last character",
       in(E::kEucJp, kWelcome + kVowels) + "\xa4", true, E::kEucJp},
      {"ISO-2022-JP escapes, no prompt",
       in(E::kIso2022Jp, "Hello " + kWelcome + "\r\n"), true, E::kIso2022Jp},
      {"Shift-JIS text, no prompt", kWelcome + kVowels + kHalfWidthKana, true,
       E::kShiftJis},
      {"Shift-JIS valid as UTF-8 in its first KiB, prompt later",
       asciiLines(1024) + looksLikeUtf8 + kWelcome + prompt, true,
       E::kShiftJis},
      {"Shift-JIS valid as UTF-8 in its first KiB, no prompt",
       asciiLines(1024) + looksLikeUtf8 + kWelcome + kVowels, true,
       E::kShiftJis},
      {"binary garbage", garbage(4096), true, E::kShiftJis},
      // The bytes of the ISO-2022-JP marker are ASCII text unless an escape
      // sequence opened a two-byte run for them.
      {"ISO-2022-JP marker bytes as ASCII, Shift-JIS prompt later",
       "HV9f$^$?$O%3%^%s%I\r\n" + kWelcome + prompt, true, E::kShiftJis},
      {"ISO-2022-JP marker bytes behind a run's end",
       "\x1b$B$\"\x1b(BHV9f$^$?$O%3%^%s%I=1\r\n" + prompt, true, E::kShiftJis},
      {"ISO-2022-JP marker bytes at a run's odd byte",
       "\x1b$BxHV9f$^$?$O%3%^%s%I\x1b(B=1\r\n" + prompt, true, E::kShiftJis},
      {"ISO-2022-JP marker in a run, after a Shift-JIS-looking ASCII one",
       "HV9f$^$?$O%3%^%s%I\r\n" + in(E::kIso2022Jp, kWelcome + prompt), true,
       E::kIso2022Jp},
      {"a stray escape sequence in ASCII",
       asciiLines(3000) + "\x1b$B" + asciiLines(3000), true, E::kShiftJis},
      {"a stray escape sequence, then Shift-JIS text",
       "\x1b$B" + asciiLines(100) + kWelcome + kVowels, true, E::kShiftJis},
  };
  for (const Case& c : kCases) {
    // The cases share one expectation, so only this name tells which of them failed.
    SCOPED_TRACE(c.name);
    // The size is passed along because the garbage may hold zero bytes.
    EXPECT_EQ(detectLogEncoding(c.bytes.data(), c.bytes.size(), c.whole),
              c.want);
  }
}

// Shift-JIS taken for want of anything else is not decided: the reader
// keeps looking at the bytes that follow.
TEST(LogEncoding, TellsWhetherTheFirstBytesDecided) {
  using E = LogEncoding;
  const std::string prompt = promptLine("m");
  struct Case {
    const char* name;
    std::string bytes;
    EncodingGuess want;
  };
  // The byte patterns can answer UTF-8, EUC-JP or ISO-2022-JP but not Shift-JIS, so only the
  // marker gives Shift-JIS with decided true; nine clean kana without a prompt stay undecided.
  const Case kCases[] = {
      {"ASCII only", asciiLines(500), {E::kShiftJis, false}},
      {"a stray escape sequence",
       "\x1b$B" + asciiLines(500),
       {E::kShiftJis, false}},
      {"Shift-JIS prompt", prompt, {E::kShiftJis, true}},
      {"Shift-JIS text, no prompt", kWelcome + kVowels, {E::kShiftJis, false}},
      {"UTF-8 text", in(E::kUtf8, kWelcome), {E::kUtf8, true}},
      {"ISO-2022-JP prompt", in(E::kIso2022Jp, prompt), {E::kIso2022Jp, true}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const EncodingGuess got =
        guessLogEncoding(c.bytes.data(), c.bytes.size(), true);
    // The fields are compared one by one, as EncodingGuess defines no equality operator.
    EXPECT_EQ(got.encoding, c.want.encoding);
    EXPECT_EQ(got.decided, c.want.decided);
  }
}

// One line, as the reader looks at each while it follows a log's encoding.
TEST(LogEncoding, LineShowsItsEncoding) {
  using E = LogEncoding;
  const std::string prompt = promptLine("m");
  struct Case {
    const char* name;
    std::string line;
    LogEncoding markerOnly;  // bytesToo false
    LogEncoding withBytes;   // bytesToo true
  };
  // A single line is judged more strictly than a log's start: one 0xFF rules out UTF-8 here. The
  // bytes 0xC3 0xB1 are well-formed UTF-8, but lie outside the Japanese ranges; as EUC-JP they are
  // two characters with neither kana nor a Shift-JIS fault, so nothing is shown.
  const Case kCases[] = {
      {"Shift-JIS prompt", prompt, E::kShiftJis, E::kShiftJis},
      {"UTF-8 prompt", in(E::kUtf8, prompt), E::kUtf8, E::kUtf8},
      {"ISO-2022-JP prompt", in(E::kIso2022Jp, prompt), E::kIso2022Jp,
       E::kIso2022Jp},
      {"byte-order mark",
       "\xef\xbb\xbf"
       "ATZ\r\n",
       E::kUtf8, E::kUtf8},
      {"Shift-JIS text", kWelcome + kVowels + "\r\n", E::kAuto, E::kAuto},
      {"Shift-JIS half-width kana that are UTF-8", "\xc3\xb1\xc3\xb1\r\n",
       E::kAuto, E::kAuto},
      {"UTF-8 text", in(E::kUtf8, kWelcome + "\r\n"), E::kAuto, E::kUtf8},
      {"UTF-8 text with a bad byte", in(E::kUtf8, kWelcome) + "\xff\r\n",
       E::kAuto, E::kAuto},
      {"EUC-JP text", in(E::kEucJp, kWelcome + "\r\n"), E::kAuto, E::kEucJp},
      {"ISO-2022-JP text", in(E::kIso2022Jp, kWelcome + "\r\n"), E::kAuto,
       E::kIso2022Jp},
      {"a stray escape sequence", "\x1b$Bthe end\r\n", E::kAuto, E::kAuto},
      {"the marker's ISO-2022-JP bytes as ASCII", "HV9f$^$?$O%3%^%s%I=1\r\n",
       E::kAuto, E::kAuto},
      {"ASCII", "CONNECT 9600\r\n", E::kAuto, E::kAuto},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // With bytesToo false only a marker or byte-order mark counts, so plain text gives kAuto in
    // any encoding.
    EXPECT_EQ(encodingOfLine(c.line.data(), c.line.size(), false),
              c.markerOnly);
    EXPECT_EQ(encodingOfLine(c.line.data(), c.line.size(), true), c.withBytes);
  }
}

// Shift-JIS text in a log read in another encoding: several kana or kanji
// and as many faults there; a damaged line of that encoding is none.
TEST(LogEncoding, LineShowsShiftJisTextInAnotherEncoding) {
  using E = LogEncoding;
  // Nine hiragana, well above the three that lineShowsShiftJis asks for.
  const std::string sjis = kWelcome + kVowels + "\r\n";
  const std::string utf8 = in(E::kUtf8, kVowels + kVowels);
  struct Case {
    const char* name;
    std::string line;
    LogEncoding current;
    bool want;
  };
  // In ISO-2022-JP each byte from 0x80 up is a fault, 18 in this text. The cut UTF-8 line is
  // turned down at its first character, which is whole, before faults are counted. Two kana fall
  // short of three, and 0xFF ends the walk at once because Shift-JIS has no such byte.
  const Case kCases[] = {
      {"Shift-JIS in UTF-8", sjis, E::kUtf8, true},
      {"Shift-JIS in EUC-JP", sjis, E::kEucJp, true},
      {"Shift-JIS in ISO-2022-JP", sjis, E::kIso2022Jp, true},
      {"two kana only", "\x82\xa0\x82\xa2\r\n", E::kUtf8, false},
      {"UTF-8 cut at its end", utf8.substr(0, utf8.size() - 1) + "\r\n",
       E::kUtf8, false},
      {"UTF-8", utf8 + "\r\n", E::kUtf8, false},
      {"a byte that is no Shift-JIS", sjis + "\xff", E::kUtf8, false},
      {"ASCII", "CONNECT 9600\r\n", E::kUtf8, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lineShowsShiftJis(c.line.data(), c.line.size(), c.current),
              c.want);
  }
}

}  // namespace
}  // namespace mebra
