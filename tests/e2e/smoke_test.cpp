/*
 * Runs the program with no arguments and checks its exit code, output and files.
 */
#include "e2e/e2e_harness.h"

namespace mebra {
namespace {

using RunSmoke = E2eTest;

TEST_F(RunSmoke, NoArgumentsGivesUsageAndCreatesNothing) {
  const RunResult r = runMebra({});
  EXPECT_EQ(r.exitCode, 1);
  // The match is case-sensitive and may fall anywhere in the output.
  EXPECT_NE(r.out.find("usage"), std::string::npos);
  EXPECT_FALSE(has("TEMP.$$$"));
}

}  // namespace
}  // namespace mebra
