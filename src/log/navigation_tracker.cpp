#include "log/navigation_tracker.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "log/line_reader.h"
#include "log/menu_capture.h"
#include "platform/byte_vector.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

// Calls `visit(item)` for the items of the captured menu, up to the first
// empty one, at most item 49; stops early when `visit` returns true.
template <typename Visit>
bool anyMenuItem(const MenuTable& menu, Visit visit) {
  for (int k = 1; k <= kLastMenuItem && menu.slot[k][0] != '\0'; ++k) {
    if (visit(menu.slot[k])) return true;
  }
  return false;
}

// The title of a menu item: its text after the number and the period;
// nullptr for an item without a period.
const char* itemTitle(const char* item) {
  const char* period = sjisFindText(item, kFullWidthPeriod);
  return period != nullptr ? period + 2 : nullptr;
}

// A read of the log that yields a line: delivered, or one that begins with
// 0x1A while the log goes on.
bool readAnyLine(RunState& st) {
  return readLogLine(st.lineBuf, kLineCapacity, st.log) || !st.log.atEnd();
}

// Captures the menu that follows, holding the prompt line that ends it.
void takeMenu(RunState& st) {
  std::uint64_t promptStart = 0;
  if (captureMenuToPrompt(st.lineBuf, st.nav.menu, st.log, &promptStart))
    st.heldLineStart = promptStart;
}

Step enterSig(RunState& st, const char* command) {
  if (st.reopenScratch() == Step::kEnd) return Step::kEnd;
  NavigationState& nav = st.nav;
  nav.listActive = false;
  nav.aboutSig = false;
  nav.depth = 1;
  char name[kCommandSize];
  std::strcpy(name, command + 1);
  removeBlanks(name);
  copySjisCut(nav.sigName, sizeof nav.sigName, name, std::strlen(name));
  takeMenu(st);
  if (anyMenuItem(nav.menu, [](const char* item) {
        return itemHolds(item, kAboutSigItem);
      })) {
    nav.aboutSig = true;
  }
  return Step::kGoOn;
}

void backToTop(RunState& st) {
  st.nav.depth = 1;
  takeMenu(st);
  st.nav.listActive = false;
}

void backToEarlierMenu(RunState& st) {
  NavigationState& nav = st.nav;
  // The service answers with one line, then the title of the menu it
  // returns to. A prompt among them means it could not go back; the end of
  // the log leaves nothing to follow.
  for (int k = 0; k < 2; ++k) {
    const std::uint64_t start = st.log.tell();
    if (!readAnyLine(st)) {
      nav.listActive = false;
      return;
    }
    if (isPromptLine(st.lineBuf)) {
      st.log.seek(start);
      nav.listActive = false;
      return;
    }
  }
  char title[kLineBufferSize];
  std::strcpy(title, st.lineBuf);
  if (char* lf = sjisFindChar(title, '\n')) *lf = '\0';

  auto titleDiffers = [&](int d) {
    const char* itemText = itemTitle(nav.path.pathItem[d]);
    return itemText == nullptr || sjisCompare(itemText, title) != 0;
  };
  while (nav.depth >= 1 && titleDiffers(nav.depth)) --nav.depth;

  st.linePos0 = st.log.tell();
  std::strcpy(nav.savedTitle, title);
  takeMenu(st);

  const int next = nav.depth + 1;
  const char* chosen =
      next >= 0 && next < kPathSlots ? nav.path.pathItem[next] : "";
  if (!anyMenuItem(nav.menu, [&](const char* item) {
        return std::strcmp(item, chosen) == 0;
      })) {
    --nav.depth;
    while (nav.depth >= 1 && sjisFindText(nav.path.pathItem[nav.depth],
                                          nav.savedTitle) == nullptr) {
      --nav.depth;
    }
    if (nav.depth <= 0) nav.depth = 1;
  }
  nav.listActive = false;
}

// A corner behaves like a SIG of its own: its name stands in parentheses in
// the header two lines above the line that holds its menu's first item.
void resynchroniseOnCorner(RunState& st) {
  NavigationState& nav = st.nav;
  nav.listActive = false;
  const std::uint64_t afterMenu = st.log.tell();
  const char* firstItem = nav.menu.slot[1];
  st.log.seek(st.linePos0);
  bool found = false;
  for (int lineNumber = 0;; ++lineNumber) {
    if (lineNumber > 0) {
      st.linePos2 = st.linePos1;
      st.linePos1 = st.linePos0;
      st.linePos0 = st.log.tell();
    }
    if (!readAnyLine(st)) break;
    if (lineNumber > 0 && isPromptLine(st.lineBuf)) break;
    if (sjisFindText(st.lineBuf, firstItem) == st.lineBuf + 2) {
      // The header, two lines above, must lie behind the prompt line that
      // chose the corner; a find before that is no find.
      found = lineNumber >= 3;
      break;
    }
  }
  if (!found) {
    st.log.seek(afterMenu);
    return;
  }
  st.log.seek(st.linePos2);
  readLogLine(st.lineBuf, kLineCapacity, st.log);
  if (const char* open = sjisFindChar(st.lineBuf, '(')) {
    char name[kLineBufferSize];
    std::strcpy(name, open + 1);
    if (char* close = std::strchr(name, ')')) *close = '\0';
    if (char* comma = std::strchr(name, ',')) *comma = '\0';
    if (char* lf = std::strchr(name, '\n')) *lf = '\0';
    copySjisCut(nav.sigName, sizeof nav.sigName, name, std::strlen(name));
  }
  nav.depth = 1;
}

void chooseItem(RunState& st, const char* command) {
  NavigationState& nav = st.nav;
  const std::int16_t n = static_cast<std::int16_t>(parseLong(command));
  if (n < 1 || n > kLastMenuItem || nav.depth >= kLastMenuItem) return;
  ++nav.depth;
  bool inMenu = true;
  for (int k = 1; k <= n && inMenu; ++k) {
    if (nav.menu.slot[k][0] == '\0') inMenu = false;
  }
  std::strcpy(nav.path.pathItem[nav.depth], inMenu ? nav.menu.slot[n] : "");
  std::strcpy(nav.path.pathNumber[nav.depth], command);
  if (itemHolds(nav.path.pathItem[nav.depth], kFileListItem)) {
    nav.listActive = true;
    return;
  }
  takeMenu(st);
  // Only the first corner end of a menu is followed.
  if (nav.menu.mayHoldCornerEnd && anyMenuItem(nav.menu, [](const char* item) {
        return itemHolds(item, kCornerEndItem);
      })) {
    putBackHeldLine(st);
    resynchroniseOnCorner(st);
  }
}

}  // namespace

bool itemHolds(const char* item, const char* patternText) {
#if MEBRA_SSE2
  const std::string_view pattern(patternText);
  // The pairs of bytes of the slot, sixteen at a time: the bytes at k
  // beside those at k + 1, up to the item's terminator. The last step's
  // loads end at the slot's end; the pairs it shares with the step before
  // are left out.
  static_assert(kItemSize >= 17);
  constexpr std::size_t kLastStep = kItemSize - 17;
  const char first = pattern[0];
  const char second = pattern.size() > 1 ? pattern[1] : '\0';
  for (std::size_t k = 0;; k = k + 16 < kLastStep ? k + 16 : kLastStep) {
    const bytes::Vec here = bytes::load16(item + k);
    const unsigned ends = bytes::equalBits(here, '\0');
    unsigned found = bytes::equalBits(here, first);
    if (pattern.size() > 1)
      found &= bytes::equalBits(bytes::load16(item + k + 1), second);
    // Only the pairs before the terminator, and not those seen before.
    if (ends != 0) found &= (1u << std::countr_zero(ends)) - 1;
    if (k == kLastStep)
      found &= ~0u << (kLastStep % 16 == 0 ? 0 : 16 - kLastStep % 16);
    for (; found != 0; found &= found - 1) {
      const std::size_t at =
          k + static_cast<std::size_t>(std::countr_zero(found));
      if (pattern.size() > 2 && std::strncmp(item + at + 2, pattern.data() + 2,
                                             pattern.size() - 2) != 0)
        continue;
      if (startsCharacter(item, item + at)) return true;
    }
    if (ends != 0 || k == kLastStep) return false;
  }
#else
  return itemHoldsPlain(item, patternText);
#endif
}

bool itemHoldsPlain(const char* item, const char* pattern) {
  return sjisFindText(item, pattern) != nullptr;
}

void copySjisCut(char* dest, std::size_t size, const char* text,
                 std::size_t length) {
  const std::size_t kept = sjisFitLength(text, length, size - 1);
  std::memcpy(dest, text, kept);
  dest[kept] = '\0';
}

void putBackHeldLine(RunState& st) {
  if (st.heldLineStart == RunState::kNoHeldLine) return;
  st.log.seek(st.heldLineStart);
  st.heldLineStart = RunState::kNoHeldLine;
}

Step onLine(RunState& st) {
  const Step step = onLineHoldingPrompt(st);
  putBackHeldLine(st);
  return step;
}

Step onLineHoldingPrompt(RunState& st) {
  if (!isPromptLine(st.lineBuf)) return Step::kGoOn;
  return onPromptLine(st);
}

Step onPromptLine(RunState& st) {
  extractPromptCommand(st.lineBuf, st.nav.typedCommand);
  // Leading blanks mean nothing, here as in the list loop.
  const char* command = st.nav.typedCommand;
  while (*command == ' ') ++command;
  switch (toUpperAscii(static_cast<unsigned char>(command[0]))) {
    case 'J':
      return enterSig(st, command);
    case 'M':
      backToTop(st);
      break;
    case 'S':
    case 'F':
      backToEarlierMenu(st);
      break;
    default:
      chooseItem(st, command);
      break;
  }
  return Step::kGoOn;
}

}  // namespace mebra
