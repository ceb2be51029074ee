#include "log/menu_capture.h"

#include <cstdint>
#include <cstring>

#include "log/line_reader.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

constexpr SjisCode kBlank = 0x20;
constexpr SjisCode kWideBlank = 0x8140;
constexpr SjisCode kLineFeed = 0x0A;
constexpr SjisCode kPeriodCode = 0x8144;

// The code formed by the two bytes at `at`, 0 when `at` lies at or behind
// the end of the line.
SjisCode lookAhead(const unsigned char* line, int at, int length) {
  if (at >= length) return 0;
  return static_cast<SjisCode>(line[at] * 256 + line[at + 1]);
}

bool isBlankCode(SjisCode c) { return c == kBlank || c == kWideBlank; }

// What a byte that begins a character tells the scan of a menu line, which
// stops at blanks, line feeds and full-width digits: kStop for a blank or a
// line feed, kOne and kTwo for a character of one or two bytes that stops
// nothing, kAsk for 0x81 and 0x82, whose second byte decides (a full-width
// blank, a digit, or neither). As a step, kOne and kTwo are the character's
// length, and the walk looks at one byte per character.
enum : unsigned char { kStop = 0, kOne = 1, kTwo = 2, kAsk = 3 };
struct ScanTable {
  unsigned char kind[256];
  constexpr ScanTable() : kind() {
    for (int b = 0; b < 256; ++b) {
      kind[b] = isLeadByte(static_cast<unsigned char>(b)) ? kTwo : kOne;
    }
    kind[kBlank] = kStop;
    kind[kLineFeed] = kStop;
    kind[0x81] = kAsk;
    kind[0x82] = kAsk;
  }
};
inline constexpr ScanTable kScan{};

// Whether the character at `at`, whose first byte is 0x81 or 0x82, stops
// the scan: a full-width blank or digit.
bool asksStop(const unsigned char* bytes, int at) {
  const SjisCode c = static_cast<SjisCode>(bytes[at] * 256 + bytes[at + 1]);
  return isFullWidthDigit(c) || c == kWideBlank;
}

// What splitMenuItem did to its line.
enum class Split { kNone, kKept, kCut };

// Scans for the bytes of the full-width period, 0x81 0x44: every item number
// is followed by one, and the corner end item begins with "Ｅ．", so a line
// without them holds no item. `corner` tells whether a period follows the
// bytes of "Ｅ" (0x82 0x64), without which the corner end item is absent.
bool holdsPeriod(const char* line, int length, bool& corner) {
  bool period = false;
  corner = false;
  const char* end = line + length;
  for (const char* p = line + 1; p < end; ++p) {
    p = static_cast<const char*>(
        std::memchr(p, 0x44, static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    if (static_cast<unsigned char>(p[-1]) != 0x81) continue;
    period = true;
    if (p - line >= 3 && static_cast<unsigned char>(p[-3]) == 0x82 &&
        p[-2] == 0x64) {
      corner = true;
      break;
    }
  }
  return period;
}

// splitMenuItem on the `length` bytes of `line`, terminated there, which it
// leaves as they are: for kCut, `cut` is where the rest of the line begins.
// Adds to `numbersSeen` bit v for every item number v < 64 the line holds:
// while the line stays unchanged, an n whose bit is clear finds nothing.
Split splitItem(const char* line, int length, char* slot, int n,
                std::uint64_t& numbersSeen, int& cut) {
  bool corner = false;
  if (!holdsPeriod(line, length, corner)) return Split::kNone;
  if (corner && sjisFindText(line, kCornerEndItem) != nullptr) {
    std::strcpy(slot, kCornerEndItem);
    cut = length;
    return Split::kCut;
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(line);
  int itemStart = -1;
  int nextStart = -1;
  int itemEnd = -1;
  int numberStart = -1;
  int numberValue = 0;
  SjisCode previous = 0;
  bool blankSeen = false;

  // Before the first digit no condition below can hold (no number has been
  // read and no item begun), so the characters before it only set
  // `previous`, the code of the last one.
  int i = 0;
  int lastChar = -1;
  while (i < length) {
    const unsigned char b = bytes[i];
    if (b == 0x82 &&
        isFullWidthDigit(static_cast<SjisCode>(0x8200 | bytes[i + 1]))) {
      break;
    }
    lastChar = i;
    i += isLeadByte(b) ? 2 : 1;
  }
  if (lastChar >= 0) {
    const unsigned char b = bytes[lastChar];
    previous = isLeadByte(b)
                   ? static_cast<SjisCode>(b * 256 + bytes[lastChar + 1])
                   : b;
  }
  for (; i < length; ++i) {
    SjisCode code = bytes[i];
    if (isLeadByte(bytes[i])) {
      code = static_cast<SjisCode>(bytes[i] * 256 + bytes[i + 1]);
      ++i;
    }
    if (isFullWidthDigit(code)) {
      numberStart = i - 1;
      const int first = code - 0x824F;
      const SjisCode ahead = lookAhead(bytes, i + 1, length);
      if (ahead == kPeriodCode) {
        numberValue = first;
        code = ahead;
      } else if (isFullWidthDigit(ahead)) {
        i += 2;
        const SjisCode second = lookAhead(bytes, i + 1, length);
        numberValue = second == kPeriodCode ? 10 * first + (ahead - 0x824F) : 0;
        code = second;
      } else {
        numberValue = 0;
        code = ahead;
      }
      if (numberValue < 64) numbersSeen |= std::uint64_t{1} << numberValue;
    }
    // The first occurrence of n wins once the next item has been seen.
    if (numberValue == n && nextStart < 0 &&
        (previous == kBlank || previous == kWideBlank || previous == 0)) {
      itemStart = numberStart;
    }
    if (itemStart >= 0 && isBlankCode(code)) blankSeen = true;
    if (numberValue == n + 1 && blankSeen) nextStart = numberStart;
    if (itemEnd < 0 && itemStart >= 0) {
      if (code == kLineFeed || code == kBlank) {
        itemEnd = i;
      } else if (code == kWideBlank) {
        itemEnd = i - 1;
      }
    }
    // A blank followed by more title text belongs to the title.
    if (itemEnd >= 0 && nextStart < 0 && numberValue != 0 &&
        code != kLineFeed && !isBlankCode(code)) {
      itemEnd = -1;
    }
    previous = code;
    // Behind a character other than a blank or LF, a further such character
    // that is no digit changes nothing: each condition above was already
    // tested with the same state, and `previous` stays a code that is no
    // blank and not 0, which is all that is asked of it. Such a run is
    // stepped over.
    if (code != 0 && code != kLineFeed && !isBlankCode(code)) {
      while (i + 1 < length) {
        unsigned step = kScan.kind[bytes[i + 1]];
        if (step == kStop) break;
        if (step == kAsk) {
          if (asksStop(bytes, i + 1)) break;
          step = kTwo;
        }
        i += static_cast<int>(step);
      }
    }
  }

  if (nextStart >= 0) {
    int end = (itemEnd >= 0 && itemEnd < nextStart) ? itemEnd : nextStart;
    if (end <= itemStart) end = nextStart;
    copyItemText(slot, line + itemStart,
                 static_cast<std::size_t>(end - itemStart));
    cut = nextStart;
    return Split::kCut;
  }
  if (itemStart >= 0) {
    int end = itemEnd >= 0 ? itemEnd : length;
    if (end <= itemStart) end = length;
    copyItemText(slot, line + itemStart,
                 static_cast<std::size_t>(end - itemStart));
    return Split::kKept;
  }
  return Split::kNone;
}

}  // namespace

void copyItemText(char* slot, const char* text, std::size_t length) {
  const std::size_t kept = sjisFitLength(text, length, kItemSize - 1);
  std::memcpy(slot, text, kept);
  slot[kept] = '\0';
}

bool splitMenuItem(char* line, char* slot, int n) {
  const int length = static_cast<int>(std::strlen(line));
  std::uint64_t numbersSeen = 0;
  int cut = 0;
  const Split split = splitItem(line, length, slot, n, numbersSeen, cut);
  if (split == Split::kCut) {
    std::memmove(line, line + cut, static_cast<std::size_t>(length - cut + 1));
  }
  return split != Split::kNone;
}

void captureMenu(char* lineBuffer, MenuTable& menu, LogStream& log) {
  int itemCounter = 1;
  std::uint64_t restore = log.tell();
  bool atPrompt = false;
  // Reads never store into the spare last byte: with a terminator there, a
  // line's bytes always end within the buffer.
  lineBuffer[kLineBufferSize - 1] = '\0';
  for (;;) {
    std::size_t delivered = 0;
    const bool isDelivered =
        readLogLine(lineBuffer, kLineCapacity, log, &delivered);
    // A line that begins with 0x1A is still a line when the log goes on.
    const bool isLine = isDelivered || !log.atEnd();
    if (isLine && isPromptLine(lineBuffer)) {
      atPrompt = true;
      break;
    }
    if (!isLine) break;
    const int length =
        static_cast<int>(isDelivered ? delivered : std::strlen(lineBuffer));
    // The items are split off the line in place: what is left of it starts
    // at `rest`.
    int rest = 0;
    // The numbers of the line as last scanned, valid while it is unchanged.
    std::uint64_t numbersSeen;
    bool unchanged = false;
    while (itemCounter <= kLastMenuItem) {
      if (unchanged && (numbersSeen >> itemCounter & 1) == 0) break;
      numbersSeen = 0;
      int cut = 0;
      const Split split =
          splitItem(lineBuffer + rest, length - rest, menu.slot[itemCounter],
                    itemCounter, numbersSeen, cut);
      if (split == Split::kNone) break;
      ++itemCounter;
      rest += cut;
      unchanged = split == Split::kKept;
    }
    // A last line without a line end has been looked at; the log ends here.
    if (log.atEnd()) break;
    restore = log.tell();
  }
  if (itemCounter <= kLastMenuItem) menu.slot[itemCounter][0] = '\0';
  if (atPrompt) log.seek(restore);
}

}  // namespace mebra
