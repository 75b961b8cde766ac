// pathlist_test.cpp - the path lists: the start-up lists, recursive builds and
// their refusal at the root, removal, following changes on disk, named
// folders and the path slots of "setsearchpath". Each test works on a private
// temporary folder with the lists set aside.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/path_internal.h"
#include "files/pathcache.h"
#include "kro/commonsyms.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/searchtree.h"
#include "kernel/binbuf_internal.h"
#include "files/pathlist_internal.h"

namespace {

using kro_test::lng;
using kro_test::sym;

// Fixture for these tests. SearchTree supplies root_ and the helpers file() and folder(), and
// folder() also returns the path id of the folder it makes. A test creates its tree first, may
// then call use_app_folder(), builds lists, and compares them through folders(). What
// use_app_folder() replaced is remembered in two members, so that TearDown() can put it back.
class PathListTest : public kro_test::SearchTree {
protected:
    PathListTest() : SearchTree("/tmp/kro_pathlist_XXXXXX") {}

    // Restores the application folder and the base folder before the shared teardown runs. An
    // empty appfolder_ means the test never called use_app_folder(), so there is nothing to put
    // back.
    void TearDown() override
    {
        if (!appfolder_.empty()) {
            path_setappfolder_for_tests(appfolder_.c_str());
            path_setsupportpath(supportpath_);
        }
        SearchTree::TearDown();
    }

    // Makes the folder the application folder until the test ends.
    void use_app_folder(const std::string &relative)
    {
        char native[KRO_PATH_MAX];
        // A failed ASSERT leaves only this helper, not the calling test. appfolder_ is filled
        // after it, so on failure TearDown() still sees it empty and restores nothing.
        ASSERT_EQ(path_tofsref(path_getapppath(), nullptr, native), 0);
        appfolder_ = native;
        // Read before the switch below, because start-up on the new folder sets another base
        // folder, as the first test shows.
        supportpath_ = path_getsupportpath();
        path_setappfolder_for_tests((root_ + "/" + relative).c_str());
    }

    // The list's folders, relative to the temporary folder ("" for itself).
    std::vector<std::string> folders(t_pathlink *list)
    {
        // The result keeps the order of the list, which the tests rely on, since that order is the
        // order of searching.
        std::vector<std::string> names;
        char native[KRO_PATH_MAX];
        for (t_pathlink *node = list; node; node = node->pl_next) {
            EXPECT_EQ(path_tofsref(node->pl_path, nullptr, native), 0);
            std::string name = native;
            // Cuts off root_ and the slash after it. With root_ "/tmp/t", the name "/tmp/t/top/a"
            // is cut at 7 and gives "top/a", while "/tmp/t" itself gives "". Only lengths are
            // compared, so the list must hold nothing but folders inside root_.
            names.push_back(name.size() > root_.size() ? name.substr(root_.size() + 1) : "");
        }
        return names;
    }

    std::string appfolder_;    // the application folder to give back, or empty
    int16_t supportpath_ = 0;  // the maker's base folder to give back
};

using Folders = std::vector<std::string>;

//==============================================================================
// Start-up.

TEST_F(PathListTest, StartUpSearchesTheMakersFolderButPassesOverItsImagesFolders)
{
    // Two files that differ only in the folder that holds them, so that finding x and missing y
    // can be put down to the images folder alone.
    file("app/Borvane/patches/x.kropat");
    file("app/Borvane/images/y.kropat");
    use_app_folder("app");
    // Order matters: the tree and the application folder must be in place before path_init()
    // builds the lists, and the cache is built from those lists before anything is looked up.
    path_init();
    path_buildcache();

    t_fourcc types[TYPELIST_SIZE];
    int16_t count = 0;
    typelist_make(types, TYPELIST_KROFILES, &count);
    // The name is given without an extension and the buffer is written to: a find completes it to
    // "x.kropat", a miss returns 1 and leaves it as it was.
    char name[KRO_FILENAME_MAX] = "x";
    int16_t path = 0;
    t_fourcc type = 0;
    EXPECT_EQ(locatefile_extended(name, &path, &type, types, count), 0);
    EXPECT_STREQ(name, "x.kropat");
    EXPECT_EQ(path, folder("app/Borvane/patches"));
    EXPECT_EQ(type, KRO_FOURCC('J', 'S', 'O', 'N'));
    char other[KRO_FILENAME_MAX] = "y";
    EXPECT_EQ(locatefile_extended(other, &path, &type, types, count), 1);
    EXPECT_STREQ(other, "y");
    // The maker's folder and its subfolder come before the application folder, so its files win
    // when names clash. The images folder is absent, which is why y was not found.
    EXPECT_EQ(folders(g_path_pathlist_search), (Folders{"app/Borvane", "app/Borvane/patches", "app"}));
    EXPECT_EQ(folders(g_path_pathlist_default), (Folders{"app"}));
    EXPECT_EQ(path_getsupportpath(), folder("app/Borvane"));
    EXPECT_TRUE(kro_test::console_texts().empty());
}

TEST_F(PathListTest, StartUpPassesOverTheBuildsOwnFoldersTheApplicationFolderNames)
{
    // Each of these folders would be listed by a plain recursive walk. The text file below
    // excludes two of them by name, and with them everything they contain.
    folder("app/deps/src/lib");
    folder("app/CMakeFiles/x.dir");
    folder("app/interfaces");
    folder("app/own/deps");  // the names are the application folder's own subfolders only
    folder("app/a/b");
    {
        std::ofstream skip(root_ + "/app/startup-skip.txt", std::ios::binary);
        skip << "deps\r\nCMakeFiles\n\n../app\na/b\n..\n";  // lines naming other places are ignored
    }
    // The skip file has to exist by now, because the calls below walk the application folder and
    // pass over what it names.
    use_app_folder("app");
    path_getplugpaths();
    path_getapppaths();
    // Written in sorted order to match the sorted result. "app/own/deps" and "app/a/b" are present
    // although "deps" and "a/b" stand in the skip file: the first is not directly below the
    // application folder, and the second line is not a plain subfolder name.
    const Folders listed{"app", "app/a", "app/a/b", "app/interfaces", "app/own", "app/own/deps"};
    Folders found = folders(g_path_pathlist_search);
    std::sort(found.begin(), found.end());  // the listing order is the file system's
    EXPECT_EQ(found, listed);

    // A change in the application folder walks it again, passing over them too.
    object_method(path_watch_get(), gensym("filechanged"), "", kro_word(folder("app")));
    // The lists are read anew, since the message may have changed them. The same result shows that
    // the skipped names still count after start-up and that nothing was listed twice.
    found = folders(g_path_pathlist_search);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, listed);
}

//==============================================================================
// Building.

TEST_F(PathListTest, ARecursiveBuildOfTheRootIsRefusedAndChangesNothing)
{
    // One folder is listed beforehand, so that a refused build which emptied or extended the list
    // would show.
    int16_t top = folder("top");
    path_build(&g_path_pathlist_search, top, 0);
    int16_t slash = path_fromfsref("/");

    // The third argument asks for subfolders. With it, the root would mean walking the whole disk,
    // so the build returns -1 and posts a message before touching the list.
    EXPECT_EQ(path_build(&g_path_pathlist_search, slash, 1), -1);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"cannot build search path from root directory"});
    EXPECT_EQ(folders(g_path_pathlist_search), (Folders{"top"}));
    EXPECT_EQ(path_build(&g_path_pathlist_search, slash, 0), 0);  // the root alone is allowed
    EXPECT_EQ(path_listcount(g_path_pathlist_search), 2);
}

TEST_F(PathListTest, ARecursiveBuildWalksDepthFirstAndPassesOverDotFolders)
{
    // The expected walk yields four folders: top, top/a, top/a/deep and top/b. The hidden folder
    // is left out together with the folder inside it, although that one has no dot.
    folder("top/a/deep");
    folder("top/.hidden/inside");
    folder("top/b");
    path_build(&g_path_pathlist_search, folder("top"), 1);

    Folders built = folders(g_path_pathlist_search);
    EXPECT_EQ(built.size(), 4u);
    EXPECT_EQ(built[0], "top");
    // Gives the position of a name, or built.size() if it is missing. So "less than 4" below means
    // "present", and the order of a and b, which the file system decides, is left open.
    auto at = [&](const char *name) { return std::find(built.begin(), built.end(), name) - built.begin(); };
    EXPECT_EQ(at("top/a/deep"), at("top/a") + 1);  // a subfolder right after its folder
    EXPECT_LT(at("top/b"), 4);
    // A node remembers two ancestors: pl_root is the folder the build was started with, pl_parent
    // the one directly above. Here they differ, top against top/a, because deep lies two levels
    // down.
    t_pathlink *deep = path_topathlink(folder("top/a/deep"));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->pl_root, folder("top"));
    EXPECT_EQ(deep->pl_parent, folder("top/a"));
    EXPECT_EQ(deep->pl_recursive, 1);
}

TEST_F(PathListTest, BuildingAListedFolderAgainStillAppendsItsMissingSubfolders)
{
    int16_t top = folder("top");
    // Lists top alone. The subfolder is made afterwards, so the second build meets a folder that
    // is already listed; it must not add top twice, nor stop there and miss top/new.
    path_build(&g_path_pathlist_search, top, 0);
    folder("top/new");
    path_build(&g_path_pathlist_search, top, 1);

    EXPECT_EQ(folders(g_path_pathlist_search), (Folders{"top", "top/new"}));
}

TEST_F(PathListTest, RemovingByRootTakesTheSubfoldersAndRemovingOneNodeTakesOnlyIt)
{
    folder("top/a/deep");
    folder("other");
    path_build(&g_path_pathlist_search, folder("top"), 1);
    path_build(&g_path_pathlist_search, folder("other"), 0);

    // Takes out one node by its id. The folder below it stays, although its parent is no longer in
    // the list.
    path_remove(&g_path_pathlist_search, folder("top/a"), 0);
    EXPECT_EQ(folders(g_path_pathlist_search), (Folders{"top", "top/a/deep", "other"}));
    // Goes by the root of each node, so it also takes top/a/deep, whose parent was removed above.
    // The folder "other" was built on its own and is not touched.
    path_removepath(folder("top"));
    EXPECT_EQ(folders(g_path_pathlist_search), (Folders{"other"}));
    path_freelist(g_path_pathlist_search);
    EXPECT_EQ(g_path_pathlist_search, nullptr);  // a freed published list is left empty, not dangling
}

TEST_F(PathListTest, TheDefaultListHoldsOneFolderAndStandsForPathZero)
{
    // With an empty default list the answer is 0, not an error.
    EXPECT_EQ(path_getdefault(), 0);
    int16_t docs = folder("docs");
    folder("docs/sub");
    path_setdefault(docs, 0);
    path_setdefault(0, 1);  // 0 leaves it as it is

    EXPECT_EQ(folders(g_path_pathlist_default), (Folders{"docs"}));
    EXPECT_EQ(path_getdefault(), docs);
    // The variable is both cursor and result: 0 asks for the first folder, and a returned id asks
    // for the one after it. The second call passes docs, finds nothing behind it and returns -1.
    int16_t next = 0;
    EXPECT_EQ(path_getnext(g_path_pathlist_default, &next), 0);
    EXPECT_EQ(next, docs);
    EXPECT_EQ(path_getnext(g_path_pathlist_default, &next), -1);
}

//==============================================================================
// Following changes on disk.

TEST_F(PathListTest, ARefreshDropsVanishedSubfoldersWithTheirChildrenAndAddsNewOnes)
{
    // Before the refresh the list holds gone, below and stays under top. Removing gone must take
    // below with it, and fresh must appear although it lies deeper than the folder named in the
    // message.
    folder("top/gone/below");
    folder("top/stays");
    int16_t top = folder("top");
    path_build(&g_path_pathlist_search, top, 1);
    std::filesystem::remove_all(root_ + "/top/gone");
    folder("top/stays/fresh");

    // Sends the message to the watch object directly, with the id of the changed folder as its
    // argument, so the test need not wait for the system to notice.
    object_method(path_watch_get(), gensym("filechanged"), "", kro_word(top));

    EXPECT_EQ(folders(g_path_pathlist_search), (Folders{"top", "top/stays", "top/stays/fresh"}));
}

TEST_F(PathListTest, AFolderLinkedInsideItselfIsListedOnceAndARefreshEnds)
{
    int16_t top = folder("top");
    // The link leads back to its own parent, so a walk that trusted names would go on through
    // top/loop/loop and so forth. Both names lead to the same folder, which is listed already, and
    // that ends the descent.
    std::filesystem::create_directory_symlink(root_ + "/top", root_ + "/top/loop");
    path_build(&g_path_pathlist_search, top, 1);

    object_method(path_watch_get(), gensym("filechanged"), "", kro_word(top));

    EXPECT_EQ(folders(g_path_pathlist_search), (Folders{"top"}));
}

TEST_F(PathListTest, AVanishedSearchFolderLeavesTheListWithItsDescendants)
{
    folder("top/a/b");
    folder("keep");
    path_build(&g_path_pathlist_search, folder("keep"), 0);
    // The id is taken while the folder exists. Calling folder() after the removal would create it
    // again and undo what is tested.
    int16_t a = folder("top/a");
    path_build(&g_path_pathlist_search, folder("top"), 1);
    std::filesystem::remove_all(root_ + "/top/a");

    // Here the message names the vanished folder itself, not its parent as in the refresh test.
    // Its node and that of top/a/b go, while top and the separately built keep stay in order.
    object_method(path_watch_get(), gensym("filechanged"), "", kro_word(a));

    EXPECT_EQ(folders(g_path_pathlist_search), (Folders{"keep", "top"}));
}

//==============================================================================
// Named folders.

TEST_F(PathListTest, ANamedFolderIsFoundBesideTheApplicationBeforeInsideTheMakersFolder)
{
    folder("app/Borvane/extensions");
    use_app_folder("app");
    // Both candidates exist before the lists are built, so the result is decided by precedence and
    // not by which one was there first.
    int16_t own = folder("app/extensions");
    path_getplugpaths();
    path_getapppaths();

    int16_t found = 0;
    EXPECT_EQ(path_sysnameinpath("extensions", &found), 0);
    EXPECT_EQ(found, own);
    EXPECT_EQ(path_sysnameinpath("Extensions", &found), -1);  // names are compared as on disk
}

TEST_F(PathListTest, ANamedFolderReachedThroughALinkBesideTheApplicationKeepsItsPlace)
{
    // app/init leads to a folder elsewhere, named otherwise; app/linked to
    // one that bears the name but stands outside the application folder.
    folder("app/Borvane/init");
    folder("app/Borvane/linked");
    // The ids are those of the real folders, since a path id stands for the place a link leads to.
    int16_t mine = folder("elsewhere/my-start-up");
    int16_t named = folder("other/linked");
    std::filesystem::create_directory_symlink(root_ + "/elsewhere/my-start-up", root_ + "/app/init");
    std::filesystem::create_directory_symlink(root_ + "/other/linked", root_ + "/app/linked");
    use_app_folder("app");
    path_getplugpaths();
    path_getapppaths();

    // Each name also exists inside the maker's folder, which would win if the link were
    // overlooked. A comparison with the resolved folder alone would fail twice: the target of init
    // has another name, and that of linked lies outside the application folder.
    for (auto [name, expected] : {std::pair{"init", mine}, std::pair{"linked", named}}) {
        int16_t found = 0;
        EXPECT_EQ(path_sysnameinpath(name, &found), 0) << name;
        EXPECT_EQ(found, expected) << name;
    }
}

//==============================================================================
// Path slots.

TEST_F(PathListTest, SetSearchPathBuildsTheFolderAndRecordsItInTheSlot)
{
    folder("lib/sub");
    // The arguments are the slot number, the folder and a label. Slot 1 is left out on purpose, so
    // that a slot can be filled while one before it is free.
    t_atom args[] = {lng(2), sym((root_ + "/lib").c_str()), sym("mine")};
    path_setsearchpath(nullptr, gensym("setsearchpath"), 3, args);

    EXPECT_EQ(folders(g_path_pathlist_search), (Folders{"lib", "lib/sub"}));
    t_symbol *name = nullptr;
    t_symbol *label = nullptr;
    kro_int flags = 0;
    EXPECT_EQ(path_getprefstring(PATHLIST_SEARCH, 2, &name), 0);
    path_getpreflabel(PATHLIST_SEARCH, 2, &label);
    path_getprefflags(PATHLIST_SEARCH, 2, &flags);
    EXPECT_STREQ(name->s_name, (root_ + "/lib").c_str());
    EXPECT_STREQ(label->s_name, "mine");
    // The flag records that subfolders were asked for, which is why lib/sub was listed too.
    EXPECT_EQ(flags, 1);
    // The size reaches up to the last slot in use, so the free slot 1 is counted.
    EXPECT_EQ(path_getprefsize(PATHLIST_SEARCH), 2);
}

TEST_F(PathListTest, SetSearchPathWithASlotAloneFreesTheSlot)
{
    // Fills slot 3 first. The folder is missing on disk, so the slot is recorded without anything
    // entering the search list.
    t_atom fill[] = {lng(3), sym((root_ + "/x").c_str()), sym("label")};
    path_setsearchpath(nullptr, gensym("setsearchpath_nonrecursive"), 3, fill);
    t_atom only[] = {lng(3)};
    path_setsearchpath(nullptr, gensym("setsearchpath"), 1, only);

    t_symbol *name = nullptr;
    t_symbol *label = nullptr;
    // A free slot returns 1 but still writes a symbol to the output, so callers must check the
    // code or compare with that symbol.
    EXPECT_EQ(path_getprefstring(PATHLIST_SEARCH, 3, &name), 1);
    path_getpreflabel(PATHLIST_SEARCH, 3, &label);
    EXPECT_EQ(name, _common_symbols->s_none_brackets);
    EXPECT_EQ(label, _common_symbols->s_none_brackets);
    EXPECT_EQ(path_getprefsize(PATHLIST_SEARCH), 1);
    EXPECT_EQ(g_path_pathlist_search, nullptr);  // that folder does not exist: nothing built
}

TEST_F(PathListTest, TheSlotTableGrowsAsItsNumbersAsk)
{
    struct Case {
        kro_int asked;  // slot number given
        kro_int given;  // slot to use
    };
    // Run in order on one table. Asking for a slot does not occupy it: slot 1 is given in the
    // first case and again in the third, as nothing was stored there in between.
    const Case cases[] = {
        {-1, 1},   // no table yet: 16 free slots, the first of them
        {20, 20},  // grows to exactly 20
        {-1, 1},   // the first free slot
    };
    for (const Case &c : cases)
        EXPECT_EQ(path_expandsearchnames(c.asked), c.given) << c.asked;
    for (kro_int slot = 1; slot <= 20; slot++)
        path_setprefstring(PATHLIST_SEARCH, slot, gensym("/x"), 0, nullptr);
    // The table goes from 20 to 30 slots and the answer is the last new one, not 21. The size
    // below stays 20, because slots 21 to 30 are still free.
    EXPECT_EQ(path_expandsearchnames(-1), 30);  // all in use: 10 more, the last of them
    EXPECT_EQ(path_getprefsize(PATHLIST_SEARCH), 20);
}

}  // namespace
