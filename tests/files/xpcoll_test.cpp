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

using kro_native::as_method;
namespace fs = std::filesystem;

namespace {

using kro_test::kText;
using kro_test::kJson;
constexpr t_fourcc kIlax = KRO_FOURCC('i', 'L', 'a', 'X');
using kro_test::kColl;

// One entry to write: name, type, bytes, load flag.
struct Entry {
    std::string name;
    t_fourcc type;
    std::string bytes;
    kro_int load;
};

//==============================================================================
// A stand-in document made by the collective's legacy text documents
// ("#N xpcoll_test_doc <tag>;"): it writes down its tag when made and the
// collective it takes over on "frontcoll", whose reference it keeps.

struct t_colldoc {
    t_object d_ob;        // header
    t_xpcoll *d_coll;     // the collective taken over (one reference), or null
};

std::vector<std::string> g_colllog;  // what the documents did, oldest first; main thread
std::vector<t_object *> g_colldocs;  // documents made and not yet freed; main thread

void *colldoc_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_colldoc *>(object_alloc(class_findbyname(_common_symbols->s_box, s)));
    if (!x)
        return nullptr;
    g_colllog.push_back(std::string("made ") + (ac > 0 && av[0].a_type == A_SYM ? av[0].a_w.w_sym->s_name : "?"));
    g_colldocs.push_back(&x->d_ob);
    return x;
}

void colldoc_free(t_colldoc *x) { xpcoll_dereference(x->d_coll); }

void colldoc_frontcoll(t_colldoc *x, t_xpcoll *coll, kro_int noclose)
{
    g_colllog.push_back("frontcoll " + std::to_string(noclose));
    x->d_coll = xpcoll_reference(coll);
}

void colldoc_class()
{
    if (class_findbyname(_common_symbols->s_box, gensym("xpcoll_test_doc")))
        return;
    t_class *c = class_new("xpcoll_test_doc", as_method(colldoc_new), as_method(colldoc_free), sizeof(t_colldoc),
                           nullptr, A_GIMME, 0);
    class_addmethod(c, as_method(colldoc_frontcoll), "frontcoll", A_CANT, 0);
    class_register(_common_symbols->s_box, c);
}

std::string doc(const char *tag) { return std::string("#N xpcoll_test_doc ") + tag + ";\n"; }

class XpcollTest : public kro_test::SearchTree {
protected:
    XpcollTest() : SearchTree("/tmp/kro_xpcoll_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        static bool bound = false;
        if (!bound)
            machoglue_init();
        bound = true;
        xpcoll_init();  // volume ids from 10, no collective open
        colldoc_class();
        folder_ = folder("");
        g_colllog.clear();
        kro_test::console_texts();
    }

    void TearDown() override
    {
        for (t_object *x : g_colldocs)
            freeobject(x);  // each gives its collective back
        g_colldocs.clear();
        sched_dequeue();
        kro_test::console_texts();
        SearchTree::TearDown();
    }

    // Writes a collective of the entries into the folder.
    void write(const std::string &name, const std::vector<Entry> &entries)
    {
        t_xpcoll *x = nullptr;
        ASSERT_EQ(xpcoll_beginwrite(name.c_str(), folder_, &x), 0);
        for (const Entry &e : entries) {
            t_handle h = sysmem_newhandle(kro_int(e.bytes.size()));
            if (!e.bytes.empty())
                std::memcpy(*h, e.bytes.data(), e.bytes.size());
            EXPECT_NE(xpcoll_addhandle(x, h, e.name.c_str(), e.type, 0, 0, e.load), nullptr);
            sysmem_freehandle(h);
        }
        ASSERT_EQ(xpcoll_endwrite(x), 0);
    }

    std::string read_file(const std::string &native)
    {
        std::ifstream in(native, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    int16_t folder_ = 0;
};

//==============================================================================
// Volumes and lifetime.

TEST_F(XpcollTest, VolumeIdsCountFromTenAndAreNeverReused)
{
    write("a.qzf", {{"a.txt", kText, "a", 0}});
    t_xpcoll *a = xpcoll_open("a.qzf", folder_, kColl, 0, 0, nullptr);
    t_xpcoll *b = xpcoll_open("a.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->c_volid, 10);
    EXPECT_EQ(b->c_volid, 11);
    xpcoll_reference(a);
    xpcoll_dereference(a);  // count 0: out of the list now, freed by the queue
    EXPECT_EQ(xpcoll_fromvolid(10), nullptr);
    EXPECT_EQ(xpcoll_fromvolid(11), b);
    sched_dequeue();
    t_xpcoll *c = xpcoll_open("a.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->c_volid, 12);
    xpcoll_free(b);
    xpcoll_free(c);
}

TEST_F(XpcollTest, NoVolumeIdIsGivenPast32767)
{
    write("last.qzf", {{"a.txt", kText, "a", 0}});
    xpcoll_setvolcount_for_tests(32767);
    t_xpcoll *last = xpcoll_open("last.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->c_volid, 32767);
    EXPECT_EQ(xpcoll_open("last.qzf", folder_, kColl, 0, 0, nullptr), nullptr);
    EXPECT_EQ(kro_test::console_texts(), (std::vector<std::string>{"collectives: every volume id has been used",
                                                                   "last.qzf: error opening file"}));
    xpcoll_free(last);
}

TEST_F(XpcollTest, ACollectiveIsToldByItsFirstBytesWhateverItsName)
{
    write("nosuffix", {{"a.txt", kText, "a", 0}});
    t_fourcc type = 0;
    EXPECT_EQ(fileformat_sniff("nosuffix", folder_, &type, nullptr, 0), 1);
    EXPECT_EQ(type, kColl);
}

TEST_F(XpcollTest, ACollectiveOfExternalsOnlyIsFreedAfterItsLoad)
{
    write("ext.qzf", {{"thing.qzo", kIlax, "", 0}});
    kro_int before = xpcoll_count_for_tests();
    t_xpcoll *x = xpcoll_open("ext.qzf", folder_, kColl, 1, 0, nullptr);
    ASSERT_NE(x, nullptr);  // still readable until the queue runs
    EXPECT_EQ(x->c_refcount, 0);
    EXPECT_EQ(xpcoll_count_for_tests(), before);
    EXPECT_EQ(xpcoll_fromvolid(x->c_volid), nullptr);
    sched_dequeue();
}

TEST_F(XpcollTest, FilesThatDoNotOpenOrReadAreReportedAndNoRecordStays)
{
    std::ofstream(root_ + "/junk.qzf") << "not a collective at all";
    kro_int before = xpcoll_count_for_tests();
    EXPECT_EQ(xpcoll_open("missing.qzf", folder_, kColl, 1, 0, nullptr), nullptr);
    EXPECT_EQ(xpcoll_open("junk.qzf", folder_, kColl, 1, 0, nullptr), nullptr);
    EXPECT_EQ(xpcoll_open("junk.qzf", folder_, KRO_FOURCC('k', 'r', 'o', 'c'), 1, 0, nullptr), nullptr);
    std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "missing.qzf: error opening file");
    EXPECT_EQ(lines[1].rfind("junk.qzf: error ", 0), 0u);
    EXPECT_EQ(lines[2], "junk.qzf: error opening file");  // no resource files here
    EXPECT_EQ(xpcoll_count_for_tests(), before);
}

//==============================================================================
// Entries.

TEST_F(XpcollTest, EntriesAreFoundWithoutRegardToCaseAndReadLikeFiles)
{
    write("e.qzf", {{"Data.TXT", kText, "hello", 0}, {"other.kropat", kJson, "{}", 0}});
    t_xpcoll *x = xpcoll_reference(xpcoll_open("e.qzf", folder_, kColl, 0, 0, nullptr));
    ASSERT_NE(x, nullptr);
    int16_t vol = 0;
    t_fourcc type = 0;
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
    t_ptr_size count = sizeof bytes;
    sysfile_read(f, &count, bytes);
    EXPECT_EQ(std::string(bytes, size_t(count)), "hello");
    sysfile_close(f);
    EXPECT_EQ(path_opensysfile("data.txt", x->c_volid, &f, 3), -1);  // read only
    EXPECT_EQ(getfiletype("other.kropat", x->c_volid, &type), 0);
    EXPECT_EQ(type, kJson);
    t_fileinfo info;
    EXPECT_EQ(path_fileinfo("nothing", x->c_volid, &info), -1);
    EXPECT_EQ(x->c_refcount, 1);
    xpcoll_dereference(x);
    sched_dequeue();  // the last release freed the collective
    EXPECT_EQ(xpcoll_filesearch("data.txt", 0, &vol, &type, nullptr, 0), -1);
}

TEST_F(XpcollTest, AMatchIsTheFirstEntryOfTheNameAndTypeAlsoAmongEntriesAddedAfterALookUp)
{
    write("dup.qzf", {{"Twice", kText, "first", 0}, {"a", kText, "", 0}, {"twice", kJson, "second", 0}});
    t_xpcoll *x = xpcoll_reference(xpcoll_open("dup.qzf", folder_, kColl, 0, 0, nullptr));
    ASSERT_NE(x, nullptr);
    t_symbol *twice = xpcoll_key("TWICE");
    t_xpcentry *first = xpcoll_getnamedentry(x, twice);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->e_type, kText);
    t_xpcentry *second = xpcoll_gettypenamedentry(x, twice, kJson);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->e_filename->s_name, "twice");
    EXPECT_EQ(xpcoll_gettypenamedentry(x, twice, kIlax), nullptr);
    EXPECT_EQ(xpcoll_getnamedentry(x, xpcoll_key("later")), nullptr);

    t_filehandle f = nullptr;
    ASSERT_EQ(path_opensysfile("a", x->c_volid, &f, 1), 0);
    t_xpcentry *later = xpcoll_addentry(x, "Later", kText, f, 0);  // the file stays the caller's
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(xpcoll_getnamedentry(x, xpcoll_key("later")), later);
    EXPECT_EQ(xpcoll_getnamedentry(x, twice), first);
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
    const uint32_t offset = e->e_offset;
    struct Case {
        uint32_t offset, size;
    };
    for (const Case &c : {Case{offset, 0xffffffffu}, Case{offset, 0x7fffffffu}, Case{0xfffffff0u, 5},
                          Case{0x10, 0xfffffff0u}}) {
        SCOPED_TRACE(c.size);
        e->e_offset = c.offset;
        e->e_size = c.size;
        t_filehandle f = nullptr;
        EXPECT_NE(xpcoll_openentry(x, e, &f), 0);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(kro_test::console_texts(),
                  std::vector<std::string>{"sizes.qzf: a: entry reaches past the end of the collective"});
    }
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
    EXPECT_EQ(xpcoll_filesearch("shared", 0, &vol, nullptr, json, 1), -1);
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
    xpcoll_dereference(x);
    sched_dequeue();

    std::string single = "just one file";
    t_filehandle g = nullptr;
    ASSERT_EQ(sysfile_openptrsize(single.data(), t_ptr_size(single.size()), 0, &g), 0);
    t_xpcoll *y = xpcoll_opensysfile("one.txt", kText, g, 0, 0, nullptr);
    ASSERT_NE(y, nullptr);
    t_xpcentry *e = xpcoll_getnamedentry(y, gensym("one.txt"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->e_size, single.size());
    EXPECT_EQ(e->e_flags, XPCOLL_ITEM_LOAD);
    xpcoll_free(y);
}

//==============================================================================
// Loading documents.

TEST_F(XpcollTest, InitDocumentsLoadFirstThenFlaggedOnesAndEachTakesOverTheCollective)
{
    write("prog.qzf", {{"main.txt", kText, doc("main"), 1},
                       {"init*both.txt", kText, doc("initboth"), 1},
                       {"lib.txt", kText, doc("lib"), 0},
                       {"init*only.txt", kText, doc("initonly"), 0}});
    t_xpcoll *x = xpcoll_open("prog.qzf", folder_, kColl, 1, 0, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(g_colllog, (std::vector<std::string>{"made initboth", "frontcoll 0", "made initonly", "frontcoll 0",
                                                   "made main", "frontcoll 0", "made initboth", "frontcoll 0"}));
    EXPECT_EQ(x->c_refcount, 4);  // one per document
    EXPECT_EQ(xpcoll_fromvolid(x->c_volid), x);
    for (t_object *d : g_colldocs)
        freeobject(d);
    g_colldocs.clear();
    EXPECT_EQ(xpcoll_fromvolid(x->c_volid), nullptr);  // the last document gave it back
}

TEST_F(XpcollTest, AClientGetsTheLoadedDocumentsInsteadOfFrontcoll)
{
    write("client.qzf", {{"main.txt", kText, doc("main"), 1}});
    t_xpcoll *x = xpcoll_open("client.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    static std::vector<void *> s_given;
    s_given.clear();
    auto client = [](t_object *, t_xpcoll *, void *o) { s_given.push_back(o); };
    xpcoll_setclientcallback(x, reinterpret_cast<t_object *>(x), as_method(+client));
    xpcoll_load(x, 0, nullptr);
    ASSERT_EQ(s_given.size(), 1u);
    EXPECT_EQ(g_colllog, std::vector<std::string>{"made main"});  // no frontcoll
    EXPECT_EQ(xpcoll_fromvolid(x->c_volid), nullptr);             // nothing kept it
    EXPECT_EQ(s_given[0], g_colldocs[0]);
}

//==============================================================================
// Externals.

TEST_F(XpcollTest, AStoredBundleIsWrittenOutAndItsClassLoads)
{
    std::string exe = read_file(KRO_TEST_EXTERNALS_DIR "/named.qzo");
    write("bundle.qzf", {{"collext.qzo", kIlax, "", 0},
                         {"collext/executable", 0, exe, 0},
                         {"collext/resfile/D.txt", 0, "data", 0},
                         {"collext/resfile/../evil", 0, "x", 0},
                         {"other/resfile/not.txt", 0, "no", 0},
                         {"xcollext/resfile/not.txt", 0, "no", 0}});
    t_xpcoll *x = xpcoll_open("bundle.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(external_load("collext.qzo", x->c_volid, gensym("collext")), 0);
    EXPECT_NE(class_getifloaded(_common_symbols->s_box, gensym("collext")), nullptr);

    std::string temp;
    ASSERT_TRUE(path_folder_native(xpcoll_temppath_for_tests(), temp));
    EXPECT_EQ(fs::path(temp).filename(), "kroplay-qzt");
    std::string contents = temp + "/collext.qzo/Contents";
    EXPECT_EQ(read_file(contents + "/MacOS/collext"), exe);
    EXPECT_EQ(read_file(contents + "/Resources/d.txt"), "data");
    std::vector<std::string> resources;
    for (const auto &e : fs::directory_iterator(contents + "/Resources"))
        resources.push_back(e.path().filename().string());
    EXPECT_EQ(resources, std::vector<std::string>{"d.txt"});
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{
                  "collext.qzo: collext/resfile/../evil is no file name, not written out of the collective"});
    xpcoll_free(x);
}

TEST_F(XpcollTest, StoredBundlesWithUnsafeNamesOrNoExecutableAreNotWritten)
{
    write("unsafe.qzf", {{"..", kIlax, "", 0}, {"noexe.qzo", kIlax, "", 0}});
    t_xpcoll *x = xpcoll_open("unsafe.qzf", folder_, kColl, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    EXPECT_NE(xpcoll_extload("..", gensym("dots"), x->c_volid), 0);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"..: is no file name, not written out of the collective"});
    EXPECT_EQ(xpcoll_extload("noexe.qzo", gensym("noexe"), x->c_volid), -1);
    EXPECT_TRUE(kro_test::console_texts().empty());
    EXPECT_EQ(xpcoll_extload("noexe.qzo", gensym("noexe"), -3), -1);  // a folder is no collective
    xpcoll_free(x);
}

TEST_F(XpcollTest, TheTemporaryFolderIsNamedByTheLastPartOfTheIdentifier)
{
    struct Case {
        const char *identifier;
        const char *name;
    };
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
