// tempfile_test.cpp - replacing a file whole through a temporary file beside it.
// Kept with the files: a replacement opens its files through the files room's path service (kernel/pathhooks.h).
#include "kernel/tempfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "support/tempdir.h"
#include "support/waiting.h"

namespace tempfile_test {
namespace {

namespace {

using kro_test::read_file;
using kro_test::TempDir;

// A writer of the text given.
t_filewriter writing(const std::string &text)
{
    return [text](t_filehandle f) -> int16_t {
        t_ptr_size count = t_ptr_size(text.size());
        return sysfile_write(f, &count, text.data());
    };
}

TEST(TempFile, AReplacedFileKeepsItsAccessBitsAndALinkToItStaysALink)
{
    TempDir dir;
    const std::string target = dir.file("target.txt"), link = dir.file("link.txt");
    std::ofstream(target) << "old text, longer than the new";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    ASSERT_EQ(file_replace(link.c_str(), writing("new")), 0);
    EXPECT_EQ(read_file(target), "new");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(TempFile, ALinkToAnotherUsersFileIsNotFollowed)
{
    TempDir dir;
    const std::string target = dir.file("theirs.txt"), link = dir.file("link.txt");
    std::ofstream(target) << "theirs";
    if (geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    EXPECT_EQ(file_replace(link.c_str(), writing("new")), EACCES);
    EXPECT_EQ(read_file(target), "theirs");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.entries(), 2);
}

TEST(TempFile, AWriterThatFailsLeavesTheFileAndNoTemporaryFile)
{
    TempDir dir;
    const std::string target = dir.file("target.txt");
    std::ofstream(target) << "keep";
    EXPECT_EQ(file_replace(target.c_str(), [](t_filehandle) -> int16_t { return 7; }), 7);
    EXPECT_EQ(read_file(target), "keep");
    EXPECT_EQ(dir.entries(), 1);
    EXPECT_NE(file_replace(dir.file("no/such/folder.txt").c_str(), writing("x")), 0);
    EXPECT_EQ(file_replace("", writing("x")), -1);
}

#ifndef _WIN32
// A FIFO is never replaced by a regular file (its reader would never get the
// text, and a device node such as /dev/null would be gone for everyone): the
// replacement fails and leaves no temporary file.
TEST(TempFile, AFifoOrDeviceTakesTheBytesAndStaysWhatItWas)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo.mid");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads: refused at once, not waited for.
    EXPECT_EQ(file_replace(fifo.c_str(), writing("lost")), FSPRIM_ENOREADER);
    // A reader: the bytes reach it.
    std::string heard;
    std::thread reader([&] {
        std::ifstream in(fifo);
        std::getline(in, heard, '\0');
    });
    int16_t err = -1;
    // Tried again until the reader has opened its end.
    EXPECT_TRUE(kro_test::wait_for("the reader at the pipe", [&] {
        return (err = file_replace(fifo.c_str(), writing("new"))) != FSPRIM_ENOREADER;
    }));
    reader.join();
    EXPECT_EQ(err, 0);
    EXPECT_EQ(heard, "new");
    EXPECT_EQ(file_replace("/dev/null", writing("gone")), 0);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(dir.entries(), 1);  // no temporary file left beside it
}
#endif

}  // namespace

}  // namespace
}  // namespace tempfile_test
