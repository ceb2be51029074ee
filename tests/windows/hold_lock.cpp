// Holds the lock of one catalogue as another run would, until it is ended:
// the other process of the file-system contract on Windows.
//   hold_lock.exe directory|file PATH
// Writes "1" to standard output once the lock is held ("0" when it cannot
// be taken), then waits to be ended.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
#include <vector>

#include "platform/host.h"
#include "platform/windows_host.h"

int main() {
  const std::vector<mebra::Argument> words = mebra::commandLineWords();
  if (words.size() != 2) return 2;
  const mebra::CatalogueKind kind = words[0].text == "directory"
                                        ? mebra::CatalogueKind::kDirectory
                                        : mebra::CatalogueKind::kFile;
  mebra::WindowsFileSystem files;
  std::unique_ptr<mebra::CatalogueLock> lock =
      files.catalogueLock(mebra::DosName{words[1].text, {}, {}}, kind);
  const bool taken =
      lock != nullptr && lock->tryTake() == mebra::LockStatus::kTaken;
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), taken ? "1" : "0", 1, &written,
              nullptr);
  ::Sleep(INFINITE);
  return 0;
}
