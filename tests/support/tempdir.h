// tempdir.h - a private folder for one test, removed with everything in it
// when the test ends, and reading a whole file back.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kro_test {

struct TempDir {
    TempDir()
    {
        char name[] = "/tmp/kro_test_XXXXXX";
        if (mkdtemp(name))
            path = name;
    }
    ~TempDir()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string file(const std::string &name) const { return path + "/" + name; }
    // The number of entries in the folder.
    long entries() const
    {
        return std::distance(std::filesystem::directory_iterator(path), std::filesystem::directory_iterator());
    }

    std::string path;  // native full name; empty when it could not be made
};

// The whole contents of a file (empty when it cannot be read).
inline std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kro_test
