// filepreferences_test.cpp - the File Preferences window: its table lists the
// search-path slots (the first two read-only), its commands add, remove and
// list slots, and editing a path moves the folder in the search path.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/pathcache.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/filepreferences.h"
#include "kro/jdataview.h"
#include "kro/jpatcher.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "reference/jed.h"
#include "shell/datavieweditor.h"
#include "shell/jdataview_internal.h"
#include "support/kernel_env.h"
#include "support/tempfolder.h"
#include "support/symbol_short.h"
#include "files/pathlist_internal.h"
#include "settings/filepreferences_internal.h"

namespace {

using kro_test::S;

// The table knows a row by an opaque pointer, and here that pointer is the slot number itself:
// row(3) is slot 3. It is an identifier only and must not be dereferenced.
void *row(kro_int slot) { return reinterpret_cast<void *>(intptr_t(slot)); }

// Each test starts with the window open over three slots: "a" and "b" with flag 1, "c" with flag
// 0. Tests act through the table (dv) or through messages to the window, then check the result in
// the slot functions and in the search path list.
class FilePreferencesTest : public kro_test::TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        kro_test_patcher_api_init();
        // Paired with the unstash in TearDown; the slots and the search path entry made by this
        // fixture are written between the two calls.
        pathlist_stash_for_tests();
        // The folders are made before any slot names them. No slot uses "d" here, so tests can
        // point a slot at it.
        for (const char *f : {"a", "b", "c", "d"})
            std::filesystem::create_directories(at(f));
        path_setprefstring(PATHLIST_SEARCH, 1, S(at("a").c_str()), 1, S("first"));
        path_setprefstring(PATHLIST_SEARCH, 2, S(at("b").c_str()), 1, S("second"));
        path_setprefstring(PATHLIST_SEARCH, 3, S(at("c").c_str()), 0, S("third"));
        // The fixture adds "c" to the search path itself, after storing slot 3, because the tests
        // look for its folder in that list and expect it to leave.
        path_addnamed(PATHLIST_SEARCH, at("c").c_str(), 0);
        filepreferences_show();
        dv = filepreferences_dataview();
        ASSERT_NE(dv, nullptr);
        // The view holds components of a base type, so the cast picks out the drawn table. If none
        // matches, table stays null and the assertion below stops the test.
        for (JDataViewComponent *c : jdataview_components(dv))
            if (auto *d = dynamic_cast<DataViewComponent *>(c))
                table = d;
        ASSERT_NE(table, nullptr) << "the window's view made no table";
    }
    void TearDown() override
    {
        // The window goes first: it follows changes to the slots while open, so it must be gone
        // before the stashed lists come back. The base class finishes last, the reverse of SetUp.
        filepreferences_shutdown();
        pathlist_unstash_for_tests();
        TempFolder::TearDown();
    }

    std::string cell(const char *col, kro_int slot)
    {
        char text[512];
        jdataview_getcelltext(dv, S(col), row(slot), text, sizeof text);
        return text;
    }
    // The search path is compared by path id and not by text, walking the linked list to its null
    // end.
    bool in_search_path(const char *folder)
    {
        int16_t id = id_of(at(folder));
        for (t_pathlink *node = g_path_pathlist_search; node; node = node->pl_next)
            if (node->pl_path == id)
                return true;
        return false;
    }
    kro_int enabled(const char *command)
    {
        // The answer comes back as a pointer-sized value while handled is filled in through its
        // address. Checking handled for 1 keeps an unknown command from passing as a disabled one,
        // since both would answer 0.
        kro_int handled = 0;
        auto answer = kro_int(reinterpret_cast<intptr_t>(
            object_method(filepreferences_instance(), S("updatecommand"), S(command), &handled)));
        EXPECT_EQ(handled, 1);
        return answer;
    }
    void command(const char *name) { object_method(filepreferences_instance(), S(name)); }
    // Selecting a cell makes its row the one that "removepath" acts on.
    void select(kro_int slot) { jdataview_selectcell(dv, S("path"), row(slot)); }

    // As a member it is made before SetUp runs and destroyed after TearDown, so the toolkit
    // outlives the window and its components.
    juce::ScopedJuceInitialiser_GUI toolkit;
    t_jdataview *dv = nullptr;
    DataViewComponent *table = nullptr;
};

TEST_F(FilePreferencesTest, EverySlotIsARowAndTheFirstTwoCannotBeEdited)
{
    ASSERT_EQ(jdataview_getnumrows(dv), 3);
    EXPECT_EQ(cell("slot", 3), "3");
    EXPECT_EQ(cell("name", 2), "second");
    EXPECT_EQ(cell("path", 3), at("c"));
    // A checkbox cell has no text; its state is read with getcellvalue further down.
    EXPECT_EQ(cell("recursive", 3), "");

    // Slots 1 and 2 get no editor for name and path, while slot 3 does. The checkbox stays a
    // checkbox even in slot 1, so refusing the edit is up to the setter, which the second half of
    // the test tries.
    struct Case {
        const char *col;
        kro_int slot, kind, options;
    } cases[] = {
        {"name", 1, JCOLUMN_COMPONENT_NONE, 0},       {"path", 2, JCOLUMN_COMPONENT_NONE, 0},
        {"name", 3, JCOLUMN_COMPONENT_TEXTEDITOR, 1}, {"path", 3, JCOLUMN_COMPONENT_TEXTEDITOR, 25},
        {"recursive", 1, JCOLUMN_COMPONENT_CHECKBOX, 0},
    };
    for (const Case &c : cases) {
        // Starting from -1 keeps options that were never written from passing as 0.
        kro_int options = -1;
        EXPECT_EQ(jdataview_getcellcomponent(dv, S(c.col), row(c.slot), &options), c.kind) << c.col << c.slot;
        EXPECT_EQ(options, c.options) << c.col << c.slot;
    }

    t_atom v[1];
    kro_int count = 1;
    jdataview_getcellvalue(dv, S("recursive"), row(2), &count, v);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getlong(v), 1);

    // Values edited into a read-only slot change nothing.
    atom_setsym(v, S("renamed"));
    jdataview_setcellvalue(dv, S("name"), row(1), 1, v);
    atom_setlong(v, 0);
    jdataview_setcellvalue(dv, S("recursive"), row(2), 1, v);
    EXPECT_EQ(pathslot_getname(1), S("first"));
    EXPECT_EQ(pathslot_getflags(2), 1);
    select(1);
    EXPECT_EQ(enabled("removepath"), 0);
    // The command is sent although it is disabled: the slot has to survive a direct message too.
    command("removepath");
    EXPECT_EQ(pathslot_getpath(1), S(at("a").c_str()));
}

TEST_F(FilePreferencesTest, AddedSlotsAreNumberedAndRemovingTheLastDeletesItsRow)
{
    EXPECT_EQ(enabled("addpath"), 1);
    EXPECT_EQ(enabled("revealinfinder"), 0) << "nothing selected";
    command("addpath");
    ASSERT_EQ(jdataview_getnumrows(dv), 4);
    // Three slots exist, so the new one is number 4. It has the placeholder path, a label built
    // from its number, and flag 1.
    EXPECT_EQ(cell("path", 4), "<none>");
    EXPECT_EQ(cell("name", 4), "userpath_4");
    EXPECT_EQ(pathslot_getflags(4), 1);

    // A middle slot keeps its row, label and flags; its folder leaves the search path.
    select(3);
    EXPECT_EQ(enabled("removepath"), 1);
    command("removepath");
    EXPECT_EQ(jdataview_getnumrows(dv), 4);
    EXPECT_EQ(cell("path", 3), "<none>");
    EXPECT_EQ(cell("name", 3), "third");
    EXPECT_FALSE(in_search_path("c"));

    select(4);
    command("removepath");
    EXPECT_EQ(jdataview_getnumrows(dv), 3);
    EXPECT_EQ(pathslot_getname(4), S("<none>"));

    // A slot stored elsewhere shows up in the open window.
    path_setprefstring(PATHLIST_SEARCH, 5, S(at("d").c_str()), 0, S("fifth"));
    // Slot 5 is stored while only three rows exist, and the count becomes 5: the unused number 4
    // gets a row as well. No refresh is asked for.
    EXPECT_EQ(jdataview_getnumrows(dv), 5);
}

TEST_F(FilePreferencesTest, EditingAPathMovesItsFolderInTheSearchPath)
{
    // Without this check, the later test that "c" has left the search path could pass without
    // anything having moved.
    ASSERT_TRUE(in_search_path("c"));
    t_atom v;
    atom_setsym(&v, S(at("d").c_str()));
    jdataview_setcellvalue(dv, S("path"), row(3), 1, &v);
    EXPECT_EQ(pathslot_getpath(3), S(at("d").c_str()));
    EXPECT_EQ(pathslot_getname(3), S("third"));
    EXPECT_FALSE(in_search_path("c"));
    EXPECT_TRUE(in_search_path("d"));

    // The checkbox value is reduced to a flag: 5 is stored as 1. Changing it must leave the new
    // path in place.
    atom_setlong(&v, 5);
    jdataview_setcellvalue(dv, S("recursive"), row(3), 1, &v);
    EXPECT_EQ(pathslot_getflags(3), 1);
    EXPECT_EQ(pathslot_getpath(3), S(at("d").c_str()));
}

TEST_F(FilePreferencesTest, ListPathsShowsTheWholeSearchPathInATextWindow)
{
    command("listpaths");
    t_object *ed = jed_latest();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(object_attr_getsym(ed, S("title")), S("Path List"));
    // The result is a handle, so the text is *text, and the caller frees it with
    // sysmem_freehandle. The editor must hold exactly this text.
    char **text = path_tobuffer(g_path_pathlist_search);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<const char *>(object_method(ed, S("gettext"))), *text);
    // Two empty texts would also compare equal, so the content is checked for a known folder.
    EXPECT_NE(std::string(*text).find(at("c")), std::string::npos);
    sysmem_freehandle(text);
    object_free(ed);
}

TEST_F(FilePreferencesTest, TheShownTableDrawsItsRows)
{
    table->setSize(585, 200);
    juce::Image image = table->createComponentSnapshot(table->getLocalBounds());
    // The scan starts one pixel below the header and covers three rows. With a header height of 20
    // and rows of 18 it would run from y = 21 to 74.
    const int header = int(jdataview_getcolumnheaderheight(dv)) + 1, rh = int(table->rowHeight());
    int dark = 0;
    // Each comparison adds 0 or 1, so dark counts the dark pixels between x = 160 and 499. More
    // than 60 of them means that text was drawn there.
    for (int y = header; y < header + 3 * rh; y++)
        for (int x = 160; x < 500; x++)
            dark += image.getPixelAt(x, y).getBrightness() < 0.5f;
    EXPECT_GT(dark, 60) << "no paths in the rows";
    juce::File out = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kro_filepreferences.png");
    // A JUCE file stream writes at the end of an existing file, so an image from an earlier run
    // has to go first.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

}  // namespace
