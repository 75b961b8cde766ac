// locatefile_test.cpp - finding files by name and type: type lists, the
// default list with suffix retries, path names, the type check that passes
// over a folder, aliases, collective-exclusive mode and the slow search. Each
// test works on a private temporary folder with the path lists set aside.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/pathcache.h"
#include "kro/locatefile.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/searchtree.h"
#include "filetypes.h"
#include "files/pathlist_internal.h"
#include "files/locatefile_internal.h"

namespace {

using kro_test::kJson;

// Runs the file search against small trees of real files and checks the status, name, folder and
// type that come back. Most tests create files, make a folder the default or add it to the search
// list, and then ask through locate(), which wraps locatefile_extended with the patcher types made
// in SetUp. Others call locatefilelist or path_searchfilelist directly, to see one part of the
// search without the rest. A status of 0 means found and 1 not found. The two search modes are
// globals, which TearDown sets back to 0.
class LocateFileTest : public kro_test::SearchTree {
protected:
    LocateFileTest() : SearchTree("/tmp/kro_locate_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        // Only the first count_ entries of patchers_ are filled, so the two are passed on
        // together.
        typelist_make(patchers_, TYPELIST_KROFILES, &count_);
    }

    void TearDown() override
    {
        // Reset here and not in the tests, so that a test that stops at a failed assertion does
        // not leave its mode on for the next one.
        g_collective_exclusive = 0;
        g_kro_use_slow_but_complete_searching = 0;
        SearchTree::TearDown();
    }

    // locatefile_extended with the patcher types: the result, and the name,
    // folder and type it gave.
    struct Result {
        int16_t status;
        std::string name;
        int16_t path;
        t_fourcc type;
    };
    // Asks for a name and gathers all that the search writes. The name goes in through a writable
    // buffer because the search answers in it: "a" can come back as "a.kropat". When nothing is
    // found, the tests expect the name as it was asked.
    Result locate(const std::string &asked)
    {
        char name[KRO_PATH_MAX];
        snprintf(name, sizeof name, "%s", asked.c_str());
        Result r{0, "", 0, 0};
        r.status = locatefile_extended(name, &r.path, &r.type, patchers_, count_);
        r.name = name;
        return r;
    }

    t_fourcc patchers_[TYPELIST_SIZE];
    int16_t count_ = 0;
};

//==============================================================================
// Type lists.

TEST_F(LocateFileTest, TypeListsPutExternalsFirstThenPatchersThenCollectives)
{
    const t_fourcc iLaX = KRO_FOURCC('i', 'L', 'a', 'X'), iLaF = KRO_FOURCC('i', 'L', 'a', 'F');
    const t_fourcc krob = KRO_FOURCC('k', 'r', 'o', 'b'), text = KRO_FOURCC('T', 'E', 'X', 'T');
    const t_fourcc coll = KRO_FOURCC('q', 'z', '@', 'c');
    struct Case {
        kro_int flags;
        std::vector<t_fourcc> types;
    };
    // The flags add up: 1 gives the patcher types, 2 the externals and 4 the collectives. The
    // order of the list does not follow the bits, so 3 puts the two types of bit 2 before the
    // three of bit 1.
    const Case cases[] = {
        {0, {}},
        {1, {kJson, krob, text}},
        {3, {iLaX, iLaF, kJson, krob, text}},
        {5, {kJson, krob, text, coll}},
        {7, {iLaX, iLaF, kJson, krob, text, coll}},
    };
    for (const Case &c : cases) {
        t_fourcc types[TYPELIST_SIZE];
        // Starts at -1 so that flags 0 must write a count of 0 and not just leave the variable
        // alone.
        int16_t count = -1;
        typelist_make(types, c.flags, &count);
        EXPECT_EQ(std::vector<t_fourcc>(types, types + count), c.types) << c.flags;
    }
    EXPECT_EQ(typelist_included(coll, nullptr, 0), 1);  // no list takes any type
    EXPECT_EQ(typelist_included(coll, patchers_, count_), 0);
}

//==============================================================================
// The default list and path names.

TEST_F(LocateFileTest, ANameWithoutSuffixFindsThePatcherWithTheSuffixInTheDefaultFolder)
{
    file("docs/a.kropat");
    int16_t docs = folder("docs");
    path_setdefault(docs, 0);

    // No file is called plain "a", so only the retry with a suffix can find one, and the name
    // given back includes that suffix.
    Result r = locate("a");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.name, "a.kropat");
    EXPECT_EQ(r.path, docs);
    EXPECT_EQ(r.type, kJson);
}

TEST_F(LocateFileTest, ANameThatEndsInAPatcherSuffixIsNotRetriedWithMoreSuffixes)
{
    // The doubled suffix is the trap: adding ".kropat" to the name asked for would find this file.
    file("docs/b.kropat.kropat");
    path_setdefault(folder("docs"), 0);

    Result r = locate("b.kropat");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.name, "b.kropat");
}

TEST_F(LocateFileTest, AFullPathNameResolvesToItsFolderOrIsNotFoundAtAll)
{
    file("docs/c.kropat");
    int16_t docs = folder("docs");
    path_setdefault(docs, 0);

    Result found = locate(root_ + "/docs/c.kropat");
    EXPECT_EQ(found.status, 0);
    // Of a full path name only the last part comes back as the name; the rest is told by the
    // folder's id.
    EXPECT_EQ(found.name, "c.kropat");
    EXPECT_EQ(found.path, docs);
    std::string missing = root_ + "/nowhere/c.kropat";  // c.kropat is in the default folder, but not there
    Result r = locate(missing);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.name, missing);
}

TEST_F(LocateFileTest, AnItemOfAnotherTypeIsPassedOverForTheNextFolder)
{
    // Has the very name that is asked for, so a search going by name alone could stop at this
    // folder.
    folder("one/e.kropat");  // a folder, type 'fold'
    file("two/e.kropat");
    path_build(&g_path_pathlist_search, folder("one"), 0);
    path_build(&g_path_pathlist_search, folder("two"), 0);
    char name[KRO_FILENAME_MAX] = "e.kropat";
    int16_t path = 0;
    t_fourcc type = 0;

    // Walks the search list directly. No default folder is set in this test, so the file can come
    // only from the two folders added above.
    EXPECT_EQ(path_searchfilelist(g_path_pathlist_search, name, &path, &type, patchers_, 0, count_, 1), 0);
    EXPECT_EQ(path, folder("two"));
    EXPECT_EQ(type, kJson);
}

TEST_F(LocateFileTest, ALinkIsFollowedToItsTargetOnlyWhereAliasesAreFollowed)
{
    file("real/target.kropat");
    int16_t docs = folder("docs");
    std::filesystem::create_symlink(root_ + "/real/target.kropat", root_ + "/docs/link.kropat");
    path_setdefault(docs, 0);

    Result r = locate("link.kropat");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.name, "target.kropat");
    // The answer names the target's own folder, which this test puts on no list, and not the
    // folder that holds the link.
    EXPECT_EQ(r.path, folder("real"));
    char name[KRO_FILENAME_MAX] = "link.kropat";
    int16_t path = 0;
    // The same link, folder and types as above, but this call does not follow links and so finds
    // nothing.
    EXPECT_EQ(locatefilelist(name, &path, nullptr, patchers_, count_), 1);
}

// The file does exist below the default folder, so simply joining the folder and the name would
// reach it. Each spelling is tried both with the plain list search and through locate().
TEST_F(LocateFileTest, ANameWithSeparatorsNeverReachesIntoASubfolderOfAListedFolder)
{
    file("docs/sub/h.kropat");
    path_setdefault(folder("docs"), 0);
    int16_t path = 0;

    for (const char *asked : {"sub/h.kropat", "./sub/h.kropat", "sub:h.kropat"}) {
        // A fresh copy for each round, since the search takes a buffer it may write to.
        char name[KRO_FILENAME_MAX];
        snprintf(name, sizeof name, "%s", asked);
        EXPECT_EQ(locatefilelist(name, &path, nullptr, patchers_, count_), 1) << asked;
        EXPECT_EQ(locate(asked).status, 1) << asked;
    }
}

//==============================================================================
// Modes.

TEST_F(LocateFileTest, CollectiveExclusiveModeLooksNowhereElseAndSaysSo)
{
    file("docs/f.kropat");
    path_setdefault(folder("docs"), 0);
    // The file is in the default folder, where it would otherwise be found, so the failure below
    // comes from this mode alone.
    g_collective_exclusive = 1;

    EXPECT_EQ(locate("f.kropat").status, 1);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"f.kropat: no such file in collective"});
}

TEST_F(LocateFileTest, WithoutTheCacheTheSearchListIsWalkedOnlyWithTheSlowOption)
{
    file("lib/g.kropat");
    path_build(&g_path_pathlist_search, folder("lib"), 0);

    // The folder is only on the search list and is not the default one. Between this call and the
    // next nothing changes but the slow option.
    EXPECT_EQ(locate("g").status, 1);
    locatefile_useslowbutcompletesearching(nullptr, 1);
    Result r = locate("g");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.name, "g.kropat");
    // The console is read once, after both searches, so the one that found nothing must have been
    // silent too.
    EXPECT_TRUE(kro_test::console_texts().empty());
}

}  // namespace
