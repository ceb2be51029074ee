/*
 * Converts catalogue text between Shift-JIS and UTF-8, a character at a time, into the caller's
 * buffers. One way nextSjis() decodes and putUtf8() encodes; the other way nextUtf8() decodes and
 * a reverse table, built on first use, gives the code. What cannot be mapped is replaced and
 * reported through a flag that is set but never cleared here, so the caller initialises it.
 * isUtf8Text() is the strict check, which utf8ToSjis() does not make itself.
 */
#include "output/catalogue_text.h"

#include <cstdint>

#include "platform/cp932.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// There is no four-byte form, so c must be below 0x10000. U+3042 gives E3 81 82.
std::size_t putUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

// The next character of Shift-JIS `text` at `k`: its code point (U+FFFD for
// no character) and its length in bytes.
struct SjisChar {
  SjisCode code;
  char32_t codePoint;
  std::size_t size;
};

SjisChar nextSjis(std::string_view text, std::size_t k) {
  const unsigned char b = static_cast<unsigned char>(text[k]);
  if (b < 0x80) return {b, b, 1};
  if (b >= 0xA1 && b <= 0xDF) return {b, char32_t{0xFF61} + (b - 0xA1), 1};
  if (isLeadByte(b) && k + 1 < text.size() &&
      isTrailByte(static_cast<unsigned char>(text[k + 1]))) {
    const unsigned char t = static_cast<unsigned char>(text[k + 1]);
    const char32_t c = cp932PairToCodePoint(b, t);
    return {static_cast<SjisCode>(b << 8 | t), c != 0 ? c : kReplacement, 2};
  }
  // A first byte without a valid second one takes only itself, so the next byte is read afresh: of
  // 0x81 and LF, the LF is still left out by sjisToUtf8().
  return {b, kReplacement, 1};
}

// UTF-8 decoding of one character at `k`; 0 as size ends the text.
struct Utf8Char {
  char32_t codePoint;
  std::size_t size;
};

Utf8Char nextUtf8(std::string_view text, std::size_t k) {
  const unsigned char b = static_cast<unsigned char>(text[k]);
  std::size_t size = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (b >= 0x80 && b < 0xC0) size = 1;  // a stray continuation byte
  // A sequence cut off by the end of the text becomes one U+FFFD that takes all the bytes left,
  // which ends the caller's loop.
  if (k + size > text.size()) return {kReplacement, text.size() - k};
  if (size == 1) return {b >= 0x80 ? kReplacement : b, 1};
  char32_t c = b & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    c = c << 6 | (static_cast<unsigned char>(text[k + i]) & 0x3F);
  }
  return {c, size};
}

// Code points of the Basic Multilingual Plane to Shift-JIS codes (0: none),
// the first pair of the code page that maps to each.
struct ReverseTable {
  std::uint16_t sjis[0x10000] = {};
  ReverseTable() {
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!isLeadByte(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        const char32_t c =
            cp932PairToCodePoint(static_cast<unsigned char>(lead),
                                 static_cast<unsigned char>(trail));
        // Pairs are visited in ascending order, so the lowest code keeps the slot when several map
        // to one character.
        if (c != 0 && c < 0x10000 && sjis[c] == 0) {
          sjis[c] = static_cast<std::uint16_t>(lead << 8 | trail);
        }
      }
    }
  }
};

}  // namespace

std::size_t sjisToUtf8(std::string_view text, char* out, bool* lossy) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < text.size();) {
    const SjisChar c = nextSjis(text, k);
    k += c.size;
    if (c.codePoint == '\r' || c.codePoint == '\n') continue;
    if (c.codePoint == kReplacement) *lossy = true;
    n += putUtf8(c.codePoint, out + n);
  }
  return n;
}

bool isUtf8Text(std::string_view text) {
  for (std::size_t k = 0; k < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[k]);
    std::size_t size = 1;
    char32_t least = 0;
    char32_t c = b;
    if (b >= 0xF0 && b <= 0xF4) {
      size = 4, least = 0x10000, c = b & 0x07;
    } else if (b >= 0xE0 && b <= 0xEF) {
      size = 3, least = 0x800, c = b & 0x0F;
    } else if (b >= 0xC2 && b <= 0xDF) {
      size = 2, least = 0x80, c = b & 0x1F;
    } else if (b >= 0x80) {
      return false;
    }
    if (k + size > text.size()) return false;
    for (std::size_t i = 1; i < size; ++i) {
      const unsigned char t = static_cast<unsigned char>(text[k + i]);
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3F);
    }
    // E0 80 80 decodes to 0, below the least of 0x800, and is overlong; ED A0 80 gives the
    // surrogate 0xD800; F4 90 80 80 gives 0x110000, out of range.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    k += size;
  }
  return true;
}

std::size_t utf8ToSjis(std::string_view text, char* out, std::size_t room,
                       bool* unmapped) {
  static const ReverseTable reverse;
  const ReverseTable* const table = &reverse;
  std::size_t n = 0;
  for (std::size_t k = 0; k < text.size();) {
    const Utf8Char c = nextUtf8(text, k);
    // Two bytes and the terminator must fit whatever the character needs, so no pair is split:
    // with a room of 4, "abc" stops after "ab".
    if (n + 3 > room) break;
    std::uint16_t code = 0;
    if (c.codePoint < 0x80) {
      code = static_cast<std::uint16_t>(c.codePoint);
    } else if (c.codePoint >= 0xFF61 && c.codePoint <= 0xFF9F) {
      code = static_cast<std::uint16_t>(0xA1 + (c.codePoint - 0xFF61));
    } else if (c.codePoint < 0x10000) {
      code = table->sjis[c.codePoint];
    }
    // Table codes start at 0x8140, so anything below 0x100 is a single byte. Code 0 means no
    // mapping, except for U+0000 itself, which is copied as a zero byte.
    if (code >= 0x100) {
      out[n++] = static_cast<char>(code >> 8);
      out[n++] = static_cast<char>(code & 0xFF);
    } else if (code != 0 || c.codePoint == 0) {
      out[n++] = static_cast<char>(code);
    } else {
      *unmapped = true;
      out[n++] = '?';
    }
    k += c.size;
  }
  out[n] = '\0';
  return n;
}

}  // namespace mebra
