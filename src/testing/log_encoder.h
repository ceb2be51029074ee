// A Shift-JIS log written in another encoding, for tests of the decoding:
// UTF-8 through the host's code page 932 mapping, EUC-JP and ISO-2022-JP
// through the JIS tables the decoder reads them with (ISO-2022-JP with the
// half-width kana under ESC ( I, as Windows and mail programs write it).
#pragma once

#include <string>
#include <string_view>

#include "log/log_encoding.h"

namespace mebra {

// `sjis` in `encoding` (kShiftJis: unchanged). A character that has no form
// there becomes "?". With `byteOrderMark`, UTF-8 starts with one.
std::string encodeLog(std::string_view sjis, LogEncoding encoding,
                      bool byteOrderMark = false);

}  // namespace mebra
