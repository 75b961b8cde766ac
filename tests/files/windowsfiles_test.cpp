// windowsfiles_test.cpp - what is Windows's own in files and paths: drive
// names, the native line break, file dates through file times, and URLs of
// drive names. Built on Windows only (the Linux names have their own tests).
#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "files/path_internal.h"
#include "kro/path.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "platform/fsprims.h"
#include "support/tempfolder.h"

namespace {

TEST(WindowsNames, DriveRootsKeepTheirBackslashAndOtherFoldersLoseTrailingOnes)
{
    struct Case {
        const char *in, *plain;
    } cases[] = {
        {"C:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"C:\\a\\b\\\\", "C:\\a\\b"},
        {"C:/a/b/", "C:\\a\\b"},
        {"c:\\x", "c:\\x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fsprim_plain(c.in), c.plain) << c.in;
    EXPECT_EQ(fsprim_root("C:\\a\\b"), "C:\\");
    EXPECT_TRUE(fsprim_isabsolute("C:/a"));
    EXPECT_FALSE(fsprim_isabsolute("/a"));  // no drive: relative to the boot drive
    EXPECT_FALSE(fsprim_isabsolute("a\\b"));
}

class WindowsPaths : public kro_test::TempFolder {};

TEST_F(WindowsPaths, AFolderHasOneIdHoweverItIsSpelledAndItsFullNameIsTheSlashForm)
{
    std::filesystem::create_directory(fsprim_fspath(at("Sub")));
    std::string slashes = at("Sub");
    for (char &c : slashes)
        if (c == '\\')
            c = '/';
    int16_t a = path_fromfsref(at("Sub").c_str());
    int16_t b = path_fromfsref((slashes + "/").c_str());
    int16_t c = path_fromfsref((at("Sub") + "\\\\").c_str());
    ASSERT_LT(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    char full[KRO_PATH_MAX];
    ASSERT_EQ(path_topathname(a, nullptr, full), 0);
    EXPECT_EQ(std::string(full), slashes);

    // The drive root: a folder of its own whose name keeps its separator.
    std::string drive = dir_.substr(0, 2);
    int16_t root = path_fromfsref((drive + "\\").c_str());
    ASSERT_LT(root, 0);
    ASSERT_EQ(path_topathname(root, nullptr, full), 0);
    EXPECT_EQ(std::string(full), drive + "/");
    EXPECT_EQ(path_isroot(root), 1);
}

TEST_F(WindowsPaths, ADateOf1970IsTheSameSecondsAfter1904BothWays)
{
    write("old.txt", "x");
    // 1 January 1970 00:00:00 UTC, in seconds since 1904.
    ASSERT_EQ(path_setfilemoddate("old.txt", path_, 2082844800u), 0);
    uint32_t date = 0;
    ASSERT_EQ(path_getfilemoddate("old.txt", path_, &date), 0);
    EXPECT_EQ(date, 2082844800u);
    t_fsprim_stat st;
    ASSERT_TRUE(fsprim_stat(at("old.txt").c_str(), true, &st));
    EXPECT_EQ(st.mtime_s, 0);
}

TEST_F(WindowsPaths, UrlsOfDriveNamesEscapeSpacesAndTheUrlsOwnCharacters)
{
    write("My  Files\\a#b%c.txt", "x");
    std::string full = path_native_to_full(at("My  Files\\a#b%c.txt"));
    char url[KRO_PATH_MAX];
    ASSERT_EQ(path_tourl(full.c_str(), url), 0) << full;
    std::string expected = "file:///" + path_native_to_full(dir_) + "/My%20%20Files/a%23b%25c.txt";
    EXPECT_EQ(std::string(url), expected);
}

// A file of the folder holding bytes, opened for reading and writing.
class WindowsTextFiles : public kro_test::TempFolder {
protected:
    t_filehandle open(const std::string &name, const std::string &bytes)
    {
        write(name, bytes);
        t_filehandle f = nullptr;
        EXPECT_EQ(path_opensysfile(name.c_str(), path_, &f, 3), 0);
        return f;
    }
    // The text of a file read with the flags.
    std::string read_text(const std::string &bytes, kro_int flags)
    {
        t_filehandle f = open("in.txt", bytes);
        t_handle h = sysmem_newhandle(0);
        EXPECT_EQ(sysfile_readtextfile(f, h, 0, flags), 0);
        std::string text(*h, size_t(sysmem_handlesize(h)));
        sysmem_freehandle(h);
        sysfile_close(f);
        return text;
    }
};

TEST_F(WindowsTextFiles, LineBreaksBecomeTheChosenOneAndTheNativeOneIsCrLf)
{
    const std::string mixed = "a\r\nb\rc\n";
    struct Case {
        kro_int flags;
        const char *text;
    } cases[] = {
        {SYSFILE_TEXT_BREAK_LF, "a\nb\nc\n"},
        {SYSFILE_TEXT_BREAK_NATIVE, "a\r\nb\r\nc\r\n"},
        {SYSFILE_TEXT_BREAK_CRLF, "a\r\nb\r\nc\r\n"},
        {SYSFILE_TEXT_BREAK_CR, "a\rb\rc\r"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_text(mixed, c.flags), c.text) << c.flags;
    // A byte-order mark goes, unless the text is left in its encoding.
    EXPECT_EQ(read_text("\xEF\xBB\xBFhi", SYSFILE_TEXT_BREAK_LF), "hi");
    EXPECT_EQ(read_text("\xEF\xBB\xBFhi", SYSFILE_TEXT_BREAK_LF | 0x100), "\xEF\xBB\xBFhi");
}

TEST_F(WindowsTextFiles, WritingTextOverALongerFileCutsItsOldTail)
{
    t_filehandle f = open("out.txt", "a much longer old text");
    t_handle h = sysmem_newhandle(5);
    memcpy(*h, "x\r\ny", 5);  // with its 0 byte, which is not written
    EXPECT_EQ(sysfile_writetextfile(f, h, SYSFILE_TEXT_BREAK_CR), 0);
    sysmem_freehandle(h);
    sysfile_close(f);
    EXPECT_EQ(read("out.txt"), "x\ry");
}

TEST_F(WindowsTextFiles, MemoryPositionsAreClampedAndAWindowEndsReading)
{
    char bytes[3] = {'a', 'b', 'c'};
    t_filehandle m = nullptr;
    ASSERT_EQ(sysfile_openptrsize(bytes, 3, 0, &m), 0);
    ASSERT_EQ(sysfile_setpos(m, SYSFILE_POS_END, -5), 0);
    t_filepos pos = -1;
    ASSERT_EQ(sysfile_getpos(m, &pos), 0);
    EXPECT_EQ(pos, 0);
    sysfile_close(m);

    t_filehandle f = open("big.bin", "0123456789");
    f->fs_flags |= SYSFILE_FLAG_WINDOW;  // a window of 4 bytes from 2
    f->fs_offset = 2;
    f->fs_length = 4;
    ASSERT_EQ(sysfile_setpos(f, SYSFILE_POS_START, 0), 0);
    char buffer[16];
    t_ptr_size count = 16;
    EXPECT_EQ(sysfile_read(f, &count, buffer), 0);
    EXPECT_EQ(std::string(buffer, size_t(count)), "2345");
    count = 16;
    EXPECT_EQ(sysfile_read(f, &count, buffer), -39);
    EXPECT_EQ(count, 0);
    sysfile_close(f);
}

}  // namespace

#endif
