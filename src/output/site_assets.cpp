/*
 * Holds the style sheet and the script of the HTML pages as two raw string constants. The two are
 * tied by names: the script sets aria-sort on a clicked header and the style draws the arrow from
 * it. Once the page is parsed, the script makes each table.sortable sortable and, where both the
 * index and a search-results element exist, starts the search. That runs the query from the
 * address first, then loads the chunk files one after another; each calls MEBRA_CHUNK, which keeps
 * its records and adds the matches to the list. Typing searches again over the chunks held so far.
 */
#include "output/site_assets.h"

namespace mebra {

// The raw string ends at the first )css" so the style must not contain that sequence; backslashes
// such as \203A reach the browser untouched, as CSS escapes. Colours are custom properties on
// :root, and the dark block sets the same names again. It has to stay after the light block, since
// both selectors weigh the same and the later one wins; a colour added only to the light block
// keeps its light value in dark mode. The 40rem block stands last for the same reason: moved above
// the plain rules for main, th and td, its smaller padding would be overridden.
const std::string_view kSiteStyle = R"css(:root {
  color-scheme: light dark;
  --fg: #1d1f23;
  --bg: #ffffff;
  --muted: #5b6270;
  --line: #d7dbe2;
  --head: #f1f3f6;
  --link: #0b57c2;
  --bar: #2f7ad8;
  --mark: #fff3b0;
}
@media (prefers-color-scheme: dark) {
  :root {
    --fg: #e6e8ec;
    --bg: #15171b;
    --muted: #a2a9b6;
    --line: #353a44;
    --head: #20242b;
    --link: #8ab8ff;
    --bar: #5d9cf0;
    --mark: #4a4120;
  }
}
* { box-sizing: border-box; }
body {
  margin: 0;
  font-family: system-ui, sans-serif;
  line-height: 1.5;
  color: var(--fg);
  background: var(--bg);
}
a { color: var(--link); }
header {
  display: flex;
  flex-wrap: wrap;
  gap: 0.5rem 1rem;
  align-items: center;
  justify-content: space-between;
  padding: 0.5rem 1rem;
  border-bottom: 1px solid var(--line);
  background: var(--head);
}
.home { font-weight: bold; text-decoration: none; }
main { padding: 0 1rem 2rem; max-width: 80rem; margin: 0 auto; }
.find { display: flex; gap: 0.4rem; align-items: center; flex-wrap: wrap; }
.find input { font: inherit; padding: 0.2rem 0.4rem; min-width: 12rem; }
.find.big input { flex: 1 1 16rem; font-size: 1.15rem; }
.find button, th button {
  font: inherit;
  color: inherit;
}
:focus-visible { outline: 2px solid var(--link); outline-offset: 2px; }
.crumbs ol { list-style: none; padding: 0; margin: 1rem 0 0; display: flex; flex-wrap: wrap; }
.crumbs li + li::before { content: "\203A"; padding: 0 0.5rem; color: var(--muted); }
.facts, .stats { color: var(--muted); }
.summary { display: flex; flex-wrap: wrap; gap: 0.5rem 2rem; }
.summary dt { color: var(--muted); font-size: 0.9rem; }
.summary dd { margin: 0; font-size: 1.25rem; }
.wide { overflow-x: auto; }
table { border-collapse: collapse; margin: 0.5rem 0; }
caption { text-align: left; color: var(--muted); }
th, td { border-bottom: 1px solid var(--line); padding: 0.25rem 0.5rem; text-align: left; vertical-align: top; }
thead th { background: var(--head); white-space: nowrap; }
th button { background: none; border: 0; padding: 0; cursor: pointer; font-weight: bold; }
th[aria-sort="ascending"] button::after { content: " \25B2"; }
th[aria-sort="descending"] button::after { content: " \25BC"; }
.n { text-align: right; font-variant-numeric: tabular-nums; }
td[data-v] { white-space: nowrap; }
tr:target { background: var(--mark); }
ul.files { list-style: none; margin: 0; padding: 0; }
.files li { white-space: nowrap; }
.entries td:nth-child(2) { min-width: 12em; }
.files .size, .files .date { color: var(--muted); font-size: 0.9em; }
.tree, .tree ul { list-style: none; padding-left: 1.2rem; }
.tree { padding-left: 0; }
.tree li { margin: 0.2rem 0; }
.tree li:target > .menu, .tree li:target > a { background: var(--mark); }
.menu { font-weight: bold; }
svg text { fill: var(--fg); font-size: 11px; }
svg .label { font-size: 12px; fill: var(--muted); }
svg .axis { stroke: var(--fg); }
svg .grid { stroke: var(--line); }
svg rect { fill: var(--bar); }
.chart { max-width: 100%; height: auto; }
.results { padding-left: 1.5rem; }
.results li { margin: 0.4rem 0; }
.results .more { display: block; color: var(--muted); font-size: 0.9em; }
@media (max-width: 40rem) {
  main { padding: 0 0.5rem 1rem; }
  th, td { padding: 0.2rem 0.3rem; }
}
)css";

// MEBRA_INDEX is read once, as the script runs, so it must be set before. Folding tries a pair of
// characters before a single one; a character outside the fold's ranges makes the query null,
// which matches nothing. A board whose path holds the query brings in all its entries. Each chunk
// loads only after the previous one's onload, so results keep chunk order, and a failed load ends
// the chain with the state still "loading". With 450 matches the list shows 200, then 400, then
// 450, when the button goes. Sort ties keep their current order in both directions; an empty
// number sorts as -Infinity, first when ascending.
const std::string_view kSiteScript = R"js((function () {
  "use strict";

  // ---- Tables sorted by a header's button; without the script they stand
  // in the order the page was written in.
  function sortKey(cell, kind) {
    var v = cell.getAttribute("data-v");
    if (v === null) v = cell.textContent;
    if (kind === "num") return v === "" ? -Infinity : Number(v);
    return v;
  }

  function makeSortable(table) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads, function (th, column) {
      var kind = th.getAttribute("data-sort");
      if (!kind) return;
      var button = document.createElement("button");
      button.type = "button";
      while (th.firstChild) button.appendChild(th.firstChild);
      th.appendChild(button);
      button.addEventListener("click", function () {
        var ascending = th.getAttribute("aria-sort") !== "ascending";
        Array.prototype.forEach.call(heads, function (h) {
          h.removeAttribute("aria-sort");
        });
        th.setAttribute("aria-sort", ascending ? "ascending" : "descending");
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        var keyed = rows.map(function (row, k) {
          return { row: row, key: sortKey(row.cells[column], kind), at: k };
        });
        keyed.sort(function (a, b) {
          var c;
          if (kind === "text") c = String(a.key).localeCompare(String(b.key), "ja");
          else c = a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
          return (ascending ? c : -c) || a.at - b.at;
        });
        keyed.forEach(function (k) { body.appendChild(k.row); });
      });
    });
  }

  // ---- The search: the program's fold of the query, then the folded
  // fields of every entry (its title, its file names, its board's path).
  var index = window.MEBRA_INDEX;

  function held(code) {
    var r = index.fold.ranges, lo = 0, hi = r.length / 2 - 1;
    while (lo <= hi) {
      var mid = (lo + hi) >> 1;
      if (code < r[2 * mid]) hi = mid - 1;
      else if (code > r[2 * mid + 1]) lo = mid + 1;
      else return true;
    }
    return false;
  }

  // The folded query, or null for one that no log can hold (or none).
  function foldQuery(text) {
    var chars = Array.from(text), out = "", fold = index.fold;
    if (chars.length === 0) return null;
    for (var k = 0; k < chars.length; ++k) {
      var c = chars[k];
      if (!held(c.codePointAt(0))) return null;
      if (k + 1 < chars.length && held(chars[k + 1].codePointAt(0))) {
        var pair = fold.pairs[c + chars[k + 1]];
        if (pair !== undefined) {
          out += pair;
          ++k;
          continue;
        }
      }
      var m = fold.map[c];
      out += m === undefined ? c : m;
    }
    return out;
  }

  // For the tests, which compare it with the program's fold.
  window.MEBRA_FOLD = foldQuery;

  var kShown = 200;  // results shown at a time
  var chunks = [];
  var loadedAll = false;
  var query = null;  // the folded query; null for none or one that finds nothing
  var typed = "";
  var found = [];
  var shown = 0;

  // Which boards' paths hold the query, found once per query.
  var boardHolds = [];

  function matches(record, q) {
    return boardHolds[record[0]] || record[6].indexOf(q) >= 0;
  }

  function span(className, text) {
    var s = document.createElement("span");
    s.className = className;
    s.textContent = text;
    return s;
  }

  function resultItem(record) {
    var board = index.boards[record[0]];
    var li = document.createElement("li");
    li.setAttribute("data-entry",
      board[1] + "|" + board[2] + "|" + board[3] + "|" + record[1]);
    var a = document.createElement("a");
    a.href = board[0] + "#e" + record[1];
    a.textContent = board[1] + " [" + board[4] + "] " + record[1];
    li.appendChild(a);
    li.appendChild(document.createTextNode(" "));
    li.appendChild(span("files", record[2]));
    li.appendChild(document.createTextNode(" "));
    li.appendChild(span("date", record[3]));
    li.appendChild(document.createTextNode(" "));
    li.appendChild(span("size", record[4]));
    if (record[5] !== "") {
      li.appendChild(document.createTextNode(" "));
      li.appendChild(span("title", record[5]));
    }
    return li;
  }

  function showMore(list) {
    var end = Math.min(found.length, shown + kShown);
    var part = document.createDocumentFragment();
    for (; shown < end; ++shown) part.appendChild(resultItem(found[shown]));
    list.appendChild(part);
  }

  function showCount() {
    var count = document.getElementById("search-count");
    var list = document.getElementById("search-results");
    if (typed === "") {
      count.textContent = loadedAll ? "" : "索引を読み込んでいます…";
    } else {
      count.textContent = found.length + " 件" +
        (loadedAll ? "" : "（索引を読み込んでいます…）");
    }
    var more = document.getElementById("search-more");
    if (shown < found.length) {
      if (!more) {
        more = document.createElement("button");
        more.type = "button";
        more.id = "search-more";
        more.textContent = "さらに表示";
        more.addEventListener("click", function () {
          showMore(list);
          showCount();
        });
        list.parentNode.insertBefore(more, list.nextSibling);
      }
    } else if (more) {
      more.parentNode.removeChild(more);
    }
    document.body.setAttribute("data-search-state",
      loadedAll ? "done" : "loading");
  }

  function searchRecords(records) {
    for (var k = 0; k < records.length; ++k) {
      if (matches(records[k], query)) found.push(records[k]);
    }
  }

  function runSearch(text) {
    var started = performance.now();
    var list = document.getElementById("search-results");
    typed = text;
    query = foldQuery(text);
    // The folded fields stand in one text with a line end between them;
    // no field holds one.
    if (query !== null && query.indexOf("\n") >= 0) query = null;
    boardHolds = query === null ? [] : index.boards.map(function (board) {
      return board[5].indexOf(query) >= 0;
    });
    found = [];
    shown = 0;
    list.textContent = "";
    if (query !== null) {
      for (var n = 0; n < chunks.length; ++n) {
        if (chunks[n]) searchRecords(chunks[n]);
      }
      showMore(list);
    }
    showCount();
    window.MEBRA_SEARCH_MS = performance.now() - started;
  }

  window.MEBRA_CHUNK = function (n, records) {
    chunks[n] = records;
    if (query === null) return;
    searchRecords(records);
    if (shown < kShown) showMore(document.getElementById("search-results"));
    showCount();
  };

  function loadChunk(n) {
    if (n >= index.chunks) {
      loadedAll = true;
      showCount();
      return;
    }
    var script = document.createElement("script");
    script.src = "search-" + n + ".js";
    script.onload = function () { loadChunk(n + 1); };
    script.onerror = function () {
      document.getElementById("search-count").textContent =
        "索引 search-" + n + ".js を読めません";
    };
    document.head.appendChild(script);
  }

  function setUpSearch() {
    var input = document.getElementById("q");
    var form = input.form;
    var text = new URLSearchParams(window.location.search).get("q") || "";
    input.value = text;
    function search() {
      runSearch(input.value);
      try {
        var address = input.value === "" ? window.location.pathname
          : "?q=" + encodeURIComponent(input.value);
        window.history.replaceState(null, "", address);
      } catch (e) {
        // Some browsers refuse it for file:// pages; the search still runs.
      }
    }
    input.addEventListener("input", search);
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      search();
    });
    runSearch(text);
    loadChunk(0);
    input.focus();
  }

  document.addEventListener("DOMContentLoaded", function () {
    Array.prototype.forEach.call(document.querySelectorAll("table.sortable"),
      makeSortable);
    if (index && document.getElementById("search-results")) setUpSearch();
  });
})();
)js";

}  // namespace mebra
