// tempfolder.h - a fixture with a private temporary folder and its path id,
// and helpers to write and read the files in it.
//
// Invariant: the folder (dir_) and everything below it is removed when the
// test ends; nothing outside it is written.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kro/path.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/tempdir.h"

namespace kro_test {

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        ASSERT_FALSE(temp_.path.empty());
        dir_ = fsprim_fsname(std::filesystem::canonical(fsprim_fspath(temp_.path)));
        path_ = id_of(dir_);
        console_texts();
    }

    // The path id of a folder (native name).
    static int16_t id_of(const std::string &folder)
    {
        int16_t id = 0;
        char name[KRO_FILENAME_MAX];
        EXPECT_EQ(path_frompathname(folder.c_str(), &id, name), 0) << folder;
        return id;
    }

    // The native name of an item below the folder.
    std::string at(const std::string &relative) const { return dir_ + fsprim_separator + relative; }

    void write(const std::string &relative, const std::string &bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
        std::ofstream(at(relative), std::ios::binary) << bytes;
    }

    std::string read(const std::string &relative) const { return read_file(at(relative)); }

    TempDir temp_;      // the folder, removed with the fixture
    std::string dir_;   // the temporary folder, canonical; removed at the end
    int16_t path_ = 0;  // its path id
};

}  // namespace kro_test
