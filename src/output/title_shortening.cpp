#include "output/title_shortening.h"

#include "sjis/sjis_string.h"
#include "sjis/width_conversion.h"

namespace mebra {

const char kSymbolSet[] =
    "\x81\x9c\x81\x9d\x81\xa1\x81\xa0\x81\x9f\x81\x9e\x81\x99"  // ●◎■□◆◇☆
    "\x81\x9a\x81\xa6\x81\xa2\x81\xa3\x81\xa4\x81\xa5"  // ★※△▲▽▼
    "()";

namespace {

// Ranges that the lower degrees of conversion touch.
constexpr SjisCode kFirstAlphanumeric = 0x824F;  // ０
constexpr SjisCode kLastAlphanumeric = 0x829A;   // ｚ
constexpr SjisCode kFirstKatakana = 0x833F;      // just before ァ
constexpr SjisCode kLastKatakana = 0x8396;       // ヶ

bool inRange(SjisCode code, SjisCode first, SjisCode last) {
  return code >= first && code <= last;
}

SjisCode convertWidth(SjisCode code, int conversion) {
  switch (conversion) {
    case 1:
    case 2:
      if (inRange(code, kFirstAlphanumeric, kLastAlphanumeric)) {
        code = sjisToHalfWidth(code);
      }
      if (conversion == 2 && inRange(code, kFirstKatakana, kLastKatakana)) {
        code = sjisToHalfWidth(code);
      }
      return code;
    case 3:
      return sjisToHalfWidth(code);
    default:
      return code;
  }
}

bool isWhiteSpace(const char* character) {
  return sjisCompare(character, " ") == 0 ||
         sjisCompare(character, "\t") == 0 ||
         sjisCompare(character, "\x81@") == 0;  // the full-width blank
}

}  // namespace

char* shortenTitle(char* dest, const char* title, const char* symbolSet,
                   int conversion) {
  char* out = dest;
  bool spaceFlag = true;
  for (const char* p = title; *p != '\0';) {
    unsigned char first = static_cast<unsigned char>(*p++);
    SjisCode code = first;
    if (isLeadByte(first)) {
      // A first byte right before the terminator gets 0 as its second byte
      // and stays a text of that one byte.
      code = static_cast<SjisCode>(first << 8 | static_cast<unsigned char>(*p));
      if (*p != '\0') ++p;
    }
    code = convertWidth(code, conversion);

    char character[3] = {};
    if (code < 0x100) {
      character[0] = static_cast<char>(code);
    } else {
      character[0] = static_cast<char>(code >> 8);
      character[1] = static_cast<char>(code & 0xFF);
    }

    bool keep;
    if (isWhiteSpace(character)) {
      // White space is kept and dropped in turn over the whole title.
      keep = spaceFlag;
      spaceFlag = !spaceFlag;
    } else {
      keep = sjisFindText(symbolSet, character) == nullptr;
    }
    if (keep) {
      for (const char* c = character; *c != '\0'; ++c) *out++ = *c;
    }
  }
  *out = '\0';
  return dest;
}

}  // namespace mebra
