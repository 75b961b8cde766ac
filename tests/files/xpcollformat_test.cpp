// xpcollformat_test.cpp - the collective file: the writer's exact bytes, the
// directory read back, and directories the reader refuses (with the entries
// read before the fault kept). Malformed files are built byte by byte.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/xpcoll_internal.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/searchtree.h"
#include "filetypes.h"

namespace {

using kro_test::kText;
// The type that entries stored as 'xcfm' are given when they are read.
constexpr t_fourcc kIlaf = KRO_FOURCC('i', 'L', 'a', 'F');
using kro_test::kColl;

typedef std::vector<unsigned char> Bytes;

// Appends v with its highest byte first, the byte order of the numbers in the format: 172 becomes
// 0, 0, 0, 172. shift has to be signed, because the loop ends when it drops to -8.
void be32(Bytes &b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

// A chunk: id, size (the data plus 8, unless given) and data.
Bytes chunk(const char *id, const Bytes &data, int64_t size = -1)
{
    Bytes b(id, id + 4);
    // The size counts the chunk's own 8-byte header, so 4 bytes of data give 12. A size passed in
    // is written as it stands, even if it does not match the data, which is how the malformed
    // cases below are made. No padding is added here.
    be32(b, uint32_t(size < 0 ? data.size() + 8 : size));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A chunk holding one 32-bit value, 12 bytes in all.
Bytes u32(const char *id, uint32_t v)
{
    Bytes data;
    be32(data, v);
    return chunk(id, data);
}

Bytes str(const char *id, const std::string &text)
{
    Bytes data(text.begin(), text.end());
    // Pads with zeros to a multiple of 4. Adding 4 and not 3 leaves room for at least one zero:
    // "a" takes 4 bytes, "Abcde" takes 8, and "Note", already 4 long, also takes 8.
    data.resize((text.size() + 4) & ~size_t(3), 0);
    return chunk(id, data);
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A whole file: header, data, and the directory chunk dir.
Bytes file_of(const Bytes &data, const Bytes &dir)
{
    Bytes offset;
    be32(offset, 0);
    // The header chunk is 8 bytes plus two 32-bit words, 16 in all, so the directory starts at 16
    // plus the length of the data. With 3 bytes of data that is 19. No alignment is put in
    // between.
    be32(offset, uint32_t(16 + data.size()));
    return cat({chunk("qz@c", offset), data, dir});
}

// A 'dire' chunk of the usual sub-chunks for a named entry.
Bytes dire(const std::string &name, uint32_t offset, uint32_t size, Bytes extra = {})
{
    // The order of the sub-chunks matters, as the writer's output is compared with this byte for
    // byte. For "Abcde" the size is 8 + 12 + 16 + 12 + 12 + 12 + 12 = 84. extra goes in the middle
    // so that known sub-chunks follow an unknown one.
    return chunk("dire", cat({u32("type", kText), str("fnam", name), u32("sz32", size), extra, u32("of32", offset),
                              u32("vers", 0), u32("flag", 0)}));
}

class XpcollFormatTest : public kro_test::SearchTree {
protected:
    XpcollFormatTest() : SearchTree("/tmp/kro_xpcollformat_XXXXXX") {}

    void SetUp() override
    {
        // The base class makes the folder, so it has to run before folder_ can be looked up.
        SearchTree::SetUp();
        folder_ = folder("");
    }

    void write(const std::string &name, const Bytes &bytes)
    {
        // Binary mode keeps the bytes from being altered on platforms that translate line ends. An
        // existing file is emptied first, so one name can serve several cases.
        std::ofstream(root_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                                 std::streamsize(bytes.size()));
    }

    Bytes read(const std::string &name)
    {
        std::ifstream in(root_ + "/" + name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Reads the directory of a file: the status and the entries' file names.
    int16_t load(const std::string &name, std::vector<std::string> *names = nullptr,
                 std::vector<t_xpcentry> *entries = nullptr)
    {
        // Opens the file without reading its directory, so that the reader's own status can be
        // seen. xpcoll_open would turn a failure into a null pointer.
        t_xpcoll *x = xpcoll_newfile(gensym(name.c_str()), folder_, 1);
        EXPECT_NE(x, nullptr);
        // The expectation above does not stop the function. -99 is neither of the statuses the
        // tests expect, 0 and -1, so it cannot be mistaken for one.
        if (!x)
            return -99;
        // The status is held back and the entries are walked even after a failure, since the tests
        // ask which entries survived it.
        int16_t err = xpcoll_loaddirectory(x);
        xpcoll_foreach(x, [&](t_xpcentry *e) {
            // An entry can exist without a name if the fault came before its name was read.
            if (names)
                names->push_back(e->e_filename ? e->e_filename->s_name : "(none)");
            // Entries are copied because xpcoll_free below ends the originals. The copies are
            // shallow, so only plain values and symbols should be read from them.
            if (entries)
                entries->push_back(*e);
            // Returning false lets the walk go on to the next entry.
            return false;
        });
        xpcoll_free(x);
        return err;
    }

    int16_t folder_ = 0;
};

TEST_F(XpcollFormatTest, TheWriterLaysOutHeaderDataAndDirectoryExactly)
{
    write("Abcde", Bytes{'a', 'b', 'c'});
    write("Z", Bytes{});
    t_xpcoll *x = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("two.qzf", folder_, &x), 0);
    EXPECT_EQ(xpcoll_addfile(x, "Abcde", "Abcde", folder_, kText), 0);
    EXPECT_EQ(xpcoll_addfile(x, "Z", "Z", folder_, kText), 0);
    // The directory can only be written at the end, when the offsets and sizes of the entries are
    // known.
    EXPECT_EQ(xpcoll_endwrite(x), 0);

    // The data begins right after the 16-byte header and is packed without gaps: "Abcde" takes 16
    // to 18, and the empty "Z" gets 19, which is also where the directory starts.
    Bytes expected = file_of(Bytes{'a', 'b', 'c'}, chunk("dlst", cat({dire("Abcde", 16, 3), dire("Z", 19, 0)})));
    Bytes got = read("two.qzf");
    // 16 for the header, 3 of data and 172 for the directory, which is 8 + 84 + 80.
    EXPECT_EQ(got.size(), 191u);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Bytes(got.begin() + 19, got.begin() + 27), (Bytes{'d', 'l', 's', 't', 0, 0, 0, 172}));
    // The first entry's chunk starts at 27, after the directory's own header, so its size is at
    // 31. The second starts at 27 + 84 = 111, with its size at 115. It is 4 bytes shorter because
    // "Z" needs 4 bytes where "Abcde" needs 8.
    EXPECT_EQ(Bytes(got.begin() + 31, got.begin() + 35), (Bytes{0, 0, 0, 84}));
    EXPECT_EQ(Bytes(got.begin() + 115, got.begin() + 119), (Bytes{0, 0, 0, 80}));

    std::vector<t_xpcentry> entries;
    ASSERT_EQ(load("two.qzf", nullptr, &entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    // The key is the folded name used for look-ups, while the file name keeps its capitals.
    EXPECT_EQ(entries[0].e_key, gensym("abcde"));
    EXPECT_EQ(entries[0].e_filename, gensym("Abcde"));
    EXPECT_EQ(entries[0].e_offset, 16u);
    EXPECT_EQ(entries[0].e_size, 3u);
    EXPECT_EQ(entries[1].e_key, gensym("z"));
    EXPECT_EQ(entries[1].e_offset, 19u);
    EXPECT_EQ(entries[1].e_type, kText);
}

TEST_F(XpcollFormatTest, TheReaderSkipsUnknownIdsAndReadsOldFragmentTypesAsIlaf)
{
    Bytes plain = chunk("dlst", dire("a", 16, 0));
    // Unknown ids are placed on both levels: "note" beside the entries, and "zzzz" inside one. The
    // reader has to step over each by its size to find what follows.
    Bytes odd = chunk("dlst", cat({chunk("note", Bytes{1, 2, 3, 4}),
                                   dire("a", 16, 0, u32("zzzz", 7))}));
    // This entry has only a type and a name. The other sub-chunks may be absent without the
    // directory being refused.
    Bytes fragment = chunk("dlst", chunk("dire", cat({u32("type", KRO_FOURCC('x', 'c', 'f', 'm')), str("fnam", "f")})));
    write("plain.qzf", file_of({}, plain));
    write("odd.qzf", file_of({}, odd));
    write("fragment.qzf", file_of({}, fragment));
    std::vector<t_xpcentry> a, b, c;
    EXPECT_EQ(load("plain.qzf", nullptr, &a), 0);
    EXPECT_EQ(load("odd.qzf", nullptr, &b), 0);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // The two entries come from different collectives, so what lies before e_key may differ. From
    // e_key to the end they must be equal byte for byte.
    const size_t fields = offsetof(t_xpcentry, e_key);  // the entry's own fields, header and owner left out
    EXPECT_EQ(std::memcmp(reinterpret_cast<char *>(&a[0]) + fields, reinterpret_cast<char *>(&b[0]) + fields,
                          sizeof(t_xpcentry) - fields),
              0);
    EXPECT_EQ(load("fragment.qzf", nullptr, &c), 0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].e_type, kIlaf);
}

TEST_F(XpcollFormatTest, MalformedDirectoriesGiveMinusOneKeepingTheEntriesReadBefore)
{
    // Placed ahead of the fault in most cases, to show that reading stops at the fault without
    // dropping what came before.
    Bytes good = dire("first", 16, 0);
    struct Case {
        const char *what;
        Bytes file;
        // "(none)" tells where the fault was found. An entry is added once its chunk has passed
        // the size checks, so a fault inside it leaves an entry without a name. A bad size on the
        // chunk itself leaves no entry.
        std::vector<std::string> kept;
    };
    // Four letters fill the chunk exactly, so no zero byte ends the string before the chunk does.
    Bytes noterm = chunk("fnam", Bytes{'a', 'b', 'c', 'd'});
    // Each case breaks one rule. A size of 4 is less than the 8-byte header it has to include, 64
    // is claimed with only 4 bytes of data, and 4096 runs past the file. A name of 256 letters is
    // one over the limit although its chunk is well formed.
    const Case cases[] = {
        {"not a dlst", file_of({}, chunk("dirx", good)), {}},
        {"sub-chunk shorter than its header", file_of({}, chunk("dlst", cat({good, chunk("dire", {}, 4)}))), {"first"}},
        {"sub-chunk past its parent", file_of({}, chunk("dlst", cat({good, chunk("dire", Bytes(4), 64)}))), {"first"}},
        {"32-bit value missing", file_of({}, chunk("dlst", cat({good, chunk("dire", chunk("sz32", {}))}))),
         {"first", "(none)"}},
        {"string without its zero", file_of({}, chunk("dlst", cat({good, chunk("dire", noterm)}))), {"first", "(none)"}},
        {"directory past the end of the file", file_of({}, chunk("dlst", good, 4096)), {}},
        {"header without its offset", chunk("qz@c", Bytes{0, 0, 0, 0}), {}},
        {"name longer than 255 bytes", file_of({}, chunk("dlst", cat({good, dire(std::string(256, 'n'), 16, 0)}))),
         {"first", "(none)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write("bad.qzf", c.file);
        std::vector<std::string> names;
        EXPECT_EQ(load("bad.qzf", &names), -1);
        EXPECT_EQ(names, c.kept);
    }
    write("x.qzf", file_of({}, chunk("dirx", good)));
    // Through xpcoll_open the same fault loses the whole collective, and the message carries the
    // reader's status.
    EXPECT_EQ(xpcoll_open("x.qzf", folder_, kColl, 0, 0, nullptr), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"x.qzf: error -1 making directory"});
}

TEST_F(XpcollFormatTest, DataThatWouldPassTwoGigabytesIsNotWritten)
{
    t_xpcoll *x = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("big.qzf", folder_, &x), 0);
    // New data goes at the end of the file, now 2147483646. Three bytes more would end at
    // 2147483649, over the limit of 2147483647, while one byte ends exactly on it and is accepted.
    ASSERT_EQ(sysfile_seteof(x->c_file, t_filepos(INT32_MAX) - 1), 0);  // sparse
    t_handle three = sysmem_newhandle(3);
    t_handle one = sysmem_newhandle(1);
    EXPECT_EQ(xpcoll_addhandle(x, three, "three", kText, 0, 0, 0), nullptr);
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{"big.qzf: three would pass 2 GB of collective data, not written"});
    t_xpcentry *last = xpcoll_addhandle(x, one, "one", kText, 0, 0, 1);
    ASSERT_NE(last, nullptr);
    // The byte starts at the old end, so the refused three bytes had not moved it.
    EXPECT_EQ(last->e_offset, uint32_t(INT32_MAX) - 1);
    EXPECT_EQ(last->e_flags, 1);
    xpcoll_endwrite(x);
    // Adding a handle's data does not take the handle over, so both are freed here, the refused
    // one and the written one.
    sysmem_freehandle(three);
    sysmem_freehandle(one);
    // The file counts as 2 GB long even though little of it is stored, so it is removed at once.
    std::filesystem::remove(root_ + "/big.qzf");
}

TEST_F(XpcollFormatTest, AFileThatCannotBeCreatedIsReported)
{
    t_xpcoll *x = nullptr;
    EXPECT_EQ(xpcoll_beginwrite("no/such/folder.qzf", folder_, &x), -1);
    // x stays null after the failure, so there is nothing to end or free.
    EXPECT_EQ(x, nullptr);
    std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("no/such/folder.qzf: can't create file error ", 0), 0u);
}

TEST_F(XpcollFormatTest, WithTheDebugFlagTheReaderReportsItsProgressOnStandardOutput)
{
    write("dbg.qzf", file_of({}, chunk("dlst", dire("Note", 16, 0))));
    t_xpcoll *x = xpcoll_newfile(gensym("dbg.qzf"), folder_, 1);
    ASSERT_NE(x, nullptr);
    xpcoll_setdebug(1);
    // Capturing starts after the collective is opened, so the text holds the directory reader's
    // output alone.
    testing::internal::CaptureStdout();
    EXPECT_EQ(xpcoll_loaddirectory(x), 0);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // The flag belongs to no single collective, so leaving it on would add output to later tests.
    xpcoll_setdebug(0);
    char address[32];
    // The way %p writes an address differs between C libraries, so the expected text is made with
    // the same format.
    std::snprintf(address, sizeof address, "%p", static_cast<void *>(x));
    // Both offsets are 16: there is no data, so the directory follows the header directly, and the
    // entry was given 16 as well. The version and flag sub-chunks are read without a line of their
    // own.
    EXPECT_EQ(out, std::string("xpcoll ") + address + " (dbg.qzf) reading directory: starts at offset 16\n" +
                       "--- chunk type dire:\n  filetype: TEXT\n  filename: Note\n  size: 0\n  offset: 16\n" +
                       "-------\n---- end of directory for " + address + " (dbg.qzf)\n");
    xpcoll_free(x);
}

TEST_F(XpcollFormatTest, TypeStringsNameCodesAndZero)
{
    EXPECT_STREQ(xpcoll_debugtypestring(kColl), "qz@c");
    // Zero has no four characters to show, so it gets a word in place of a code.
    EXPECT_STREQ(xpcoll_debugtypestring(0), "<zero>");
}

}  // namespace
