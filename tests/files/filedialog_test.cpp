// filedialog_test.cpp - the file dialogs' rules, with a scripted backend:
// presets and texts, the folder a dialog starts in, the type menu and the
// name that follows it, what the open dialog offers, what answers become,
// the dialog keys, and the XML tree's nameless "read" and "write" (the
// remembered folders: tests/objects/filedialog_objects_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/filedialog.h"
#include "kernel/krocontrol_internal.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "kro/xmltree.h"
#include "support/atoms.h"
#include "support/tempfolder.h"
#include "filedialog_fixture.h"
#include "filetypes.h"
#include "obex/xmltree_internal.h"
#include "files/filedialog_internal.h"

namespace {

using kro_test::sym;

using kro_test::kJson;
using kro_test::kText;
using kro_test::kKrob;
using kro_test::filedialog::FileDialogTest;
using kro_test::filedialog::Script;
using kro_test::filedialog::g_script;
using kro_test::filedialog::kTestKey;

//==============================================================================
// The save dialog.

TEST_F(FileDialogTest, ASaveDialogStartsInAPresetFolderOnlyWhenForcedOrAskedAndGivenAName)
{
    int16_t p = folder("p");
    char name[KRO_FILENAME_MAX] = "a.kropat";
    int16_t path = 0;
    t_fourcc type = 0;
    const t_fourcc types[] = {kJson};

    // SetUp has turned the option off, and 0 means not forced, so the folder is ignored. The
    // dialogs of this test are all cancelled, as no answer is set.
    saveasdialog_pathset(p, 0);  // option off: no preset
    saveasdialog_extended(name, &path, &type, types, 1);
    EXPECT_EQ(g_script.folder, "");

    // Forced: the folder is used even though the option is off.
    saveasdialog_pathset(p, 1);
    saveas_promptset("Keep as");
    saveas_messageset("Where?");
    saveasdialog_extended(name, &path, &type, types, 1);
    EXPECT_EQ(g_script.folder, at("p"));
    EXPECT_EQ(g_script.name, "a.kropat");

    // The folder preset serves one dialog. The prompt and message stay for later ones, until they
    // are set to null as TearDown does.
    saveasdialog_extended(name, &path, &type, types, 1);  // the next: the preset was taken
    EXPECT_EQ(g_script.folder, "");
    EXPECT_EQ(g_script.key, kTestKey);
    EXPECT_EQ(g_script.title, "Keep as");
    EXPECT_EQ(g_script.message, "Where?");

    char unnamed[KRO_FILENAME_MAX] = "";
    // SetUp puts this back to 0 for the next test of the fixture.
    g_kro_setdlgtofilepath = 1;  // the option presets without force, but a name is needed
    saveasdialog_pathset(p, 0);
    saveasdialog_extended(unnamed, &path, &type, types, 1);
    EXPECT_EQ(g_script.folder, "");
}

TEST_F(FileDialogTest, TheTypeMenuNamesTheTypesAndTheNameFollowsTheChosenType)
{
    struct Case {
        std::vector<t_fourcc> types;
        const char *name;
        int chosen;
        bool autoextension;
        const char *renamed;
    };
    // The chosen index points into types. A known suffix is replaced, a missing one is added, and
    // with autoextension off the name stays as it is. "b.pat" keeps its suffix and gets ".txt"
    // behind it.
    const Case cases[] = {
        {{kJson, kText}, "a.kropat", 1, true, "a.txt"},
        {{kJson, kText}, "a.kropat", 1, false, "a.kropat"},
        {{kKrob, kText}, "b.pat", 1, true, "b.pat.txt"},  // ".pat" is ambiguous: kept
        {{kJson, kText}, "c", 0, true, "c.kropat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string renamed;
        // retype needs the live request, so it is called while the dialog is open. The lambda
        // refers to variables of this round and must be replaced before another dialog runs, which
        // the next round does.
        g_script.inside = [&](const filedialog_request *r) {
            char out[KRO_FILENAME_MAX];
            r->retype(r, c.chosen, c.name, out);
            renamed = out;
        };
        char name[KRO_FILENAME_MAX];
        // A fresh copy for each case, since the dialog takes a buffer it may write to.
        std::snprintf(name, sizeof name, "%s", c.name);
        int16_t path = 0;
        t_fourcc type = 0;
        saveas_autoextension(c.autoextension);
        saveasdialog_extended(name, &path, &type, c.types.data(), int16_t(c.types.size()));
        EXPECT_EQ(renamed, c.renamed);
        EXPECT_EQ(g_script.menu.size(), 2u);
    }
    // The menu of the last case, with the entries in the order of its types.
    EXPECT_EQ(g_script.menu, (std::vector<std::string>{"JSON", "TEXT"}));
}

TEST_F(FileDialogTest, AConfirmedSaveGivesNameFolderAndTypeAndACancelledOneKeepsThem)
{
    int16_t out = folder("out");
    const t_fourcc two[] = {kJson, kText};
    const t_fourcc one[] = {kText};
    char name[KRO_FILENAME_MAX] = "draft.kropat";
    // A marker value that shows whether a cancelled dialog wrote to path.
    int16_t path = 77;
    t_fourcc type = 0;

    saveas_setselectedtype(kText);
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, two, 2), 1);  // cancelled
    // kText is at index 1 of two, so the preselected type becomes that menu index.
    EXPECT_EQ(g_script.selected, 1);
    EXPECT_STREQ(name, "draft.kropat");
    EXPECT_EQ(path, 77);
    // On cancel the name and path are kept, but the type is still written.
    EXPECT_EQ(type, kText);  // the preselected type

    // The backend answers with a full path; the dialog splits it into the name and the id of its
    // folder, which must exist.
    g_script.answer = at("out/final.txt");
    g_script.answer_selected = 1;
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, two, 2), 0);
    EXPECT_EQ(g_script.selected, 0);  // the preselection was taken by the first dialog
    EXPECT_STREQ(name, "final.txt");
    EXPECT_EQ(path, out);
    EXPECT_EQ(type, kText);

    // Without a menu the index 0 refers to the single type given, so the result is kText.
    g_script.answer_selected = 0;
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, one, 1), 0);
    EXPECT_EQ(g_script.menu.size(), 0u);  // one type: no menu
    EXPECT_EQ(type, kText);

    // Starts as 5 to show that the dialog writes it. Entry 0 of this dialog's own menu, "krob",
    // comes back as 2.
    int16_t binary = 5;
    g_script.answer_selected = 0;
    EXPECT_EQ(saveas_dialog(name, &path, &binary), 0);
    EXPECT_EQ(g_script.menu, (std::vector<std::string>{"krob", "TEXT"}));
    EXPECT_EQ(binary, 2);
}

//==============================================================================
// The open dialog and the folder chooser.

TEST_F(FileDialogTest, TheOpenDialogOffersFoldersAndFilesOfItsTypesByTheirSuffix)
{
    const t_fourcc types[] = {kJson};
    std::vector<std::string> offered;
    g_script.inside = [&](const filedialog_request *r) {
        // The suffix is compared without regard to case, so x.KROPAT passes; a name without a
        // suffix does not.
        for (const char *item : {"/x/x.KROPAT", "/x/y.txt", "/x/z.kropat", "/x/noext"})
            if (r->offers(r, item, false))
                offered.emplace_back(item);
        // The last argument says that the item is a folder. It is offered despite ending in
        // ".txt", or the user could not go into it.
        EXPECT_TRUE(r->offers(r, "/x/folder.txt", true));
    };
    char name[KRO_FILENAME_MAX] = "kept";
    int16_t path = 3;
    t_fourcc type = 9;
    open_promptset("Pick one");
    // Cancelling gives -1 here, where saveasdialog_extended gives 1. Name, path and type must all
    // keep their starting values.
    EXPECT_EQ(open_dialog(name, &path, &type, types, 1), -1);
    EXPECT_EQ(offered, (std::vector<std::string>{"/x/x.KROPAT", "/x/z.kropat"}));
    EXPECT_EQ(g_script.title, "Pick one");
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(path, 3);
    EXPECT_EQ(type, t_fourcc(9));

    // Null brings back the standard title, "Open".
    open_promptset(nullptr);
    write("docs/x.KROPAT", "{}");
    // Also drops the inside function, whose checks belong to the first dialog.
    g_script = Script{};
    g_script.answer = at("docs/x.KROPAT");
    EXPECT_EQ(open_dialog(name, &path, &type, types, 1), 0);
    EXPECT_EQ(g_script.title, "Open");
    EXPECT_STREQ(name, "x.KROPAT");
    EXPECT_EQ(path, id_of(at("docs")));
    EXPECT_EQ(type, kJson);
}

TEST_F(FileDialogTest, TheFolderChooserGivesTheFolder)
{
    int16_t chosen = folder("chosen");
    int16_t path = 0;
    EXPECT_EQ(getfolder(&path), -1);
    EXPECT_EQ(g_script.title, "Choose Folder");
    EXPECT_EQ(g_script.kind, FILEDIALOG_FOLDER);
    g_script.answer = at("chosen");
    // The answer is the folder itself, so the id is its own and not that of the folder above it.
    EXPECT_EQ(getfolder(&path), 0);
    EXPECT_EQ(path, chosen);
}

//==============================================================================
// Remembered folders.

TEST_F(FileDialogTest, DialogKeysAreFoundThroughTheirSymbol)
{
    // SetUp has already called this once; a second call must leave the symbol usable.
    fileutils_init();
    // The symbol holds a plain function here, not an object. The cast must match the function's
    // real signature.
    auto setkey = reinterpret_cast<void (*)(t_fourcc)>(gensym("dialog_setkey")->s_thing);
    ASSERT_NE(setkey, nullptr);
    // Differs from the kTestKey that SetUp set, so the check sees the change.
    setkey(KRO_FOURCC('e', 'x', 'p', 'i'));
    EXPECT_EQ(g_file_dialogkey, KRO_FOURCC('e', 'x', 'p', 'i'));
}

//==============================================================================
// The XML tree's nameless "read" and "write".

TEST_F(FileDialogTest, AnXmlTreeWrittenOrReadWithoutANameAsksForTheFile)
{
    t_xmltree_document *doc = xmltree_document_new();
    const char xml[] = "<a><b/></a>";
    // The length leaves out the literal's ending zero: 11 bytes of XML, where sizeof gives 12.
    ASSERT_EQ(xmltree_document_read_frombuffer(doc, xml, kro_int(sizeof xml - 1)), 0);
    // A null name makes the write ask through the save dialog, which proposes "untitled.xml". With
    // no answer set it is cancelled and gives -1.
    EXPECT_EQ(xmltree_document_write(doc, nullptr, 0, nullptr), -1);  // cancelled
    EXPECT_EQ(g_script.name, "untitled.xml");
    EXPECT_EQ(g_script.menu.size(), 0u);
    g_script.answer = at("tree.xml");
    xmltree_document_write(doc, nullptr, 0, nullptr);
    // The file's contents show that the write went to the path the dialog answered.
    EXPECT_NE(read("tree.xml").find("<b"), std::string::npos);

    t_xmltree_document *back = xmltree_document_new();
    // The script still answers with tree.xml, so this reads back what doc has just written, now
    // through the open dialog.
    EXPECT_EQ(xmltree_document_read(back, nullptr, 0, nullptr), 0);
    EXPECT_EQ(g_script.kind, FILEDIALOG_OPEN);
    EXPECT_TRUE(xmltree_node_haschildnodes(&back->xd_node));
    // The test made both documents and must free both.
    object_free(back);
    object_free(doc);
}

}  // namespace
