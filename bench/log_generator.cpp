/*
 * Builds terminal session logs as Shift-JIS bytes from a seeded configuration. The constructor
 * converts the UTF-8 word tables once and then grows one menu tree per SIG from them. A run
 * repeats whole sessions until the session count or byte target is met; each session jumps into a
 * SIG and hands its tree to a walk that types commands, shows menus and opens file lists. Text
 * passes through one line writer that keeps the counts, and the buffer is either drained to a file
 * as it grows or returned whole. Navigation draws and content draws must stay on their own random
 * streams, or logs that differ in list length would no longer share a walk.
 */
#include "log_generator.h"

#include <iconv.h>

#include <cstring>

namespace mebra::bench {
namespace {

// Converts UTF-8 text to Shift-JIS (code page 932); empty on failure.
std::string toSjis(iconv_t converter, const char* utf8) {
  // A CP932 character takes at most two bytes, so twice the UTF-8 length always has room and a
  // failed conversion points at the text or the converter.
  std::string out(std::strlen(utf8) * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8);
  std::size_t inLeft = std::strlen(utf8);
  char* to = out.data();
  // The call with null buffers puts the converter back in its initial state, as one descriptor
  // serves all the texts.
  std::size_t outLeft = out.size();
  ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (::iconv(converter, &in, &inLeft, &to, &outLeft) ==
      static_cast<std::size_t>(-1)) {
    return {};
  }
  // outLeft is the unused tail, so this keeps just the bytes written; "ツール" is 9 bytes of UTF-8,
  // gets a buffer of 22 and ends as 6.
  out.resize(out.size() - outLeft);
  return out;
}

// Bytes 0xA1 to 0xDF between the two ranges are half-width katakana, which stand alone as single
// bytes.
bool isLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The length of `text` cut to at most `max` bytes at a character boundary.
std::size_t cutLength(const std::string& text, std::size_t max) {
  std::size_t kept = 0;
  while (kept < text.size()) {
    const std::size_t step =
        isLead(static_cast<unsigned char>(text[kept])) ? 2 : 1;
    // With max 5 and two-byte characters the count goes 2, 4 and stops there, since 6 would pass
    // the limit.
    if (kept + step > max) break;
    kept += step;
  }
  return kept;
}

// Full-width, half-width and ASCII pieces are mixed, so titles joined from them have odd and even
// lengths and characters at either alignment. Some, such as 表示 and ソース付き, hold the trail byte
// 0x5C, which equals an ASCII backslash.
const char* const kWords[] = {
    "ユーティリティ",
    "ツール",
    "ゲーム",
    "グラフィック",
    "ＣＧ集",
    "ドキュメント",
    "画像ビューア",
    "ＭＩＤＩデータ",
    "音楽",
    "パズル",
    "シューティング",
    "ＲＰＧ",
    "エディタ",
    "日本語入力",
    "フォント",
    "通信ソフト",
    "ログ整理",
    "圧縮解凍",
    "アーカイバ",
    "ディスク管理",
    "ＣＰＵ速度測定",
    "ＭＳ－ＤＯＳ用",
    "最新版",
    "修正版",
    "★新作★",
    "ＶＥＲ２．０",
    "Ver1.23",
    "サンプル",
    "説明書付き",
    "体験版",
    "ﾃﾞｰﾀ",
    "ﾌｧｲﾙ",
    "ｿﾌﾄ",
    "　",
    "・",
    "（改訂）",
    "for 16bit",
    "68K版",
    "CD-ROM版",
    "の",
    "と",
    "用",
    "版",
    "集",
    "プログラム",
    "ソース付き",
    "アセンブラ",
    "Ｃ言語",
    "ＢＡＳＩＣ",
    "漢字",
    "表示",
    "高速",
    "簡単",
    "便利な",
    "自作",
    "第２弾",
    "完全版",
    "ﾊﾟｯﾁ",
    " ",
};
const char* const kBoardWords[] = {
    "ユーティリティ", "ゲーム",       "グラフィック",
    "サウンド",       "ドキュメント", "プログラミング",
    "通信",           "フリーソフト", "シェアウェア",
    "データ集",       "ＣＧ",         "ＭＩＤＩ",
    "テキスト",       "新着ファイル", "アーカイブ",
    "その他",         "ツール　汎用", "ゲーム　アクション",
    "ＤＴＰ",
};
const char* const kGroupWords[] = {
    "データライブラリ", "ソフトウェアライブラリ", "ＣＧライブラリ",
    "分類別ライブラリ", "機種別ライブラリ",       "過去の登録",
};
const char* const kOtherItems[] = {
    "会議室", "お知らせ", "メンバー一覧", "電子会議", "チャット", "掲示板",
};
// Indexed directly by SIG number, and its size is the default number of SIGs, so adding or moving
// a name changes the default logs.
const char* const kSigNames[] = {
    "TOOLS", "GAMES", "MUSIC",    "CGART",   "PROGRAM", "NEWS01",
    "CDROM", "RETRO", "FREESOFT", "SOUNDBX", "DOCLIB",  "AB",
};

// The endings of the SIG names of an archive, after three letters that
// count the SIGs, so that the first five bytes (those of a board's file
// name) differ from SIG to SIG.
const char* const kSigEndings[] = {"LIB", "NET", "SIG", "CG", "SOFT", "FAN"};

constexpr char kCrLf[] = "\r\n";

}  // namespace

// The state steps by an odd constant and wraps modulo 2^64, so it passes through all 64-bit values
// before it repeats; the shifts and multiplications then scatter neighbouring states.
std::uint64_t LogGenerator::Random::next() {
  // splitmix64: the same numbers on every host.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Takes exactly one draw, even when both ends are equal, which keeps the stream in step.
// between(6, 40) has a span of 35 and adds 0 to 34 to 6. REQUIRES: high >= low; with high one
// below low the span is 0 and the modulo divides by zero, so pick() needs a non-empty vector.
int LogGenerator::Random::between(int low, int high) {
  const auto span = static_cast<std::uint64_t>(high - low + 1);
  return low + static_cast<int>(next() % span);
}

// Seed 1 starts the streams at 3 and 4, seed 2 at 5 and 6, so neighbouring seeds share no starting
// state. If the converter cannot be opened, ok_ stays false and sigs_ stays empty, and a session
// cannot choose a SIG; callers must check ok() before writing a log.
LogGenerator::LogGenerator(const LogConfig& config)
    : config_(config), nav_(config.seed * 2 + 1), text_(config.seed * 2 + 2) {
  iconv_t converter = ::iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return;
  bool converted = true;
  // An empty result from a non-empty source is the sign of a failed conversion; one such text is
  // enough to make ok() false.
  auto sj = [&](const char* utf8) {
    std::string s = toSjis(converter, utf8);
    if (s.empty() && utf8[0] != '\0') converted = false;
    return s;
  };
  for (const char* w : kWords) words_.push_back(sj(w));
  for (const char* w : kBoardWords) boardWords_.push_back(sj(w));
  for (const char* w : kGroupWords) groupWords_.push_back(sj(w));
  for (const char* w : kOtherItems) otherItems_.push_back(sj(w));
  // The position in digits_ is the digit's value, which number() relies on.
  for (const char* d :
       {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"}) {
    digits_.push_back(sj(d));
  }
  fullStop_ = sj("．");
  wideBlank_ = sj("　");
  promptMarker_ = sj("番号またはコマンド");
  aboutSig_ = sj("このＳＩＧについて");
  fileList_ = sj("ファイル一覧");
  boardInfo_ = sj("ボードの説明");
  keywordSearch_ = sj("キーワード検索");
  cornerEnd_ = sj("Ｅ．コーナー終了");
  listHeader_ =
      sj("  番号 ファイル名      登録者ＩＤ  登録日    サイズ  アクセス");
  welcome_ = sj("ようこそ ＴＩＲＡ ネットへ");
  userId_ = sj("ユーザーＩＤ : ");
  goodbye_ = sj("ご利用ありがとうございました");
  backTo_ = sj("に戻ります");
  forum_ = sj(" フォーラム");
  corner_ = sj(" コーナー");
  listRange_ = sj("番号,E,H,M,S,F,Q");
  notice_ =
      sj("＝＝＝ お知らせ：本日の夜間は保守のため ２３時から翌朝６時まで"
         "サービスを停止いたします ＝＝＝");
  ::iconv_close(converter);
  ok_ = converted;
  // The SIGs come after the conversions because makeSig() copies titles out of the word vectors
  // and takes remainders by their sizes, which must not be zero.
  const int sigs =
      config_.sigs > 0 ? config_.sigs : static_cast<int>(std::size(kSigNames));
  for (int k = 0; k < sigs; ++k) {
    sigs_.push_back(makeSig(k));
  }
}

// The SIGs and their menus are the same in every session of a log, so
// boards are visited again and their list files grow.
LogGenerator::Sig LogGenerator::makeSig(int index) {
  // Each SIG has a stream of its own, so building it moves neither nav_ nor text_, and its shape
  // does not depend on how many other SIGs there are.
  Random shape(config_.seed * 1000 + static_cast<std::uint64_t>(index));
  Sig sig;
  if (config_.sigs > 0) {
    // Writes the index in base 26 with the lowest digit first: 27 gives B, B, A. The prefixes are
    // distinct for indexes below 26^3 = 17,576.
    for (int k = index, digit = 0; digit < 3; ++digit, k /= 26) {
      sig.name += static_cast<char>('A' + k % 26);
    }
    sig.name += kSigEndings[shape.next() % std::size(kSigEndings)];
  } else {
    sig.name = kSigNames[index];
  }
  sig.title = sig.name + forum_;
  sig.top.kind = Node::kGroup;
  const bool about = shape.chance(35);
  const int items = shape.between(4, 8);
  int libraries = 0;
  for (int k = 0; k < items; ++k) {
    Node node;
    // Drawn before the first item is tested, so the "about" entry uses up a roll as well.
    const int roll = shape.between(1, 100);
    if (k == 0 && about) {
      // The node keeps its default kind kOther, which is shown in menus but not chosen by visit().
      node.title = aboutSig_;
    } else if (roll <= 45 || (k == items - 1 && libraries == 0)) {
      // When no library has come up by the last item, that item becomes one. visit() therefore
      // always finds something to choose in a SIG's top menu.
      node = makeGroup(2, index * 10 + k, false);
      ++libraries;
    } else if (roll <= 60) {
      node.kind = Node::kBoard;
      node.title = boardWords_[shape.next() % boardWords_.size()];
    } else if (roll <= 72 && index % 3 == 0) {
      // Only SIGs whose index divides by 3 get corners; in the others a roll of 61 to 72 becomes a
      // plain item. The name joins three letters of the SIG, a C and the position: TOOLS at k = 2
      // gives TOOC2.
      node.kind = Node::kCorner;
      node.name = sig.name.substr(0, 3) + "C" + std::to_string(k);
      node.title = groupWords_[shape.next() % groupWords_.size()] + corner_;
      for (int c = 0; c < 3; ++c) {
        // Depth 3 gives groups that hold boards only. No corner is put inside a corner, so visit()
        // recurses one level at most.
        node.children.push_back(makeGroup(3, index * 10 + k + c, false));
      }
      Node board;
      board.kind = Node::kBoard;
      board.title = boardWords_[shape.next() % boardWords_.size()];
      node.children.push_back(board);
    } else {
      node.title = otherItems_[shape.next() % otherItems_.size()];
    }
    sig.top.children.push_back(node);
  }
  return sig;
}

// A library: boards, and at depth 2 also groups of boards below it.
LogGenerator::Node LogGenerator::makeGroup(int depth, int index,
                                           bool /*allowCorner*/) {
  Random shape(config_.seed * 7919 + static_cast<std::uint64_t>(index));
  Node group;
  group.kind = Node::kGroup;
  group.title = groupWords_[shape.next() % groupWords_.size()];
  // Groups of 10 to 12 children bring two-digit item numbers into the menus.
  const int children =
      shape.chance(15) ? shape.between(10, 12) : shape.between(2, 7);
  for (int k = 0; k < children; ++k) {
    // Nested groups are made at depth 3, where this test fails, which ends the recursion.
    if (depth == 2 && shape.chance(25)) {
      group.children.push_back(makeGroup(3, index * 31 + k + 1, false));
      continue;
    }
    Node board;
    board.kind = Node::kBoard;
    board.title = boardWords_[shape.next() % boardWords_.size()];
    if (shape.chance(30)) {
      board.title += wideBlank_ + digits_[static_cast<std::size_t>(k % 10)];
    }
    group.children.push_back(board);
  }
  return group;
}

// False means that some fwrite() came up short. Bytes may still sit in the stdio buffer, so the
// caller has to check fclose() too.
bool LogGenerator::writeTo(std::FILE* file) {
  run(file);
  return !writeFailed_;
}

std::string LogGenerator::generate() {
  // Without a file flushIfLarge() does nothing, so the whole log gathers in out_ and is moved out;
  // the next run clears out_ before use.
  run(nullptr);
  return std::move(out_);
}

// Resets the output and the counts, but not the random streams or the SIGs' entry numbers, so a
// second run on the same object carries on from them.
void LogGenerator::run(std::FILE* file) {
  file_ = file;
  out_.clear();
  counts_ = Counts{};
  writeFailed_ = false;
  while (!done()) session();
  // Appended directly because line() would add CR LF; it counts as a byte but not as a line.
  out_ += '\x1a';  // the end-of-file mark terminal programs leave
  ++counts_.bytes;
  if (file_ != nullptr) {
    if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) {
      writeFailed_ = true;
    }
    out_.clear();
  }
}

// Asked between sessions only, so a log ends with a complete session and usually runs past
// targetBytes. With both limits 0 it is true at once, and the log is the end mark alone.
bool LogGenerator::done() const {
  if (config_.sessions > 0) {
    return counts_.sessions >= static_cast<std::uint64_t>(config_.sessions);
  }
  return counts_.bytes >= config_.targetBytes;
}

void LogGenerator::flushIfLarge() {
  // Holds back until 1 MiB has gathered. The buffer is emptied even after a failed write, so
  // memory stays bounded, and the run still ends because done() looks at counts_ and not at the
  // file.
  if (file_ == nullptr || out_.size() < (1u << 20)) return;
  if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) {
    writeFailed_ = true;
  }
  out_.clear();
}

void LogGenerator::line(const std::string& text) {
  out_ += text;
  out_ += kCrLf;
  // The 2 stands for kCrLf and must follow its length, since targetBytes is compared with this
  // count.
  counts_.bytes += text.size() + 2;
  ++counts_.lines;
}

// REQUIRES: 0 <= n <= 99. 12 is written as digits_[1] and digits_[2]; the largest menu made here
// has 12 items.
std::string LogGenerator::number(int n) const {
  if (n < 10) return digits_[static_cast<std::size_t>(n)];
  return digits_[static_cast<std::size_t>(n / 10)] +
         digits_[static_cast<std::size_t>(n % 10)];
}

void LogGenerator::prompt(const std::string& range,
                          const std::string& command) {
  line(promptMarker_ + "(" + range + ")=" + command);
}

void LogGenerator::heading(const std::string& text) {
  line("");
  line("    " + text);
  line("");
}

// The items of a menu, one to three on a line.
void LogGenerator::menu(const Node& node, bool withCornerEnd) {
  std::string text = "  ";
  int onLine = 0;
  const int perLine = nav_.between(1, 3);
  for (std::size_t k = 0; k < node.children.size(); ++k) {
    // The number shown is the position plus one, the same number visit() types to choose the item.
    std::string item =
        number(static_cast<int>(k) + 1) + fullStop_ + node.children[k].title;
    if (onLine > 0) {
      // The second item on a line follows two wide blanks, the third four ASCII blanks; both gaps
      // are four bytes.
      text += onLine % 2 == 0 ? "    " : wideBlank_ + wideBlank_;
    }
    text += item;
    // Tested after the item is added, so a line may pass 56 bytes by its last item but takes no
    // further one.
    if (++onLine == perLine || text.size() > 56) {
      line(text);
      text = "  ";
      onLine = 0;
    }
  }
  if (onLine > 0) line(text);
  if (withCornerEnd) line("  " + cornerEnd_);
  line("");
}

void LogGenerator::boardMenu() {
  const std::string one = number(1) + fullStop_ + boardInfo_;
  // visit() opens the file list by typing 2, so this item must keep its number.
  const std::string two = number(2) + fullStop_ + fileList_;
  const std::string three = number(3) + fullStop_ + keywordSearch_;
  if (nav_.chance(50)) {
    line("  " + one + "    " + two + "    " + three);
  } else {
    line("  " + one);
    line("  " + two);
    line("  " + three);
  }
  line("");
}

// REQUIRES: maxBytes >= 52, the low end of the last range. About 60 in 100 titles aim at 6 to 40
// bytes, 25 at 40 to 51 and the rest at 52 to maxBytes.
std::string LogGenerator::title(int maxBytes) {
  const int roll = text_.between(1, 100);
  int want = roll <= 60   ? text_.between(6, 40)
             : roll <= 85 ? text_.between(40, 51)
                          : text_.between(52, maxBytes);
  std::string t;
  while (static_cast<int>(t.size()) < want) t += text_.pick(words_);
  // The words overshoot and are cut back. For a target of 7, ゲーム and ツール make 12 bytes, and the
  // cut leaves 6, because the seventh byte would split a character.
  t.resize(cutLength(t, static_cast<std::size_t>(want)));
  return t;
}

void LogGenerator::listingLine(Sig& sig, bool extraFile) {
  static const char* const kBases[] = {"LOGCAT", "FONTED", "TETRA", "SAMPLE",
                                       "MIDI",   "CGV",    "ARCV",  "ED",
                                       "PUZZLE", "DOC",    "SHOOT", "KANJI"};
  static const char* const kExts[] = {"LZH", "ZIP", "TXT", "DOC",
                                      "EXE", "COM", "ARC", "MID"};
  // Six letters, two digits, a dot and three letters make at most 12 characters, which fills the
  // name column and keeps the columns after it aligned.
  char name[16];
  std::snprintf(name, sizeof name, "%.6s%d.%s",
                kBases[text_.next() % std::size(kBases)], text_.between(0, 99),
                kExts[text_.next() % std::size(kExts)]);
  char id[12];
  std::snprintf(id, sizeof id, "%c%c%c%05d", 'A' + text_.between(0, 25),
                'A' + text_.between(0, 25), 'A' + text_.between(0, 25),
                text_.between(0, 99999));
  // The further files of an entry show no number of their own.
  const int entry = extraFile ? 0 : sig.nextEntry;
  // The number runs on through all lists of the SIG, whichever board shows them, and goes from
  // 9999 back to 1, so it stays within four columns.
  if (!extraFile) sig.nextEntry = sig.nextEntry % 9999 + 1;
  const int size = text_.chance(5) ? text_.between(1000000, 2999999)
                                   : text_.between(100, 400000);
  const int year = text_.between(88, 96);
  const int month = text_.between(1, 12);
  // Stopping at 28 keeps the day valid in every month.
  const int day = text_.between(1, 28);
  const int access = text_.between(0, 1500);
  char buffer[96];
  if (text_.chance(1)) {
    // A size written with leading blanks: no listing line for the writers.
    std::snprintf(buffer, sizeof buffer,
                  "%4d %-12s   %-8s  %02d/%2d/%2d   %7d   %7d", entry, name, id,
                  year, month, day, size % 100000, access);
  } else {
    std::snprintf(buffer, sizeof buffer,
                  "%4d %-12s   %-8s  %02d/%2d/%2d   %07d   %7d", entry, name,
                  id, year, month, day, size, access);
  }
  line(buffer);
  // Counts file lines, so the further files of an entry and the lines with a blank-padded size are
  // included.
  ++counts_.entries;
}

void LogGenerator::titleLine() {
  if (text_.chance(2)) {
    line("      " + title(60));  // no parentheses
    return;
  }
  // The longest title makes a line of 6 + 1 + 72 + 1 = 80 bytes before its CR LF.
  line("      (" + title(72) + ")");
}

void LogGenerator::list(Sig& sig) {
  ++counts_.lists;
  // Drawn from the navigation stream, so that the walk does not depend on
  // how long the lists are.
  int pages = nav_.between(1, 6) * config_.pageScale;
  // Both draws are made before shortLists is looked at, so that setting does not shift the
  // navigation stream. A draw of 4 with pageScale 3 gives 12 pages: eleven of ten entries and a
  // last one of this many.
  int lastPageEntries = nav_.between(1, 10);
  if (config_.shortLists) {
    // Folds the drawn values into one or two pages and a last page of two or three entries, or
    // one: 6 pages become 1, 5 become 2.
    pages = 1 + pages % 2;
    lastPageEntries = 1 + lastPageEntries % 3;
  }
  line("");
  line(listHeader_);
  for (int page = 0; page < pages; ++page) {
    const int entries =
        page + 1 == pages ? lastPageEntries : (config_.shortLists ? 2 : 10);
    for (int k = 0; k < entries; ++k) {
      listingLine(sig, false);
      if (text_.chance(8)) {
        const int more = text_.between(1, 2);
        for (int m = 0; m < more; ++m) listingLine(sig, true);
      }
      titleLine();
    }
    // The last page ends without a prompt, because visit() writes the one that carries the command
    // leaving the list.
    if (page + 1 == pages) break;
    line("");
    if (text_.chance(4)) {
      // The user reads an entry, then goes on with the next page.
      prompt(listRange_, std::to_string(text_.between(1, 9999)));
      for (int d = text_.between(2, 5); d > 0; --d) line("  " + title(70));
      line("");
    }
    // An empty command, or now and then a single blank, asks for the next page.
    prompt(listRange_, text_.chance(10) ? " " : "");
    // Flushing inside the page loop keeps the buffer small when pageScale makes a single list very
    // long.
    flushIfLarge();
  }
  line("");
}

}  // namespace mebra::bench

namespace mebra::bench {

std::string LogGenerator::typed(const std::string& command) {
  std::string text = command;
  // The lower-case draw is made only for a single capital letter, so the kind of command decides
  // how many numbers nav_ gives out.
  if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z' && nav_.chance(10)) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  // Applying the backspace removes the 9 and leaves the command as meant; a leading blank can
  // still be put before it.
  if (nav_.chance(3)) text = "9\b" + text;  // a slip of the finger, mended
  if (nav_.chance(2)) text = " " + text;
  return text;
}

std::string LogGenerator::jumpName(int sig) {
  std::string name = sigs_[static_cast<std::size_t>(sig)].name;
  // The size test comes first, so logs with the default SIGs make no draw here.
  if (config_.sigs > 0 && nav_.chance(10)) {
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

std::string LogGenerator::range(const Node& node, bool top) const {
  // S and F are offered only below a top menu, where there is a menu to go back to.
  return "1-" + std::to_string(node.children.size()) +
         (top ? ",E,H,M,Q" : ",E,H,M,S,F,Q");
}

void LogGenerator::session() {
  ++counts_.sessions;
  char dial[40];
  std::snprintf(dial, sizeof dial, "ATDT 0120-%03d-%03d", text_.between(0, 999),
                text_.between(0, 999));
  line(dial);
  line(text_.chance(50) ? "CONNECT 2400" : "CONNECT 9600/ARQ");
  line("");
  line(welcome_);
  char user[16];
  std::snprintf(user, sizeof user, "%c%c%c%05d", 'A' + text_.between(0, 25),
                'A' + text_.between(0, 25), 'A' + text_.between(0, 25),
                text_.between(0, 99999));
  line(userId_ + user);
  if (text_.chance(30)) line(notice_);  // longer than a log line holds
  line("");
  int sig = nav_.between(0, static_cast<int>(sigs_.size()) - 1);
  prompt("1-5,E,H,Q", "J " + jumpName(sig));
  // The loop has no condition of its own: --visits > 0 turns false on the last round, and visit()
  // then leaves with Q. A draw of 3 passes true, true, false and gives J, J, Q.
  for (int visits = nav_.between(1, 3);;) {
    Sig& s = sigs_[static_cast<std::size_t>(sig)];
    heading(s.title + " (" + s.name + ")");
    menu(s.top, false);
    if (visit(s, s.top, false, --visits > 0) == 'Q') break;
    sig = nextSig_;
  }
  line(goodbye_);
  line("NO CARRIER");
  line("");
  flushIfLarge();
}

char LogGenerator::visit(Sig& sig, const Node& top, bool corner, bool mayJump) {
  const std::string topHeading = corner ? top.title + " (" + top.name + ")"
                                        : sig.title + " (" + sig.name + ")";
  // The path from the top menu to the one on screen; size 1 means the top menu. The pointers reach
  // into the SIG's tree, which must not change during the walk.
  std::vector<const Node*> stack{&top};
  // How many lists to open before leaving. A corner draws its own number, and the SIG's remainder
  // is kept for when the corner is left.
  int lists = nav_.between(1, 5);
  for (;;) {
    const Node& node = *stack.back();
    std::vector<int> choices;
    for (std::size_t k = 0; k < node.children.size(); ++k) {
      const Node::Kind kind = node.children[k].kind;
      if (kind == Node::kBoard || kind == Node::kGroup ||
          (kind == Node::kCorner && !corner)) {
        // Keeps the menu position, not a rank among the choices, so the typed number matches the
        // screen even when plain items lie between.
        choices.push_back(static_cast<int>(k));
      }
    }
    const int index = nav_.pick(choices);
    const Node& child = node.children[static_cast<std::size_t>(index)];
    prompt(range(node, stack.size() == 1), typed(std::to_string(index + 1)));
    if (child.kind == Node::kGroup) {
      heading(child.title);
      menu(child, false);
      stack.push_back(&child);
      continue;
    }
    if (child.kind == Node::kCorner) {
      heading(child.title + " (" + child.name + ")");
      menu(child, true);
      const char end = visit(sig, child, true, mayJump);
      if (end != 'E') return end;
      heading(topHeading);  // leaving the corner shows the SIG's menu
      menu(top, false);
      // Leaving a corner lands on the SIG's top menu, so the path starts over from there.
      stack.assign(1, &top);
      continue;
    }
    heading(child.title);
    boardMenu();
    for (;;) {
      prompt("1-3,E,H,M,S,F,Q", typed("2"));
      list(sig);
      // Once the lists are used up, the walk leaves from the list prompt. A corner needs two
      // commands, M to its top menu and then E, after which the caller shows the SIG's menu again.
      if (--lists <= 0) {
        if (corner) {
          prompt(listRange_, typed("M"));
          heading(topHeading);
          menu(top, true);
          prompt(range(top, true), "E");
          return 'E';
        }
        if (mayJump) {
          // Only the command letter is returned, so the target travels to session() in nextSig_;
          // it may be the same SIG again.
          nextSig_ = nav_.between(0, static_cast<int>(sigs_.size()) - 1);
          const std::string name = jumpName(nextSig_);
          std::string command = "J " + name;
          if (nav_.chance(5)) command = "j  " + name;
          prompt(listRange_, command);
          return 'J';
        }
        prompt(listRange_, typed("Q"));
        return 'Q';
      }
      // 15 in 100 go back to the board's menu, 55 to the menu above it and 30 to the top menu. The
      // first stays in the inner loop and reopens the same board; the others break out to choose
      // anew.
      const int roll = nav_.between(1, 100);
      if (roll <= 15) {
        // Back to the board's own menu, and its list once more.
        prompt(listRange_, typed("F"));
        line(child.title + backTo_);
        line(child.title);
        boardMenu();
        continue;
      }
      if (roll <= 70) {
        // Back to the menu that showed the board.
        prompt(listRange_, typed("S"));
        const std::string& back =
            stack.size() > 1 ? node.title : (corner ? top.title : sig.title);
        line(back + backTo_);
        line(back);
        // The corner's closing item belongs to its top menu only, hence the test of the path
        // length.
        menu(node, corner && stack.size() == 1);
        break;
      }
      prompt(listRange_, typed("M"));
      heading(topHeading);
      menu(top, corner);
      stack.assign(1, &top);
      break;
    }
  }
}

}  // namespace mebra::bench
