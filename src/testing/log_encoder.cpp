/*
 * Turns Shift-JIS text into UTF-8, EUC-JP or ISO-2022-JP bytes. Both conversion loops take a lead
 * byte and its trail as one pair, 0xA1 to 0xDF as half-width kana, and the rest as ASCII or "?".
 * UTF-8 is written straight from code points. The two JIS forms look a pair up in a reverse table
 * built on first use and share one writer, which tracks the character set in force.
 */
#include "testing/log_encoder.h"

#include <cstdint>
#include <vector>

#include "sjis/cp932.h"
#include "sjis/japanese_tables.h"
#include "sjis/sjis_string.h"
#include "sjis/utf8.h"

namespace mebra {
namespace {

void appendUtf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, encodeUtf8(c, bytes));
}

// Where each code page 932 pair stands in the JIS sets: plane * 0x10000 +
// row * 94 + cell, the first cell found; -1 when in none.
const std::vector<std::int32_t>& jisCells() {
  // Walks plane 1 before plane 0 and cells from last to first, so the lowest cell of plane 0
  // overwrites other places of the same code. Cells holding kGetaMark are skipped, and the mark's
  // own place is set afterwards.
  static const std::vector<std::int32_t> cells = [] {
    std::vector<std::int32_t> found(0x10000, -1);
    for (int plane = 1; plane >= 0; --plane) {
      const Cp932Code* table = cp932FromJisTable(plane);
      for (int k = static_cast<int>(kJisCells) - 1; k >= 0; --k) {
        if (table[k] >= 0x100 && table[k] != kGetaMark) {
          found[table[k]] = plane * 0x10000 + k;
        }
      }
    }
    found[kGetaMark] = 0x0000 + 1 * 94 + 13;  // row 2 cell 14
    return found;
  }();
  return cells;
}

enum class Set { kAscii, kKana, kPlane0, kPlane1 };

class JisWriter {
 public:
  JisWriter(std::string& out, bool sevenBit) : out_(out), sevenBit_(sevenBit) {}
  // Ends seven-bit text in ASCII. This writes to out_, so that string must outlive the writer.
  ~JisWriter() { shift(Set::kAscii); }

  void ascii(char c) {
    shift(Set::kAscii);
    out_ += c;
  }
  void kana(unsigned char b) {
    shift(Set::kKana);
    out_ += sevenBit_ ? static_cast<char>(b & 0x7F) : '\x8e';
    if (!sevenBit_) out_ += static_cast<char>(b);
  }
  // Splits the cell number back into row and cell: 107 gives 1 and 13, so the bytes are 0x22 0x2E
  // in seven bits and 0xA2 0xAE in eight.
  void pair(std::int32_t at) {
    const int plane = at >> 16;
    const int k = at & 0xFFFF;
    shift(plane == 0 ? Set::kPlane0 : Set::kPlane1);
    if (!sevenBit_ && plane == 1) out_ += '\x8f';
    const unsigned char high = sevenBit_ ? 0x21 : 0xA1;
    out_ += static_cast<char>(high + k / 94);
    out_ += static_cast<char>(high + k % 94);
  }

 private:
  void shift(Set set) {
    if (!sevenBit_ || set == set_) return;
    // Indexed by Set, so the order must match the enumerators.
    static const char* const kEscapes[] = {"\x1b(B", "\x1b(I", "\x1b$B",
                                           "\x1b$(D"};
    out_ += kEscapes[static_cast<int>(set)];
    set_ = set;
  }

  std::string& out_;
  bool sevenBit_;
  Set set_ = Set::kAscii;
};

std::string toUtf8(std::string_view sjis, bool byteOrderMark) {
  std::string out = byteOrderMark ? "\xef\xbb\xbf" : "";
  for (std::size_t k = 0; k < sjis.size(); ++k) {
    const auto b = static_cast<unsigned char>(sjis[k]);
    // A lead byte with nothing after it falls through to "?".
    if (isLeadByte(b) && k + 1 < sjis.size()) {
      const char32_t c =
          cp932PairToCodePoint(b, static_cast<unsigned char>(sjis[++k]));
      appendUtf8(out, c == 0 ? U'?' : c);
    } else if (b >= 0xA1 && b <= 0xDF) {
      appendUtf8(out, 0xFF61 + (b - 0xA1));
    } else {
      out += b < 0x80 ? static_cast<char>(b) : '?';
    }
  }
  return out;
}

std::string toJis(std::string_view sjis, bool sevenBit) {
  std::string out;
  {
    // The block ends the writer's life before the return, so its closing escape is already in
    // `out`.
    JisWriter writer(out, sevenBit);
    for (std::size_t k = 0; k < sjis.size(); ++k) {
      const auto b = static_cast<unsigned char>(sjis[k]);
      if (isLeadByte(b) && k + 1 < sjis.size()) {
        const auto code = static_cast<std::uint16_t>(
            b << 8 | static_cast<unsigned char>(sjis[++k]));
        const std::int32_t at = jisCells()[code];
        if (at < 0) {
          writer.ascii('?');
        } else {
          writer.pair(at);
        }
      } else if (b >= 0xA1 && b <= 0xDF) {
        writer.kana(b);
      } else {
        writer.ascii(b < 0x80 ? static_cast<char>(b) : '?');
      }
    }
  }
  return out;
}

}  // namespace

std::string encodeLog(std::string_view sjis, LogEncoding encoding,
                      bool byteOrderMark) {
  switch (encoding) {
    case LogEncoding::kUtf8:
      return toUtf8(sjis, byteOrderMark);
    case LogEncoding::kEucJp:
      return toJis(sjis, false);
    case LogEncoding::kIso2022Jp:
      return toJis(sjis, true);
    default:
      return std::string(sjis);
  }
}

}  // namespace mebra
