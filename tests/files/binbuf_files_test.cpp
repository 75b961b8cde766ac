// binbuf_files_test.cpp - message buffers written to and read from files by
// their full names, in text and in the binary form, and the console lines of
// files that cannot be read.
#include "kro/binbuf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/sysmem.h"
#include "support/binbufs.h"
#include "support/filelimit.h"
#include "support/tempdir.h"
#include "kernel/binbuf_internal.h"

namespace binbuf_files_test {
namespace {

using kro_test::atoms_of;
using kro_test::Binbuf;
using kro_test::lines_of_kind;
using kro_test::read_file;
using kro_test::TempDir;
using kro_test::text_of;

TEST(Binbuf, ATextFileWrittenAndReadBackGivesTheSameAtoms)
{
    TempDir dir;
    const std::string path = dir.file("doc.txt");
    Binbuf x("#N vpatcher 10 20 ; #P newex 1 2.5 \"a b\" $1 ;");
    ASSERT_EQ(binbuf_write(x.b, path.c_str(), 0, 0), 0);
    // The writer sets each semicolon against the atom before it and ends the line there, whatever
    // the spacing of the source text.
    EXPECT_EQ(read_file(path), "#N vpatcher 10 20;\n#P newex 1 2.5 \"a b\" $1;\n");

    Binbuf y;
    EXPECT_EQ(binbuf_read(y.b, path.c_str(), 0, 0), 0);
    // The read leaves the form it recognised in this global.
    EXPECT_EQ(g_binbuf_format.load(), BINBUF_FORMAT_TEXT);
    EXPECT_EQ(text_of(y.b), text_of(x.b));

    // A shorter text replaces a longer file whole.
    Binbuf shorter("a");
    ASSERT_EQ(binbuf_write(shorter.b, path.c_str(), 0, 0), 0);
    EXPECT_EQ(read_file(path), "a");
}

TEST(Binbuf, ATextWriteThatCannotFinishLeavesTheUsersFileAsItWas)
{
    TempDir dir;
    const std::string path = dir.file("doc.txt");
    Binbuf x("keep me ;");
    ASSERT_EQ(binbuf_write(x.b, path.c_str(), 0, 0), 0);
    // Files may not grow past 4 bytes for a moment: the new text cannot be
    // written whole.
    Binbuf y("replace this text ;");
    kro_int result = 0;
    {
        // The limit lasts only as long as this object. The checks stand after the brace, so they
        // run with the normal limit back in force.
        kro_test::FileSizeLimit limit(4);
        result = binbuf_write(y.b, path.c_str(), 0, 0);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file(path), "keep me;\n");
    // and no temporary file is left behind
    EXPECT_EQ(dir.entries(), 1);
}

TEST(Binbuf, ABinaryFileWrittenAndReadBackGivesTheSameAtoms)
{
    TempDir dir;
    const std::string path = dir.file("doc.pat");
    // Mixes a repeated symbol, a float, both separators, dollar arguments, and integers that are
    // negative, above one byte (300) and above 16 bits (70000).
    Binbuf x("foo 300 1.5 foo ; $2 , $1-x -1 70000");
    ASSERT_EQ(binbuf_write(x.b, path.c_str(), 0, 1), 0);
    const std::string bytes = read_file(path);
    ASSERT_GE(bytes.size(), 4u);
    // The length is given because the header contains zero bytes, at which a plain literal would
    // end.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x00\x00", 4));

    // Starts with atoms in it, to show that a read replaces the contents and does not append.
    Binbuf y("old contents");
    EXPECT_EQ(binbuf_read(y.b, path.c_str(), 0, 1), 0);
    EXPECT_EQ(g_binbuf_format.load(), BINBUF_FORMAT_BINARY);
    EXPECT_EQ(text_of(y.b), text_of(x.b));
}

TEST(Binbuf, BadFilesGiveTheirConsoleLinesAndNoAtoms)
{
    TempDir dir;
    const std::string missing = dir.file("missing.txt");
    Binbuf x("old");
    // Drops lines still waiting from earlier, so that the count below covers this read alone.
    consolequeue_takelines();
    EXPECT_NE(binbuf_read(x.b, missing.c_str(), 0, 0), 0);
    std::vector<std::string> errors = lines_of_kind(1);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with start 0 matches only at the beginning, so this tests the prefix and leaves the
    // error number open.
    EXPECT_EQ(errors[0].rfind(missing + ": can't load, error ", 0), 0u);
    EXPECT_EQ(binbuf_countatoms(x.b), 0);

    const std::string old = dir.file("old.pat");
    // The unnamed stream is destroyed at the end of the statement, which closes the file before it
    // is read.
    std::ofstream(old, std::ios::binary) << std::string("\x00\x00\x00\x01\x57", 5);
    EXPECT_EQ(binbuf_read(x.b, old.c_str(), 0, 1), 1);
    EXPECT_EQ(g_binbuf_format.load(), BINBUF_FORMAT_OLDBINARY);
    EXPECT_EQ(lines_of_kind(1), std::vector<std::string>{old + ": can't read old format files"});

    // Reading stops at an unknown byte code; what came before it is kept.
    const std::string badbyte = dir.file("bad.pat");
    // After the four header bytes 0x57 yields the 7, and 0x40 is the 64 named in the console line.
    // The 0x58 behind it gives no atom, yet the read returns 0.
    std::ofstream(badbyte, std::ios::binary) << std::string("\x02\x00\x00\x00\x57\x40\x58", 7);
    EXPECT_EQ(binbuf_read(x.b, badbyte.c_str(), 0, 1), 0);
    EXPECT_EQ(text_of(x.b), "7");
    EXPECT_EQ(lines_of_kind(1), std::vector<std::string>{"bad file byte 64"});
    const std::string truncated = dir.file("cut.pat");
    // The file ends in the middle of its second item. Only the atom before the cut is checked, not
    // the return value; at(0) throws if the buffer is empty.
    std::ofstream(truncated, std::ios::binary) << std::string("\x02\x00\x00\x00\x57\x14\x01", 7);
    binbuf_read(x.b, truncated.c_str(), 0, 1);
    EXPECT_EQ(atoms_of(x.b).at(0).a_w.w_long, 7);
    consolequeue_takelines();

    const std::string unterminated = dir.file("quote.txt");
    std::ofstream(unterminated) << "a \"b c";
    EXPECT_EQ(binbuf_read(x.b, unterminated.c_str(), 0, 0), 0);
    // The open quote takes the rest of the text with its space as one atom, so there are two atoms
    // and not three.
    EXPECT_EQ(binbuf_countatoms(x.b), 2);
    EXPECT_TRUE(consolequeue_takelines().empty()); // a quote left open at the end is read quietly

    // Two bytes are fewer than the four-byte header. The name passed with the handle serves for
    // the console line, and the handle stays the test's to free.
    t_handle tiny = sysmem_newhandle(2);
    EXPECT_EQ(binbuf_newread(x.b, "tiny", tiny, nullptr), 1);
    EXPECT_EQ(lines_of_kind(1), std::vector<std::string>{"tiny: error reading file"});
    sysmem_freehandle(tiny);
}

TEST(Binbuf, ReadtohandleGivesTheTextOfAFile)
{
    TempDir dir;
    const std::string path = dir.file("t.txt");
    std::ofstream(path) << "hello world";
    t_handle h = nullptr;
    kro_int size = 0;
    ASSERT_EQ(readtohandle(path.c_str(), 0, &h, &size), 0);
    // Built from the returned size, so the check does not rely on a zero byte after the text.
    EXPECT_EQ(std::string(*h, size_t(size)), "hello world");
    read_dispose(h);

    consolequeue_takelines();
    // The h of the earlier read is passed again and must come back null, so that a failed open
    // leaves no old handle to dispose of twice.
    EXPECT_EQ(readtohandle(dir.file("none").c_str(), 0, &h, &size), 1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(lines_of_kind(1), std::vector<std::string>{dir.file("none") + ": can't open"});
}

}  // namespace
}  // namespace binbuf_files_test
