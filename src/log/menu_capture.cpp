#include "log/menu_capture.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "log/line_reader.h"
#include "platform/byte_vector.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

constexpr SjisCode kBlank = 0x20;
constexpr SjisCode kWideBlank = 0x8140;
constexpr SjisCode kLineFeed = 0x0A;
constexpr SjisCode kPeriodCode = 0x8144;
constexpr int kMarkerLength = static_cast<int>(sizeof kPromptMarker - 1);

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
bool asksStop(const unsigned char* at) {
  const SjisCode c = static_cast<SjisCode>(at[0] * 256 + at[1]);
  return isFullWidthDigit(c) || c == kWideBlank;
}

// What splitMenuItem did to its line.
enum class Split { kNone, kKept, kCut };

}  // namespace

PeriodBytes findPeriodBytesPlain(const char* line, int length) {
  PeriodBytes found;
  const char* end = line + length;
  for (const char* p = line + 1; p < end; ++p) {
    p = static_cast<const char*>(
        std::memchr(p, 0x44, static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    if (static_cast<unsigned char>(p[-1]) != 0x81) continue;
    found.period = true;
    if (p - line >= 3 && static_cast<unsigned char>(p[-3]) == 0x82 &&
        p[-2] == 0x64) {
      found.lastCorner = static_cast<int>(p - 3 - line);
    }
  }
  return found;
}

PeriodBytes findPeriodBytes(const char* lineBuffer, int length) {
#if MEBRA_SSE2
  // The pairs of bytes that start at 0 to length - 2, sixteen at a time:
  // the bytes at k beside those at k + 1. No load reaches past byte
  // kLineTextBytes, which lies within the buffer.
  static_assert(kLineTextBytes + 1 <= kLineBufferSize);
  PeriodBytes found;
  for (int k = 0; k + 1 < length; k += 16) {
    const int pairs = length - 1 - k;
    const unsigned inLine = pairs >= 16 ? 0xFFFFu : (1u << pairs) - 1;
    unsigned periods =
        bytes::bits(bytes::both(
            bytes::equalTo(bytes::load16(lineBuffer + k), '\x81'),
            bytes::equalTo(bytes::load16(lineBuffer + k + 1), 'D'))) &
        inLine;
    if (periods == 0) continue;
    found.period = true;
    for (; periods != 0; periods &= periods - 1) {
      const int at = k + std::countr_zero(periods);
      if (at >= 2 && static_cast<unsigned char>(lineBuffer[at - 2]) == 0x82 &&
          lineBuffer[at - 1] == 0x64) {
        found.lastCorner = at - 2;
      }
    }
  }
  return found;
#else
  return findPeriodBytesPlain(lineBuffer, length);
#endif
}

namespace {

// One step of the scan of a menu line: a character that is a blank, a line
// feed or a number, or the first of a run of characters that are none of
// these. Whatever follows such a first character up to the next blank, line
// feed or digit changes nothing in the split of an item: each condition of
// the split was already tested with the same state, and the code before the
// next step stays one that is no blank and not 0, which is all that is asked
// of it. So the steps of a line are found once, and the split of every item
// on it goes over them alone. A split cuts the line at the number of a step;
// as each step is found from its own position on, the steps from there are
// the ones a scan of the rest of the line would find.
struct ScanStep {
  std::int16_t at;           // the last byte read in this step
  std::int16_t numberStart;  // where its number begins, -1 for none
  std::int16_t numberValue;  // the number, 0 when no period follows it
  SjisCode code;             // the character; for a number, what follows it
};

// The steps of a line, and the code of the character before the first one.
// A line of n bytes has at most n steps.
struct LineSteps {
  static constexpr int kMost = static_cast<int>(kLineBufferSize);
  ScanStep step[kMost];
  int count = 0;
  SjisCode before = 0;
};

void findSteps(const unsigned char* bytes, int length, LineSteps& steps) {
  // Before the first digit no condition of the split can hold (no number has
  // been read and no item begun), so the characters before it only give the
  // code before the first step.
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
  steps.before = 0;
  if (lastChar >= 0) {
    const unsigned char b = bytes[lastChar];
    steps.before = isLeadByte(b)
                       ? static_cast<SjisCode>(b * 256 + bytes[lastChar + 1])
                       : b;
  }
  int count = 0;
  for (; i < length && count < LineSteps::kMost; ++i) {
    ScanStep& s = steps.step[count++];
    s.numberStart = -1;
    SjisCode code = bytes[i];
    if (isLeadByte(bytes[i])) {
      code = static_cast<SjisCode>(bytes[i] * 256 + bytes[i + 1]);
      ++i;
    }
    if (isFullWidthDigit(code)) {
      s.numberStart = static_cast<std::int16_t>(i - 1);
      const int first = code - 0x824F;
      const SjisCode ahead = lookAhead(bytes, i + 1, length);
      if (ahead == kPeriodCode) {
        s.numberValue = static_cast<std::int16_t>(first);
        code = ahead;
      } else if (isFullWidthDigit(ahead)) {
        i += 2;
        const SjisCode second = lookAhead(bytes, i + 1, length);
        s.numberValue = static_cast<std::int16_t>(
            second == kPeriodCode ? 10 * first + (ahead - 0x824F) : 0);
        code = second;
      } else {
        s.numberValue = 0;
        code = ahead;
      }
    }
    s.at = static_cast<std::int16_t>(i);
    s.code = code;
    if (code != 0 && code != kLineFeed && !isBlankCode(code)) {
      // `next` is the start of the character behind the step.
      const unsigned char* next = bytes + i + 1;
      const unsigned char* const end = bytes + length;
      while (next < end) {
        const unsigned step = kScan.kind[*next];
        if (step == kOne || step == kTwo) {
          next += step;
        } else if (step == kStop || asksStop(next)) {
          break;
        } else {
          next += 2;
        }
      }
      i = static_cast<int>(next - bytes) - 1;
    }
  }
  steps.count = count;
}

// Where an item's text stands in its line: the bytes its slot holds.
struct ItemPlace {
  int at;
  int length;
};

// The split of item `n` (>= 1) off the part of a line of `length` bytes that
// begins with step `from` (the line's start, or a number where an earlier
// split cut it), whose character before is `previous`. When found: the
// item's text goes to `slot`; for kCut, `cutStep` is the step where the
// rest of the line begins. Adds to `numbersSeen` bit v for every item
// number v < 64 that part holds: while it stays unchanged, an n whose bit is
// clear finds nothing.
Split splitAt(const char* line, int length, const LineSteps& steps, int from,
              SjisCode previous, char* slot, int n, std::uint64_t& numbersSeen,
              int& cutStep, ItemPlace& place) {
  int itemStart = -1;
  int nextStart = -1;
  int nextStep = -1;
  int itemEnd = -1;
  int numberStart = -1;
  int numberStep = -1;
  int numberValue = 0;
  bool blankSeen = false;
  for (int k = from; k < steps.count; ++k) {
    const ScanStep& s = steps.step[k];
    const SjisCode code = s.code;
    const int i = s.at;
    if (s.numberStart >= 0) {
      numberStart = s.numberStart;
      numberStep = k;
      numberValue = s.numberValue;
      if (numberValue < 64) numbersSeen |= std::uint64_t{1} << numberValue;
    }
    // The first occurrence of n wins once the next item has been seen.
    if (numberValue == n && nextStart < 0 &&
        (previous == kBlank || previous == kWideBlank || previous == 0)) {
      itemStart = numberStart;
    }
    if (itemStart >= 0 && isBlankCode(code)) blankSeen = true;
    if (numberValue == n + 1 && blankSeen) {
      nextStart = numberStart;
      nextStep = numberStep;
    }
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

  if (nextStart >= 0) {
    int end = (itemEnd >= 0 && itemEnd < nextStart) ? itemEnd : nextStart;
    if (end <= itemStart) end = nextStart;
    place = {itemStart, static_cast<int>(copyItemText(
                            slot, line + itemStart,
                            static_cast<std::size_t>(end - itemStart)))};
    cutStep = nextStep;
    return Split::kCut;
  }
  if (itemStart >= 0) {
    int end = itemEnd >= 0 ? itemEnd : length;
    if (end <= itemStart) end = length;
    place = {itemStart, static_cast<int>(copyItemText(
                            slot, line + itemStart,
                            static_cast<std::size_t>(end - itemStart)))};
    return Split::kKept;
  }
  return Split::kNone;
}

// Splits items off one menu line (`length` bytes, terminated there), whose
// periods are `periods`, from item `first` (<= 49) on, into `menu`; returns
// the number of the next item to look for. With `places`, says there where
// each item's text stands in the line, from item `first` on.
int splitLine(const char* line, int length, const PeriodBytes& periods,
              MenuTable& menu, int first, ItemPlace* places = nullptr) {
  ItemPlace unused{};
  int n = first;
  LineSteps steps;
  findSteps(reinterpret_cast<const unsigned char*>(line), length, steps);
  // What is left of the line begins at step `from`, byte `rest`.
  int from = 0;
  int rest = 0;
  // The numbers of the line as last scanned, valid while it is unchanged.
  std::uint64_t numbersSeen = 0;
  bool unchanged = false;
  while (n <= kLastMenuItem) {
    if (unchanged && (numbersSeen >> n & 1) == 0) break;
    // The corner end item takes the rest of the line.
    ItemPlace& place = places != nullptr ? places[n - first] : unused;
    if (periods.lastCorner >= rest) {
      if (const char* corner = sjisFindText(line + rest, kCornerEndItem)) {
        std::strcpy(menu.slot[n++], kCornerEndItem);
        place = {static_cast<int>(corner - line),
                 static_cast<int>(sizeof kCornerEndItem - 1)};
        break;
      }
    }
    numbersSeen = 0;
    int cutStep = 0;
    const Split split =
        splitAt(line, length, steps, from, rest == 0 ? steps.before : 0,
                menu.slot[n], n, numbersSeen, cutStep, place);
    if (split == Split::kNone) break;
    ++n;
    if (split == Split::kCut) {
      from = cutStep;
      rest = steps.step[cutStep].numberStart;
    }
    unchanged = split == Split::kKept;
  }
  return n;
}

// A hash of the line `line` of `length` bytes, split from item `first` on:
// of its length, the number and three words of it.
std::uint64_t rememberedHash(const char* line, std::size_t length, int first) {
  std::uint64_t head = 0;
  std::uint64_t middle = 0;
  std::uint64_t tail = 0;
  if (length >= 8) {
    std::memcpy(&head, line, 8);
    std::memcpy(&middle, line + length / 2 - 4, 8);
    std::memcpy(&tail, line + length - 8, 8);
  } else {
    std::memcpy(&head, line, length);
  }
  std::uint64_t h =
      (length << 8 | static_cast<std::uint64_t>(first)) * 0x9E3779B97F4A7C15u;
  h = (h ^ head) * 0xFF51AFD7ED558CCDu;
  h = (h ^ middle) * 0xC4CEB9FE1A85EC53u;
  return (h ^ tail) * 0x9E3779B97F4A7C15u;
}

// Puts the line at `way` of `set` in front of its set, the others behind it
// in the order they had.
template <typename Line>
void moveToFront(Line* set, std::size_t way) {
  if (way == 0) return;
  const Line line = set[way];
  std::memmove(set + 1, set, way * sizeof *set);
  set[0] = line;
}

// splitLine() of a line split before gives what it gave then: the same
// items, written to the same slots byte for byte (each item's text and its
// terminator). Only a line whose first NUL is its terminator is kept, so
// that every byte split reads is among those compared, and every item is a
// string. The line's `size` bytes fit the lines of `table`, whose set for
// the line is the one of `hash`.
template <typename Line, std::size_t kLines>
int splitRememberedIn(Line (&table)[kLines], std::uint64_t hash,
                      const char* line, std::size_t size,
                      const PeriodBytes& periods, MenuTable& menu, int first) {
  constexpr std::size_t kSets = kLines / MenuTable::kWays;
  static_assert(kSets * MenuTable::kWays == kLines);
  // The hash's high half scaled to the sets.
  Line* const set = table + ((hash >> 32) * kSets >> 32) * MenuTable::kWays;
  for (std::size_t way = 0; way < MenuTable::kWays; ++way) {
    const Line& kept = set[way];
    if (kept.size == size + 1 && kept.first == first &&
        std::memcmp(kept.text, line, size) == 0) {
      for (int k = 0; k < kept.next - first; ++k) {
        char* const slot = menu.slot[first + k];
        bytes::copyFew(slot, line + kept.itemAt[k], kept.itemLength[k]);
        slot[kept.itemLength[k]] = '\0';
      }
      const int next = kept.next;
      moveToFront(set, way);
      return next;
    }
  }
  const int length = static_cast<int>(size);
  // Each item's text stands in the line: the corner end item where it was
  // found, any other where it was cut from.
  ItemPlace places[kMenuSlots];
  const int next = splitLine(line, length, periods, menu, first, places);
  if (next - first > Line::kItems) return next;
  Line found;
  for (int k = 0; k < next - first; ++k) {
    found.itemAt[k] = static_cast<std::uint8_t>(places[k].at);
    found.itemLength[k] = static_cast<std::uint8_t>(places[k].length);
  }
  found.size = static_cast<std::uint8_t>(size + 1);
  found.first = static_cast<std::uint8_t>(first);
  found.next = static_cast<std::uint8_t>(next);
  std::memcpy(found.text, line, size);
  // The line used longest ago gives way.
  set[MenuTable::kWays - 1] = found;
  moveToFront(set, MenuTable::kWays - 1);
  return next;
}

// splitLine() by way of the remembered lines; `measured` says that length
// is strlen(line) already, as for a line the reader delivered.
int splitRememberedLine(const char* line, int length, bool measured,
                        const PeriodBytes& periods, MenuTable& menu,
                        int first) {
  const auto size = static_cast<std::size_t>(length);
  if (size + 1 > kLineBufferSize || (!measured && std::strlen(line) != size)) {
    return splitLine(line, length, periods, menu, first);
  }
  const std::uint64_t hash = rememberedHash(line, size, first);
  if (size <= MenuTable::kShortText) {
    return splitRememberedIn(menu.shortLines, hash, line, size, periods, menu,
                             first);
  }
  return splitRememberedIn(menu.longLines, hash, line, size, periods, menu,
                           first);
}

// Reads the menu up to a prompt line or the log's end; true at a prompt
// line, read into `lineBuffer`, which starts at *promptStart.
template <bool kRemember>
bool captureMenuWith(char* lineBuffer, MenuTable& menu, LogStream& log,
                     std::uint64_t* promptStart) {
  int itemCounter = 1;
  std::uint64_t restore = log.tell();
  bool atPrompt = false;
  // Reads never store into the spare last byte: with a terminator there, a
  // line's bytes always end within the buffer.
  lineBuffer[kLineBufferSize - 1] = '\0';
  menu.mayHoldCornerEnd = false;
  for (;;) {
    ReadLine read{};
    const bool isDelivered = readLogLine(lineBuffer, kLineCapacity, log, &read);
    const std::size_t delivered = read.length;
    // A line that begins with 0x1A is still a line when the log goes on.
    const bool isLine = isDelivered || !log.atEnd();
    if (!isLine) break;
    const int length =
        static_cast<int>(isDelivered ? delivered : std::strlen(lineBuffer));
    // A line shorter than the prompt marker cannot hold it.
    if (length >= kMarkerLength && isPromptLine(lineBuffer)) {
      atPrompt = true;
      break;
    }
    if (itemCounter <= kLastMenuItem) {
      const PeriodBytes periods =
          kRemember ? findPeriodBytes(lineBuffer, length)
                    : findPeriodBytesPlain(lineBuffer, length);
      if (periods.period) {
        if (periods.lastCorner >= 0) menu.mayHoldCornerEnd = true;
        itemCounter =
            kRemember
                ? splitRememberedLine(lineBuffer, length, isDelivered, periods,
                                      menu, itemCounter)
                : splitLine(lineBuffer, length, periods, menu, itemCounter);
      }
    }
    // A last line without a line end has been looked at; the log ends here.
    if (log.atEnd()) break;
    restore = log.tell();
  }
  if (itemCounter <= kLastMenuItem) menu.slot[itemCounter][0] = '\0';
  *promptStart = restore;
  return atPrompt;
}

}  // namespace

std::size_t copyItemText(char* slot, const char* text, std::size_t length) {
  const std::size_t kept = sjisFitLength(text, length, kItemSize - 1);
  std::memcpy(slot, text, kept);
  slot[kept] = '\0';
  return kept;
}

bool splitMenuItem(char* line, char* slot, int n) {
  const int length = static_cast<int>(std::strlen(line));
  const PeriodBytes periods = findPeriodBytesPlain(line, length);
  if (!periods.period) return false;
  if (periods.lastCorner >= 0 &&
      sjisFindText(line, kCornerEndItem) != nullptr) {
    std::strcpy(slot, kCornerEndItem);
    line[0] = '\0';
    return true;
  }
  LineSteps steps;
  findSteps(reinterpret_cast<const unsigned char*>(line), length, steps);
  std::uint64_t numbersSeen = 0;
  int cutStep = 0;
  ItemPlace place{};
  const Split split = splitAt(line, length, steps, 0, steps.before, slot, n,
                              numbersSeen, cutStep, place);
  if (split == Split::kCut) {
    const int cut = steps.step[cutStep].numberStart;
    std::memmove(line, line + cut, static_cast<std::size_t>(length - cut + 1));
  }
  return split != Split::kNone;
}

void captureMenu(char* lineBuffer, MenuTable& menu, LogStream& log) {
  std::uint64_t promptStart = 0;
  if (captureMenuWith<true>(lineBuffer, menu, log, &promptStart))
    log.seek(promptStart);
}

bool captureMenuToPrompt(char* lineBuffer, MenuTable& menu, LogStream& log,
                         std::uint64_t* promptStart) {
  return captureMenuWith<true>(lineBuffer, menu, log, promptStart);
}

void captureMenuPlain(char* lineBuffer, MenuTable& menu, LogStream& log) {
  std::uint64_t promptStart = 0;
  if (captureMenuWith<false>(lineBuffer, menu, log, &promptStart))
    log.seek(promptStart);
}

}  // namespace mebra
