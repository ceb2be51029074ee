// The strict I/O floor of a run: the least any program that makes the
// run's catalogues must do. It reads the log once, then creates every file
// the run produced and writes its bytes in 1 MiB writes. The files' bytes
// are read into memory before the clock starts.
//   io_floor LOG PRODUCED_DIR TARGET_DIR
// PRODUCED_DIR holds what the run wrote (any depth); TARGET_DIR must not
// exist and is made with the same layout. Prints "seconds files writes".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWrite = 1 << 20;

struct Produced {
  std::string relative;
  std::string bytes;
};

bool writeAll(int fd, const char* data, std::size_t size, long* writes) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size < kWrite ? size : kWrite);
    if (n <= 0) return false;
    ++*writes;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: io_floor LOG PRODUCED_DIR TARGET_DIR\n");
    return 2;
  }
  const fs::path source = argv[2];
  const fs::path target = argv[3];
  std::vector<Produced> files;
  std::vector<fs::path> directories;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    const fs::path relative = fs::relative(entry.path(), source);
    if (entry.is_directory()) {
      directories.push_back(target / relative);
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      files.push_back({(target / relative).string(),
                       std::string(std::istreambuf_iterator<char>(in), {})});
    }
  }
  fs::create_directory(target);
  for (const fs::path& directory : directories)
    fs::create_directories(directory);
  std::vector<char> buffer(kWrite);

  const auto start = std::chrono::steady_clock::now();
  const int log = ::open(argv[1], O_RDONLY);
  if (log < 0) {
    std::perror(argv[1]);
    return 1;
  }
  while (::read(log, buffer.data(), buffer.size()) > 0) {
  }
  ::close(log);
  long writes = 0;
  for (const Produced& file : files) {
    const int fd =
        ::open(file.relative.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 ||
        !writeAll(fd, file.bytes.data(), file.bytes.size(), &writes) ||
        ::close(fd) != 0) {
      std::perror(file.relative.c_str());
      return 1;
    }
  }
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  std::printf("%.6f %zu %ld\n", elapsed.count(), files.size(), writes);
  return 0;
}
