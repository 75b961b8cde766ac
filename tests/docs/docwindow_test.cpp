// docwindow_test.cpp - the documentation window without a display: reuse and
// new windows, kinds and their rectangle preferences, related documents and
// their order, the help patcher of a page and the page's web address.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "graphics/jpopupmenu.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/krocontrol.h"
#include "kro/preferences.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "reference/docdb.h"
#include "reference/docwindow.h"
#include "support/searchtree.h"
#include "support/tempdir.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/krocontrol_internal.h"

namespace {

// The launcher is a plain function pointer and carries no data of its own, so the addresses it
// receives are gathered here. A test clears the list before using it.
std::vector<std::string> g_launched;
std::vector<std::string> g_related;  // the items of the last related menu
kro_int g_related_pick = 0;
void launcher(const char *url) { g_launched.push_back(url); }

// Sets up two reference pages and two tutorial chapters and the table of related documents made
// from them. Windows are opened through open(), which records them for TearDown; the tests read
// them back through docwindow_state() and the command calls, so no display is needed.
class DocwindowTest : public kro_test::SearchTree {
protected:
    DocwindowTest() : SearchTree("/tmp/kro_docwindow_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        jpatcher_api_init();
        docwindow_initclass();
        write("docs/refpages/kro-ref/route.kroref.xml", "<q37object name=\"route\"></q37object>");
        // The private="1" attribute is what keeps this page out of the related documents.
        write("docs/refpages/kro-ref/secret.kroref.xml", "<q37object name=\"secret\" private=\"1\"></q37object>");
        // The files are in the opposite order to their chapter numbers, so a list sorted by file
        // name would fail. This chapter has an "openfile" element and the next has none, which
        // decides whether browser_patch is enabled.
        write("docs/tutorials/kro-tut/t1.krotut.xml", "<chapter name=\"Chapter 10: b\"><openfile name=\"x.kropat\"/>");
        write("docs/tutorials/kro-tut/t2.krotut.xml", "<chapter name=\"Chapter 9: a\"></chapter>");
        // The table is made from the files on disk, so this has to follow the writes above.
        docwindow_buildrelated_from((root_ + "/docs").c_str());
    }

    void TearDown() override
    {
        // Windows are freed newest first, and before the base class takes the search tree down.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            object_free(*it);
        // The launcher, the chooser and the site are set for the whole process, not for one
        // window. Left in place, they would carry over into the next test.
        docwindow_set_launcher(nullptr);
        docwindow_set_relatedchooser(nullptr);
        docwindow_set_website("");
        SearchTree::TearDown();
    }

    void write(const std::string &relative, const std::string &text)
    {
        std::filesystem::create_directories(std::filesystem::path(root_ + "/" + relative).parent_path());
        std::ofstream(root_ + "/" + relative) << text;
    }

    t_object *open(const char *name, const char *kind, kro_int newwindow)
    {
        // The three values after the class name are the address, the kind and the new-window flag.
        // A null kind means that none is given.
        auto *w = static_cast<t_object *>(object_new(_common_symbols->s_nobox, gensym("docwindow"), gensym(name),
                                                     kind ? gensym(kind) : nullptr, newwindow));
        // With newwindow at 0 the call may return a window that is already recorded. Adding it
        // twice would free it twice in TearDown.
        if (w && std::find(made.begin(), made.end(), w) == made.end())
            made.push_back(w);
        return w;
    }

    static kro_int enabled(t_object *w, const char *command)
    {
        return object_commandenabled(w, gensym(command));
    }

    std::vector<t_object *> made;
};

TEST_F(DocwindowTest, ShowdocReusesOneWindowAndANewWindowLeavesItInUse)
{
    t_object *first = open("http://127.0.0.1:9/a.html", nullptr, 0);
    ASSERT_NE(first, nullptr);
    // This is a copy of the state at this moment, so the test asks for the state again after the
    // address has changed.
    DocwindowState s = docwindow_state(first);
    EXPECT_NE(s.patcher, nullptr);
    EXPECT_NE(s.webbox, nullptr);
    EXPECT_NE(s.searchentry, nullptr);
    // The same pointer with a new address means the window was reused and not replaced.
    EXPECT_EQ(open("http://127.0.0.1:9/b.html", nullptr, 0), first);
    EXPECT_EQ(docwindow_state(first).url, "http://127.0.0.1:9/b.html");
    t_object *second = open("http://127.0.0.1:9/c.html", nullptr, 1);
    EXPECT_NE(second, first);
    // A window opened with the flag set does not take over: the first one remains the window in
    // use.
    EXPECT_EQ(docwindow_inuse(), first);
}

TEST_F(DocwindowTest, TheSearchEntryIsMadeInTheInterfaceFont)
{
    // The preference is shared by the whole process, so the old value is put back before the first
    // assertion, where a failure could end the test early. Since it is restored right after
    // open(), the entry must have taken the font while it was being made.
    t_symbol *was = preferences_getsym(gensym("system_fontname"));
    preferences_setsym(gensym("system_fontname"), gensym("Liberation Sans"));  // a name with a blank
    t_object *w = open("http://127.0.0.1:9/a.html", nullptr, 1);
    preferences_setsym(gensym("system_fontname"), was);
    t_object *entry = docwindow_state(w).searchentry;
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(jbox_get_fontname(entry)->s_name, "Liberation Sans");
    // 11.6 has no exact binary form, so the size is compared as a float with a small tolerance.
    EXPECT_FLOAT_EQ(float(jbox_get_fontsize(entry)), 11.6f);
}

TEST_F(DocwindowTest, TheSearchEntrySearchesForTheTextAsTyped)
{
    sqlite_initclass();
    // After the C++ escapes the digest ends in: say "hi"; or x\y. The typed texts below all occur
    // in it, and it is the one page that can match them.
    write("docs/refpages/kro-ref/loadbang.kroref.xml",
          "<q37object name=\"loadbang\"><digest>Send a bang, say \"hi\"; or x\\y</digest></q37object>");
    ASSERT_EQ(docdb_build((root_ + "/docs").c_str(), (root_ + "/docs/kro5db.sqlite").c_str()), 0);
    // The search page is made from the database found through the search path, so the folder is
    // added and the cache rebuilt before the window is used.
    path_addpath(path_fromfsref((root_ + "/docs").c_str()), 1, 0);
    path_buildcache();
    t_object *w = open("http://127.0.0.1:9/a.html", nullptr, 1);
    t_object *entry = docwindow_state(w).searchentry;
    ASSERT_NE(entry, nullptr);
    // The field hands its whole text over as one symbol, blanks, quotes and all.
    for (const char *typed : {"bang", "a bang", "say \"hi\"", "bang,", "\"hi\";", "x\\y"}) {
        t_atom a;
        // One symbol atom holds the whole text. Blanks, commas and semicolons are then part of it
        // and do not split it into several atoms or messages.
        atom_setsym(&a, gensym(typed));
        object_method_typed(entry, gensym("entertext"), 1, &a, nullptr);
        std::string url = docwindow_state(w).url;
        ASSERT_EQ(url.rfind("file://", 0), 0u) << typed << ": no search page, at " << url;
        std::string page = kro_test::read_file(url.substr(7));
        EXPECT_NE(page.find("\t\t 1 total search results"), std::string::npos) << typed << ":\n" << page;
    }
}

// An unknown kind is recorded as "search" when its window is moved, though such a window is first
// placed as "document", as the test at the end of these tests shows.
TEST_F(DocwindowTest, KindsPlaceWindowsAndOtherKindsRecordAsSearch)
{
    t_object *w = open("http://127.0.0.1:9/a.html", "reference", 1);
    DocwindowState s = docwindow_state(w);
    EXPECT_EQ(std::vector<double>(s.rect, s.rect + 4), (std::vector<double>{500, 100, 400, 500}));
    t_object *other = open("http://127.0.0.1:9/a.html", "other", 1);
    const double moved[4] = {7, 8, 300, 200};
    docwindow_updatestyle(other, moved);
    EXPECT_EQ(docwindow_state(other).kind, "search");
    EXPECT_EQ(docwindow_kindrect("search"), (std::vector<double>{7, 8, 300, 200}));
}

TEST_F(DocwindowTest, RectanglePreferencesTakeExactlyFourNumbers)
{
    // The rectangle preferences are attributes of the object bound to the symbol "kro", so they
    // are set there and not on a window.
    t_object *kro = _common_symbols->s_kro->s_thing;
    ASSERT_NE(kro, nullptr);
    t_atom four[4], three[3];
    const kro_int values[4] = {10, 20, 300, 400};
    for (int i = 0; i < 4; i++)
        atom_setlong(&four[i], values[i]);
    ASSERT_EQ(object_attr_setvalueof(kro, gensym("docwindow_refrect"), 4, four), 0);
    EXPECT_EQ(docwindow_kindrect("reference"), (std::vector<double>{10, 20, 300, 400}));
    for (int i = 0; i < 3; i++)
        atom_setlong(&three[i], 1);
    // The return value is left unchecked. What matters is that a list of the wrong length leaves
    // the four earlier numbers as they were.
    object_attr_setvalueof(kro, gensym("docwindow_refrect"), 3, three);
    EXPECT_EQ(docwindow_kindrect("reference"), (std::vector<double>{10, 20, 300, 400}));
    // A window opened afterwards takes the changed preference; 300 is the third of the four
    // numbers set above.
    t_object *w = open("http://127.0.0.1:9/a.html", "reference", 1);
    EXPECT_EQ(docwindow_state(w).rect[2], 300);
}

TEST_F(DocwindowTest, RelatedDocumentsSortChaptersByNumberAndLeaveOutPrivatePages)
{
    // The key is the two folder names joined by a bar. Compared by bytes, "Chapter 10" would come
    // before "Chapter 9", because "1" sorts before "9"; the number before the colon is compared as
    // a number instead.
    EXPECT_EQ(docwindow_related_names("tutorials|kro-tut"), (std::vector<std::string>{"Chapter 9: a", "Chapter 10: b"}));
    EXPECT_EQ(docwindow_related_names("refpages|kro-ref"), std::vector<std::string>{"route"});
    EXPECT_TRUE(docwindow_related_before("Chapter 9: a", "Chapter 10: b"));
    EXPECT_FALSE(docwindow_related_before("Chapter 10: b", "Chapter 9: a"));
    EXPECT_TRUE(docwindow_related_before("Appendix", "Chapter 10: b"));  // no colon: bytes
    // The key comes from the two folders below "docs". An address without them gives an empty key.
    EXPECT_EQ(docwindow_related_parsekey("file:///x/docs/vignettes/intro/a.krovig.xml"), "vignettes|intro");
    EXPECT_EQ(docwindow_related_parsekey("file:///x/a.html"), "");
}

TEST_F(DocwindowTest, TheHelpPatcherOfAPageAndTutorialsWithoutOne)
{
    std::string base = "file://" + root_ + "/docs/";
    t_object *w = open((base + "refpages/kro-ref/route.kroref.xml").c_str(), nullptr, 1);
    EXPECT_EQ(enabled(w, "browser_patch"), 1);
    t_object *t2 = open((base + "tutorials/kro-tut/t2.krotut.xml").c_str(), nullptr, 1);
    // A tutorial gets the command through its "openfile" element: t2 has none, while t1 names a
    // patcher. The reference page above needs no such element.
    EXPECT_EQ(enabled(t2, "browser_patch"), 0);
    t_object *t1 = open((base + "tutorials/kro-tut/t1.krotut.xml").c_str(), nullptr, 1);
    EXPECT_EQ(enabled(t1, "browser_patch"), 1);
}

TEST_F(DocwindowTest, TheWebVersionGoesToTheSiteAndAnEmptySiteDisablesIt)
{
    docwindow_set_launcher(launcher);
    g_launched.clear();
    t_object *w = open((std::string("file://") + root_ + "/docs/refpages/kro-ref/route.kroref.xml").c_str(), nullptr, 1);
    // No site is set at this point, and without one the command stays disabled even for a page
    // that could be mapped.
    EXPECT_EQ(enabled(w, "browser_web"), 0);
    docwindow_set_website("http://127.0.0.1:9");
    EXPECT_EQ(enabled(w, "browser_web"), 1);
    object_handlecommand(w, gensym("browser_web"), 0, nullptr, nullptr);
    // The part below "docs" is kept and put behind the site and "/docs/kro5/", and the ending
    // ".kroref.xml" turns into ".html".
    EXPECT_EQ(g_launched, std::vector<std::string>{"http://127.0.0.1:9/docs/kro5/refpages/kro-ref/route.html"});
}

// The related menu lists the folder's documents in order, numbered from 1;
// the chosen one is shown in the window in use through "kro".
TEST_F(DocwindowTest, TheRelatedMenuListsTheFolderAndShowsTheChosenDocument)
{
    krocontrol_init();
    // Stands in for showing the menu: it notes the text and number of each item and answers with
    // the prepared choice. It captures nothing, so its data has to live in the globals.
    docwindow_set_relatedchooser([](t_jpopupmenu *menu) -> kro_int {
        // Without this the items of the second call would be added to those of the first.
        g_related.clear();
        for (juce::PopupMenu::MenuItemIterator it(*menu->menu); it.next();)
            g_related.push_back(it.getItem().text.toStdString() + "=" + std::to_string(it.getItem().itemID));
        return g_related_pick;
    });
    std::string base = "file://" + root_ + "/docs/";
    t_object *w = open((base + "tutorials/kro-tut/t2.krotut.xml").c_str(), nullptr, 0);
    ASSERT_EQ(enabled(w, "browser_related"), 1);
    // JUCE uses 0 for a menu closed without a choice, which is why the items are numbered from 1.
    // The window must then keep its address.
    g_related_pick = 0;
    object_handlecommand(w, gensym("browser_related"), 0, nullptr, nullptr);
    EXPECT_EQ(g_related, (std::vector<std::string>{"Chapter 9: a=1", "Chapter 10: b=2"}));
    EXPECT_EQ(docwindow_state(w).url, base + "tutorials/kro-tut/t2.krotut.xml") << "nothing chosen";
    // Item 2 is "Chapter 10: b", which stands in t1.krotut.xml, so the number counts in sorted
    // order and not in the order of the files.
    g_related_pick = 2;
    object_handlecommand(w, gensym("browser_related"), 0, nullptr, nullptr);
    const std::string url = docwindow_state(w).url;
    EXPECT_EQ(url.substr(url.rfind('/') + 1), "t1.krotut.xml");

    // The address has no docs folder in it, so there is no key and no list to offer.
    t_object *web = open("http://127.0.0.1:9/a.html", nullptr, 1);
    EXPECT_EQ(enabled(web, "browser_related"), 0) << "a page outside the folders";
}

}  // namespace

// This test stands after the unnamed namespace, but it is still in the same source file and so can
// use the fixture class.
TEST_F(DocwindowTest, EachKindIsADocstyleObjectThatPlacesAndColoursItsWindows)
{
    for (const char *kind : {"document", "toc", "tutorial", "reference", "search"}) {
        t_object *style = docwindow_kindstyle(kind);
        ASSERT_NE(style, nullptr) << kind;
        EXPECT_EQ(object_classname(style), gensym("docstyle")) << kind;
        EXPECT_EQ(docwindow_kindcolor(kind), (std::vector<double>{1, 1, 1, 1})) << kind;
    }
    // There is no style object for an unknown kind, so a caller must be ready for null here,
    // although a window of that kind can still be opened.
    EXPECT_EQ(docwindow_kindstyle("other"), nullptr);
    // A kind not in the table places its window as "document" does; the
    // patcher takes the kind's colour and the window's title.
    t_object *w = open("http://127.0.0.1:9/a.html", "other", 1);
    DocwindowState s = docwindow_state(w);
    EXPECT_EQ(std::vector<double>(s.rect, s.rect + 4), docwindow_kindrect("document"));
    // A count of 0 and a null pointer leave it to the getter to allocate the atoms, so the test
    // frees them itself after reading.
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(s.patcher, gensym("bgcolor"), &ac, &av), 0);
    // The count is asserted before the loop, which reads four atoms.
    ASSERT_EQ(ac, 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(atom_getfloat(av + i), 1.0) << i;
    sysmem_freeptr(av);
    EXPECT_EQ(object_attr_getsym(s.patcher, gensym("title")), gensym("Documentation"));
}
