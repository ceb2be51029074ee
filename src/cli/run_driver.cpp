#include "cli/run_driver.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "output/catalogue_text.h"
#include "output/messages.h"
#include "cli/options.h"
#include "log/run_state.h"
#include "log/line_reader.h"
#include "log/list_capture.h"
#include "log/navigation_tracker.h"
#include "output/catalogue_site.h"
#include "output/torn_record.h"
#include "platform/break_flag.h"
#include "sjis/search_fold.h"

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

void reportCannotOpen(Screen& screen, const char* prefix, const char* directory,
                      const char* name) {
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
  if (!ending.empty() && stream.writeBytes(ending) && stream.flush()) {
    st.screen.flush();
    st.screen.hostName(ConsoleStream::kErr, directory);
    st.screen.hostName(ConsoleStream::kErr, name);
    st.screen.err(msg::kLastLineEnded);
  }
  return true;
}

// Opens the catalogue database when /S= names one; reports why not. A
// search without logs needs an existing database and makes none.
bool openDatabase(RunState& st, bool logsGiven) {
  if (st.options.databaseName[0] == '\0') return true;
  const DosName name{st.options.databaseName, "", ""};
  st.databaseCreated = !st.files.canRead(name);
  if (st.databaseCreated && !logsGiven) {
    st.screen.flush();
    st.screen.hostName(ConsoleStream::kErr, st.options.databaseName);
    st.screen.err(msg::kLogNotFound);
    return false;
  }
  std::string path;
  DbOutcome outcome = DbOutcome::kCannotOpen;
  if (st.files.resolveHostPath(name, path)) outcome = st.database.open(path);
  if (outcome == DbOutcome::kOk) return true;
  (void)st.databaseFailed(outcome);
  return false;
}

// Opens the one-line list, the scratch file and the CSV files.
bool openOutputs(RunState& st) {
  const RunOptions& o = st.options;
  if (o.oneLineMode != 0 &&
      !openCatalogue(st, st.oneLineStream, o.listDir, "tirago.lst", RecordFormat::kLines)) {
    reportCannotOpen(st.screen, "", o.listDir, "tirago.lst");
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
      reportCannotOpen(st.screen, "ERROR: ", o.csvDir, csvFiles[k]);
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

// Ends the run early: outputs flushed and closed, the scratch file kept; a
// database this run created but wrote no log into is removed.
int endEarly(RunState& st) {
  (void)closeOutputs(st, false);
  if (st.databaseCreated && !st.database.wroteLog()) {
    (void)st.files.remove(DosName{st.options.databaseName, "", ""});
  }
  st.screen.flush();
  return st.exitCode;
}

int endByBreak(RunState& st) {
  const int code = onBreak(st.screen);
  (void)closeOutputs(st, false);
  st.screen.flush();
  return code;
}

void reportLogName(Screen& screen, ConsoleStream stream, const char* prefix, const char* name,
                   const char* text) {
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

// The name of a log's encoding in the database's `logs` table.
const char* encodingName(LogEncoding encoding) {
  switch (encoding) {
    case LogEncoding::kUtf8:
      return "UTF-8";
    case LogEncoding::kEucJp:
      return "EUC-JP";
    case LogEncoding::kIso2022Jp:
      return "ISO-2022-JP";
    default:
      return "Shift_JIS";
  }
}

void showCount(Screen& screen, std::int64_t count) {
  char number[24];
  const int length = std::snprintf(number, sizeof number, "%lld",
                                   static_cast<long long>(count));
  screen.out(std::string_view(number, static_cast<std::size_t>(length)));
}

// After a log with /S=: how many entries it added to the database and how
// many it updated.
void showDatabaseCounts(RunState& st) {
  st.screen.out("\n");
  st.screen.out(msg::kDbLogPrefix);
  showCount(st.screen, st.database.entriesAdded());
  st.screen.out(msg::kDbAdded);
  showCount(st.screen, st.database.entriesUpdated());
  st.screen.out(msg::kDbUpdated);
}

// "/F=": a line for every entry found, then their number. The text is read
// in the console's encoding; bytes that are no character in it are refused.
bool searchDatabase(RunState& st) {
  const bool shiftJis =
      st.files.hostTextIsShiftJis() || st.screen.typesShiftJis();
  const std::string_view query = st.options.searchText;
  if (shiftJis ? !isCodePage932Text(query) : !isUtf8Text(query)) {
    st.screen.flush();
    st.screen.err(msg::kSearchNotText);
    st.exitCode = 1;
    return false;
  }
  std::int64_t found = 0;
  const DbOutcome outcome =
      st.database.search(query, shiftJis, st.screen, &found);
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

// "/H=": the site of the database, once every log is in it. Says where its
// first page is, or why it was not written.
bool writeSite(RunState& st) {
  const RunOptions& o = st.options;
  std::string database;
  SiteSummary summary;
  SiteOutcome outcome = SiteOutcome::kCannotRead;
  if (st.files.resolveHostPath(DosName{o.databaseName, "", ""}, database)) {
    outcome = writeCatalogueSite(database, o.siteDir, st.files, &summary);
  }
  const char* text = nullptr;
  switch (outcome) {
    case SiteOutcome::kOk: {
      // Named as the program built the name, as every message names a file.
      const std::string page = std::string(o.siteDir) + "index.html";
      char count[24];
      const int length = std::snprintf(count, sizeof count, "%lld",
                                       static_cast<long long>(summary.files));
      st.screen.out("\n");
      st.screen.hostName(ConsoleStream::kOut, page);
      st.screen.out(msg::kSiteWritten);
      st.screen.out(std::string_view(count, static_cast<std::size_t>(length)));
      st.screen.out(msg::kSiteFiles);
      return true;
    }
    case SiteOutcome::kCannotMakeDirectory:
      text = msg::kSiteNoDirectory;
      break;
    case SiteOutcome::kCannotWrite:
      text = msg::kSiteNotWritten;
      break;
    case SiteOutcome::kCannotRead:
      text = msg::kSiteNotRead;
      break;
    case SiteOutcome::kInterrupted:
      return false;
  }
  st.screen.flush();
  st.screen.err("ERROR: ");
  st.screen.hostName(ConsoleStream::kErr, outcome == SiteOutcome::kCannotRead
                                              ? o.databaseName
                                              : o.siteDir);
  st.screen.err(text);
  return false;
}

// Reads one log through the tracker and the list loop.
LogResult runLog(RunState& st, const std::string& name) {
  if (name.size() > kMaxLogNameBytes) {
    reportLogName(st.screen, ConsoleStream::kErr, "ERROR: ", name.c_str(), msg::kNameTooLong);
    st.exitCode = 1;
    return LogResult::kEnd;
  }
  st.logName = name.c_str();
  auto file = st.files.openRead(DosName{name, "", ""});
  if (file == nullptr) {
    if (breakRequested()) return LogResult::kBreak;
    reportLogName(st.screen, ConsoleStream::kErr, "", name.c_str(), msg::kLogNotFound);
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
    const DbOutcome begun =
        st.database.beginLog(logName, encodingName(st.log.encoding()));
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
    reportLogName(st.screen, ConsoleStream::kErr, "ERROR: ", name.c_str(), msg::kCannotRead);
    st.exitCode = 1;
    return LogResult::kEnd;
  }
  if (st.database.isOpen()) {
    const DbOutcome ended = st.database.endLog(st.log.tell());
    if (ended != DbOutcome::kOk) {
      (void)st.databaseFailed(ended);
      return LogResult::kEnd;
    }
    showDatabaseCounts(st);
  }
  if (st.nav.menu.slot[0][0] != '\0' || st.nav.path.pathItem[0][0] != '\0') {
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
  bool logsGiven = false;
  for (const std::string& argument : arguments) {
    logsGiven = logsGiven || isLogArgument(argument);
  }
  if (!openOutputs(st) || !openDatabase(st, logsGiven)) {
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
  if (st.options.writingSite && !writeSite(st)) {
    const int code = breakRequested() ? onBreak(st.screen) : 1;
    st.screen.flush();
    return code;
  }
  st.screen.out(msg::kCompleted);
  st.screen.flush();
  return 0;
}

}  // namespace mebra
