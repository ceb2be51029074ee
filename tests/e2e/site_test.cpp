// End-to-end runs of the catalogue site (/H=): the pages a run writes, as
// files. How they behave in a browser is tested in tests/browser.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_harness.h"

namespace mebra {
namespace {

namespace fs = std::filesystem;

class SiteRun : public E2eTest {
 protected:
  // Every file under `relative`, by its name there, with its bytes.
  std::map<std::string, std::string> tree(const std::string& relative) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& item :
         fs::directory_iterator(dir().pathOf(relative), error)) {
      const std::string name = item.path().filename().string();
      files[name] = get(relative + "/" + name);
    }
    return files;
  }
};

TEST_F(SiteRun, NeedsTheDatabaseAndADirectory) {
  putFixture("sessions/session1.log");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/H=site"},
        std::vector<std::string>{"session1.log", "/H=site"},
        std::vector<std::string>{"/S=c.db", "/H"},
        std::vector<std::string>{"/S=c.db", "/H="}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = runMebra(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\nusage\n"), std::string::npos);
    EXPECT_FALSE(has("site"));
    EXPECT_FALSE(has("C.DB"));
  }
  // Only the directory itself is made.
  const RunResult r = runMebra({"session1.log", "/S=c.db", "/H=no/site"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ERROR: no/site\\"), std::string::npos) << r.err;
}

TEST_F(SiteRun, SameDatabaseGivesTheSameBytes) {
  putFixture("sessions/session1.log");
  putFixture("sessions/session2.log");
  const RunResult first =
      runMebra({"session1.log", "session2.log", "/S=c.db", "/H=site"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("\nsite\\index.html "), std::string::npos)
      << first.out;
  const std::map<std::string, std::string> written = tree("site");
  ASSERT_FALSE(written.empty());
  for (const auto& [name, bytes] : written) {
    SCOPED_TRACE(name);
    // Names of the site's own making, never of the log's text.
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-."),
              std::string::npos);
    EXPECT_NE(name.substr(name.size() - 4), ".tmp");
    EXPECT_FALSE(bytes.empty());
  }
  for (const char* name : {"index.html", "search.html", "search-index.js",
                           "search-0.js", "style.css", "site.js"}) {
    EXPECT_EQ(written.count(name), 1u) << name;
  }
  // A part that a killed run left is replaced, and a page that was there is
  // written again whole.
  put("site/index.html.tmp", "half a pa");
  put("site/index.html", "old");
  const RunResult again = runMebra({"/S=c.db", "/H=site"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(tree("site"), written);
}

TEST_F(SiteRun, TextsOfTheLogAreEscaped) {
  putFixture("site/hostile.log");
  const RunResult r = runMebra({"hostile.log", "/S=c.db", "/H=site"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string pages;
  for (const auto& [name, bytes] : tree("site")) {
    if (name.size() > 5 && name.substr(name.size() - 5) == ".html")
      pages += bytes;
  }
  for (const char* text : {
           "&lt;script&gt;alert(3)&lt;/script&gt; &quot;quoted&quot; &amp; "
           "&#39;single&#39; &lt;/td&gt;&lt;/tr&gt;",
           "&lt;img src=x onerror=alert(4)&gt;&amp;lt;not a tag&amp;gt;",
           "&lt;B&gt;&amp;&#39;&quot;X",
           "&lt;i&gt;&#39;&quot;&amp;&lt;",
           "３．データ&amp;amp;&quot;ライブラリ&quot;",
       }) {
    EXPECT_NE(pages.find(text), std::string::npos) << text;
  }
  for (const char* text :
       {"<img", "<B>", "<i>", "alert(3)</script>", "onerror=alert(4)>"}) {
    EXPECT_EQ(pages.find(text), std::string::npos) << text;
  }
  // In the search's data, the texts are string literals that hold no
  // markup character.
  const std::string data = get("site/search-0.js");
  EXPECT_NE(data.find("\\u003cscript\\u003ealert(3)\\u003c/script\\u003e "
                      "\\\"quoted\\\" \\u0026 'single'"),
            std::string::npos)
      << data;
  EXPECT_EQ(data.find('<'), std::string::npos);
}

}  // namespace
}  // namespace mebra
