/*
 * Checks TempDir on the real file system, from an empty start through nested writes to removal by
 * its destructor.
 */
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mebra {
namespace {

TEST(TempDir, IsFreshAndGoesWithEverythingInIt) {
  // Declared outside the block so the name outlives `dir`, whose destructor runs before the last
  // check.
  std::string path;
  {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    path = dir.path();
    EXPECT_TRUE(std::filesystem::is_empty(path));
    ASSERT_TRUE(dir.makeDirectory("a/b"));
    ASSERT_TRUE(dir.writeFile("a/b/c.txt", "x\r\n"));
    EXPECT_EQ(dir.readFile("a/b/c.txt"), "x\r\n");
    EXPECT_FALSE(dir.readFile("missing"));
    TempDir other;
    EXPECT_NE(other.path(), path);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace mebra
