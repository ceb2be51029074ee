// The host set-up: break handler, console, files; then the run.
#include <vector>

#include "cli/run_driver.h"
#include "platform/arguments.h"
#include "platform/posix_host.h"

int main(int argc, char** argv) {
  (void)mebra::installBreakHandler();
  mebra::PosixFileSystem files;
  mebra::PosixConsole console(mebra::localeUsesUtf8());
  mebra::Host host{files, console};
  std::vector<mebra::Argument> words;
  for (int k = 1; k < argc; ++k) words.push_back(mebra::Argument{argv[k], false});
  const int code = mebra::run(words, host);
  console.flush();
  return code;
}
