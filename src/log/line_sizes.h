// The sizes of a log line and of what is taken out of it, defined once:
// every buffer that holds one of them is sized by these.
#pragma once

#include <cstddef>

namespace mebra {

// The most text one log line delivers: what a read of a line takes.
inline constexpr std::size_t kLineTextBytes = 80;
// The most a read of a line takes: the size the fast line scan is made for.
inline constexpr std::size_t kFullTake = kLineTextBytes;
// What every caller passes to readLogLine: the text and its terminator.
inline constexpr std::size_t kLineCapacity = kLineTextBytes + 1;
// Room of the shared line buffer: the text, its terminator and one spare
// byte, which menu capture keeps a terminator in.
inline constexpr std::size_t kLineBufferSize = kLineCapacity + 1;
// Room of the command typed at a prompt: 77 bytes and a terminator.
inline constexpr std::size_t kCommandSize = 78;
// Room of a menu item's text: 77 bytes and a terminator.
inline constexpr std::size_t kItemSize = 78;

static_assert(kLineBufferSize == 82 && kLineCapacity == 81);

}  // namespace mebra
