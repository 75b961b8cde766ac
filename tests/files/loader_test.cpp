// loader_test.cpp - the document loader: the console lines of documents that
// cannot be loaded, the load entries written into a document's patcher
// dictionary, the ten load arguments, the recursion check and object names
// that nothing resolves. Documents come from tests/fixtures/loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/loader.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/dictionary.h"
#include "kro/fileformat.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"

using kro_test::describe;
using kro_test::lng;
using kro_test::sym;

namespace {

constexpr t_fourcc kJson = KRO_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc kText = KRO_FOURCC('T', 'E', 'X', 'T');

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
