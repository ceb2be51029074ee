// The options of a run, as the command line set them. The command line fills
// them (cli/options.h); the run's layers below it read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/log_encoding.h"
#include "output/board_list_files.h"

namespace mebra {

// Directory values hold at most this many bytes, the final "\" included.
inline constexpr std::size_t kDirectorySize = kMaxDirectoryBytes + 1;

// Flags are 0 when off and -1 when on.
struct RunOptions {
  char listDir[kDirectorySize] = {};  // "" or ending in "\"
  char csvDir[kDirectorySize] = {};
  std::int16_t csvEnabled = 0;
  std::int16_t relationalCsv = 0;
  std::int16_t screenEcho = 0;
  std::int16_t oneLineMode = 0;                  // 0: no one-line list
  LogEncoding logEncoding = LogEncoding::kAuto;  // "/E="
  // The catalogue database ("" for none) and the text to search it for
  // ("/F=", host text as typed; `searching` when /F= was given).
  char databaseName[kDirectorySize] = {};
  char searchText[kDirectorySize] = {};
  bool searching = false;
  // The directory of the catalogue's web site ("/H=", ending in "\");
  // `writingSite` when /H= was given.
  char siteDir[kDirectorySize] = {};
  bool writingSite = false;
};

}  // namespace mebra
