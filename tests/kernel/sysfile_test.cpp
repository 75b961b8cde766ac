// sysfile_test.cpp - open files: memory records, windows and plain files;
// positioning, whole-file reading, copying, and text files with line-break
// and encoding conversion. Files live in a private temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kernel/memheap_testing.h"
#include "kro/class.h"
#include "kro/objnew.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "kernel/sysfile_internal.h"

namespace sysfile_test {
namespace {

namespace {

// Gives each test a started kernel, a folder of its own and a list of records to close. Helpers
// add what they open to the list, so a test closes a record itself only after calling forget.
class SysfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        // Must be a writable array: mkdtemp replaces the six X characters in place, and the result
        // is the folder's name.
        char pattern[] = "/tmp/kro_sysfile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }

    void TearDown() override
    {
        // Records are closed before the folder goes and before the fixture's strings are
        // destroyed, since memory records point into those strings.
        for (t_filehandle f : open_)
            sysfile_close(f);
        std::filesystem::remove_all(dir_);
    }

    std::string path(const char *name) const { return dir_ + "/" + name; }

    void write_file(const char *name, const std::string &bytes) const
    {
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before the test goes on.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::string file_bytes(const char *name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        // Reads byte by byte through the buffer, so zero bytes and line breaks arrive unchanged.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A record over a platform file opened with oflags; closed after the test.
    t_filehandle open_file(const char *name, int oflags = O_RDWR)
    {
        // No creation flag is given by default, so the file must have been written first; a
        // missing one fails the check below.
        int fd = ::open(path(name).c_str(), oflags | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        t_filehandle f = nullptr;
        EXPECT_EQ(sysfile_openplatform(fd, 0, &f), 0);
        open_.push_back(f);
        return f;
    }

    // A record over the bytes of text (kept by the fixture); closed after the test.
    t_filehandle open_memory(const std::string &bytes)
    {
        // Each string is held through a pointer so that its bytes stay put when the vector grows.
        // A short string keeps its characters inside itself, and moving it would leave the record
        // pointing at old memory.
        memory_.push_back(std::make_unique<std::string>(bytes));
        t_filehandle f = nullptr;
        EXPECT_EQ(sysfile_openptrsize(memory_.back()->data(), t_ptr_size(bytes.size()), 0, &f), 0);
        open_.push_back(f);
        return f;
    }

    // Takes the record out of the fixture's care (the test closes it).
    void forget(t_filehandle f) { std::erase(open_, f); }

    std::string dir_;
    std::vector<t_filehandle> open_;
    std::vector<std::unique_ptr<std::string>> memory_;
};

// Takes the length from the handle instead of looking for a zero byte, so zeros inside the text or
// at its end are compared too.
std::string handle_text(t_handle h) { return std::string(*h, size_t(sysmem_handlesize(h))); }

t_filepos position_of(t_filehandle f)
{
    // Starts at -1, so a call that fails without writing a position cannot pass for position 0.
    t_filepos pos = -1;
    EXPECT_EQ(sysfile_getpos(f, &pos), 0);
    return pos;
}

//==============================================================================
// Memory records.

TEST_F(SysfileTest, ReadingPastTheEndOfMemoryGivesWhatIsLeftAndThenNothingWithStatusZero)
{
    t_filehandle f = open_memory("0123456789");
    ASSERT_EQ(sysfile_setpos(f, SYSFILE_POS_START, 4), 0);
    char buf[100];
    // The count goes both ways: it carries the room in and the bytes read out. From position 4 of
    // 10 it comes back as 6.
    t_ptr_size count = 100;
    EXPECT_EQ(sysfile_read(f, &count, buf), 0);
    EXPECT_EQ(std::string(buf, size_t(count)), "456789");
    EXPECT_EQ(position_of(f), 10);
    // Has to be set again, because the last read left 6 in it.
    count = 100;
    EXPECT_EQ(sysfile_read(f, &count, buf), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(SysfileTest, PositioningAMemoryRecordClampsToItsLength)
{
    struct Case {
        kro_int mode;
        t_filepos from, offset, expected;
    };
    // A target outside the ten bytes is pulled to the nearest end with status 0: 8 plus 9 would be
    // 17 and becomes 10, and 2 minus 9 would be -7 and becomes 0. Offsets from the end are added
    // to 10, so -3 gives 7.
    const Case cases[] = {
        {SYSFILE_POS_START, 0, -5, 0},  {SYSFILE_POS_START, 0, 15, 10},  {SYSFILE_POS_START, 0, 7, 7},
        {SYSFILE_POS_END, 0, 3, 10},    {SYSFILE_POS_END, 0, -20, 0},    {SYSFILE_POS_END, 0, -3, 7},
        {SYSFILE_POS_CURRENT, 10, -4, 6}, {SYSFILE_POS_CURRENT, 2, -9, 0}, {SYSFILE_POS_CURRENT, 8, 9, 10},
        {9, 4, 3, 4},  // an unknown mode moves nothing
    };
    t_filehandle f = open_memory("0123456789");
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        // Brings the record to the case's starting point first, so no case depends on where the
        // last one ended.
        ASSERT_EQ(sysfile_setpos(f, SYSFILE_POS_START, c.from), 0);
        EXPECT_EQ(sysfile_setpos(f, c.mode, c.offset), 0) << "case " << i;
        EXPECT_EQ(position_of(f), c.expected) << "case " << i;
    }
}

TEST_F(SysfileTest, MemoryRecordsCannotBeWrittenAndOnlyShrinkWithinTheirBlock)
{
    t_filehandle f = open_memory("0123456789");
    t_ptr_size count = 3;
    EXPECT_EQ(sysfile_write(f, &count, "abc"), SYSFILE_ERR_FAILED);
    // A refused write also sets the count to 0, so a caller that looks only at the count is not
    // misled.
    EXPECT_EQ(count, 0);

    ASSERT_EQ(sysfile_setpos(f, SYSFILE_POS_START, 8), 0);
    // The block has 10 bytes, so 11 is refused and nothing changes. Cutting to 5 works and pulls
    // the position back from 8 to the new end.
    EXPECT_EQ(sysfile_seteof(f, 11), SYSFILE_ERR_FAILED);
    EXPECT_EQ(sysfile_seteof(f, 5), 0);
    EXPECT_EQ(position_of(f), 5);
    t_filepos length = 0;
    EXPECT_EQ(sysfile_geteof(f, &length), 0);
    EXPECT_EQ(length, 5);
}

TEST_F(SysfileTest, AMemoryWindowReadsOnlyItsBytesAndMayNotPassTheBlock)
{
    t_filehandle f = open_memory("0123456789");
    // A window of 5 bytes from 6 would end at 11, one past the block. From 3 with 4 bytes it ends
    // at 7 and fits.
    EXPECT_EQ(sysfile_subfile(f, 6, 5), SYSFILE_ERR_FAILED);
    ASSERT_EQ(sysfile_subfile(f, 3, 4), 0);
    char buf[16];
    t_ptr_size count = 16;
    EXPECT_EQ(sysfile_read(f, &count, buf), 0);
    EXPECT_EQ(std::string(buf, size_t(count)), "3456");
    t_filepos raw = 0;
    EXPECT_EQ(sysfile_getrawpos(f, &raw), 0);
    // The raw position counts from the start of the block, not of the window: 3 plus the 4 bytes
    // read.
    EXPECT_EQ(raw, 7);
}

TEST_F(SysfileTest, APositionSetOutsideTheBlockReadsNothing)
{
    t_filehandle f = open_memory("0123456789");
    char buf[4];
    for (t_filepos raw : {-100, 50}) {
        // Unlike sysfile_setpos, the raw call accepts a place before or behind the block, so the
        // read itself has to keep within bounds.
        ASSERT_EQ(sysfile_setrawpos(f, raw), 0);
        t_ptr_size count = 4;
        sysfile_read(f, &count, buf);
        EXPECT_EQ(count, 0) << raw;
    }
}

TEST_F(SysfileTest, ClosingMemoryRecordsLeavesTheCallersMemoryAlone)
{
    t_handle h = sysmem_newhandle(4);
    memcpy(*h, "abcd", 4);
    t_filehandle f = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, 0, &f), 0);
    EXPECT_EQ(f->fs_flags, uint32_t(SYSFILE_FLAG_BORROWED_MEMORY));
    EXPECT_EQ(sysfile_close(f), 0);
    // The handle is read after the close, which shows that the record only borrowed it; the test
    // still has to free it.
    EXPECT_EQ(handle_text(h), "abcd");
    sysmem_freehandle(h);

    char bytes[] = "wxyz";
    ASSERT_EQ(sysfile_openptrsize(bytes, 4, 0, &f), 0);
    // Memory given by pointer is marked with a different flag from a borrowed handle, and closing
    // leaves it alone as well.
    EXPECT_EQ(f->fs_flags, uint32_t(SYSFILE_FLAG_POINTER_MEMORY));
    EXPECT_EQ(sysfile_close(f), 0);
    EXPECT_STREQ(bytes, "wxyz");
}

//==============================================================================
// Platform files and windows.

TEST_F(SysfileTest, AFileWindowReadsItsLengthThenReportsTheEnd)
{
    // The digits lie at bytes 100 to 109 with dots on both sides, so a read that strays from the
    // window shows up as dots.
    write_file("big", std::string(100, '.') + "0123456789" + std::string(90, '.'));
    t_filehandle f = open_file("big");
    ASSERT_EQ(sysfile_subfile(f, 100, 10), 0);
    char buf[100];
    t_ptr_size count = 100;
    // The read is cut from 100 bytes to 10 and still answers 0. Only the next one, with nothing
    // left, reports the end; a memory record would answer 0 there too.
    EXPECT_EQ(sysfile_read(f, &count, buf), 0);
    EXPECT_EQ(std::string(buf, size_t(count)), "0123456789");
    count = 100;
    EXPECT_EQ(sysfile_read(f, &count, buf), SYSFILE_ERR_EOF);
    EXPECT_EQ(count, 0);
    // Position and length are relative to the window: 10 here, not 110.
    EXPECT_EQ(position_of(f), 10);
    t_filepos length = 0;
    EXPECT_EQ(sysfile_geteof(f, &length), 0);
    EXPECT_EQ(length, 10);
}

TEST_F(SysfileTest, AFileWindowIsNeverWrittenOrCutBeyondItself)
{
    write_file("coll", "AAAA0123BBBB");
    t_filehandle f = open_file("coll");
    ASSERT_EQ(sysfile_subfile(f, 4, 4), 0);
    // From position 2 of a window of 4 there is room for two bytes. Six are offered, so xy is
    // written, the count says 2 and the status reports the end.
    ASSERT_EQ(sysfile_setpos(f, SYSFILE_POS_START, 2), 0);
    t_ptr_size count = 6;
    EXPECT_EQ(sysfile_write(f, &count, "xyzzyx"), SYSFILE_ERR_EOF);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sysfile_seteof(f, 9), SYSFILE_ERR_FAILED);
    // Shortens the window alone. The file keeps its 12 bytes, as the comparison below shows, so
    // data behind the window survives.
    EXPECT_EQ(sysfile_seteof(f, 1), 0);
    EXPECT_EQ(file_bytes("coll"), "AAAA01xyBBBB");
}

TEST_F(SysfileTest, APlainFileReadThatReachesTheEndGivesItsBytesAndTheEndStatus)
{
    write_file("short", std::string(50, 'z'));
    t_filehandle f = open_file("short", O_RDONLY);
    std::vector<char> buf(100);
    t_ptr_size count = 100;
    // Unlike a window, a plain file reports the end in the same read that returns the last bytes,
    // so a caller must use the count even when the status is not 0.
    EXPECT_EQ(sysfile_read(f, &count, buf.data()), SYSFILE_ERR_EOF);
    EXPECT_EQ(count, 50);
    // The count still holds 50 from the read before, so this asks for 50 bytes at the end of the
    // file and gets none.
    EXPECT_EQ(sysfile_readnocache(f, &count, buf.data()), SYSFILE_ERR_EOF);
    EXPECT_EQ(count, 0);
}

TEST_F(SysfileTest, PlainFilesPositionAndChangeLengthThroughThePlatform)
{
    write_file("plain", "0123456789");
    t_filehandle f = open_file("plain");
    EXPECT_EQ(sysfile_setpos(f, SYSFILE_POS_END, -3), 0);
    EXPECT_EQ(position_of(f), 7);
    // A plain file does not clamp as a memory record does: 7 minus 100 is below the start, so the
    // platform's error comes back and the position stays at 7.
    EXPECT_EQ(sysfile_setpos(f, SYSFILE_POS_CURRENT, -100), EINVAL);
    EXPECT_EQ(sysfile_seteof(f, 4), 0);
    EXPECT_EQ(file_bytes("plain"), "0123");
    t_ptr_size count = 2;
    // The file was cut to 4 bytes but the position is still 7, so the two bytes land at 7 and 8
    // and leave a gap that reads as three zeros.
    EXPECT_EQ(sysfile_writenocache(f, &count, "ab"), 0);
    EXPECT_EQ(sysfile_setpos(f, SYSFILE_POS_START, 0), 0);
    std::string all(16, 0);
    count = 16;
    sysfile_read(f, &count, all.data());
    // The length 9 is given explicitly, because the string would otherwise end at the first zero
    // byte: four digits, three zeros and two letters.
    EXPECT_EQ(all.substr(0, size_t(count)), std::string("0123\0\0\0ab", 9));
}

TEST_F(SysfileTest, WritingAFileOpenedForReadingGivesThePlatformError)
{
    write_file("ro", "x");
    t_filehandle f = open_file("ro", O_RDONLY);
    t_ptr_size count = 1;
    // The system's own error number is passed on here, where a memory record gives
    // SYSFILE_ERR_FAILED.
    EXPECT_EQ(sysfile_write(f, &count, "y"), EBADF);
    EXPECT_EQ(count, 0);
}

//==============================================================================
// Closing.

int g_fclose_calls = 0;
void note_fclose(t_object *x) { g_fclose_calls++; }

TEST_F(SysfileTest, AnAttachedObjectHearsFcloseWhenTheRecordCloses)
{
    // Static, so the class is set up once even if the test is repeated in one process.
    static t_class *c = [] {
        t_class *k = class_new("sysfiletest_listener", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, kro_native::as_method(&note_fclose), "fclose", A_CANT, 0);
        return k;
    }();
    t_object *listener = static_cast<t_object *>(object_alloc(c));
    t_filehandle f = open_memory("abc");
    // The test closes this record itself to watch the message. Left in the list, it would be
    // closed a second time in TearDown.
    forget(f);
    g_fclose_calls = 0;
    EXPECT_EQ(sysfile_setobject(f, listener), 0);
    EXPECT_EQ(sysfile_close(f), 0);
    EXPECT_EQ(g_fclose_calls, 1);
    // The test still owns the listener after the close and frees it; the record only sent it a
    // message.
    object_free(listener);
}

//==============================================================================
// Whole files and copies.

TEST_F(SysfileTest, WholeRecordsReadIntoABlockOrAHandle)
{
    t_filehandle f = open_memory("whole text");
    char *p = nullptr;
    EXPECT_EQ(sysfile_readtoptr(f, &p), 0);
    ASSERT_NE(p, nullptr);
    // The length is passed because nothing here shows a closing zero byte in the block. The caller
    // frees the block with sysmem_freeptr.
    EXPECT_EQ(std::string(p, 10), "whole text");
    sysmem_freeptr(p);

    // Puts the same ten bytes ahead of the second read.
    ASSERT_EQ(sysfile_setpos(f, SYSFILE_POS_START, 0), 0);
    t_handle h = nullptr;
    EXPECT_EQ(sysfile_readtohandle(f, &h), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(handle_text(h), "whole text");
    sysmem_freehandle(h);
}

TEST_F(SysfileTest, CopyingWithCountZeroCopiesTheWholeSource)
{
    std::string source;
    // The pattern repeats after 26 letters, so a piece of 1024 bytes that was dropped, doubled or
    // misplaced would not line up with its neighbours.
    for (int i = 0; i < 2500; i++)
        source += char('a' + i % 26);
    write_file("copy", "");
    t_filehandle to = open_file("copy");
    EXPECT_EQ(sysfile_spoolcopy(open_memory(source), to, 0), 0);
    EXPECT_EQ(file_bytes("copy"), source);
}

TEST_F(SysfileTest, CopyingReportsTheFirstFailureInsteadOfSuccess)
{
    write_file("ro", "");
    // A memory record cannot be written; a read-only file refuses the write.
    EXPECT_EQ(sysfile_spoolcopy(open_memory("abc"), open_memory("xyz"), 0), SYSFILE_ERR_FAILED);
    // The write's error reaches the caller unchanged, so the status tells a refused file (EBADF)
    // from a refused memory record.
    EXPECT_EQ(sysfile_spoolcopy(open_memory("abc"), open_file("ro", O_RDONLY), 0), EBADF);
    // The source ends before an explicit count.
    write_file("dest", "");
    // Ten bytes are asked for and the source has three. Those three are written before the end is
    // reported, so a failed copy can leave a partial file.
    EXPECT_EQ(sysfile_spoolcopy(open_memory("abc"), open_file("dest"), 10), SYSFILE_ERR_EOF);
    EXPECT_EQ(file_bytes("dest"), "abc");
}

//==============================================================================
// Text files.

// Reads the text of a memory record with the flags; the handle's bytes.
std::string read_text(t_filehandle f, kro_int flags, int16_t expected_status = 0)
{
    t_handle h = sysmem_newhandle(0);
    // The 0 before the flags sets no limit, and the handle starts empty and is grown by the call.
    // The text is copied out before the handle is freed.
    EXPECT_EQ(sysfile_readtextfile(f, h, 0, flags), expected_status);
    std::string text = handle_text(h);
    sysmem_freehandle(h);
    return text;
}

TEST_F(SysfileTest, ReadingTextConvertsEveryLineBreakAsTheFlagsSay)
{
    const std::string input = "a\r\nb\rc\nd";
    struct Case {
        kro_int flags;
        std::string expected;
    };
    // The input holds one break of each style, and each must become one break of the style asked
    // for. With no break flag it stays mixed. The length 11 keeps the closing zero byte: four
    // letters, three breaks of two bytes and the zero.
    const Case cases[] = {
        {0, input},
        {SYSFILE_TEXT_BREAK_LF, "a\nb\nc\nd"},
        {SYSFILE_TEXT_BREAK_NATIVE, "a\nb\nc\nd"},
        {SYSFILE_TEXT_BREAK_CR, "a\rb\rc\rd"},
        {SYSFILE_TEXT_BREAK_CRLF, "a\r\nb\r\nc\r\nd"},
        {SYSFILE_TEXT_BREAK_CR | SYSFILE_TEXT_BREAK_LF, "a\rb\rc\rd"},  // the first set bit wins
        {SYSFILE_TEXT_BREAK_CRLF | SYSFILE_TEXT_ZERO_END, std::string("a\r\nb\r\nc\r\nd\0", 11)},
        {SYSFILE_TEXT_ZERO_END, input + '\0'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_text(open_memory(input), c.flags), c.expected) << "flags " << c.flags;
}

TEST_F(SysfileTest, ACarriageReturnEndingOnePieceAndALineFeedStartingTheNextMakeOneBreak)
{
    // The carriage return is byte 1024 and the line feed byte 1025, so a reader that takes 1024
    // bytes at a time sees the pair split. Converting the pieces separately would give two breaks.
    std::string input = std::string(1023, 'x') + "\r\ny";
    EXPECT_EQ(read_text(open_memory(input), SYSFILE_TEXT_BREAK_LF), std::string(1023, 'x') + "\ny");
}

TEST_F(SysfileTest, ALimitCutsTextReadWithoutBreakConversion)
{
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(sysfile_readtextfile(open_memory("abcdef"), h, 4, 0), 0);
    EXPECT_EQ(handle_text(h), "abcd");
    sysmem_freehandle(h);
}

TEST_F(SysfileTest, TextIsReadFromTheCurrentPositionToTheEndOfAFile)
{
    write_file("rest", "# abc\r\n");
    for (kro_int flags : {kro_int(0), kro_int(SYSFILE_TEXT_BREAK_LF)}) {
        t_filehandle f = open_file("rest", O_RDONLY);
        // Skips the first two bytes, so only what follows them may be read. The helper also
        // expects status 0, although a plain read that reaches the end of a file reports it.
        ASSERT_EQ(sysfile_setpos(f, SYSFILE_POS_START, 2), 0);
        EXPECT_EQ(read_text(f, flags), flags ? "abc\n" : "abc\r\n") << flags;
    }
}

TEST_F(SysfileTest, ReadingTextMakesItUtf8)
{
    struct Case {
        std::string input;
        kro_int flags;
        std::string expected;
    };
    // The byte 8E cannot stand there in UTF-8, so it is taken as Mac Roman and becomes an accented
    // e. The last case has no mark and is recognised from its bytes. Keeping the encoding also
    // keeps the mark.
    const Case cases[] = {
        {"\xEF\xBB\xBFhello", 0, "hello"},                         // a UTF-8 mark is dropped
        {"\xEF\xBB\xBFhello", SYSFILE_TEXT_KEEP_ENCODING, "\xEF\xBB\xBFhello"},
        {"caf\x8E", 0, "caf\xC3\xA9"},                             // Mac Roman
        {"caf\x8E", SYSFILE_TEXT_KEEP_ENCODING, "caf\x8E"},
        {std::string("\xFF\xFEh\0i\0", 6), 0, "hi"},                // UTF-16LE with its mark
        {std::string("\0h\0i", 4), SYSFILE_TEXT_ZERO_END, std::string("hi\0", 3)},  // UTF-16BE
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_text(open_memory(c.input), c.flags), c.expected) << c.input;
}

// The UTF-16 bytes of the text, in the order asked, after a byte-order mark.
std::string utf16(const std::u16string &text, bool big)
{
    std::string out;
    // The mark goes through the same loop as the text, so it comes out as FF FE in little-endian
    // order and FE FF in big-endian order.
    for (char16_t u : u"\uFEFF" + text) {
        // Splits the unit by shifting, so the result does not depend on the machine's own byte
        // order: U+4E0D gives 4E and 0D.
        char hi = char(u >> 8), lo = char(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    }
    return out;
}

TEST_F(SysfileTest, Utf16TextIsDecodedBeforeItsBreaksAreConverted)
{
    // U+4E0D and U+010D hold the byte 0x0D, U+0A0D both break bytes: none of
    // them is a break.
    const std::u16string text = u"caf\u00E9-\u4E0D-ok\r\n\u010D\u0A0D\rz\n";
    const std::string utf8 = "caf\xC3\xA9-\xE4\xB8\x8D-ok\n\xC4\x8D\xE0\xA8\x8D\nz\n";
    const kro_int lf = SYSFILE_TEXT_BREAK_LF, kept = SYSFILE_TEXT_KEEP_ENCODING;
    struct Case {
        const char *what;
        std::string input;
        kro_int flags;
        std::string expected;
    };
    // Where the encoding is kept, the expected bytes are built by the same helper, so the mark
    // must survive too and each new break must be a full two-byte unit.
    const Case cases[] = {
        {"UTF-16LE", utf16(text, false), lf | SYSFILE_TEXT_ZERO_END, utf8 + '\0'},
        {"UTF-16BE", utf16(text, true), lf, utf8},
        {"UTF-16LE kept", utf16(text, false), lf | kept, utf16(u"caf\u00E9-\u4E0D-ok\n\u010D\u0A0D\nz\n", false)},
        {"UTF-16BE kept, CRLF", utf16(text, true), SYSFILE_TEXT_BREAK_CRLF | kept,
         utf16(u"caf\u00E9-\u4E0D-ok\r\n\u010D\u0A0D\r\nz\r\n", true)},
        {"UTF-8", "\xEF\xBB\xBF" + utf8, lf, utf8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_text(open_memory(c.input), c.flags), c.expected) << c.what;
}

TEST_F(SysfileTest, HalfASurrogatePairAloneReadsAsTheReplacementCharacter)
{
    // One bad unit spoils one character, as a bad byte of UTF-8 text spoils
    // no more than its own: the rest of the document is read on. A whole
    // pair is one character.
    const std::string bad = "\xEF\xBF\xBD";
    // Drops older console lines, so the check in the loop sees only what the conversions post.
    kro_test::console_texts();
    struct Case {
        const char *what;
        std::u16string text;
        std::string expected;
    };
    // Some literals are split in two because a letter such as b directly after the escape would be
    // read as one more hexadecimal digit. Two second halves in a row give two replacement
    // characters, one for each bad unit.
    const Case cases[] = {
        {"a first half alone", u"print a\xD800" u"b;\r\nrest", "print a" + bad + "b;\nrest"},
        {"a second half alone", u"a\xDC00\xDC01" u"b\r", "a" + bad + bad + "b\n"},
        {"a first half at the end", u"ab\xD83D", "ab" + bad},
        {"a first half before a break", u"\xD83D\r\n\xD83D\xDE00", bad + "\n\xF0\x9F\x98\x80"},
    };
    for (const Case &c : cases)
        for (bool big : {false, true}) {
            EXPECT_EQ(read_text(open_memory(utf16(c.text, big)), SYSFILE_TEXT_BREAK_LF), c.expected)
                << c.what << (big ? " BE" : " LE");
            // A spoiled unit is replaced silently: the read answers 0 and nothing is posted.
            EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{}) << c.what;
        }
}

TEST_F(SysfileTest, TextThatCannotBeConvertedStaysAsReadAndGivesMinusOne)
{
    // Guessed as UTF-16LE, but its last byte is half a unit.
    std::string odd("a\0b", 3);
    EXPECT_EQ(read_text(open_memory(odd), 0, SYSFILE_ERR_FAILED), odd);
}

TEST_F(SysfileTest, AFailedReadOfTextGivesMinusOne)
{
    write_file("wo", "some text");
    // Runs both with and without break conversion, since either way a failed read has to give the
    // error and leave the handle empty.
    for (kro_int flags : {kro_int(0), kro_int(SYSFILE_TEXT_BREAK_LF)})
        EXPECT_EQ(read_text(open_file("wo", O_WRONLY), flags, SYSFILE_ERR_FAILED), "") << flags;
}

TEST_F(SysfileTest, AHandleThatCannotGrowGivesMinusOne)
{
    t_handle h = sysmem_newhandle(0);
    t_filehandle f = open_memory("some text");
    // Switched on only now, because making the handle and the record needs memory too; the failure
    // is meant for the growth of the handle.
    memoryheap_testing_failallocs(1);
    EXPECT_EQ(sysfile_readtextfile(f, h, 0, 0), SYSFILE_ERR_FAILED);
    // Ends the forced failure before the clean-up, so that this test's closing steps and later
    // tests can allocate again.
    memoryheap_testing_failallocs(0);
    sysmem_freehandle(h);
}

TEST_F(SysfileTest, WritingTextConvertsBreaksAndEndsTheFileThere)
{
    // Longer than the text written over it, so a file that was not cut at the new end would still
    // show the old tail.
    write_file("out", "a much longer old text");
    t_filehandle f = open_file("out");
    t_handle h = sysmem_newhandle(5);
    memcpy(*h, "x\r\ny", 5);  // ends with a zero byte, which is not written
    EXPECT_EQ(sysfile_writetextfile(f, h, SYSFILE_TEXT_BREAK_LF), 0);
    EXPECT_EQ(file_bytes("out"), "x\ny");

    // The first write left the position behind its own text, so without this step the second text
    // would be added after it.
    ASSERT_EQ(sysfile_setpos(f, SYSFILE_POS_START, 0), 0);
    EXPECT_EQ(sysfile_writetextfile(f, h, 0), 0);
    EXPECT_EQ(file_bytes("out"), "x\r\ny");
    sysmem_freehandle(h);
}

TEST_F(SysfileTest, WritingLongTextWithWidenedBreaksKeepsEveryByte)
{
    std::string text;
    std::string expected;
    // Makes 2100 bytes that grow to 2800 when each break becomes two. Output room measured by the
    // input would run short, and lines of three bytes do not fit evenly into a piece of 1024.
    for (int i = 0; i < 700; i++) {
        text += "ab\n";
        expected += "ab\r\n";
    }
    write_file("long", "");
    t_filehandle f = open_file("long");
    t_handle h = sysmem_newhandle(kro_int(text.size()));
    // No closing zero byte is copied here, so the last byte of the handle is real text and has to
    // be written.
    memcpy(*h, text.data(), text.size());
    EXPECT_EQ(sysfile_writetextfile(f, h, SYSFILE_TEXT_BREAK_CRLF), 0);
    EXPECT_EQ(file_bytes("long"), expected);
    sysmem_freehandle(h);
}

TEST_F(SysfileTest, WritingTextToARecordThatCannotBeWrittenGivesMinusOne)
{
    t_handle h = sysmem_newhandle(2);
    memcpy(*h, "hi", 2);
    // A memory record refuses any write, so both ways of writing, with and without conversion,
    // must pass the failure on.
    for (kro_int flags : {kro_int(0), kro_int(SYSFILE_TEXT_BREAK_LF)})
        EXPECT_EQ(sysfile_writetextfile(open_memory(""), h, flags), SYSFILE_ERR_FAILED);
    sysmem_freehandle(h);
}

//==============================================================================
// Bad arguments.

TEST_F(SysfileTest, NullArgumentsAreRefusedWithoutACrash)
{
    t_ptr_size count = 4;
    t_filepos pos = 0;
    char buf[4];
    EXPECT_EQ(sysfile_read(nullptr, &count, buf), SYSFILE_ERR_FAILED);
    EXPECT_EQ(sysfile_read(open_memory("abcd"), nullptr, buf), SYSFILE_ERR_FAILED);
    EXPECT_EQ(sysfile_read(open_memory("abcd"), &count, nullptr), SYSFILE_ERR_FAILED);
    EXPECT_EQ(sysfile_getpos(nullptr, &pos), SYSFILE_ERR_FAILED);
    // Closing null is an error answer and not a silent success.
    EXPECT_EQ(sysfile_close(nullptr), SYSFILE_ERR_FAILED);
    EXPECT_EQ(sysfile_subfile(open_memory("abcd"), -1, 2), SYSFILE_ERR_FAILED);
    // An address that is never followed. Being other than null, it shows that a failed open clears
    // the caller's variable, so nobody goes on to use an old record.
    t_filehandle f = reinterpret_cast<t_filehandle>(1);
    EXPECT_EQ(sysfile_openhandle(nullptr, 0, &f), SYSFILE_ERR_FAILED);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(sysfile_openptrsize(nullptr, 4, 0, &f), SYSFILE_ERR_FAILED);
    // The two text calls differ from the rest: with null arguments they do nothing and answer 0,
    // so a 0 from them does not prove that text was moved.
    EXPECT_EQ(sysfile_readtextfile(nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(sysfile_writetextfile(nullptr, nullptr, 0), 0);
}

}  // namespace

}  // namespace
}  // namespace sysfile_test
