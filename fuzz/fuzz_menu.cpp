// Menu capture over arbitrary log bytes: menu after menu, each ended by the
// prompt line that capture leaves the log at.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "log/line_reader.h"
#include "log/log_stream.h"
#include "log/menu_capture.h"

namespace mebra::fuzz {
namespace {

bool isFullWidthDigitAt(const char* text) {
  const auto first = static_cast<unsigned char>(text[0]);
  const auto second = static_cast<unsigned char>(text[1]);
  return first == 0x82 && second >= 0x4F && second <= 0x58;
}

void checkMenu(const MenuTable& menu) {
  check(menu.slot[0][0] == '\0', "slot 0 of the menu table was written");
  for (int k = 1; k <= kLastMenuItem && menu.slot[k][0] != '\0'; ++k) {
    const char* item = menu.slot[k];
    check(strnlen(item, kItemSize) < kItemSize, "menu item without terminator");
    check(isFullWidthDigitAt(item) || std::strcmp(item, kCornerEndItem) == 0,
          "menu item that does not start with its number");
  }
}

}  // namespace
}  // namespace mebra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace mebra;
  static LogStream log;  // 64 KiB: kept out of the stack frame
  log.open(std::make_unique<fuzz::ByteInput>(data, size, 61));
  MenuTable menu;
  char line[kLineBufferSize] = {};
  for (std::size_t round = 0;; ++round) {
    fuzz::check(round <= size + 1, "menu capture does not advance");
    captureMenu(line, menu, log);
    fuzz::checkMenu(menu);
    if (log.atEnd()) break;
    // Capture stopped at a prompt line and put the log back to its start.
    const bool delivered = readLogLine(line, kLineCapacity, log);
    fuzz::check((delivered || !log.atEnd()) && isPromptLine(line),
                "menu capture left the log off a prompt line");
  }
  log.close();
  return 0;
}
