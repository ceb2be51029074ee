// The database export: comma-separated records of the boards, files and
// entries of the file lists, in the full layout ("tirago1.txt" alone) or the
// relational one ("tirago1.txt" to "tirago3.txt", linked by their keys).
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/listing_line.h"
#include "platform/text_writer.h"

namespace mebra {

// Room of a description: 79 bytes, the second byte of a last two-byte
// character, a terminator.
inline constexpr std::size_t kDescriptionSize = 81;

// The writer's memory of the entry being collected; lives for the whole run.
struct CsvWriterState {
  bool entryOpen = false;
  std::int16_t currentEntryNumber = 0;
  std::int16_t fileIndex = 0;
  std::int32_t totalSize = 0;
  std::int32_t largestSize = 0;
  // The texts are zero-terminated; the short ones have room for a whole
  // 16-byte word, so that they are taken and copied in one piece.
  char largestName[16] = {};
  char fileName[16] = {};
  char baseName[16] = {};
  char registrantId[16] = {};
  char registrationDate[16] = {};
  char fileSizeText[8] = {};
  char accessCountText[8] = {};
  // Filled by collectDescription(); writeCsvLine() formats the description
  // straight into its record.
  char description[kDescriptionSize] = {};
  // The lengths of the texts above and the entry number as text, kept so
  // that records are formatted without measuring or converting them again.
  std::uint8_t largestNameLength = 0;
  std::uint8_t fileNameLength = 0;
  std::uint8_t baseNameLength = 0;
  std::uint8_t registrantIdLength = 0;
  std::uint8_t registrationDateLength = 0;
  std::uint8_t fileSizeTextLength = 0;
  std::uint8_t accessCountTextLength = 0;
  std::uint8_t entryNumberLength = 0;
  char entryNumberText[8] = {};
  // No byte of the last listing line's fields (or of the largest name)
  // needs the careful copy (below 0x20, or a quote).
  bool fieldsPlain = false;
  bool largestNamePlain = false;
  // `,"N","`: the entry number between the separators around it, set by
  // writeCsvLine() when an entry begins and copied whole into each record
  // (collectListingLine() leaves it alone).
  char entryPrefix[16] = {};
  std::uint8_t entryPrefixLength = 0;
};

// The key fields that begin every record of a list (SIG name, board number
// and sub-path), formatted once per list.
struct CsvKeys {
  char text[1024];
  std::size_t length = 0;
};
void formatCsvKeys(CsvKeys& keys, const char* sigName, const char* boardNumber,
                   const char* subPath);

// The streams the writer appends to; fileCsv and boardCsv only matter with
// the relational layout.
struct CsvStreams {
  TextWriter& entryCsv;
  TextWriter& fileCsv;
  TextWriter& boardCsv;
  bool relational;
};

// Writes one board record to "tirago3.txt" under the list's keys formatted
// by formatCsvKeys(); false when the write failed.
[[nodiscard]] bool writeBoardRecord(TextWriter& boardCsv, const CsvKeys& keys,
                                    const char* boardTitle);

// Handles one line of a list: a listing line adds a file to the open entry
// (and writes its file record), the first other line after it completes the
// entry record. False when a write failed. The line is not changed. The
// list's keys are formatted by formatCsvKeys(), the line measured by
// measureListLine().
[[nodiscard]] bool writeCsvLine(const CsvStreams& streams,
                                CsvWriterState& state, const CsvKeys& keys,
                                const ListLine& line);
// Its plain twin: every record formatted field by field, the careful way,
// without the vector and word-at-a-time paths; the same bytes and results.
[[nodiscard]] bool writeCsvLinePlain(const CsvStreams& streams,
                                     CsvWriterState& state, const CsvKeys& keys,
                                     const ListLine& line);

// For other writers that collect entries as this one does. A listing line
// joins the entry being collected (or begins one): its file's fields, the
// entry's number, totals and largest file, and entryOpen set.
void collectListingLine(CsvWriterState& state, const ListLine& line);
// Takes the description of an entry's completing line into the state;
// returns its length.
std::size_t collectDescription(CsvWriterState& state, const ListLine& line);
// The plain twins of the two, without the vector and word-at-a-time paths:
// the texts they leave (up to their lengths) and every number and flag are
// the same.
void collectListingLinePlain(CsvWriterState& state, const ListLine& line);
std::size_t collectDescriptionPlain(CsvWriterState& state,
                                    const ListLine& line);

}  // namespace mebra
