// The host set-up: break handler, console, files; then the run.
#include <vector>

#include "cli/run_driver.h"
#include "platform/arguments.h"
#ifdef _WIN32
#include "platform/windows_host.h"
#else
#include "platform/posix_host.h"
#endif

int main(int argc, char** argv) {
  (void)mebra::installBreakHandler();
#ifdef _WIN32
  // Windows hands over the raw command line; the words are taken from it by
  // the MS-DOS rules, not from argv.
  (void)argc;
  (void)argv;
  mebra::WindowsFileSystem files;
  mebra::WindowsConsole console;
  const std::vector<mebra::Argument> words = mebra::commandLineWords();
#else
  mebra::PosixFileSystem files;
  mebra::PosixConsole console(mebra::localeUsesUtf8());
  std::vector<mebra::Argument> words;
  for (int k = 1; k < argc; ++k) {
    words.push_back(mebra::Argument{argv[k], false});
  }
#endif
  mebra::Host host{files, console};
  const int code = mebra::run(words, host);
  console.flush();
  return code;
}
