// A generator of realistic terminal logs for the benchmark and the
// allocation test: sessions that dial in, enter SIGs with J, walk menus
// (one or several items per line) and corners, open the file lists of boards
// at depths 3 to 5, page through them with empty commands and leave them
// with S, F, M, J or Q. Text is Shift-JIS with CR LF line ends.
//
// The output depends on the configuration only. Navigation and content draw
// from separate random streams, so two logs that differ only in
// `pageScale` walk the same menus and open the same lists in the same order;
// only their lists are longer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace mebra::bench {

struct LogConfig {
  std::uint64_t seed = 1;
  // Sessions to write; 0: as many as it takes to reach `targetBytes`.
  int sessions = 0;
  std::uint64_t targetBytes = 0;
  // Pages of each list are multiplied by this.
  int pageScale = 1;
  // Lists of one short page, for small logs (fuzzing seeds).
  bool shortLists = false;
  // SIGs to visit; 0: the twelve of an everyday log. More make a long-time
  // user's archive, whose sessions visit thousands of distinct boards, and
  // whose J commands now and then type the SIG's name in lower case.
  int sigs = 0;
};

class LogGenerator {
 public:
  // REQUIRES: the host's iconv knows CP932 (the texts are converted from
  // UTF-8 once, here). ok() is false when it does not.
  explicit LogGenerator(const LogConfig& config);
  [[nodiscard]] bool ok() const { return ok_; }

  // Writes the whole log to `file`; false on a write error.
  bool writeTo(std::FILE* file);
  // The whole log as bytes.
  std::string generate();

  // What the last log held.
  struct Counts {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::uint64_t sessions = 0;
    std::uint64_t lists = 0;
    std::uint64_t entries = 0;
  };
  [[nodiscard]] const Counts& counts() const { return counts_; }

 private:
  class Random {
   public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A number from `low` to `high`, both included.
    int between(int low, int high);
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
      return items[static_cast<std::size_t>(
          between(0, static_cast<int>(items.size()) - 1))];
    }

   private:
    std::uint64_t state_;
  };

  // A menu node of a SIG: a board (its own menu holds the file list), a
  // group of further nodes, or a corner (a sub-forum with its own top menu).
  struct Node {
    enum Kind { kBoard, kGroup, kCorner, kOther } kind = kOther;
    std::string title;  // Shift-JIS, without number
    std::string name;   // corners: the name in the header
    std::vector<Node> children;
  };
  struct Sig {
    std::string name;   // as typed after J
    std::string title;  // Shift-JIS heading
    Node top;           // a group
    int nextEntry = 1;
  };

  void run(std::FILE* file);
  void flushIfLarge();
  bool done() const;
  void session();
  // Walks a SIG (or a corner) whose top menu has just been shown. Returns
  // the command that left it: 'J' (when `mayJump`), 'Q', or 'E' (a corner).
  char visit(Sig& sig, const Node& top, bool corner, bool mayJump);
  // Writes a file list, page by page, up to the prompt that ends it.
  void list(Sig& sig);
  // A typed command, now and then with a typing error mended by BS.
  std::string typed(const std::string& command);
  // The range shown in the prompt of a menu.
  std::string range(const Node& node, bool top) const;
  // The name of a SIG as the J command types it.
  std::string jumpName(int sig);

  void line(const std::string& text);
  void prompt(const std::string& range, const std::string& command);
  void menu(const Node& node, bool withCornerEnd);
  void boardMenu();
  void heading(const std::string& text);
  void listingLine(Sig& sig, bool extraFile);
  void titleLine();
  std::string title(int maxBytes);
  std::string number(int n) const;  // full-width digits

  Sig makeSig(int index);
  Node makeGroup(int depth, int index, bool allowCorner);

  LogConfig config_;
  bool ok_ = false;
  Random nav_;
  Random text_;
  std::string out_;
  std::FILE* file_ = nullptr;
  bool writeFailed_ = false;
  Counts counts_;
  std::vector<Sig> sigs_;

  // Shift-JIS texts, converted once.
  std::vector<std::string> words_;
  std::vector<std::string> boardWords_;
  std::vector<std::string> groupWords_;
  std::vector<std::string> otherItems_;
  std::vector<std::string> digits_;
  std::string fullStop_;
  std::string wideBlank_;
  std::string promptMarker_;
  std::string aboutSig_;
  std::string fileList_;
  std::string boardInfo_;
  std::string keywordSearch_;
  std::string cornerEnd_;
  std::string listHeader_;
  std::string welcome_;
  std::string userId_;
  std::string goodbye_;
  std::string backTo_;
  std::string forum_;
  std::string corner_;
  std::string notice_;
  std::string listRange_;
  int nextSig_ = 0;
};

}  // namespace mebra::bench
