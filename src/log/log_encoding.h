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
// when there is none.
[[nodiscard]] LogEncoding encodingByMarker(const char* bytes, std::size_t size);

// Decides the encoding of a log from its first `size` bytes (`whole`: that
// is all of the log, so a character cut at the end is a fault, not the edge
// of what was looked at): the prompt marker first, then the byte patterns of
// each encoding; Shift-JIS when nothing decides. Never kAuto.
[[nodiscard]] LogEncoding detectLogEncoding(const char* bytes, std::size_t size,
                                            bool whole);

}  // namespace mebra
