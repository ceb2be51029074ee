#include "output/one_line_list.h"

#include <bit>
#include <cstring>

#include "output/decimal.h"
#include "output/listing_line.h"
#include "output/messages.h"
#include "output/title_shortening.h"
#include "platform/byte_vector.h"
#include "sjis/sjis_string.h"
#include "sjis/width_conversion.h"

namespace mebra {
namespace {

// Where a layout puts the title, and how many bytes of it.
struct TitleColumns {
  int from;
  int most;
};

constexpr TitleColumns titleColumnsOf(OneLineLayout layout) {
  switch (layout) {
    case OneLineLayout::kLimit:
      return {24, 47};
    case OneLineLayout::kDate:
      return {28, 44};
    case OneLineLayout::kSize:
      return {28, 47};
    case OneLineLayout::kNormal:
      break;
  }
  return {28, 51};
}

using bytes::copyOverlapping;
using bytes::copyShort;

// Copies at most 64 bytes (a title).
[[gnu::always_inline]] inline void copyMedium(char* dest, const char* text,
                                              std::size_t length) {
  if (!copyOverlapping<32>(dest, text, length) &&
      !copyOverlapping<16>(dest, text, length) &&
      !copyOverlapping<8>(dest, text, length)) {
    copyShort(dest, text, length);
  }
}

// Eight bytes of zeros, eight of ones, eight of zeros: the masks of the
// blends below, read at an offset.
constexpr unsigned char kMaskBytes[24] = {
    0,    0,    0,    0,    0,    0,    0,    0,     //
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  //
    0,    0,    0,    0,    0,    0,    0,    0};

// A mask the size of Word that marks its first `length` bytes (at most 8).
template <typename Word>
Word leadingMask(std::size_t length) {
  Word mask;
  std::memcpy(&mask, kMaskBytes + 16 - length, sizeof mask);
  return mask;
}
// A mask the size of Word that marks its last `length` bytes (at most as
// many as it holds).
template <typename Word>
Word trailingMask(std::size_t length) {
  Word mask;
  std::memcpy(&mask, kMaskBytes + 8 + length - sizeof(Word), sizeof mask);
  return mask;
}

// Writes the bytes of `bytes` that `mask` marks over `dest` and leaves the
// others: a word read, blended and written back, as a copy of the marked
// bytes alone would leave it. Bitwise operations act on each byte alike, so
// this holds in any byte order.
template <typename Word>
void blend(char* dest, Word bytes, Word mask) {
  Word word;
  std::memcpy(&word, dest, sizeof word);
  word = static_cast<Word>((word & ~mask) | (bytes & mask));
  std::memcpy(dest, &word, sizeof word);
}

// The bytes at `p` as a Word, in memory order.
template <typename Word>
Word wordAt(const char* p) {
  return bytes::load<Word>(p);
}

// The length of `text` up to `max` bytes. memchr reads no further than the
// terminator it finds.
std::size_t boundedLength(const char* text, std::size_t max) {
  const void* end = std::memchr(text, '\0', max);
  return end != nullptr
             ? static_cast<std::size_t>(static_cast<const char*>(end) - text)
             : max;
}

// The length of a short `text` up to `max` bytes, byte by byte; sets
// `lf` when one of those bytes is a LF.
std::size_t shortLength(const char* text, std::size_t max, bool& lf) {
  std::size_t n = 0;
  for (; n < max && text[n] != '\0'; ++n) {
    if (text[n] == '\n') lf = true;
  }
  return n;
}

// A text that fits whole needs no character-aware cut.
std::size_t fitLength(const char* text, std::size_t length, std::size_t max) {
  return length <= max ? length : sjisFitLength(text, length, max);
}

// A file name column split at its first "." into the base name and the
// extension, each up to its first blank (the search is `find`, so that the
// tuned record and its plain twin split alike) and cut to 8 and 3 bytes.
struct NameParts {
  std::size_t baseLength;
  const char* extension;
  std::size_t extensionLength;
};
template <typename Find>
NameParts splitFileName(const char* name, std::size_t nameLength, Find find) {
  NameParts parts{0, name + nameLength, 0};
  const std::size_t dotAt = find(name, nameLength, '.');
  if (dotAt < nameLength) {
    parts.baseLength = dotAt;
    parts.extension = name + dotAt + 1;
    parts.extensionLength = find(parts.extension, nameLength - dotAt - 1, ' ');
  } else {
    parts.baseLength = find(name, nameLength, ' ');
  }
  parts.baseLength = fitLength(name, parts.baseLength, 8);
  parts.extensionLength = fitLength(parts.extension, parts.extensionLength, 3);
  return parts;
}

// The extension field holds at most three bytes, so it holds "LZH" or "ARK"
// exactly when either occurs in it.
bool isKeptExtension(const char (&extension)[4]) {
  const auto word = wordAt<std::uint32_t>(extension);
  return word == wordAt<std::uint32_t>("LZH") ||
         word == wordAt<std::uint32_t>("ARK");
}

// The start of a listing line's fields as takeListingLine() reads them:
// the line itself, or `padded` with its text and blanks behind it.
const char* listingColumns(const ListLine& measured, char (&padded)[48]) {
  // Columns up to the end of the size field (47) are read. A line whose
  // match stands left of the usual column can end before them: past its
  // text it reads blanks, never what earlier lines left in the buffer after
  // the terminator (a LF or a NUL would break the record). From the usual
  // column on, the text reaches them all (at most a LF stands in column 47,
  // after the six size digits that the template asks for).
  static_assert(sizeof padded == kListing.size.end());
  if (measured.match < kListingColumn && measured.textLength < sizeof padded) {
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, measured.text, measured.textLength);
    return padded;
  }
  return measured.text;
}

// The file name column (13 bytes unless the line ends first) and the blank
// after it.
constexpr std::size_t kNameBytes = kListing.fileName.width + 1;

// The entry number's decimal digits, ending in column 13. Five digits keep
// their last four; column 9 keeps the board code.
void putEntryNumber(char* record, std::int32_t entryNumber) {
  const auto number = static_cast<std::int16_t>(entryNumber);
  if (number > 0) {
    using decimal_detail::kDigitPairs;
    const auto value = static_cast<unsigned>(number);
    const unsigned last4 = value < 10000 ? value : value % 10000;
    char digits[4];
    std::memcpy(digits, kDigitPairs.text + 2 * (last4 / 100), 2);
    std::memcpy(digits + 2, kDigitPairs.text + 2 * (last4 % 100), 2);
    const std::size_t shown = value >= 1000  ? 4
                              : value >= 100 ? 3
                              : value >= 10  ? 2
                                             : 1;
    blend(record + kEntryNumberEnd - 4, wordAt<std::uint32_t>(digits),
          trailingMask<std::uint32_t>(shown));
  }
  record[kEntryNumberEnd] = '.';
}

// The base name and, unless the record keeps an LZH or ARK extension, the
// extension where the layout puts it. Words are read from `name` and
// `parts.extension`: eight bytes and four.
void putName(OneLineWriterState& s, const char* name, const NameParts& parts,
             OneLineOptions options) {
  char* record = s.record;
  blend(record + kNameColumn, wordAt<std::uint64_t>(name),
        leadingMask<std::uint64_t>(parts.baseLength));
  // Once a record holds an LZH or ARK extension, that extension stays.
  if (!isKeptExtension(s.lastExtension)) {
    const auto extensionWord = wordAt<std::uint32_t>(parts.extension);
    const auto extensionMask =
        leadingMask<std::uint32_t>(parts.extensionLength);
    if (options.alignedExtensions) {
      record[kAlignedDotColumn] = '.';
      blend(record + kAlignedDotColumn + 1, extensionWord, extensionMask);
    } else if (options.layout == OneLineLayout::kLimit) {
      // No extension in this layout.
    } else {
      const int at = kNameColumn + static_cast<int>(parts.baseLength);
      record[at] = '.';
      blend(record + at + 1, extensionWord, extensionMask);
    }
    // The extension and zeros after it.
    const auto kept = static_cast<std::uint32_t>(extensionWord & extensionMask);
    std::memcpy(s.lastExtension, &kept, sizeof kept);
  }
}

// takeListingLine() of a line whose text ends before column 48: its
// columns read as far as they go (or blanks past them), its name field
// searched within its text.
[[gnu::noinline, gnu::cold]] void takeShortListingLine(const ListLine& measured,
                                                       OneLineWriterState& s,
                                                       OneLineOptions options) {
  char padded[kListing.size.end()];
  const char* line = listingColumns(measured, padded);
  // The record's columns and codes taken from this line hold no LF or
  // terminator when the text reaches past the date.
  const bool clean = measured.textLength >= kListing.date.end();
  s.recordClean = s.recordClean && clean;
  s.codesClean = clean;
  s.recordEnd = 0;
  putEntryNumber(s.record, measured.entryNumber);
  // A text that goes on past column 36 lets the field searches read whole
  // words.
  const char* name = line + kListing.fileName.from;
  const bool roomy = measured.length >= kRoomyLength;
  const std::size_t nameLength =
      roomy ? kNameBytes : boundedLength(name, kNameBytes);
  const auto find = [roomy](const char* p, std::size_t n, char c) {
    if (roomy) return findInField(p, n, c);
    const void* hit = std::memchr(p, c, n);
    return hit != nullptr
               ? static_cast<std::size_t>(static_cast<const char*>(hit) - p)
               : n;
  };
  // A listing line holds more than the template's 28 bytes after its first
  // column, so the words read from the name and the extension stay within
  // it.
  putName(s, name, splitFileName(name, nameLength, find), options);
  s.sizeTotal =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(s.sizeTotal) +
                                sizeColumnOf(line, kListing.size.end()));
  std::memcpy(s.dateColumns, line + kListing.date.from, sizeof s.dateColumns);
}

// splitFileName() of a whole name field (sixteen bytes readable): with
// vectors, the field compared once for "." and once for blanks.
NameParts splitNameField(const char* name) {
#if MEBRA_SSE2
  const bytes::Vec field = bytes::load16(name);
  const unsigned dots = bytes::equalBits(field, '.') & ((1u << kNameBytes) - 1);
  // A blank behind the field ends a name or an extension that runs to it.
  const unsigned blanks = bytes::equalBits(field, ' ') | (1u << kNameBytes);
  NameParts parts{0, name + kNameBytes, 0};
  if (dots != 0) {
    const auto dot = static_cast<unsigned>(std::countr_zero(dots));
    parts.baseLength = dot;
    parts.extension = name + dot + 1;
    parts.extensionLength =
        static_cast<std::size_t>(std::countr_zero(blanks >> (dot + 1)));
  } else {
    parts.baseLength = static_cast<std::size_t>(std::countr_zero(blanks));
  }
  parts.baseLength = fitLength(name, parts.baseLength, 8);
  parts.extensionLength = fitLength(parts.extension, parts.extensionLength, 3);
  return parts;
#else
  return splitFileName(name, kNameBytes, findInField);
#endif
}

}  // namespace

// Kept out of line, as is takeCompletingLine(): the feed that calls them
// stays small enough to go inline into the list loop.
[[gnu::noinline]] void takeListingLine(const ListLine& measured,
                                       OneLineWriterState& s,
                                       OneLineOptions options) {
  if (measured.textLength < kListing.size.end()) [[unlikely]] {
    takeShortListingLine(measured, s, options);
    return;
  }
  // The usual line: its text goes on past the size column, so every column
  // is read in place (nothing of it is a LF or a terminator) and the name
  // field's sixteen bytes can be read whole.
  const char* line = measured.text;
  s.codesClean = true;
  s.recordEnd = 0;
  putEntryNumber(s.record, measured.entryNumber);
  const char* name = line + kListing.fileName.from;
  putName(s, name, splitNameField(name), options);
  s.sizeTotal = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(s.sizeTotal) + measured.sizeColumn);
  // Only the last listing line's date counts; its codes are made when the
  // record is completed.
  std::memcpy(s.dateColumns, line + kListing.date.from, sizeof s.dateColumns);
}

// The columns of takeListingLine(), each byte stored by itself.
void takeListingLinePlain(const ListLine& measured, OneLineWriterState& s,
                          OneLineOptions options) {
  char padded[kListing.size.end()];
  const char* line = listingColumns(measured, padded);
  char* record = s.record;
  const bool clean = measured.textLength >= kListing.date.end();
  s.recordClean = s.recordClean && clean;
  s.codesClean = clean;
  s.recordEnd = 0;
  const std::int16_t number = static_cast<std::int16_t>(measured.entryNumber);
  if (number > 0) {
    // Right-aligned before the ".", at most its last four digits.
    unsigned value = static_cast<unsigned>(number);
    for (int at = kEntryNumberEnd - 1; at >= kEntryNumberEnd - 4; --at) {
      record[at] = static_cast<char>('0' + value % 10);
      value /= 10;
      if (value == 0) break;
    }
  }
  record[kEntryNumberEnd] = '.';

  const char* name = line + kListing.fileName.from;
  const std::size_t nameLength = boundedLength(name, kNameBytes);
  const auto find = [](const char* p, std::size_t n, char c) {
    std::size_t k = 0;
    while (k < n && p[k] != c) ++k;
    return k;
  };
  const auto [baseLength, extension, extensionLength] =
      splitFileName(name, nameLength, find);
  for (std::size_t k = 0; k < baseLength; ++k) {
    record[kNameColumn + k] = name[k];
  }
  if (!isKeptExtension(s.lastExtension)) {
    int at = -1;
    if (options.alignedExtensions) {
      at = kAlignedDotColumn;
    } else if (options.layout != OneLineLayout::kLimit) {
      at = kNameColumn + static_cast<int>(baseLength);
    }
    if (at >= 0) {
      record[at] = '.';
      for (std::size_t k = 0; k < extensionLength; ++k) {
        record[at + 1 + static_cast<int>(k)] = extension[k];
      }
    }
    for (std::size_t k = 0; k < sizeof s.lastExtension; ++k) {
      s.lastExtension[k] = k < extensionLength ? extension[k] : '\0';
    }
  }
  s.sizeTotal = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(s.sizeTotal) +
      sizeColumnOfPlain(line, measured.textLength >= kListing.size.end()
                                  ? measured.textLength
                                  : kListing.size.end()));
  for (std::size_t k = 0; k < sizeof s.dateColumns; ++k) {
    s.dateColumns[k] = line[kListing.date.from + k];
  }
}

namespace {

// "%03d" of 0 to 999, four bytes apart.
struct ThreeDigits {
  char text[4000];
  constexpr ThreeDigits() : text() {
    for (int k = 0; k < 1000; ++k) {
      text[4 * k] = static_cast<char>('0' + k / 100);
      text[4 * k + 1] = static_cast<char>('0' + k / 10 % 10);
      text[4 * k + 2] = static_cast<char>('0' + k % 10);
    }
  }
};
constexpr ThreeDigits kThreeDigits{};

// The size code of a record: its size total in thousands as "%03d" writes
// it, cut to three bytes, or "***" from a million on; written to dest[0-2].
// "%03d" of a negative number: at least three characters, zeros after the
// sign; of a wider text (only a sum that wrapped gives one) the first three
// are kept.
[[gnu::noinline, gnu::cold]] void putNegativeSizeCode(char* dest,
                                                      std::int32_t thousands) {
  char digits[12];
  const std::size_t n = formatDecimal(thousands, digits);
  const bool negative = digits[0] == '-';
  char padded[16];
  std::size_t at = 0;
  if (negative) padded[at++] = '-';
  for (std::size_t width = n; width < 3; ++width) padded[at++] = '0';
  std::memcpy(padded + at, digits + (negative ? 1 : 0), n - (negative ? 1 : 0));
  std::memcpy(dest, padded, 3);
}

// REQUIRES: dest[3] is written after it.
void putSizeCode(char* dest, std::int32_t sizeTotal) {
  const std::int32_t thousands = sizeTotal / 1000;
  if (thousands >= 1000) {
    std::memcpy(dest, "***", 3);
  } else if (thousands >= 0) {
    // Four bytes: the fourth falls on the column after the code, which the
    // record's end takes next.
    std::memcpy(dest, kThreeDigits.text + 4 * thousands, 4);
  } else {
    putNegativeSizeCode(dest, thousands);
  }
}

// The year and month code (a month from 10 on as a letter) of the date
// columns 30-37.
void putYearMonthCode(char* dest, const char (&date)[8]) {
  dest[0] = date[0];
  dest[1] = date[1];
  char month = date[4];
  if (date[3] == '1') {
    if (date[4] == '0') month = 'A';
    if (date[4] == '1') month = 'B';
    if (date[4] == '2') month = 'C';
  }
  dest[2] = month;
}

// The date code: year, month and day, blanks in the month's and the day's
// tens made zeros.
void putDateCode(char* dest, const char (&date)[8]) {
  const int dateColumns[6] = {0, 1, 3, 4, 6, 7};
  for (int k = 0; k < 6; ++k) {
    const char c = date[dateColumns[k]];
    dest[k] = (c == ' ' && (k == 2 || k == 4)) ? '0' : c;
  }
}

}  // namespace

char* lastClosePlain(char* line, std::size_t length) {
  for (char* p = line + length; p != line;) {
    if (*--p == ')') return p;
  }
  return nullptr;
}

namespace {

// lastClose() for the completing line, inline: its call cost about as much
// as the search itself for the usual line, which ends in ")" and its line
// end.
[[gnu::always_inline]] inline char* findLastClose(char* line,
                                                  std::size_t length) {
#if MEBRA_SSE2
  if (length >= 16) {
    char* const tail = line + length - 16;
    const unsigned hits = bytes::equalBits(bytes::load16(tail), ')');
    if (hits != 0) return tail + std::bit_width(hits) - 1;
    length -= 16;
  }
#endif
  return lastClosePlain(line, length);
}

}  // namespace

char* lastClose(char* line, std::size_t length) {
  return findLastClose(line, length);
}

namespace {

// The title of a completing line: from behind its first "(" to the first
// cut or end behind it.
struct EntryTitle {
  const char* text;
  std::size_t length;
};

// Cuts the completing line at its last ")" and at its LF (measured again)
// and returns its title.
[[gnu::always_inline]] inline EntryTitle cutCompletingLine(char* line,
                                                           ListLine& measured) {
  char* const close = findLastClose(line, measured.length);
  char* const lineEnd = line + measured.length;
  // The LF, or the terminator of a line without one.
  char* const lf = line + measured.textLength;
  EntryTitle title{"", 0};
  if (measured.open != nullptr) {
    title.text = line + (measured.open - measured.text) + 1;
    const char* titleEnd = lf >= title.text ? lf : lineEnd;
    if (close != nullptr && close >= title.text && close < titleEnd) {
      titleEnd = close;
    }
    title.length = static_cast<std::size_t>(titleEnd - title.text);
  }
  *lf = '\0';
  char* end = lf;
  if (close != nullptr) {
    *close = '\0';
    if (close < end) end = close;
  }
  cutListLine(measured, static_cast<std::size_t>(end - line));
  return title;
}

// Puts the first `n` bytes of `title` (at most its room) at `at`, the
// record's title column. A last byte that begins a character whose second
// byte is cut off is blanked, or, in the layout without codes, left out.
// Returns how many bytes of the title the record shows.
template <OneLineLayout kLayout>
[[gnu::always_inline]] inline std::size_t putTitle(char* at, const char* title,
                                                   std::size_t n) {
  copyMedium(at, title, n);
  // The kind of a byte depends on the bytes before it only, so the title
  // need not be cut at n to judge its byte n - 1. Only a possible first
  // byte can be one; most titles end in another.
  if (n >= 1 && isLeadByte(static_cast<unsigned char>(title[n - 1])) &&
      sjisByteKindWithin(title, n - 1) == 1) {
    if constexpr (kLayout != OneLineLayout::kNormal) {
      at[n - 1] = ' ';
    } else {
      return n - 1;
    }
  }
  return n;
}

// putTitle() of a title too long for its room, shortened first: only the
// shortened title's first `most` bytes are shown, so its first `most`
// bytes are made; in LIMIT whether it holds more decides on a higher
// degree: its first most + 1 bytes tell. Out of line, with the room it
// shortens into: most titles fit.
template <OneLineLayout kLayout>
[[gnu::noinline]] std::size_t putShortenedTitle(char* at, EntryTitle entry) {
  constexpr auto most = static_cast<std::size_t>(titleColumnsOf(kLayout).most);
  constexpr std::size_t limit =
      kLayout == OneLineLayout::kLimit ? most + 1 : most;
  char shortened[kRecordColumns + 1];
  std::size_t length =
      shortenTitleStart(shortened, entry.text, entry.length, 1, limit);
  if constexpr (kLayout == OneLineLayout::kLimit) {
    for (int degree = 2; degree <= 3 && length > most; ++degree) {
      length =
          shortenTitleStart(shortened, entry.text, entry.length, degree, limit);
    }
  }
  return putTitle<kLayout>(at, shortened, length < most ? length : most);
}

// Completes the pending record with the title of the completing line and,
// by the layout, its codes or its end.
template <OneLineLayout kLayout>
void completeRecord(char* line, ListLine& measured, OneLineWriterState& s) {
  const EntryTitle entry = cutCompletingLine(line, measured);
  constexpr TitleColumns columns = titleColumnsOf(kLayout);
  char* const record = s.record;
  char* const at = record + columns.from;
  const std::size_t shown =
      entry.length <= static_cast<std::size_t>(columns.most)
          ? putTitle<kLayout>(at, entry.text, entry.length)
          : putShortenedTitle<kLayout>(at, entry);
  if constexpr (kLayout == OneLineLayout::kNormal) {
    at[shown] = '\n';
    at[shown + 1] = '\0';
    s.recordEnd = static_cast<std::uint8_t>(columns.from + shown + 1);
    return;
  }
  if constexpr (kLayout == OneLineLayout::kLimit) {
    putYearMonthCode(record + kYearMonthColumn, s.dateColumns);
  }
  if constexpr (kLayout == OneLineLayout::kDate) {
    putDateCode(record + kDateCodeColumn, s.dateColumns);
  } else {
    putSizeCode(record + kSizeCodeColumn, s.sizeTotal);
  }
  record[kFullRecordEnd] = '\n';
  record[kFullRecordEnd + 1] = '\0';
  s.recordEnd = kFullRecordEnd + 1;
  s.recordClean = s.recordClean && s.codesClean;
}

[[gnu::noinline]] void takeCompletingLine(char* line, ListLine& measured,
                                          OneLineWriterState& s,
                                          OneLineLayout layout) {
  switch (layout) {
    case OneLineLayout::kLimit:
      return completeRecord<OneLineLayout::kLimit>(line, measured, s);
    case OneLineLayout::kDate:
      return completeRecord<OneLineLayout::kDate>(line, measured, s);
    case OneLineLayout::kSize:
      return completeRecord<OneLineLayout::kSize>(line, measured, s);
    case OneLineLayout::kNormal:
      break;
  }
  completeRecord<OneLineLayout::kNormal>(line, measured, s);
}

}  // namespace

namespace {

void beginRecord(OneLineWriterState& state, const OneLineKeys& keys) {
  std::memset(state.record, ' ', kRecordColumns);
  state.record[kRecordColumns] = '\0';
  std::memcpy(state.record, keys.columns, sizeof keys.columns);
  state.recordClean = keys.clean;
  state.sizeTotal = 0;
  state.lastExtension[0] = '\0';
}

[[gnu::noinline, gnu::cold]] void showFailedWrite(Screen& screen) {
  screen.out("\n");
  screen.out(msg::kDiskFull);
}

// Writes the record; false when the write failed (after the disk-full
// message).
bool writeRecord(TextWriter& stream, OneLineWriterState& state,
                 Screen& screen) {
  constexpr std::size_t kFullRecord = kFullRecordEnd;  // before the LF
  const bool known = state.recordEnd != 0 && state.recordClean;
  bool written;
  char* room = nullptr;
  if (known && state.recordEnd == kFullRecord + 1 &&
      (room = stream.lineRoom(kFullRecord)) != nullptr) {
    // The usual record, all its columns, copied at a size known here.
    std::memcpy(room, state.record, kFullRecord);
    stream.endLine(kFullRecord);
    written = true;
  } else {
    written = known ? stream.writeLine({state.record, state.recordEnd - 1u})
                    : stream.write(state.record);
  }
  state.recordEnd = 0;
  if (!written) showFailedWrite(screen);
  return written;
}

}  // namespace

OneLineKeys measureOneLineKeys(const char* sigName, const char* boardCode,
                               const char* pathCodes) {
  OneLineKeys keys;
  keys.sigName = sigName;
  keys.boardCode = boardCode;
  keys.pathCodes = pathCodes;
  keys.sigLength =
      static_cast<std::uint8_t>(shortLength(sigName, 6, keys.holdLf));
  keys.codesLength =
      static_cast<std::uint8_t>(shortLength(pathCodes, 3, keys.holdLf));
  keys.clean = !keys.holdLf && boardCode[0] != '\n';
  // The SIG name from column 0, the path codes right-aligned before column
  // 9, the board code in it; blanks between.
  std::memset(keys.columns, ' ', sizeof keys.columns);
  copyShort(keys.columns, sigName, keys.sigLength);
  copyShort(keys.columns + 9 - keys.codesLength, pathCodes, keys.codesLength);
  if (boardCode[0] != '\0') keys.columns[9] = boardCode[0];
  return keys;
}

int feedOneLineList(char* buffer, ListLine& line, TextWriter& stream,
                    OneLineWriterState& state, OneLineOptions& options,
                    const OneLineKeys& keys, Screen& screen) {
  if (line.match != 0) {
    if (!state.recordPending) beginRecord(state, keys);
    takeListingLine(line, state, options);
    state.recordPending = true;
  } else if (state.recordPending) {
    takeCompletingLine(buffer, line, state, options.layout);
    if (!writeRecord(stream, state, screen)) {
      options.on = false;
      screen.out(msg::kOneLineOff);
    }
    state.recordPending = false;
  }
  return line.match;
}

}  // namespace mebra
