// Logs in other encodings, end to end: each session log converted with
// iconv (to UTF-8, UTF-8 with a byte-order mark, EUC-JP in its code page
// 932 form, and ISO-2022-JP) must give the same catalogues, byte for byte,
// as the Shift-JIS log, and the same screen but for the one notice per log.
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_harness.h"
#include "log/log_decoder.h"
#include "log_generator.h"
#include "testing/log_encoder.h"

namespace mebra {
namespace {

namespace fs = std::filesystem;

// " を処理します"
const std::string kProcessing =
    " \x82\xf0\x8f\x88\x97\x9d\x82\xb5\x82\xdc\x82\xb7";
const std::string kGeta = "\x81\xac";  // "〓"

// `sjis` converted by iconv; std::nullopt when a character has no form in
// `to`.
std::optional<std::string> iconvFromCp932(const std::string& sjis,
                                          const char* to) {
  iconv_t cd = iconv_open(to, "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(sjis.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(sjis.data());
  std::size_t inLeft = sjis.size();
  char* at = out.data();
  std::size_t outLeft = out.size();
  const bool ok =
      iconv(cd, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1) &&
      iconv(cd, nullptr, nullptr, &at, &outLeft) !=
          static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// `sjis` converted by nkf with `flags`; std::nullopt when nkf is not
// installed (Debian's package nkf) or fails.
std::optional<std::string> nkfFromCp932(const std::string& sjis,
                                        const char* flags) {
  const fs::path in = fs::temp_directory_path() /
                      ("mebra-nkf-" + std::to_string(::getpid()) + ".log");
  {
    std::FILE* file = std::fopen(in.c_str(), "wb");
    if (file == nullptr) return std::nullopt;
    std::fwrite(sjis.data(), 1, sjis.size(), file);
    std::fclose(file);
  }
  const std::string command =
      std::string("nkf ") + flags + " '" + in.string() + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  if (pipe != nullptr) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      out.append(buffer, n);
    }
  }
  const bool ok = pipe != nullptr && ::pclose(pipe) == 0;
  fs::remove(in);
  if (!ok) return std::nullopt;
  return out;
}

bool nkfInstalled() {
  return std::system("command -v nkf >/dev/null 2>&1") == 0;
}

struct Form {
  const char* name;
  const char* notice;  // after " を処理します"
  // The log in this form; std::nullopt when its characters do not all exist
  // there.
  std::optional<std::string> (*convert)(const std::string& sjis);
};

const Form kForms[] = {
    {"UTF-8", "\x81iUTF-8\x81j",
     [](const std::string& s) { return iconvFromCp932(s, "UTF-8"); }},
    {"UTF-8 with a byte-order mark", "\x81iUTF-8\x81j",
     [](const std::string& s) -> std::optional<std::string> {
       const auto utf8 = iconvFromCp932(s, "UTF-8");
       if (!utf8) return std::nullopt;
       return "\xef\xbb\xbf" + *utf8;
     }},
    {"EUC-JP", "\x81iEUC-JP\x81j",
     [](const std::string& s) { return iconvFromCp932(s, "EUC-JP-MS"); }},
    {"ISO-2022-JP", "\x81iISO-2022-JP\x81j",
     [](const std::string& s) { return iconvFromCp932(s, "ISO-2022-JP"); }},
    // iconv's forms with the other sets: GB 2312 and KS C 5601 for what
    // JIS X 0208 lacks ("－" among them), JIS X 0213.
    {"ISO-2022-JP-2", "\x81iISO-2022-JP\x81j",
     [](const std::string& s) { return iconvFromCp932(s, "ISO-2022-JP-2"); }},
    {"ISO-2022-JP-3", "\x81iISO-2022-JP\x81j",
     [](const std::string& s) { return iconvFromCp932(s, "ISO-2022-JP-3"); }},
    // nkf, keeping the half-width kana as they are (-x).
    {"nkf ISO-2022-JP", "\x81iISO-2022-JP\x81j",
     [](const std::string& s) { return nkfFromCp932(s, "-S -x -j"); }},
    {"nkf EUC-JP", "\x81iEUC-JP\x81j",
     [](const std::string& s) { return nkfFromCp932(s, "-S -x -e"); }},
    {"nkf UTF-8", "\x81iUTF-8\x81j",
     [](const std::string& s) { return nkfFromCp932(s, "-S -x -w"); }},
    // The form Windows and mail programs write, with the half-width kana
    // under ESC ( I, which every session's characters exist in.
    {"ISO-2022-JP with half-width kana", "\x81iISO-2022-JP\x81j",
     [](const std::string& s) -> std::optional<std::string> {
       return encodeLog(s, LogEncoding::kIso2022Jp);
     }},
};

using Logs = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
  RunResult result;
  std::map<std::string, std::string> files;  // all but the logs
};

class EncodingRun : public E2eTest {
 protected:
  // Runs mebra over `logs` in an empty directory holding them and "out";
  // returns what it left, and empties the directory again.
  Outcome runOver(const Logs& logs, const std::vector<std::string>& options) {
    std::vector<std::string> args;
    for (const auto& [name, bytes] : logs) {
      put(name, bytes);
      args.push_back(name);
    }
    EXPECT_TRUE(dir().makeDirectory("out"));
    args.insert(args.end(), options.begin(), options.end());
    Outcome outcome{runMebra(args), {}};
    for (const auto& entry : fs::recursive_directory_iterator(dir().path())) {
      const std::string relative =
          fs::relative(entry.path(), dir().path()).string();
      bool isLog = false;
      for (const auto& log : logs) isLog = isLog || log.first == relative;
      if (entry.is_regular_file() && !isLog) {
        outcome.files[relative] = get(relative);
      }
    }
    for (const auto& entry : fs::directory_iterator(dir().path())) {
      fs::remove_all(entry.path());
    }
    return outcome;
  }

  // The runs of `logs` in every form give what the Shift-JIS run gives.
  void expectSameAsShiftJis(const Logs& logs,
                            const std::vector<std::string>& options) {
    const Outcome want = runOver(logs, options);
    ASSERT_EQ(want.result.exitCode, 0) << want.result.err;
    ASSERT_FALSE(want.files.empty());
    for (const Form& form : kForms) {
      SCOPED_TRACE(form.name);
      Logs converted;
      for (const auto& [name, bytes] : logs) {
        const std::optional<std::string> text = form.convert(bytes);
        if (!text) break;
        converted.emplace_back(name, *text);
      }
      if (converted.size() != logs.size()) continue;  // not in this form
      const Outcome got = runOver(converted, options);
      EXPECT_EQ(got.result.exitCode, want.result.exitCode);
      EXPECT_EQ(got.result.err, want.result.err);
      EXPECT_EQ(got.files.size(), want.files.size());
      for (const auto& [path, bytes] : want.files) {
        const auto found = got.files.find(path);
        EXPECT_TRUE(found != got.files.end() && found->second == bytes) << path;
      }
      // The screen: one notice after each log's line, nothing else.
      std::string screen = got.result.out;
      const std::string noticed = kProcessing + form.notice;
      std::size_t notices = 0;
      for (std::size_t at = screen.find(noticed); at != std::string::npos;
           at = screen.find(noticed, at)) {
        screen.replace(at, noticed.size(), kProcessing);
        ++notices;
      }
      EXPECT_EQ(notices, logs.size());
      EXPECT_TRUE(screen == want.result.out);
    }
  }

  static Logs fixtures(const std::vector<std::string>& names) {
    Logs logs;
    for (const std::string& name : names) {
      logs.emplace_back(fs::path(name).filename().string(), fixture(name));
    }
    return logs;
  }
};

const std::vector<std::vector<std::string>> kOptionSets = {
    {"/O=out", "/C", "/R", "/V=SIZE"},
    {"/O=out", "/C", "/V=NORM,SOROE"},
    {"/O=out", "/D", "/R", "/V=LIMIT"},
};

TEST_F(EncodingRun, SessionsGiveTheSameCataloguesInEveryEncoding) {
  const std::vector<Logs> sets = {
      fixtures({"sessions/session1.log", "sessions/session2.log",
                "sessions/session3.log"}),
      fixtures(
          {"sessions/long1.log", "sessions/long2.log", "sessions/long3.log"}),
      {{"board.log", fixture("driver/enter.log") + fixture("driver/list.log")}},
      {{"sample.log", fixture("../../../examples/sample.log")}},
      {{"corner.log", fixture("../../windows/fixtures/corner.log")}},
  };
  for (const Logs& logs : sets) {
    SCOPED_TRACE(logs.front().first);
    for (const auto& options : kOptionSets) {
      SCOPED_TRACE(::testing::PrintToString(options));
      expectSameAsShiftJis(logs, options);
    }
  }
}

TEST_F(EncodingRun, GeneratedSessionsGiveTheSameCataloguesInEveryEncoding) {
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    bench::LogConfig config;
    config.seed = seed;
    config.sessions = 3;
    bench::LogGenerator generator(config);
    ASSERT_TRUE(generator.ok());
    expectSameAsShiftJis({{"gen.log", generator.generate()}},
                         kOptionSets[seed % kOptionSets.size()]);
  }
}

// Every character of code page 932 that iconv writes in ISO-2022-JP-2 or -3
// comes back as the bytes code page 932 has for it (the one iconv gives
// from Unicode, where it has two).
TEST(EncodingForms, EveryCodePage932CharacterComesBackFromIso2022JpForms) {
  for (const char* form : {"ISO-2022-JP-2", "ISO-2022-JP-3"}) {
    SCOPED_TRACE(form);
    std::string log;
    std::string want;
    std::size_t characters = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (lead == 0xA0) lead = 0xE0;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        const std::string pair = {static_cast<char>(lead),
                                  static_cast<char>(trail)};
        const std::optional<std::string> unicode =
            iconvFromCp932(pair, "UTF-8");
        const std::optional<std::string> coded = iconvFromCp932(pair, form);
        if (!unicode || !coded) continue;
        std::optional<std::string> canonical;
        iconv_t cd = iconv_open("CP932", "UTF-8");
        char out[8];
        char* in = const_cast<char*>(unicode->data());
        std::size_t inLeft = unicode->size();
        char* at = out;
        std::size_t outLeft = sizeof out;
        if (iconv(cd, &in, &inLeft, &at, &outLeft) !=
            static_cast<std::size_t>(-1)) {
          canonical = std::string(out, sizeof out - outLeft);
        }
        iconv_close(cd);
        if (!canonical) continue;
        log += *coded + "\n";
        want += *canonical + "\n";
        ++characters;
      }
    }
    EXPECT_GT(characters, 6000u);
    LogDecoder decoder;
    decoder.start(LogEncoding::kIso2022Jp);
    std::string got(want.size() + 16, '\0');
    std::size_t used = 0;
    const std::size_t n =
        decoder.decode(reinterpret_cast<const unsigned char*>(log.data()),
                       log.size(), true, got.data(), got.size(), &used);
    got.resize(n);
    EXPECT_EQ(used, log.size());
    EXPECT_EQ(decoder.getaMarks(), 0u);
    const auto differ =
        std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(got == want)
        << "first difference at byte " << differ.second - want.begin();
  }
}

// The nkf forms above are left out where nkf is missing: this says so.
TEST_F(EncodingRun, NkfIsInstalledForTheNkfForms) {
  if (!nkfInstalled()) GTEST_SKIP() << "nkf (Debian package nkf) is missing";
  EXPECT_TRUE(nkfFromCp932("\x82\xa0\r\n", "-S -x -w") ==
              std::optional<std::string>("\xe3\x81\x82\r\n"));
}

// Bad bytes become "〓" where they stood; the run goes on.
TEST_F(EncodingRun, BadBytesBecomeGetaMarksInTheCatalogues) {
  const std::string session = fixture("sessions/session3.log");
  // Into the title of entry 31: "\xff" and a sequence cut short (UTF-8).
  const auto titleAt = [](const std::string& log) {
    return log.find('(', log.find("31 XMDM.LZH")) + 1;
  };
  std::string utf8 = *iconvFromCp932(session, "UTF-8");
  utf8.insert(titleAt(utf8), "\xff\xe3\x81");
  std::string withMarks = session;
  withMarks.insert(titleAt(withMarks), kGeta + kGeta);
  // A log that ends inside a character (EUC-JP), after a title begun.
  const std::string cut = session.substr(0, session.size() - 1) + "      (";
  const std::string euc = *iconvFromCp932(cut, "EUC-JP-MS") + "\xa4";
  const std::vector<std::string> options = {"/O=out", "/C", "/R", "/V=SIZE"};
  const struct {
    const char* name;
    std::string log;
    std::string sjis;
    int marks;
  } kCases[] = {
      {"UTF-8 with invalid sequences", utf8, withMarks, 2},
      {"EUC-JP cut inside a character", euc, cut + kGeta, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome got = runOver({{"a.log", c.log}}, options);
    const Outcome want = runOver({{"a.log", c.sjis}}, options);
    EXPECT_EQ(got.result.exitCode, 0);
    ASSERT_TRUE(want.files.count("tirago1.txt"));
    EXPECT_NE(want.files.at("tirago1.txt").find(kGeta), std::string::npos);
    EXPECT_TRUE(got.files == want.files);
    // The screen says how many; the Shift-JIS log's says nothing more.
    const std::string count =
        "\x81i\x95\xcf\x8a\xb7\x82\xc5\x82\xab\x82\xc8\x82\xa2 " +
        std::to_string(c.marks) +
        " \x95\xb6\x8e\x9a\x82\xf0\x81\xac\x82\xc9\x82\xb5\x82"
        "\xdc\x82\xb5\x82\xbd\x81j";  // "（変換できない N 文字を〓にしました）"
    EXPECT_NE(got.result.out.find(count), std::string::npos) << got.result.out;
    EXPECT_EQ(want.result.out.find("\x95\xcf\x8a\xb7"), std::string::npos);
  }
}

// Logs joined with cat, one part in Shift-JIS and one converted (in either
// order), give the catalogues of the two parts run as two logs; the screen
// says where the encoding changes.
TEST_F(EncodingRun, JoinedLogsGiveTheCataloguesOfTheirParts) {
  const std::vector<std::pair<std::string, std::string>> kPairs = {
      {"sessions/session1.log", "sessions/session2.log"},
      {"sessions/session2.log", "sessions/session1.log"},
      {"sessions/long1.log", "sessions/long2.log"},
  };
  const std::vector<std::string> options = {"/O=out", "/C", "/R", "/V=SIZE"};
  for (const auto& [firstName, secondName] : kPairs) {
    const std::string sjis[2] = {fixture(firstName), fixture(secondName)};
    for (const Form& form : kForms) {
      for (const int converted : {1, 0}) {
        SCOPED_TRACE(firstName + " " + form.name + " part " +
                     std::to_string(converted + 1));
        std::string parts[2] = {sjis[0], sjis[1]};
        const std::optional<std::string> text = form.convert(parts[converted]);
        if (!text) continue;
        parts[converted] = *text;
        const Outcome want =
            runOver({{"a.log", parts[0]}, {"b.log", parts[1]}}, options);
        ASSERT_FALSE(want.files.empty());
        const Outcome got = runOver({{"ab.log", parts[0] + parts[1]}}, options);
        EXPECT_EQ(got.result.exitCode, 0);
        EXPECT_TRUE(got.files == want.files);
        // The change shows at the second part's first prompt line, or (a
        // Shift-JIS part behind a converted one) at its first line of
        // Japanese text, if that comes before.
        const std::string joined = sjis[0] + sjis[1];
        const std::size_t prompt = joined.find(
            "\x94\xd4\x8d\x86\x82\xdc\x82\xbd\x82\xcd\x83R\x83}\x83\x93\x83h",
            sjis[0].size());
        const auto lineAt = [&](std::size_t at) {
          return std::count(joined.begin(), joined.begin() + at, '\n') + 1;
        };
        std::string name = converted == 1 ? form.notice : "\x81iShift-JIS\x81j";
        name = name.substr(2, name.size() - 4);
        const std::string tail = " \x8ds\x96\xda\x82\xa9\x82\xe7 " + name +
                                 "\x81j";  // " 行目から X）"
        const std::size_t at = got.result.out.find(tail);
        ASSERT_NE(at, std::string::npos) << got.result.out;
        const std::size_t open = got.result.out.rfind("\x81i", at);
        const long line =
            std::stol(got.result.out.substr(open + 2, at - open - 2));
        if (converted == 1) {
          EXPECT_EQ(line, lineAt(prompt));
        } else {
          EXPECT_GE(line, lineAt(sjis[0].size()));
          EXPECT_LE(line, lineAt(prompt));
        }
        // Nothing was lost: no "〓" made.
        EXPECT_EQ(got.result.out.find("\x95\xcf\x8a\xb7"), std::string::npos);
      }
    }
  }
}

// Bytes at a log's start that decide nothing (a long ASCII login) or that
// only look like another encoding (the ISO-2022-JP marker's ASCII bytes, a
// stray escape sequence) leave the catalogues as the session gives them.
TEST_F(EncodingRun, LateOrMisleadingFirstBytesKeepTheCatalogues) {
  const std::string session = fixture("sessions/session2.log");
  std::string ascii;
  while (ascii.size() < 300 * 1024) ascii += "ATDT 0123456789 CONNECT 9600\r\n";
  const std::string utf8 = *iconvFromCp932(session, "UTF-8");
  const std::string jisMarker = "HV9f$^$?$O%3%^%s%I\r\n";
  const std::vector<std::string> options = {"/O=out", "/C", "/R", "/V=SIZE"};
  const Outcome want = runOver({{"a.log", ascii + session}}, options);
  ASSERT_FALSE(want.files.empty());
  const struct {
    const char* name;
    std::string log;
  } kCases[] = {
      {"UTF-8 behind 300 KB of ASCII", ascii + utf8},
      {"the ISO-2022-JP marker's bytes as ASCII", jisMarker + ascii + session},
      {"a stray escape sequence", "\x1b$B" + ascii + session},
      {"a stray escape sequence before the marker's bytes",
       ascii.substr(0, 1000) + "\x1b$B\r\n" + jisMarker + ascii + session},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome got = runOver({{"a.log", c.log}}, options);
    EXPECT_EQ(got.result.exitCode, 0);
    EXPECT_TRUE(got.files == want.files);
    EXPECT_EQ(got.result.out.find("ISO-2022-JP"), std::string::npos);
  }
}

// /E= forces one encoding for every log; a Shift-JIS run shows no notice.
TEST_F(EncodingRun, ForcedEncodingAppliesToEveryLog) {
  const std::string sjis = fixture("sessions/session2.log");
  const std::string utf8 = *iconvFromCp932(sjis, "UTF-8");
  const std::vector<std::string> options = {"/O=out", "/C"};
  const Outcome want = runOver({{"a.log", sjis}}, options);
  EXPECT_EQ(want.result.out.find(kProcessing + "\x81i"), std::string::npos);
  std::vector<std::string> forced = options;
  forced.push_back("/e=utf8");
  const Outcome got = runOver({{"a.log", utf8}, {"b.log", utf8}}, forced);
  const Outcome twice = runOver({{"a.log", sjis}, {"b.log", sjis}}, options);
  EXPECT_TRUE(got.files == twice.files);
  // Read as Shift-JIS, the UTF-8 log has no prompt line: nothing is listed.
  forced.back() = "/E=SJIS";
  const Outcome asSjis = runOver({{"a.log", utf8}}, forced);
  EXPECT_EQ(asSjis.result.exitCode, 0);
  EXPECT_FALSE(asSjis.files.count("tirago1.txt") &&
               !asSjis.files.at("tirago1.txt").empty());
  forced.back() = "/E=AUTO";
  EXPECT_TRUE(runOver({{"a.log", utf8}}, forced).files == want.files);
}

}  // namespace
}  // namespace mebra
