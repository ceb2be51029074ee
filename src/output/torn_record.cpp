#include "output/torn_record.h"

#include <cstddef>
#include <cstdint>

namespace mebra {

std::string_view tornRecordEnding(OutputFile& file, RecordFormat format) {
  char buffer[512];
  std::size_t count = 0;
  if (file.readBack(0, buffer, 1, &count) != ReadStatus::kOk ||
      buffer[0] == '\n') {
    return {};
  }
  // A tear between the CR and the LF of a line end leaves the CR: the LF
  // completes it.
  const std::string_view lineEnd = buffer[0] == '\r' ? "\n" : "\r\n";
  if (format != RecordFormat::kCsv) return lineEnd;
  // The quotes of the last line decide whether a field is open. (0x22 is
  // never the second byte of a Shift-JIS character.)
  std::size_t quotes = 0;
  std::uint64_t skip = 0;
  for (;;) {
    const ReadStatus status =
        file.readBack(skip, buffer, sizeof buffer, &count);
    if (status == ReadStatus::kEnd) break;          // the file is one line
    if (status != ReadStatus::kOk) return lineEnd;  // the count is unknown
    std::size_t k = count;
    while (k > 0 && buffer[k - 1] != '\n') {
      if (buffer[--k] == '"') ++quotes;
    }
    if (k > 0) break;  // the LF before the last line
    skip += count;
  }
  // An open field takes a CR at its end as one of its bytes.
  return quotes % 2 == 0 ? lineEnd : "\"\r\n";
}

}  // namespace mebra
