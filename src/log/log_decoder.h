// Converts a log that is not in Shift-JIS to code page 932 as it is read:
// the layer below the log stream, so that everything above it sees the
// bytes the Shift-JIS log would have given. Characters are mapped by the
// tables of sjis/cp932.h and sjis/japanese_tables.h; the structure of each
// encoding is read here. A character without a code page 932 form and bytes
// that are no character become "〓"; control bytes (CR, LF, 0x1A, NUL) pass as
// they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/log_encoding.h"
#include "sjis/japanese_tables.h"
#include "sjis/utf8.h"

namespace mebra {

class LogDecoder {
 public:
  // Starts a log in `encoding` (UTF-8, EUC-JP or ISO-2022-JP; a byte-order
  // mark is the caller's to step over), in its initial shift state.
  void start(LogEncoding encoding);

  // The shift state (ISO-2022-JP: the set in use and the one a single shift
  // takes from; 0 elsewhere). Decoding
  // that starts at a character boundary with the state it had there gives
  // the same bytes again.
  [[nodiscard]] std::uint8_t state() const { return state_; }
  void setState(std::uint8_t state) { state_ = state; }

  // Converts whole characters of `in` into `out` while they fit; returns the
  // bytes written and sets *used to the bytes of `in` taken. A character (or
  // escape sequence) cut by the end of `in` is left there unless `inEnds`:
  // then a cut character becomes "〓" and a cut escape sequence passes as
  // it is. Stops early only when `out` is full.
  // REQUIRES: room >= 2, so that every character fits.
  std::size_t decode(const unsigned char* in, std::size_t size, bool inEnds,
                     char* out, std::size_t room, std::size_t* used);

  // How many "〓" decoding has made since start() of characters without a
  // code page 932 form and of bytes that are no character ("〓" itself in
  // the log is not counted).
  [[nodiscard]] std::uint64_t getaMarks() const { return getaMarks_; }

 private:
  std::size_t decodeUtf8(const unsigned char* in, std::size_t size, bool inEnds,
                         char* out, std::size_t room, std::size_t* used);
  std::size_t decodeEucJp(const unsigned char* in, std::size_t size,
                          bool inEnds, char* out, std::size_t room,
                          std::size_t* used);
  std::size_t decodeJis(const unsigned char* in, std::size_t size, bool inEnds,
                        char* out, std::size_t room, std::size_t* used);

  LogEncoding encoding_ = LogEncoding::kUtf8;
  std::uint8_t state_ = 0;
  std::uint64_t getaMarks_ = 0;
  const Cp932Code* unicode_ = nullptr;
  const Cp932Code* twoByte_[6] = {};  // by two-byte set
};

}  // namespace mebra
