// The options of a run, as the command line set them. The command line fills
// them (cli/options.h); the run's layers below it read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/log_encoding.h"
#include "output/board_list_files.h"
#include "output/one_line_list.h"

namespace mebra {

// Directory values hold at most this many bytes, the final "\" included.
inline constexpr std::size_t kDirectorySize = kMaxDirectoryBytes + 1;

struct RunOptions {
  char listDir[kDirectorySize] = {};  // "" or ending in "\"
  char csvDir[kDirectorySize] = {};
  bool csvEnabled = false;     // "/C": the CSV export, full layout
  bool relationalCsv = false;  // "/R": the CSV export, relational layout
  bool screenEcho = false;     // "/D": written lines shown on the screen
  OneLineOptions oneLine;      // "/V="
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
