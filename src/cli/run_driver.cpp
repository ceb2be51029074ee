#include "cli/run_driver.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "output/messages.h"
#include "cli/options.h"
#include "log/run_state.h"
#include "log/line_reader.h"
#include "log/list_capture.h"
#include "log/navigation_tracker.h"
#include "output/torn_record.h"
#include "platform/break_flag.h"

namespace mebra {

namespace {

constexpr std::size_t kMaxLogNameBytes = kMaxDirectoryBytes;

enum class HelpRequest { kNone, kHelp, kVersion };

// "--help", "-h" and "--version" count anywhere; the first of them wins.
HelpRequest helpRequest(const std::vector<Argument>& words) {
  for (const Argument& word : words) {
    if (word.text == "--help" || word.text == "-h") return HelpRequest::kHelp;
    if (word.text == "--version") return HelpRequest::kVersion;
  }
  return HelpRequest::kNone;
}

void reportCannotOpen(RunState& st, const char* prefix, const char* directory,
                      const char* name) {
  st.writeOutputs();
  Screen& screen = st.screen;
  screen.flush();
  screen.err(prefix);
  screen.hostName(ConsoleStream::kErr, directory);
  screen.hostName(ConsoleStream::kErr, name);
  screen.err(" ");
  screen.err(msg::kCannotOpen);
  screen.err("\n");
}

bool openOutput(RunState& st, TextWriter& stream, const char* directory, const char* name) {
  auto file = st.files.openAppend(DosName{directory, "", name});
  if (file == nullptr) return false;
  stream.open(std::move(file));
  return true;
}

// Opens a catalogue that records are appended to. A last record left torn
// (a killed run, a file saved by hand) is ended first, so that no record is
// glued to it, and the error stream names the file. A failure to end it
// stays in the stream and is reported as any failed write.
bool openCatalogue(RunState& st, TextWriter& stream, const char* directory, const char* name,
                   RecordFormat format) {
  auto file = st.files.openAppendReadingBack(DosName{directory, "", name});
  if (file == nullptr) return false;
  const std::string_view ending = tornRecordEnding(*file, format);
  stream.open(std::move(file));
  // The ending goes to the file at once, so that it is said only once it
  // is stored.
  if (!ending.empty() && stream.writeBytes(ending) && stream.flush() &&
      st.files.writePending()) {
    st.screen.flush();
    st.screen.hostName(ConsoleStream::kErr, directory);
    st.screen.hostName(ConsoleStream::kErr, name);
    st.screen.err(msg::kLastLineEnded);
  }
  return true;
}

// Opens the catalogue database when /S= names one; reports why not.
bool openDatabase(RunState& st) {
  if (st.options.databaseName[0] == '\0') return true;
  std::string path;
  DbOutcome outcome = DbOutcome::kCannotOpen;
  if (st.files.resolveHostPath(DosName{st.options.databaseName, "", ""},
                               path)) {
    outcome = st.database.open(path);
  }
  if (outcome == DbOutcome::kOk) return true;
  (void)st.databaseFailed(outcome);
  return false;
}

// Opens the one-line list, the scratch file and the CSV files.
bool openOutputs(RunState& st) {
  const RunOptions& o = st.options;
  if (o.oneLineMode != 0 &&
      !openCatalogue(st, st.oneLineStream, o.listDir, "tirago.lst", RecordFormat::kLines)) {
    reportCannotOpen(st, "", o.listDir, "tirago.lst");
    return false;
  }
  // A scratch file that was there before the run is the user's and is kept.
  const bool scratchExisted = st.files.canRead(DosName{"", "", kScratchName});
  if (openOutput(st, st.listStream, "", kScratchName)) {
    st.scratchCreated = !scratchExisted;
    st.boardFiles.holdScratch();
  }
  if (o.csvEnabled == 0 && o.relationalCsv == 0) return true;
  const char* csvFiles[] = {"tirago1.txt", "tirago2.txt", "tirago3.txt"};
  TextWriter* streams[] = {&st.entryCsvStream, &st.fileCsvStream, &st.boardCsvStream};
  const int count = o.relationalCsv != 0 ? 3 : 1;
  for (int k = 0; k < count; ++k) {
    if (!openCatalogue(st, *streams[k], o.csvDir, csvFiles[k], RecordFormat::kCsv)) {
      reportCannotOpen(st, "ERROR: ", o.csvDir, csvFiles[k]);
      return false;
    }
  }
  return true;
}

// Closes every output. False when one of them (the one-line list aside,
// which only reports) showed a write failure.
bool closeOutputs(RunState& st, bool report) {
  bool ok = true;
  if (!st.oneLineStream.close() && report && st.options.oneLineMode != 0) {
    st.options.oneLineMode = 0;
    st.screen.out("\n");
    st.screen.out(msg::kDiskFull);
    st.screen.out(msg::kOneLineOff);
  }
  ok = st.entryCsvStream.close() && ok;
  ok = st.fileCsvStream.close() && ok;
  ok = st.boardCsvStream.close() && ok;
  ok = st.listStream.close() && ok;
  st.database.close();
  ok = st.boardFiles.closeAll() && ok;
  return ok;
}

// Ends the run early: outputs flushed and closed, the scratch file kept.
int endEarly(RunState& st) {
  (void)closeOutputs(st, false);
  st.screen.flush();
  return st.exitCode;
}

int endByBreak(RunState& st) {
  st.writeOutputs();
  const int code = onBreak(st.screen);
  (void)closeOutputs(st, false);
  st.screen.flush();
  return code;
}

void reportLogName(RunState& st, ConsoleStream stream, const char* prefix,
                   const char* name, const char* text) {
  st.writeOutputs();
  Screen& screen = st.screen;
  screen.flush();
  if (prefix[0] != '\0') screen.writeTo(stream, prefix);
  screen.hostName(stream, name);
  screen.writeTo(stream, text);
}

enum class LogResult { kDone, kEnd, kBreak };

// Says which encoding a log is read in, unless it is Shift-JIS.
void showEncoding(Screen& screen, LogEncoding encoding) {
  switch (encoding) {
    case LogEncoding::kUtf8:
      screen.out(msg::kReadAsUtf8);
      break;
    case LogEncoding::kEucJp:
      screen.out(msg::kReadAsEucJp);
      break;
    case LogEncoding::kIso2022Jp:
      screen.out(msg::kReadAsIso2022Jp);
      break;
    default:
      break;
  }
}

// "/F=": a line for every entry found, then their number.
bool searchDatabase(RunState& st) {
  std::int64_t found = 0;
  const DbOutcome outcome = st.database.search(
      st.options.searchText, st.files.hostTextIsShiftJis(), st.screen, &found);
  if (outcome != DbOutcome::kOk) {
    (void)st.databaseFailed(outcome);
    return false;
  }
  char number[24];
  const int length = std::snprintf(number, sizeof number, "%lld",
                                   static_cast<long long>(found));
  st.screen.out("\n");
  st.screen.out(std::string_view(number, static_cast<std::size_t>(length)));
  st.screen.out(msg::kDbFound);
  return true;
}

// Reads one log through the tracker and the list loop.
LogResult runLog(RunState& st, const std::string& name) {
  if (name.size() > kMaxLogNameBytes) {
    reportLogName(st, ConsoleStream::kErr, "ERROR: ", name.c_str(),
                  msg::kNameTooLong);
    st.exitCode = 1;
    return LogResult::kEnd;
  }
  st.logName = name.c_str();
  auto file = st.files.openRead(DosName{name, "", ""});
  if (file == nullptr) {
    if (breakRequested()) return LogResult::kBreak;
    reportLogName(st, ConsoleStream::kErr, "", name.c_str(), msg::kLogNotFound);
    st.exitCode = 1;
    return LogResult::kEnd;
  }
  st.log.open(std::move(file), st.options.logEncoding);
  st.screen.out("\n");
  st.screen.hostName(ConsoleStream::kOut, name);
  st.screen.out(msg::kProcessing);
  showEncoding(st.screen, st.log.encoding());
  // The log's rows reach the database all together or not at all.
  if (st.database.isOpen()) {
    std::string logName;
    st.files.hostTextAsUtf8(name, logName);
    const DbOutcome begun = st.database.beginLog(logName);
    if (begun != DbOutcome::kOk) {
      (void)st.databaseFailed(begun);
      return LogResult::kEnd;
    }
  }
  for (;;) {
    st.linePos2 = st.linePos1;
    st.linePos1 = st.linePos0;
    st.linePos0 = st.log.tell();
    const bool delivered = readLogLine(st.lineBuf, kLineCapacity, st.log);
    if (!delivered && st.log.atEnd()) break;
    if (onLine(st) == Step::kEnd) return LogResult::kEnd;
    if (st.nav.listActive != 0 && captureList(st) == Step::kEnd) return LogResult::kEnd;
  }
  if (st.log.interrupted()) return LogResult::kBreak;
  if (st.log.failed()) {
    reportLogName(st, ConsoleStream::kErr, "ERROR: ", name.c_str(),
                  msg::kCannotRead);
    st.exitCode = 1;
    return LogResult::kEnd;
  }
  if (st.database.isOpen()) {
    const DbOutcome ended = st.database.endLog();
    if (ended != DbOutcome::kOk) {
      (void)st.databaseFailed(ended);
      return LogResult::kEnd;
    }
  }
  if (st.nav.menu.slot[0][0] != '\0' || st.nav.path.pathItem[0][0] != '\0') {
    st.writeOutputs();
    st.screen.out(msg::kBadMemberAccess);
    st.exitCode = 255;
    return LogResult::kEnd;
  }
  st.nav.listActive = 0;
  st.log.close();
  return LogResult::kDone;
}

}  // namespace

int run(const std::vector<Argument>& words, Host& host) {
  Screen screen(host.console);
  const HelpRequest help = helpRequest(words);
  if (help != HelpRequest::kNone) {
    printBanner(screen);
    if (help == HelpRequest::kHelp) printUsage(screen);
    screen.flush();
    return 0;
  }
  std::vector<std::string> arguments = expandWildcards(words, host.files);
  printBanner(screen);
  auto state = std::make_unique<RunState>(host);
  RunState& st = *state;
  switch (parseOptions(arguments, st.options, st.screen)) {
    case ParseResult::kGoOn:
      break;
    case ParseResult::kRejected:
      printUsage(st.screen);
      st.screen.flush();
      return 1;
    case ParseResult::kNameTooLong:
      st.screen.flush();
      return 1;
  }
  if (!openOutputs(st) || !openDatabase(st)) {
    st.exitCode = 1;
    return endEarly(st);
  }
  for (const std::string& argument : arguments) {
    if (!isLogArgument(argument)) continue;
    switch (runLog(st, argument)) {
      case LogResult::kDone:
        break;
      case LogResult::kEnd:
        return endEarly(st);
      case LogResult::kBreak:
        return endByBreak(st);
    }
  }
  if (st.options.searching && !searchDatabase(st)) return endEarly(st);
  if (!closeOutputs(st, true)) {
    st.diskFull();
    st.screen.flush();
    return 1;
  }
  if (st.scratchCreated) (void)st.files.remove(DosName{"", "", kScratchName});
  st.screen.out(msg::kCompleted);
  st.screen.flush();
  return 0;
}

}  // namespace mebra
