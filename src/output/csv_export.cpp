#include "output/csv_export.h"

#include <cstring>

#include "output/decimal.h"
#include "output/listing_line.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

// A record being formatted: fields between double quotes, separated by
// commas. A double quote inside a field is doubled and CR and LF are left
// out, so that no text can break the record.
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

class Record {
 public:
  Record() = default;
  explicit Record(const CsvKeys& keys) : length_(keys.length) {
    std::memcpy(text_, keys.text, keys.length);
  }
  void copyTo(CsvKeys& keys) const {
    std::memcpy(keys.text, text_, length_);
    keys.length = length_;
  }
  void field(const char* text) { field(text, std::strlen(text)); }
  void field(std::int32_t value) {
    char digits[12];
    field(digits, formatDecimal(value, digits));
  }
  bool writeTo(TextWriter& stream) {
    text_[length_++] = '\n';
    return stream.write(std::string_view(text_, length_));
  }

 private:
  void field(const char* text, std::size_t size) {
    // Every field fits: the longest texts are a few dozen bytes.
    // Room for the separator, two quotes, every byte doubled and the line
    // end; real records use well under half of the buffer.
    const std::size_t room = sizeof text_ - length_;
    if (room < 4) return;
    if (size > (room - 4) / 2) size = (room - 4) / 2;
    char* out = text_ + length_;
    if (length_ > 0) *out++ = ',';
    *out++ = '"';
    // Each byte is stored twice and the pointer moves by its advance: two
    // for a quote (doubled), none for CR and LF (left out), one otherwise.
    for (std::size_t k = 0; k < size; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[k]);
      out[0] = static_cast<char>(c);
      out[1] = static_cast<char>(c);
      out += kAdvance.step[c];
    }
    *out++ = '"';
    length_ = static_cast<std::size_t>(out - text_);
  }

  char text_[sizeof(CsvKeys::text)];
  std::size_t length_ = 0;
};

// The line's text as if it ended before its LF.
std::size_t textLength(const char* line) {
  const char* lf = std::strchr(line, '\n');
  return lf != nullptr ? static_cast<std::size_t>(lf - line)
                       : std::strlen(line);
}

// Copies columns [from, from + width) of the text, as far as the text goes.
void takeColumns(const char* line, std::size_t length, std::size_t from,
                 std::size_t width, char* dest) {
  std::size_t n = 0;
  for (std::size_t j = from; j < from + width && j < length; ++j)
    dest[n++] = line[j];
  dest[n] = '\0';
}

void takeFields(const char* line, std::size_t length, CsvWriterState& s) {
  takeColumns(line, length, 5, 12, s.fileName);
  for (std::size_t n = std::strlen(s.fileName);
       n > 0 && s.fileName[n - 1] == ' '; --n) {
    s.fileName[n - 1] = '\0';
  }
  std::strcpy(s.baseName, s.fileName);
  if (char* dot = std::strchr(s.baseName, '.')) *dot = '\0';
  takeColumns(line, length, 20, 9, s.registrantId);
  if (char* blank = std::strchr(s.registrantId, ' ')) *blank = '\0';
  takeColumns(line, length, 30, 8, s.registrationDate);
  for (char* p = s.registrationDate; *p != '\0'; ++p) {
    if (*p == ' ') *p = '0';
  }
  takeColumns(line, length, 41, 7, s.fileSizeText);
}

void takeDescription(const char* line, CsvWriterState& s) {
  std::size_t n = 0;
  s.description[0] = '\0';
  if (std::strchr(line, '(') == nullptr) return;
  const std::size_t length = textLength(line);
  constexpr std::size_t kRoom = sizeof s.description - 2;
  for (std::size_t j = 6; j < length && n < kRoom; ++j) {
    const unsigned char b = static_cast<unsigned char>(line[j]);
    if (isLeadByte(b)) {
      s.description[n++] = static_cast<char>(b);
      s.description[n++] = j + 1 < length ? line[++j] : ' ';
    } else if (b >= 0x20 && b <= 0x7F && b != '"') {
      s.description[n++] = static_cast<char>(b);
    }
  }
  s.description[n] = '\0';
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
  Record r(keys);
  r.field(boardTitle);
  return r.writeTo(boardCsv);
}

bool writeCsvLine(CsvStreams streams, CsvWriterState& s, const char* sigName,
                  const char* boardNumber, const char* subPath,
                  const char* line) {
  return writeCsvLine(streams, s, sigName, boardNumber, subPath, line,
                      listingMatch(line));
}

bool writeCsvLine(CsvStreams streams, CsvWriterState& s, const char* sigName,
                  const char* boardNumber, const char* subPath,
                  const char* line, int m) {
  CsvKeys keys;
  formatCsvKeys(keys, sigName, boardNumber, subPath);
  return writeCsvLine(streams, s, keys, line, m);
}

bool writeCsvLine(CsvStreams streams, CsvWriterState& s, const CsvKeys& keys,
                  const char* line, int m) {
  if (m != 0) {
    const std::size_t length = textLength(line);
    if (!s.entryOpen) {
      s.fileIndex = 0;
      s.currentEntryNumber = static_cast<std::int16_t>(entryNumberOf(line, m));
      s.totalSize = 0;
      s.largestSize = 0;
    }
    ++s.fileIndex;
    takeFields(line, length, s);
    const std::int32_t size = parseLong(s.fileSizeText);
    s.totalSize =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(s.totalSize) +
                                  static_cast<std::uint32_t>(size));
    // An entry whose files are all empty is still named after its own
    // (first) file, never after a file of an earlier entry.
    if (s.fileIndex == 1) std::strcpy(s.largestName, s.fileName);
    if (size > s.largestSize) {
      std::strcpy(s.largestName, s.fileName);
      s.largestSize = size;
    }
    if (streams.relational) {
      Record r(keys);
      r.field(s.currentEntryNumber);
      r.field(s.fileIndex);
      r.field(s.fileName);
      r.field(s.registrationDate);
      r.field(s.fileSizeText);
      if (!r.writeTo(streams.fileCsv)) return false;
    }
    s.entryOpen = true;
    takeColumns(line, length, 51, 7, s.accessCountText);
    return true;
  }
  if (!s.entryOpen) return true;
  takeDescription(line, s);
  Record r(keys);
  r.field(s.currentEntryNumber);
  if (streams.relational) {
    r.field(s.baseName);
    r.field(s.registrantId);
    r.field(s.accessCountText);
  } else {
    r.field(s.largestName);
    r.field(s.registrantId);
    r.field(s.registrationDate);
    r.field(s.totalSize);
    r.field(s.accessCountText);
  }
  r.field(s.description);
  if (!r.writeTo(streams.entryCsv)) return false;
  s.entryOpen = false;
  return true;
}

}  // namespace mebra
