// Tests of the search of menu items for the texts the tracker looks for.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "log/navigation_tracker.h"
#include "testing/run_fixture.h"
#include "testing/sjis_literals.h"

namespace mebra {
namespace {

using sjis_text::kCornerEndText;

// W("1.AA BB") is "１．ＡＡ　ＢＢ": the blanks inside are full-width too.
std::string W(std::string_view ascii) { return wide(ascii); }

// "２．ファイル一覧"
std::string fileListItem() { return W("2.") + sjis_text::kFileListTitle; }

// --- itemHolds ----------------------------------------------------------

// itemHolds() of `item` in a slot whose bytes behind it are `behind`.
bool holdsInSlot(const std::string& item, const std::string& pattern,
                 char behind) {
  char slot[kItemSize];
  EXPECT_LT(item.size(), kItemSize);
  if (item.size() >= kItemSize) return false;
  std::memset(slot, behind, sizeof slot);
  std::memcpy(slot, item.data(), item.size());
  slot[item.size()] = '\0';
  return itemHolds(slot, pattern.c_str());
}

TEST(ItemHolds, AgreesWithTheSearchOfThePattern) {
  const std::string corner = kCornerEndText;
  const std::string fileList = fileListItem();
  struct Case {
    const char* name;
    std::string item;
    std::string pattern;
    bool want;
  };
  const Case kCases[] = {
      {"the item itself", fileList, fileList, true},
      {"behind other characters", W("1.") + corner, corner, true},
      {"one byte", "ABC", "B", true},
      {"not there", W("1.AA"), corner, false},
      {"at a second byte only", "\x82\x82\x50", "\x82\x50", false},
      {"behind a run of first bytes", "\x82\x82\x82\x50", "\x82\x50", true},
      {"cut by the item's end", fileList.substr(0, 9), fileList, false},
      {"a first byte before the end", "A\x82", "\x82", true},
      {"empty item", "", "A", false},
      {"at the slot's end", std::string(75, 'x') + "\x82\x50", "\x82\x50",
       true},
      {"in the last step", std::string(61, 'x') + fileList, fileList, true},
      {"where the steps overlap, at a second byte",
       std::string(60, 'x') + "\x82\x82P", "\x82P", false},
      {"where the steps overlap", std::string(61, 'x') + "\x82P", "\x82P",
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(itemHoldsPlain(c.item.c_str(), c.pattern.c_str()), c.want);
    EXPECT_EQ(holdsInSlot(c.item, c.pattern, '\0'), c.want);
    EXPECT_EQ(holdsInSlot(c.item, c.pattern, c.pattern[0]), c.want);
  }
  // Items of every length a slot holds, of bytes that are mostly first
  // bytes, and patterns cut from them or from the texts the tracker looks
  // for.
  const std::string kBytes = "\x81\x82\x83\x44\x50\x51 A";
  const std::vector<std::string> kPatterns = {corner, fileList, kAboutSigItem,
                                              "\x82\x50"};
  std::mt19937 random(20270104);
  for (int k = 0; k < 40000; ++k) {
    std::string item;
    const std::size_t size = random() % kItemSize;
    for (std::size_t n = 0; n < size; ++n)
      item += kBytes[random() % kBytes.size()];
    std::string pattern;
    if (random() % 2 == 0 && !item.empty()) {
      const std::size_t from = random() % item.size();
      pattern = item.substr(from, 1 + random() % (item.size() - from));
    } else {
      pattern = kPatterns[random() % kPatterns.size()];
      if (random() % 3 == 0) {
        item += pattern;
        if (item.size() >= kItemSize) item.resize(kItemSize - 1);
      }
    }
    SCOPED_TRACE(testing::PrintToString(item) + " " +
                 testing::PrintToString(pattern));
    ASSERT_EQ(holdsInSlot(item, pattern, kBytes[random() % kBytes.size()]),
              itemHoldsPlain(item.c_str(), pattern.c_str()));
  }
}

}  // namespace
}  // namespace mebra
