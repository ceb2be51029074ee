#include "testing/catalogue_calls.h"

#include "output/listing_line.h"

namespace mebra {

bool writeBoardRecord(TextWriter& boardCsv, const char* sigName,
                      const char* boardNumber, const char* subPath,
                      const char* boardTitle) {
  CsvKeys keys;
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

}  // namespace mebra
