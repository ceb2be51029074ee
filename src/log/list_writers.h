// The catalogues a file list feeds, each behind the same four calls: the
// board's files (always), the database, the one-line list and the CSV
// files, each switched on by the run's options. captureList() calls them in
// that order for the list's start, every line and its end, and stops at the
// first that fails.
#pragma once

#include <cstdint>

#include "log/run_state.h"
#include "output/catalogue_database.h"
#include "output/csv_export.h"
#include "output/listing_line.h"
#include "output/one_line_list.h"

namespace mebra {

// What a writer's call came to; anything but kOk ends the run.
struct ListResult {
  enum class Failure : std::uint8_t {
    kNone,
    kDiskFull,    // a write failed: the disk-full message is still to come
    kCannotOpen,  // the board's file: its message has been written
    kDatabase,    // database() says what (SQLite's text in lastError())
  };
  Failure failure = Failure::kNone;
  std::uint8_t databaseOutcome = 0;  // a DbOutcome, kept small

  [[nodiscard]] bool ok() const { return failure == Failure::kNone; }
  [[nodiscard]] DbOutcome database() const {
    return static_cast<DbOutcome>(databaseOutcome);
  }
  static ListResult diskFull() { return {Failure::kDiskFull}; }
  static ListResult written(bool ok) { return ok ? ListResult{} : diskFull(); }
  static ListResult of(DbOutcome outcome) {
    return outcome == DbOutcome::kOk
               ? ListResult{}
               : ListResult{Failure::kDatabase,
                            static_cast<std::uint8_t>(outcome)};
  }
};

// Shows what `result` failed with and ends the run (exit code 1).
[[nodiscard]] Step endRun(RunState& st, ListResult result);

// What stays the same for the whole list: the board's place in the menus.
struct ListContext {
  int depth;
  const char* boardTitle;
  const char* first;  // the menu numbers that name the board's file
  const char* second;
  const char* third;
};

// The board's ".LST" file: opened (or taken from the kept ones) when the
// list begins; listing lines and the lines that end entries are written.
class BoardListWriter {
 public:
  explicit BoardListWriter(RunState& st)
      : st_(st), echo_(st.options.screenEcho) {}
  static constexpr bool enabled() { return true; }
  [[nodiscard]] ListResult beginList(const ListContext& list);
  [[nodiscard, gnu::always_inline]] ListResult line(ListLine& line) {
    return ListResult::written(writeBoardLine(
        line, st_.listStream, st_.boardWriter, echo_, st_.screen));
  }
  [[nodiscard]] ListResult endList() {
    return ListResult::written(writeBoardLine(measureListLine("", 0),
                                              st_.listStream, st_.boardWriter,
                                              echo_, st_.screen));
  }
  void finish() { (void)st_.listStream.flush(); }

 private:
  RunState& st_;
  bool echo_;
};

// The database: the board's row when the list begins, then its files and
// entries. It takes each line before the one-line writer may cut it, so
// that its rows are the same whatever else the run writes.
class DatabaseListWriter {
 public:
  explicit DatabaseListWriter(RunState& st)
      : st_(st), on_(st.database.isOpen()) {}
  [[nodiscard]] bool enabled() const { return on_; }
  [[nodiscard]] ListResult beginList(const ListContext& list);
  [[nodiscard, gnu::always_inline]] ListResult line(ListLine& line) {
    return ListResult::of(st_.database.writeLine(line));
  }
  [[nodiscard]] ListResult endList();
  void finish() {}

 private:
  RunState& st_;
  bool on_;
};

// The one-line list: its keys made at the list's first line. A failed write
// switches it off for the rest of the run (its messages shown) and does not
// end the run.
class OneLineListWriter {
 public:
  explicit OneLineListWriter(RunState& st)
      : st_(st), on_(st.options.oneLine.on) {}
  [[nodiscard]] bool enabled() const { return on_; }
  [[nodiscard]] ListResult beginList(const ListContext& list) {
    depth_ = list.depth;
    return {};
  }
  [[nodiscard, gnu::always_inline]] ListResult line(ListLine& line) {
    if (!keysBuilt_) buildKeys();
    feedOneLineList(st_.lineBuf, line, st_.oneLineStream, st_.oneLineWriter,
                    st_.options.oneLine, keys_, st_.screen);
    return {};
  }
  // Out of line: inlined, its call of the writer would keep the one in
  // line() from being inlined into the list loop.
  [[nodiscard, gnu::noinline]] ListResult endList();
  void finish() { (void)st_.oneLineStream.flush(); }

 private:
  void buildKeys();

  RunState& st_;
  bool on_;
  bool keysBuilt_ = false;
  int depth_ = 0;
  OneLineKeys keys_;
};

// The CSV files: the board's record when the list begins (relational
// layout), then the file and entry records. It sees a line as the one-line
// writer left it.
class CsvListWriter {
 public:
  explicit CsvListWriter(RunState& st)
      : st_(st),
        streams_(st.csvStreams()),
        on_(st.options.csvEnabled || st.options.relationalCsv) {}
  [[nodiscard]] bool enabled() const { return on_; }
  [[nodiscard]] ListResult beginList(const ListContext& list);
  [[nodiscard, gnu::always_inline]] ListResult line(ListLine& line) {
    // A line that neither lists a file nor completes an entry writes
    // nothing: no call for it.
    if (line.match == 0 && !st_.csvWriter.entryOpen) return {};
    return ListResult::written(
        writeCsvLine(streams_, st_.csvWriter, st_.csvKeys, line));
  }
  [[nodiscard]] ListResult endList();
  void finish() {
    (void)st_.entryCsvStream.flush();
    (void)st_.fileCsvStream.flush();
    (void)st_.boardCsvStream.flush();
  }

 private:
  RunState& st_;
  CsvStreams streams_;
  bool on_;
};

}  // namespace mebra
