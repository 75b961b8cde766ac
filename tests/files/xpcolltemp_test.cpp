// xpcolltemp_test.cpp - the temporary folder that bundles are written out of
// collectives into: new in the run's private temporary folder, found by the
// library loader, and removed at quit with only what the run made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/path_internal.h"
#include "kro/path.h"
#include "kro/xpcoll.h"
#include "platform/fsprims.h"
#include "support/kernel_env.h"
#include "files/xpcoll_internal.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

bool exists(const std::string &native) { return std::filesystem::exists(fsprim_fspath(native)); }

std::vector<std::string> entries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(fsprim_fspath(folder)))
        names.push_back(fsprim_fsname(e.path().filename()));
    return names;
}

// The collective temporary folder's native name, checked to be the one
// xpcoll made.
std::string collective_folder()
{
    std::string run;
    EXPECT_TRUE(path_folder_native(path_tempfolder(), run));
    std::string folder = path_native_join(run, "kroplay-qzt");
    int16_t id = 0;
    char leaf[KRO_FILENAME_MAX];
    EXPECT_EQ(path_frompathname(folder.c_str(), &id, leaf), 0) << folder;
    EXPECT_TRUE(xpcoll_istemppath(id)) << folder;
    return folder;
}

class XpcollTempTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        xpcoll_close();          // a folder an earlier test made
        path_deletetempfiles();  // and the run's temporary files: the next folder is new
    }
    void TearDown() override { xpcoll_close(); }
};

TEST_F(XpcollTempTest, TheFolderIsNewAndOnlyWhatTheRunMadeGoesAtQuit)
{
    xpcoll_init();
    std::string folder = collective_folder();
    std::string run = path_native_parent(folder);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"oobo"});
#ifdef _WIN32
    std::string path(32767, '\0');
    path.resize(GetEnvironmentVariableA("path", path.data(), 32767));
    EXPECT_EQ(path.substr(path.size() - folder.size() - 1), ";" + folder);
#endif
    // A library written out of a collective, and a file of someone else's
    // beside the folder.
    std::ofstream(fsprim_fspath(path_native_join(folder, "helper.dll"))) << "x";
    std::ofstream(fsprim_fspath(path_native_join(run, "other"))) << "y";
    xpcoll_close();
    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(entries(run), std::vector<std::string>{"other"});
    fsprim_remove(path_native_join(run, "other").c_str());
    fsprim_rmdir(run.c_str());
}

TEST_F(XpcollTempTest, EachStartGetsAFolderOfItsOwnAndQuitLeavesNothing)
{
    xpcoll_init();
    std::string first = path_native_parent(collective_folder());
    xpcoll_close();
    EXPECT_FALSE(exists(first));  // the run's private folder went once empty
    path_deletetempfiles();
    xpcoll_init();
    std::string second = path_native_parent(collective_folder());
    EXPECT_NE(second, first);
    EXPECT_EQ(path_native_leaf(second).rfind("kroplay-", 0), 0u) << second;
    xpcoll_close();
    EXPECT_FALSE(exists(second));
}

}  // namespace
