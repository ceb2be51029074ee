// The catalogue database as a static web site: an overview page, a page per
// SIG (its boards as the menus nest them), a page per board (its entries),
// and a search page whose index is loaded as script files, so that the site
// works from file:// as from any static server. The site's file names are
// ASCII made from the database's ids; every text of a log is escaped where
// it is written; the same database gives the same bytes; each file is
// written under a temporary name and renamed over the old one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace mebra {

enum class SiteOutcome {
  kOk,
  kCannotMakeDirectory,  // the site's directory is missing and cannot be made
  kCannotRead,           // the database cannot be read
  kCannotWrite,          // a page could not be written whole (disk full, ...)
  kInterrupted,          // a keyboard break came; the pages so far are whole
};

struct SiteSummary {
  std::int64_t files = 0;  // pages, style sheet, scripts and search index
  std::int64_t bytes = 0;
};

// Writes the site of the database at `databaseHostPath` into the directory
// `siteDir` (host text, "" or ending in "\"), made when missing. A failure
// leaves every file of the site either as it was or whole and new.
[[nodiscard]] SiteOutcome writeCatalogueSite(
    const std::string& databaseHostPath, std::string_view siteDir,
    FileSystem& files, SiteSummary* summary);

// The search fold of the site's script: for every character that code page
// 932 holds, what the program's fold makes of it, as the script's data
// (`{ranges: [...], map: {...}, pairs: {...}}`), appended to `out`. A
// character outside `ranges` is one that no log can hold.
void appendSearchFoldTable(std::string& out);

// `text` with & < > " ' as character references, appended to `out`.
void appendHtmlEscaped(std::string& out, std::string_view text);

}  // namespace mebra
