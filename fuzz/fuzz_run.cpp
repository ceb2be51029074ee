// The whole program over arbitrary log bytes in a memory host, with every
// output on. The first byte chooses the options:
//   bits 0-2  the one-line layout (/V=...)
//   bit 3     /D, the screen echo
//   bit 4     /C=csv instead of /C (CSV files in their own directory)
//   bit 5     two logs: the rest is split where the second byte says
//   bits 6-7  a fault of the host: none, the disk full after some bytes, a
//             read error or a keyboard break at some offset of the first
//             log; the last byte says where
// The byte before the last chooses the encoding: the bytes read as they
// are, with the encoding decided or forced by /E=, or the log written in
// UTF-8, EUC-JP or ISO-2022-JP first (as a Shift-JIS log converted).
// The rest of the input is the log (or the two logs).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_driver.h"
#include "fuzz_input.h"
#include "platform/break_flag.h"
#include "testing/log_encoder.h"
#include "testing/memory_host.h"

namespace mebra::fuzz {
namespace {

struct EncodingChoice {
  const char* option;     // nullptr: none (decided for each log)
  LogEncoding writtenAs;  // kShiftJis: the bytes as they are
};

constexpr EncodingChoice kEncodings[] = {
    {nullptr, LogEncoding::kShiftJis},   {"/E=SJIS", LogEncoding::kShiftJis},
    {"/E=UTF8", LogEncoding::kShiftJis}, {"/E=EUC", LogEncoding::kShiftJis},
    {"/E=JIS", LogEncoding::kShiftJis},  {nullptr, LogEncoding::kUtf8},
    {nullptr, LogEncoding::kEucJp},      {nullptr, LogEncoding::kIso2022Jp},
};

constexpr const char* kLayouts[] = {
    "/V=LIMIT", "/V=DATE",      "/V=SIZE",      "/V=NORM",
    "/V=SOROE", "/V=DATESOROE", "/V=SIZESOROE", "/V=NORMSOROE",
};

// Every LF that reached a file was stored as CR LF. (A CR alone can be
// there: a line that begins with 0x1A is taken as the reader left it.)
void checkLineEnds(const std::string& path, const std::string& bytes) {
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\n' && (k == 0 || bytes[k - 1] != '\r')) {
      std::fprintf(stderr, "in %s, byte %zu:\n", path.c_str(), k);
      fail("a LF stored without its CR");
    }
  }
}

// A CSV file holds whole records: each line is quoted fields separated by
// commas, quotes inside a field doubled, so no text can break a record.
void checkCsvRecords(const std::string& path, const std::string& bytes) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view record(bytes.data() + start, end - start);
    std::size_t quotes = 0;
    for (char c : record) quotes += c == '"' ? 1 : 0;
    if (record.size() < 2 || record.front() != '"' || record.back() != '"' ||
        quotes % 2 != 0 || end == bytes.size()) {
      std::fprintf(stderr, "in %s, record at byte %zu\n", path.c_str(), start);
      fail("a broken CSV record");
    }
    start = end + 2;
  }
}

// The one-line list holds whole records: each is its layout's length (79
// columns in the fixed layouts, 28 to 79 in NORM) with one line end, at its
// end. A LF or a NUL inside a record would break it in two or cut it short.
void checkOneLineRecords(const std::string& bytes, bool fixedLayout) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    const std::size_t length =
        (end == std::string::npos ? bytes.size() : end) - start;
    if (end == std::string::npos || length > 79 ||
        length < (fixedLayout ? 79u : 28u) ||
        std::memchr(bytes.data() + start, '\0', length) != nullptr) {
      std::fprintf(stderr, "in tirago.lst, record at byte %zu\n", start);
      fail("a broken one-line record");
    }
    start = end + 2;
  }
}

}  // namespace
}  // namespace mebra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace mebra;
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const fuzz::EncodingChoice& encoding =
      fuzz::kEncodings[size >= 2 ? data[size - 2] % 8 : 0];
  const std::string log = encodeLog(
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1),
      encoding.writtenAs);
  const std::string_view rest(log);
  const bool twoLogs = (selector & 0x20) != 0;
  const int fault = selector >> 6;
  const std::size_t where = static_cast<std::size_t>(data[size - 1]) * 61;

  clearBreak();
  MemoryFileSystem files;
  files.addDirectory("out");
  files.addDirectory("csv");
  std::vector<Argument> words;
  if (twoLogs && !rest.empty()) {
    const std::size_t split =
        rest.size() * static_cast<std::uint8_t>(rest[0]) / 256;
    files.addFile("a.log", rest.substr(0, split));
    files.addFile("b.log", rest.substr(split));
    words.push_back({"a.log", false});
    words.push_back({"b.log", false});
  } else {
    files.addFile("a.log", rest);
    words.push_back({"a.log", false});
  }
  words.push_back({"/O=out", false});
  words.push_back({(selector & 0x10) != 0 ? "/C=csv" : "/C", false});
  words.push_back({"/R", false});
  if ((selector & 0x08) != 0) words.push_back({"/D", false});
  words.push_back({fuzz::kLayouts[selector & 0x07], false});
  if (encoding.option != nullptr) words.push_back({encoding.option, false});
  const std::size_t firstLogSize = files.fileBytes("a.log")->size();
  switch (fault) {
    case 1:
      files.diskFullAfter(where);
      break;
    case 2:
      files.failReadAt("a.log", where);
      break;
    case 3:
      files.breakAtRead("a.log", where);
      break;
    default:
      break;
  }

  MemoryConsole console;
  Host host{files, console};
  const int code = run(words, host);
  clearBreak();

  // Whatever happened, every file was closed.
  fuzz::check(files.openFiles() == 0, "a file was left open");
  switch (fault) {
    case 0:
      // Nothing can fail: the run ends normally, the scratch file gone.
      fuzz::check(code == 0, "a run without faults did not end with 0");
      fuzz::check(!files.fileBytes("TEMP.$$$").has_value(),
                  "the scratch file was left behind");
      break;
    case 1:
      fuzz::check(code == 0 || code == 1, "a full disk ended oddly");
      break;
    case 2:
      // The reads go to the end of the log, so an error before it shows.
      fuzz::check(code == (where <= firstLogSize ? 1 : 0),
                  "a read error was not reported as a failure");
      break;
    case 3:
      fuzz::check(code == 0, "a keyboard break did not end with 0");
      break;
  }
  for (const std::string& path : files.filePaths()) {
    if (path == "a.log" || path == "b.log") continue;
    const auto bytes = files.fileBytes(path);
    fuzz::check(bytes.has_value(), "a listed file cannot be found");
    fuzz::checkLineEnds(path, *bytes);
    // (A full disk may cut a record anywhere.)
    if (fault != 1 && path.find("tirago") != std::string::npos &&
        path.find(".txt") != std::string::npos) {
      fuzz::checkCsvRecords(path, *bytes);
    }
    if (fault != 1 && path == "out/tirago.lst") {
      const int layout = selector & 0x07;  // 3, 4 and 7 lay out as NORM
      fuzz::checkOneLineRecords(*bytes,
                                layout != 3 && layout != 4 && layout != 7);
    }
  }
  return 0;
}
