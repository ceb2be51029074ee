// Everything one run works on, owned by the run driver and sized once: the
// options, the open outputs, the log and its line buffer, the line
// positions, the navigation state, the list keys and the writers' states.
#pragma once

#include <cstdint>
#include <memory>

#include "log/log_stream.h"
#include "log/navigation_state.h"
#include "log/run_options.h"
#include "output/board_list_files.h"
#include "output/catalogue_database.h"
#include "output/csv_export.h"
#include "output/one_line_list.h"
#include "output/screen.h"
#include "platform/host.h"
#include "platform/output_pool.h"
#include "platform/text_writer.h"

namespace mebra {

inline constexpr char kScratchName[] = "TEMP.$$$";

// How a step of the run ended.
enum class Step {
  kGoOn,
  kEnd,  // the run ends now with `exitCode` (its message has been written)
};

struct RunState {
  explicit RunState(Host& host)
      : pooledFiles(host.files), files(pooledFiles), screen(host.console) {
    boardFiles.setLimit(files.filesToKeepOpen());
  }
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  // The host's files, with what the outputs append held back in one pool
  // across lists (written out at the end, a break, before an error message).
  PooledFileSystem pooledFiles;
  FileSystem& files;
  Screen screen;
  RunOptions options;

  TextWriter oneLineStream;
  TextWriter listStream;      // the scratch file or the current board's file
  KeptBoardFiles boardFiles;  // board files open between lists, the scratch
  TextWriter entryCsvStream;
  TextWriter fileCsvStream;
  TextWriter boardCsvStream;
  bool scratchCreated = false;  // only a scratch file this run made is deleted

  const char* logName = "";
  LogStream log;
  // On a 64-byte boundary: the string searches over the line cost the same
  // whatever size the members before it add up to.
  alignas(64) char lineBuf[kLineBufferSize] = {};
  std::uint64_t linePos0 = 0;
  std::uint64_t linePos1 = 0;
  std::uint64_t linePos2 = 0;
  // A prompt line that ended a menu or a list, read already: lineBuf holds
  // it, the log stands behind it, and the driver's next step takes it from
  // here instead of reading it again. Where it starts, or kNoHeldLine.
  static constexpr std::uint64_t kNoHeldLine = ~std::uint64_t{0};
  std::uint64_t heldLineStart = kNoHeldLine;

  NavigationState nav;
  ListKeys keys;

  BoardWriterState boardWriter;
  CsvWriterState csvWriter;
  CsvKeys csvKeys;  // the current list's key fields, formatted
  OneLineWriterState oneLineWriter;
  // The locks of the catalogues the run writes, in the order taken; held
  // until every output is closed. Before `database`, which must be closed
  // before its lock ends.
  static constexpr int kMaxLocks = 3;
  std::unique_ptr<CatalogueLock> locks[kMaxLocks];
  CatalogueDatabase database;  // open when /S= names one
  static_assert(sizeof RunOptions::searchText - 1 <=
                CatalogueDatabase::kMaxQueryBytes);
  bool databaseCreated = false;  // the database file did not exist before

  int exitCode = 0;

  CsvStreams csvStreams() {
    return CsvStreams{entryCsvStream, fileCsvStream, boardCsvStream,
                      options.relationalCsv};
  }

  // Writes out everything the outputs hold, before a message that ends the
  // run, so that what the run captured is on disk when the message shows.
  void writeOutputs();
  // Shows the disk-full message and ends the run with exit code 1.
  Step diskFull();
  // Reports what went wrong with the database (its log rolled back) and
  // ends the run with exit code 1.
  Step databaseFailed(DbOutcome outcome);
  // Puts the scratch file in place of the list stream. kEnd when closing the
  // board file before it showed a write failure.
  Step reopenScratch();
};

}  // namespace mebra
