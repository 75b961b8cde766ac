// docsearch_test.cpp - the documentation search page: pages written from a
// database of fixture documents, their lists and links, style files, the
// excerpts and their highlighting, and hostile texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kro/path.h"
#include "kro/pathlist.h"
#include "reference/docdb.h"
#include "reference/docsearch.h"
#include "support/searchtree.h"
#include "support/tempdir.h"

namespace {

// Adds a docs folder to the search tree, with three reference pages and one help patcher, and
// builds the database from it. The tests mostly call search(), which has the result page written
// and returns its HTML for them to look through.
class DocsearchTest : public kro_test::SearchTree {
protected:
    DocsearchTest() : SearchTree("/tmp/kro_docsearch_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        sqlite_initclass();
        folder("docs/refpages/kro-ref");
        write("docs/refpages/kro-ref/loadbang.kroref.xml",
              "<q37object name=\"loadbang\"><digest>Send a bang when a patcher is loaded</digest></q37object>");
        // The XML entity stands for "<", so the text to be found is "a<b"; the escaping test
        // searches for exactly that and expects the entity again in the HTML.
        write("docs/refpages/kro-ref/gate.kroref.xml",
              "<q37object name=\"gate\"><digest>the gate and the gate, a&lt;b</digest></q37object>");
        // "Gate" in this digest makes a search for "gate" find two pages, which the test of their
        // order needs.
        write("docs/refpages/kro-ref/delay.kroref.xml",
              "<q37object name=\"delay\"><digest>Delay a bang, as a timed Gate would</digest></q37object>");
        write("docs/help/loadbang.krohelp", "{ \"text\": \"loadbang help\" }");
        // The build comes after the files are written, and the path cache is rebuilt after that,
        // so the cache is made with the database already in the folder.
        ASSERT_EQ(docdb_build((root_ + "/docs").c_str(), (root_ + "/docs/kro5db.sqlite").c_str()), 0);
        path_addpath(folder("docs"), 1, 0);
        path_buildcache();
    }

    void write(const std::string &relative, const std::string &text)
    {
        // An output stream does not create missing folders, so they are made first. The stream is
        // a temporary and closes at the end of its statement, leaving the file complete for the
        // next reader.
        std::filesystem::create_directories(std::filesystem::path(root_ + "/" + relative).parent_path());
        std::ofstream(root_ + "/" + relative) << text;
    }

    // docsearch_write_page() returns the path of the page through its second argument; the text of
    // that file is what the caller gets.
    static std::string search(const char *text)
    {
        std::string page;
        EXPECT_EQ(docsearch_write_page(text, &page), 0) << text;
        return kro_test::read_file(page);
    }
};

TEST_F(DocsearchTest, PagesAreNumberedListTheMatchesAndCopyStylesOnlyWhenMissing)
{
    // The counter may already have moved on through other tests in the same process, so the
    // expected number is taken relative to it instead of being fixed at 1.
    kro_int first = docsearch_count() + 1;
    std::string page;
    ASSERT_EQ(docsearch_write_page("zzqq", &page), 0);
    EXPECT_EQ(std::filesystem::path(page).filename(), "searchresults" + std::to_string(first) + ".html");
    std::string none = kro_test::read_file(page);
    EXPECT_NE(none.find("\n\t\t 0 total search results\n"), std::string::npos);
    // Without matches the page has no list headings at all, not even empty ones.
    EXPECT_EQ(none.find("header2"), std::string::npos);
    EXPECT_NE(none.find("<title>Search Results</title>"), std::string::npos);
    // The first parent_path() drops the file name and the next three each climb one folder, to the
    // place where the style files are kept.
    std::filesystem::path kro = std::filesystem::path(page).parent_path().parent_path().parent_path().parent_path();
    std::filesystem::path css = kro / "_q37_common.css";
    ASSERT_TRUE(std::filesystem::exists(css));
    // The copied style file is overwritten with a marker. If the next search copied it again, the
    // marker would be gone at the end of the test.
    std::ofstream(css) << "kept";

    std::string found = search("loadbang");
    // The two results are the reference page and the help patcher of the same object, counted
    // together here and one by one under their own headings.
    EXPECT_NE(found.find("\t\t 2 total search results"), std::string::npos) << found;
    EXPECT_NE(found.find("Reference Pages (1 results)"), std::string::npos);
    EXPECT_NE(found.find("loadbang.kroref.xml\">loadbang</a>"), std::string::npos);
    EXPECT_NE(found.find("Help Patchers (1 results)"), std::string::npos);
    EXPECT_NE(found.find("kro:openfilefront/loadbang.krohelp/loadbang.krohelp"), std::string::npos);
    EXPECT_EQ(kro_test::read_file(css.string()), "kept");  // not copied again
}

TEST_F(DocsearchTest, HostileTextsFindOnlyLiteralMatchesAndAreEscaped)
{
    std::string before = kro_test::read_file(root_ + "/docs/kro5db.sqlite");
    // No fixture text here holds a percent sign or an underscore, so zero is right for both. Taken
    // as wildcards they would match pages.
    for (const char *text : {"x\" OR 1=1 --", "'; DROP TABLE docs; --", "%", "_"})
        EXPECT_NE(search(text).find("\t\t 0 total search results"), std::string::npos) << text;
    EXPECT_EQ(kro_test::read_file(root_ + "/docs/kro5db.sqlite"), before);
    std::string page = search("a<b");
    EXPECT_NE(page.find("<strong>a&lt;b</strong>"), std::string::npos) << page;
    // The raw form must be missing from the whole page, which covers the excerpt and any other
    // place where the searched text is repeated.
    EXPECT_EQ(page.find("a<b"), std::string::npos);
}

// The page named as the searched text comes first, though the database holds
// the pages in the order of their files ("delay" before "gate"); the case of
// the text does not matter.
TEST_F(DocsearchTest, ThePageNamedAsTheTextIsListedFirst)
{
    for (const char *text : {"gate", "Gate"}) {
        const std::string page = search(text);
        // The patterns include the file name and the link text, so the word "gate" inside an
        // excerpt can't be mistaken for the link.
        const size_t gate = page.find("gate.kroref.xml\">gate</a>"), delay = page.find("delay.kroref.xml\">delay</a>");
        ASSERT_NE(gate, std::string::npos) << page;
        ASSERT_NE(delay, std::string::npos) << page;
        EXPECT_LT(gate, delay) << text;
    }
}

TEST(DocsearchExcerpt, StartsAtCapitalsCutsLongTextsAndHighlightsEveryMatch)
{
    // With "A" before them the sixty letters put the match 61 bytes after the capital. That is too
    // far back, so the excerpt starts at the match itself.
    std::string sixty(60, 'x');
    std::string long_text = "Start " + std::string(200, 'y') + " tail";
    std::string exact(150, 'z');
    struct Case {
        std::string content, text, excerpt;
    } cases[] = {
        {"Gate opens", "Gate", "<strong>Gate</strong> opens"},                         // match at a capital start
        {"A" + sixty + "match here", "match", "<strong>match</strong> here"},          // capital 61 bytes back
        {"x Big match", "match", "Big <strong>match</strong>"},                        // nearest capital before
        {"the gate and the gate", "gate", "<strong>gate</strong> and the <strong>gate</strong>"},
        {exact, "q", exact},                                                           // exactly 150: no " ..."
        {"Tab\there\nline", "here", "Tab <strong>here</strong> line"},
    };
    // In the fourth case there is no capital before the match, so the leading "the " is dropped
    // and both matches are marked. In the last case the tab and the line feed come out as blanks.
    for (const Case &c : cases)
        EXPECT_EQ(docsearch_excerpt(c.content, c.text), c.excerpt) << c.content;
    // The content is 211 bytes long and "tail" begins at byte 207, well past the 150 bytes that
    // still fit uncut.
    std::string cut = docsearch_excerpt(long_text, "Start");
    EXPECT_EQ(cut.substr(cut.size() - 4), " ...");
    EXPECT_EQ(cut.find("tail"), std::string::npos);
}

TEST(DocsearchExcerpt, ReplacesOldEightBitBytesOnlyOutsideUtf8)
{
    // Here 0xd2 and 0xd3 become quotes and 0xd1 a hyphen. What follows each of them is not a UTF-8
    // continuation byte, so they can't belong to a longer character.
    EXPECT_EQ(docsearch_excerpt("A\xd2quoted\xd3 \xd1 dash", "x"), "A&quot;quoted&quot; - dash");
    std::string utf8 = "caf\xc3\xa9 \xe2\x80\x94 ok";
    EXPECT_EQ(docsearch_excerpt(utf8, "x"), utf8);
    // The "M" shifts the two-byte characters to odd offsets. A plain cut after 150 bytes would
    // keep offsets 0 to 149, and 149 is the first byte of a pair, so the cut has to move to a
    // character boundary.
    std::string accents;
    for (int i = 0; i < 100; i++)
        accents += "\xc3\xa9";
    std::string cut = docsearch_excerpt("M" + accents + " end", "M");
    cut = cut.substr(0, cut.size() - 4);  // " ..."
    EXPECT_EQ(cut.substr(cut.size() - 2), "\xc3\xa9");  // never half a character
}

}  // namespace
