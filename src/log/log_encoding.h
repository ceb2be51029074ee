// The encodings a log may come in, and how a log's encoding is told from its
// first bytes. Logs were recorded in Shift-JIS (code page 932); archives
// hold them converted to UTF-8, EUC-JP or ISO-2022-JP (7-bit JIS) too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mebra {

enum class LogEncoding : std::uint8_t {
  kAuto,  // decided for each log from its first bytes
  kShiftJis,
  kUtf8,  // with or without a byte-order mark
  kEucJp,
  kIso2022Jp,
};

// The encoding whose form of the prompt marker "番号またはコマンド" comes
// first in `bytes` (a byte-order mark at the start counts as UTF-8); kAuto
// when there is none. The ISO-2022-JP form counts only inside a two-byte run
// that an escape sequence opened: as plain ASCII it is text.
[[nodiscard]] LogEncoding encodingByMarker(const char* bytes, std::size_t size);

// The encoding that the byte patterns of `bytes` show, a log's first bytes
// or a line of it (`whole`: that is all there is, so a character cut at the
// end is a fault, not the edge of what was looked at): UTF-8 or EUC-JP
// characters that Shift-JIS does not explain, or an ISO-2022-JP two-byte
// run of characters that escape sequences open and close, in bytes that are
// all ASCII. kAuto when nothing decides: Shift-JIS stays plausible.
[[nodiscard]] LogEncoding encodingByBytes(const char* bytes, std::size_t size,
                                          bool whole);

// What the first bytes of a log tell of its encoding.
struct EncodingGuess {
  LogEncoding encoding;  // never kAuto
  // The marker or the byte patterns decided; false for Shift-JIS taken for
  // want of anything else.
  bool decided;
};

// Decides the encoding of a log from its first `size` bytes (`whole` as
// above): the prompt marker first, then the byte patterns of each encoding;
// Shift-JIS, not decided, when nothing decides.
[[nodiscard]] EncodingGuess guessLogEncoding(const char* bytes,
                                             std::size_t size, bool whole);
// guessLogEncoding's encoding alone.
[[nodiscard]] LogEncoding detectLogEncoding(const char* bytes, std::size_t size,
                                            bool whole);

// What one line of a log (or as much of it as is looked at) shows of its
// encoding: the encoding of the prompt marker in it (a byte-order mark at
// its start counts as UTF-8); when `bytesToo` and there is none, the
// encoding that its bytes show: UTF-8 characters of the Japanese ranges with
// nothing that is not UTF-8, EUC-JP characters (kana among them, or bytes
// Shift-JIS has no character for), or an ISO-2022-JP run of characters that
// escape sequences open and close in a line of ASCII bytes. kAuto when the
// line shows nothing: Shift-JIS stays plausible.
[[nodiscard]] LogEncoding encodingOfLine(const char* line, std::size_t size,
                                         bool bytesToo);

// Whether a line of a log read in `current` (UTF-8, EUC-JP or ISO-2022-JP)
// is Shift-JIS text instead: Shift-JIS kana and kanji, several of them,
// nothing that is no Shift-JIS, and as many bytes that are no character of
// `current`.
[[nodiscard]] bool lineShowsShiftJis(const char* line, std::size_t size,
                                     LogEncoding current);

// False when a line of a Shift-JIS log cannot hold another encoding's form
// of the prompt marker: a quick look for bytes each of them has.
// REQUIRES: the bytes up to line + (size rounded up to 16) can be read.
[[nodiscard]] bool mayHoldOtherMarker(const char* line, std::size_t size);

}  // namespace mebra
