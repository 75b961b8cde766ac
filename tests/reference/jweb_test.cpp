// jweb_test.cpp - the web-view box over a fake engine: program links, the
// address fix-up, history, box state, painting, find and autosize, and whose
// work the page's events are.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "kro/attr.h"
#include "kro/jdrag.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jdraw.h"
#include "files/pathcache.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/systimer.h"
#include "jweb_fixture.h"
#include "kernel/workorigin.h"
#include "kro/loader.h"
#include "reference/webchild.h"
#include "support/logicaltime.h"
#include "support/made.h"
#include "support/tempdir.h"
#include "files/path_internal.h"
#include "files/loader_internal.h"
#include "kernel/classic_internal.h"
#include "patcher/jdrag_internal.h"
#include "files/workgate.h"

using namespace kro_test;

namespace {

// Drives a web-view box by messages, attributes and direct calls and compares what comes out in
// three logs: engine operations, lines from the box's outlet, and console lines. Giving the box a
// view creates its fake engine, and the test then plays the page by calling the webbridge_page_*
// functions with that engine's KroWeb. Reading a log empties it, so a test drains what earlier
// steps left before it compares a step's exact output. The last group feeds lines of the child
// program instead and runs steps inside a document's load or a user's event, to check whose work
// the page's events count as.
TEST_F(WebTest, PiecesOfALinkBecomeNumbersOnlyWhenTheyReadAsOne)
{
    // A number is an optional minus and digits with at most one point: "-.5" needs no digit before
    // the point and becomes -0.5. A plus sign, an exponent, a second point or a trailing minus
    // leaves the whole piece a symbol, and so do "-", "." and the empty piece, which hold no
    // digit.
    struct Case {
        const char *piece;
        const char *atom;
    } cases[] = {
        {"-5", "long:-5"}, {"2.5", "float:2.5"}, {"-.5", "float:-0.5"}, {"1e5", "sym:1e5"}, {"+5", "sym:+5"},
        {"5-", "sym:5-"},  {"1.2.3", "sym:1.2.3"}, {"-", "sym:-"},     {".", "sym:."},     {"", "sym:"},
        {"7", "long:7"},   {"a", "sym:a"},
    };
    for (const Case &c : cases) {
        t_atom a;
        jweb_make_atom(&a, c.piece);
        EXPECT_EQ(describe(a), c.atom) << c.piece;
    }
}

TEST_F(WebTest, AKromessageLinkIsSplitAtUnescapedSlashesAndDecoded)
{
    t_jweb *x = make();
    // Splitting comes before decoding: "a%2Fb/c%20d" is two pieces, "a/b" and "c d", because the
    // escaped slash is not yet a slash when the text is cut. An empty piece in the middle is kept,
    // hence the two spaces for "a//b", but a slash at the end adds none and a slash at the start
    // stays in the first piece. An escaped slash keeps its backslash. A percent sign without two
    // hex digits stays as typed, and the lone byte FF becomes the three bytes of U+FFFD.
    struct Case {
        const char *text;
        const char *line;
    } cases[] = {
        {"set/1/2.5/abc", "web: kromessage set 1 2.5 abc"},
        {"a//b", "web: kromessage a  b"},
        {"a/b/", "web: kromessage a b"},
        {"a/b\\/", "web: kromessage a b\\/"},
        {"a\\/b", "web: kromessage a\\/b"},
        {"/a", "web: kromessage /a"},
        {"", "web: kromessage "},
        {"a%2Fb/c%20d", "web: kromessage a/b c d"},
        {"bad%zz/%4", "web: kromessage bad%zz %4"},
        {"caf\xC3\xA9/\xFF", "web: kromessage caf\xC3\xA9 \xEF\xBF\xBD"},
    };
    for (const Case &c : cases) {
        jweb_kromessage(x, 1, c.text);
        EXPECT_EQ(sink_taken(), std::vector<std::string>{c.line}) << c.text;
    }
    // The text has 1501 slashes in a row after the long piece. The last one ends the text and adds
    // no piece, as in "a/b/", so 1500 empty pieces follow the 3000 letters, and each adds only the
    // space before it: 3000 + 1500 characters after the prefix.
    std::string longpiece(3000, 'q');
    jweb_kromessage(x, 1, (longpiece + "/" + std::string(1500, '/')).c_str());
    std::vector<std::string> got = sink_taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), std::string("web: kromessage ").size() + 3000 + 1500);  // nothing cut at 1024
}

// Binds a sink to "kro" for the life of the object.
struct KroSink {
    // Both members are initialised before this body runs, so the earlier binding is already saved
    // in "was" when the symbol is bound to the new sink.
    KroSink() : was(_common_symbols->s_kro->s_thing) { _common_symbols->s_kro->s_thing = sink; }
    ~KroSink()
    {
        // The old binding goes back before the sink is freed, so that the symbol never points to a
        // freed object.
        _common_symbols->s_kro->s_thing = was;
        object_free(sink);
    }
    t_object *sink = sink_new("kro");
    // What "kro" was bound to before, possibly null; put back by the destructor.
    t_object *was;
};

TEST_F(WebTest, AKroLinkFromThePatchSendsItsMessageToKro)
{
    t_jweb *x = make();
    view(x);
    KroSink kro;
    // The link comes in a message from the patch, not from a page, so the box takes it as a
    // program link at once. Its first piece is the message name, and the others are decoded into
    // arguments: "a%20b.txt" arrives as one symbol with a space in it.
    send(x, "read", {sym("kro:openfilefront/a%20b.txt/x")});
    EXPECT_EQ(sink_taken(), std::vector<std::string>{"kro: openfilefront a b.txt x"});
    EXPECT_TRUE(engine_taken().empty());  // a program link is never loaded
}

TEST_F(WebTest, KroLinksFromAPageRunOnlyTheDocumentCommandsOfTrustedPages)
{
    t_jweb *x = make();
    view(x);
    KroSink kro;
    KroWeb *web = engine_of(x)->web;
    char temp[KRO_PATH_MAX];
    ASSERT_EQ(path_tonativename(path_tempfolder(), nullptr, temp), 0);
    // A page in the temporary folder, given as a file URL; the table below expects some commands
    // to run from here that are refused to a page from a web host.
    std::string trusted = std::string("file://") + temp + "/page.html";
    // The search page's help-patcher link, from where the documentation window writes it.
    std::string results = std::string("file://") + temp + "/kro/docwindow/search/results/searchresults1.html";
    // Both the command and its argument count. The page on a web host may not even open a file,
    // the local page may do so but not quit, and launchbrowser takes an https address but not a
    // javascript one. A refused link sends nothing to "kro" and leaves one console line that names
    // the command.
    struct Case {
        const char *page;    // the page's URL
        const char *link;
        std::vector<std::string> kro;      // what "kro" gets
        std::vector<std::string> console;  // the console lines
    } cases[] = {
        {"http://example.org/", "kro:openfilefront/a.txt", {}, {"jweb: kro: link refused: openfilefront"}},
        {trusted.c_str(), "kro:quit", {}, {"jweb: kro: link refused: quit"}},
        {trusted.c_str(), "kro:openfilefront/a%2Fb.txt", {"kro: openfilefront a/b.txt"}, {}},
        {trusted.c_str(), "kro:launchbrowser/https:%2F%2Fexample.org", {"kro: launchbrowser https://example.org"}, {}},
        {trusted.c_str(), "kro:launchbrowser/javascript:x", {}, {"jweb: kro: link refused: launchbrowser"}},
        {trusted.c_str(), "http://example.org/", {}, {}},
        {results.c_str(), "kro:openfilefront/loadbang.krohelp/loadbang.krohelp",
         {"kro: openfilefront loadbang.krohelp loadbang.krohelp"}, {}},
    };
    for (const Case &c : cases) {
        // The page is set straight in the box's url field, without a load, because the link is
        // judged by that field.
        x->url = gensym(c.page);
        bool taken = webbridge_page_link(web, c.link);
        // The result says whether the link was taken as a program link, not whether it ran: a
        // refused "kro:" link still gives true, so the engine won't go there, while the http link
        // gives false and writes nothing.
        EXPECT_EQ(taken, std::strncmp(c.link, "kro:", 4) == 0) << c.link;
        EXPECT_EQ(sink_taken(), c.kro) << c.link;
        EXPECT_EQ(console_texts(), c.console) << c.link;
    }
}

TEST_F(WebTest, TheSameEscapedSlashGivesTheSamePiecesFromAPageAndFromRead)
{
    t_jweb *x = make();
    view(x);
    // Once from the patch and once from the page. Both must split before they decode, so that each
    // gives the two pieces "a/b" and "c"; decoding first would give three pieces.
    send(x, "read", {sym("kromessage:a%2Fb/c")});
    EXPECT_TRUE(webbridge_page_link(engine_of(x)->web, "kromessage:a%2Fb/c"));
    EXPECT_EQ(sink_taken(), (std::vector<std::string>{"web: kromessage a/b c", "web: kromessage a/b c"}));
}

TEST_F(WebTest, TypedAddressesAreFixedUp)
{
    t_jweb *x = make();
    view(x);
    struct Case {
        const char *text;
        const char *loaded;
    } cases[] = {
        {"foo", "load http://foo.com"},
        {"foo.org", "load http://foo.org"},
        {"a:b", "load a:b"},  // a URL with a scheme is left as it is
        {"file:///etc/passwd", "load file:///etc/passwd"},
        {"https://localhost", "load https://localhost"},
        {"x-app+v1.2:thing", "load x-app+v1.2:thing"},
        {"1ab:c", "load 1ab:c.com"},  // no scheme: a scheme begins with a letter
    };
    for (const Case &c : cases) {
        send(x, "read", {sym(c.text)});
        EXPECT_EQ(engine_taken(), std::vector<std::string>{c.loaded}) << c.text;
    }
    // A read without arguments shows a blank page, but the box records the empty symbol as its url
    // and not "about:blank".
    send(x, "read");
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"load about:blank"});
    EXPECT_EQ(x->url, gensym(""));
}

TEST_F(WebTest, AFileNamedWithoutSchemeLoadsTheFileAndNotAHost)
{
    TempDir dir;
    const std::string page = dir.file("page.html");
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the box looks for it.
    std::ofstream(page) << "<html></html>";
    t_jweb *x = make();
    view(x);
    send(x, "read", {sym(page.c_str())});
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"load file://" + page});
    // A name the search path finds (its default folder, as a patcher's own).
    pathlist_stash_for_tests();
    // The default folder is changed only between the stash and the unstash of the search path, so
    // that later tests find the path as it was. The file name alone now leads to the same full
    // path as before.
    path_setdefault(path_fromfsref(dir.path.c_str()), 0);
    send(x, "read", {sym("page.html")});
    pathlist_unstash_for_tests();
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"load file://" + page});
    // A name that names no file is still a typed address.
    send(x, "read", {sym("kro_no_such_page.html")});
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"load http://kro_no_such_page.html"});
}

// Plays a visit of url as the page reports it: title, then URL.
void visit(t_jweb *x, const char *url, const char *title = "T")
{
    // The first live engine is used, whatever box is passed, so this helper fits tests in which
    // the visiting box got its view first. at() throws when no view has made an engine yet.
    KroWeb *web = g_engines.at(0)->web;
    // The load has to start before the title is reported, as for a real page: the title with its
    // URL is what makes the box record the visit in its stack and history.
    webbridge_page_started(web);
    webbridge_page_title(web, title, url);
}

std::vector<std::string> stack_of(t_jweb *x)
{
    std::vector<std::string> out;
    // Index 0 is the newest page. The stack pointer is null until the box needs a stack, which
    // reads here as an empty list.
    for (kro_int i = 0; x->stack && i < linklist_getsize(x->stack); i++)
        out.push_back(static_cast<t_symbol *>(linklist_getindex(x->stack, i))->s_name);
    return out;
}

kro_int can(t_jweb *x, const char *which)
{
    // Starts at -1, which is neither yes nor no, so a box that doesn't answer can't pass for one
    // that says 0.
    kro_int out = -1;
    object_method(x, gensym(which), &out);
    return out;
}

TEST_F(WebTest, BackAndForwardStepTheBoxsOwnStack)
{
    t_jweb *x = make();
    view(x);
    // Each address is first read and then visited, because the read alone only starts a load; the
    // page's report puts it on the stack.
    for (const char *u : {"http://u1.org/a", "http://u2.org/a", "http://u3.org/a"}) {
        send(x, "read", {sym(u)});
        visit(x, u);
    }
    EXPECT_EQ(stack_of(x), (std::vector<std::string>{"http://u3.org/a", "http://u2.org/a", "http://u1.org/a"}));
    engine_taken();
    // "back" sets the box's url before the page reports, so the visit can echo x->url. The visit
    // of a page reached this way moves nothing and adds no entry: the stack keeps its 3 entries
    // while stackpos goes from 0 to 2.
    for (int i = 0; i < 2; i++) {
        send(x, "back");
        visit(x, x->url->s_name);
    }
    EXPECT_EQ(x->stackpos, 2);
    EXPECT_EQ(x->url, gensym("http://u1.org/a"));
    EXPECT_EQ(engine_taken(), (std::vector<std::string>{"load http://u2.org/a", "load http://u1.org/a"}));
    EXPECT_EQ(stack_of(x).size(), 3u);
    EXPECT_EQ(can(x, "canback"), 0);
    EXPECT_EQ(can(x, "canforward"), 1);

    // A new address read from the middle of the stack drops the newer pages first. With stackpos 2
    // the entries for u3 and u2 go, u4 is put in front of u1, and the position is 0 again.
    send(x, "read", {sym("http://u4.org/a")});
    visit(x, "http://u4.org/a");
    EXPECT_EQ(stack_of(x), (std::vector<std::string>{"http://u4.org/a", "http://u1.org/a"}));
    EXPECT_EQ(x->stackpos, 0);
}

TEST_F(WebTest, BackAtTheOldestPageReadsNothing)
{
    t_jweb *x = make();
    view(x);
    send(x, "read", {sym("http://u1.org/a")});
    visit(x, "http://u1.org/a");
    engine_taken();
    EXPECT_EQ(can(x, "canback"), 0);
    // With one entry there is nothing older to load. The box then holds no page: url becomes null,
    // not the empty symbol, and the title becomes empty, while the position stays at 0.
    send(x, "back");
    EXPECT_EQ(x->url, nullptr);
    EXPECT_EQ(x->title, gensym(""));
    EXPECT_EQ(x->stackpos, 0);
    EXPECT_TRUE(engine_taken().empty());
    // The placeholder of an unlocked view shows "jweb".
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 320, 240);
    t_jgraphics *g = jgraphics_create(surface);
    // The url is null at this point, so this checks that painting copes with a box that shows no
    // page. No pixel is compared.
    jweb_paintinfo(x, g, 320, 240);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(surface);
}

TEST_F(WebTest, AVisitRecordsViewsTitleAndTheHostSlash)
{
    t_jweb *x = make();
    view(x);
    send(x, "read", {sym("http://127.0.0.1:8123")});
    // A URL with only a host gets a slash at its end, in the outlet line and in the attribute
    // alike. Without it, the two spellings of the same address would count as two pages in the
    // history.
    visit(x, "http://127.0.0.1:8123", "Home");
    EXPECT_EQ(sink_taken(), (std::vector<std::string>{"web: title Home", "web: url http://127.0.0.1:8123/"}));
    EXPECT_EQ(object_attr_getsym(x, gensym("url")), gensym("http://127.0.0.1:8123/"));
    send(x, "read", {sym("http://b.org/x")});
    visit(x, "http://b.org/x", "B");
    send(x, "read", {sym("http://127.0.0.1:8123/")});
    visit(x, "http://127.0.0.1:8123/", "Again");
    sink_taken();
    send(x, "gethistory");
    std::vector<std::string> lines = sink_taken();
    // Two pages and the closing line. The history keeps one entry for each URL, so the second
    // visit to the first page raises its views to 2, replaces "Home" by "Again" and moves it to
    // the front.
    ASSERT_EQ(lines.size(), 3u);
    std::string now = std::to_string(kro_int(systime_seconds()));
    // A search from position 0 that may only match there tests the start of the line, so the
    // access time at its end, which depends on the clock, is left out.
    EXPECT_EQ(lines[0].rfind("web: history http://127.0.0.1:8123/ Again 2 ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("web: history http://b.org/x B 1 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "web: history done");
    // Unlike the history, the stack has an entry for each visit, so the first page is there twice.
    EXPECT_EQ(stack_of(x), (std::vector<std::string>{"http://127.0.0.1:8123/", "http://b.org/x", "http://127.0.0.1:8123/"}));
}

TEST_F(WebTest, TheListSortsByLastAccessAsAnUnsignedNumber)
{
    t_jweb *x = make();
    view(x);
    // A visit puts its page at the front of the history, so the list now runs c, b, a. That is why
    // the index below is 2 - i: it gives times[0] to a, times[1] to b and times[2] to c.
    for (const char *u : {"http://a.org/x", "http://b.org/x", "http://c.org/x"})
        visit(x, u);
    // 0x90000000 is 2415919104, above the largest signed 32-bit number, 2147483647. Compared as
    // signed 32-bit values it would be negative and put a first; compared unsigned the order is 5,
    // 7, 2415919104, which is b, c, a.
    kro_int times[] = {kro_int(0x90000000u), 5, 7};  // a, b, c; a is the latest when read unsigned
    for (kro_int i = 0; i < 3; i++)
        static_cast<t_jweb_history *>(linklist_getindex(x->history, 2 - i))->last_access = times[i];
    jweb_history_sort(x);
    std::vector<std::string> order;
    for (kro_int i = 0; i < 3; i++)
        order.push_back(static_cast<t_jweb_history *>(linklist_getindex(x->history, i))->url->s_name);
    EXPECT_EQ(order, (std::vector<std::string>{"http://b.org/x", "http://c.org/x", "http://a.org/x"}));
}

// HOME in a private folder, for the history folder under ~/.config.
struct PrivateHome {
    // Both members are ready before the body runs, so the old value is copied before HOME is
    // replaced. A copy is needed because the text that getenv returns may change with setenv.
    PrivateHome() : was(std::getenv("HOME") ? std::getenv("HOME") : "") { setenv("HOME", dir.path.c_str(), 1); }
    // The folder object is destroyed after this body, so HOME no longer names it by then.
    ~PrivateHome() { setenv("HOME", was.c_str(), 1); }
    std::string history(const char *name) const { return dir.path + "/.config/Borvane/" + name; }
    TempDir dir;
    std::string was;
};

TEST_F(WebTest, WritehistoryWritesTheListNewestFirstInTheHistoryFolder)
{
    PrivateHome home;
    t_jweb *x = make();
    view(x);
    send(x, "writehistory", {sym("_default")});
    EXPECT_FALSE(std::filesystem::exists(home.history("jweb_history.xml")));  // no visit, no file
    visit(x, "http://a.org/x", "A & B");
    visit(x, "http://b.org/x", "B");
    // The two reserved names stand for fixed files: "_default" for jweb_history.xml and
    // "_documentation" for jweb_documentation_history.xml. The folder doesn't exist in the new
    // HOME, so writing has to create it as well.
    send(x, "writehistory", {sym("_default")});
    send(x, "writehistory", {sym("_documentation")});
    std::ifstream in(home.history("jweb_history.xml"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<?xml"), std::string::npos);
    EXPECT_NE(text.find("utf-8"), std::string::npos);
    EXPECT_NE(text.find("<jweb_history>"), std::string::npos);
    // The positions of the two entries are kept because their order is part of the result: b was
    // visited last and has to come first in the file. The entry for a also shows that "&" in a
    // title is written as "&amp;".
    size_t b = text.find("<history_entry url=\"http://b.org/x\" title=\"B\" views=\"1\" last_access=\"");
    size_t a = text.find("<history_entry url=\"http://a.org/x\" title=\"A &amp; B\" views=\"1\"");
    EXPECT_NE(b, std::string::npos) << text;
    EXPECT_NE(a, std::string::npos) << text;
    EXPECT_LT(b, a);
    EXPECT_TRUE(std::filesystem::exists(home.history("jweb_documentation_history.xml")));
}

TEST_F(WebTest, WritehistoryRefusesNamesThatLeaveTheHistoryFolder)
{
    PrivateHome home;
    t_jweb *x = make();
    view(x);
    visit(x, "http://a.org/x");
    console_texts();
    // A name may not hold a folder separator and may not be empty. Each refused name leaves
    // exactly one console line, which is why the console is drained before the loop and in each
    // round.
    for (const char *name : {"../escape.xml", "a/b.xml", ""}) {
        send(x, "writehistory", {sym(name)});
        std::vector<std::string> lines = console_texts();
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_NE(lines[0].find("writehistory: bad file name"), std::string::npos);
    }
    // The history folder is .config/Borvane, so "../escape.xml" taken from there would have landed
    // here, one folder up.
    EXPECT_FALSE(std::filesystem::exists(home.dir.path + "/.config/escape.xml"));
    send(x, "writehistory", {sym("mine.xml")});
    EXPECT_TRUE(std::filesystem::exists(home.history("mine.xml")));
}

// The URLs of a box's list, newest first, each with its views and last access.
std::vector<std::string> list_of(t_jweb *x)
{
    std::vector<std::string> out;
    for (kro_int i = 0; x->history && i < linklist_getsize(x->history); i++) {
        auto *e = static_cast<t_jweb_history *>(linklist_getindex(x->history, i));
        // The fields are joined by single spaces, so an entry with an empty title shows two spaces
        // in a row between its URL and its views.
        out.push_back(std::string(e->url->s_name) + " " + e->title->s_name + " " + std::to_string(e->views) + " " +
                      std::to_string(e->last_access));
    }
    return out;
}

TEST_F(WebTest, AHistoryFileReadsBackSortedByLastAccess)
{
    PrivateHome home;
    std::filesystem::create_directories(home.history(""));
    std::ofstream(home.history("jweb_history.xml"))
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<jweb_history>\n"
           "<history_entry url=\"http://b.org/x\" title=\"Bee page\" views=\"3\" last_access=\"200\"/>\n"
           "<history_entry title=\"no url\" views=\"9\" last_access=\"1\"/>\n"
           "<history_entry url=\"http://a.org\" views=\"1\" last_access=\"100\"/>\n"
           "</jweb_history>\n";
    std::ofstream(home.history("other.xml")) << "<?xml version=\"1.0\"?><nothing/>";
    t_jweb *x = make();
    view(x);
    t_atom name = sym("_default");
    jweb_history_read(x, nullptr, 1, &name);
    EXPECT_TRUE(list_of(x).empty()) << "a box that has shown nothing reads nothing";
    // An empty list is enough to make the box take entries from the file; the read before did
    // nothing because the list was null.
    x->history = linklist_new();
    jweb_history_read(x, nullptr, 1, &name);
    EXPECT_EQ(list_of(x), (std::vector<std::string>{"http://a.org/  1 100", "http://b.org/x Bee page 3 200"}));
    console_texts();
    const struct {
        const char *name;
        const char *error;
    } bad[] = {{"missing.xml", "could not find specified history file"},
               {"other.xml", "not a jweb_history file"},
               {"../jweb_history.xml", "readhistory: bad file name"}};
    for (const auto &c : bad) {
        t_atom a = sym(c.name);
        jweb_history_read(x, nullptr, 1, &a);
        std::vector<std::string> lines = console_texts();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(c.error), std::string::npos) << lines[0];
    }
    // A failed read leaves the list alone: the two entries read before are still there.
    EXPECT_EQ(list_of(x).size(), 2u);
}

TEST_F(WebTest, AnEmptyUrlAttributeChangesNothing)
{
    t_jweb *x = make();
    view(x);
    send(x, "read", {sym("http://a.org/x")});
    engine_taken();
    // The empty symbol isn't taken as a blank page here, unlike a read without arguments, which
    // loads about:blank.
    object_attr_setsym(x, gensym("url"), gensym(""));
    EXPECT_EQ(x->url, gensym("http://a.org/x"));
    EXPECT_TRUE(engine_taken().empty());
}

TEST_F(WebTest, AUrlGivenBeforeAnyViewLoads500MsAfterTheFirstShowing)
{
    // The url comes with the dictionary while the box is being made, when no view and so no engine
    // exists. It waits in pendingurl.
    t_jweb *x = make({0, 0, 320, 240}, {{"url", sym("http://early.org/x")}});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->pendingurl, gensym("http://early.org/x"));
    // The clock is set before the view is given, so the delay counts from 1000 and the load is due
    // at 1000 + 500 = 1500. Checking at 1499 shows that it doesn't come early.
    sched_time_set(1000);
    view(x);
    run_until(1499);
    EXPECT_TRUE(engine_taken().empty());
    run_until(1500);
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"load http://early.org/x"});
    EXPECT_EQ(x->pendingurl, nullptr);
}

TEST_F(WebTest, OnlyOneDroppedFileIsRead)
{
    TempDir dir;
    std::ofstream(dir.file("page.html")) << "<html></html>";
    t_jweb *x = make();
    view(x);
    auto drop = [&](std::vector<t_atom> atoms) {
        using fn = kro_int (*)(t_object *, t_object *, t_pt, kro_int, t_atom *);
        // The method is looked up and called through its exact signature, because it takes a point
        // by value between its pointers and the atom list.
        method m = object_getmethod(x, gensym("dropfiles"));
        return kro_native::fn_cast<fn>(m)(reinterpret_cast<t_object *>(x), nullptr, t_pt{0, 0}, kro_int(atoms.size()),
                                          atoms.data());
    };
    std::string page = dir.file("page.html");
    // Two files are refused even though each alone would do, and so is an atom that is no symbol.
    // Refusal is the answer 0 with no load; the answer 1 goes with a load of the file's URL.
    EXPECT_EQ(drop({sym(page.c_str()), sym(page.c_str())}), 0);
    EXPECT_EQ(drop({lng(3)}), 0);
    EXPECT_TRUE(engine_taken().empty());
    EXPECT_EQ(drop({sym(page.c_str())}), 1);
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"load file://" + page});
}

// The colour of one pixel of the placeholder, as 0..255 components.
std::vector<int> pixel(t_jsurface *s, int px, int py)
{
    t_jrgba c;
    jgraphics_image_surface_get_pixel(s, px, py, &c);
    // Adding 0.5 before the cut to an integer rounds to the nearest step, so a component stored as
    // slightly less than 51/255 still gives 51 and not 50.
    return {int(c.red * 255 + 0.5), int(c.green * 255 + 0.5), int(c.blue * 255 + 0.5), int(c.alpha * 255 + 0.5)};
}

TEST_F(WebTest, AnUnlockedBoxPaintsItsPlaceholder)
{
    t_jweb *x = make();
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 320, 240);
    t_jgraphics *g = jgraphics_create(s);
    jweb_paintinfo(x, g, 320, 240);
    jgraphics_destroy(g);
    t_jrgba fill;
    set_jrgba_from_palette_index(21, &fill);
    // The alpha is 255 whatever the palette says, since the placeholder is painted opaque.
    std::vector<int> want = {int(fill.red * 255 + 0.5), int(fill.green * 255 + 0.5), int(fill.blue * 255 + 0.5), 255};
    EXPECT_EQ(pixel(s, 0, 0)[3], 0);          // the frame of one pixel stays clear
    EXPECT_EQ(pixel(s, 1, 1), want);
    // The last filled pixel of a box of 320 by 240: the one-pixel frame leaves 1 to 318 across and
    // 1 to 238 down. Together with the clear corner at (319, 239) this fixes both edges.
    EXPECT_EQ(pixel(s, 318, 238), want);
    EXPECT_EQ(pixel(s, 319, 239)[3], 0);
    jgraphics_surface_destroy(s);
}

TEST_F(WebTest, ALockedViewShowsThePageAndReloadsAtEachShowing)
{
    t_jweb *x = make();
    // In an unlocked view the component is created at once but stays hidden, so the pointer is
    // good for the whole test.
    TestView *v = view(x, false);
    WebComponent *c = static_cast<WebComponent *>(testview_getcontained(v, x));
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->isShown());
    send(x, "read", {sym("http://a.org/x")});
    engine_taken();
    v->locked = 1;
    object_method(x, gensym("patcherview_notify_locked"), v);
    EXPECT_TRUE(c->isShown());
    // The component is hidden directly, without telling the box, so the next paint has to notice
    // it and show it again.
    c->makeInvisible();
    object_method(x, gensym("paint"), v);
    EXPECT_TRUE(c->isShown());
    // Two showings, two lines: the first showing loads the address and the second only reloads it.
    // A paint of a component already shown adds nothing.
    EXPECT_EQ(engine_taken(), (std::vector<std::string>{"load http://a.org/x", "reload"}));
    object_method(x, gensym("paint"), v);  // already shown: nothing
    EXPECT_TRUE(engine_taken().empty());
    v->locked = 0;
    object_method(x, gensym("paint"), v);
    EXPECT_FALSE(c->isShown());
    c->makeVisible();
    c->makeInvisible();
    v->locked = 1;
    object_method(x, gensym("paint"), v);
    // The component was shown twice since the last check, once directly and once by the paint, but
    // the log holds a single reload.
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"reload"});
}

TEST_F(WebTest, AFailedLoadRestoresUrlAndTitle)
{
    t_jweb *x = make();
    view(x);
    send(x, "read", {sym("http://a.org/x")});
    visit(x, "http://a.org/x", "A");
    sink_taken();
    send(x, "read", {sym("http://127.0.0.1:1/")});
    // The title is cleared as soon as the new address is read, before the page answers. The box
    // therefore has to remember the old url and title until it knows how the load ends.
    EXPECT_EQ(x->title, gensym(""));
    webbridge_page_failed(g_engines[0]->web, "Could not connect", "http://127.0.0.1:1/", false);
    EXPECT_EQ(x->url, gensym("http://a.org/x"));
    EXPECT_EQ(x->title, gensym("A"));
    // The restored url and title are not sent out again; the error is the only line.
    EXPECT_EQ(sink_taken(), std::vector<std::string>{"web: error Could not connect"});
    // A plug-in that takes the load over finishes it.
    webbridge_page_started(g_engines[0]->web);
    // With true as the last argument the same call ends the load as a success: no error line and
    // nothing restored. No title came, so the URL is used as the title too.
    webbridge_page_failed(g_engines[0]->web, "", "http://p.org/x", true);
    EXPECT_EQ(sink_taken(), (std::vector<std::string>{"web: title http://p.org/x", "web: url http://p.org/x"}));
}

TEST_F(WebTest, AFinishWithoutTitleReportsTheUrlOrUntitled)
{
    t_jweb *x = make();
    view(x);
    KroWeb *web = g_engines[0]->web;
    webbridge_page_started(web);
    // With neither a title nor a URL the title falls back to "Untitled", and no url line is sent.
    webbridge_page_finished(web, "");
    EXPECT_EQ(sink_taken(), std::vector<std::string>{"web: title Untitled"});
    webbridge_page_started(web);
    webbridge_page_title(web, "T", "http://t.org/x");
    webbridge_page_finished(web, "http://t.org/x");  // the title came: nothing more
    EXPECT_EQ(sink_taken(), (std::vector<std::string>{"web: title T", "web: url http://t.org/x"}));
}

TEST_F(WebTest, ResourcesAreReportedOnlyWithResReport)
{
    t_jweb *x = make();
    view(x);
    KroWeb *web = g_engines[0]->web;
    webbridge_page_started(web);
    webbridge_page_resource(web, 0);
    EXPECT_TRUE(sink_taken().empty());
    object_attr_setchar(x, gensym("res_report"), 1);
    webbridge_page_resource(web, 0);
    webbridge_page_resource(web, 1);
    webbridge_page_resource(web, 2);
    // The three numbers count resources begun, finished and failed. The event 0 raises the first,
    // 1 the second and 2 the third. The first line already says 2 begun, because the resource that
    // came while reporting was off was counted without being sent.
    EXPECT_EQ(sink_taken(), (std::vector<std::string>{"web: resource 2 0 0", "web: resource 2 1 0", "web: resource 2 1 1"}));
}

TEST_F(WebTest, ThePatcherTitleFollowsThePageTitleWithItsPrefix)
{
    t_jweb *x = make();
    view(x);
    object_attr_setchar(x, gensym("patcher_title"), 1);
    object_attr_setsym(x, gensym("patcher_title_prefix"), gensym("Documentation"));
    jweb_titlecallback(x, "T");
    EXPECT_EQ(object_attr_getsym(patcher_, gensym("title")), gensym("Documentation: T"));
    object_attr_setsym(x, gensym("patcher_title_prefix"), gensym(""));
    // With an empty prefix the ": " goes away too, so the title isn't left with a stray separator
    // in front.
    jweb_titlecallback(x, "U");
    EXPECT_EQ(object_attr_getsym(patcher_, gensym("title")), gensym("U"));
}

TEST_F(WebTest, RepeatedSearchesStepOneOccurrenceFurtherEachTime)
{
    t_jweb *x = make();
    // Set before the view is given, because the box makes itself the view's findmaster when it is
    // told of the view.
    x->enablefind = 1;
    TestView *v = view(x);
    EXPECT_EQ(v->findmaster, reinterpret_cast<t_object *>(x));
    kro_int shows = -1;
    object_method(x, gensym("showfind"), &shows);
    EXPECT_EQ(shows, 1);
    object_method(x, gensym("findnextclicked"));  // no text yet: nothing
    EXPECT_TRUE(engine_taken().empty());
    v->findtext = "ab";
    object_method(x, gensym("findtextchanged"));
    object_method(x, gensym("findnextclicked"));
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"find ab wrap"});
    EXPECT_EQ(webbridge_searchcount(), 2);
    // The engine has no "next": a repeated search runs as many finds as the counter says. The
    // first search ran one and left the counter at 2, so this one runs two and lands one
    // occurrence further.
    object_method(x, gensym("findreturnkeypressed"));
    EXPECT_EQ(engine_taken(), (std::vector<std::string>{"find ab wrap", "find ab wrap"}));
    v->findtext = "cd";
    object_method(x, gensym("findtextchanged"));
    // New text sets the counter back, so there is one find again and not three.
    object_method(x, gensym("findnextclicked"));
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"find cd wrap"});
    // After the first search (counter 2): back to 1 without a search, then
    // 0 and a count of the hits forward without wrapping.
    object_method(x, gensym("findprevclicked"));
    EXPECT_EQ(webbridge_searchcount(), 1);
    EXPECT_TRUE(engine_taken().empty());
    // The fake engine says yes to three searches without wrapping and no to the fourth. Going back
    // from the first occurrence therefore logs four finds and leaves the counter at 3, the number
    // of hits, which is the last occurrence.
    g_engines[0]->hits = 3;
    object_method(x, gensym("findprevclicked"));
    EXPECT_EQ(webbridge_searchcount(), 3);
    EXPECT_EQ(engine_taken(), std::vector<std::string>(4, "find cd"));
    object_method(x, gensym("finddoneclicked"));
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"view finddoneclicked"});
}

// An engine whose search goes on from the page's selection (and wraps by
// itself) runs it once per search, in the asked direction, without the
// counter; a link the engine decoded as a whole keeps its slashes as splits.
TEST_F(WebTest, AnEngineSearchingFromTheSelectionRunsOncePerSearch)
{
    static t_webbridge_ops ops = g_fake_ops;  // the boxes outlive the test body
    // Giving the engine a search operation is what switches the box from counted finds to one call
    // per search. The third argument tells the direction.
    ops.search = [](void *, const char *text, kro_int forward) -> kro_int {
        g_engine_log.push_back(std::string(forward ? "next " : "prev ") + text);
        return 1;
    };
    webbridge_setops(&ops);
    t_jweb *x = make();
    x->enablefind = 1;
    TestView *v = view(x);
    engine_taken();
    // The counter is asked for without naming a box, so its value may come from earlier searches;
    // it is compared with what it was here and not with a fixed number.
    const kro_int count = webbridge_searchcount();
    v->findtext = "ab";
    object_method(x, gensym("findtextchanged"));
    for (const char *click : {"findnextclicked", "findreturnkeypressed", "findprevclicked", "findprevclicked"})
        object_method(x, gensym(click));
    EXPECT_EQ(engine_taken(), (std::vector<std::string>{"next ab", "next ab", "prev ab", "prev ab"}));
    EXPECT_EQ(webbridge_searchcount(), count);
    webbridge_page_programlink(engine_of(x)->web, 1, "a/b/c");
    EXPECT_EQ(sink_taken(), (std::vector<std::string>{"web: kromessage a b c"}));
}

// The documentation window's Edit menu asks the box whether each command can
// run ("cancut" with a pointer to the answer) and runs it ("bcut"): both go
// to the page's engine, which answers.
TEST_F(WebTest, EditCommandsAskAndRunThroughThePagesEngine)
{
    // Indexed by the t_webedit value, so the order has to follow that type. It is static so that
    // the lambdas below can use it without a capture, which they need to fit into the table as
    // plain function pointers.
    static const char *const names[] = {"cut", "copy", "paste", "selectall"};
    static t_webbridge_ops ops = g_fake_ops;  // the boxes outlive the test body
    ops.edit = [](void *, t_webedit c) { g_engine_log.push_back(std::string("edit ") + names[c]); };
    ops.canedit = [](void *, t_webedit c) -> kro_int {
        g_engine_log.push_back(std::string("canedit ") + names[c]);
        // Only paste is refused, so the answer the box gives must come from the engine and for the
        // right command. The command itself still runs after a no: the box doesn't check again.
        return c != WEBEDIT_PASTE;
    };
    webbridge_setops(&ops);
    t_jweb *x = make();
    view(x);
    engine_taken();
    const struct {
        const char *question, *command, *name;
        kro_int can;
    } cases[] = {{"cancut", "bcut", "cut", 1},
                 {"cancopy", "bcopy", "copy", 1},
                 {"canpaste", "bpaste", "paste", 0},
                 {"canselectall", "selectall", "selectall", 1}};
    for (const auto &c : cases) {
        kro_int answer = -1;
        object_method(x, gensym(c.question), &answer);
        EXPECT_EQ(answer, c.can) << c.question;
        object_method(x, gensym(c.command));
        EXPECT_EQ(engine_taken(), (std::vector<std::string>{std::string("canedit ") + c.name,
                                                            std::string("edit ") + c.name}));
    }
    // An engine without editing can do none of them.
    webbridge_setops(&g_fake_ops);
    // In g_fake_ops the editing operations are null. The box then has to write 0 over the -1 by
    // itself, and the commands do nothing.
    t_jweb *plain = make();
    view(plain);
    engine_taken();
    for (const auto &c : cases) {
        kro_int answer = -1;
        object_method(plain, gensym(c.question), &answer);
        EXPECT_EQ(answer, 0) << c.question;
        object_method(plain, gensym(c.command));
    }
    EXPECT_EQ(engine_taken(), std::vector<std::string>{});
}

TEST_F(WebTest, AutosizeKeepsTheMarginsToTheCanvas)
{
    t_jweb *x = make({20, 30, 300, 200});
    TestView *v = view(x);
    object_attr_setchar(x, gensym("autosize"), 1);
    // The margins are what lies between the box and the far edges of the 800 by 600 canvas: 800 -
    // (20 + 300) = 480 across and 600 - (30 + 200) = 370 down.
    EXPECT_DOUBLE_EQ(x->widthmargin, 480);
    EXPECT_DOUBLE_EQ(x->heightmargin, 370);
    v->canvas = {0, 0, 1000, 700};
    jweb_resizehack(x, reinterpret_cast<t_object *>(v));
    t_rect r{};
    jbox_get_patching_rect(reinterpret_cast<t_object *>(x), &r);
    // The position stays and the size follows: 1000 - 20 - 480 = 500 and 700 - 30 - 370 = 300.
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{20, 30, 500, 300}));
    v->canvas = {0, 0, 400, 300};
    jweb_resizehack(x, reinterpret_cast<t_object *>(v));
    jbox_get_patching_rect(reinterpret_cast<t_object *>(x), &r);
    // Here the sums give 400 - 20 - 480 = -100 and 300 - 30 - 370 = -100, so the size stops at its
    // smallest, 80 by 60.
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{20, 30, 80, 60}));
}

TEST_F(WebTest, AViewWithoutAWindowGetsNoEngineAndThePageWaits)
{
    t_jweb *x = make();
    // The view is made by hand and not by view(), because its window flag must be off before the
    // box hears of it. Adding it to views_ leaves the freeing to TearDown.
    auto *v = static_cast<TestView *>(testview_new());
    v->window = false;
    views_.push_back(v);
    object_method(x, gensym("newpatcherview"), v);
    EXPECT_TRUE(g_engines.empty());
    send(x, "read", {sym("http://a.org/x")});
    EXPECT_TRUE(engine_taken().empty());
    EXPECT_TRUE(sink_taken().empty());
}

TEST_F(WebTest, AnEngineThatCannotStartIsReportedForEachView)
{
    // Every operation is null, the one that makes an engine included, so each view ends up without
    // an engine and gives its own console line.
    static const t_webbridge_ops failing = {};
    webbridge_setops(&failing);
    t_jweb *x = make();
    view(x);
    view(x);
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"error loading instance of cocoa bundle",
                                                         "error loading instance of cocoa bundle"}));
    send(x, "read", {sym("http://a.org/x")});  // nothing to load into, no crash
    EXPECT_TRUE(sink_taken().empty());
}

TEST_F(WebTest, AnEngineThatDiesIsReportedOnce)
{
    t_jweb *x = make();
    view(x);
    webbridge_page_lost(g_engines[0]->web);
    // The second report for the same engine has to stay silent, or one crash could fill the
    // console.
    webbridge_page_lost(g_engines[0]->web);
    EXPECT_EQ(console_texts(), std::vector<std::string>{"error loading instance of cocoa bundle"});
}

TEST_F(WebTest, WithoutADisplayTheFirstBoxSaysSoAndKeepsItsUrlPending)
{
    // Without a table of operations the box has no fake engine to use, so it depends on the
    // display, which is taken away next.
    webbridge_setops(nullptr);
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    t_jweb *x = make({0, 0, 320, 240}, {{"url", sym("http://a.org/x")}});
    // The second box is there to show that the message comes once and not for each box.
    t_jweb *y = make();
    view(x);
    EXPECT_EQ(console_texts(), std::vector<std::string>{"jweb: no web view without a display"});
    EXPECT_EQ(x->url, gensym("http://a.org/x"));
    EXPECT_EQ(object_attr_getsym(x, gensym("url")), gensym("http://a.org/x"));
    EXPECT_TRUE(sink_taken().empty());
    (void)y;
    // The variable is set again only if it had a value, so a run without a display stays without
    // one.
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
}

// A dragged thing with a name and a role.
struct TestItem {
    t_object ob;
    void *obex;
    t_symbol *dragrole;
};
t_symbol *testitem_name(TestItem *) { return gensym("page.html"); }

TEST_F(WebTest, DragsOfPatchersAndObjectsAreRefused)
{
    static t_class *c = nullptr;
    // The class is registered once in the process and kept in the static pointer, so running the
    // test again finds it ready.
    if (!c) {
        c = class_new("jwebtestitem", nullptr, nullptr, sizeof(TestItem), nullptr, 0, 0);
        class_obexoffset_set(c, kro_int(offsetof(TestItem, obex)));
        class_addmethod(c, kro_native::as_method(testitem_name), "getname", A_CANT, 0);
        class_addattr(c, attr_offset_new("dragrole", _common_symbols->s_symbol, 0, nullptr, nullptr,
                                         kro_int(offsetof(TestItem, dragrole))));
        class_register(_common_symbols->s_nobox, c);
    }
    jdrag_initclass();
    t_jweb *x = make();
    auto *item = static_cast<TestItem *>(object_alloc(c));
    for (const char *role : {"patcher", "helpfile", "object", "prototype", "clipping", "file", "tutorial"}) {
        t_object *drag = jdrag_new();
        jdrag_addsource(drag, &item->ob, nullptr);
        item->dragrole = gensym(role);
        auto answer = reinterpret_cast<intptr_t>(object_method(x, gensym("acceptsdrag_locked"), drag, nullptr));
        // A role is accepted when it occurs in the text "file tutorial", so "file" and "tutorial"
        // pass. "helpfile" doesn't occur in it, although it contains "file", and is refused with
        // the others.
        bool refused = std::string("file tutorial").find(role) == std::string::npos;
        EXPECT_EQ(answer, refused ? 0 : 1) << role;
        if (!refused) {
            // Accepting a drag also adds one action to it, whose description takes the file name
            // from the item's "getname" method.
            ASSERT_EQ(jdrag_actioncount(drag), 1);
            EXPECT_STREQ(jdrag_actiondescription(drag, 0), "Load page.html in web browser");
        }
        object_free(drag);
    }
    object_free(item);
}

//==============================================================================
// Whose work the page's events are.

// A line from the child program, as the program reads it.
void child_says(KroWeb *web, const std::string &line) { webhost_pageline(web, webchild_split(line)); }

// Runs fn as the work of a document loading from folder.
void as_loading_document(int16_t folder, const std::function<void()> &fn)
{
    // The value from the preload call has to go back to the postload call, so that a load inside
    // another one returns to the state around it.
    const int8_t nested = lowload_preload(folder);
    fn();
    lowload_postload(nested);
}

// Runs fn inside a user's event.
void as_user(const std::function<void()> &fn)
{
    // The event lasts as long as this object, so whatever fn does directly counts as the user's,
    // and later work doesn't.
    workorigin_userevent event;
    fn();
}

// A receiver that writes down each message with whose work it came as:
// "probe: <message> | document" (a document's), "| user" (a user's event) or
// "| none".
struct t_probe {
    t_object ob;
};
t_messlist *g_probe_class = nullptr;

void *probe_anything(t_probe *, t_symbol *s, kro_int ac, t_atom *av)
{
    sink_log(std::string("probe: ") + s->s_name, ac, av);
    // The suffix goes on the line that sink_log has just added, so nothing may log in between. A
    // document's work is asked for first: inside both, the line says "document".
    g_sink_log.back() += workorigin_current() ? " | document" : workorigin_inuserevent() ? " | user" : " | none";
    return nullptr;
}

void probe_describe(void)
{
    c_new(gensym("jwebtestprobe"), nullptr, sizeof(t_probe), 0, 0);
    addanything(kro_native::as_method(probe_anything));
}

// The probe's lines since the last call.
std::vector<std::string> probe_taken()
{
    std::vector<std::string> out;
    // The box's own sink writes to the same log. Its "web:" lines are dropped here, not kept for a
    // later sink_taken.
    for (const std::string &line : sink_taken())
        if (line.rfind("probe: ", 0) == 0)
            out.push_back(line);
    return out;
}

class WebOriginTest : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        char leaf[KRO_PATH_MAX] = "";
        ASSERT_EQ(path_frompathname(doc_.path.c_str(), &folder_, leaf), 0);
        probe_ = static_cast<t_object *>(obj_new(&g_probe_class, kro_native::as_method(probe_describe)));
    }
    void TearDown() override
    {
        // The boxes go first, as their outlets are connected to the probe.
        WebTest::TearDown();
        freeobject(probe_);
    }

    TempDir doc_;            // the document's folder
    int16_t folder_ = 0;     // its path
    t_object *probe_ = nullptr;
};

// Everything the page reports comes as the work that asked for the page: a
// document's while it loaded, none when a user or nobody asked; only what a
// user's gesture in the page asks for comes as a user's event.
TEST_F(WebOriginTest, EveryEventOfAPageIsTheWorkThatAskedForIt)
{
    struct Case {
        const char *asker;
        std::function<void(const std::function<void()> &)> run;
        const char *whose;  // of the page's own events
    } cases[] = {
        {"a document's load", [&](const std::function<void()> &fn) { as_loading_document(folder_, fn); }, "document"},
        {"a user's event", as_user, "none"},
        {"nobody", [](const std::function<void()> &fn) { fn(); }, "none"},
    };
    for (const Case &c : cases) {
        t_jweb *x = make({0, 0, 320, 240}, {{"res_report", lng(1)}});
        outlet_add(x->outlet, probe_);
        // Only the view and the read happen inside the asker's work. The page's lines below come
        // after it has ended, so the box has to remember who asked.
        c.run([&] {
            view(x);
            send(x, "read", {sym("http://a.org/x")});
        });
        // The newest engine, because the boxes of earlier cases live until TearDown and keep
        // theirs.
        KroWeb *web = g_engines.back()->web;
        // The two links differ only in the last field: with 1 the link came from a user's gesture
        // and counts as a user's event whoever asked for the page; without it the link is the
        // page's own.
        for (const char *line : {"started\t0", "res\t0", "title\tT\thttp://a.org/x", "link\tkromessage:hi",
                                 "link\tkromessage:clicked\t1", "failed\t0\tOops\thttp://a.org/y"})
            child_says(web, line);
        const std::string w = std::string(" | ") + c.whose;
        EXPECT_EQ(probe_taken(), (std::vector<std::string>{"probe: resource 1 0 0" + w, "probe: title T" + w,
                                                            "probe: url http://a.org/x" + w, "probe: kromessage hi" + w,
                                                            "probe: kromessage clicked | user", "probe: error Oops" + w}))
            << c.asker;
    }
}

// What a page does by itself after a document's load asked for it writes
// nothing outside the document's folder; what the user does in it may, and
// so may a page the user asked for (by a message or a click in the page).
TEST_F(WebOriginTest, APagesOwnLinksWriteOnlyWhatItsAskerMayWrite)
{
    TempDir outside;
    t_jweb *x = make();
    as_loading_document(folder_, [&] {
        view(x);
        send(x, "read", {sym("http://a.org/x")});
    });
    // The patch: the page's "kromessage:write/FILE" becomes "write FILE" to a seq.
    t_object *route = new_by_name("route", {sym("kromessage")});
    t_object *seq = new_by_name("seq");
    ASSERT_TRUE(route && seq);
    // The route takes off "kromessage" and passes the rest on, so the seq gets "write" with the
    // file name.
    outlet_add(x->outlet, route);
    outlet_add(outlet_nth(route, 0), seq);
    KroWeb *web = g_engines.back()->web;
    console_texts();
    // The returned function keeps its own copy of the url pointer and refers to the box by
    // reference, so it may be called later in the table, while the test body still runs.
    auto read_as = [&](const char *url) { return [&, url] { send(x, "read", {sym(url)}); }; };
    // The cases run in order on one box and build on each other. A failed page gives the
    // document's page back its asker, a click that leads to another page doesn't change it, and a
    // read or a reload sets it to whoever does it. So the same link is refused, allowed, refused
    // and allowed over the last four rows.
    struct Case {
        const char *what;
        std::function<void()> before;  // what happens first
        const char *gesture;           // the link line's last field
        bool written;
    } cases[] = {
        {"the page's own link", nullptr, "", false},
        {"the page's own link, said so", nullptr, "\t0", false},
        {"a click on a link of the page", nullptr, "\t1", true},
        {"the document's page, after a page the user asked for failed",
         [&] {
             as_user(read_as("http://127.0.0.1:1/"));
             child_says(web, "failed\t0\tCould not connect\thttp://127.0.0.1:1/");
         },
         "", false},
        {"a page the user went to by a click in the document's page: the page's choice",
         [&] { child_says(web, "started\t1"); }, "", false},
        {"a page the document's work asked for again", [&] { as_loading_document(folder_, read_as("http://a.org/z")); },
         "", false},
        {"a page the user asked for", [&] { as_user(read_as("http://a.org/u")); }, "", true},
        {"the page reloaded by the document's work",
         [&] { as_loading_document(folder_, [&] { send(x, "reload"); }); }, "", false},
        {"the page reloaded by the user", [&] { as_user([&] { send(x, "reload"); }); }, "", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        if (c.before)
            c.before();
        console_texts();
        // A new file name for each case, so that a file written by an earlier one can't be taken
        // for this one's.
        const std::string file = outside.file(std::to_string(++n) + ".mid");
        std::string escaped;
        // The slashes of the path are escaped, because a plain one would split the path into
        // several arguments.
        for (char ch : file)
            escaped += ch == '/' ? std::string("%2F") : std::string(1, ch);
        child_says(web, "link\tkromessage:write/" + escaped + c.gesture);
        EXPECT_EQ(std::filesystem::exists(file), c.written) << c.what;
        EXPECT_EQ(console_texts(),
                  std::vector<std::string>{c.written ? "writing: " + file
                                                     : workgate_refusal("seq", file, "written", "loading", "", true)})
            << c.what;
    }
    freeobject(seq);
    freeobject(route);
}

// A page asked for before the box had a view loads once a view shows it, as
// the work that asked for it, even when the view is shown at a user's click:
// the page's events and a program link given as the page are the document's.
TEST_F(WebOriginTest, APageAskedForBeforeAnyViewStaysTheWorkThatAskedForIt)
{
    sched_time_set(1000);
    t_jweb *page = nullptr, *link = nullptr;
    // Both boxes are asked while they have no view, one through its url attribute and one by a
    // program link, so each has to keep its request together with the work that made it.
    as_loading_document(folder_, [&] {
        page = make({0, 0, 320, 240}, {{"url", sym("http://early.org/x")}});
        link = make();
        send(link, "read", {sym("kromessage:early")});
    });
    outlet_add(page->outlet, probe_);
    outlet_add(link->outlet, probe_);
    as_user([&] {
        view(page);
        view(link);
    });
    run_until(1500);
    // The view came at 1000, so the url loads at 1500. The program link never shows up in the
    // engine's log.
    EXPECT_EQ(engine_taken(), std::vector<std::string>{"load http://early.org/x"});
    // The first engine belongs to the box with the url, as its view was made first.
    child_says(g_engines[0]->web, "title\tEarly\thttp://early.org/x");
    EXPECT_EQ(probe_taken(), (std::vector<std::string>{"probe: kromessage early | document", "probe: title Early | document",
                                                       "probe: url http://early.org/x | document"}));
}

// The history folder is the user's: a document's automatic work writes no
// history file there (and makes no folder), as a page it asked for that
// wants its history written cannot; the user may.
TEST_F(WebOriginTest, WritehistoryWritesNothingForADocumentsAutomaticWork)
{
    PrivateHome home;
    t_jweb *x = make();
    view(x);
    visit(x, "http://a.org/x");
    console_texts();
    as_loading_document(folder_, [&] { send(x, "writehistory", {sym("_default")}); });
    EXPECT_EQ(console_texts(), std::vector<std::string>{workgate_refusal("jweb", home.history("jweb_history.xml"),
                                                                         "written", "loading", "")});
    // The whole folder is missing, so the refusal comes before any folder is created and not just
    // before the file is opened.
    EXPECT_FALSE(std::filesystem::exists(home.dir.path + "/.config/Borvane"));
    as_user([&] { send(x, "writehistory", {sym("_default")}); });
    EXPECT_TRUE(std::filesystem::exists(home.history("jweb_history.xml")));
}

}  // namespace
