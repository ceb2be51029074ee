// Shorter calls of the catalogue writers for tests: the list's keys as
// texts and the line unmeasured, where the run formats the keys once per
// list and measures each line once for all writers.
#pragma once

#include "output/csv_export.h"
#include "platform/text_writer.h"

namespace mebra {

// writeBoardRecord() with the keys formatted here.
[[nodiscard]] bool writeBoardRecord(TextWriter& boardCsv, const char* sigName,
                                    const char* boardNumber,
                                    const char* subPath,
                                    const char* boardTitle);

// writeCsvLine() with the keys formatted and the line measured here.
[[nodiscard]] bool writeCsvLine(CsvStreams streams, CsvWriterState& state,
                                const char* sigName, const char* boardNumber,
                                const char* subPath, const char* line);

}  // namespace mebra
