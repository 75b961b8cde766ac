// path_test.cpp - folders by path id and files by (name, path id): the folder
// table made on demand, full path names both ways, and opening, creating,
// describing and deleting files. Everything happens in a private temporary
// folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kro/path.h"
#include "kro/sysfile.h"
#include "support/kernel_env.h"

namespace {

class PathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        char pattern[] = "/tmp/kro_path_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = std::filesystem::canonical(pattern).string();
        std::filesystem::create_directory(dir_ + "/sub");
        std::ofstream(dir_ + "/sub/note.txt") << "hello";
    }

    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The path id of a folder, through path_frompathname.
    int16_t folder_id(const std::string &folder)
    {
        int16_t id = 0;
        char name[KRO_FILENAME_MAX] = "unchanged";
        EXPECT_EQ(path_frompathname(folder.c_str(), &id, name), 0) << folder;
        EXPECT_STREQ(name, "");
        return id;
    }

    std::string topathname(int16_t id, const char *name)
    {
        char out[KRO_PATH_MAX];
        EXPECT_EQ(path_topathname(id, name, out), 0);
        return out;
    }

    std::string dir_;
};

//==============================================================================
// Names and path ids.

TEST_F(PathTest, AFullPathNameSplitsIntoAFolderIdAndAFileName)
{
    int16_t id = 0;
    char name[KRO_FILENAME_MAX];
    struct Case {
        std::string pathname;
        const char *name;
    };
    const Case cases[] = {
        {dir_ + "/sub/note.txt", "note.txt"},
        {dir_ + "/sub/not-yet.txt", "not-yet.txt"},  // the file need not exist
        {dir_ + "/sub", ""},                         // a folder gives its own id
        {dir_ + "/sub/", ""},
        {dir_ + "/./sub/../sub/note.txt", "note.txt"},
    };
    int16_t sub = folder_id(dir_ + "/sub");
    EXPECT_LT(sub, 0);
    for (const Case &c : cases) {
        ASSERT_EQ(path_frompathname(c.pathname.c_str(), &id, name), 0) << c.pathname;
        EXPECT_EQ(id, sub) << c.pathname;
        EXPECT_STREQ(name, c.name) << c.pathname;
    }
    EXPECT_NE(folder_id(dir_), sub);
}

TEST_F(PathTest, APathIdGivesBackTheFullNameOfAFileOrItsFolder)
{
    int16_t sub = folder_id(dir_ + "/sub");
    EXPECT_EQ(topathname(sub, "note.txt"), dir_ + "/sub/note.txt");
    EXPECT_EQ(topathname(sub, ""), dir_ + "/sub");
    EXPECT_EQ(topathname(sub, nullptr), dir_ + "/sub");
    EXPECT_EQ(topathname(folder_id("/"), "tmp"), "/tmp");
    EXPECT_EQ(topathname(0, "/etc/hosts"), "/etc/hosts");
    EXPECT_EQ(topathname(0, "x"), std::filesystem::current_path().string() + "/x");
}

TEST_F(PathTest, BadNamesAndUnknownIdsAreRefused)
{
    int16_t id = 0;
    char name[KRO_FILENAME_MAX];
    char out[KRO_PATH_MAX] = "unchanged";
    EXPECT_EQ(path_frompathname(nullptr, &id, name), -1);
    EXPECT_EQ(path_frompathname("", &id, name), -1);
    EXPECT_EQ(path_frompathname((dir_ + "/missing/x").c_str(), &id, name), ENOENT);
    EXPECT_EQ(path_frompathname((dir_ + "/sub/note.txt/x").c_str(), &id, name), ENOTDIR);
    EXPECT_EQ(path_frompathname((dir_ + "/" + std::string(600, 'n')).c_str(), &id, name), -1);
    EXPECT_EQ(path_topathname(-32000, "x", out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(path_topathname(5, "x", out), -1);  // collectives are not known yet
    EXPECT_EQ(path_topathname(folder_id(dir_), std::string(3000, 'n').c_str(), out), -1);
    EXPECT_EQ(path_topathname(0, "x", nullptr), -1);
}

//==============================================================================
// Files.

TEST_F(PathTest, AnExistingFileOpensForReading)
{
    int16_t sub = folder_id(dir_ + "/sub");
    t_filehandle f = nullptr;
    ASSERT_EQ(path_opensysfile("note.txt", sub, &f, 1), 0);
    char buf[16];
    t_ptr_size count = sizeof buf;
    EXPECT_EQ(sysfile_read(f, &count, buf), SYSFILE_ERR_EOF);
    EXPECT_EQ(std::string(buf, size_t(count)), "hello");
    count = 1;
    EXPECT_NE(sysfile_write(f, &count, "x"), 0);  // opened for reading only
    EXPECT_EQ(sysfile_close(f), 0);
}

TEST_F(PathTest, OpeningWhatIsNotAFileFailsWithoutARecord)
{
    int16_t sub = folder_id(dir_ + "/sub");
    t_filehandle f = reinterpret_cast<t_filehandle>(1);
    EXPECT_EQ(path_opensysfile("missing.txt", sub, &f, 1), ENOENT);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(path_opensysfile("sub", folder_id(dir_), &f, 1), -1);  // a folder
    EXPECT_EQ(path_opensysfile("note.txt", sub, &f, 9), -1);
    EXPECT_EQ(path_opensysfile("note.txt", -32000, &f, 1), -1);
    EXPECT_EQ(path_opensysfile("", sub, &f, 1), -1);
    EXPECT_EQ(f, nullptr);
}

TEST_F(PathTest, CreatingMakesANewFileAndKeepsAnExistingOne)
{
    int16_t sub = folder_id(dir_ + "/sub");
    t_filehandle f = nullptr;
    ASSERT_EQ(path_createsysfile("new.txt", sub, KRO_FOURCC('T', 'E', 'X', 'T'), &f), 0);
    t_ptr_size count = 3;
    EXPECT_EQ(sysfile_write(f, &count, "new"), 0);
    EXPECT_EQ(sysfile_close(f), 0);

    ASSERT_EQ(path_createsysfile("note.txt", sub, KRO_FOURCC('T', 'E', 'X', 'T'), &f), 0);
    t_filepos length = 0;
    EXPECT_EQ(sysfile_geteof(f, &length), 0);
    EXPECT_EQ(length, 5);  // not emptied
    EXPECT_EQ(sysfile_close(f), 0);

    // Path 0 takes a full path name.
    ASSERT_EQ(path_createsysfile((dir_ + "/full.txt").c_str(), 0, 0, &f), 0);
    EXPECT_EQ(sysfile_close(f), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/full.txt"));
    EXPECT_EQ(path_createsysfile((dir_ + "/missing/x.txt").c_str(), 0, 0, &f), ENOENT);
    EXPECT_EQ(f, nullptr);
}

TEST_F(PathTest, FileInformationTellsFilesFoldersAndLinks)
{
    int16_t top = folder_id(dir_);
    std::filesystem::create_symlink(dir_ + "/sub/note.txt", dir_ + "/link.txt");
    struct Case {
        const char *name;
        t_fourcc type;
        kro_int flags;
    };
    const Case cases[] = {
        {"sub", PATH_TYPE_FOLDER, PATH_FILEINFO_FOLDER},
        {"sub/note.txt", 0, 0},
        {"link.txt", 0, PATH_FILEINFO_ALIAS},
    };
    for (const Case &c : cases) {
        t_fileinfo info = {1, 1, 1, 1};
        ASSERT_EQ(path_fileinfo(c.name, top, &info), 0) << c.name;
        EXPECT_EQ(info.fi_type, c.type) << c.name;
        EXPECT_EQ(info.fi_creator, 0u) << c.name;
        EXPECT_EQ(info.fi_flags, c.flags) << c.name;
    }
    t_fileinfo info;
    EXPECT_EQ(path_fileinfo("missing", top, &info), ENOENT);
    EXPECT_EQ(path_fileinfo("sub", top, nullptr), -1);
}

TEST_F(PathTest, DeletingRemovesAFileOrAnEmptyFolder)
{
    int16_t top = folder_id(dir_);
    EXPECT_EQ(path_deletefile("sub", top), ENOTEMPTY);
    EXPECT_EQ(path_deletefile("sub/note.txt", top), 0);
    EXPECT_EQ(path_deletefile("sub", top), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/sub"));
    EXPECT_EQ(path_deletefile("sub", top), ENOENT);
}

TEST_F(PathTest, NothingIsFoundWithoutASearchPath)
{
    char name[KRO_FILENAME_MAX] = "note.txt";
    int16_t id = 0;
    t_fourcc type = 0;
    EXPECT_NE(locatefile_extended(name, &id, &type, nullptr, 0), 0);
}

}  // namespace
