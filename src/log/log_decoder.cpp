#include "log/log_decoder.h"

namespace mebra {
namespace {

// ISO-2022-JP shift states: the set that bytes 0x21-0x7E stand for (the
// low four bits of the state), and the set that a single shift (ESC N)
// takes one character from (the two bits above them).
enum JisState : std::uint8_t {
  kAscii = 0,  // ASCII or JIS X 0201 Roman
  kKana,       // JIS X 0201 half-width katakana
  kJisX0208,   // the two-byte sets from here on (the 1978 set alike)
  kJisX0212,
  kJisX0213Plane1,
  kJisX0213Plane2,
  kGb2312,
  kKsc5601,
};
enum SingleShiftSet : std::uint8_t { kNoSet = 0, kLatin1, kGreek };
constexpr std::uint8_t kSetBits = 0x0F;
constexpr int kSingleShiftShift = 4;
// Escape table entries that are no set of bytes 0x21-0x7E.
constexpr int kAnnouncer = -1;
constexpr int kSingleShift = -2;
constexpr int kLatin1Upper = -3;
constexpr int kGreekUpper = -4;

constexpr char32_t kByteOrderMark = 0xFEFF;
// "〓" in JIS X 0208: row 2, cell 14.
constexpr std::size_t kGetaMarkCell = 1 * 94 + 13;

// Writes the high byte first, so 0x8341 goes out as 0x83 0x41. There is no bounds check here: the
// loops make sure that two bytes are free before they call it.
char* put(char* out, Cp932Code code) {
  if (code < 0x100) {
    *out++ = static_cast<char>(code);
  } else {
    *out++ = static_cast<char>(code >> 8);
    *out++ = static_cast<char>(code & 0xFF);
  }
  return out;
}

bool isEucByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }
bool isJisByte(unsigned char b) { return b >= 0x21 && b <= 0x7E; }

// The mask drops the high bit, so EUC-JP 0xA5 0xA2 and JIS 0x25 0x22 share one cell: 4 * 94 + 1 =
// 377. Both bytes must have passed isEucByte or isJisByte, which keeps the index within 0 to 8835;
// a smaller byte could wrap it round.
std::size_t jisCell(unsigned char first, unsigned char second) {
  return static_cast<std::size_t>(first & 0x7F) * 94 + (second & 0x7F) -
         (0x21 * 94 + 0x21);
}

struct Escape {
  const char* bytes;
  std::uint8_t length;
  int state;  // -1: announces only, no change of set
};

// The designations of ISO-2022-JP and its -1, -2 and -3 forms.
constexpr Escape kEscapes[] = {
    {"\x1b(B", 3, kAscii},
    {"\x1b(J", 3, kAscii},
    {"\x1b(I", 3, kKana},
    {"\x1b$@", 3, kJisX0208},
    {"\x1b$B", 3, kJisX0208},
    {"\x1b$(@", 4, kJisX0208},
    {"\x1b$(B", 4, kJisX0208},
    {"\x1b$(D", 4, kJisX0212},
    {"\x1b$(O", 4, kJisX0213Plane1},
    {"\x1b$(Q", 4, kJisX0213Plane1},
    {"\x1b$(P", 4, kJisX0213Plane2},
    {"\x1b$A", 3, kGb2312},
    {"\x1b$(A", 4, kGb2312},
    {"\x1b$(C", 4, kKsc5601},
    {"\x1b&@", 3, kAnnouncer},
    {"\x1bN", 2, kSingleShift},
    {"\x1b.A", 3, kLatin1Upper},
    {"\x1b.F", 3, kGreekUpper},
};

// Where "〓" itself stands in each two-byte set that has it.
constexpr std::size_t kGb2312GetaMarkCell = 93;
constexpr std::size_t kKsc5601GetaMarkCell = 74;

enum class EscapeMatch { kNone, kCut, kFound };

// Whether `in` begins with one of the escape sequences; *escape is set on a
// find. kCut when what is there is the start of one but `in` ends first.
EscapeMatch matchEscape(const unsigned char* in, std::size_t size,
                        const Escape** escape) {
  bool cut = false;
  for (const Escape& e : kEscapes) {
    // The caller has already seen the ESC at in[0], so comparing starts at the second byte.
    std::size_t k = 1;
    while (k < e.length && k < size &&
           in[k] == static_cast<unsigned char>(e.bytes[k])) {
      ++k;
    }
    if (k == e.length) {
      *escape = &e;
      return EscapeMatch::kFound;
    }
    // Everything present agreed with this entry: ESC $ ( with nothing after it fits five entries
    // and completes none.
    if (k == size) cut = true;
  }
  return cut ? EscapeMatch::kCut : EscapeMatch::kNone;
}

}  // namespace

void LogDecoder::start(LogEncoding encoding) {
  encoding_ = encoding;
  state_ = kAscii;
  getaMarks_ = 0;
  // The tables, by the state's two-byte set, kept at hand for the loops.
  unicode_ = cp932FromUnicodeTable();
  twoByte_[kJisX0208 - kJisX0208] = cp932FromJisTable(0);
  twoByte_[kJisX0212 - kJisX0208] = cp932FromJisTable(1);
  twoByte_[kJisX0213Plane1 - kJisX0208] =
      cp932FromOtherTable(OtherSet::kJisX0213Plane1);
  twoByte_[kJisX0213Plane2 - kJisX0208] =
      cp932FromOtherTable(OtherSet::kJisX0213Plane2);
  twoByte_[kGb2312 - kJisX0208] = cp932FromOtherTable(OtherSet::kGb2312);
  twoByte_[kKsc5601 - kJisX0208] = cp932FromOtherTable(OtherSet::kKsc5601);
}

std::size_t LogDecoder::decode(const unsigned char* in, std::size_t size,
                               bool inEnds, char* out, std::size_t room,
                               std::size_t* used) {
  switch (encoding_) {
    case LogEncoding::kUtf8:
      return decodeUtf8(in, size, inEnds, out, room, used);
    case LogEncoding::kEucJp:
      return decodeEucJp(in, size, inEnds, out, room, used);
    case LogEncoding::kIso2022Jp:
      return decodeJis(in, size, inEnds, out, room, used);
    default:
      *used = 0;
      return 0;
  }
}

// A sequence that breaks off is "〓" as far as it went (its longest valid
// start), and the byte that broke it is read again as a character's start.
std::size_t LogDecoder::decodeUtf8(const unsigned char* in, std::size_t size,
                                   bool inEnds, char* out, std::size_t room,
                                   std::size_t* used) {
  const unsigned char* p = in;
  const unsigned char* const end = in + size;
  char* o = out;
  char* const oEnd = out + room;
  while (p < end) {
    while (p < end && o < oEnd && *p < 0x80) *o++ = static_cast<char>(*p++);
    if (p == end || oEnd - o < 2) break;
    const Utf8Sequence sequence = readUtf8Sequence(p, end);
    const std::size_t length = sequence.expected;
    const std::size_t k = sequence.valid;
    if (length != 0 && k < length && p + k == end && !inEnds) break;
    Cp932Code code = kGetaMark;
    char32_t c = 0;
    if (length != 0 && k == length && length < 4) {
      c = utf8CodePoint(p, length);
      code = unicode_[c];
    }
    p += k;
    // A byte-order mark (a log joined to another) is no text.
    if (c == kByteOrderMark) continue;
    if (code == kGetaMark && c != kGetaMarkCodePoint) ++getaMarks_;
    o = put(o, code);
  }
  *used = static_cast<std::size_t>(p - in);
  return static_cast<std::size_t>(o - out);
}

std::size_t LogDecoder::decodeEucJp(const unsigned char* in, std::size_t size,
                                    bool inEnds, char* out, std::size_t room,
                                    std::size_t* used) {
  const unsigned char* p = in;
  const unsigned char* const end = in + size;
  char* o = out;
  char* const oEnd = out + room;
  while (p < end) {
    while (p < end && o < oEnd && *p < 0x80) *o++ = static_cast<char>(*p++);
    if (p == end || oEnd - o < 2) break;
    const unsigned char b = *p;
    const std::size_t left = static_cast<std::size_t>(end - p);
    Cp932Code code = kGetaMark;
    std::size_t length = 1;
    std::size_t cell = 0;
    if (b == 0x8E) {  // half-width katakana
      if (left < 2 && !inEnds) break;
      if (left >= 2 && p[1] >= 0xA1 && p[1] <= 0xDF) {
        code = p[1];
        length = 2;
      }
    } else if (b == 0x8F) {  // JIS X 0212
      if (left < 3 && !inEnds && (left < 2 || isEucByte(p[1]))) break;
      if (left >= 3 && isEucByte(p[1]) && isEucByte(p[2])) {
        code = twoByte_[kJisX0212 - kJisX0208][jisCell(p[1], p[2])];
        length = 3;
      }
    } else if (isEucByte(b)) {  // JIS X 0208
      if (left < 2 && !inEnds) break;
      if (left >= 2 && isEucByte(p[1])) {
        cell = jisCell(b, p[1]);
        code = twoByte_[kJisX0208 - kJisX0208][cell];
        length = 2;
      }
    }
    if (code == kGetaMark && (length != 2 || cell != kGetaMarkCell)) {
      ++getaMarks_;
    }
    o = put(o, code);
    p += length;
  }
  *used = static_cast<std::size_t>(p - in);
  return static_cast<std::size_t>(o - out);
}

// Escape sequences choose the set; SO and SI switch to the half-width kana
// and back; ESC N takes one character from the upper half designated by
// ESC . A or ESC . F. An escape that designates nothing known (a terminal's
// colour sequence) passes as it is, and so do control bytes in every set.
std::size_t LogDecoder::decodeJis(const unsigned char* in, std::size_t size,
                                  bool inEnds, char* out, std::size_t room,
                                  std::size_t* used) {
  const unsigned char* p = in;
  const unsigned char* const end = in + size;
  char* o = out;
  char* const oEnd = out + room;
  while (p < end) {
    if (state_ == kAscii) {
      while (p < end && o < oEnd && *p < 0x80 && *p != 0x1B && *p != 0x0E &&
             *p != 0x0F) {
        *o++ = static_cast<char>(*p++);
      }
    }
    if (p == end || oEnd - o < 2) break;
    const unsigned char b = *p;
    const std::uint8_t set = state_ & kSetBits;
    if (b == 0x1B) {
      const Escape* escape = nullptr;
      const EscapeMatch match =
          matchEscape(p, static_cast<std::size_t>(end - p), &escape);
      if (match == EscapeMatch::kCut && !inEnds) break;
      if (match != EscapeMatch::kFound) {
        *o++ = static_cast<char>(*p++);
        continue;
      }
      const std::uint8_t upper = state_ >> kSingleShiftShift;
      switch (escape->state) {
        case kAnnouncer:
          break;
        case kLatin1Upper:
        case kGreekUpper: {
          const std::uint8_t chosen =
              escape->state == kLatin1Upper ? kLatin1 : kGreek;
          state_ = static_cast<std::uint8_t>(set | chosen << kSingleShiftShift);
          break;
        }
        case kSingleShift: {
          // ESC N and the one byte of the character.
          const unsigned char* c = p + escape->length;
          if (c == end && !inEnds) {
            *used = static_cast<std::size_t>(p - in);
            return static_cast<std::size_t>(o - out);
          }
          Cp932Code code = kGetaMark;
          if (c < end && (*c & 0x7F) >= 0x20 && upper != kNoSet) {
            const Cp932Code* table = upper == kLatin1 ? cp932FromLatin1Table()
                                                      : cp932FromGreekTable();
            code = table[(*c & 0x7F) - 0x20];
          }
          if (code == kGetaMark) ++getaMarks_;
          o = put(o, code);
          p = c < end ? c + 1 : c;
          continue;
        }
        default:
          state_ = static_cast<std::uint8_t>(escape->state |
                                             upper << kSingleShiftShift);
          break;
      }
      p += escape->length;
      continue;
    }
    if (b == 0x0E || b == 0x0F) {
      state_ = static_cast<std::uint8_t>((state_ & ~kSetBits) |
                                         (b == 0x0E ? kKana : kAscii));
      ++p;
      continue;
    }
    if (b < 0x21 || b == 0x7F) {
      *o++ = static_cast<char>(*p++);
      continue;
    }
    Cp932Code code = kGetaMark;
    std::size_t length = 1;
    bool real = false;  // "〓" itself
    if (b < 0x80) {
      switch (set) {
        case kAscii:
          code = b;
          break;
        case kKana:
          if (b <= 0x5F) code = static_cast<Cp932Code>(b + 0x80);
          break;
        default:
          if (p + 1 == end && !inEnds) {
            *used = static_cast<std::size_t>(p - in);
            return static_cast<std::size_t>(o - out);
          }
          if (p + 1 < end && isJisByte(p[1])) {
            length = 2;
            const std::size_t cell = jisCell(b, p[1]);
            code = twoByte_[set - kJisX0208][cell];
            real = ((set == kJisX0208 || set == kJisX0213Plane1) &&
                    cell == kGetaMarkCell) ||
                   (set == kGb2312 && cell == kGb2312GetaMarkCell) ||
                   (set == kKsc5601 && cell == kKsc5601GetaMarkCell);
          }
          break;
      }
    }
    if (code == kGetaMark && !real) ++getaMarks_;
    o = put(o, code);
    p += length;
  }
  *used = static_cast<std::size_t>(p - in);
  return static_cast<std::size_t>(o - out);
}

}  // namespace mebra
