#include "log/menu_capture.h"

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

}  // namespace

void copyItemText(char* slot, const char* text, std::size_t length) {
  const std::size_t kept = sjisFitLength(text, length, kItemSize - 1);
  std::memcpy(slot, text, kept);
  slot[kept] = '\0';
}

bool splitMenuItem(char* line, char* slot, int n) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(line);
  const int length = static_cast<int>(std::strlen(line));
  int itemStart = -1;
  int nextStart = -1;
  int itemEnd = -1;
  int numberStart = -1;
  int numberValue = 0;
  SjisCode previous = 0;
  bool blankSeen = false;

  for (int i = 0; i < length; ++i) {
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
  }

  if (sjisFindText(line, kCornerEndItem) != nullptr) {
    std::strcpy(slot, kCornerEndItem);
    line[0] = '\0';
    return true;
  }
  if (nextStart >= 0) {
    int end = (itemEnd >= 0 && itemEnd < nextStart) ? itemEnd : nextStart;
    if (end <= itemStart) end = nextStart;
    copyItemText(slot, line + itemStart,
                 static_cast<std::size_t>(end - itemStart));
    std::memmove(line, line + nextStart,
                 static_cast<std::size_t>(length - nextStart + 1));
    return true;
  }
  if (itemStart >= 0) {
    int end = itemEnd >= 0 ? itemEnd : length;
    if (end <= itemStart) end = length;
    copyItemText(slot, line + itemStart,
                 static_cast<std::size_t>(end - itemStart));
    return true;
  }
  return false;
}

void captureMenu(char* lineBuffer, MenuTable& menu, LogStream& log) {
  int itemCounter = 1;
  std::uint64_t restore = log.tell();
  bool atPrompt = false;
  for (;;) {
    const bool delivered = readLogLine(lineBuffer, kLineCapacity, log);
    // A line that begins with 0x1A is still a line when the log goes on.
    const bool isLine = delivered || !log.atEnd();
    if (isLine && isPromptLine(lineBuffer)) {
      atPrompt = true;
      break;
    }
    if (!isLine) break;
    char work[kLineBufferSize];
    std::memcpy(work, lineBuffer, kLineBufferSize);
    work[kLineBufferSize - 1] = '\0';
    while (itemCounter <= kLastMenuItem &&
           splitMenuItem(work, menu.slot[itemCounter], itemCounter)) {
      ++itemCounter;
    }
    // A last line without a line end has been looked at; the log ends here.
    if (log.atEnd()) break;
    restore = log.tell();
  }
  if (itemCounter <= kLastMenuItem) menu.slot[itemCounter][0] = '\0';
  if (atPrompt) log.seek(restore);
}

}  // namespace mebra
