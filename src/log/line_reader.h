// Reading a terminal log line by line, telling prompt lines from others and
// taking the command that the user typed out of a prompt line.
#pragma once

#include <cstddef>

#include "log/line_sizes.h"
#include "log/log_stream.h"
#include "platform/break_flag.h"

namespace mebra {

// "番号またはコマンド": a line that holds it is a prompt line.
inline constexpr char kPromptMarker[] =
    "\x94\xd4\x8d\x86\x82\xdc\x82\xbd\x82\xcd\x83R\x83}\x83\x93\x83h";

// Reads the next line into `buffer` (at most capacity - 1 bytes and a
// terminator); true when a line was delivered. A CR ends the line: it becomes
// LF and what followed it in this read is dropped. False, with the buffer
// unchanged, at the end of the log, after a read error and after a keyboard
// break (the stream has then stopped); false, with the raw bytes in the
// buffer and the stream not at its end, for a line that begins with 0x1A.
// The break flag is tested before every read. What the buffer holds behind
// the terminator is left undefined.
bool readLogLine(char* buffer, std::size_t capacity, LogStream& stream);

// What readLogLine found out about a delivered line while reading it.
struct ReadLine {
  std::size_t length;  // strlen(buffer)
  bool equals;         // an "=" stands in the line's text
};

// True when `line` contains the prompt marker.
bool isPromptLine(const char* line);

// Fills `command` (kCommandSize bytes) with what was typed after the first
// "=" of a prompt line: bytes 0x20-0x7F kept, BS removing the last one, all
// others dropped; empty for a line that is no prompt line. Returns `command`.
char* extractTypedCommand(const char* line, char* command);

// extractTypedCommand for a line known to be a prompt line, which is then
// not searched for the marker again.
// REQUIRES: isPromptLine(line).
char* extractPromptCommand(const char* line, char* command);

// Removes the ASCII blanks from `text` in place, stepping over two-byte
// characters; returns `text`.
char* removeBlanks(char* text);

namespace line_reader_detail {

// readLogLine for all that its usual way does not take.
bool readLogLineFully(char* buffer, std::size_t capacity, LogStream& stream,
                      ReadLine* line);
// readLogLine for a line that needs a read of the file.
bool readAcrossRefill(char* buffer, std::size_t maxBytes, LogStream& stream,
                      ReadLine* line);
// The rest of readLogLine for a line taken from the stream's buffer at `raw`
// that begins with 0x1A or fills a full read.
bool deliverTaken(char* buffer, const char* raw, LineScan scan,
                  LogStream& stream, ReadLine* line);

}  // namespace line_reader_detail

// The same, also setting *line (not null) for a delivered line, which the
// same pass over its bytes finds, so the line needs no search afterwards. A
// delivered line holds a LF only as its last byte. Its usual way (a line
// that lies in the stream's buffer, so that nothing can fail half-way, and
// goes straight into the buffer) is made where lines are read; the rest is
// left to the functions above.
[[gnu::always_inline]] inline bool readLogLine(char* buffer,
                                               std::size_t capacity,
                                               LogStream& stream,
                                               ReadLine* line) {
  using namespace line_reader_detail;
  static_assert(kLineCapacity - 1 == kFullTake);
  if (capacity != kLineCapacity || breakRequested() || stream.atEnd())
    return readLogLineFully(buffer, capacity, stream, line);
  LineScan scan;
  const char* raw = stream.takeBufferedLine(kFullTake, buffer, &scan);
  if (raw == nullptr) return readAcrossRefill(buffer, kFullTake, stream, line);
  if (static_cast<unsigned char>(raw[0]) == 0x1A || scan.size == kFullTake)
    return deliverTaken(buffer, raw, scan, stream, line);
  std::size_t length = scan.end;
  if (scan.endsAtCr) buffer[length++] = '\n';  // a CR ends the line
  buffer[length] = '\0';
  *line = ReadLine{length, scan.equals};
  return true;
}

}  // namespace mebra
