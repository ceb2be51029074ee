/*
 * Each function hands its work to an overload of the same name that takes prepared arguments,
 * after making those arguments from plain zero-terminated texts. Progress from one line to the
 * next lives in the state objects the caller passes in.
 */
#include "testing/catalogue_calls.h"

#include <cstring>

namespace mebra {

int listingMatch(const char* line) {
  // Null is answered before strlen, which must not be given a null pointer.
  return line == nullptr ? 0 : listingMatch(line, std::strlen(line));
}

ListLine measureListLine(const char* text) {
  // `text` must not be null, which holds for the line writers below too, as they measure through
  // here.
  return measureListLine(text, std::strlen(text));
}

bool writeBoardRecord(TextWriter& boardCsv, const char* sigName,
                      const char* boardNumber, const char* subPath,
                      const char* boardTitle) {
  CsvKeys keys;
  // Fills `keys` before the writer reads them; they last for this one call.
  formatCsvKeys(keys, sigName, boardNumber, subPath);
  return writeBoardRecord(boardCsv, keys, boardTitle);
}

bool writeCsvLine(CsvStreams streams, CsvWriterState& state,
                  const char* sigName, const char* boardNumber,
                  const char* subPath, const char* line) {
  CsvKeys keys;
  formatCsvKeys(keys, sigName, boardNumber, subPath);
  return writeCsvLine(streams, state, keys, measureListLine(line));
}

bool writeBoardLine(const char* line, TextWriter& listStream,
                    BoardWriterState& state, bool screenEcho, Screen& screen) {
  return writeBoardLine(measureListLine(line), listStream, state, screenEcho,
                        screen);
}

int feedOneLineList(char* line, TextWriter& stream, OneLineWriterState& state,
                    OneLineOptions& options, const char* sigName,
                    const char* boardCode, const char* pathCodes,
                    Screen& screen) {
  // Measured on entry: the callee also receives the writable `line`, and `measured` describes its
  // text as it stood before that call.
  ListLine measured = measureListLine(line);
  return feedOneLineList(line, measured, stream, state, options,
                         measureOneLineKeys(sigName, boardCode, pathCodes),
                         screen);
}

}  // namespace mebra
