/*
 * Builds log text and drives a run state over it in memory. A test feeds a log, sets options and
 * opens outputs, then steps through lines singly or runs the whole loop, which passes each line to
 * the tracker and hands over to list capture when a list is active. Stored output is read back
 * after the writers have been emptied.
 */
#include "testing/run_fixture.h"

#include <cstring>
#include <utility>

#include "log/line_reader.h"
#include "log/list_capture.h"
#include "log/navigation_tracker.h"
#include "platform/break_flag.h"
#include "testing/sjis_literals.h"

namespace mebra {
namespace {

constexpr char kLogName[] = "test.log";

// A file that cannot be opened leaves the writer untouched, with no error reported.
void openAppend(RunState& st, TextWriter& writer, const char* directory,
                const char* name) {
  if (auto file = st.files.openAppend(DosName{directory, "", name}))
    writer.open(std::move(file));
}

}  // namespace

std::string wide(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    if (c >= '0' && c <= '9') {
      out += '\x82';
      // '1' gives 0x82 0x50; 'A' and 'a' below give 0x82 0x60 and 0x82 0x81.
      out += static_cast<char>(0x4F + (c - '0'));
    } else if (c >= 'A' && c <= 'Z') {
      out += '\x82';
      out += static_cast<char>(0x60 + (c - 'A'));
    } else if (c >= 'a' && c <= 'z') {
      out += '\x82';
      out += static_cast<char>(0x81 + (c - 'a'));
    } else if (c == '.') {
      out += "\x81\x44";
    } else if (c == ' ') {
      out += "\x81\x40";
    } else {
      out += c;
    }
  }
  return out;
}

std::string promptLine(std::string_view command) {
  return std::string(sjis_text::kPromptText) + " =" + std::string(command) +
         "\r\n";
}

RunFixture::RunFixture() : state_(std::make_unique<RunState>(host_)) {
  clearBreak();
}

RunFixture::~RunFixture() { clearBreak(); }

void RunFixture::feedLog(std::string_view bytes) {
  files_.addFile(kLogName, bytes);
  state_->log.open(files_.openRead(DosName{kLogName, "", ""}));
  state_->linePos0 = state_->linePos1 = state_->linePos2 = 0;
}

void RunFixture::openOutputs() {
  RunState& st = *state_;
  const RunOptions& o = st.options;
  if (o.oneLine.on) openAppend(st, st.oneLineStream, o.listDir, "tirago.lst");
  openAppend(st, st.listStream, "", kScratchName);
  // The relational form uses three files, so it opens this one even when csvEnabled is off.
  if (o.csvEnabled || o.relationalCsv)
    openAppend(st, st.entryCsvStream, o.csvDir, "tirago1.txt");
  if (o.relationalCsv) {
    openAppend(st, st.fileCsvStream, o.csvDir, "tirago2.txt");
    openAppend(st, st.boardCsvStream, o.csvDir, "tirago3.txt");
  }
}

bool RunFixture::nextLine() {
  RunState& st = *state_;
  // Oldest first, or a position would be lost. With lines starting at 0, 10 and 25, the third call
  // leaves 25, 10 and 0.
  st.linePos2 = st.linePos1;
  st.linePos1 = st.linePos0;
  st.linePos0 = st.log.tell();
  const bool delivered = readLogLine(st.lineBuf, kLineCapacity, st.log);
  // A read that delivers nothing before the log's end does not finish the loop.
  return delivered || !st.log.atEnd();
}

Step RunFixture::runLog() {
  RunState& st = *state_;
  while (nextLine()) {
    // onLine() comes first, so a list it starts is captured before the next line is read here.
    if (onLine(st) == Step::kEnd) return Step::kEnd;
    if (st.nav.listActive && captureList(st) == Step::kEnd) return Step::kEnd;
  }
  return Step::kGoOn;
}

std::string RunFixture::line() const { return std::string(state_->lineBuf); }

std::optional<std::string> RunFixture::fileBytes(std::string_view dosName) {
  // Buffered text must reach the files first, or the bytes could be incomplete.
  state_->writeOutputs();
  return files_.fileBytes(dosName);
}

}  // namespace mebra
