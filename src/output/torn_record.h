// The end of a catalogue that records are appended to. MEBRA ends every
// record it writes with a line end, but a run that was killed (or a power
// cut) can leave the last one torn, and a file saved by hand may lack its
// last line end. The next run would glue its first record to it; in a CSV
// file a torn record may even end inside a quoted field, and a reader would
// then take the records after it for that field.
#pragma once

#include <string_view>

#include "platform/host.h"

namespace mebra {

enum class RecordFormat { kLines, kCsv };

// What ends the last record of `file`, read back from the file as it was
// opened (FileSystem::openAppendReadingBack()): empty when the file is
// empty, ends in LF or cannot be read back; otherwise the bytes to append
// before anything else, exactly as they are to be stored:
//   - in a CSV file whose last line (from the LF before it) holds an odd
//     number of double quotes, a closing quote first;
//   - then the line end: CR LF, or the LF alone after a CR that the tear
//     left by itself.
// The torn bytes themselves stay as they are. Only the last line is read,
// backwards from the end.
[[nodiscard]] std::string_view tornRecordEnding(OutputFile& file,
                                                RecordFormat format);

}  // namespace mebra
