/*
 * Turns the catalogue database into a static HTML site: board pages, SIG pages, a search page with
 * its script files, and an index page. writeCatalogueSite prepares the statements and holds a read
 * transaction while SiteBuilder walks the boards and, in step with them, two sorted streams of
 * entries and files, so that one board's entries are in memory at a time. The board list and the
 * running totals stay in memory to the end, as the search index and the index page are made from
 * them. Pages are built as strings and handed to SiteWriter, which puts a file in place once its
 * bytes are written and closed.
 */
#include "output/catalogue_site.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "output/site_assets.h"
#include "output/sqlite_database.h"
#include "platform/break_flag.h"
#include "sjis/cp932.h"
#include "sjis/search_fold.h"
#include "sjis/utf8.h"

namespace mebra {
namespace {

// The database is read in three passes in one order, the order in which
// the search lists what it finds: boards, entries and files by their keys.
constexpr char kBoardsSql[] =
    "SELECT id, sig, board_number, sub_path, title, path, search_text "
    "FROM boards ORDER BY sig, board_number, sub_path";
// The final `entry` in the order lets readEntries attach files to entries in one forward scan.
constexpr char kEntriesSql[] =
    "SELECT sig, board_number, sub_path, entry, description, uploader, date, "
    "size, accesses, search_description, search_files "
    "FROM entries ORDER BY sig, board_number, sub_path, entry";
// (Files through their entries: in the entries' order, each entry's files
// found by its id.)
constexpr char kFilesSql[] =
    "SELECT e.sig, e.board_number, e.sub_path, e.entry, f.name, f.date, "
    "f.size FROM entries e JOIN files f ON f.entry_id = e.id "
    "ORDER BY e.sig, e.board_number, e.sub_path, e.entry, f.seq";
constexpr char kLogsSql[] =
    "SELECT name, encoding, first_read, last_read, lists, entries_added, "
    "entries_updated FROM logs ORDER BY id";
// The numbers under which writeCatalogueSite prepares the statements and SiteBuilder asks for them
// again.
enum Slot { kBoards, kEntries, kFiles, kLogs };

// Entries in the search index's first piece, which the first results come
// from, and in each later one.
constexpr std::size_t kFirstChunkEntries = 1000;
// addToSearch chooses between the two sizes: 10,000 entries make a chunk of 1000, one of 8000 and
// a last one of 1000.
constexpr std::size_t kChunkEntries = 8000;

// The separator of a board's menu path.
constexpr std::string_view kPathSeparator = " > ";

// Identifies a board both in the board list and in the entry and file rows; the fields stand in
// the order the queries sort by.
struct Key {
  std::string sig;
  std::int64_t boardNumber = 0;
  std::string subPath;
};

// SQLite's order of the keys: texts byte by byte, numbers as numbers.
int compareKeys(const Key& a, const Key& b) {
  // std::string compares its chars as unsigned, so bytes from 0x80 up come after ASCII, as in
  // SQLite's default collation. The merge in readEntries needs the two orders to agree, or it
  // would pass over rows that belong to a later board.
  if (const int c = a.sig.compare(b.sig); c != 0) return c;
  if (a.boardNumber != b.boardNumber)
    return a.boardNumber < b.boardNumber ? -1 : 1;
  // The sub path decides last; 0 means that both keys name the same board.
  return a.subPath.compare(b.subPath);
}

// The database's text as it stands. The size may be something other than a number, so it goes
// through appendGrouped when shown.
struct SiteFile {
  std::string name, date, size;
};

// Size and accesses are kept as text, because they are shown even when they are not numbers;
// noteBoard adds up just the sizes that are.
struct SiteEntry {
  std::int64_t entry = 0;
  std::string description, uploader, date, size, accesses;
  std::string foldedDescription, foldedFiles;
  std::vector<SiteFile> files;
};

struct SiteBoard {
  std::int64_t id = 0;
  Key key;
  std::string title, path, foldedPath;
  std::vector<std::string> items;  // the menu path's steps, the board's last
  // Filled by buildTree, one for each of `items` and at the same index, so it can be read only
  // after the board's SIG has its tree.
  std::vector<int> nodes;          // the SIG page's anchors of those steps
  // Zero until noteBoard has counted the board's entries.
  std::int64_t entries = 0, files = 0, size = 0;
  // Stays empty if no entry has a date in ISO form.
  std::string latestDate;
};

// The map is ordered by year, so its first and last keys give the range of a chart.
struct YearCounts {
  std::map<int, std::int64_t> years;
};

struct SigSummary {
  std::string name;
  // The smallest id among the SIG's boards. It may differ from the id of the board at firstBoard,
  // as the boards are sorted by key and not by id.
  std::int64_t pageId = 0;  // its first board's id
  // A half-open range in SiteBuilder's boards_: the SIG's boards run from firstBoard up to, but
  // not including, endBoard.
  std::size_t firstBoard = 0, endBoard = 0;
  std::int64_t entries = 0, files = 0, size = 0;
  std::string firstDate, lastDate;
  YearCounts perYear;
};

bool isDigits(std::string_view text) {
  // Eighteen nines still fit in a signed 64-bit number, so a text that passes here can go through
  // digitsValue without overflow. An empty text is no number.
  if (text.empty() || text.size() > 18) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Needs a text that isDigits accepts. For "1993" the value runs through 1, 19, 199 and 1993.
std::int64_t digitsValue(std::string_view text) {
  std::int64_t value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value;
}

// An ISO date (1993-01-05) as the database keeps one that read as a date.
bool isIsoDate(std::string_view date) {
  // Checks the shape and not whether the month or day exists. With fixed widths and the year
  // first, comparing two such texts compares the dates, which noteDate and noteBoard rely on.
  return date.size() == 10 && isDigits(date.substr(0, 4)) && date[4] == '-' &&
         isDigits(date.substr(5, 2)) && date[7] == '-' &&
         isDigits(date.substr(8, 2));
}

void appendNumber(std::string& out, std::int64_t value) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  // The negation is done unsigned, because the lowest 64-bit value has no positive counterpart in
  // the signed type.
  std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(value)
                             : static_cast<std::uint64_t>(value);
  // The digits come out last first and are copied backwards below. Testing at the end of the loop
  // gives a zero its one digit.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) out += '-';
  while (n > 0) out += digits[--n];
}

std::string numberText(std::int64_t value) {
  std::string text;
  appendNumber(text, value);
  return text;
}

// 1234567 as "1,234,567"; a text that is no number stays as it is.
void appendGrouped(std::string& out, std::string_view text) {
  // A text that is empty or longer than 18 digits also takes this way, and is escaped because the
  // result goes into HTML.
  if (!isDigits(text)) {
    appendHtmlEscaped(out, text);
    return;
  }
  for (std::size_t k = 0; k < text.size(); ++k) {
    // A comma goes in where the digits still to come are a multiple of three: in 1234567 before
    // the digit at 1, with six left, and at 4, with three left.
    if (k > 0 && (text.size() - k) % 3 == 0) out += ',';
    out += text[k];
  }
}

void appendGrouped(std::string& out, std::int64_t value) {
  // A negative value comes out without commas, as its minus sign makes isDigits refuse it.
  appendGrouped(out, numberText(value));
}

// `text` as a JavaScript string literal, safe in any script file.
void appendJsString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t k = 0; k < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    // A bare quote would end the literal, and a bare backslash would change the meaning of what
    // follows it.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xE2 && k + 2 < text.size() && text[k + 1] == '\x80' &&
               (text[k + 2] == '\xA8' || text[k + 2] == '\xA9')) {
      // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8. JavaScript before ES2019 took them
      // for line ends, which may not stand inside a string literal.
      out += text[k + 2] == '\xA8' ? "\\u2028" : "\\u2029";  // line ends
      // Together with the loop's own step this passes all three bytes.
      k += 2;
    } else {
      // Other bytes from 0x80 up go through unchanged, so the script stays UTF-8.
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> items;
  // An empty path gives no items, which readBoards has to make up for. "A > B" gives "A" and "B";
  // a separator at the very end adds no empty item.
  while (!path.empty()) {
    const std::size_t at = path.find(kPathSeparator);
    items.emplace_back(path.substr(0, at));
    if (at == std::string_view::npos) break;
    path.remove_prefix(at + kPathSeparator.size());
  }
  return items;
}

// The names are built from ids alone, so they need no escaping in links or scripts and do not
// change when a title does.
std::string boardPage(std::int64_t id) {
  return "board-" + numberText(id) + ".html";
}
std::string sigPage(std::int64_t id) {
  return "sig-" + numberText(id) + ".html";
}

// A menu of a SIG's tree: its text, the menus under it and the boards it
// leads to (usually one, or none for a menu of menus).
struct MenuNode {
  // Unique among the children of one parent, as buildTree makes a new node just when no label
  // matches.
  std::string label;
  // The number in the SIG page's anchor, counted from 1; the root is not shown and keeps 0.
  int id = 0;
  std::vector<std::unique_ptr<MenuNode>> children;
  // Places in SiteBuilder's boards_, not database ids.
  std::vector<std::size_t> boards;
};

// The site being written: where, what is written, and the buffer of one
// page at a time.
class SiteWriter {
 public:
  // The directory is copied, but the file system and the summary are held by reference and must
  // outlive the writer.
  SiteWriter(std::string_view dir, FileSystem& files, SiteSummary& summary)
      : dir_(dir), files_(files), summary_(summary) {}

  // Writes `bytes` as the file `name` of the site: under a temporary name
  // first, then renamed over the old file.
  [[nodiscard]] bool writeFile(const std::string& name,
                               std::string_view bytes) {
    const std::string temporary = name + ".tmp";
    const DosName part{dir_, "", temporary};
    (void)files_.remove(part);  // a part a killed run left
    // The file is opened for appending, so a part left behind has to be removed first, or the new
    // page would follow its old bytes.
    std::unique_ptr<OutputFile> file = files_.openAppend(part);
    if (file == nullptr) return false;
    const bool written = file->write(bytes.data(), bytes.size());
    // The file is closed even after a failed write, so that it is no longer open when the part is
    // renamed or removed. A failed close counts as a failed write, as buffered bytes may be lost
    // in it.
    const bool closed = file->close();
    if (!written || !closed ||
        !files_.replaceFile(part, DosName{dir_, "", name})) {
      (void)files_.remove(part);
      return false;
    }
    // Counted after the rename, so the summary holds just the files that are in place.
    ++summary_.files;
    summary_.bytes += static_cast<std::int64_t>(bytes.size());
    return true;
  }

 private:
  std::string dir_;
  FileSystem& files_;
  SiteSummary& summary_;
};

// Opening and closing of every page; `title` is escaped.
void beginPage(std::string& out, std::string_view title, bool search) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n"
      "<title>";
  appendHtmlEscaped(out, title);
  out +=
      " - MEBRA</title>\n<link rel=\"icon\" href=\"data:,\">\n"
      "<link rel=\"stylesheet\" href=\"style.css\">\n";
  // Deferred scripts run in the order they stand in the page, so MEBRA_INDEX is defined by the
  // time site.js runs.
  if (search) out += "<script src=\"search-index.js\" defer></script>\n";
  out +=
      "<script src=\"site.js\" defer></script>\n</head>\n<body>\n<header>\n"
      "<a class=\"home\" href=\"index.html\">MEBRA カタログ</a>\n";
  // The search page brings its own form with a field of the id "q"; a second one in the header
  // would make the id ambiguous.
  if (!search) {
    out +=
        "<form class=\"find\" action=\"search.html\" method=\"get\" "
        "role=\"search\">\n<label for=\"q\">検索</label>\n"
        "<input id=\"q\" name=\"q\" type=\"search\">\n"
        "<button type=\"submit\">検索</button>\n</form>\n";
  }
  out += "</header>\n<main>\n";
}

void endPage(std::string& out) { out += "</main>\n</body>\n</html>\n"; }

struct Totals {
  std::int64_t sigs = 0, boards = 0, entries = 0, files = 0, size = 0;
  std::string firstDate, lastDate;
  YearCounts perYear;
};

void noteDate(std::string_view date, std::string& first, std::string& last) {
  // Empty bounds mean that no date has been seen, so the first valid date sets both. Dates in
  // another form are left out of the range.
  if (!isIsoDate(date)) return;
  if (first.empty() || date < first) first = date;
  if (last.empty() || date > last) last = date;
}

// The bar chart of entries per year from `fromYear` to `toYear`, with its
// axes and their labels; `small` for a table's cell (no labels, a title per
// bar).
void appendYearChart(std::string& out, const YearCounts& counts, int fromYear,
                     int toYear, bool small) {
  // An empty range, which appendIndexPage passes as 0 to -1 when no entry is dated, draws nothing.
  if (fromYear > toYear) return;
  // Starts at 1 because the heights are divided by it, and a SIG without dated entries has no
  // counts at all.
  std::int64_t most = 1;
  // The scale comes from this chart's own counts, so bar heights in two SIGs' small charts do not
  // compare with each other.
  for (const auto& [year, count] : counts.years) most = std::max(most, count);
  const int years = toYear - fromYear + 1;
  if (small) {
    // Six units a year: a bar of five and a gap of one.
    const int width = years * 6;
    out += "<svg class=\"spark\" width=\"" + numberText(width) +
           "\" height=\"20\" viewBox=\"0 0 " + numberText(width) +
           " 20\" role=\"img\" aria-label=\"年ごとの件数\">";
    for (int k = 0; k < years; ++k) {
      // A year without entries is missing from the map; it keeps its place in the chart as a bar
      // of height 0.
      const auto it = counts.years.find(fromYear + k);
      const std::int64_t count = it == counts.years.end() ? 0 : it->second;
      // The division rounds down, so a year with few entries is lifted to one unit to stay
      // visible. With a most of 300, a count of 1 gives 20 / 300 = 0 and becomes 1, while 150
      // gives 10.
      const std::int64_t height =
          count == 0 ? 0 : std::max<std::int64_t>(1, count * 20 / most);
      // In SVG y grows downwards, so a bar that stands on the bottom edge starts at 20 less its
      // height.
      out += "<rect x=\"" + numberText(k * 6) + "\" y=\"" +
             numberText(20 - height) + "\" width=\"5\" height=\"" +
             numberText(height) + "\"><title>" + numberText(fromYear + k) +
             ": " + numberText(count) + "件</title></rect>";
    }
    out += "</svg>";
    return;
  }
  // The space left of the bars takes the value labels, and the space below takes the years and the
  // axis title. Five years give a width of 64 + 220 + 16 = 300 and a height of 16 + 160 + 48 =
  // 224.
  constexpr int kBar = 44, kLeft = 64, kTop = 16, kHeight = 160, kBottom = 48;
  const int width = kLeft + years * kBar + 16;
  const int height = kTop + kHeight + kBottom;
  out += "<svg class=\"chart\" viewBox=\"0 0 " + numberText(width) + " " +
         numberText(height) + "\" width=\"" + numberText(width) +
         "\" height=\"" + numberText(height) +
         "\" role=\"img\" aria-labelledby=\"chart-title\">\n"
         "<title id=\"chart-title\">年ごとの登録件数</title>\n";
  // The value axis: 0, half and the most, with guide lines.
  for (int step = 0; step <= 2; ++step) {
    // The half is rounded down and the line is placed by the rounded value, so label and line
    // agree. With a most of 7 the middle line says 3 and lies at 176 - 3 * 160 / 7 = 108.
    const std::int64_t value = most * step / 2;
    const int y = kTop + kHeight - static_cast<int>(value * kHeight / most);
    out += "<line class=\"grid\" x1=\"" + numberText(kLeft) + "\" y1=\"" +
           numberText(y) + "\" x2=\"" + numberText(width - 8) + "\" y2=\"" +
           numberText(y) + "\"/>\n<text class=\"tick\" x=\"" +
           numberText(kLeft - 6) + "\" y=\"" + numberText(y + 4) +
           "\" text-anchor=\"end\">" + numberText(value) + "</text>\n";
  }
  for (int k = 0; k < years; ++k) {
    const auto it = counts.years.find(fromYear + k);
    const std::int64_t count = it == counts.years.end() ? 0 : it->second;
    // Multiplied before it is divided, as the whole-number quotient count / most would be 0 for
    // all but the highest bars.
    const int barHeight = static_cast<int>(count * kHeight / most);
    // A bar is 36 wide in its place of 44, with 4 free on either side. The third year's bar starts
    // at 64 + 88 + 4 = 156 and its label is centred at 156 + 18 = 174.
    const int x = kLeft + k * kBar + 4;
    out += "<rect class=\"bar\" x=\"" + numberText(x) + "\" y=\"" +
           numberText(kTop + kHeight - barHeight) + "\" width=\"" +
           numberText(kBar - 8) + "\" height=\"" + numberText(barHeight) +
           "\"><title>" + numberText(fromYear + k) +
           "年: " + numberText(count) +
           "件</title></rect>\n<text class=\"tick\" x=\"" +
           numberText(x + (kBar - 8) / 2) + "\" y=\"" +
           numberText(kTop + kHeight + 16) + "\" text-anchor=\"middle\">" +
           numberText(fromYear + k) + "</text>\n";
  }
  // SVG paints in document order, so the axes come last to lie over the guide lines and the bars.
  out += "<line class=\"axis\" x1=\"" + numberText(kLeft) + "\" y1=\"" +
         numberText(kTop) + "\" x2=\"" + numberText(kLeft) + "\" y2=\"" +
         numberText(kTop + kHeight) + "\"/>\n<line class=\"axis\" x1=\"" +
         numberText(kLeft) + "\" y1=\"" + numberText(kTop + kHeight) +
         "\" x2=\"" + numberText(width - 8) + "\" y2=\"" +
         numberText(kTop + kHeight) + "\"/>\n<text class=\"label\" x=\"" +
         numberText(kLeft + years * kBar / 2) + "\" y=\"" +
         numberText(height - 8) +
         "\" text-anchor=\"middle\">年</text>\n<text class=\"label\" "
         "x=\"14\" y=\"" +
         numberText(kTop + kHeight / 2) +
         "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " +
         numberText(kTop + kHeight / 2) + ")\">件数</text>\n</svg>\n";
}

void appendCell(std::string& out, std::string_view text) {
  out += "<td>";
  appendHtmlEscaped(out, text);
  out += "</td>";
}

void appendNumberCell(std::string& out, std::string_view text) {
  // data-v carries the bare digits beside the grouped text: 1234567 in the attribute, 1,234,567 in
  // the cell. It stays empty when the text is no number.
  out += "<td class=\"n\" data-v=\"";
  if (isDigits(text)) out += text;
  out += "\">";
  appendGrouped(out, text);
  out += "</td>";
}

void appendDateCell(std::string& out, std::string_view date) {
  // A date of another form is shown as it is, but leaves data-v empty. An ISO date holds just
  // digits and hyphens and needs no escaping in the attribute.
  out += "<td data-v=\"";
  if (isIsoDate(date)) out += date;
  out += "\">";
  appendHtmlEscaped(out, date);
  out += "</td>";
}

void appendBoardPage(std::string& out, const SiteBoard& board,
                     const SigSummary& sig,
                     const std::vector<SiteEntry>& entries) {
  // There is always a last item, since readBoards gives a board without a path one of its own.
  const std::string& name = board.items.back();
  beginPage(out, sig.name + " " + name, false);
  out +=
      "<nav class=\"crumbs\" aria-label=\"現在地\">\n<ol>\n"
      "<li><a href=\"index.html\">カタログ</a></li>\n<li><a href=\"" +
      sigPage(sig.pageId) + "\">";
  appendHtmlEscaped(out, sig.name);
  out += "</a></li>\n";
  // The last step is the board itself and is added below without a link. The others lead to the
  // list items that appendMenus writes with the same "m" numbers, so buildTree must have run for
  // this SIG.
  for (std::size_t k = 0; k + 1 < board.items.size(); ++k) {
    out += "<li><a href=\"" + sigPage(sig.pageId) + "#m" +
           numberText(board.nodes[k]) + "\">";
    appendHtmlEscaped(out, board.items[k]);
    out += "</a></li>\n";
  }
  out += "<li aria-current=\"page\">";
  appendHtmlEscaped(out, name);
  out += "</li>\n</ol>\n</nav>\n<h1>";
  appendHtmlEscaped(out, name);
  out += "</h1>\n<p class=\"facts\">";
  appendGrouped(out, board.entries);
  out += " 件 · ";
  appendGrouped(out, board.files);
  out += " ファイル · ";
  appendGrouped(out, board.size);
  out += " バイト · メニュー番号 " + numberText(board.key.boardNumber);
  if (!board.key.subPath.empty()) {
    out += " / ";
    appendHtmlEscaped(out, board.key.subPath);
  }
  out +=
      "</p>\n<div class=\"wide\">\n<table class=\"entries sortable\">\n"
      "<caption>登録（見出しで並べ替え）</caption>\n<thead>\n<tr>"
      "<th scope=\"col\" data-sort=\"num\">番号</th>"
      "<th scope=\"col\" data-sort=\"text\">タイトル</th>"
      "<th scope=\"col\">ファイル</th>"
      "<th scope=\"col\" data-sort=\"text\">登録者</th>"
      "<th scope=\"col\" data-sort=\"date\">日付</th>"
      "<th scope=\"col\" data-sort=\"num\">サイズ</th>"
      "<th scope=\"col\" data-sort=\"num\">アクセス</th></tr>\n</thead>\n"
      "<tbody>\n";
  for (const SiteEntry& e : entries) {
    const std::string number = numberText(e.entry);
    // The row's id and the link to it in the first cell give each entry an address of its own,
    // such as #e12 on its board's page.
    out += "<tr id=\"e" + number +
           "\"><th scope=\"row\" class=\"n\" data-v=\"" + number +
           "\"><a href=\"#e" + number + "\">" + number + "</a></th>";
    appendCell(out, e.description);
    out += "<td><ul class=\"files\">";
    for (const SiteFile& f : e.files) {
      out += "<li><span class=\"name\">";
      appendHtmlEscaped(out, f.name);
      out += "</span> <span class=\"size\">";
      appendGrouped(out, f.size);
      out += "</span> <span class=\"date\">";
      appendHtmlEscaped(out, f.date);
      out += "</span></li>";
    }
    out += "</ul></td>";
    appendCell(out, e.uploader);
    appendDateCell(out, e.date);
    appendNumberCell(out, e.size);
    appendNumberCell(out, e.accesses);
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n</div>\n";
  endPage(out);
}

// The search index's record of an entry: its board's place in the boards'
// list, the entry, what a result shows (file names, date, size, title), and
// the folded fields it is found in.
void appendSearchRecord(std::string& out, std::size_t board,
                        const SiteEntry& e) {
  // The record is a plain array whose fields are known by their place alone, so their order is
  // part of the format.
  out += '[';
  // The place in the `boards` list of search-index.js, which is written in the order of boards_.
  appendNumber(out, static_cast<std::int64_t>(board));
  out += ',';
  appendNumber(out, e.entry);
  out += ',';
  std::string names;
  for (const SiteFile& f : e.files) {
    if (!names.empty()) names += ',';
    names += f.name;
  }
  appendJsString(out, names);
  out += ',';
  appendJsString(out, e.date);
  out += ',';
  std::string size;
  appendGrouped(size, e.size);
  appendJsString(out, size);
  out += ',';
  appendJsString(out, e.description);
  out += ',';
  // Both folded fields in one text, a line end between them: no field
  // holds one, so a query without one never matches across them.
  appendJsString(out, e.foldedDescription + '\n' + e.foldedFiles);
  out += "],\n";
}

// Counts from 0; the number in the name is the one the chunk passes to MEBRA_CHUNK.
std::string chunkName(std::size_t chunk) {
  return "search-" + numberText(static_cast<std::int64_t>(chunk)) + ".js";
}

// Reads the database and writes the site, one board at a time.
class SiteBuilder {
 public:
  SiteBuilder(SqliteDatabase& db, SiteWriter& writer)
      : db_(db), writer_(writer) {}

  SiteOutcome build() {
    if (!readBoards()) return SiteOutcome::kCannotRead;
    groupSigs();
    SqliteStatement entries = db_.statement(kEntries);
    SqliteStatement files = db_.statement(kFiles);
    // Both streams are put on their first row here. readEntries expects a row to be waiting and
    // leaves each stream at the first row beyond its board.
    entryStep_ = entries.step();
    fileStep_ = files.step();
    for (SigSummary& sig : sigs_) {
      // Comes before the board pages, which link to the tree's anchors; the same tree is then used
      // for the SIG's page.
      buildTree(sig);
      for (std::size_t b = sig.firstBoard; b < sig.endBoard; ++b) {
        // Asked between boards, so a break never leaves a half-written page, and the pages already
        // written stay.
        if (breakRequested()) return SiteOutcome::kInterrupted;
        if (!readEntries(entries, files, boards_[b]))
          return SiteOutcome::kCannotRead;
        // Must come before the page is built, as the page states the board's totals.
        noteBoard(sig, boards_[b]);
        page_.clear();
        appendBoardPage(page_, boards_[b], sig, entries_);
        if (!writer_.writeFile(boardPage(boards_[b].id), page_))
          return SiteOutcome::kCannotWrite;
        for (const SiteEntry& e : entries_) {
          // `b` is written into the record, so boards_ must keep its order from here until the
          // index is written.
          if (!addToSearch(b, e)) return SiteOutcome::kCannotWrite;
        }
      }
      // The SIG's page follows its boards because it lists the counts and latest dates noteBoard
      // has just gathered.
      page_.clear();
      appendSigPage(sig);
      if (!writer_.writeFile(sigPage(sig.pageId), page_))
        return SiteOutcome::kCannotWrite;
    }
    // A waiting row is no failure: rows sorted after the last board are left unread. With no
    // boards at all, readEntries never runs and a failed first step is noticed here.
    const auto failed = [](DbResult r) {
      return r != DbResult::kRow && r != DbResult::kDone;
    };
    if (failed(entryStep_) || failed(fileStep_))
      return SiteOutcome::kCannotRead;
    entries.reset();
    files.reset();
    // Writes the records still waiting, and has to precede the index, which states the number of
    // chunks.
    if (!flushChunk(true)) return SiteOutcome::kCannotWrite;
    if (!writeSearchIndex() || !writeSearchPage())
      return SiteOutcome::kCannotWrite;
    if (!writer_.writeFile("style.css", kSiteStyle) ||
        !writer_.writeFile("site.js", kSiteScript)) {
      return SiteOutcome::kCannotWrite;
    }
    // index.html is written last: the totals are complete by now, and the pages it links to are in
    // place.
    page_.clear();
    if (!appendIndexPage()) return SiteOutcome::kCannotRead;
    if (!writer_.writeFile("index.html", page_))
      return SiteOutcome::kCannotWrite;
    return SiteOutcome::kOk;
  }

 private:
  bool readBoards() {
    SqliteStatement s = db_.statement(kBoards);
    DbResult r;
    while ((r = s.step()) == DbResult::kRow) {
      SiteBoard board;
      board.id = s.columnInt(0);
      board.key.sig = s.columnText(1);
      board.key.boardNumber = s.columnInt(2);
      board.key.subPath = s.columnText(3);
      board.title = s.columnText(4);
      board.path = s.columnText(5);
      board.foldedPath = s.columnText(6);
      board.items = splitPath(board.path);
      // Keeps `items` from being empty, which the board page and the tree need. Such a board
      // stands at the top of the tree under its title, or without one under its number and sub
      // path, as in "12 A".
      if (board.items.empty()) {
        board.items.push_back(!board.title.empty()
                                  ? board.title
                                  : numberText(board.key.boardNumber) + " " +
                                        board.key.subPath);
      }
      boards_.push_back(std::move(board));
    }
    s.reset();
    // The loop also ends on an error; a partial list must not pass for the whole.
    return r == DbResult::kDone;
  }

  void groupSigs() {
    for (std::size_t b = 0; b < boards_.size(); ++b) {
      // Comparing with the last SIG is enough, because the boards are sorted by SIG and those of
      // one SIG are neighbours.
      if (sigs_.empty() || sigs_.back().name != boards_[b].key.sig) {
        SigSummary sig;
        sig.name = boards_[b].key.sig;
        sig.pageId = boards_[b].id;
        sig.firstBoard = b;
        sigs_.push_back(std::move(sig));
      }
      SigSummary& sig = sigs_.back();
      // Taking the smallest id keeps the page name independent of which board sorts first.
      sig.pageId = std::min(sig.pageId, boards_[b].id);
      sig.endBoard = b + 1;
    }
  }

  // The SIG's menus as a tree, each board under the menus of its path, the
  // anchors numbered in the order the page shows them.
  void buildTree(const SigSummary& sig) {
    root_ = std::make_unique<MenuNode>();
    // The first walk makes the nodes and the second, after the numbering, collects their ids. One
    // walk would not do, because a later board can add a menu ahead of nodes already made.
    for (std::size_t b = sig.firstBoard; b < sig.endBoard; ++b) {
      MenuNode* node = root_.get();
      for (const std::string& item : boards_[b].items) {
        MenuNode* next = nullptr;
        for (const auto& child : node->children) {
          if (child->label == item) next = child.get();
        }
        // Boards with a common start share its nodes: "A > B" and "A > C" make one A with two
        // children, in the order they are first met.
        if (next == nullptr) {
          node->children.push_back(std::make_unique<MenuNode>());
          next = node->children.back().get();
          next->label = item;
        }
        node = next;
      }
      // Boards with the same path end at one node, and a node that holds a board can also have
      // menus under it.
      node->boards.push_back(b);
    }
    int nextId = 0;
    numberNodes(*root_, nextId);
    for (std::size_t b = sig.firstBoard; b < sig.endBoard; ++b) {
      MenuNode* node = root_.get();
      boards_[b].nodes.clear();
      for (const std::string& item : boards_[b].items) {
        for (const auto& child : node->children) {
          if (child->label == item) {
            node = child.get();
            break;
          }
        }
        // The path was put into the tree above, so the search has found a child at each step.
        boards_[b].nodes.push_back(node->id);
      }
    }
  }

  // A node is numbered before its children, the order appendMenus prints: A, A > B, A > C and D
  // get 1, 2, 3 and 4.
  static void numberNodes(MenuNode& node, int& nextId) {
    for (const auto& child : node.children) {
      child->id = ++nextId;
      numberNodes(*child, nextId);
    }
  }

  // Serves both streams, so the entry and file queries must keep SIG, board number and sub path as
  // their first three columns. The texts are copied because SQLite keeps a column's text just
  // until the next step.
  static Key keyOf(const SqliteStatement& s) {
    return Key{std::string(s.columnText(0)), s.columnInt(1),
               std::string(s.columnText(2))};
  }

  // The board's entries with their files, from the two passes that stand
  // at or before it; rows of no board are passed over.
  bool readEntries(SqliteStatement& entries, SqliteStatement& files,
                   const SiteBoard& board) {
    entries_.clear();
    while (entryStep_ == DbResult::kRow) {
      const Key key = keyOf(entries);
      const int c = compareKeys(key, board.key);
      // The row belongs to a later board, so it is left standing for a later call. A smaller key
      // has no board in the list and is stepped over.
      if (c > 0) break;
      if (c == 0) {
        SiteEntry e;
        e.entry = entries.columnInt(3);
        e.description = entries.columnText(4);
        e.uploader = entries.columnText(5);
        e.date = entries.columnText(6);
        e.size = entries.columnText(7);
        e.accesses = entries.columnText(8);
        e.foldedDescription = entries.columnText(9);
        e.foldedFiles = entries.columnText(10);
        entries_.push_back(std::move(e));
      }
      entryStep_ = entries.step();
    }
    // Running out of rows is fine, and the boards still to come simply have no entries.
    if (entryStep_ != DbResult::kRow && entryStep_ != DbResult::kDone)
      return false;
    // The place in entries_ moves forward only, as the file rows come in entry order too. With
    // entries 3, 5 and 9 and files of 3, 3 and 9, it stays at 0 for two files and then goes to 2.
    std::size_t at = 0;
    while (fileStep_ == DbResult::kRow) {
      const Key key = keyOf(files);
      const int c = compareKeys(key, board.key);
      if (c > 0) break;
      if (c == 0) {
        const std::int64_t entry = files.columnInt(3);
        while (at < entries_.size() && entries_[at].entry < entry) ++at;
        // A file whose entry is not among those read is passed over.
        if (at < entries_.size() && entries_[at].entry == entry) {
          entries_[at].files.push_back(
              SiteFile{std::string(files.columnText(4)),
                       std::string(files.columnText(5)),
                       std::string(files.columnText(6))});
        }
      }
      fileStep_ = files.step();
    }
    return fileStep_ == DbResult::kRow || fileStep_ == DbResult::kDone;
  }

  void noteBoard(SigSummary& sig, SiteBoard& board) {
    for (const SiteEntry& e : entries_) {
      // Adds to counters, so it may run once for each board, while entries_ still holds that
      // board's rows.
      ++board.entries;
      board.files += static_cast<std::int64_t>(e.files.size());
      // An entry with an unreadable size is counted but adds nothing to the total.
      if (isDigits(e.size)) board.size += digitsValue(e.size);
      // Entries without an ISO date are in no year, so a chart's bars can add up to less than the
      // number of entries.
      if (isIsoDate(e.date)) {
        // An empty latestDate sorts before any date, so the first one is taken.
        if (e.date > board.latestDate) board.latestDate = e.date;
        const int year = static_cast<int>(digitsValue(e.date.substr(0, 4)));
        ++sig.perYear.years[year];
        ++totals_.perYear.years[year];
        noteDate(e.date, sig.firstDate, sig.lastDate);
        noteDate(e.date, totals_.firstDate, totals_.lastDate);
      }
    }
    sig.entries += board.entries;
    sig.files += board.files;
    sig.size += board.size;
    ++totals_.boards;
    totals_.entries += board.entries;
    totals_.files += board.files;
    totals_.size += board.size;
  }

  void appendSigPage(const SigSummary& sig) {
    beginPage(page_, sig.name, false);
    page_ +=
        "<nav class=\"crumbs\" aria-label=\"現在地\">\n<ol>\n"
        "<li><a href=\"index.html\">カタログ</a></li>\n"
        "<li aria-current=\"page\">";
    appendHtmlEscaped(page_, sig.name);
    page_ += "</li>\n</ol>\n</nav>\n<h1>";
    appendHtmlEscaped(page_, sig.name);
    page_ += "</h1>\n<p class=\"facts\">";
    appendGrouped(page_,
                  static_cast<std::int64_t>(sig.endBoard - sig.firstBoard));
    page_ += " ボード · ";
    appendGrouped(page_, sig.entries);
    page_ += " 件 · ";
    appendGrouped(page_, sig.files);
    page_ += " ファイル · ";
    appendGrouped(page_, sig.size);
    page_ += " バイト</p>\n<ul class=\"tree\">\n";
    // root_ must still hold this SIG's tree; the next buildTree replaces it.
    appendMenus(*root_);
    page_ += "</ul>\n";
    endPage(page_);
  }

  void appendMenus(const MenuNode& node) {
    for (const auto& child : node.children) {
      // The id is the target of the menu links in the board pages' breadcrumbs.
      page_ += "<li id=\"m" + numberText(child->id) + "\">";
      // A step that is no board itself has no page to link to and is shown as plain text.
      if (child->boards.empty()) {
        page_ += "<span class=\"menu\">";
        appendHtmlEscaped(page_, child->label);
        page_ += "</span>";
      }
      // Boards that share a path appear side by side, with the same label but links and numbers of
      // their own.
      for (const std::size_t b : child->boards) {
        const SiteBoard& board = boards_[b];
        page_ += "<a href=\"" + boardPage(board.id) + "\">";
        appendHtmlEscaped(page_, child->label);
        page_ += "</a> <span class=\"stats\">";
        appendGrouped(page_, board.entries);
        page_ += " 件 · ";
        appendGrouped(page_, board.files);
        page_ += " ファイル · ";
        appendGrouped(page_, board.size);
        page_ += " バイト";
        // Needs no escaping, since noteBoard stores nothing here but dates of the ISO shape.
        if (!board.latestDate.empty()) page_ += " · 最新 " + board.latestDate;
        page_ += "</span>";
      }
      // The inner list goes inside this item, before its closing tag, so the nesting of the page
      // follows the tree.
      if (!child->children.empty()) {
        page_ += "\n<ul>\n";
        appendMenus(*child);
        page_ += "</ul>\n";
      }
      page_ += "</li>\n";
    }
  }

  bool addToSearch(std::size_t board, const SiteEntry& e) {
    appendSearchRecord(chunk_, board, e);
    ++chunkEntries_;
    // The smaller size applies until a chunk has been written.
    const std::size_t most = chunks_ == 0 ? kFirstChunkEntries : kChunkEntries;
    // The flush runs only when the chunk is full, so false means that writing failed.
    return chunkEntries_ < most || flushChunk(false);
  }

  bool flushChunk(bool last) {
    // Without records there is nothing to write, except at the end of a site with no entries,
    // where an empty chunk 0 is made. With 9000 entries the second chunk fills exactly and the
    // last call writes nothing.
    if (chunkEntries_ == 0 && (!last || chunks_ > 0)) return true;
    // The chunk is a script that hands its number and its records to the function MEBRA_CHUNK when
    // it is loaded.
    std::string file = "MEBRA_CHUNK(" +
                       numberText(static_cast<std::int64_t>(chunks_)) + ",[\n";
    file += chunk_;
    file += "]);\n";
    if (!writer_.writeFile(chunkName(chunks_), file)) return false;
    // Counter and buffer change after a successful write, so chunks_ is both the number of files
    // written and the next file's number.
    ++chunks_;
    chunk_.clear();
    chunkEntries_ = 0;
    return true;
  }

  bool writeSearchIndex() {
    std::string file = "var MEBRA_INDEX = {\nchunks: ";
    appendNumber(file, static_cast<std::int64_t>(chunks_));
    file += ",\nentries: ";
    appendNumber(file, totals_.entries);
    file +=
        ",\n// page, SIG, board number, sub path, menu path, folded "
        "path\nboards: [\n";
    // The order is that of boards_, as the search records refer to boards by their place here.
    for (const SiteBoard& board : boards_) {
      file += '[';
      appendJsString(file, boardPage(board.id));
      file += ',';
      appendJsString(file, board.key.sig);
      file += ',';
      appendNumber(file, board.key.boardNumber);
      file += ',';
      appendJsString(file, board.key.subPath);
      file += ',';
      appendJsString(file, board.path);
      file += ',';
      appendJsString(file, board.foldedPath);
      file += "],\n";
    }
    file += "],\nfold: ";
    // Gives the script the folds of single characters, so that it can fold a query as
    // foldForSearch does.
    appendSearchFoldTable(file);
    file += "\n};\n";
    return writer_.writeFile("search-index.js", file);
  }

  bool writeSearchPage() {
    page_.clear();
    // The flag loads the index script and leaves out the header's form, as this page has a larger
    // one.
    beginPage(page_, "検索", true);
    page_ +=
        "<h1>検索</h1>\n<form class=\"find big\" action=\"search.html\" "
        "method=\"get\" role=\"search\">\n"
        "<label for=\"q\">タイトル・ファイル名・ボードの中の文字</label>\n"
        "<input id=\"q\" name=\"q\" type=\"search\" autocomplete=\"off\">\n"
        "<button type=\"submit\">検索</button>\n</form>\n"
        "<p id=\"search-count\" role=\"status\" aria-live=\"polite\"></p>\n"
        "<ol id=\"search-results\" class=\"results\"></ol>\n"
        "<noscript><p>検索には JavaScript が要ります。</p></noscript>\n";
    endPage(page_);
    return writer_.writeFile("search.html", page_);
  }

  bool appendIndexPage() {
    beginPage(page_, "カタログ", false);
    page_ += "<h1>カタログ</h1>\n<dl class=\"summary\">\n<div><dt>SIG</dt><dd>";
    appendGrouped(page_, static_cast<std::int64_t>(sigs_.size()));
    page_ += "</dd></div>\n<div><dt>ボード</dt><dd>";
    appendGrouped(page_, totals_.boards);
    page_ += "</dd></div>\n<div><dt>登録</dt><dd>";
    appendGrouped(page_, totals_.entries);
    page_ += "</dd></div>\n<div><dt>ファイル</dt><dd>";
    appendGrouped(page_, totals_.files);
    page_ += "</dd></div>\n<div><dt>合計サイズ</dt><dd>";
    appendGrouped(page_, totals_.size);
    page_ += " バイト</dd></div>\n<div><dt>日付</dt><dd>";
    if (!totals_.firstDate.empty()) {
      page_ += totals_.firstDate + " ～ " + totals_.lastDate;
    }
    page_ += "</dd></div>\n";
    // The logs table comes last on the page, but reading it also yields the last update shown in
    // the summary, so it is built aside first.
    std::string logs;
    std::string lastWritten;
    if (!appendLogs(logs, lastWritten)) return false;
    page_ += "<div><dt>最終更新</dt><dd>";
    appendHtmlEscaped(page_, lastWritten);
    page_ += "</dd></div>\n</dl>\n";
    // This range stays empty if no entry is dated; the large chart is then left out and the SIGs'
    // cells stay blank.
    int fromYear = 0, toYear = -1;
    if (!totals_.perYear.years.empty()) {
      fromYear = totals_.perYear.years.begin()->first;
      toYear = totals_.perYear.years.rbegin()->first;
    }
    if (fromYear <= toYear) {
      page_ += "<h2>年ごとの登録</h2>\n<figure class=\"wide\">\n";
      appendYearChart(page_, totals_.perYear, fromYear, toYear, false);
      page_ += "</figure>\n";
    }
    page_ +=
        "<h2>SIG</h2>\n<div class=\"wide\">\n<table class=\"sigs sortable\">\n"
        "<thead>\n<tr><th scope=\"col\" data-sort=\"text\">SIG</th>"
        "<th scope=\"col\" data-sort=\"num\">ボード</th>"
        "<th scope=\"col\" data-sort=\"num\">登録</th>"
        "<th scope=\"col\" data-sort=\"num\">ファイル</th>"
        "<th scope=\"col\" data-sort=\"num\">合計サイズ</th>"
        "<th scope=\"col\" data-sort=\"date\">最初</th>"
        "<th scope=\"col\" data-sort=\"date\">最後</th>"
        "<th scope=\"col\">年ごと</th></tr>\n</thead>\n<tbody>\n";
    for (const SigSummary& sig : sigs_) {
      page_ += "<tr><th scope=\"row\"><a href=\"" + sigPage(sig.pageId) + "\">";
      appendHtmlEscaped(page_, sig.name);
      page_ += "</a></th>";
      appendNumberCell(
          page_,
          numberText(static_cast<std::int64_t>(sig.endBoard - sig.firstBoard)));
      appendNumberCell(page_, numberText(sig.entries));
      appendNumberCell(page_, numberText(sig.files));
      appendNumberCell(page_, numberText(sig.size));
      appendDateCell(page_, sig.firstDate);
      appendDateCell(page_, sig.lastDate);
      page_ += "<td>";
      // The SIGs share the whole site's range of years, so the same year stands at the same place
      // in each row.
      appendYearChart(page_, sig.perYear, fromYear, toYear, true);
      page_ += "</td></tr>\n";
    }
    page_ += "</tbody>\n</table>\n</div>\n<h2>読み込んだログ</h2>\n" + logs;
    endPage(page_);
    return true;
  }

  bool appendLogs(std::string& out, std::string& lastWritten) {
    out +=
        "<div class=\"wide\">\n<table class=\"logs\">\n<thead>\n<tr>"
        "<th scope=\"col\">ログ</th><th scope=\"col\">文字コード</th>"
        "<th scope=\"col\">最初に読んだ日時</th>"
        "<th scope=\"col\">最後に読んだ日時</th><th scope=\"col\">一覧</th>"
        "<th scope=\"col\">追加</th><th scope=\"col\">更新</th></tr>\n"
        "</thead>\n<tbody>\n";
    SqliteStatement s = db_.statement(kLogs);
    DbResult r;
    while ((r = s.step()) == DbResult::kRow) {
      out += "<tr>";
      appendCell(out, s.columnText(0));
      appendCell(out, s.columnText(1));
      appendCell(out, s.columnText(2));
      appendCell(out, s.columnText(3));
      for (int k = 4; k <= 6; ++k) appendNumberCell(out, s.columnText(k));
      out += "</tr>\n";
      // Keeps the greatest last_read as text, which is the newest if the times are written year
      // first.
      if (s.columnText(3) > lastWritten) lastWritten = s.columnText(3);
    }
    s.reset();
    out += "</tbody>\n</table>\n</div>\n";
    return r == DbResult::kDone;
  }

  SqliteDatabase& db_;
  SiteWriter& writer_;
  std::vector<SiteBoard> boards_;
  std::vector<SigSummary> sigs_;
  // The tree of the SIG being written; buildTree replaces it for the next one.
  std::unique_ptr<MenuNode> root_;
  // The current board's entries alone; readEntries clears and refills it.
  std::vector<SiteEntry> entries_;
  // The result of the latest step of each stream, kept between boards: kRow means a row is waiting
  // that has not been used.
  DbResult entryStep_ = DbResult::kDone;
  DbResult fileStep_ = DbResult::kDone;
  Totals totals_;
  // The page being built. The append functions add to it, so it is cleared before a new page
  // begins.
  std::string page_;
  // Records not yet written, which can come from several boards, since a chunk does not end with a
  // board.
  std::string chunk_;
  std::size_t chunkEntries_ = 0;
  std::size_t chunks_ = 0;
};

void appendUtf8(std::string& out, char32_t code) {
  // Four bytes are the most that UTF-8 needs for one character.
  char bytes[4];
  out.append(bytes, encodeUtf8(code, bytes));
}

std::string foldOf(std::string_view sjis) {
  // The buffer is sized for short input; the callers pass one character with at most one sound
  // mark after it.
  char folded[kFoldGrowth * 8];
  return std::string(folded, foldForSearch(sjis, folded));
}

}  // namespace

void appendHtmlEscaped(std::string& out, std::string_view text) {
  // Both kinds of quotes are replaced too, so the result also fits inside an attribute. Going byte
  // by byte is sound in UTF-8, where the bytes of longer characters are all 0x80 or above. Text
  // that is already escaped would be escaped twice.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

void appendSearchFoldTable(std::string& out) {
  // Every character of the Basic Multilingual Plane is taken to code page
  // 932 as the search takes its text, and folded by the program's own fold.
  std::string ranges, map, pairs;
  constexpr char kMarks[] = {'\xDE', '\xDF'};  // ﾞ ﾟ
  // The same marks in UTF-8, for the keys of `pairs`, while the folding itself takes them as code
  // page 932 bytes.
  std::string marks[2];
  for (int m = 0; m < 2; ++m) {
    char utf8[8];
    bool lossy = false;
    marks[m].assign(utf8,
                    sjisToUtf8(std::string_view(&kMarks[m], 1), utf8, &lossy));
  }
  long rangeStart = -1;
  // The last round, 0x10000, is no candidate; it is there to close a range that reaches 0xFFFF.
  for (unsigned code = 1; code <= 0x10000; ++code) {
    bool held = false;
    std::string character, sjis;
    // Surrogates are halves of UTF-16 pairs and not characters, so they have no UTF-8 form.
    if (code < 0x10000 && (code < 0xD800 || code > 0xDFFF)) {
      appendUtf8(character, code);
      char bytes[8];
      bool unmapped = false;
      const std::size_t n =
          utf8ToSjis(character, bytes, sizeof bytes, &unmapped);
      // A character counts as held if it converts without being reported as unmapped and gives at
      // least one byte.
      held = !unmapped && n > 0;
      sjis.assign(bytes, n);
    }
    if (held && rangeStart < 0) rangeStart = static_cast<long>(code);
    if (!held && rangeStart >= 0) {
      if (!ranges.empty()) ranges += ',';
      // Ranges are a flat list of first and last codes, both included: 0x20 to 0x22 and a lone
      // 0x41 give 32,34,65,65.
      ranges += numberText(rangeStart) + ',' + numberText(code - 1);
      rangeStart = -1;
    }
    if (!held) continue;
    const std::string folded = foldOf(sjis);
    // Only characters that the fold changes are listed; one that is in a range but not in the map
    // stands for itself.
    if (folded != character) {
      appendJsString(map, character);
      map += ':';
      appendJsString(map, folded);
      map += ",\n";
    }
    for (int m = 0; m < 2; ++m) {
      const std::string together = foldOf(sjis + kMarks[m]);
      // A pair is listed when folding the character and the mark together gives something other
      // than their separate folds joined, which the map alone could not express.
      if (together != folded + foldOf(std::string_view(&kMarks[m], 1))) {
        appendJsString(pairs, character + marks[m]);
        pairs += ':';
        appendJsString(pairs, together);
        pairs += ",\n";
      }
    }
  }
  out += "{\nranges: [" + ranges + "],\nmap: {\n" + map + "},\npairs: {\n" +
         pairs + "}\n}";
}

SiteOutcome writeCatalogueSite(const std::string& databaseHostPath,
                               std::string_view siteDir, FileSystem& files,
                               SiteSummary* summary) {
  *summary = SiteSummary{};
  // The summary is cleared before anything can fail, so on an early return it reads as nothing
  // written.
  if (!files.makeDirectory(DosName{siteDir, "", ""})) {
    return SiteOutcome::kCannotMakeDirectory;
  }
  SqliteDatabase db;
  if (db.open(databaseHostPath, 3000, true) != DbResult::kOk) {
    return SiteOutcome::kCannotRead;
  }
  const struct {
    Slot slot;
    const char* sql;
  } kStatements[] = {{kBoards, kBoardsSql},
                     {kEntries, kEntriesSql},
                     {kFiles, kFilesSql},
                     {kLogs, kLogsSql}};
  // A statement that cannot be prepared ends the run before any page is written.
  for (const auto& s : kStatements) {
    if (db.prepare(s.slot, s.sql, nullptr) != DbResult::kOk)
      return SiteOutcome::kCannotRead;
  }
  // One read transaction: the pages show one state of the database.
  if (db.execute("BEGIN") != DbResult::kOk) return SiteOutcome::kCannotRead;
  // SQLite's plain BEGIN takes its view of the database at the first read, here in readBoards, and
  // keeps it until the COMMIT.
  SiteWriter writer(siteDir, files, *summary);
  SiteBuilder builder(db, writer);
  // The outcome is held until the transaction has ended, so it is closed after a failure or a
  // break as well.
  const SiteOutcome outcome = builder.build();
  (void)db.execute("COMMIT");
  return outcome;
}

}  // namespace mebra
