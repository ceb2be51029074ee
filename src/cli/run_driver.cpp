#include "cli/run_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/options.h"
#include "log/line_reader.h"
#include "log/list_capture.h"
#include "log/navigation_tracker.h"
#include "log/run_state.h"
#include "output/catalogue_site.h"
#include "output/messages.h"
#include "output/torn_record.h"
#include "platform/break_flag.h"
#include "sjis/search_fold.h"
#include "sjis/utf8.h"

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

bool openOutput(RunState& st, TextWriter& stream, const char* directory,
                const char* name) {
  auto file = st.files.openAppend(DosName{directory, "", name});
  if (file == nullptr) return false;
  stream.open(std::move(file));
  return true;
}

// The text catalogues as the run opened them, before it wrote to them:
// what ends the torn last record of each, and whether the run created it.
struct OpenedCatalogues {
  struct Opened {
    TextWriter* stream;
    const char* directory;
    const char* name;
    std::string_view ending;
    bool created;
  };
  Opened opened[4];
  int count = 0;
};

// Opens a catalogue that records are appended to, and reads what ends its
// last record if a killed run or a file saved by hand left it torn
// (endTornRecords() writes it). A file that was missing and is empty now
// counts as created by the run.
bool openCatalogue(RunState& st, TextWriter& stream, const char* directory,
                   const char* name, RecordFormat format,
                   OpenedCatalogues& opened) {
  const DosName catalogue{directory, "", name};
  const bool existed = st.files.canRead(catalogue);
  auto file = st.files.openAppendReadingBack(catalogue);
  if (file == nullptr) return false;
  std::uint64_t size = 0;
  const bool created = !existed && file->sizeAtOpen(&size) && size == 0;
  const std::string_view ending = tornRecordEnding(*file, format);
  stream.open(std::move(file));
  opened.opened[opened.count++] = {&stream, directory, name, ending, created};
  return true;
}

// Ends the torn last records first, so that no record is glued to one, and
// the error stream names each file. A failure to end one stays in its
// stream and is reported as any failed write.
void endTornRecords(RunState& st, const OpenedCatalogues& opened) {
  for (int k = 0; k < opened.count; ++k) {
    const OpenedCatalogues::Opened& c = opened.opened[k];
    // The ending goes to the file at once, so that it is said only once
    // it is stored.
    if (!c.ending.empty() && c.stream->writeBytes(c.ending) &&
        c.stream->flush() && st.files.writePending()) {
      st.screen.flush();
      st.screen.hostName(ConsoleStream::kErr, c.directory);
      st.screen.hostName(ConsoleStream::kErr, c.name);
      st.screen.err(msg::kLastLineEnded);
    }
  }
}

// A run that ends before it wrote anything leaves no catalogue it created.
void removeCreated(RunState& st, const OpenedCatalogues& opened) {
  for (int k = 0; k < opened.count; ++k) {
    const OpenedCatalogues::Opened& c = opened.opened[k];
    if (!c.created) continue;
    (void)c.stream->close();
    (void)st.files.remove(DosName{c.directory, "", c.name});
  }
}

// Takes the lock of every catalogue the run writes, before it writes
// anything: the directory of the board files and the one-line list, the
// directory of the CSV files, the database. One that another run holds is
// waited for, and the error stream says so once, naming it. Every spelling
// of a catalogue counts once, and the locks are taken in the order of their
// identities, as every run takes them, so that no two runs wait for each
// other. False when a keyboard break ends a wait.
bool lockCatalogues(RunState& st) {
  const RunOptions& o = st.options;
  struct Catalogue {
    const char* name;
    CatalogueKind kind;
    bool written;
  };
  const Catalogue catalogues[RunState::kMaxLocks] = {
      {o.listDir, CatalogueKind::kDirectory, true},
      {o.csvDir, CatalogueKind::kDirectory, o.csvEnabled || o.relationalCsv},
      {o.databaseName, CatalogueKind::kFile, o.databaseName[0] != '\0'},
  };
  struct Wanted {
    std::unique_ptr<CatalogueLock> lock;
    const char* name = nullptr;
  };
  Wanted wanted[RunState::kMaxLocks];
  int count = 0;
  for (const Catalogue& c : catalogues) {
    if (!c.written) continue;
    std::unique_ptr<CatalogueLock> lock =
        st.files.catalogueLock(DosName{c.name, "", ""}, c.kind);
    if (lock == nullptr) continue;  // its open says what is wrong
    const bool again =
        std::any_of(wanted, wanted + count, [&](const Wanted& w) {
          return w.lock->identity() == lock->identity();
        });
    if (!again) wanted[count++] = Wanted{std::move(lock), c.name};
  }
  std::sort(wanted, wanted + count, [](const Wanted& a, const Wanted& b) {
    return a.lock->identity() < b.lock->identity();
  });
  for (int k = 0; k < count; ++k) {
    LockStatus status = wanted[k].lock->tryTake();
    if (status == LockStatus::kBusy) {
      st.screen.flush();
      st.screen.hostName(ConsoleStream::kErr,
                         wanted[k].name[0] != '\0' ? wanted[k].name : ".");
      st.screen.err(msg::kWaitingForCatalogue);
    }
    while (status == LockStatus::kBusy) {
      if (breakRequested()) return false;
      st.files.pauseBeforeRetry();
      if (breakRequested()) return false;
      status = wanted[k].lock->tryTake();
    }
    if (status == LockStatus::kTaken) st.locks[k] = std::move(wanted[k].lock);
  }
  return true;
}

// Opens the catalogue database when /S= names one, and with `writing`
// makes sure that the run can write it; reports why not. A search without
// logs needs an existing database and makes none.
bool openDatabase(RunState& st, bool writing) {
  if (st.options.databaseName[0] == '\0') return true;
  const DosName name{st.options.databaseName, "", ""};
  if (!writing && !st.files.canRead(name)) {
    st.screen.flush();
    st.screen.hostName(ConsoleStream::kErr, st.options.databaseName);
    st.screen.err(msg::kLogNotFound);
    return false;
  }
  std::string path;
  DbOutcome outcome = DbOutcome::kCannotOpen;
  if (st.files.resolveHostPath(name, path)) {
    outcome = st.database.open(path);
    // A database whose schema this run made (in a new or empty file) is
    // new to it.
    st.databaseCreated = st.database.madeSchema();
    if (outcome == DbOutcome::kOk && writing) {
      outcome = st.database.checkWritable();
    }
  }
  if (outcome == DbOutcome::kOk) return true;
  (void)st.databaseFailed(outcome);
  return false;
}

// Opens the one-line list, the scratch file and the CSV files.
bool openOutputs(RunState& st, OpenedCatalogues& opened) {
  const RunOptions& o = st.options;
  if (o.oneLine.on &&
      !openCatalogue(st, st.oneLineStream, o.listDir, "tirago.lst",
                     RecordFormat::kLines, opened)) {
    reportCannotOpen(st, "", o.listDir, "tirago.lst");
    return false;
  }
  // A scratch file that was there before the run is the user's and is kept.
  const bool scratchExisted = st.files.canRead(DosName{"", "", kScratchName});
  if (openOutput(st, st.listStream, "", kScratchName)) {
    st.scratchCreated = !scratchExisted;
    st.boardFiles.holdScratch();
  }
  if (!o.csvEnabled && !o.relationalCsv) return true;
  const char* csvFiles[] = {"tirago1.txt", "tirago2.txt", "tirago3.txt"};
  TextWriter* streams[] = {&st.entryCsvStream, &st.fileCsvStream,
                           &st.boardCsvStream};
  const int count = o.relationalCsv ? 3 : 1;
  for (int k = 0; k < count; ++k) {
    if (!openCatalogue(st, *streams[k], o.csvDir, csvFiles[k],
                       RecordFormat::kCsv, opened)) {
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
  if (!st.oneLineStream.close() && report && st.options.oneLine.on) {
    st.options.oneLine.on = false;
    st.screen.out("\n");
    st.screen.out(msg::kDiskFull);
    st.screen.out(msg::kOneLineOff);
  }
  ok = st.entryCsvStream.close() && ok;
  ok = st.fileCsvStream.close() && ok;
  ok = st.boardCsvStream.close() && ok;
  ok = st.listStream.close() && ok;
  st.database.close();
  // A database this run created but wrote no log into is removed, under
  // its lock.
  if (st.databaseCreated && !st.database.wroteLog()) {
    (void)st.files.remove(DosName{st.options.databaseName, "", ""});
  }
  ok = st.boardFiles.closeAll() && ok;
  // What board files closed for their handles still hold.
  (void)st.files.writePending();
  ok = !st.files.closedFilesFailed() && ok;
  for (auto& lock : st.locks) lock.reset();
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

// `value` with a comma between groups of three digits ("12,345").
std::string_view groupedNumber(std::uint64_t value, char (&text)[32]) {
  char digits[24];
  const int length = std::snprintf(digits, sizeof digits, "%llu",
                                   static_cast<unsigned long long>(value));
  std::size_t out = 0;
  for (int k = 0; k < length; ++k) {
    if (k > 0 && (length - k) % 3 == 0) text[out++] = ',';
    text[out++] = digits[k];
  }
  return std::string_view(text, out);
}

const char* encodingName(LogEncoding encoding) {
  switch (encoding) {
    case LogEncoding::kUtf8:
      return "UTF-8";
    case LogEncoding::kEucJp:
      return "EUC-JP";
    case LogEncoding::kIso2022Jp:
      return "ISO-2022-JP";
    default:
      return "Shift-JIS";
  }
}

// Says on the log's line where its encoding changes, as it is read.
class EncodingNotices final : public EncodingChanges {
 public:
  explicit EncodingNotices(Screen& screen) : screen_(screen) {}

  void encodingChanged(LogEncoding encoding, std::uint64_t line) override {
    screen_.out(msg::kOpenNotice);
    if (line == 0) {
      screen_.out(msg::kFromSomeLine);
    } else {
      char text[32];
      screen_.out(groupedNumber(line, text));
      screen_.out(msg::kFromLine);
    }
    screen_.out(encodingName(encoding));
    screen_.out(msg::kCloseNotice);
  }

 private:
  Screen& screen_;
};

// Says how many "〓" the conversion of a log made, when it made any.
void showGetaMarks(Screen& screen, std::uint64_t count) {
  if (count == 0) return;
  char text[32];
  screen.out(msg::kGetaMarksBefore);
  screen.out(groupedNumber(count, text));
  screen.out(msg::kGetaMarksAfter);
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
LogResult runLog(RunState& st, const std::string& name,
                 EncodingNotices& notices) {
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
  st.log.open(std::move(file), st.options.logEncoding, &notices);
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
  st.heldLineStart = RunState::kNoHeldLine;
  for (;;) {
    st.linePos2 = st.linePos1;
    st.linePos1 = st.linePos0;
    // The prompt line that ended a menu or a list is read already; a break
    // requested meanwhile is seen by reading it again, as for any line.
    if (st.heldLineStart != RunState::kNoHeldLine && !breakRequested()) {
      st.linePos0 = st.heldLineStart;
      st.heldLineStart = RunState::kNoHeldLine;
      if (onPromptLine(st) == Step::kEnd) return LogResult::kEnd;
    } else {
      putBackHeldLine(st);
      st.linePos0 = st.log.tell();
      const bool delivered = readLogLine(st.lineBuf, kLineCapacity, st.log);
      if (!delivered && st.log.atEnd()) break;
      if (onLineHoldingPrompt(st) == Step::kEnd) return LogResult::kEnd;
    }
    if (st.nav.listActive && captureListHoldingPrompt(st) == Step::kEnd)
      return LogResult::kEnd;
  }
  // A break ends the run as a normal end would, with what was captured
  // before it kept: the database keeps the same lists as the text
  // catalogues.
  if (st.log.interrupted() && st.database.isOpen()) {
    const DbOutcome ended = st.database.endLog();
    if (ended != DbOutcome::kOk) {
      (void)st.databaseFailed(ended);
      return LogResult::kEnd;
    }
  }
  if (st.log.interrupted()) return LogResult::kBreak;
  if (st.log.failed()) {
    reportLogName(st, ConsoleStream::kErr, "ERROR: ", name.c_str(),
                  msg::kCannotRead);
    st.exitCode = 1;
    return LogResult::kEnd;
  }
  showGetaMarks(st.screen, st.log.getaMarks());
  if (st.database.isOpen()) {
    const DbOutcome ended = st.database.endLog(st.log.tell());
    if (ended != DbOutcome::kOk) {
      (void)st.databaseFailed(ended);
      return LogResult::kEnd;
    }
    showDatabaseCounts(st);
  }
  if (st.nav.menu.slot[0][0] != '\0' || st.nav.path.pathItem[0][0] != '\0') {
    st.writeOutputs();
    st.screen.out(msg::kBadMemberAccess);
    st.exitCode = 255;
    return LogResult::kEnd;
  }
  st.nav.listActive = false;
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
  // A run that only searches writes nothing and locks nothing.
  const bool readsLogs =
      std::any_of(arguments.begin(), arguments.end(),
                  [](const std::string& a) { return isLogArgument(a); });
  if (readsLogs && !lockCatalogues(st)) return endByBreak(st);
  // Every catalogue is open, the database found writable, before the run
  // writes to any of them.
  OpenedCatalogues opened;
  if (readsLogs && !openOutputs(st, opened)) {
    st.exitCode = 1;
    return endEarly(st);
  }
  if (!openDatabase(st, readsLogs)) {
    removeCreated(st, opened);
    st.exitCode = 1;
    return endEarly(st);
  }
  endTornRecords(st, opened);
  EncodingNotices notices(st.screen);
  for (const std::string& argument : arguments) {
    if (!isLogArgument(argument)) continue;
    switch (runLog(st, argument, notices)) {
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
