// The one-line list "tirago.lst": one fixed-width line per entry with a
// short key, the entry number, the file name, the title and, by layout, the
// year and month, the date or the size in thousands.
#pragma once

#include <cstdint>

#include "output/listing_line.h"
#include "output/screen.h"
#include "platform/text_writer.h"

namespace mebra {

inline constexpr int kRecordColumns = 81;

// The writer's fields and its record buffer; they live for the whole run.
struct OneLineWriterState {
  bool recordPending = false;
  std::int32_t sizeTotal = 0;
  char lastExtension[4] = {};
  // The date columns 30-37 of the last listing line taken; the year and
  // month code and the date code are made of them when a layout shows them.
  char dateColumns[8] = {};
  char record[kRecordColumns + 1] = {};  // columns 0-80 and a terminator
  // Where the record ends (its LF included), 0 while not known, and whether
  // it holds no LF or terminator before that end, nor do the codes: such a
  // record is written without a search for either.
  std::uint8_t recordEnd = 0;
  bool recordClean = false;
  bool codesClean = false;
};

enum class RecordStep { kBegin = 0, kTake = 1, kWrite = 2 };

// Works on the record: kBegin blanks it and takes `line`, kTake takes `line`
// (a listing line by its columns, any other line as the completing line,
// which is cut in place), kWrite writes the record. kWrite returns 0 when
// the write failed (after the disk-full message), the others 1.
int oneLineRecordStep(char* line, TextWriter& stream, OneLineWriterState& state,
                      const char* sigName, const char* boardCode,
                      const char* pathCodes, RecordStep step, int mode,
                      Screen& screen);

// Handles one line of a list. A listing line begins or joins the pending
// record; the next other line completes and writes it (and is cut in place
// at its last ")" and first LF). After a failed write `oneLineMode` becomes
// 0 and both messages have been shown. Returns listingMatch(line).
int feedOneLineList(char* line, TextWriter& stream, OneLineWriterState& state,
                    std::int16_t& oneLineMode, const char* sigName,
                    const char* boardCode, const char* pathCodes,
                    Screen& screen);
// The same with the line measured by measureListLine(); `buffer` holds
// line.text, and `line` is measured again when the line is cut.
int feedOneLineList(char* buffer, ListLine& line, TextWriter& stream,
                    OneLineWriterState& state, std::int16_t& oneLineMode,
                    const char* sigName, const char* boardCode,
                    const char* pathCodes, Screen& screen);

// A list's keys as every listing line puts them into the record (the SIG
// name's first six bytes, the path codes' first three, the board code),
// measured once for the list.
struct OneLineKeys {
  const char* sigName = "";
  const char* boardCode = "";
  const char* pathCodes = "";
  std::uint8_t sigLength = 0;
  std::uint8_t codesLength = 0;
  bool holdLf = false;  // the SIG name's or the codes' bytes hold a LF
  bool clean = true;    // neither they nor the board code hold a LF
  // The record's key columns 0-9 as the keys fill them, and which of them
  // they fill (0xFF) or leave (0).
  char columns[10] = {};
  char covered[10] = {};
};
// REQUIRES: the texts stay as they are while the keys are used.
OneLineKeys measureOneLineKeys(const char* sigName, const char* boardCode,
                               const char* pathCodes);
// feedOneLineList() with the list's keys measured.
int feedOneLineList(char* buffer, ListLine& line, TextWriter& stream,
                    OneLineWriterState& state, std::int16_t& oneLineMode,
                    const OneLineKeys& keys, Screen& screen);

}  // namespace mebra
