// Where the user is in the service, as the log shows it: the SIG, the menu
// path and its depth, and whether a file list has just been chosen.
#pragma once

#include <cstdint>

#include "log/line_reader.h"
#include "log/menu_capture.h"

namespace mebra {

inline constexpr int kPathSlots = 50;  // slot 0 of the items is a guard
inline constexpr std::size_t kSigNameBytes = 29;

struct NavigationPath {
  char pathItem[kPathSlots][kItemSize] = {};
  char pathNumber[kPathSlots][kItemSize] = {};
};

struct NavigationState {
  std::int16_t depth = 0;
  char sigName[kSigNameBytes + 1] = {};
  bool aboutSig = false;  // the SIG's menu holds its "about" item
  // A file list was just chosen: the lines that follow are its lines.
  bool listActive = false;
  MenuTable menu;
  NavigationPath path;
  char typedCommand[kCommandSize] = {};
  char savedTitle[kLineBufferSize] = {};
};

// The keys of the current list, kept from one list to the next.
struct ListKeys {
  char subPath[10] = {};
  char boardCode[6] = {};
  char pathCodes[4] = {};
};

}  // namespace mebra
