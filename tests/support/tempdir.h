// tempdir.h - a private folder for one test, removed with everything in it
// when the test ends, and reading a whole file back.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fsprims.h"

namespace kro_test {

struct TempDir {
    TempDir()
    {
#ifdef _WIN32
        std::string name = fsprim_tempfolder() + "\\kro_test_XXXXXX";
#else
        std::string name = "/tmp/kro_test_XXXXXX";
#endif
        if (fsprim_mkprivatefolder(name) == 0)
            path = name;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(fsprim_fspath(path), ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const { return path + fsprim_separator + name; }
    // The number of entries in the folder.
    long entries() const
    {
        return std::distance(std::filesystem::directory_iterator(fsprim_fspath(path)),
                             std::filesystem::directory_iterator());
    }

    std::string path;  // native full name; empty when it could not be made
};

// The whole contents of a file (empty when it cannot be read).
inline std::string read_file(const std::string &name)
{
    std::ifstream in(fsprim_fspath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kro_test
