// A run state over a memory host with a log put in it and opened: the stage
// on which the tests of the log interpretation (Parts 2.1 to 2.4) play. The
// verbs follow the run driver: nextLine() is one turn of its main loop up to
// the read, runLog() the whole loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "log/run_state.h"
#include "testing/memory_host.h"

namespace mebra {

// The full-width Shift-JIS form of ASCII text, for readable menus: digits,
// letters, "." as "．" and the blank as "　"; other bytes stay as they are.
// wide("1.AA") is "１．ＡＡ".
std::string wide(std::string_view ascii);

// A prompt line of the log: "番号またはコマンド =", `command` and CR LF.
std::string promptLine(std::string_view command);

class RunFixture {
 public:
  RunFixture();
  ~RunFixture();
  RunFixture(const RunFixture&) = delete;
  RunFixture& operator=(const RunFixture&) = delete;

  RunState& st() { return *state_; }
  MemoryFileSystem& files() { return files_; }

  // Stores `bytes` as the log "test.log", opens it and sets the three line
  // positions to 0.
  void feedLog(std::string_view bytes);
  // Opens the outputs that st().options ask for, as the run driver does:
  // "tirago.lst", the scratch file as listStream, the CSV files. The
  // directories must exist in files().
  void openOutputs();

  // Shifts the line positions and reads a line into lineBuf; false when the
  // log is finished (nothing read and the log at its end).
  bool nextLine();
  // Reads the rest of the log as the driver's main loop does: every line to
  // the tracker, the list capture loop when a list has started. kEnd when a
  // step ended the run.
  Step runLog();

  // The text of lineBuf, up to its terminator.
  std::string line() const;
  // The log's position.
  std::uint64_t tell() const { return state_->log.tell(); }
  std::string screen() const { return console_.out(); }
  std::string errors() const { return console_.err(); }
  // What is stored under a DOS-style name, after everything the outputs
  // hold has been written out; std::nullopt when there is no such file.
  std::optional<std::string> fileBytes(std::string_view dosName);

 private:
  MemoryFileSystem files_;
  MemoryConsole console_;
  Host host_{files_, console_};
  std::unique_ptr<RunState> state_;
};

}  // namespace mebra
