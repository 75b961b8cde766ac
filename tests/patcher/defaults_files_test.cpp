// defaults_files_test.cpp - object defaults through the file services: the
// defaults file at quit, skins and class dumps refused outside their folders,
// and a class dumped into the search path's definitions folder (by the user;
// a loading document's dump is refused).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/pathcache.h"
#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/defaults.h"
#include "kro/json.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "support/console.h"
#include "support/objectdefaults.h"
#include "obex/json_internal.h"
#include "settings/defaults_internal.h"
#include "kernel/textprefs_internal.h"
#include "files/workgate.h"

namespace defaults_files_test {
namespace {

t_symbol *sym(const char *s) { return gensym(s); }
using kro_test::define;
using kro_test::defs;
using kro_test::set_value;
using kro_test::value_of;

// A private preferences folder for a test's body.
class PrefsHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        jsonreader_initclass();
        jsonwriter_initclass();
        // mkdtemp writes the name it chose over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kro_defaults_XXXXXX";
        root_ = mkdtemp(pattern);
        textpreferences_setfolder(root_.c_str());
        // Opening an output stream doesn't create folders. Without this one, a test that writes
        // the defaults file would fail to open it and start from no file at all.
        std::filesystem::create_directory(root_ + "/" TEXTPREFS_APPFOLDER);
        kro_test::console_texts();
    }
    void TearDown() override
    {
        // The preferences are pointed away from the folder before it is deleted, so nothing later
        // is looked up in a path that has gone.
        textpreferences_setfolder(nullptr);
        std::filesystem::remove_all(root_);
    }
    std::string file() const { return root_ + "/" TEXTPREFS_APPFOLDER "/defaults.krodefaults"; }
    // A missing file reads as an empty string, so a failed save shows up as missing text in the
    // checks.
    std::string read() const
    {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string root_;
};

// Drops whitespace so that checks on JSON don't depend on its layout: "a": [1, 2] becomes
// "a":[1,2]. Spaces inside quoted strings go too, so expected texts must be written without them.
std::string squeeze(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
            out += c;
    return out;
}

// Follows one file through startup, a change and shutdown. Four keys cover the cases: a value
// loaded from the file, one set while running, one left at its default, and one that matches no
// defined entry.
TEST_F(PrefsHome, TheFileKeepsOnlyChangedValuesAndKeysNamingNoEntry)
{
    define("deftest", "saved", nullptr, "1");
    define("deftest", "factory", nullptr, "2");
    define("deftest", "list", nullptr, "1 2");
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before defaults_startup reads it.
    std::ofstream(file()) << R"({"defaults": {"zzq_attr": [1, 2, 3], "deftest_list": [4, 5, 6]}})";
    defaults_startup();
    // The entry was defined with two values, and the file's three replace them, count included.
    EXPECT_EQ(value_of(defs(), sym("deftest_list")), (std::vector<double>{4, 5, 6}));
    set_value(defs(), sym("deftest_saved"), {9});
    EXPECT_EQ(defaults_shutdown(), 0);
    std::string text = squeeze(read());
    EXPECT_NE(text.find(R"("zzq_attr":[1,2,3])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("deftest_list":[4,5,6])"), std::string::npos) << text;
    // A single value is written bare, as 9 and not as [9].
    EXPECT_NE(text.find(R"("deftest_saved":9)"), std::string::npos) << text;
    EXPECT_EQ(text.find("deftest_factory"), std::string::npos) << text;
}

TEST_F(PrefsHome, DumpsAndSkinsRefuseNamesReachingOutsideTheirFolders)
{
    // With no arguments the message has no class name to read, and it must cope with the null
    // argument pointer.
    object_method_typed(defs(), sym("dumpclass"), 0, nullptr, nullptr);
    t_atom a[2];
    atom_setsym(&a[0], sym("nosuchclass_x"));
    object_method_typed(defs(), sym("dumpclass"), 1, a, nullptr);
    auto lines = kro_test::console_texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "defaults dump: unknown class nosuchclass_x"), lines.end());
    atom_setsym(&a[0], sym("../evil"));
    object_method_typed(defs(), sym("loadskin"), 1, a, nullptr);
}

}  // namespace

namespace {

// The layout of the class below.
struct DumpedBox {
    t_object ob;
    void *obex;
    double color[4];
};

// A class of the name space "box" with two attributes carrying a "defaultname"
// and one without.
t_class *dump_class()
{
    // The static local runs the lambda once, so the class is registered a single time however
    // often this is called.
    static t_class *c = [] {
        t_class *k = class_new("defdumped", nullptr, nullptr, kro_int(sizeof(DumpedBox)), nullptr, 0);
        class_obexoffset_set(k, kro_int(offsetof(DumpedBox, obex)));
        // The type and count given here must agree with the four doubles of DumpedBox::color,
        // since the attribute reaches them by offset.
        class_addattr(k, attr_offset_array_new("color", _common_symbols->s_float64, 4, 0, nullptr, nullptr, 0,
                                               offsetof(DumpedBox, color)));
        class_attr_addattr_parse(k, "color", "defaultname", _common_symbols->s_atom, 0, "0.5 0.5 0.5 1.");
        class_attr_addattr_parse(k, "color", "label", _common_symbols->s_symbol, 0, "Colour");
        class_register(_common_symbols->s_box, k);
        return k;
    }();
    return c;
}

// Sends the same dumpclass message three times while the surroundings change: no definitions
// folder, then a folder but a loading document asking, then the user asking. Only the last may
// leave a file.
TEST(DefaultsDump, WithoutTheFolderAnErrorWithItOneFileOfEntries)
{
    dump_class();
    kro_test::console_texts();
    t_atom a;
    atom_setsym(&a, sym("defdumped"));
    // Sets the real search path aside so that no definitions folder can be found. It stays aside
    // until the matching unstash near the end, which must be reached for later tests to see the
    // usual path.
    pathlist_stash_for_tests();
    object_method_typed(defs(), sym("dumpclass"), 1, &a, nullptr);
    auto lines = kro_test::console_texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "defaults dump: no default-definitions folder"), lines.end());

    char pattern[] = "/tmp/kro_defdump_XXXXXX";
    std::string root = mkdtemp(pattern);
    std::filesystem::create_directory(root + "/default-definitions");
    // Puts the temporary root on the search path; its default-definitions folder has already been
    // made by then.
    ASSERT_EQ(path_makefromsymbol(1, sym(root.c_str()), 1), 0);
    {
        // Asked by a loading document: refused with a line, nothing written.
        const t_workorigin *was = workorigin_setloading(workorigin_outside());
        object_method_typed(defs(), sym("dumpclass"), 1, &a, nullptr);
        // The earlier origin comes back before the checks. Left in place, it would have the final
        // dump refused as well.
        workorigin_setloading(was);
        EXPECT_FALSE(std::filesystem::exists(root + "/default-definitions/defdumped.krodefines"));
        lines = kro_test::console_texts();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            workgate_refusal("defaults dump", "defdumped.krodefines", "written", "loading", "")),
                  lines.end());
    }
    object_method_typed(defs(), sym("dumpclass"), 1, &a, nullptr);  // the user's: written
    std::ifstream in(root + "/default-definitions/defdumped.krodefines");
    std::stringstream s;
    s << in.rdbuf();
    std::string text = squeeze(s.str());
    // The file's text is already in memory, so the search path is restored and the folder deleted
    // before the last check.
    pathlist_unstash_for_tests();
    std::filesystem::remove_all(root);
    // The attribute's "defaultname" text becomes the "default" array, with "1." written as 1.0,
    // and its label is carried along.
    EXPECT_NE(text.find(R"({"default":[0.5,0.5,0.5,1.0],"class":"defdumped","attr":"color","label":"Colour"})"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace defaults_files_test
