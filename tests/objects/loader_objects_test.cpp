// loader_objects_test.cpp - the document loader making what the object
// creator makes: built-in objects under registered names, legacy documents
// held in memory or opened through the Open command, and load bangs that
// jump back past the loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/filedialog.h"
#include "files/loader.h"
#include "kernel/pathhooks.h"
#include "kernel/sysexception_internal.h"
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/fileformat.h"
#include "kro/loadbang.h"
#include "kro/objnew.h"
#include "kro/onecopy.h"
#include "kro/symbol.h"
#include "kro/sysexception.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/console.h"
#include "../files/filetypes.h"
#include "../files/loader_fixture.h"
#include "kernel/fileformat_internal.h"
#include "files/loader_internal.h"
#include "files/external_internal.h"

namespace loader_objects_test {
namespace {

using kro_test::kJson;
using kro_test::kKrob;
using kro_test::kText;
using kro_test::lng;
using kro_test::sym;
using kro_test::loader::fixture_handle;
using kro_test::loader::g_dialog;
using kro_test::loader::g_jump_at_loadbang;
using kro_test::loader::scripted_open;
using kro_test::loader::DialogScript;

class LoaderObjectsTest : public kro_test::loader::LoaderTest {};
class DocumentObjectsTest : public kro_test::loader::DocumentTest {};

TEST_F(LoaderObjectsTest, ANameRegisteredForABuiltInCreatorsNameMakesThatBuiltInObject)
{
    ASSERT_EQ(nametab_add(gensym("loader_test_alias"), gensym("int"), nullptr), 0);
    t_atom args[] = {lng(7)};
    auto *x = static_cast<t_object *>(newload(gensym("loader_test_alias"), 1, args));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), gensym("int"));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
    freeobject(x);
}

TEST_F(DocumentObjectsTest, LegacyTextInMemoryIsBuiltAsOneLoadAndToldItsName)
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

TEST_F(DocumentObjectsTest, ALegacyBinaryStreamInMemoryIsEvaluatedInABracketOfItsOwn)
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

TEST_F(DocumentObjectsTest, AStackOverflowInTheLoadBangsUnwindsPastTheLoaderWhichStaysUsable)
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

TEST_F(DocumentObjectsTest, BinaryStreamsThatCannotBeReadWholeSayWhy)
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

// A class search that answers for one name with a document of the fixtures'
// folder under another file name (so that only that search finds it), and
// counts the searches.
struct HandedSearch {
    static inline int16_t folder = 0;
    static inline int searches = 0;
    static inline t_fourcc type = 0;
    static int16_t search(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *, int16_t)
    {
        searches++;
        if (std::strcmp(name, "loader_test_handed") != 0)
            return 1;
        std::strcpy(name, "memdoc.txt");
        *outvol = folder;
        *outtype = type;
        return 0;
    }
};

TEST_F(DocumentObjectsTest, AnAbstractionTheClassSearchFoundIsOpenedWithoutASecondSearch)
{
    const t_pathhooks saved = kro_pathhooks;
    kro_pathhooks.locatefile_extended = &HandedSearch::search;
    HandedSearch::folder = folder_;
    HandedSearch::searches = 0;
    HandedSearch::type = kText;
    t_atom args[] = {sym("x")};
    void *x = newload(gensym("loader_test_handed"), 1, args);
    EXPECT_NE(x, nullptr);
    EXPECT_EQ(HandedSearch::searches, 1);
    EXPECT_EQ(doclog_taken(), (std::vector<std::string>{"new 300 x", "filename memdoc.txt " + folder() + " 0",
                                                         "loadbang", "clean"}));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});

    // A find that is an external is not handed on: the file step searches
    // for itself (and here finds nothing).
    HandedSearch::type = KRO_FOURCC('i', 'L', 'a', 'X');
    kro_pathhooks.external_load = [](const char *, int16_t, t_symbol *) -> int16_t { return 1; };
    EXPECT_EQ(newload(gensym("loader_test_handed"), 1, args), nullptr);
    EXPECT_EQ(doclog_taken(), std::vector<std::string>{});
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"loader_test_handed: No such object"});
    kro_pathhooks = saved;
}

TEST_F(DocumentObjectsTest, TheOpenCommandLoadsTheChosenFileAndShowsWhatCame)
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
        {"memdoc.txt", kText, {"new 300 #1", "filename memdoc.txt " + folder() + " 0", "loadbang", "clean", "vis loading"}, {}},
        {"memdoc.pat", kKrob, {"new 300 #1", "filename memdoc.pat " + folder() + " 2", "loadbang", "clean", "vis loading"}, {}},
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

// Whoever opens a document, its window is shown as the work of its load
// (its "active" objects hear of the activation as of its load bangs): at
// start-up, dropped, chosen in the Open command or the extras menu, or asked
// for by name.
TEST_F(DocumentObjectsTest, AnOpenedDocumentIsShownAsTheWorkOfItsLoad)
{
    const filedialog_backend backend = {scripted_open};
    filedialog_install(&backend);
    const struct {
        const char *how;
        std::function<void()> open;
        const char *shown;
    } cases[] = {
        {"at start-up", [&] { startupfile("memdoc.txt", folder_, kText); }, "front loading"},
        {"dropped", [&] { dropload("memdoc.txt", folder_); }, "front loading"},
        {"chosen in the Open command",
         [&] {
             g_dialog = DialogScript{};
             g_dialog.name = "memdoc.txt";
             g_dialog.path = folder_;
             menuload();
         },
         "vis loading"},
        {"by name, as an external asks", [&] { stringload("memdoc.txt"); }, "vis loading"},
        {"from the extras menu", [&] { onecopy_fileload("memdoc.txt", folder_); }, "vis loading"},
    };
    for (const auto &c : cases) {
        c.open();
        const std::vector<std::string> log = doclog_taken();
        ASSERT_FALSE(log.empty()) << c.how;
        EXPECT_EQ(log.back(), c.shown) << c.how;
        EXPECT_EQ(loader_automatic_work(), nullptr) << c.how;  // and the load's work ended
    }
}

}  // namespace
}  // namespace loader_objects_test
