// filecopy_test.cpp - FileCopy and CopyFork: copies through small buffers,
// replacement, the destination checks, the room check, and failures that
// must leave nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/filecopy.h"
#include "kro/sysmem.h"
#include "support/tempfolder.h"
#include "kernel/sysmem_internal.h"

namespace {

// A length-prefixed name.
struct PName {
    unsigned char bytes[256];
    // The name must be at most 255 bytes, the most the length byte can state and the array can
    // hold. No zero is added at the end, since the length tells where the name stops.
    explicit PName(const std::string &s)
    {
        bytes[0] = static_cast<unsigned char>(s.size());
        s.copy(reinterpret_cast<char *>(bytes + 1), s.size());
    }
    // The pointer is good only as long as the PName, so a temporary may be passed to a call but
    // its pointer must not be kept.
    operator const unsigned char *() const { return bytes; }
};

int64_t g_free_bytes = 0;  // what the room check sees
// Stands in for the volume query and ignores the path. The block size of 4096 is what file sizes
// are rounded up to.
int64_t fake_freespace(const char *, int64_t *blocksize)
{
    *blocksize = 4096;
    return g_free_bytes;
}

class FileCopyTest : public kro_test::TempFolder {
protected:
    void SetUp() override
    {
        // The base must run first: at() and id_of() need its folder.
        TempFolder::SetUp();
        std::filesystem::create_directories(at("dest"));
        dest_ = id_of(at("dest"));
    }

    void TearDown() override
    {
        // The hook is not part of the test object, so it is taken out here to keep the fake from
        // later tests.
        filecopy_setfreespace(nullptr);
        TempFolder::TearDown();
    }

    // The names in the destination folder.
    std::vector<std::string> dest_names() const
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(at("dest")))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting lets tests compare the whole list.
        std::sort(names.begin(), names.end());
        return names;
    }

    int16_t copy(const std::string &source, const std::string &name, void *buffer = nullptr, int32_t size = 0,
                 bool preflight = false, const std::string &sub = "")
    {
        // Empty strings become null: without a name the copy keeps the source's name, and without
        // a sub the destination is dest_ itself. The temporary PNames live until the whole call
        // has returned, so their pointers hold throughout.
        return FileCopy(0, path_, PName(source), 0, dest_, sub.empty() ? nullptr : PName(sub).bytes,
                        name.empty() ? nullptr : PName(name).bytes, buffer, size, preflight);
    }

    int16_t dest_ = 0;  // path id of the destination folder
};

std::string pattern(size_t n)
{
    std::string s(n, '\0');
    // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts it: byte 0 is 0 but byte
    // 256 is 1. A block that is lost, doubled or out of place thus changes the contents.
    for (size_t i = 0; i < n; i++)
        s[i] = char(i * 7 + i / 251);
    return s;
}

TEST_F(FileCopyTest, AHundredThousandBytesPassThroughAThousandByteBufferIntact)
{
    write("big.bin", pattern(100000));
    // A hundredth of the file's size, so the copy needs many rounds.
    char buffer[1000];
    ASSERT_EQ(copy("big.bin", "", buffer, sizeof buffer), 0);
    EXPECT_EQ(read("dest/big.bin"), pattern(100000));
    ASSERT_EQ(copy("big.bin", "other.bin"), 0);  // with a buffer of its own
    EXPECT_EQ(read("dest/other.bin"), pattern(100000));
}

TEST_F(FileCopyTest, AnExistingCopyIsReplacedAndTheCopyTakesTheDatesAndLock)
{
    write("a.txt", "new");
    // Longer than the new contents, so writing over it without cutting it would leave old bytes at
    // the end.
    write("dest/a.txt", "old contents, longer");
    // The first entry is the access time, the second the modification time. The modification
    // seconds are checked below.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("a.txt").c_str(), times, 0), 0);
    ASSERT_EQ(chmod(at("a.txt").c_str(), 0444), 0);
    ASSERT_EQ(copy("a.txt", ""), 0);
    EXPECT_EQ(read("dest/a.txt"), "new");
    struct stat st;
    ASSERT_EQ(stat(at("dest/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // No temporary file may remain beside the copy.
    EXPECT_EQ(dest_names(), std::vector<std::string>{"a.txt"});
}

TEST_F(FileCopyTest, DestinationsAndNamesAreChecked)
{
    write("a.txt", "x");
    write("dest/file", "not a folder");
    // The sub names a plain file, which cannot take a copy.
    EXPECT_EQ(copy("a.txt", "", nullptr, 0, false, "file"), FILECOPY_ERR_NOT_FOLDER);
    // Path separators and ".." are refused in the new name and in the source name, so a name
    // cannot lead out of its folder.
    EXPECT_EQ(copy("a.txt", "../escape"), FILECOPY_ERR_BAD_NAME);
    EXPECT_EQ(copy("a.txt", ".."), FILECOPY_ERR_BAD_NAME);
    EXPECT_EQ(copy("../a.txt", ""), FILECOPY_ERR_BAD_NAME);
    EXPECT_NE(copy("missing.txt", ""), 0);
    EXPECT_EQ(dest_names(), std::vector<std::string>{"file"});
}

TEST_F(FileCopyTest, ThePreflightRefusesAVolumeWithoutRoom)
{
    write("a.bin", pattern(5000));  // two 4096-byte blocks
    filecopy_setfreespace(fake_freespace);
    // 5000 bytes take two blocks, 8192 bytes. One free block is too little, while exactly 8192 is
    // enough further down.
    g_free_bytes = 4096;
    EXPECT_EQ(copy("a.bin", "", nullptr, 0, true), FILECOPY_ERR_NO_ROOM);
    EXPECT_EQ(copy("a.bin", "", nullptr, 0, false), 0);  // unchecked
    g_free_bytes = 8192;
    EXPECT_EQ(copy("a.bin", "b.bin", nullptr, 0, true), 0);
    EXPECT_EQ(dest_names(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(FileCopyTest, AFailedCopyLeavesTheDestinationAsItWas)
{
    std::filesystem::create_directories(at("folder"));  // opens, but cannot be read as a file
    // Has the same name as the source, so the failing copy would replace it if the old file were
    // given up too early.
    write("dest/folder", "kept");
    EXPECT_NE(copy("folder", ""), 0);
    EXPECT_EQ(read("dest/folder"), "kept");
    EXPECT_EQ(dest_names(), std::vector<std::string>{"folder"});
}

TEST_F(FileCopyTest, CopyForkNeedsABufferAndUsesWholeSectorsOfIt)
{
    write("a.bin", pattern(3000));
    int src = open(at("a.bin").c_str(), O_RDONLY);
    int dst = open(at("dest/b.bin").c_str(), O_RDWR | O_CREAT, 0600);
    // Holds one whole 512-byte sector and a part that is not used. 3000 bytes are five sectors and
    // 440 bytes, so the short last piece is tested too.
    char buffer[700];
    EXPECT_EQ(CopyFork(src, dst, buffer, 0), FILECOPY_ERR_PARAM);
    EXPECT_EQ(CopyFork(src, dst, nullptr, 512), FILECOPY_ERR_PARAM);
    // Uses the same descriptors as the two refused calls, which must have moved no data for the
    // contents to match.
    EXPECT_EQ(CopyFork(src, dst, buffer, sizeof buffer), 0);
    close(src);
    close(dst);
    EXPECT_EQ(read("dest/b.bin"), pattern(3000));
}

TEST_F(FileCopyTest, BlockMoveDataCopiesOverlappingRegions)
{
    char text[] = "abcdef";
    // The target overlaps the end of the source. A plain loop from the front would read its own
    // output and give "ababaf".
    BlockMoveData(text, text + 2, 3);
    EXPECT_STREQ(text, "ababcf");
    // A count of zero changes nothing.
    BlockMoveData(text, text + 1, 0);
    EXPECT_STREQ(text, "ababcf");
}

}  // namespace
