// searchtree.h - a fixture for tests of the search path: a private temporary
// folder to build files in, with the program's path lists set aside for the
// test and given back after it.
//
// Invariant: the temporary folder (root_) and everything below it is removed
// when the test ends; nothing outside it is written.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/pathcache.h"
#include "kro/path.h"
#include "platform/fsprims.h"
#include "support/console.h"
#include "support/kernel_env.h"

namespace kro_test {

class SearchTree : public ::testing::Test {
protected:
    // pattern: the mkdtemp pattern of the temporary folder ("/tmp/name_XXXXXX").
    explicit SearchTree(const char *pattern) : pattern_(pattern) {}

    void SetUp() override
    {
        kro_test_kernel_init();
        pathlist_stash_for_tests();
        std::string name = pattern_;
#ifdef _WIN32
        name = fsprim_tempfolder() + "\\" + name.substr(name.find_last_of('/') + 1);
#endif
        ASSERT_EQ(fsprim_mkprivatefolder(name), 0);
        root_ = fsprim_fsname(std::filesystem::canonical(fsprim_fspath(name)));
        console_texts();
    }

    void TearDown() override
    {
        pathlist_unstash_for_tests();
        std::error_code ec;
        std::filesystem::remove_all(fsprim_fspath(root_), ec);
    }

    // Makes the folder (and those above it) below the temporary folder; its id.
    int16_t folder(const std::string &relative)
    {
        std::filesystem::create_directories(root_ + "/" + relative);
        return path_fromfsref((root_ + "/" + relative).c_str());
    }

    // Writes a small JSON file (and the folders above it) below the temporary folder.
    void file(const std::string &relative)
    {
        std::filesystem::path full = root_ + "/" + relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << "{}";
    }

    std::string root_;     // the temporary folder, canonical; removed at the end
    const char *pattern_;  // its mkdtemp pattern; static text
};

}  // namespace kro_test
