// Shorter calls of the catalogue writers for tests: the list's keys as
// texts and the line unmeasured, where the run formats the keys once per
// list and measures each line once for all writers.
#pragma once

#include <cstdint>

#include "output/board_list_files.h"
#include "output/csv_export.h"
#include "output/listing_line.h"
#include "output/one_line_list.h"
#include "output/screen.h"
#include "platform/text_writer.h"

namespace mebra {

// listingMatch() of a zero-terminated line; 0 for a null line.
int listingMatch(const char* line);

// measureListLine() of a zero-terminated line.
ListLine measureListLine(const char* text);

// writeBoardRecord() with the keys formatted here.
[[nodiscard]] bool writeBoardRecord(TextWriter& boardCsv, const char* sigName,
                                    const char* boardNumber,
                                    const char* subPath,
                                    const char* boardTitle);

// writeCsvLine() with the keys formatted and the line measured here.
[[nodiscard]] bool writeCsvLine(CsvStreams streams, CsvWriterState& state,
                                const char* sigName, const char* boardNumber,
                                const char* subPath, const char* line);

// writeBoardLine() with the line measured here.
[[nodiscard]] bool writeBoardLine(const char* line, TextWriter& listStream,
                                  BoardWriterState& state, bool screenEcho,
                                  Screen& screen);

// feedOneLineList() with the line measured and the keys made here.
int feedOneLineList(char* line, TextWriter& stream, OneLineWriterState& state,
                    OneLineOptions& options, const char* sigName,
                    const char* boardCode, const char* pathCodes,
                    Screen& screen);

}  // namespace mebra
