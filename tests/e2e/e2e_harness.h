// Runs of the built mebra binary in a fresh temp directory, for end-to-end
// tests: arguments in, exit code, screen bytes and files out. The screen is
// compared under LC_ALL=C unless a test asks for another locale.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace mebra {

struct RunResult {
  int exitCode = -1;  // -1 when the program did not end normally
  std::string out;
  std::string err;
};

class E2eTest : public ::testing::Test {
 public:
  // The bytes of tests/e2e/fixtures/<relative>.
  static std::string fixture(const std::string& relative);

 protected:
  // Runs mebra in dir() with `args`; `env` replaces LC_ALL=C (e.g.
  // {"LC_ALL=C.UTF-8"}).
  RunResult runMebra(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {"LC_ALL=C"});

  // Starts mebra without waiting; finish() waits and collects the result.
  void start(const std::vector<std::string>& args,
             const std::vector<std::string>& env = {"LC_ALL=C"});
  int pid() const { return pid_; }
  RunResult finish();

  // The same for runs side by side: each launched one is collected once.
  struct Launched {
    int pid = -1;
    int outFd = -1;
    int errFd = -1;
  };
  Launched launch(const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {"LC_ALL=C"});
  static RunResult collect(Launched& run);
  // Runs without root's rights where the tests run as root (as the user
  // nobody), so that a file's permissions hold for them.
  void runUnprivileged(bool on) { unprivileged_ = on; }

  // Files relative to dir().
  void put(const std::string& relative, const std::string& bytes);
  std::string get(const std::string& relative);  // "" when missing (test fails)
  bool has(const std::string& relative) { return dir_.exists(relative); }
  // Copies a fixture into dir() under `as` (default: its base name).
  void putFixture(const std::string& relative, const std::string& as = "");

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  int pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  bool unprivileged_ = false;
};

}  // namespace mebra
