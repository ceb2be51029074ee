/*
 * Ends a run with exit code 1 when the disk or the database fails, and moves the list stream from
 * a board's file back to the scratch file. A database failure first rolls back the log, then
 * writes out what the outputs hold, and shows its message last. The caller acts on the returned
 * Step: kEnd means that the message is out and the run stops.
 */
#include "log/run_state.h"

#include <utility>

#include "output/messages.h"
#include "sjis/cp932.h"

namespace mebra {

Step RunState::diskFull() {
  writeOutputs();
  screen.out(msg::kDiskFull);
  exitCode = 1;
  return Step::kEnd;
}

Step RunState::databaseFailed(DbOutcome outcome) {
  database.abandonLog();
  exitCode = 1;
  writeOutputs();
  const char* text = nullptr;
  switch (outcome) {
    case DbOutcome::kOk:
      return Step::kGoOn;
    case DbOutcome::kDiskFull:
      return diskFull();
    case DbOutcome::kNotDatabase:
      text = msg::kDbNotDatabase;
      break;
    case DbOutcome::kNewerSchema:
      text = msg::kDbNewerSchema;
      break;
    case DbOutcome::kLocked:
      text = msg::kDbLocked;
      break;
    case DbOutcome::kCannotOpen:
    case DbOutcome::kFailed:
      break;
  }
  // What the screen still holds goes out first, so that the error text comes after it.
  screen.flush();
  screen.err("ERROR: ");
  screen.hostName(ConsoleStream::kErr, options.databaseName);
  if (text != nullptr) {
    screen.err(text);
  } else if (outcome == DbOutcome::kFailed) {
    // SQLite's own words say what went wrong.
    const std::string& error = database.lastError();
    char sjis[1024];
    bool unmapped = false;
    const std::size_t n = utf8ToSjis(error, sjis, sizeof sjis, &unmapped);
    screen.err(msg::kDbFailed);
    screen.sjisName(ConsoleStream::kErr, std::string_view(sjis, n));
    screen.err("\n");
  } else {
    screen.err(" ");
    screen.err(msg::kCannotOpen);
    screen.err("\n");
  }
  return Step::kEnd;
}

void RunState::writeOutputs() {
  TextWriter* const streams[] = {&oneLineStream, &listStream, &entryCsvStream,
                                 &fileCsvStream, &boardCsvStream};
  // A failure stays in its stream and shows when the stream is closed.
  for (TextWriter* stream : streams) (void)stream->flush();
  (void)files.writePending();
}

Step RunState::reopenScratch() {
  if (!boardFiles.putBack(listStream)) return diskFull();
  if (boardFiles.lendScratch(listStream)) return Step::kGoOn;
  // Reached when boardFiles has no scratch file to lend. An open that fails does not end the run:
  // the step is still kGoOn.
  if (auto file = files.openAppend(DosName{"", "", kScratchName})) {
    listStream.open(std::move(file));
    boardFiles.holdScratch();
  }
  return Step::kGoOn;
}

}  // namespace mebra
