// A fresh directory for a test that touches the real file system, made
// under $TMPDIR (or /tmp) and removed with everything in it afterwards.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mebra {

class TempDir {
 public:
  // Makes the directory; path() is empty when that failed.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, absolute, without a trailing "/".
  [[nodiscard]] const std::string& path() const { return path_; }
  // path() + "/" + `relative`.
  [[nodiscard]] std::string pathOf(std::string_view relative) const;

  // Helpers on paths relative to the directory; false or std::nullopt on
  // failure.
  [[nodiscard]] bool writeFile(std::string_view relative,
                               std::string_view bytes) const;
  [[nodiscard]] std::optional<std::string> readFile(
      std::string_view relative) const;
  [[nodiscard]] bool makeDirectory(std::string_view relative) const;
  [[nodiscard]] bool exists(std::string_view relative) const;

 private:
  std::string path_;
};

// Makes `directory` the current directory for its lifetime, for tests of
// relative names; the old one comes back afterwards. ok() is false when the
// change failed.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& directory);
  ~ScopedCurrentDirectory();
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

}  // namespace mebra
