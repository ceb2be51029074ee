// The one-line list "tirago.lst": one fixed-width line per entry with a
// short key, the entry number, the file name, the title and, by layout, the
// year and month, the date or the size in thousands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/listing_line.h"
#include "output/screen.h"
#include "platform/text_writer.h"

namespace mebra {

// The layouts of the record: what follows the title, and how wide it is.
enum class OneLineLayout : std::uint8_t {
  kLimit,   // "LIMIT": the title from column 24, the year-month and size codes
  kDate,    // "DATE": the date code
  kSize,    // "SIZE": the size code
  kNormal,  // "NORM", or none given: the title alone, up to its end
};

// How the run writes the one-line list, as "/V=" set it.
struct OneLineOptions {
  bool on = false;  // written at all; a failed write switches it off
  OneLineLayout layout = OneLineLayout::kNormal;
  // "SOROE": the extension in its own columns after the name, not right
  // behind the name.
  bool alignedExtensions = false;
};

// The record's columns.
inline constexpr int kRecordColumns = 81;     // blanked: text, LF, terminator
inline constexpr int kEntryNumberEnd = 14;    // its digits end before
inline constexpr int kNameColumn = 15;        // base name, eight bytes
inline constexpr int kAlignedDotColumn = 23;  // "." of an aligned extension
inline constexpr int kYearMonthColumn = 72;   // LIMIT's year and month code
inline constexpr int kDateCodeColumn = 73;    // DATE's date code
inline constexpr int kSizeCodeColumn = 76;    // LIMIT's and SIZE's size code
inline constexpr int kFullRecordEnd = 79;     // the LF of a record of codes

// The writer's fields and its record buffer; they live for the whole run.
struct OneLineWriterState {
  bool recordPending = false;
  std::int32_t sizeTotal = 0;
  char lastExtension[4] = {};
  // The date columns of the last listing line taken; the year and month
  // code and the date code are made of them when a layout shows them.
  char dateColumns[kListing.date.width] = {};
  char record[kRecordColumns + 1] = {};  // columns 0-80 and a terminator
  // Where the record ends (its LF included), 0 while not known, and whether
  // it holds no LF or terminator before that end, nor do the codes: such a
  // record is written without a search for either.
  std::uint8_t recordEnd = 0;
  bool recordClean = false;
  bool codesClean = false;
};

// A list's keys as every record of it begins with them (the SIG name's
// first six bytes, the path codes' first three, the board code), measured
// once for the list.
struct OneLineKeys {
  const char* sigName = "";
  const char* boardCode = "";
  const char* pathCodes = "";
  std::uint8_t sigLength = 0;
  std::uint8_t codesLength = 0;
  bool holdLf = false;  // the SIG name's or the codes' bytes hold a LF
  bool clean = true;    // neither they nor the board code hold a LF
  // The record's key columns 0-9 as the keys fill them, blanks between:
  // what every record of the list begins with (no later column lies in
  // 0-9).
  char columns[10] = {};
};
// REQUIRES: the texts stay as they are while the keys are used.
OneLineKeys measureOneLineKeys(const char* sigName, const char* boardCode,
                               const char* pathCodes);

// The one to call for each line of a list (measured by measureReadLine(),
// `buffer` holding line.text). A listing line begins or joins the pending
// record; the next other line completes and writes it (and is cut in place
// at its last ")" and first LF; `line` is measured again). After a failed
// write options.on becomes false and both messages have been shown.
// Returns line.match.
int feedOneLineList(char* buffer, ListLine& line, TextWriter& stream,
                    OneLineWriterState& state, OneLineOptions& options,
                    const OneLineKeys& keys, Screen& screen);

// Takes a listing line into the pending record (begun with the list's
// keys): the entry number, the name and extension, and the size and date
// for the codes. The feed's way, with blended word stores.
void takeListingLine(const ListLine& line, OneLineWriterState& state,
                     OneLineOptions options);
// Its plain twin: the same columns stored a byte at a time.
void takeListingLinePlain(const ListLine& line, OneLineWriterState& state,
                          OneLineOptions options);

// The last ")" among line[0, length), or nullptr: the feed's search, the
// last sixteen bytes in one compare, and its plain twin, a byte at a time.
char* lastClose(char* line, std::size_t length);
char* lastClosePlain(char* line, std::size_t length);

}  // namespace mebra
