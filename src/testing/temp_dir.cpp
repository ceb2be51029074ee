/*
 * Creates a uniquely named scratch directory, reads and writes files by names relative to it, and
 * deletes the whole tree on destruction. An empty path_ records that creation failed, and the
 * destructor then removes nothing. The second class switches the working directory of the whole
 * process and restores it. Declared after a TempDir it is destroyed first, so the process has left
 * the directory before it is removed.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace mebra {

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp here: a random name under the system's temp directory, tried
  // until one is created afresh.
  std::error_code error;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path(error);
  if (error) return;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        base / ("mebra-test-" + std::to_string(random()));
    // False without an error means that the name already exists, so the next number is tried.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
#else
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The loop below turns "/var/tmp//" into "/var/tmp" but keeps a
  // lone "/".
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/mebra-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::string TempDir::pathOf(std::string_view relative) const {
  std::string path = path_;
  path += '/';
  path.append(relative);
  return path;
}

bool TempDir::writeFile(std::string_view relative,
                        std::string_view bytes) const {
  std::ofstream out(pathOf(relative), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a write that fails only now still shows in fail().
  out.close();
  return !out.fail();
}

std::optional<std::string> TempDir::readFile(std::string_view relative) const {
  std::ifstream in(pathOf(relative), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool TempDir::makeDirectory(std::string_view relative) const {
  std::error_code error;
  // The return value is also false for a directory that already exists, so only the error code
  // decides.
  std::filesystem::create_directories(pathOf(relative), error);
  return !error;
}

bool TempDir::exists(std::string_view relative) const {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return std::filesystem::exists(
      std::filesystem::symlink_status(pathOf(relative), error));
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& directory) {
  std::error_code error;
  previous_ = std::filesystem::current_path(error).string();
  // Without a known way back the directory is not changed, and ok_ stays false.
  if (error) return;
  std::filesystem::current_path(directory, error);
  ok_ = !error;
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  if (!ok_) return;
  std::error_code error;
  std::filesystem::current_path(previous_, error);
}

}  // namespace mebra
