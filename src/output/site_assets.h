// The site's one style sheet and one script, written beside its pages.
#pragma once

#include <string_view>

namespace mebra {

// Light and dark colours by the reader's setting, tables that scroll on a
// phone's width; no font, image or other file from elsewhere.
extern const std::string_view kSiteStyle;
// Sorting of tables by a header's button, and the search of search.html
// (its index loaded piece by piece as script files). Builds no markup from
// data: every text is set as text.
extern const std::string_view kSiteScript;

}  // namespace mebra
