#include "output/csv_export.h"

#include <bit>
#include <cstring>

#include "output/decimal.h"
#include "output/listing_line.h"
#include "platform/byte_vector.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

using bytes::kEveryByte;
using bytes::kHighBits;

// Nonzero when one of the eight bytes is below 0x20 or a double quote. Only
// such a byte can make a field differ from its text (a quote is doubled, CR
// and LF are left out); the other control bytes merely cost the careful copy.
constexpr std::uint64_t needsCare(std::uint64_t w) {
  const std::uint64_t quotes = w ^ (kEveryByte * '"');
  return (((w - kEveryByte * 0x20) & ~w) | ((quotes - kEveryByte) & ~quotes)) &
         kHighBits;
}

std::uint64_t load8(const char* p) { return bytes::load<std::uint64_t>(p); }
std::uint32_t load4(const char* p) { return bytes::load<std::uint32_t>(p); }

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

constexpr std::size_t kRecordCapacity = sizeof(CsvKeys::text);

// Appends a field to the record begun at `begin` and formatted up to `at`,
// and returns the record's new end. A double quote inside the field is
// doubled and CR and LF are left out, so that no text can break the record.
[[gnu::noinline]] char* appendField(char* begin, char* at, const char* text,
                                    std::size_t size) {
  // Every field fits: the longest texts are a few dozen bytes.
  // Room for the separator, two quotes, every byte doubled and the line
  // end; real records use well under half of the buffer.
  const std::size_t length = static_cast<std::size_t>(at - begin);
  const std::size_t room = kRecordCapacity - length;
  if (room < 4) return at;
  if (size > (room - 4) / 2) size = (room - 4) / 2;
  char* out = at;
  if (length > 0) *out++ = ',';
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
  return out;
}

// The most that the fields of any record take behind its keys, every byte
// doubled: a bound, as each text of the writer's state is at most one field
// and a number takes at most 26 bytes.
constexpr std::size_t kFieldsRoom = 2 * sizeof(CsvWriterState) + 64;
static_assert(kFieldsRoom + 256 < kRecordCapacity);

// A record being formatted: fields between double quotes, separated by
// commas, in at most kRecordCapacity bytes. The record itself holds only
// pointers (the bytes are the caller's or the stream's), so that they stay
// in registers while the record is formatted. With kChecked false the
// caller has made sure that the keys leave kFieldsRoom bytes: no field then
// needs to measure the room left.
template <bool kChecked = true>
class Record {
 public:
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  // A record formatted in `own`, of kRecordCapacity bytes.
  explicit Record(char* own) : begin_(own), at_(own) {}
  // A record of `stream`, begun with the list's keys. It is formatted
  // straight into the stream's buffer when the longest record fits there,
  // else in `own` (kRecordCapacity bytes) and copied.
  // REQUIRES: keys.length <= kRecordCapacity - kFieldsRoom unless kChecked.
  Record(const CsvKeys& keys, TextWriter& stream, char* own)
      : stream_(&stream) {
    char* const room = stream.lineRoom(kRecordCapacity);
    inStream_ = room != nullptr;
    begin_ = inStream_ ? room : own;
    // Short keys, the usual, are copied in one piece of fixed size.
    if (keys.length <= kShortKeys) {
      std::memcpy(begin_, keys.text, kShortKeys);
    } else {
      std::memcpy(begin_, keys.text, keys.length);
    }
    at_ = begin_ + keys.length;
  }
  std::size_t size() const { return static_cast<std::size_t>(at_ - begin_); }
  char* begin() const { return begin_; }
  // Where the next field goes, for a field formatted in place, and taking
  // the record's new end after it.
  char* end() const { return at_; }
  void extendTo(char* end) { at_ = end; }
  void field(const char* text) { field(text, std::strlen(text)); }
  void field(const char* text, std::size_t size) {
    // A short text with room for it, the usual: copied in words, unless a
    // byte needs care.
    if (size - 1 < kQuickField &&
        (!kChecked || room() >= 2 * kQuickField + 4)) {
      char* out = at_;
      if (out != begin_) *out++ = ',';
      *out++ = '"';
      if (copyPlain(text, size, out)) {
        out[size] = '"';
        at_ = out + size + 1;
        return;
      }
    }
    at_ = appendField(begin_, at_, text, size);
  }
  // A number, behind the fields already there.
  // REQUIRES: the record holds its keys.
  void field(std::int32_t value) {
    // Digits never need care: with room for the longest number doubled, as
    // appendField() asks, they are formatted straight into the record.
    if (!kChecked || room() >= 4 + 2 * 11) {
      char* out = at_;
      out[0] = ',';
      out[1] = '"';
      out += 2;
      out += formatDecimal(value, out);
      *out++ = '"';
      at_ = out;
      return;
    }
    char digits[12];
    field(digits, formatDecimal(value, digits));
  }
  // Appends the record to its stream. Fields never hold a LF (they leave CR
  // and LF out).
  // REQUIRES: the record was begun for a stream.
  bool write() {
    if (inStream_) {
      stream_->endLine(size());
      return true;
    }
    return stream_->writeLine(std::string_view(begin_, size()));
  }

  // A field whose bytes are known to need no care, copied from an array in
  // one piece of the array's size, behind the fields already there.
  // REQUIRES: size < N, no byte of text[0, size) below 0x20 or a quote, and
  // the record holds its keys (every record but the keys themselves does).
  template <std::size_t N>
  void plainField(const char (&text)[N], std::size_t size) {
    if (kChecked && room() < N + 3) {
      field(text, size);
      return;
    }
    char* const out = at_;
    out[0] = ',';
    out[1] = '"';
    std::memcpy(out + 2, text, N);
    out[2 + size] = '"';
    at_ = out + size + 3;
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

 private:
  static constexpr std::size_t kShortKeys = 32;
  static constexpr std::size_t kQuickField = 64;
  std::size_t room() const {
    return kRecordCapacity - static_cast<std::size_t>(at_ - begin_);
  }

  char* begin_ = nullptr;
  char* at_ = nullptr;
  TextWriter* stream_ = nullptr;
  bool inStream_ = false;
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

// The bytes of `w` that need care (below 0x20, or a quote), marked.
#if MEBRA_SSE2
inline bytes::Vec careBytes(bytes::Vec w) {
  return bytes::either(bytes::atMost(w, 0x1F), bytes::equalTo(w, '"'));
}
#endif

// True when no byte of text[0, size) is below 0x20 or a quote; a text of
// fewer than eight bytes is left to the careful copy. A word at a time: the
// plain twin of isPlain().
[[gnu::always_inline]] inline bool isPlainWordwise(const char* text,
                                                   std::size_t size) {
  if (size < 8) return false;
  std::uint64_t care = 0;
  for (std::size_t k = 0; k + 8 < size; k += 8)
    care |= needsCare(load8(text + k));
  return (care | needsCare(load8(text + size - 8))) == 0;
}

// The same, sixteen bytes at a time.
[[gnu::always_inline]] inline bool isPlain(const char* text, std::size_t size) {
#if MEBRA_SSE2
  if (size >= 16) {
    // The last block overlaps the one before.
    bytes::Vec care = careBytes(bytes::load16(text + size - 16));
    for (std::size_t k = 0; k + 16 < size; k += 16) {
      care = bytes::either(care, careBytes(bytes::load16(text + k)));
    }
    return bytes::bits(care) == 0;
  }
#endif
  return isPlainWordwise(text, size);
}

template <bool kTuned>
bool isPlainAs(const char* text, std::size_t size) {
  return kTuned ? isPlain(text, size) : isPlainWordwise(text, size);
}

// The columns that the fields are taken from: the name's first to the
// accesses' last.
constexpr std::size_t kFieldsFrom = kListing.fileName.from;
constexpr std::size_t kFieldsEnd = kListing.accesses.end();

// True when no byte of the columns that the fields are taken from (as far
// as the text goes) is below 0x20 or a quote: then no field of the line
// needs the careful copy. A short text is left to the careful copy.
template <bool kTuned>
bool fieldsArePlain(const char* line, std::size_t length) {
  // The usual listing line goes on past them: a test of known size.
  if (length >= kFieldsEnd) {
    return isPlainAs<kTuned>(line + kFieldsFrom, kFieldsEnd - kFieldsFrom);
  }
  const std::size_t end = length;
  return end > kFieldsFrom &&
         isPlainAs<kTuned>(line + kFieldsFrom, end - kFieldsFrom);
}

// The offset of the first byte `c` among text[0, n), or n.
std::size_t searchIn(const char* text, std::size_t n, char c) {
  const void* hit = std::memchr(text, c, n);
  return hit != nullptr
             ? static_cast<std::size_t>(static_cast<const char*>(hit) - text)
             : n;
}

// Copies a field's columns, as far as the text goes, and returns how many
// bytes that is.
template <ListingField kField>
std::uint8_t takeField(const char* line, std::size_t length, char* dest) {
  return takeColumns<kField.from, kField.width>(line, length, dest);
}

#if MEBRA_SSE2
// The name field's and the registrant's words as a listing line holds them:
// keeps the base name (the name before its first dot) and the registrant
// (its columns up to their first blank), and returns the name's length
// (its columns up to their last byte that is not a blank).
[[gnu::always_inline]] inline std::size_t keepNameParts(bytes::Vec name,
                                                        bytes::Vec id,
                                                        CsvWriterState& s) {
  constexpr ListingField kName = kListing.fileName;
  constexpr ListingField kId = kListing.registrant;
  const unsigned named =
      ~bytes::equalBits(name, ' ') & ((1u << kName.width) - 1u);
  const std::size_t n = static_cast<std::size_t>(std::bit_width(named));
  const unsigned dots = bytes::equalBits(name, '.') & ((1u << n) - 1u);
  const std::size_t dot =
      dots != 0 ? static_cast<std::size_t>(std::countr_zero(dots)) : n;
  bytes::store16(s.baseName, name);
  s.baseName[dot] = '\0';
  s.baseNameLength = static_cast<std::uint8_t>(dot);
  const std::size_t idLength = static_cast<std::size_t>(
      std::countr_zero(bytes::equalBits(id, ' ') | 1u << kId.width));
  bytes::store16(s.registrantId, id);
  s.registrantId[idLength] = '\0';
  s.registrantIdLength = static_cast<std::uint8_t>(idLength);
  return n;
}

// takeFields() of a text that holds every column a field is taken from
// (as a listing line mostly does): each field is one word read from the
// line and stored whole, its end set by its terminator.
[[gnu::always_inline]] inline void takeWholeFields(const char* line,
                                                   CsvWriterState& s) {
  constexpr ListingField kName = kListing.fileName;
  constexpr ListingField kId = kListing.registrant;
  const bytes::Vec name = bytes::load16(line + kName.from);
  const bytes::Vec id = bytes::load16(line + kId.from);
  const std::size_t n = keepNameParts(name, id, s);
  bytes::store16(s.fileName, name);
  s.fileName[n] = '\0';
  s.fileNameLength = static_cast<std::uint8_t>(n);
  // Each blank of the date becomes a "0" (0x20 + 0x10).
  static_assert(kListing.date.width == 8);
  std::uint64_t date = load8(line + kListing.date.from);
  date += (bytes::equalBytes(date, ' ') >> 7) * 0x10;
  std::memcpy(s.registrationDate, &date, 8);
  s.registrationDate[8] = '\0';
  s.registrationDateLength = 8;
  // Size and accesses: eight bytes each (the eighth is still the line's, or
  // its LF or terminator), the last cut.
  static_assert(kListing.size.width == 7 && kListing.accesses.width == 7);
  std::memcpy(s.fileSizeText, line + kListing.size.from, 8);
  s.fileSizeText[7] = '\0';
  s.fileSizeTextLength = 7;
  std::memcpy(s.accessCountText, line + kListing.accesses.from, 8);
  s.accessCountText[7] = '\0';
  s.accessCountTextLength = 7;
  // The columns of fieldsArePlain(), in four blocks of sixteen: a byte
  // below 0x20 shows in the lowest byte of each lane, a quote in any.
  static_assert(kFieldsEnd - 16 == 42 && kId.from + 16 == 36);
  const bytes::Vec rest = bytes::load16(line + kId.from + 16);
  const bytes::Vec end = bytes::load16(line + kFieldsEnd - 16);
  const bytes::Vec lowest =
      bytes::lower(bytes::lower(name, id), bytes::lower(rest, end));
  const bytes::Vec quotes = bytes::either(
      bytes::either(bytes::equalTo(name, '"'), bytes::equalTo(id, '"')),
      bytes::either(bytes::equalTo(rest, '"'), bytes::equalTo(end, '"')));
  s.fieldsPlain =
      bytes::bits(bytes::either(bytes::atMost(lowest, 0x1F), quotes)) == 0;
}
#endif

// takeFields() of any text, the careful way; with kTuned false, the plain
// twin of takeFields().
template <bool kTuned>
[[gnu::noinline]] void takeSomeFields(const char* line, std::size_t length,
                                      CsvWriterState& s) {
  // A text that goes on past kRoomyLength lets the field searches read
  // whole words; the usual listing line does.
  const bool roomy = kTuned && length >= kRoomyLength;
  std::uint8_t n = takeField<kListing.fileName>(line, length, s.fileName);
  while (n > 0 && s.fileName[n - 1] == ' ') s.fileName[--n] = '\0';
  s.fileNameLength = n;
  std::memcpy(s.baseName, s.fileName, sizeof s.baseName);
  const std::size_t dot =
      roomy ? findInField(line + kListing.fileName.from, n, '.')
            : searchIn(s.baseName, n, '.');
  n = static_cast<std::uint8_t>(dot);
  s.baseName[n] = '\0';
  s.baseNameLength = n;
  n = takeField<kListing.registrant>(line, length, s.registrantId);
  const std::size_t blank =
      roomy ? findInField(line + kListing.registrant.from, n, ' ')
            : searchIn(s.registrantId, n, ' ');
  n = static_cast<std::uint8_t>(blank);
  s.registrantId[n] = '\0';
  s.registrantIdLength = n;
  n = takeField<kListing.date>(line, length, s.registrationDate);
  if (kTuned && n == 8 && std::endian::native == std::endian::little) {
    // Each blank of the date becomes a "0" (0x20 + 0x10), a word at once.
    std::uint64_t date = load8(s.registrationDate);
    date += (bytes::equalBytes(date, ' ') >> 7) * 0x10;
    std::memcpy(s.registrationDate, &date, 8);
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      if (s.registrationDate[k] == ' ') s.registrationDate[k] = '0';
    }
  }
  s.registrationDateLength = n;
  s.fileSizeTextLength = takeField<kListing.size>(line, length, s.fileSizeText);
  s.accessCountTextLength =
      takeField<kListing.accesses>(line, length, s.accessCountText);
  s.fieldsPlain = fieldsArePlain<kTuned>(line, length);
}

// Takes the fields of a listing line of `length` bytes, as far as the text
// goes, and whether they all are plain.
template <bool kTuned>
[[gnu::always_inline]] inline void takeFields(const char* line,
                                              std::size_t length,
                                              CsvWriterState& s) {
#if MEBRA_SSE2
  if (kTuned && length >= kFieldsEnd) {
    takeWholeFields(line, s);
    return;
  }
#endif
  takeSomeFields<kTuned>(line, length, s);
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

#if MEBRA_SSE2
// The bytes of `w` that can begin a two-byte character (0x81-0x9F and
// 0xE0-0xFC, as isLeadByte() says), a bit each.
unsigned leadBytes(bytes::Vec w) {
  // Flipping bit 5 maps the two ranges onto 0xA1-0xDC, one range.
  return bytes::bits(bytes::withinBounds(
      bytes::flip(w, 0x20), bytes::splat('\xa1'), bytes::splat('\xdc')));
}
// The bytes of `w` that a description keeps as one-byte characters
// (0x20-0x7F but the double quote), a bit each.
unsigned keptOneByteCharacters(bytes::Vec w) {
  return bytes::bits(
      bytes::butNot(bytes::fromToAscii(w, 0x20), bytes::equalTo(w, '"')));
}
#endif

// Of sixteen bytes whose first begins a character, the second bytes of
// two-byte characters, given the bytes that can begin one (`lead`, a bit
// each); bit 16 tells whether the byte after them is one. In a run of such
// bytes that begins a character the pairs start at the run's first byte, so
// a byte is a second byte when an odd number of them runs up to it: the
// carry of adding each run's start to the run tells its parity.
constexpr unsigned secondBytes(unsigned lead) {
  constexpr unsigned kEven = 0x55555555u;
  const unsigned follows = lead << 1;
  const unsigned oddStarts = lead & ~kEven & ~follows;
  return (kEven ^ ((oddStarts + lead) << 1)) & follows;
}

constexpr std::size_t kDescriptionFrom = kDescriptionColumn;
constexpr std::size_t kDescriptionRoom = sizeof CsvWriterState::description;

// The description of a line's text of `length` bytes (its columns from 6 on,
// a byte kept or left out as kDescription says, at most 79 bytes but for a
// last two-byte character) into `out`; returns its length. No terminator.
// REQUIRES: out has room for kDescriptionRoom bytes, and line[length] can
// be read (the LF or the terminator). kTuned false is the plain twin.
template <bool kTuned = true>
[[gnu::always_inline]] inline std::size_t takeDescriptionBytes(
    const char* line, std::size_t length, char* out) {
  constexpr std::size_t kRoom = kDescriptionRoom - 2;
  char* const first = out;
  std::size_t j = kDescriptionFrom;
  // Both bytes of a pair are stored whatever the first is, and out moves
  // past what is kept. The text is read up to `end`: out grows no faster
  // than j, so there is room before column 6 + kRoom, and line[length] can
  // be read as the second byte of a pair.
  const std::size_t end = length < j + kRoom ? length : j + kRoom;
  if (end > j) {
    const char* p = line + j;
    const char* const pairsEnd = line + end;
    const auto step = [&]() __attribute__((always_inline)) {
      const unsigned char b = static_cast<unsigned char>(*p);
      std::memcpy(out, p, 2);
      out += kDescription.take[b];
      p += kDescription.advance[b];
    };
#if MEBRA_SSE2
    // Sixteen bytes at once: the steps over them would store each byte but
    // those of one-byte characters left out, which begin characters as the
    // second bytes tell. Up to the first of those the bytes are copied as
    // they are and the reading goes on past those that follow it; when none
    // is left out, past the sixteen bytes (and the byte after them, stored
    // too, when the last begins a two-byte character).
    while (kTuned && pairsEnd - p >= 16) {
      const bytes::Vec w = bytes::load16(p);
      const unsigned lead = leadBytes(w);
      const unsigned second = secondBytes(lead);
      const unsigned leftOut =
          ~(lead | second | keptOneByteCharacters(w)) & 0xFFFFu;
      bytes::store16(out, w);
      if (leftOut != 0) {
        const unsigned kept = static_cast<unsigned>(std::countr_zero(leftOut));
        out += kept;
        p += kept + static_cast<unsigned>(std::countr_one(leftOut >> kept));
        continue;
      }
      out[16] = p[16];
      const unsigned past = 16 + (second >> 16);
      out += past;
      p += past;
    }
#endif
    // A step moves by two at most: with eight bytes to go, four steps
    // stay before pairsEnd and are taken without testing each.
    while (pairsEnd - p >= 8) {
      step();
      step();
      step();
      step();
    }
    while (p < pairsEnd) step();
    j = static_cast<std::size_t>(p - line);
    // A first byte that ends the text is kept with a blank, not the LF.
    if (j > length) out[-1] = ' ';
  }
  // The text goes on past column 6 + kRoom: the rest asks for both.
  std::size_t n = static_cast<std::size_t>(out - first);
  for (; j < length && n < kRoom;) {
    const unsigned char b = static_cast<unsigned char>(line[j]);
    const unsigned take = kDescription.take[b];
    first[n] = static_cast<char>(b);
    first[n + 1] = j + 1 < length ? line[j + 1] : ' ';
    n += take;
    j += 1 + (take >> 1);
  }
  return n;
}

// Fills s.description and returns its length.
template <bool kTuned = true>
std::size_t takeDescription(const ListLine& measured, CsvWriterState& s) {
  const std::size_t n =
      measured.open == nullptr
          ? 0
          : takeDescriptionBytes<kTuned>(measured.text, measured.textLength,
                                         s.description);
  s.description[n] = '\0';
  return n;
}

#if MEBRA_SSE2
// The longest text from column 6 that quickDescription() takes: its marks
// fit in a word of 64 bits.
constexpr std::size_t kQuickDescription = 64;

// secondBytes() of 64 bytes, and in bit 64 (returned apart) whether the
// byte after them is one: when the last begins a two-byte character.
inline std::uint64_t secondBytes64(std::uint64_t lead, unsigned* past) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  const std::uint64_t follows = lead << 1;
  const std::uint64_t oddStarts = lead & ~kEven & ~follows;
  const std::uint64_t second = (kEven ^ ((oddStarts + lead) << 1)) & follows;
  *past = static_cast<unsigned>((lead & ~second) >> 63);
  return second;
}

// takeDescriptionBytes() of a text whose part from column 6 has at most
// kQuickDescription bytes, and whether a byte kept needs care (only a
// second byte can). The text is copied sixteen bytes at a time while the
// bytes that begin a character, are kept or have their top bit set are
// marked; only a text with bytes left out is then copied again, run by
// run. Up to sixteen bytes past the description are overwritten.
// REQUIRES: kDescriptionFrom < length <= kDescriptionFrom +
// kQuickDescription.
[[gnu::always_inline]] inline std::size_t quickDescription(const char* line,
                                                           std::size_t length,
                                                           char* out,
                                                           bool* careful) {
  const char* const p = line + kDescriptionFrom;
  const std::size_t n = length - kDescriptionFrom;
  std::uint64_t lead = 0;
  std::uint64_t leadOrKept = 0;
  std::uint64_t high = 0;
  const auto mark = [&](bytes::Vec w, std::size_t at)
      __attribute__((always_inline)) {
    bytes::store16(out + at, w);
    const unsigned l = leadBytes(w);
    lead |= std::uint64_t{l} << at;
    leadOrKept |= std::uint64_t{l | keptOneByteCharacters(w)} << at;
    high |= std::uint64_t{bytes::bits(w)} << at;
  };
  std::size_t at = 0;
  for (; at + 16 <= n; at += 16) mark(bytes::load16(p + at), at);
  if (at < n) {
    // The last bytes, moved to the front of a block of blanks, which stand
    // in for the second byte of a last first byte.
    const std::size_t left = n - at;
    alignas(16) char last[32];
    bytes::store16(last + 16, bytes::splat(' '));
    if (length >= 16) {
      bytes::store16(last, bytes::load16(line + length - 16));
    } else {
      // Fewer than ten bytes: words that overlap as needed, no call.
      char* const to = last + 16 - left;
      const char* const from = p + at;
      if (left >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + left - 4, 4);
        if (left > 8) std::memcpy(to + 4, from + 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + left - 4, &tail, 4);
      } else {
        to[0] = from[0];
        to[left / 2] = from[left / 2];
        to[left - 1] = from[left - 1];
      }
    }
    mark(bytes::load16(last + 16 - left), at);
  } else {
    out[n] = ' ';
  }
  unsigned past = 0;
  const std::uint64_t valid =
      n < 64 ? (std::uint64_t{1} << n) - 1u : ~std::uint64_t{0};
  const std::uint64_t second = secondBytes64(lead, &past);
  if (n < 64) past = static_cast<unsigned>(second >> n & 1u);
  const std::uint64_t leftOut = ~(leadOrKept | second) & valid;
  // A one-byte character kept never needs care, nor a byte from 0x80 on.
  *careful = (second & ~(leadOrKept | high) & valid) != 0;
  if (leftOut == 0) return n + past;

  // Run by run from a copy of the text (and its blank): the runs move
  // towards the start, over the bytes that the next runs come from.
  alignas(16) char text[kQuickDescription + 16];
  for (std::size_t k = 0; k <= n; k += 16) {
    bytes::store16(text + k, bytes::load16(out + k));
  }
  std::size_t o = static_cast<std::size_t>(std::countr_zero(leftOut));
  std::size_t i = o;
  while (i < n) {
    i += static_cast<std::size_t>(std::countr_one(leftOut >> i));
    if (i >= n) break;
    const std::uint64_t rest = leftOut >> i;
    const std::size_t run =
        rest != 0 ? static_cast<std::size_t>(std::countr_zero(rest)) : n - i;
    for (std::size_t k = 0; k < run; k += 16) {
      bytes::store16(out + o + k, bytes::load16(text + i + k));
    }
    o += run;
    i += run;
  }
  if (past != 0) out[o++] = ' ';
  return o;
}
#endif

// Takes the description of `measured` to `out`, as the text of a field,
// and tells whether a byte of it needs care; returns its length.
[[gnu::always_inline]] inline std::size_t takeDescriptionField(
    const ListLine& measured, char* out, bool* careful) {
  *careful = false;
  if (measured.open == nullptr) return 0;
#if MEBRA_SSE2
  if (measured.textLength > kDescriptionFrom &&
      measured.textLength <= kDescriptionFrom + kQuickDescription) {
    return quickDescription(measured.text, measured.textLength, out, careful);
  }
#endif
  const std::size_t n =
      takeDescriptionBytes(measured.text, measured.textLength, out);
  *careful = !isPlain(out, n);
  return n;
}

// Appends the description of `measured` as a field to the record begun at
// `begin` and formatted up to `at`, straight in the record, and returns the
// record's new end; only a description with a byte that needs care is
// formatted again the careful way.
// REQUIRES: the record has kFieldsRoom bytes for its fields.
inline char* appendDescription(char* begin, char* at,
                               const ListLine& measured) {
  at[0] = ',';
  at[1] = '"';
  bool careful = false;
  const std::size_t n = takeDescriptionField(measured, at + 2, &careful);
  if (!careful) {
    at[2 + n] = '"';
    return at + n + 3;
  }
  char text[kDescriptionRoom];
  std::memcpy(text, at + 2, n);
  return appendField(begin, at, text, n);
}

void descriptionField(Record<false>& r, const ListLine& measured) {
  r.extendTo(appendDescription(r.begin(), r.end(), measured));
}

// The entry number between its separators, `,"N","`, from its text.
inline void setEntryPrefix(CsvWriterState& s) {
  char* const p = s.entryPrefix;
  p[0] = ',';
  p[1] = '"';
  std::memcpy(p + 2, s.entryNumberText, sizeof s.entryNumberText);
  std::memcpy(p + 2 + s.entryNumberLength, "\",\"", 3);
  s.entryPrefixLength = static_cast<std::uint8_t>(s.entryNumberLength + 5);
}
static_assert(sizeof CsvWriterState::entryNumberText + 5 <=
              sizeof CsvWriterState::entryPrefix);

template <bool kTuned = true>
[[gnu::always_inline]] inline void collectLine(CsvWriterState& s,
                                               const ListLine& measured) {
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
  takeFields<kTuned>(line, length, s);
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
}

void keyFields(Record<>& r, const char* sigName, const char* boardNumber,
               const char* subPath) {
  r.field(sigName);
  r.field(boardNumber);
  r.field(subPath);
}

}  // namespace

namespace {

// The longest text that quickField() takes.
constexpr std::size_t kQuickText = 64;

// Formats `text` as a field at `out`, behind a comma unless it is the
// record's first, when it has at most kQuickText bytes none of which needs
// care: the keys and the board's title as they mostly are. Returns the
// field's end, or nullptr (and the bytes at `out` mean nothing) for any
// other text. Writes up to kQuickText + 8 bytes.
[[gnu::always_inline]] inline char* quickField(char* out, bool first,
                                               const char* text,
                                               std::size_t size) {
  if (size > kQuickText) return nullptr;
  if (!first) *out++ = ',';
  *out++ = '"';
  if (size > 0 && !copyPlain(text, size, out)) return nullptr;
  out[size] = '"';
  return out + size + 1;
}

}  // namespace

void formatCsvKeys(CsvKeys& keys, const char* sigName, const char* boardNumber,
                   const char* subPath) {
  static_assert(3 * (kQuickText + 3) <= sizeof keys.text);
  char* o = quickField(keys.text, true, sigName, std::strlen(sigName));
  if (o != nullptr)
    o = quickField(o, false, boardNumber, std::strlen(boardNumber));
  if (o != nullptr) o = quickField(o, false, subPath, std::strlen(subPath));
  if (o != nullptr) {
    keys.length = static_cast<std::size_t>(o - keys.text);
    return;
  }
  Record<> r(keys.text);
  keyFields(r, sigName, boardNumber, subPath);
  keys.length = r.size();
}

bool writeBoardRecord(TextWriter& boardCsv, const CsvKeys& keys,
                      const char* boardTitle) {
  char own[kRecordCapacity];
  Record<> r(keys, boardCsv, own);
  // Room for the text with every byte doubled: the careful way would cut
  // nothing either.
  if (keys.length + 2 * kQuickText + 4 <= kRecordCapacity) {
    char* const end =
        quickField(r.end(), false, boardTitle, std::strlen(boardTitle));
    if (end != nullptr) {
      r.extendTo(end);
      return r.write();
    }
  }
  r.field(boardTitle);
  return r.write();
}

void collectListingLine(CsvWriterState& s, const ListLine& line) {
  collectLine(s, line);
}

std::size_t collectDescription(CsvWriterState& s, const ListLine& line) {
  return takeDescription(line, s);
}

void collectListingLinePlain(CsvWriterState& s, const ListLine& line) {
  collectLine<false>(s, line);
}

std::size_t collectDescriptionPlain(CsvWriterState& s, const ListLine& line) {
  return takeDescription<false>(line, s);
}

namespace {

#if MEBRA_SSE2
// Sixteen bytes of a table, for the masks and fixed bytes of the quick
// paths below.
struct Block {
  alignas(16) char byte[16];
};
inline bytes::Vec loadBlock(const Block& b) {
  return bytes::loadAligned16(b.byte);
}

// The file record's fields behind the name, `","YY/MM/DD","SSSSSSS"`, are
// columns 27-48 of a listing line matched at column 19 with the columns
// around the date and the size (27-29, 38-40 and 48) overwritten: the
// template leaves the same number of bytes between them. The first sixteen
// bytes are columns 27-42: what is kept of them, what stands in for the
// rest, and the date's blanks, which become "0" (0x20 | 0x10).
struct DateBlock {
  Block keep{};
  Block fixed{};
  Block blankToZero{};
  constexpr DateBlock() {
    constexpr std::size_t kDate = kListing.date.from - 27;  // 3
    constexpr std::size_t kSize = kListing.size.from - 27;  // 14
    for (std::size_t k = 0; k < 16; ++k) {
      const bool date = k >= kDate && k < kDate + kListing.date.width;
      keep.byte[k] = date || k >= kSize ? '\xff' : '\0';
      blankToZero.byte[k] = date ? '\x10' : '\0';
    }
    for (std::size_t k : {std::size_t{0}, kDate + 8}) {
      fixed.byte[k] = '"';
      fixed.byte[k + 1] = ',';
      fixed.byte[k + 2] = '"';
    }
  }
};
static_assert(kListing.size.from - kListing.date.end() == 3 &&
              kListing.date.from - kListing.registrant.from == 10);
constexpr DateBlock kDateBlock{};
// Bytes of the date block's output after the name: 3 + 8 + 3 + 7 + 1.
constexpr std::size_t kDateBlockLength = 22;

// The longest keys that the quick ways take: they are copied in two
// blocks. Longer keys, and numbers of five digits, are left to the careful
// way, so that the quick ways call nothing (and save no registers).
constexpr std::size_t kQuickKeys = 32;

// Copies the list's keys to the start of a record; returns their end.
// REQUIRES: keys.length <= kQuickKeys.
[[gnu::always_inline]] inline char* copyKeys(char* out, const CsvKeys& keys) {
  bytes::store16(out, bytes::load16(keys.text));
  bytes::store16(out + 16, bytes::load16(keys.text + 16));
  return out + keys.length;
}

// The quick way of a listing line in the relational layout, for the line
// as it mostly comes (matched at column 19, every column there, no byte of
// columns 5-57 that needs care): the file record formatted from the line's
// columns straight into the stream's buffer, and of the entry record's
// fields the base name, registrant and accesses kept. The totals and the
// largest file are the full layout's and not kept. False, with nothing
// changed, for any other line or a stream that cannot take the record in
// place: the careful way then takes it.
// REQUIRES: the relational layout, keys.length <= kRecordCapacity -
// kFieldsRoom.
[[gnu::always_inline]] inline bool quickListingLine(TextWriter& fileCsv,
                                                    CsvWriterState& s,
                                                    const CsvKeys& keys,
                                                    const ListLine& measured) {
  if (measured.match != kListingColumn || measured.textLength < kFieldsEnd) {
    return false;
  }
  const char* const line = measured.text;
  constexpr ListingField kName = kListing.fileName;
  constexpr ListingField kId = kListing.registrant;
  const bytes::Vec name = bytes::load16(line + kName.from);
  const bytes::Vec id = bytes::load16(line + kId.from);
  // Columns 27-42, the date's block below, and the accesses' last sixteen.
  const bytes::Vec date = bytes::load16(line + kId.end() - 2);
  const bytes::Vec end = bytes::load16(line + kFieldsEnd - 16);
  // The template holds columns 19-46 to 0x20-0x7E: only a quote there needs
  // care, anything below 0x20 only in columns 5-18 and 47-57.
  const bytes::Vec quotes = bytes::either(
      bytes::either(bytes::equalTo(name, '"'), bytes::equalTo(id, '"')),
      bytes::either(bytes::equalTo(date, '"'), bytes::equalTo(end, '"')));
  const bytes::Vec low = bytes::atMost(bytes::lower(name, end), 0x1F);
  if (bytes::bits(bytes::either(low, quotes)) != 0) return false;
  const std::uint32_t number =
      static_cast<std::uint16_t>(s.entryOpen ? 0 : measured.entryNumber);
  if (keys.length > kQuickKeys || number >= 10000 || s.fileIndex >= 9999) {
    return false;
  }
  char* const begin = fileCsv.lineRoom(kRecordCapacity);
  if (begin == nullptr) return false;

  if (!s.entryOpen) {
    s.fileIndex = 0;
    s.currentEntryNumber = static_cast<std::int16_t>(number);
    s.entryNumberLength =
        static_cast<std::uint8_t>(formatBelow10000(number, s.entryNumberText));
    setEntryPrefix(s);
  }
  ++s.fileIndex;
  s.fieldsPlain = true;
  s.entryOpen = true;

  const std::size_t n = keepNameParts(name, id, s);
  static_assert(kListing.accesses.width == 7);
  std::memcpy(s.accessCountText, line + kListing.accesses.from, 8);
  s.accessCountText[7] = '\0';
  s.accessCountTextLength = 7;

  // keys,"N","I","NAME","YY/MM/DD","SSSSSSS"
  char* o = copyKeys(begin, keys);
  bytes::store16(o, bytes::load16(s.entryPrefix));
  o += s.entryPrefixLength;
  o += formatBelow10000(static_cast<std::uint32_t>(s.fileIndex), o);
  std::memcpy(o, "\",\"", 4);
  o += 3;
  bytes::store16(o, name);
  o += n;
  bytes::Vec fields =
      bytes::either(bytes::both(date, loadBlock(kDateBlock.keep)),
                    loadBlock(kDateBlock.fixed));
  fields =
      bytes::either(fields, bytes::both(bytes::equalTo(fields, ' '),
                                        loadBlock(kDateBlock.blankToZero)));
  bytes::store16(o, fields);
  // Columns 41-47 and the closing quote in place of column 48.
  std::uint64_t size = load8(line + kListing.size.from);
  size = (size & 0x00FFFFFFFFFFFFFFu) | std::uint64_t{'"'} << 56;
  std::memcpy(o + kDateBlockLength - 8, &size, 8);
  o += kDateBlockLength;
  fileCsv.endLine(static_cast<std::size_t>(o - begin));
  return true;
}
#endif

#if MEBRA_SSE2
// Copies a text known to need no care, in one piece of its array's size,
// and returns its end.
template <std::size_t N>
[[gnu::always_inline]] inline char* copyText(char* out, const char (&text)[N],
                                             std::size_t size) {
  std::memcpy(out, text, N);
  return out + size;
}

// The quick way of a line that completes an entry in the relational
// layout, when no field of its last listing line needs care: the entry
// record formatted straight into the stream's buffer. False, with nothing
// changed, when the stream cannot take it in place.
// REQUIRES: the relational layout, an open entry, s.fieldsPlain,
// keys.length <= kRecordCapacity - kFieldsRoom.
[[gnu::always_inline]] inline bool quickEntryRecord(TextWriter& entryCsv,
                                                    CsvWriterState& s,
                                                    const CsvKeys& keys,
                                                    const ListLine& measured) {
  if (keys.length > kQuickKeys) return false;
  char* const begin = entryCsv.lineRoom(kRecordCapacity);
  if (begin == nullptr) return false;
  // keys,"N","BASE","ID","ACC","DESCRIPTION"
  char* o = copyKeys(begin, keys);
  o = copyText(o, s.entryPrefix, s.entryPrefixLength);
  o = copyText(o, s.baseName, s.baseNameLength);
  o = copyText(o, "\",\"", 3);
  o = copyText(o, s.registrantId, s.registrantIdLength);
  o = copyText(o, "\",\"", 3);
  o = copyText(o, s.accessCountText, s.accessCountTextLength);
  o[0] = '"';
  o[1] = ',';
  o[2] = '"';
  o += 3;
  // A description that needs care is left to the careful way: nothing of
  // the record counts before endLine().
  bool careful = false;
  o += takeDescriptionField(measured, o, &careful);
  if (careful) return false;
  *o++ = '"';
  entryCsv.endLine(static_cast<std::size_t>(o - begin));
  s.entryOpen = false;
  return true;
}
#endif

// The careful way of any line, and its plain twin with kTuned false.
template <bool kChecked, bool kTuned>
[[gnu::noinline]] bool writeListLine(const CsvStreams& streams,
                                     CsvWriterState& s, const CsvKeys& keys,
                                     const ListLine& measured) {
  const int m = measured.match;
  if (m != 0) {
    const bool wasOpen = s.entryOpen;
    collectLine<kTuned>(s, measured);
    if (!wasOpen) setEntryPrefix(s);
    if (streams.relational) {
      const bool plain = s.fieldsPlain;
      char own[kRecordCapacity];
      Record<kChecked> r(keys, streams.fileCsv, own);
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
  // The fields but the largest name come from the entry's last listing line.
  const bool plain = s.fieldsPlain;
  char own[kRecordCapacity];
  Record<kChecked> r(keys, streams.entryCsv, own);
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
  if constexpr (kChecked || !kTuned) {
    const std::size_t descriptionLength = takeDescription<kTuned>(measured, s);
    r.field(s.description, descriptionLength,
            isPlainAs<kTuned>(s.description, descriptionLength));
  } else {
    descriptionField(r, measured);
  }
  if (!r.write()) return false;
  s.entryOpen = false;
  return true;
}

}  // namespace

namespace {

#if MEBRA_SSE2
// A listing line and a line that may complete an entry, of the relational
// layout with short keys: the quick way, else the careful one. Kept apart
// (each ends in a jump to the careful way), so that each saves only the
// registers that its own way needs.
[[gnu::noinline]] bool relationalListingLine(const CsvStreams& streams,
                                             CsvWriterState& s,
                                             const CsvKeys& keys,
                                             const ListLine& measured) {
  if (quickListingLine(streams.fileCsv, s, keys, measured)) return true;
  return writeListLine<false, true>(streams, s, keys, measured);
}
[[gnu::noinline]] bool relationalOtherLine(const CsvStreams& streams,
                                           CsvWriterState& s,
                                           const CsvKeys& keys,
                                           const ListLine& measured) {
  if (s.entryOpen && s.fieldsPlain &&
      quickEntryRecord(streams.entryCsv, s, keys, measured)) {
    return true;
  }
  return writeListLine<false, true>(streams, s, keys, measured);
}
#endif

}  // namespace

bool writeCsvLine(const CsvStreams& streams, CsvWriterState& s,
                  const CsvKeys& keys, const ListLine& measured) {
  // Short keys, the usual, leave every field room enough.
  if (keys.length > kRecordCapacity - kFieldsRoom) {
    return writeListLine<true, true>(streams, s, keys, measured);
  }
#if MEBRA_SSE2
  if (streams.relational) {
    return measured.match != 0
               ? relationalListingLine(streams, s, keys, measured)
               : relationalOtherLine(streams, s, keys, measured);
  }
#endif
  return writeListLine<false, true>(streams, s, keys, measured);
}

bool writeCsvLinePlain(const CsvStreams& streams, CsvWriterState& s,
                       const CsvKeys& keys, const ListLine& measured) {
  return writeListLine<true, false>(streams, s, keys, measured);
}

}  // namespace mebra
