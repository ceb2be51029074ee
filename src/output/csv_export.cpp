#include "output/csv_export.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "output/decimal.h"
#include "output/listing_line.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Nonzero when one of the eight bytes is below 0x20 or a double quote. Only
// such a byte can make a field differ from its text (a quote is doubled, CR
// and LF are left out); the other control bytes merely cost the careful copy.
constexpr std::uint64_t needsCare(std::uint64_t w) {
  const std::uint64_t quotes = w ^ (kEveryByte * '"');
  return (((w - kEveryByte * 0x20) & ~w) | ((quotes - kEveryByte) & ~quotes)) &
         kHighBits;
}

std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
std::uint32_t load4(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Copies `size` bytes (at least 1) to `out` and tells whether they go into
// a field as they are; when not, the caller formats the field again the
// careful way. Words overlap where the size is not a multiple of theirs.
[[gnu::always_inline]] inline bool copyPlain(const char* text, std::size_t size,
                                             char* out) {
  if (size < 4) {
    // The first, middle and last byte cover one to three bytes.
    const unsigned char first = static_cast<unsigned char>(text[0]);
    const unsigned char middle = static_cast<unsigned char>(text[size / 2]);
    const unsigned char last = static_cast<unsigned char>(text[size - 1]);
    out[0] = static_cast<char>(first);
    out[size / 2] = static_cast<char>(middle);
    out[size - 1] = static_cast<char>(last);
    // Each in a lane of its own; the other lanes repeat the first.
    const std::uint64_t w = ((kEveryByte * first) & ~std::uint64_t{0xFFFF00}) |
                            std::uint64_t{middle} << 8 |
                            std::uint64_t{last} << 16;
    return needsCare(w) == 0;
  }
  if (size < 8) {
    const std::uint32_t head = load4(text);
    const std::uint32_t tail = load4(text + size - 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + size - 4, &tail, 4);
    return needsCare(head | std::uint64_t{tail} << 32) == 0;
  }
  std::uint64_t care = 0;
  for (std::size_t k = 0; k + 8 < size; k += 8) {
    const std::uint64_t w = load8(text + k);
    std::memcpy(out + k, &w, 8);
    care |= needsCare(w);
  }
  const std::uint64_t w = load8(text + size - 8);
  std::memcpy(out + size - 8, &w, 8);
  return (care | needsCare(w)) == 0;
}

// How far a byte moves the output of a field: see Record::field.
struct AdvanceTable {
  unsigned char step[256];
  constexpr AdvanceTable() : step() {
    for (int c = 0; c < 256; ++c) step[c] = 1;
    step[static_cast<unsigned char>('"')] = 2;
    step[static_cast<unsigned char>('\r')] = 0;
    step[static_cast<unsigned char>('\n')] = 0;
  }
};
constexpr AdvanceTable kAdvance{};

// A record being formatted: fields between double quotes, separated by
// commas. A double quote inside a field is doubled and CR and LF are left
// out, so that no text can break the record.
class Record {
 public:
  Record() = default;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  // A record of `stream`, begun with the list's keys. It is formatted
  // straight into the stream's buffer when the longest record fits there,
  // else in a buffer of its own and copied.
  Record(const CsvKeys& keys, TextWriter& stream)
      : stream_(&stream), length_(keys.length) {
    if (char* room = stream.lineRoom(kCapacity)) text_ = room;
    // Short keys, the usual, are copied in one piece of fixed size.
    if (keys.length <= kShortKeys) {
      std::memcpy(text_, keys.text, kShortKeys);
    } else {
      std::memcpy(text_, keys.text, keys.length);
    }
  }
  void copyTo(CsvKeys& keys) const {
    std::memcpy(keys.text, text_, length_);
    keys.length = length_;
  }
  void field(const char* text) { field(text, std::strlen(text)); }
  // A number, behind the fields already there.
  // REQUIRES: the record holds its keys.
  void field(std::int32_t value) {
    // Digits never need care: with room for the longest number doubled, as
    // field() asks, they are formatted straight into the record.
    if (kCapacity - length_ >= 4 + 2 * 11) {
      char* out = text_ + length_;
      *out++ = ',';
      *out++ = '"';
      // One digit, as a file's number in its entry mostly is, needs no
      // division.
      if (value >= 0 && value < 10) {
        *out++ = static_cast<char>('0' + value);
      } else {
        out += formatDecimal(value, out);
      }
      *out++ = '"';
      length_ = static_cast<std::size_t>(out - text_);
      return;
    }
    char digits[12];
    field(digits, formatDecimal(value, digits));
  }
  // Appends the record to its stream. Fields never hold a LF (they leave CR
  // and LF out).
  // REQUIRES: the record was begun for a stream.
  bool write() {
    if (text_ != own_) {
      stream_->endLine(length_);
      return true;
    }
    return stream_->writeLine(std::string_view(text_, length_));
  }

  // A field whose bytes are known to need no care, copied from an array in
  // one piece of the array's size, behind the fields already there.
  // REQUIRES: size < N, no byte of text[0, size) below 0x20 or a quote, and
  // the record holds its keys (every record but the keys themselves does).
  template <std::size_t N>
  void plainField(const char (&text)[N], std::size_t size) {
    if (kCapacity - length_ < N + 3) {
      field(text, size);
      return;
    }
    char* const out = text_ + length_;
    out[0] = ',';
    out[1] = '"';
    std::memcpy(out + 2, text, N);
    out[2 + size] = '"';
    length_ += size + 3;
  }
  // plainField() when `plain`, else field().
  template <std::size_t N>
  void field(const char (&text)[N], std::size_t size, bool plain) {
    if (plain) {
      plainField(text, size);
    } else {
      field(text, size);
    }
  }

  void field(const char* text, std::size_t size) {
    // Every field fits: the longest texts are a few dozen bytes.
    // Room for the separator, two quotes, every byte doubled and the line
    // end; real records use well under half of the buffer.
    const std::size_t room = kCapacity - length_;
    if (room < 4) return;
    if (size > (room - 4) / 2) size = (room - 4) / 2;
    char* out = text_ + length_;
    if (length_ > 0) *out++ = ',';
    *out++ = '"';
    if (size > 0 && copyPlain(text, size, out)) {
      out += size;
    } else {
      // Each byte is stored twice and the pointer moves by its advance: two
      // for a quote (doubled), none for CR and LF (left out), one otherwise.
      for (std::size_t k = 0; k < size; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        out[0] = static_cast<char>(c);
        out[1] = static_cast<char>(c);
        out += kAdvance.step[c];
      }
    }
    *out++ = '"';
    length_ = static_cast<std::size_t>(out - text_);
  }

 private:
  static constexpr std::size_t kShortKeys = 32;
  static constexpr std::size_t kCapacity = sizeof(CsvKeys::text);
  char own_[kCapacity];
  char* text_ = own_;
  TextWriter* stream_ = nullptr;
  std::size_t length_ = 0;
};

// Copies columns [kFrom, kFrom + kWidth) of the text, as far as the text
// goes, and returns how many bytes that is.
template <std::size_t kFrom, std::size_t kWidth>
std::uint8_t takeColumns(const char* line, std::size_t length, char* dest) {
  static_assert(kWidth < 256);
  std::size_t n = 0;
  if (length >= kFrom + kWidth) {
    n = kWidth;  // the usual full line: a copy of known size
    std::memcpy(dest, line + kFrom, kWidth);
  } else if (length > kFrom) {
    n = length - kFrom;
    std::memcpy(dest, line + kFrom, n);
  }
  dest[n] = '\0';
  return static_cast<std::uint8_t>(n);
}

// True when no byte of text[0, size) is below 0x20 or a quote; a text of
// fewer than eight bytes is left to the careful copy.
[[gnu::always_inline]] inline bool isPlain(const char* text, std::size_t size) {
  if (size < 8) return false;
#if defined(__SSE2__)
  if (size >= 16) {
    // Sixteen bytes at a time, the last block overlapping the one before.
    const __m128i lastLow = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    __m128i care = _mm_setzero_si128();
    const auto take = [&](std::size_t at) {
      const __m128i w =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
      const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(w, lastLow), lastLow);
      care = _mm_or_si128(care, _mm_or_si128(low, _mm_cmpeq_epi8(w, quote)));
    };
    for (std::size_t k = 0; k + 16 < size; k += 16) take(k);
    take(size - 16);
    return _mm_movemask_epi8(care) == 0;
  }
#endif
  std::uint64_t care = 0;
  for (std::size_t k = 0; k + 8 < size; k += 8)
    care |= needsCare(load8(text + k));
  return (care | needsCare(load8(text + size - 8))) == 0;
}

// True when no byte of the columns that the fields are taken from (5 to
// 57, as far as the text goes) is below 0x20 or a quote: then no field of
// the line needs the careful copy. A short text is left to the careful copy.
bool fieldsArePlain(const char* line, std::size_t length) {
  constexpr std::size_t kFrom = 5;
  constexpr std::size_t kTo = 58;
  // The usual listing line goes on past them: a test of known size.
  if (length >= kTo) return isPlain(line + kFrom, kTo - kFrom);
  const std::size_t end = length;
  return end > kFrom && isPlain(line + kFrom, end - kFrom);
}

// The offset of the first byte `c` among text[0, n), or n.
std::size_t searchIn(const char* text, std::size_t n, char c) {
  const void* hit = std::memchr(text, c, n);
  return hit != nullptr
             ? static_cast<std::size_t>(static_cast<const char*>(hit) - text)
             : n;
}

void takeFields(const char* line, std::size_t length, CsvWriterState& s) {
  // A text that goes on past column 36 lets the field searches read whole
  // words; the usual listing line does.
  const bool roomy = length >= 36;
  std::uint8_t n = takeColumns<5, 12>(line, length, s.fileName);
  while (n > 0 && s.fileName[n - 1] == ' ') s.fileName[--n] = '\0';
  s.fileNameLength = n;
  std::memcpy(s.baseName, s.fileName, sizeof s.baseName);
  const std::size_t dot =
      roomy ? findInField(line + 5, n, '.') : searchIn(s.baseName, n, '.');
  n = static_cast<std::uint8_t>(dot);
  s.baseName[n] = '\0';
  s.baseNameLength = n;
  n = takeColumns<20, 9>(line, length, s.registrantId);
  const std::size_t blank =
      roomy ? findInField(line + 20, n, ' ') : searchIn(s.registrantId, n, ' ');
  n = static_cast<std::uint8_t>(blank);
  s.registrantId[n] = '\0';
  s.registrantIdLength = n;
  n = takeColumns<30, 8>(line, length, s.registrationDate);
  if (n == 8 && std::endian::native == std::endian::little) {
    // Each blank of the date becomes a "0" (0x20 + 0x10), a word at once.
    std::uint64_t date = load8(s.registrationDate);
    date += (equalBytes(date, ' ') >> 7) * 0x10;
    std::memcpy(s.registrationDate, &date, 8);
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      if (s.registrationDate[k] == ' ') s.registrationDate[k] = '0';
    }
  }
  s.registrationDateLength = n;
  s.fileSizeTextLength = takeColumns<41, 7>(line, length, s.fileSizeText);
}

// What the description keeps of a byte: 0 leaves it out, 1 keeps it, 2
// keeps it together with the byte after it (a two-byte character). And how
// far the byte moves the reading: two for a two-byte character, else one
// (a table of its own, so that a step needs no arithmetic on `take`).
struct DescriptionTable {
  unsigned char take[256];
  unsigned char advance[256];
  constexpr DescriptionTable() : take(), advance() {
    for (int b = 0; b < 256; ++b) {
      advance[b] = 1;
      if (isLeadByte(static_cast<unsigned char>(b))) {
        take[b] = 2;
        advance[b] = 2;
      } else if (b >= 0x20 && b <= 0x7F && b != '"') {
        take[b] = 1;
      }
    }
  }
};
constexpr DescriptionTable kDescription{};

// Fills s.description and returns its length.
std::size_t takeDescription(const ListLine& measured, CsvWriterState& s) {
  std::size_t n = 0;
  s.description[0] = '\0';
  if (measured.open == nullptr) return 0;
  const char* const line = measured.text;
  const std::size_t length = measured.textLength;
  constexpr std::size_t kRoom = sizeof s.description - 2;
  // Both bytes of a pair are stored whatever the first is, and n moves past
  // what is kept. n grows no faster than j, so before column 6 + kRoom there
  // is always room, and before the last byte the pair is always whole.
  const std::size_t roomy = length < 6 + kRoom ? length : 6 + kRoom;
  std::size_t j = 6;
  if (roomy > j + 1) {
    const char* p = line + j;
    const char* const pairsEnd = line + roomy - 1;
    char* out = s.description;
    while (p < pairsEnd) {
      const unsigned char b = static_cast<unsigned char>(*p);
      std::memcpy(out, p, 2);
      out += kDescription.take[b];
      p += kDescription.advance[b];
    }
    j = static_cast<std::size_t>(p - line);
    n = static_cast<std::size_t>(out - s.description);
  }
  // The rest asks for both; line[j + 1] is the LF or the terminator when
  // j + 1 == length, so it can be read.
  for (; j < length && n < kRoom;) {
    const unsigned char b = static_cast<unsigned char>(line[j]);
    const unsigned take = kDescription.take[b];
    s.description[n] = static_cast<char>(b);
    s.description[n + 1] = j + 1 < length ? line[j + 1] : ' ';
    n += take;
    j += 1 + (take >> 1);
  }
  s.description[n] = '\0';
  return n;
}

void keyFields(Record& r, const char* sigName, const char* boardNumber,
               const char* subPath) {
  r.field(sigName);
  r.field(boardNumber);
  r.field(subPath);
}

}  // namespace

void formatCsvKeys(CsvKeys& keys, const char* sigName, const char* boardNumber,
                   const char* subPath) {
  Record r;
  keyFields(r, sigName, boardNumber, subPath);
  r.copyTo(keys);
}

bool writeBoardRecord(TextWriter& boardCsv, const char* sigName,
                      const char* boardNumber, const char* subPath,
                      const char* boardTitle) {
  CsvKeys keys;
  formatCsvKeys(keys, sigName, boardNumber, subPath);
  return writeBoardRecord(boardCsv, keys, boardTitle);
}

bool writeBoardRecord(TextWriter& boardCsv, const CsvKeys& keys,
                      const char* boardTitle) {
  Record r(keys, boardCsv);
  r.field(boardTitle);
  return r.write();
}

void collectListingLine(CsvWriterState& s, const ListLine& measured) {
  const char* const line = measured.text;
  const int m = measured.match;
  const std::size_t length = measured.textLength;
  if (!s.entryOpen) {
    s.fileIndex = 0;
    s.currentEntryNumber = static_cast<std::int16_t>(
        m == kListingColumn ? measured.entryNumber : entryNumberOf(line, m));
    s.entryNumberLength = static_cast<std::uint8_t>(
        formatDecimal(s.currentEntryNumber, s.entryNumberText));
    s.totalSize = 0;
    s.largestSize = 0;
  }
  ++s.fileIndex;
  takeFields(line, length, s);
  s.fieldsPlain = fieldsArePlain(line, length);
  const std::int32_t size = static_cast<std::int32_t>(measured.sizeColumn);
  s.totalSize =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(s.totalSize) +
                                static_cast<std::uint32_t>(size));
  // An entry whose files are all empty is still named after its own
  // (first) file, never after a file of an earlier entry.
  if (s.fileIndex == 1 || size > s.largestSize) {
    std::memcpy(s.largestName, s.fileName, sizeof s.largestName);
    s.largestNameLength = s.fileNameLength;
    s.largestNamePlain = s.fieldsPlain;
  }
  if (size > s.largestSize) s.largestSize = size;
  s.entryOpen = true;
  s.accessCountTextLength = takeColumns<51, 7>(line, length, s.accessCountText);
}

std::size_t collectDescription(CsvWriterState& s, const ListLine& line) {
  return takeDescription(line, s);
}

bool writeCsvLine(CsvStreams streams, CsvWriterState& s, const char* sigName,
                  const char* boardNumber, const char* subPath,
                  const char* line) {
  CsvKeys keys;
  formatCsvKeys(keys, sigName, boardNumber, subPath);
  return writeCsvLine(streams, s, keys, measureListLine(line));
}

bool writeCsvLine(CsvStreams streams, CsvWriterState& s, const CsvKeys& keys,
                  const ListLine& measured) {
  const int m = measured.match;
  if (m != 0) {
    const bool wasOpen = s.entryOpen;
    collectListingLine(s, measured);
    if (streams.relational) {
      const bool plain = s.fieldsPlain;
      Record r(keys, streams.fileCsv);
      r.plainField(s.entryNumberText, s.entryNumberLength);
      r.field(s.fileIndex);
      r.field(s.fileName, s.fileNameLength, plain);
      r.field(s.registrationDate, s.registrationDateLength, plain);
      r.field(s.fileSizeText, s.fileSizeTextLength, plain);
      if (!r.write()) {
        s.entryOpen = wasOpen;
        return false;
      }
    }
    return true;
  }
  if (!s.entryOpen) return true;
  const std::size_t descriptionLength = takeDescription(measured, s);
  // The fields but the largest name come from the entry's last listing line.
  const bool plain = s.fieldsPlain;
  Record r(keys, streams.entryCsv);
  r.plainField(s.entryNumberText, s.entryNumberLength);
  if (streams.relational) {
    r.field(s.baseName, s.baseNameLength, plain);
    r.field(s.registrantId, s.registrantIdLength, plain);
    r.field(s.accessCountText, s.accessCountTextLength, plain);
  } else {
    r.field(s.largestName, s.largestNameLength, s.largestNamePlain);
    r.field(s.registrantId, s.registrantIdLength, plain);
    r.field(s.registrationDate, s.registrationDateLength, plain);
    r.field(s.totalSize);
    r.field(s.accessCountText, s.accessCountTextLength, plain);
  }
  r.field(s.description, descriptionLength,
          isPlain(s.description, descriptionLength));
  if (!r.write()) return false;
  s.entryOpen = false;
  return true;
}

}  // namespace mebra
