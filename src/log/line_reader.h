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

// What readLogLine found out about a delivered line while reading it, in
// the same pass over its bytes, so the line needs no search afterwards.
struct ReadLine {
  std::size_t length;  // strlen(buffer)
  bool equals;         // an "=" stands in the line's text
};

// Reads the next line into `buffer` (at most capacity - 1 bytes and a
// terminator); true when a line was delivered, and then *line is set when
// `line` is not null. A delivered line holds a LF only as its last byte. A
// CR ends the line: it becomes LF and what followed it in this read is
// dropped. False, with the buffer unchanged, at the end of the log, after a
// read error and after a keyboard break (the stream has then stopped);
// false, with the raw bytes in the buffer and the stream not at its end,
// for a line that begins with 0x1A. The break flag is tested before every
// read. What the buffer holds behind the terminator is left undefined.
// The one way to read the log: its usual way is made inline where lines are
// read; the rest is LogLineReading's.
[[gnu::always_inline]] inline bool readLogLine(char* buffer,
                                               std::size_t capacity,
                                               LogStream& stream,
                                               ReadLine* line = nullptr);

// The ways of readLogLine that its inline part hands a line on to, each
// kept out of line so that the usual way stays small.
class LogLineReading {
  friend bool readLogLine(char* buffer, std::size_t capacity, LogStream& stream,
                          ReadLine* line);

  // When the usual way does not apply at all: a capacity other than
  // kLineCapacity, a break requested, or the log at its end.
  static bool readOtherwise(char* buffer, std::size_t capacity,
                            LogStream& stream, ReadLine* line);
  // When the next line does not lie in the stream's buffer whole, so that
  // it needs a read of the file (which may fail half-way).
  static bool readAcrossRefill(char* buffer, std::size_t maxBytes,
                               LogStream& stream, ReadLine* line);
  // When a line taken from the stream's buffer at `raw` begins with 0x1A
  // or fills a whole read (a CR as its last byte may have its LF behind).
  static bool deliverTaken(char* buffer, const char* raw, LineScan scan,
                           LogStream& stream, ReadLine* line);
};

inline bool readLogLine(char* buffer, std::size_t capacity, LogStream& stream,
                        ReadLine* line) {
  static_assert(kLineCapacity - 1 == kFullTake);
  // The ways out of line get a copy of *line, so that the caller's can stay
  // in registers.
  ReadLine other;
  ReadLine* const otherLine = line != nullptr ? &other : nullptr;
  bool delivered;
  if (capacity != kLineCapacity || breakRequested() || stream.atEnd()) {
    delivered =
        LogLineReading::readOtherwise(buffer, capacity, stream, otherLine);
  } else {
    LineScan scan;
    const char* raw = stream.takeBufferedLine(kFullTake, buffer, &scan);
    if (raw != nullptr && static_cast<unsigned char>(raw[0]) != 0x1A &&
        scan.size != kFullTake) {
      std::size_t length = scan.end;
      if (scan.endsAtCr) buffer[length++] = '\n';  // a CR ends the line
      buffer[length] = '\0';
      if (line != nullptr) *line = ReadLine{length, scan.equals};
      return true;
    }
    delivered = raw == nullptr ? LogLineReading::readAcrossRefill(
                                     buffer, kFullTake, stream, otherLine)
                               : LogLineReading::deliverTaken(
                                     buffer, raw, scan, stream, otherLine);
  }
  if (delivered && line != nullptr) *line = other;
  return delivered;
}

}  // namespace mebra
