// path_test.cpp - the path table: the application folder as the first folder
// (-1), one id per folder for good, subfolders and parents, growth of the
// table, the end of the id range, and path_init's publication of the lists.
// Everything happens in private temporary folders.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/path_internal.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "support/kernel_env.h"

namespace {

class PathTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        char pattern[] = "/tmp/kro_path_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = std::filesystem::canonical(pattern).string();
        std::filesystem::create_directory(dir_ + "/sub");
        std::ofstream(dir_ + "/note.txt") << "hello";
        kro_test::console_texts();
    }

    void TearDown() override
    {
        path_setidlimit_for_tests(0);
        std::filesystem::remove_all(dir_);
    }

    // The id of a folder by its native name.
    static int16_t id_of(const std::string &folder)
    {
        int16_t id = 0;
        char name[KRO_FILENAME_MAX];
        EXPECT_EQ(path_frompathname(folder.c_str(), &id, name), 0) << folder;
        EXPECT_STREQ(name, "");
        return id;
    }

    // The native name of an id.
    static std::string native_of(int16_t id)
    {
        char native[KRO_PATH_MAX];
        return path_tofsref(id, nullptr, native) == 0 ? native : "";
    }

    std::string dir_;
};

// In a fresh process the application folder is entered first and gets -1,
// and path_init publishes the lists under their symbols.
TEST_F(PathTableTest, TheApplicationFolderIsEnteredFirstAndGetsMinusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string app = dir_;
    EXPECT_EXIT(
        {
            path_setappfolder_for_tests(app.c_str());
            path_init();
            bool ok = g_kro_path == -1 && path_getapppath() == -1 && id_of(app) == -1 &&
                      native_of(-1) == app && path_getdefault() == -1 &&
                      gensym("__pathlist_search__")->s_thing == (t_object *)&g_path_pathlist_search &&
                      gensym("__pathlist_default__")->s_thing == (t_object *)&g_path_pathlist_default &&
                      gensym("__pathlist_help__")->s_thing == (t_object *)&g_path_pathlist_help &&
                      gensym("__pathlist_startup__")->s_thing == (t_object *)&g_path_pathlist_startup &&
                      gensym("__pref_resfile__")->s_thing == (t_object *)&g_kro_prefresfile &&
                      ps_none == gensym("<none>");
            std::filesystem::remove_all(app);  // the child's own folder: its TearDown does not run
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PathTableTest, AFolderKeepsOneIdHoweverItIsReached)
{
    int16_t top = id_of(dir_);
    int16_t sub = 0;
    int16_t again = 0;
    ASSERT_EQ(path_getpath(top, "sub", &sub), 0);
    ASSERT_EQ(path_getpath(top, "sub", &again), 0);
    EXPECT_LT(sub, 0);
    EXPECT_EQ(again, sub);
    EXPECT_EQ(id_of(dir_ + "/sub/"), sub);
    EXPECT_EQ(id_of(dir_ + "/./sub/../sub"), sub);
    std::filesystem::create_directory_symlink(dir_ + "/sub", dir_ + "/link");
    EXPECT_EQ(path_getpath(top, "link", &again), 0);
    EXPECT_EQ(again, sub);
    EXPECT_EQ(path_fromfsref((dir_ + "/sub").c_str()), sub);
    EXPECT_EQ(native_of(sub), dir_ + "/sub");
}

TEST_F(PathTableTest, GettingASubfolderFailsForAFileOrAMissingName)
{
    int16_t top = id_of(dir_);
    int16_t out = 99;
    EXPECT_EQ(path_getpath(top, "note.txt", &out), -1);
    EXPECT_EQ(path_getpath(top, "missing", &out), -1);
    EXPECT_EQ(path_getpath(top, "", &out), -1);
    EXPECT_EQ(path_getpath(5, "sub", &out), -1);  // a collective id
    EXPECT_EQ(out, 99);
    EXPECT_EQ(path_fromfsref((dir_ + "/note.txt").c_str()), 0);
}

TEST_F(PathTableTest, AFolderKnowsItsNameAndParent)
{
    int16_t top = id_of(dir_);
    int16_t sub = id_of(dir_ + "/sub");
    char name[KRO_FILENAME_MAX];
    int16_t parent = 0;
    ASSERT_EQ(path_getname(sub, name, &parent), 0);
    EXPECT_STREQ(name, "sub");
    EXPECT_EQ(parent, top);
    EXPECT_EQ(path_getname(id_of("/"), name, &parent), -1);  // the root has no parent
    EXPECT_NE(path_isroot(id_of("/")), 0);
    EXPECT_EQ(path_isroot(sub), 0);
    EXPECT_NE(path_isroot(-32000), 0);  // nothing to read

    t_pathobject po;
    t_pathobject up;
    ASSERT_EQ(pathobject_frompath(&po, sub), 0);
    ASSERT_EQ(pathobject_getparent(&po, &up), 0);
    EXPECT_EQ(up.po_path, 0);  // not entered by the relation
    EXPECT_EQ(pathobject_lookup(&up), top);
    ASSERT_EQ(pathobject_subfolder_inplace(&up, "sub"), 0);
    EXPECT_EQ(pathobject_genpath(&up), sub);
    EXPECT_EQ(pathobject_subfolder(&po, "missing", &up), -1);
}

TEST_F(PathTableTest, UnknownIdsResolveToNothingWithoutAMessage)
{
    t_pathobject po;
    EXPECT_EQ(path_indexlookup(7), nullptr);
    EXPECT_EQ(path_indexlookup(-32767), nullptr);
    EXPECT_EQ(pathobject_frompath(&po, 7), -1);
    EXPECT_EQ(native_of(-32767), "");
    EXPECT_TRUE(kro_test::console_texts().empty());
}

TEST_F(PathTableTest, TheTableGrowsBy512AndEarlierIdsStillResolve)
{
    kro_int size = path_tablesize_for_tests();
    kro_int needed = size - path_maxindex_for_tests();  // the last of these finds no free slot
    std::vector<int16_t> ids;
    for (kro_int i = 0; i < needed; i++) {
        std::string folder = dir_ + "/sub/f" + std::to_string(i);
        std::filesystem::create_directory(folder);
        ids.push_back(id_of(folder));
    }
    EXPECT_EQ(path_tablesize_for_tests(), size + 512);
    EXPECT_EQ(ids.back(), -size);
    for (kro_int i = 0; i < needed; i++)
        EXPECT_EQ(native_of(ids[size_t(i)]), dir_ + "/sub/f" + std::to_string(i));
}

// Ids are 16-bit: once they run out, entering a new folder fails and
// everything entered before still works.
TEST_F(PathTableTest, WhenTheIdsRunOutANewFolderIsRefusedCleanly)
{
    int16_t top = id_of(dir_);
    std::filesystem::create_directory(dir_ + "/sub/last");
    std::filesystem::create_directory(dir_ + "/sub/beyond");
    path_setidlimit_for_tests(path_maxindex_for_tests() + 2);
    int16_t sub = 0;
    int16_t last = 0;
    int16_t beyond = 0;
    ASSERT_EQ(path_getpath(top, "sub", &sub), 0);
    ASSERT_EQ(path_getpath(sub, "last", &last), 0);
    EXPECT_EQ(path_getpath(sub, "beyond", &beyond), -1);
    EXPECT_EQ(path_fromfsref((dir_ + "/sub/beyond").c_str()), 0);
    int16_t id = 0;
    char name[KRO_FILENAME_MAX];
    EXPECT_EQ(path_frompathname((dir_ + "/sub/beyond").c_str(), &id, name), -1);
    t_pathobject po;
    ASSERT_EQ(pathobject_fromnative(&po, (dir_ + "/sub/beyond").c_str()), 0);
    EXPECT_EQ(pathobject_genpath(&po), 0);
    EXPECT_EQ(native_of(last), dir_ + "/sub/last");
    EXPECT_EQ(id_of(dir_ + "/sub/last"), last);
}

}  // namespace
