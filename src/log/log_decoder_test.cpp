#include "log/log_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace mebra {
namespace {

constexpr const char* kGeta = "\x81\xac";  // "〓"
// The IBM extension kanji that EUC-JP keeps in JIS X 0212, and JIS X 0213's
// cells that JIS X 0208 leaves empty, come back on every host.
const std::string kIbmExtensionInJisX0212 = "\xfa@";  // "ⅰ"
const std::string kJisX0213Symbols =
    "\x81|\x81`\x81"
    "a";                                              // "－～∥"
const std::string kJisX0213Plane2Kanji = "\xfa\xda";  // "暙"

// Decodes `in` in two pieces, the first `split` bytes not yet ending the
// input, and with an output buffer of `room` bytes at a time.
std::string decodeAll(LogEncoding encoding, const std::string& in,
                      std::size_t split, std::size_t room = 4096) {
  LogDecoder decoder;
  decoder.start(encoding);
  std::string out;
  std::string pending = in.substr(0, split);
  std::size_t next = split;
  for (;;) {
    // True from the first round when `split` is the whole length; otherwise only once the second
    // piece has been added.
    const bool ends = next == in.size();
    char buffer[4096];
    std::size_t used = 0;
    const std::size_t n =
        decoder.decode(reinterpret_cast<const unsigned char*>(pending.data()),
                       pending.size(), ends, buffer, room, &used);
    out.append(buffer, n);
    pending.erase(0, used);
    // Both counts are needed: an escape sequence takes bytes and writes none, which is still
    // progress. With no progress the decoder wants more input, or, once `ends` was true, it is
    // done.
    if (n == 0 && used == 0) {
      if (ends) break;
      pending += in.substr(next);
      next = in.size();
    }
  }
  // With the end announced, even a cut character must have been taken, so nothing may remain.
  EXPECT_EQ(pending, "");
  return out;
}

// The byte strings are std::string so that they can hold a NUL; the case with one gives its
// length, as a plain literal would stop there.
struct Case {
  const char* name;
  LogEncoding encoding;
  std::string in;
  std::string want;  // Shift-JIS
};

// "〓" made of what has no code page 932 form is counted; "〓" itself and
// every other character are not.
TEST(LogDecoder, CountsTheGetaMarksItMakes) {
  using E = LogEncoding;
  const struct {
    const char* name;
    LogEncoding encoding;
    std::string in;
    std::uint64_t want;
  } kCases[] = {
      {"UTF-8", E::kUtf8,
       "\xe3\x80\x93\xff\xc3\xa9\xef\xbb\xbf"
       "a",
       2},
      {"EUC-JP", E::kEucJp, "\xa2\xae\x80\x8f\xb0\xa1\xa4\xa2", 2},
      {"ISO-2022-JP", E::kIso2022Jp,
       "\x1b$B\"."
       "A\x1b$A!~\x1b$(C!k\x1b(B\xb1\x1bNa",
       3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LogDecoder decoder;
    decoder.start(c.encoding);
    char out[64];
    std::size_t used = 0;
    (void)decoder.decode(reinterpret_cast<const unsigned char*>(c.in.data()),
                         c.in.size(), true, out, sizeof out, &used);
    EXPECT_EQ(used, c.in.size());
    EXPECT_EQ(decoder.getaMarks(), c.want);
  }
}

TEST(LogDecoder, GivesTheShiftJisBytesWhereverTheInputIsCut) {
  using E = LogEncoding;
  const Case kCases[] = {
      // "アイ漢字", "～－∥￢", "①ⅰ"
      {"UTF-8 kana and kanji", E::kUtf8,
       "\xe3\x82\xa2\xe3\x82\xa4\xe6\xbc\xa2\xe5\xad\x97",
       "\x83"
       "A\x83"
       "C\x8a\xbf\x8e\x9a"},
      {"UTF-8 symbols that differ between mappings", E::kUtf8,
       "\xef\xbd\x9e\xe3\x80\x9c\xef\xbc\x8d\xe2\x88\xa5\xef\xbf\xa2",
       "\x81\x60\x81\x60\x81|\x81"
       "a\x81\xca"},
      {"UTF-8 NEC and IBM extensions", E::kUtf8, "\xe2\x91\xa0\xe2\x85\xb0",
       "\x87@\xfa@"},
      {"UTF-8 half-width kana", E::kUtf8, "\xef\xbd\xb1\xef\xbe\x9f",
       "\xb1\xdf"},
      {"UTF-8 control bytes pass", E::kUtf8, std::string("a\r\n\x1a\0b", 6),
       std::string("a\r\n\x1a\0b", 6)},
      {"UTF-8 character without a Shift-JIS form", E::kUtf8,
       "x\xc3\xa9y\xf0\x9f\x98\x80z",
       std::string("x") + kGeta + "y" + kGeta + "z"},
      {"UTF-8 bad bytes", E::kUtf8,
       "a\xff\x80\xc0\x80"
       "b",
       std::string("a") + kGeta + kGeta + kGeta + kGeta + "b"},
      {"UTF-8 sequence broken off", E::kUtf8,
       "a\xe3\x82"
       "b\xe3",
       std::string("a") + kGeta + "b" + kGeta},
      {"UTF-8 surrogate", E::kUtf8, "\xed\xa0\x80",
       std::string(kGeta) + kGeta + kGeta},
      // "アイ", "ｱ", "①", "ⅰ" (IBM extension in the JIS X 0212 plane)
      {"EUC-JP kana, half-width kana and extensions", E::kEucJp,
       "\xa5\xa2\xa5\xa4\x8e\xb1\xad\xa1\x8f\xf3\xf3",
       "\x83"
       "A\x83"
       "C\xb1\x87@" +
           kIbmExtensionInJisX0212},
      {"EUC-JP symbols", E::kEucJp, "\xa1\xc1\xa1\xdd\xa1\xc2\xa2\xcc",
       "\x81\x60\x81|\x81"
       "a\x81\xca"},
      {"EUC-JP bad bytes", E::kEucJp,
       "a\x80\xa5"
       "b\x8e"
       "c\xff",
       std::string("a") + kGeta + kGeta + "b" + kGeta + "c" + kGeta},
      {"EUC-JP cut inside its last character", E::kEucJp, "\xa5\xa2\xa5",
       std::string("\x83"
                   "A") +
           kGeta},
      {"EUC-JP JIS X 0212 without a Shift-JIS form", E::kEucJp, "\x8f\xb0\xa1",
       kGeta},
      {"ISO-2022-JP sets and kana", E::kIso2022Jp,
       "a\x1b$B%\"%$\x1b(Bb\x1b(I1\x1b(Jc\x0e"
       "2\x0f"
       "d",
       "a\x83"
       "A\x83"
       "Cb\xb1"
       "c\xb2"
       "d"},
      {"ISO-2022-JP line ends inside a two-byte set", E::kIso2022Jp,
       "\x1b$B%\"\r\n%$\x1b(B",
       "\x83"
       "A\r\n\x83"
       "C"},
      {"ISO-2022-JP colour sequence passes", E::kIso2022Jp, "\x1b[33mx\x1b[0m",
       "\x1b[33mx\x1b[0m"},
      {"ISO-2022-JP pair cut by the end", E::kIso2022Jp, "\x1b$B%\"%",
       std::string("\x83"
                   "A") +
           kGeta},
      // "亜唖娃" in the 1978 set and the four-byte designations.
      {"ISO-2022-JP 1978 set and long designations", E::kIso2022Jp,
       "\x1b$@0!\x1b$(B0\"\x1b$(@0#\x1b(B", "\x88\x9f\x88\xa0\x88\xa1"},
      // "－～∥￢①―ⅰ" as iconv's ISO-2022-JP-2 writes them.
      {"ISO-2022-JP-2 GB 2312 and KS C 5601", E::kIso2022Jp,
       "\x1b$A#-!+!N\x1b$(C!~(g!*%!\x1b(B",
       "\x81|\x81`\x81"
       "a\x81\xca\x87@\x81\\\xfa@"},
      // "α×": ISO 8859-7 and -1 upper halves, one character per ESC N.
      {"ISO-2022-JP-2 single shifts", E::kIso2022Jp,
       "\x1b.F\x1bNa\x1b.A\x1bNWx\x1bN", "\x83\xbf\x81~x" + std::string(kGeta)},
      // "－～∥亜" in JIS X 0213 plane 1 (as iconv's ISO-2022-JP-3 writes
      // them), "暙" in plane 2.
      {"ISO-2022-JP-3 planes 1 and 2", E::kIso2022Jp,
       "\x1b$(O\"1\"2\"T\x1b$(Q0!\x1b$(P.-\x1b(B",
       kJisX0213Symbols + "\x88\x9f" + kJisX0213Plane2Kanji},
      {"ISO-2022-JP eight-bit byte", E::kIso2022Jp,
       "a\xb1"
       "b",
       std::string("a") + kGeta + "b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (std::size_t split = 0; split <= c.in.size(); ++split) {
      SCOPED_TRACE(split);
      EXPECT_EQ(decodeAll(c.encoding, c.in, split), c.want);
    }
    // Output room of two bytes at a time: whole characters only.
    EXPECT_EQ(decodeAll(c.encoding, c.in, c.in.size(), 2), c.want);
  }
}

}  // namespace
}  // namespace mebra
