// xpcoll_test.cpp - open collectives: volume ids and the records' lifetime,
// entries found by name and type and read through the file layer, the
// order in which a collective's documents load, externals written out of a
// collective and loaded, and the temporary folder's name. Collectives are
// written with the format's own writer into a private folder.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/machoglue.h"
#include "files/path_internal.h"
#include "files/xpcoll_internal.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/external.h"
#include "kro/fileformat.h"
#include "kro/locatefile.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/searchtree.h"
#include "filetypes.h"
#include "xpcoll_fixture.h"
#include "kernel/qelem_internal.h"

using kro_native::as_method;
namespace fs = std::filesystem;

namespace {

using kro_test::kText;
using kro_test::kJson;
using kro_test::xpcoll::kIlax;
using kro_test::xpcoll::Entry;
using kro_test::xpcoll::XpcollTest;
using kro_test::kColl;

//==============================================================================
// Volumes and lifetime.

TEST_F(XpcollTest, VolumeIdsCountFromTenAndAreNeverReused)
{
    // One file serves all three opens, because an id belongs to an open collective and not to the
    // file it came from.
    write("a.qzf", {{"a.txt", kText, "a", 0}});
    t_xpcoll *a = xpcoll_open("a.qzf", folder_, kColl, 0, 0, nullptr);
    t_xpcoll *b = xpcoll_open("a.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_TRUE(a && b);
    // The literal ids rely on the counter standing at its start here. A further open placed above
    // these lines would shift each number in the test.
    EXPECT_EQ(a->c_volid, 10);
    EXPECT_EQ(b->c_volid, 11);
    // xpcoll_open leaves the count at 0, so a release needs a reference first: 0 to 1 here, then
    // back to 0 below, which is what takes the record off the list.
    xpcoll_reference(a);
    xpcoll_dereference(a);  // count 0: out of the list now, freed by the queue
    EXPECT_EQ(xpcoll_fromvolid(10), nullptr);
    EXPECT_EQ(xpcoll_fromvolid(11), b);
    // Running the queue frees a, so the pointer must not be used after this line.
    sched_dequeue();
    t_xpcoll *c = xpcoll_open("a.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    // Id 10 is free again by now, yet the counter moves on to 12. An id kept from a closed
    // collective therefore cannot reach a newer one.
    EXPECT_EQ(c->c_volid, 12);
    // b and c were not referenced, so no dereference would bring them to 0 and they are freed
    // directly.
    xpcoll_free(b);
    xpcoll_free(c);
}

TEST_F(XpcollTest, NoVolumeIdIsGivenPast32767)
{
    write("last.qzf", {{"a.txt", kText, "a", 0}});
    // Moves the counter to the largest value an int16_t can hold, so that the next open takes the
    // last id and the one after it finds none.
    xpcoll_setvolcount_for_tests(32767);
    t_xpcoll *last = xpcoll_open("last.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->c_volid, 32767);
    EXPECT_EQ(xpcoll_open("last.qzf", folder_, kColl, 0, 0, nullptr), nullptr);
    // Two lines are expected from the one failed open: the reason, and then the general message
    // with the file's name.
    EXPECT_EQ(kro_test::console_texts(), (std::vector<std::string>{"collectives: every volume id has been used",
                                                                   "last.qzf: error opening file"}));
    xpcoll_free(last);
}

TEST_F(XpcollTest, ACollectiveIsToldByItsFirstBytesWhateverItsName)
{
    write("nosuffix", {{"a.txt", kText, "a", 0}});
    // Starts at 0 so that the type checked below can only have come from the call.
    t_fourcc type = 0;
    EXPECT_EQ(fileformat_sniff("nosuffix", folder_, &type, nullptr, 0), 1);
    EXPECT_EQ(type, kColl);
}

TEST_F(XpcollTest, ACollectiveOfExternalsOnlyIsFreedAfterItsLoad)
{
    write("ext.qzf", {{"thing.qzo", kIlax, "", 0}});
    // The count is compared with its value before the test, not with 0, so that collectives open
    // for other reasons do not matter.
    kro_int before = xpcoll_count_for_tests();
    // The fourth argument is 1 here, unlike the opens above. It makes the open load the contents,
    // and with externals alone nothing is left holding the collective afterwards.
    t_xpcoll *x = xpcoll_open("ext.qzf", folder_, kColl, 1, 0, nullptr);
    ASSERT_NE(x, nullptr);  // still readable until the queue runs
    EXPECT_EQ(x->c_refcount, 0);
    // The record is off the list already although its memory is still there, which is why the
    // count is back at its old value before the queue has run.
    EXPECT_EQ(xpcoll_count_for_tests(), before);
    // This reads c_volid out of the record, so it has to stay above sched_dequeue.
    EXPECT_EQ(xpcoll_fromvolid(x->c_volid), nullptr);
    sched_dequeue();
}

TEST_F(XpcollTest, FilesThatDoNotOpenOrReadAreReportedAndNoRecordStays)
{
    std::ofstream(root_ + "/junk.qzf") << "not a collective at all";
    kro_int before = xpcoll_count_for_tests();
    // Three ways to fail: no such file, a file that is not a collective opened as one, and the
    // same file opened under another type.
    EXPECT_EQ(xpcoll_open("missing.qzf", folder_, kColl, 1, 0, nullptr), nullptr);
    EXPECT_EQ(xpcoll_open("junk.qzf", folder_, kColl, 1, 0, nullptr), nullptr);
    EXPECT_EQ(xpcoll_open("junk.qzf", folder_, KRO_FOURCC('k', 'r', 'o', 'c'), 1, 0, nullptr), nullptr);
    std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "missing.qzf: error opening file");
    // Only the start of the line is compared, since the error number after it is not part of what
    // is tested. rfind from position 0 is a prefix test.
    EXPECT_EQ(lines[1].rfind("junk.qzf: error ", 0), 0u);
    EXPECT_EQ(lines[2], "junk.qzf: error opening file");  // no resource files here
    EXPECT_EQ(xpcoll_count_for_tests(), before);
}

//==============================================================================
// Entries.

TEST_F(XpcollTest, EntriesAreFoundWithoutRegardToCaseAndReadLikeFiles)
{
    write("e.qzf", {{"Data.TXT", kText, "hello", 0}, {"other.kropat", kJson, "{}", 0}});
    // This reference is the test's own hold. The counts checked below, 2 and 1, start from it.
    t_xpcoll *x = xpcoll_reference(xpcoll_open("e.qzf", folder_, kColl, 0, 0, nullptr));
    ASSERT_NE(x, nullptr);
    int16_t vol = 0;
    t_fourcc type = 0;
    // Volume 0 asks for a search of the open collectives. vol and type are results: the id of the
    // collective that has the entry, and the entry's type.
    EXPECT_EQ(xpcoll_filesearch("data.txt", 0, &vol, &type, nullptr, 0), 0);
    EXPECT_EQ(vol, x->c_volid);
    EXPECT_EQ(type, kText);
    char name[KRO_PATH_MAX] = "DATA.txt";
    EXPECT_EQ(locatefile_extended(name, &vol, &type, nullptr, 0), 0);  // collectives come first
    EXPECT_EQ(vol, x->c_volid);

    t_filehandle f = nullptr;
    ASSERT_EQ(path_opensysfile("data.txt", x->c_volid, &f, 1), 0);
    EXPECT_EQ(x->c_refcount, 2);  // the handle holds the collective
    char bytes[16] = "";
    // count goes in as the room in the buffer, 16, and comes back as the number of bytes read, 5
    // for "hello". The string below is built from the returned count because the data carries no
    // closing zero.
    t_ptr_size count = sizeof bytes;
    sysfile_read(f, &count, bytes);
    EXPECT_EQ(std::string(bytes, size_t(count)), "hello");
    sysfile_close(f);
    EXPECT_EQ(path_opensysfile("data.txt", x->c_volid, &f, 3), -1);  // read only
    EXPECT_EQ(getfiletype("other.kropat", x->c_volid, &type), 0);
    EXPECT_EQ(type, kJson);
    t_fileinfo info;
    EXPECT_EQ(path_fileinfo("nothing", x->c_volid, &info), -1);
    // Closing the handle gave back its hold, and neither the refused open nor the failed look-up
    // for "nothing" kept one. A leaked hold would show here as 2 or more.
    EXPECT_EQ(x->c_refcount, 1);
    xpcoll_dereference(x);
    sched_dequeue();  // the last release freed the collective
    // x is gone by now, so this looks by name through volume 0 and leaves the old pointer alone.
    EXPECT_EQ(xpcoll_filesearch("data.txt", 0, &vol, &type, nullptr, 0), -1);
}

TEST_F(XpcollTest, AMatchIsTheFirstEntryOfTheNameAndTypeAlsoAmongEntriesAddedAfterALookUp)
{
    write("dup.qzf", {{"Twice", kText, "first", 0}, {"a", kText, "", 0}, {"twice", kJson, "second", 0}});
    t_xpcoll *x = xpcoll_reference(xpcoll_open("dup.qzf", folder_, kColl, 0, 0, nullptr));
    ASSERT_NE(x, nullptr);
    // The key is the name with its case folded, so one symbol made from "TWICE" stands for both
    // "Twice" and "twice".
    t_symbol *twice = xpcoll_key("TWICE");
    t_xpcentry *first = xpcoll_getnamedentry(x, twice);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->e_type, kText);
    // Giving the type lets the search pass over the first entry of the name and reach the second.
    t_xpcentry *second = xpcoll_gettypenamedentry(x, twice, kJson);
    ASSERT_NE(second, nullptr);
    // e_filename keeps the spelling that was stored. Only the key is folded.
    EXPECT_STREQ(second->e_filename->s_name, "twice");
    EXPECT_EQ(xpcoll_gettypenamedentry(x, twice, kIlax), nullptr);
    // This miss has to come before the entry is added. It shows that a failed look-up is not
    // remembered once "later" exists.
    EXPECT_EQ(xpcoll_getnamedentry(x, xpcoll_key("later")), nullptr);

    t_filehandle f = nullptr;
    ASSERT_EQ(path_opensysfile("a", x->c_volid, &f, 1), 0);
    t_xpcentry *later = xpcoll_addentry(x, "Later", kText, f, 0);  // the file stays the caller's
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(xpcoll_getnamedentry(x, xpcoll_key("later")), later);
    // The addition must not disturb matches found earlier: the same entry is returned, not merely
    // an equal one.
    EXPECT_EQ(xpcoll_getnamedentry(x, twice), first);
    // The open handle holds the collective as well, so it is closed first. Otherwise the
    // dereference below would not bring the count to 0.
    sysfile_close(f);
    xpcoll_dereference(x);
    sched_dequeue();
}

TEST_F(XpcollTest, AnEntryReachingPastTheEndOfTheFileIsNotOpened)
{
    write("sizes.qzf", {{"a", kText, "hello", 0}});
    t_xpcoll *x = xpcoll_reference(xpcoll_open("sizes.qzf", folder_, kColl, 0, 0, nullptr));
    ASSERT_NE(x, nullptr);
    t_xpcentry *e = xpcoll_getnamedentry(x, xpcoll_key("a"));
    ASSERT_NE(e, nullptr);
    // Kept because the loop overwrites the entry's fields, and the last part of the test needs the
    // real offset again.
    const uint32_t offset = e->e_offset;
    struct Case {
        uint32_t offset, size;
    };
    // The pairs are chosen against 32-bit sums. 0x10 + 0xfffffff0 is 0x100000000, which wraps to 0
    // and would look as if it fitted. With an offset of 16, 0x7fffffff gives 0x8000000f, negative
    // if taken as signed. 0xfffffff0 + 5 does not wrap and is simply far beyond the end.
    for (const Case &c : {Case{offset, 0xffffffffu}, Case{offset, 0x7fffffffu}, Case{0xfffffff0u, 5},
                          Case{0x10, 0xfffffff0u}}) {
        SCOPED_TRACE(c.size);
        e->e_offset = c.offset;
        e->e_size = c.size;
        t_filehandle f = nullptr;
        EXPECT_NE(xpcoll_openentry(x, e, &f), 0);
        // A refused open must leave the handle null, so that a caller has nothing to close.
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(kro_test::console_texts(),
                  std::vector<std::string>{"sizes.qzf: a: entry reaches past the end of the collective"});
    }
    // With the true offset and the 5 bytes of "hello" the same entry opens again, so the refusals
    // came from the numbers alone.
    e->e_offset = offset;
    e->e_size = 5;
    t_filehandle f = nullptr;
    ASSERT_EQ(xpcoll_openentry(x, e, &f), 0);
    sysfile_close(f);
    xpcoll_dereference(x);
    sched_dequeue();
}

TEST_F(XpcollTest, VolumeZeroTakesTheFirstCollectiveWithTheNameEvenOnATypeMiss)
{
    write("one.qzf", {{"shared", kText, "1", 0}});
    write("two.qzf", {{"shared", kJson, "2", 0}});
    t_xpcoll *one = xpcoll_open("one.qzf", folder_, kColl, 0, 0, nullptr);
    t_xpcoll *two = xpcoll_open("two.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_TRUE(one && two);
    const t_fourcc json[] = {kJson};
    int16_t vol = 0;
    // The search stops at the first collective that has the name. one holds "shared" as text, so
    // asking for JSON fails there, and the JSON entry in two is not tried.
    EXPECT_EQ(xpcoll_filesearch("shared", 0, &vol, nullptr, json, 1), -1);
    // Naming the volume goes past one and finds the entry that the search through volume 0 missed.
    EXPECT_EQ(xpcoll_filesearch("shared", two->c_volid, &vol, nullptr, json, 1), 0);
    EXPECT_EQ(vol, two->c_volid);
    xpcoll_free(one);
    xpcoll_free(two);
}

TEST_F(XpcollTest, ACollectiveInMemoryAndASingleFileInMemoryAreVolumesToo)
{
    write("m.qzf", {{"inside.txt", kText, "in memory", 0}});
    std::string bytes = read_file(root_ + "/m.qzf");
    t_filehandle f = nullptr;
    ASSERT_EQ(sysfile_openptrsize(bytes.data(), t_ptr_size(bytes.size()), 0, &f), 0);
    t_xpcoll *x = xpcoll_opensysfile("m.qzf", kColl, f, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    // There is no folder behind a collective in memory, so c_path holds a marker value in place of
    // a folder id.
    EXPECT_EQ(x->c_path, XPCOLL_MEMORY_PATH);
    t_filehandle entry = nullptr;
    ASSERT_EQ(xpcoll_openfile("INSIDE.txt", x->c_volid, &entry), 0);
    char text[32] = "";
    t_ptr_size count = sizeof text;
    sysfile_read(entry, &count, text);
    EXPECT_EQ(std::string(text, size_t(count)), "in memory");
    sysfile_close(entry);
    // An entry whose window would pass the memory block is not opened.
    xpcoll_reference(x);
    ASSERT_NE(xpcoll_addentry(x, "past", kText, x->c_file, 10), nullptr);
    EXPECT_EQ(xpcoll_openfile("past", x->c_volid, &entry), -1);
    // The reference taken above makes this the last release, which hands the collective to the
    // queue. The entry "past" goes with it.
    xpcoll_dereference(x);
    sched_dequeue();

    std::string single = "just one file";
    t_filehandle g = nullptr;
    ASSERT_EQ(sysfile_openptrsize(single.data(), t_ptr_size(single.size()), 0, &g), 0);
    // The type is not that of a collective, so the whole file becomes the single entry of a new
    // volume, under the name given.
    t_xpcoll *y = xpcoll_opensysfile("one.txt", kText, g, 0, 0, nullptr);
    ASSERT_NE(y, nullptr);
    // gensym is enough in place of xpcoll_key, because "one.txt" is already in lower case and so
    // equals its key.
    t_xpcentry *e = xpcoll_getnamedentry(y, gensym("one.txt"));
    ASSERT_NE(e, nullptr);
    // The entry covers the whole block: 13 bytes for "just one file".
    EXPECT_EQ(e->e_size, single.size());
    EXPECT_EQ(e->e_flags, XPCOLL_ITEM_LOAD);
    xpcoll_free(y);
}

//==============================================================================
// Externals (loading documents: tests/objects/xpcoll_objects_test.cpp; loading
// a stored external: tests/app/xpcoll_app_test.cpp).

TEST_F(XpcollTest, StoredBundlesWithUnsafeNamesOrNoExecutableAreNotWritten)
{
    // Both entries are stored without complaint. The refusals tested here happen when a bundle is
    // written out, not when the collective is made or opened.
    write("unsafe.qzf", {{"..", kIlax, "", 0}, {"noexe.qzo", kIlax, "", 0}});
    t_xpcoll *x = xpcoll_open("unsafe.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    // ".." names the parent folder, so writing it out would land outside the temporary folder.
    EXPECT_NE(xpcoll_extload("..", gensym("dots"), x->c_volid), 0);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"..: is no file name, not written out of the collective"});
    EXPECT_EQ(xpcoll_extload("noexe.qzo", gensym("noexe"), x->c_volid), -1);
    // Reading the console texts also empties them, so this looks at the second call alone: it
    // fails without a message.
    EXPECT_TRUE(kro_test::console_texts().empty());
    // Folders have negative ids and collectives count up from 10, so -3 cannot be a collective's
    // volume.
    EXPECT_EQ(xpcoll_extload("noexe.qzo", gensym("noexe"), -3), -1);  // a folder is no collective
    xpcoll_free(x);
}

TEST_F(XpcollTest, TheTemporaryFolderIsNamedByTheLastPartOfTheIdentifier)
{
    struct Case {
        const char *identifier;
        const char *name;
    };
    // The name is the part after the last dot with "-qzt" added. For "org.abcdefghijklmnop" that
    // is 16 + 4 = 20 characters. One letter more makes 21, and the cut to 19 leaves the 17 letters
    // and "-q".
    const Case cases[] = {
        {"kroplay", "kroplay-qzt"},
        {"a.b.c", "c-qzt"},
        {"org.abcdefghijklmnop", "abcdefghijklmnop-qzt"},  // 20 characters: kept
        {"org.abcdefghijklmnopq", "abcdefghijklmnopq-q"},  // 21: cut to 19
        {"", "Tembleway-qzt"},
    };
    for (const Case &c : cases) {
        char name[256];
        xpcoll_tempfoldername(c.identifier, name);
        EXPECT_STREQ(name, c.name) << c.identifier;
    }
}

}  // namespace
