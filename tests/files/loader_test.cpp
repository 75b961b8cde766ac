// loader_test.cpp - the document loader: the console lines of documents that
// cannot be loaded, the load entries written into a document's patcher
// dictionary, the ten load arguments, the recursion check, object names
// that nothing resolves, legacy documents held in memory and the Open
// command. Documents come from tests/fixtures/loader.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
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
#include "files/workgate.h"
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
#include "loader_fixture.h"
#include "files/loader_internal.h"

using kro_native::as_method;
using kro_test::describe;
using kro_test::lng;
using kro_test::sym;

namespace {

using kro_test::kJson;
using kro_test::kText;
using kro_test::kKrob;
using kro_test::loader::DialogScript;
using kro_test::loader::DocumentTest;
using kro_test::loader::fixture_handle;
using kro_test::loader::g_dialog;
using kro_test::loader::LoaderTest;
using kro_test::loader::scripted_open;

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
        // legacy text whose first word is not a patcher's opens as text, and says why
        {"notpatcher.txt",
         kText,
         {"notpatcher.txt: not read as a patcher (its first word is not kro, #N, new or table): opened as text"}},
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
    auto allowed = [](const std::string &file) { return bool(WorkGateFolder("seq", file.c_str(), 0)); };
    EXPECT_TRUE(allowed(outside));  // the user asks

    ASSERT_EQ(lowload_preload(docpath), 0);
    struct Case {
        std::string file;
        bool allowed;
        std::string shown;  // the file the refusal names: the one that would really be written
    };
    std::vector<Case> cases = {
        {doc.file("new.mid"), true, ""},
        {outside, false, outside},
    };
#ifndef _WIN32
    cases.push_back({"Nowhere:/tmp/x.mid", false, "Nowhere:/tmp/x.mid"});  // a volume Linux lacks: named as given
    std::ofstream(elsewhere.file("theirs.txt")) << "x";
    ASSERT_EQ(symlink(elsewhere.file("theirs.txt").c_str(), doc.file("link.txt").c_str()), 0);
    cases.push_back({doc.file("link.txt"), false, elsewhere.file("theirs.txt")});  // a link out of the folder
#endif
    for (const Case &c : cases)
        EXPECT_EQ(allowed(c.file), c.allowed) << c.file;
    lowload_postload(0);
    std::vector<std::string> lines;
    for (const Case &c : cases)
        if (!c.allowed)
            lines.push_back(workgate_refusal("seq", c.shown, "written", "loading", ""));
    EXPECT_EQ(kro_test::console_texts(), lines);

    EXPECT_TRUE(allowed(outside));  // the load is over
}

#ifndef _WIN32
// A document or abstraction that is a FIFO (which nobody writes to) or a
// link to a device is refused at once with a line: nothing waits on it.
TEST_F(LoaderTest, ADocumentThatIsAFifoOrADeviceIsRefusedAtOnce)
{
    kro_test::TempDir dir;
    char leaf[KRO_PATH_MAX] = "";
    int16_t path = 0;
    ASSERT_EQ(path_frompathname(dir.path.c_str(), &path, leaf), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo.kropat").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.kropat").c_str()), 0);
    for (const char *name : {"fifo.kropat", "zero.kropat"}) {
        EXPECT_EQ(lowload_type(name, path, kJson, 0, nullptr, 0), nullptr) << name;
        const std::vector<std::string> lines = kro_test::console_texts();
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_EQ(lines[0], dir.file(name) + ": not a regular file");
    }
}
#endif

//==============================================================================
// Object names.

TEST_F(LoaderTest, NewloadOfANameNothingResolvesSaysNoSuchObjectOnce)
{
    t_atom args[] = {lng(1), lng(2)};
    EXPECT_EQ(newload(gensym("loader_test_nothing_of_this_name"), 2, args), nullptr);
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{"loader_test_nothing_of_this_name: No such object"});
}

//==============================================================================
// Legacy documents held in memory (those the object creator builds:
// tests/objects/loader_objects_test.cpp).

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

}  // namespace
