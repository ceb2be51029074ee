// The behaviour that every FileSystem must show, as one test suite run on
// each host: the memory host of the tests and the real host of each OS, so
// that the fake cannot drift from the real thing. A host's test file makes a
// factory and instantiates the suite:
//   INSTANTIATE_TEST_SUITE_P(
//       Memory, FileSystemContract,
//       ::testing::Values(ContractHostFactory{"Memory", &makeHost}),
//       contractHostName);
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace mebra {

// A host under test, with its own empty directory. Paths given to the
// set-up and look-up verbs are host paths relative to that directory,
// spelled exactly.
class ContractHost {
 public:
  virtual ~ContractHost() = default;
  virtual FileSystem& files() = 0;
  // The host part that puts a DOS-style name into the test's directory
  // ("" or "/tmp/mebra-test-abc123/").
  [[nodiscard]] virtual std::string root() const = 0;
  virtual void makeDirectory(std::string_view path) = 0;
  virtual void putFile(std::string_view path, std::string_view bytes) = 0;
  [[nodiscard]] virtual std::optional<std::string> storedBytes(
      std::string_view path) = 0;

  // Holds a lock that another run took; destroying it ends that holder.
  class LockHolder {
   public:
    virtual ~LockHolder() = default;
  };
  // Takes the lock of the catalogue at `path` as another run would (another
  // process where the host can start one, killed at the end); nullptr when
  // it could not be taken.
  [[nodiscard]] virtual std::unique_ptr<LockHolder> holdLock(
      std::string_view path, CatalogueKind kind) = 0;
};

// How the suite makes a fresh host for each test, and what to call it.
struct ContractHostFactory {
  const char* name;
  std::unique_ptr<ContractHost> (*make)();
};

inline void PrintTo(const ContractHostFactory& factory, std::ostream* os) {
  *os << factory.name;
}
inline std::string contractHostName(
    const ::testing::TestParamInfo<ContractHostFactory>& info) {
  return info.param.name;
}

class FileSystemContract
    : public ::testing::TestWithParam<ContractHostFactory> {
 protected:
  void SetUp() override;

  FileSystem& files() { return host_->files(); }
  // `path` under the test's directory, as the program would name it.
  // REQUIRES: `path` outlives the name.
  [[nodiscard]] DosName name(std::string_view path) const {
    return DosName{root_, {}, path};
  }
  // Appends `bytes` through a fresh OutputFile; true when write and close
  // both succeeded.
  [[nodiscard]] bool append(std::string_view path, std::string_view bytes);
  // Everything a fresh InputFile reads, or std::nullopt when it cannot open.
  [[nodiscard]] std::optional<std::string> readAll(std::string_view path);

  std::unique_ptr<ContractHost> host_;
  std::string root_;
};

}  // namespace mebra
