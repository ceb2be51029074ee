#include "cli/options.h"

#include <cstring>

#include "output/messages.h"
#include "platform/arguments.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

// The usage text, line by line; each line is followed by "\n".
constexpr const char* kUsage[] = {
    "\nusage",
    "MEBRA LogFileName [ options /O /C /R /D /V ]\n",
    "\toptions",
    "\t\t/D   \x89\xe6\x96\xca\x8fo\x97\xcd",  // 画面出力
    // ＯＳＬリスト出力先ディレクトリ default カレント
    "\t\t/O=  \x82n\x82r\x82k\x83\x8a\x83X\x83g\x8fo\x97\xcd\x90\xe6\x83"
    "f\x83"
    "B\x83\x8c\x83N"
    "\x83g\x83\x8a default \x83J\x83\x8c\x83\x93\x83g",
    // ＣＳＶファイル出力先ディレクトリ
    "\t\t/C=  \x82"
    "b\x82r\x82u\x83t\x83@\x83"
    "C\x83\x8b\x8fo\x97\xcd\x90\xe6\x83"
    "f\x83"
    "B"
    "\x83\x8c\x83N\x83g\x83\x8a",
    // ＣＳＶファイルをリレーショナルＤＢに
    "\t\t/R   \x82"
    "b\x82r\x82u\x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x83\x8a\x83\x8c\x81[\x83V\x83"
    "\x87\x83i\x83\x8b\x82"
    "c\x82"
    "a\x82\xc9",
    // ログの文字コード AUTO(自動判定) SJIS UTF8 EUC JIS
    "\t\t/E=  \x83\x8d\x83O\x82\xcc\x95\xb6\x8e\x9a\x83R\x81[\x83h AUTO("
    "\x8e\xa9\x93\xae\x94\xbb\x92\xe8) SJIS UTF8 EUC JIS",
    // カタログデータベース（SQLite）に書き込む
    "\t\t/S=  \x83J\x83^\x83\x8d\x83O\x83"
    "f\x81[\x83^\x83x\x81[\x83X\x81i"
    "SQLite"
    "\x81j\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xde",
    // カタログデータベースを検索（/S= と共に）
    "\t\t/F=  \x83J\x83^\x83\x8d\x83O\x83"
    "f\x81[\x83^\x83x\x81[\x83X\x82\xf0\x8c\x9f\x8d\xf5"
    "\x81i/S= \x82\xc6\x8b\xa4\x82\xc9\x81j",
    // カタログのウェブサイトを書く（/S= と共に）
    "\t\t/H=  \x83J\x83^\x83\x8d\x83O\x82\xcc\x83"
    "E\x83"
    "F\x83u\x83T\x83"
    "C\x83g\x82\xf0\x8f\x91\x82\xad"
    "\x81i/S= \x82\xc6\x8b\xa4\x82\xc9\x81j",
    // TIRAGO互換１行リスト出力
    "\t\t/V=  TIRAGO\x8c\xdd\x8a\xb7\x82P\x8ds\x83\x8a\x83X\x83g\x8fo\x97\xcd",
    // 拡張子なし、年月、ﾌｧｲﾙｻｲｽﾞ付き
    "\t\t\tLMIT  \x8ag\x92\xa3\x8eq\x82\xc8\x82\xb5\x81"
    "A\x94N\x8c\x8e\x81"
    "A\xcc\xa7\xb2\xd9"
    "\xbb\xb2\xbd\xde\x95t\x82\xab",
    "\t\t\tDATE   \x93\xfa\x95t\x95t\x82\xab",  // 日付付き
    // 拡張子位置そろえ
    "\t\t\tSOROE  \x8ag\x92\xa3\x8eq\x88\xca\x92u\x82\xbb\x82\xeb\x82\xa6",
    "\t\t\tSIZE   \xcc\xa7\xb2\xd9\xbb\xb2\xbd\xde\x95t\x82\xab",  // ﾌｧｲﾙｻｲｽﾞ付き
    "\t\t\tNORM   \n",
};

// Takes a directory value: as it stands, with one "\" appended unless it is
// empty or already ends in one. False when it would not fit.
bool takeDirectory(const char* value, char* directory) {
  // The separator counts towards the limit, so "out" needs 4 bytes and becomes "out\", while
  // "out\" is copied unchanged. An empty value stays empty rather than becoming "\", which would
  // name the root.
  std::size_t length = std::strlen(value);
  const bool addSeparator = length > 0 && value[length - 1] != '\\';
  if (length + (addSeparator ? 1 : 0) > kMaxDirectoryBytes) return false;
  std::memcpy(directory, value, length);
  if (addSeparator) directory[length++] = '\\';
  directory[length] = '\0';
  return true;
}

// Takes a file name value (the database) as it stands. False when it
// would not fit.
bool takeName(const char* value, char* name) {
  // The bound leaves room for the terminator, which the copy of length + 1 bytes brings along.
  const std::size_t length = std::strlen(value);
  if (length >= kDirectorySize) return false;
  std::memcpy(name, value, length + 1);
  return true;
}

// What taking a value as typed came to.
enum class Typed { kNotThisOption, kTaken, kEmpty, kTooLong };

// The value of "/<letter>=value" as typed (before the upper-casing), into
// `value` of kDirectorySize bytes: "/F=" the text to search the database
// for, "/S=" the database's name, whose letter case a new file keeps.
Typed takeTyped(const std::string& argument, char letter, char* value) {
  if (argument.size() < 2 ||
      toUpperAscii(static_cast<unsigned char>(argument[1])) != letter) {
    return Typed::kNotThisOption;
  }
  const std::size_t equals = argument.find('=');
  if (equals == std::string::npos) return Typed::kNotThisOption;
  if (equals + 1 == argument.size()) return Typed::kEmpty;
  return takeName(argument.c_str() + equals + 1, value) ? Typed::kTaken
                                                        : Typed::kTooLong;
}

// The flush puts pending normal output ahead of the error text.
ParseResult nameTooLong(Screen& screen, std::string_view value) {
  screen.flush();
  screen.err("ERROR: ");
  screen.hostName(ConsoleStream::kErr, value);
  screen.err(msg::kNameTooLong);
  return ParseResult::kNameTooLong;
}

bool oneLineOption(const char* argument, RunOptions& options) {
  const char* equals = std::strchr(argument, '=');
  if (equals == nullptr) return false;
  const char* value = equals + 1;
  OneLineOptions& oneLine = options.oneLine;
  // A layout named sets the layout and clears the aligned extensions; one
  // "/V=" adds to what an earlier one set.
  const auto layout = [&](OneLineLayout chosen) {
    oneLine = OneLineOptions{true, chosen, false};
  };
  if (std::strstr(value, "SIZE") != nullptr) {
    layout(OneLineLayout::kSize);
  } else if (std::strstr(value, "DATE") != nullptr) {
    layout(OneLineLayout::kDate);
  }
  if (std::strstr(value, "NORM") != nullptr) layout(OneLineLayout::kNormal);
  if (std::strstr(value, "LIMIT") != nullptr) {
    layout(OneLineLayout::kLimit);
  } else if (std::strstr(value, "SOROE") != nullptr) {
    oneLine.on = true;
    oneLine.alignedExtensions = true;
  }
  return oneLine.on;
}

// "/E=": the encoding of every log, or AUTO to decide for each.
bool encodingOption(const char* argument, RunOptions& options) {
  const char* equals = std::strchr(argument, '=');
  if (equals == nullptr) return false;
  struct Name {
    const char* text;
    LogEncoding encoding;
  };
  constexpr Name kNames[] = {
      {"AUTO", LogEncoding::kAuto},     {"SJIS", LogEncoding::kShiftJis},
      {"UTF8", LogEncoding::kUtf8},     {"EUC", LogEncoding::kEucJp},
      {"JIS", LogEncoding::kIso2022Jp},
  };
  for (const Name& name : kNames) {
    if (std::strcmp(equals + 1, name.text) == 0) {
      options.logEncoding = name.encoding;
      return true;
    }
  }
  return false;
}

}  // namespace

ParseResult parseOptions(std::vector<std::string>& arguments,
                         RunOptions& options, Screen& screen) {
  options.csvEnabled = false;
  options.relationalCsv = false;
  options.screenEcho = false;
  options.listDir[0] = '\0';
  options.csvDir[0] = '\0';
  options.databaseName[0] = '\0';
  options.searchText[0] = '\0';
  options.searching = false;
  options.siteDir[0] = '\0';
  options.writingSite = false;
  const std::string* lastName = nullptr;
  for (std::string& argument : arguments) {
    if (isLogArgument(argument)) {
      lastName = &argument;
      continue;
    }
    // The search text and the database's name are taken as typed, before
    // the upper-casing. A search text too long is not echoed.
    switch (takeTyped(argument, 'F', options.searchText)) {
      case Typed::kNotThisOption:
        break;
      case Typed::kTaken:
        options.searching = true;
        break;
      case Typed::kEmpty:
        screen.out(msg::kOptionErrorF);
        return ParseResult::kRejected;
      case Typed::kTooLong:
        screen.flush();
        screen.err(msg::kSearchTooLong);
        return ParseResult::kNameTooLong;
    }
    switch (takeTyped(argument, 'S', options.databaseName)) {
      case Typed::kNotThisOption:
      case Typed::kTaken:
        break;
      case Typed::kEmpty:
        screen.out(msg::kOptionErrorS);
        return ParseResult::kRejected;
      case Typed::kTooLong:
        return nameTooLong(screen, argument.c_str() + argument.find('=') + 1);
    }
    // The site's directory too: a new one is made under its name as typed.
    // The site needs a directory: "/H" alone names none.
    if (toUpperAscii(static_cast<unsigned char>(argument[1])) == 'H') {
      const std::size_t equals = argument.find('=');
      if (equals == std::string::npos || equals + 1 == argument.size())
        return ParseResult::kRejected;
      if (!takeDirectory(argument.c_str() + equals + 1, options.siteDir))
        return nameTooLong(screen, argument.c_str() + equals + 1);
      options.writingSite = true;
      continue;
    }
    for (char& c : argument) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    const char* text = argument.c_str();
    const char* equals = std::strchr(text, '=');
    char* directory = nullptr;
    switch (text[1]) {
      case 'C':
        options.csvEnabled = true;
        if (equals != nullptr) directory = options.csvDir;
        break;
      case 'O':
        if (equals != nullptr) directory = options.listDir;
        break;
      case 'D':
        options.screenEcho = true;
        break;
      case 'R':
        options.relationalCsv = true;
        break;
      case 'V':
        if (!oneLineOption(text, options)) {
          screen.out(msg::kOptionErrorV);
          return ParseResult::kRejected;
        }
        break;
      case 'E':
        if (!encodingOption(text, options)) {
          screen.out(msg::kOptionErrorE);
          return ParseResult::kRejected;
        }
        break;
      default:
        break;
    }
    if (directory != nullptr && !takeDirectory(equals + 1, directory)) {
      return nameTooLong(screen, equals + 1);
    }
  }
  // A search and the site need their database; with one, they need no log.
  if (options.searching || options.writingSite) {
    if (options.databaseName[0] == '\0') return ParseResult::kRejected;
    if (lastName == nullptr) return ParseResult::kGoOn;
  }
  return lastName != nullptr && !lastName->empty() ? ParseResult::kGoOn
                                                   : ParseResult::kRejected;
}

void printBanner(Screen& screen) {
  screen.out("\nMEBRA.EXE Ver. 1.25     (C) MEBRA developers \n");
}

void printUsage(Screen& screen) {
  // Entries that carry their own "\n" are followed by a blank line.
  for (const char* line : kUsage) {
    screen.out(line);
    screen.out("\n");
  }
}

int onBreak(Screen& screen) {
  screen.out(msg::kBreak);
  return 0;
}

}  // namespace mebra
