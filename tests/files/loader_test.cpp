// loader_test.cpp - the document loader: the console lines of documents that
// cannot be loaded, the load entries written into a document's patcher
// dictionary, the ten load arguments, the recursion check, object names
// that nothing resolves, legacy documents held in memory and the Open
// command. Documents come from tests/fixtures/loader.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "files/filedialog.h"
#include "files/loader.h"
#include "kernel/sysexception_internal.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/fileformat.h"
#include "kro/loadbang.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysexception.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/tempdir.h"
#include "filetypes.h"

using kro_native::as_method;
using kro_test::describe;
using kro_test::lng;
using kro_test::sym;

namespace {

using kro_test::kJson;
using kro_test::kText;
using kro_test::kKrob;

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        char name[KRO_PATH_MAX] = "";
        ASSERT_EQ(path_frompathname(kro_fixture_path("loader").c_str(), &folder_, name), 0);
        kro_test::console_texts();
    }

    void TearDown() override
    {
        EXPECT_EQ(g_loader_inlowload, 0);  // every bracket was closed
        EXPECT_EQ(loader_recursedepth(), 0u);
        EXPECT_FALSE(loader_jsoncache_active());
        kro_test::console_texts();
    }

    int16_t folder_ = 0;  // path id of tests/fixtures/loader
};

// The atoms of a dictionary entry, described.
std::vector<std::string> entry(t_dictionary *d, const char *key)
{
    kro_int count = 0;
    t_atom *atoms = nullptr;
    std::vector<std::string> out;
    if (dictionary_getatoms(d, gensym(key), &count, &atoms) == 0)
        for (kro_int i = 0; i < count; i++)
            out.push_back(describe(atoms[i]));
    return out;
}

//==============================================================================
// Documents that cannot be loaded.

TEST_F(LoaderTest, DocumentsThatCannotBeLoadedSayWhyAndLoadNothing)
{
    struct Case {
        const char *file;
        t_fourcc type;
        std::vector<std::string> lines;  // expected console lines; "*" ends a line's compared prefix
    };
    const Case cases[] = {
        {"nopatcher.kropat", kJson, {"patcher file nopatcher.kropat missing patcher!"}},
        // a 'TEXT' file with the JSON patcher suffix takes the JSON road
        {"nopatcher.kropat", kText, {"patcher file nopatcher.kropat missing patcher!"}},
        {"toparray.kropat", kJson, {"patcher file toparray.kropat missing patcher!"}},
        {"badjson.kropat", kJson, {"error parsing patcher file badjson.kropat", "*"}},
        // an error in a box record shows before any box is made
        {"badrecord.kropat", kJson, {"error parsing patcher file badrecord.kropat", "*"}},
        {"absent.kropat", kJson, {"can't load patcher: error 2 opening absent.kropat"}},
        // legacy text whose first word is not a patcher's: nothing, silently
        {"notpatcher.txt", kText, {}},
        // a type outside the table: nothing, silently
        {"nopatcher.kropat", KRO_FOURCC('A', 'I', 'F', 'F'), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(fileload_type(c.file, folder_, c.type), nullptr);
        std::vector<std::string> lines = kro_test::console_texts();
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); i++) {
            if (c.lines[i] != "*") {
                EXPECT_EQ(lines[i], c.lines[i]);
            }
        }
    }
}

TEST_F(LoaderTest, AJsonPatcherOpenedByFileWithoutATypeIsReadAsJson)
{
    EXPECT_EQ(fileload("nopatcher.kropat", folder_), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"patcher file nopatcher.kropat missing patcher!"});
    EXPECT_EQ(primload("nopatcher.kropat", folder_), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"patcher file nopatcher.kropat missing patcher!"});
}

TEST_F(LoaderTest, AParseErrorIsFollowedByTheReadersDescription)
{
    EXPECT_EQ(fileload_type("badjson.kropat", folder_, kJson), nullptr);
    std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("line"), std::string::npos) << lines[1];
}

TEST_F(LoaderTest, ABufferWithoutAFileNameNamesNoFile)
{
    const char text[] = "{ \"other\" : 1 }";
    EXPECT_EQ(lowload_jpatcher_frombuffer(text, kro_int(sizeof text - 1)), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"patcher file  missing patcher!"});
}

//==============================================================================
// Load entries of the patcher dictionary.

TEST_F(LoaderTest, TheLoadEntriesOfThePatcherDictionaryAreRewrittenForEachLoad)
{
    t_dictionary *doc = dictionary_new();
    t_dictionary *sub = dictionary_new();
    t_atom stale[] = {sym("old")};
    dictionary_appendatoms(sub, gensym("arguments"), 1, stale);
    dictionary_appendsym(sub, gensym("filename"), gensym("old.kropat"));
    dictionary_appendlong(sub, gensym("vol"), 99);
    dictionary_appenddictionary(doc, gensym("patcher"), reinterpret_cast<t_object *>(sub));

    t_atom given[] = {lng(5), sym("x")};
    t_atom args[10];
    kro_int n = 0;
    argpad(2, given, &n, args);
    if (void *x = jpatcher_load_fromdictionary("abs.kropat", folder_, doc, n, args))
        object_free(x);
    std::vector<std::string> written = entry(sub, "arguments");
    ASSERT_EQ(written.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(written.begin() + 1, written.end()),
              (std::vector<std::string>{"long:5", "sym:x", "long:0", "long:0", "long:0", "long:0", "long:0", "long:0",
                                        "long:0"}));
    EXPECT_EQ(entry(sub, "filename"), std::vector<std::string>{"sym:abs.kropat"});
    EXPECT_EQ(entry(sub, "vol"), std::vector<std::string>{"long:" + std::to_string(folder_)});

    // no name, no arguments: the entries go and none come back
    if (void *x = jpatcher_load_fromdictionary(nullptr, 0, doc, 0, nullptr))
        object_free(x);
    for (const char *key : {"arguments", "filename", "vol"})
        EXPECT_EQ(dictionary_hasentry(sub, gensym(key)), 0) << key;
    object_free(doc);
}

//==============================================================================
// Load arguments.

TEST_F(LoaderTest, ArgpadGivesAnInstanceNumberThenNineArgumentsPaddedWithZeros)
{
    t_atom many[12];
    for (int i = 0; i < 12; i++)
        many[i] = lng(i + 1);
    struct Case {
        kro_int ac;
        std::vector<std::string> after;  // atoms 1..9
    };
    const Case cases[] = {
        {0, {"0", "0", "0", "0", "0", "0", "0", "0", "0"}},
        {-3, {"0", "0", "0", "0", "0", "0", "0", "0", "0"}},
        {2, {"1", "2", "0", "0", "0", "0", "0", "0", "0"}},
        {12, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},  // at most nine are taken
    };
    kro_int previous = 0;
    for (const Case &c : cases) {
        t_atom out[10];
        kro_int n = 0;
        argpad(c.ac, many, &n, out);
        EXPECT_EQ(n, 10);
        ASSERT_EQ(out[0].a_type, A_LONG);
        EXPECT_GE(out[0].a_w.w_long, 1000);
        if (previous) {
            EXPECT_EQ(out[0].a_w.w_long, previous + 1);
        }
        previous = out[0].a_w.w_long;
        std::vector<std::string> after;
        for (int i = 1; i < 10; i++)
            after.push_back(describe(out[i]).substr(5));  // "long:n"
        EXPECT_EQ(after, c.after) << c.ac;
    }
}

TEST_F(LoaderTest, CrosshatchGivesThePlaceholdersThemselves)
{
    t_atom out[10];
    crosshatch(out);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(describe(out[i]), "sym:#" + std::to_string(i));
}

//==============================================================================
// Recursion check.

TEST_F(LoaderTest, ADocumentAlreadyBeingLoadedIsRefusedWithTheTwoSelfLoadErrors)
{
    loader_startrecursecheck();
    ASSERT_EQ(loader_checkrecurse("nopatcher.kropat"), 0);
    EXPECT_EQ(lowload_type("nopatcher.kropat", folder_, kJson, 0, nullptr, 0), nullptr);
    EXPECT_EQ(kro_test::console_texts(),
              (std::vector<std::string>{"patcher attempting to load itself: nopatcher.kropat",
                                        "perhaps you have mistakenly named a patcher file the same name as an "
                                        "object it contains. this is not permitted."}));
    EXPECT_EQ(loader_recursedepth(), 1u);  // the refused load added nothing
    EXPECT_EQ(loader_checkrecurse("other.kropat"), 0);
    loader_collapserecurse();
    loader_collapserecurse();
    loader_collapserecurse();  // one too many: nothing happens
}

TEST_F(LoaderTest, WhileADocumentOpensFilesAreWrittenOnlyInItsOwnFolder)
{
    kro_test::TempDir doc, elsewhere;
    char leaf[KRO_PATH_MAX] = "";
    int16_t docpath = 0;
    ASSERT_EQ(path_frompathname(doc.path.c_str(), &docpath, leaf), 0);
    const std::string outside = elsewhere.file("out.mid");
    EXPECT_TRUE(loader_write_allowed("seq", outside.c_str(), 0));  // the user asks

    ASSERT_EQ(lowload_preload(docpath), 0);
    struct Case {
        std::string file;
        bool allowed;
    };
    std::vector<Case> cases = {
        {doc.file("new.mid"), true},
        {outside, false},
    };
#ifndef _WIN32
    std::ofstream(elsewhere.file("theirs.txt")) << "x";
    ASSERT_EQ(symlink(elsewhere.file("theirs.txt").c_str(), doc.file("link.txt").c_str()), 0);
    cases.push_back({doc.file("link.txt"), false});  // a link out of the folder
#endif
    for (const Case &c : cases)
        EXPECT_EQ(loader_write_allowed("seq", c.file.c_str(), 0), c.allowed) << c.file;
    lowload_postload(0);
    std::vector<std::string> lines;
    for (const Case &c : cases)
        if (!c.allowed)
            lines.push_back("seq: " + c.file + ": not written while a document is loading");
    EXPECT_EQ(kro_test::console_texts(), lines);

    EXPECT_TRUE(loader_write_allowed("seq", outside.c_str(), 0));  // the load is over
}

//==============================================================================
// Object names.

TEST_F(LoaderTest, NewloadOfANameNothingResolvesSaysNoSuchObjectOnce)
{
    t_atom args[] = {lng(1), lng(2)};
    EXPECT_EQ(newload(gensym("loader_test_nothing_of_this_name"), 2, args), nullptr);
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{"loader_test_nothing_of_this_name: No such object"});
}

TEST_F(LoaderTest, ANameRegisteredForABuiltInCreatorsNameMakesThatBuiltInObject)
{
    ASSERT_EQ(nametab_add(gensym("loader_test_alias"), gensym("int"), nullptr), 0);
    t_atom args[] = {lng(7)};
    auto *x = static_cast<t_object *>(newload(gensym("loader_test_alias"), 1, args));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), gensym("int"));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
    freeobject(x);
}

}  // namespace

namespace {

//==============================================================================
// A stand-in document: a box class that the fixtures' legacy documents make
// through "#N loader_test_doc ...". It queues itself for its load bang as a
// patcher does when its construction ends, and writes down what it gets.

struct t_testdoc {
    t_object d_ob;     // header
    t_object *d_next;  // load-bang queue link ("setnextloadbang"); not owned
};

std::vector<std::string> g_doclog;       // what the documents got, oldest first; main thread
std::vector<t_object *> g_docs;          // documents made and not yet freed; main thread

// Writes the line, followed by the atoms' values ("long:300" written "300").
void doclog(std::string line, kro_int ac = 0, const t_atom *av = nullptr)
{
    for (kro_int i = 0; i < ac; i++) {
        std::string text = describe(av[i]);
        line += " " + text.substr(text.find(':') + 1);
    }
    g_doclog.push_back(line);
}

void *testdoc_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_testdoc *>(object_alloc(class_findbyname(_common_symbols->s_box, s)));
    if (!x)
        return nullptr;
    x->d_next = nullptr;
    doclog("new", ac, av);
    g_docs.push_back(&x->d_ob);
    loadbang_queueobject(&x->d_ob);
    return x;
}

void testdoc_free(t_testdoc *x)
{
    loadbang_deleteobject(&x->d_ob);
    std::erase(g_docs, &x->d_ob);
}

// "filename" (file name text, path id, format kind), as the patcher has it.
void *testdoc_filename(t_testdoc *, const char *name, kro_word path, kro_word kind)
{
    doclog("filename " + std::string(name) + " " + std::to_string(path) + " " + std::to_string(kind));
    return nullptr;
}

bool g_jump_at_loadbang = false;  // the load bang jumps back to the recovery point, as a stack overflow does

void *testdoc_loadbang(t_testdoc *)
{
    doclog("loadbang");
    if (g_jump_at_loadbang)
        sysexception_restore(SYSEXCEPTION_NOTHING);
    return nullptr;
}
void *testdoc_clean(t_testdoc *) { return doclog("clean"), nullptr; }
void *testdoc_vis(t_testdoc *) { return doclog("vis"), nullptr; }
void *testdoc_setnext(t_testdoc *x, t_object *next) { return x->d_next = next, nullptr; }
void *testdoc_getnext(t_testdoc *x, t_object **out) { return *out = x->d_next, nullptr; }

void testdoc_class()
{
    if (class_findbyname(_common_symbols->s_box, gensym("loader_test_doc")))
        return;
    t_class *c = class_new("loader_test_doc", as_method(testdoc_new), as_method(testdoc_free), sizeof(t_testdoc),
                           nullptr, A_GIMME, 0);
    class_addmethod(c, as_method(testdoc_filename), "filename", A_CANT, 0);
    class_addmethod(c, as_method(testdoc_loadbang), "loadbang", A_CANT, 0);
    class_addmethod(c, as_method(testdoc_clean), "clean", A_CANT, 0);
    class_addmethod(c, as_method(testdoc_vis), "vis", A_CANT, 0);
    class_addmethod(c, as_method(testdoc_setnext), "setnextloadbang", A_CANT, 0);
    class_addmethod(c, as_method(testdoc_getnext), "getnextloadbang", A_CANT, 0);
    class_register(_common_symbols->s_box, c);
}

// The bytes of a fixture file in a new handle (caller frees).
t_handle fixture_handle(const char *name)
{
    std::ifstream in(kro_fixture_path(name), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    t_handle h = sysmem_newhandle(kro_int(bytes.size()));
    if (h && !bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

class DocumentTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        testdoc_class();
        g_doclog.clear();
    }

    void TearDown() override
    {
        filedialog_install(nullptr);
        while (!g_docs.empty())
            object_free(g_docs.back());
        LoaderTest::TearDown();
    }

    // The documents' log since the last call.
    static std::vector<std::string> doclog_taken()
    {
        std::vector<std::string> out;
        out.swap(g_doclog);
        return out;
    }

    std::string folder() const { return std::to_string(folder_); }
};

//==============================================================================
// Legacy documents held in memory.

TEST_F(DocumentTest, LegacyTextInMemoryIsBuiltAsOneLoadAndToldItsName)
{
    const char text[] = "#N loader_test_doc 300 $1;\n";
    t_handle h = sysmem_newhandle(kro_int(sizeof text - 1));
    std::memcpy(*h, text, sizeof text - 1);
    t_atom given[] = {sym("x")};
    t_atom args[10];
    kro_int n = 0;
    argpad(1, given, &n, args);  // the ten load arguments: $1 is the first given
    void *x = memload_type(h, 0, "mem.txt", kText, n, args);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(doclog_taken(),
              (std::vector<std::string>{"new 300 x", "loadbang", "clean", "filename mem.txt 0 1"}));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
    sysmem_freehandle(h);
}

TEST_F(DocumentTest, ALegacyBinaryStreamInMemoryIsEvaluatedInABracketOfItsOwn)
{
    t_handle h = fixture_handle("loader/memdoc.pat");
    t_atom given[] = {lng(7)};
    t_atom args[10];
    kro_int n = 0;
    argpad(1, given, &n, args);
    EXPECT_NE(memload_type(h, 0, "mem.pat", kKrob, n, args), nullptr);
    EXPECT_EQ(doclog_taken(),
              (std::vector<std::string>{"new 300 7", "loadbang", "clean", "filename mem.pat 0 1"}));

    // suspended load bangs do not hold back the in-memory loaders
    loadbang_suspend();
    EXPECT_NE(memload(h, 0, n, args), nullptr);
    loadbang_resume();
    EXPECT_EQ(doclog_taken(), (std::vector<std::string>{"new 300 7", "loadbang", "clean"}));

    // inside an outer load the bangs wait for its end
    int8_t outer = lowload_preload(0);
    EXPECT_NE(memload(h, 0, n, args), nullptr);
    EXPECT_EQ(doclog_taken(), std::vector<std::string>{"new 300 7"});
    lowload_postload(outer);
    EXPECT_EQ(doclog_taken(), (std::vector<std::string>{"loadbang", "clean"}));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
    sysmem_freehandle(h);
}

TEST_F(DocumentTest, AStackOverflowInTheLoadBangsUnwindsPastTheLoaderWhichStaysUsable)
{
    t_handle text = fixture_handle("loader/memdoc.txt");
    t_handle binary = fixture_handle("loader/memdoc.pat");
    t_atom args[10];
    kro_int n = 0;
    argpad(0, nullptr, &n, args);
    struct Road {
        const char *name;
        std::function<void *()> load;
    };
    const Road roads[] = {
        {"legacy text in memory", [&] { return memload_type(text, 0, "mem.txt", kText, n, args); }},
        {"legacy binary in memory", [&] { return memload(binary, 0, n, args); }},
        {"legacy text file", [&] { return fileload_type("memdoc.txt", folder_, kText); }},
        {"legacy binary file", [&] { return fileload_type("memdoc.pat", folder_, kKrob); }},
    };
    for (const Road &r : roads) {
        SCOPED_TRACE(r.name);
        bool completed = true;
        std::thread([&] {
            sysexception_set(SYSEXCEPTION_KIND_THREAD);
            g_jump_at_loadbang = true;
            completed = sysexception_guard(0, [&] { r.load(); });
            g_jump_at_loadbang = false;
        }).join();
        EXPECT_FALSE(completed);  // the recovery reached its point, past the loader's scopes
        std::vector<std::string> log = doclog_taken();
        EXPECT_EQ(log.back(), "loadbang");  // no "clean": the pass was abandoned
        EXPECT_EQ(g_loader_inlowload, 0);
        EXPECT_EQ(loader_recursedepth(), 0u);

        EXPECT_NE(r.load(), nullptr);  // the next load of the same road is whole again
        log = doclog_taken();
        auto bang = std::find(log.begin(), log.end(), "loadbang");
        ASSERT_NE(bang, log.end());
        EXPECT_EQ(bang + 1 != log.end() ? bang[1] : "", "clean");
    }
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
    sysmem_freehandle(text);
    sysmem_freehandle(binary);
}

TEST_F(DocumentTest, BinaryStreamsThatCannotBeReadWholeSayWhy)
{
    t_handle good = fixture_handle("loader/memdoc.pat");
    t_handle old = fixture_handle("loader/memdoc.pat");
    (*old)[3] = 1;  // the older binary form
    struct Case {
        t_handle h;
        kro_int size;
        bool made;                       // the atoms read before the fault still make the document
        std::vector<std::string> lines;  // console lines
    };
    const Case cases[] = {
        {good, 2, false, {"mem.pat: error reading file"}},     // shorter than its header
        {old, 0, false, {"mem.pat: can't read old format files"}},
        {good, 27, true, {"bad file byte 18"}},                  // cut inside a number
        {good, 1000, true, {}},                                  // a size past the handle reads the handle
    };
    t_atom args[10];
    crosshatch(args);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(memload_type(c.h, c.size, "mem.pat", kKrob, 10, args) != nullptr, c.made);
        EXPECT_EQ(kro_test::console_texts(), c.lines);
    }
    EXPECT_EQ(memload(good, 3, 10, args), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"memload: error reading file"});
    sysmem_freehandle(good);
    sysmem_freehandle(old);
}

TEST_F(DocumentTest, InMemoryDocumentsOfOtherTypesOrWithoutDataGiveNothing)
{
    t_handle h = fixture_handle("loader/memdoc.txt");
    EXPECT_EQ(memload_type(h, 0, "mem.kropat", kJson, 0, nullptr), nullptr);
    EXPECT_EQ(memload_type(nullptr, 0, "mem.txt", kText, 0, nullptr), nullptr);
    EXPECT_EQ(memload(nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(doclog_taken(), std::vector<std::string>{});
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
    sysmem_freehandle(h);
}

//==============================================================================
// The Open command.

struct DialogScript {
    const char *name = nullptr;                      // the file chosen; null: cancel
    int16_t path = 0;                                // its folder
    t_fourcc key = 0;                                // the key the dialog was run under
    std::vector<std::string> offered;                // which of kProbes it offered
    int calls = 0;                                   // dialogs run
};
DialogScript g_dialog;  // main thread

// Files whose offering the Open command's dialog is asked about.
const char *const kProbes[] = {"a.kropat", "a.pat", "a.txt", "a.qzf", "a.qzo", "a.xml"};

int scripted_open(const filedialog_request *r, filedialog_answer *a)
{
    g_dialog.calls++;
    g_dialog.key = r->key;
    for (const char *probe : kProbes)
        if (r->offers(r, (std::string("/tmp/") + probe).c_str(), false))
            g_dialog.offered.emplace_back(probe);
    if (!g_dialog.name)
        return -1;
    return path_tonativename(g_dialog.path, g_dialog.name, a->path);
}

TEST_F(DocumentTest, TheOpenCommandAsksForAPatcherOrCollectiveAndCancellingDoesNothing)
{
    menuload();  // no dialog installed: cancelled, as without a display
    EXPECT_EQ(g_file_dialogkey, KRO_FOURCC('m', 'o', 'p', 'n'));

    g_dialog = DialogScript{};
    const filedialog_backend backend = {scripted_open};
    filedialog_install(&backend);
    menuload();
    EXPECT_EQ(g_dialog.calls, 1);
    EXPECT_EQ(g_dialog.key, KRO_FOURCC('m', 'o', 'p', 'n'));
    EXPECT_EQ(g_dialog.offered, (std::vector<std::string>{"a.kropat", "a.pat", "a.txt", "a.qzf"}));
    EXPECT_EQ(doclog_taken(), std::vector<std::string>{});
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

TEST_F(DocumentTest, TheOpenCommandLoadsTheChosenFileAndShowsWhatCame)
{
    const filedialog_backend backend = {scripted_open};
    filedialog_install(&backend);
    struct Case {
        const char *file;
        t_fourcc type;
        std::vector<std::string> log;    // what the document got
        std::vector<std::string> lines;  // console lines
    };
    const Case cases[] = {
        {"memdoc.txt", kText, {"new 300 #1", "filename memdoc.txt " + folder() + " 0", "loadbang", "clean", "vis"}, {}},
        {"memdoc.pat", kKrob, {"new 300 #1", "filename memdoc.pat " + folder() + " 2", "loadbang", "clean", "vis"}, {}},
        {"nopatcher.kropat", kJson, {}, {"patcher file nopatcher.kropat missing patcher!"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        g_dialog = DialogScript{};
        g_dialog.name = c.file;
        g_dialog.path = folder_;
        menuload();
        EXPECT_EQ(doclog_taken(), c.log);
        EXPECT_EQ(kro_test::console_texts(), c.lines);
    }
}

}  // namespace
