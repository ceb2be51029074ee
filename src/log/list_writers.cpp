#include "log/list_writers.h"

#include <cstring>
#include <string>

#include "log/list_capture.h"
#include "output/board_list_files.h"
#include "sjis/cp932.h"
#include "sjis/sjis_string.h"

namespace mebra {

Step endRun(RunState& st, ListResult result) {
  switch (result.failure) {
    case ListResult::Failure::kNone:
      return Step::kGoOn;
    case ListResult::Failure::kDiskFull:
      return st.diskFull();
    case ListResult::Failure::kCannotOpen:
      st.exitCode = 1;
      return Step::kEnd;
    case ListResult::Failure::kDatabase:
      return st.databaseFailed(result.database());
  }
  return Step::kEnd;
}

ListResult BoardListWriter::beginList(const ListContext& list) {
  const NavigationState& nav = st_.nav;
  switch (openBoardList(st_.files, st_.screen, st_.options.listDir, nav.sigName,
                        list.first, list.second, list.third, list.boardTitle,
                        st_.listStream, st_.boardFiles, nav.aboutSig)) {
    case BoardOpen::kOpened:
      break;
    case BoardOpen::kCannotOpen:
      return {ListResult::Failure::kCannotOpen};
    case BoardOpen::kPreviousFailed:
      return ListResult::diskFull();
  }
  st_.screen.out("o");
  return {};
}

// The board's row in the database: its keys, title, the titles of the menu
// items on the way from the SIG's top menu, and the name of its list file.
ListResult DatabaseListWriter::beginList(const ListContext& list) {
  const NavigationState& nav = st_.nav;
  const int d = list.depth;
  char path[1024];
  std::size_t n = 0;
  const int from = d >= 3 ? 2 : d - 1;
  for (int k = from < 1 ? 1 : from; k <= d - 1 && k < kPathSlots; ++k) {
    const char* item = nav.path.pathItem[k];
    if (n > 0 && n + 3 < sizeof path) {
      std::memcpy(path + n, " > ", 3);
      n += 3;
    }
    const std::size_t fit =
        sjisFitLength(item, std::strlen(item), sizeof path - n);
    std::memcpy(path + n, item, fit);
    n += fit;
  }
  // The list file's name as it stands in the directory (the host's
  // lookup finds an existing file in any letter case); as made where the
  // host has no paths.
  BoardListName listName;
  makeBoardListName("", nav.sigName, list.first, list.second, list.third,
                    nav.aboutSig, listName);
  std::string listFile;
  std::string hostPath;
  if (st_.files.resolveHostPath(listName.dosName(st_.options.listDir),
                                hostPath)) {
    const std::size_t slash = hostPath.find_last_of("/\\");
    listFile = hostPath.substr(slash == std::string::npos ? 0 : slash + 1);
  } else {
    const std::string sjis = std::string(listName.sigPart) + listName.tail;
    char utf8[3 * sizeof listName.sigPart + sizeof listName.tail];
    bool lossy = false;
    listFile.assign(utf8, sjisToUtf8(sjis, utf8, &lossy));
  }
  return ListResult::of(st_.database.writeBoard(
      DbBoard{nav.sigName, nav.path.pathNumber[2], st_.keys.subPath,
              list.boardTitle, std::string_view(path, n), listFile}));
}

ListResult DatabaseListWriter::endList() {
  char empty[1] = {'\0'};
  return ListResult::of(st_.database.writeLine(measureListLine(empty, 0)));
}

void OneLineListWriter::buildKeys() {
  buildOneLineKeys(st_.nav, depth_, st_.keys);
  keys_ = measureOneLineKeys(st_.nav.sigName, st_.keys.boardCode,
                             st_.keys.pathCodes);
  keysBuilt_ = true;
}

// A record still pending is completed under the keys it was begun with.
ListResult OneLineListWriter::endList() {
  if (!st_.oneLineWriter.recordPending) return {};
  char empty[1] = {'\0'};
  ListLine none = measureListLine(empty, 0);
  feedOneLineList(empty, none, st_.oneLineStream, st_.oneLineWriter,
                  st_.options.oneLine, keys_, st_.screen);
  return {};
}

ListResult CsvListWriter::beginList(const ListContext& list) {
  formatCsvKeys(st_.csvKeys, st_.nav.sigName, st_.nav.path.pathNumber[2],
                st_.keys.subPath);
  return ListResult::written(
      !st_.options.relationalCsv ||
      writeBoardRecord(st_.boardCsvStream, st_.csvKeys, list.boardTitle));
}

ListResult CsvListWriter::endList() {
  char empty[1] = {'\0'};
  ListLine none = measureListLine(empty, 0);
  return line(none);
}

}  // namespace mebra
