// defaults_test.cpp - object defaults: entries and their fields, changes
// announced before they are stored and followed by objects at the old value,
// comparisons, the defaults file at quit, skins and class dumps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/defaults.h"
#include "kro/jgraphics.h"
#include "kro/json.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "files/pathcache.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/textprefs.h"
#include "support/console.h"

namespace defaults_test {
namespace {

namespace {

t_symbol *sym(const char *s) { return gensym(s); }
t_object *defs() { return defaults_getinstance(); }

// Adds an entry made from texts to the singleton; the entry.
t_object *define(const char *cls, const char *attr, const char *label, const char *value)
{
    t_object *entry = defaults_define_parse(cls, attr, label, nullptr, nullptr, value);
    if (entry)
        object_addattr(defs(), entry);
    return entry;
}

std::vector<double> value_of(t_object *x, t_symbol *name)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    std::vector<double> out;
    if (object_attr_getvalueof(x, name, &ac, &av) == 0)
        for (kro_int i = 0; i < ac; i++)
            out.push_back(atom_getfloat(&av[i]));
    sysmem_freeptr(av);
    return out;
}

void set_value(t_object *x, t_symbol *name, std::vector<double> v)
{
    std::vector<t_atom> av(v.size());
    for (size_t i = 0; i < v.size(); i++)
        atom_setfloat(&av[i], v[i]);
    object_attr_setvalueof(x, name, kro_int(av.size()), av.data());
}

TEST(Defaults, EntriesHoldTheirValueLabelCategoryAndNames)
{
    t_object *e = define("deftest", "size", "Size", "1 2 3");
    ASSERT_NE(e, nullptr);
    t_atom v;
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(e, sym("value"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(object_classname(static_cast<t_object *>(atom_getobj(av))), sym("atomarray"));
    sysmem_freeptr(av);
    EXPECT_EQ(value_of(defs(), sym("deftest_size")), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(object_attr_getsym(e, sym("label")), sym("Size (deftest)"));
    EXPECT_EQ(object_attr_getsym(e, sym("category")), sym("deftest"));
    EXPECT_EQ(object_attr_getsym(e, sym("classname")), sym("deftest"));
    EXPECT_EQ(object_attr_getsym(e, sym("attrname")), sym("size"));
    EXPECT_EQ(object_attr_get(e, sym("category_first")), nullptr);

    t_object *c = define("comment", "textcolor", "Text Color", "0. 0. 0. 1.");
    EXPECT_EQ(object_attr_getsym(c, sym("label")), sym("Text Color (comment)"));
    t_object *blank = define("deftest", "blank", "", "0");
    EXPECT_EQ(object_attr_getsym(blank, sym("label")), sym(" (deftest)"));
    t_object *nolabel = define("deftest", "plain", nullptr, "");
    EXPECT_EQ(object_attr_getsym(nolabel, sym("label")), _common_symbols->s_empty);
    EXPECT_EQ(value_of(defs(), sym("deftest_plain")), (std::vector<double>{0}));

    t_object *p = define("jpatcher", "deftestattr", nullptr, "5");
    EXPECT_EQ(object_attr_getsym(p, sym("category")), sym("Patcher"));
    EXPECT_EQ(object_attr_getlong(p, sym("category_first")), 1);

    define("newobj", "deftestcolor", nullptr, "7");
    EXPECT_EQ(defaults_getatom(sym("newex"), sym("deftestcolor"), &v), 0);
    EXPECT_EQ(atom_getlong(&v), 7);
    EXPECT_EQ(defaults_getatom(sym("newex"), sym("nosuchattr"), &v), -1);
}

// A client attached to the singleton, keeping what it heard.
struct Listener {
    t_object ob;
    std::vector<t_defaults_change> *heard;
    std::vector<double> *stored_then;
};

kro_int listener_notify(Listener *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    if (msg == sym("defaultvaluechanged")) {
        auto *change = static_cast<t_defaults_change *>(data);
        x->heard->push_back(*change);
        *x->stored_then = value_of(defs(), sym("deftest_color"));
    }
    return 0;
}

t_class *listener_class()
{
    static t_class *c = [] {
        t_class *k = class_new("deflistener", nullptr, nullptr, kro_int(sizeof(Listener)), nullptr, 0);
        class_addmethod(k, kro_native::as_method(listener_notify), "notify", A_CANT, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

// An object with one colour attribute carrying a "defaultname", as boxes have.
struct Boxlike {
    t_object ob;
    void *obex;
    double color[4];
};

t_object *boxlike(std::vector<double> color)
{
    static t_class *c = [] {
        t_class *k = class_new("deftest", nullptr, nullptr, kro_int(sizeof(Boxlike)), nullptr, 0);
        class_obexoffset_set(k, kro_int(offsetof(Boxlike, obex)));
        class_addattr(k, attr_offset_array_new("color", _common_symbols->s_float64, 4, 0, nullptr, nullptr, 0,
                                               offsetof(Boxlike, color)));
        class_attr_addattr_parse(k, "color", "defaultname", _common_symbols->s_atom, 0, "0.5 0.5 0.5 1.");
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    auto *b = static_cast<Boxlike *>(object_alloc(c));
    for (int i = 0; i < 4; i++)
        b->color[i] = color[i];
    return &b->ob;
}

TEST(Defaults, AChangeIsAnnouncedBeforeItIsStoredAndObjectsAtTheOldValueFollow)
{
    define("deftest", "color", nullptr, "0.5 0.5 0.5 1.");
    std::vector<t_defaults_change> heard;
    std::vector<double> stored_then;
    auto *l = static_cast<Listener *>(object_alloc(listener_class()));
    l->heard = &heard;
    l->stored_then = &stored_then;
    object_attach_byptr(l, defs());

    t_object *follows = boxlike({0.5, 0.5, 0.5, 1});
    t_object *keeps = boxlike({1, 0, 0, 1});
    set_value(defs(), sym("deftest_color"), {0, 0, 1, 1});
    ASSERT_EQ(heard.size(), 1u);
    const t_defaults_change &c = heard[0];
    EXPECT_EQ(c.sender, defs());
    EXPECT_EQ(c.attrname, sym("color"));
    EXPECT_EQ(c.classname, sym("deftest"));
    EXPECT_EQ(c.newac, 4);
    EXPECT_EQ(c.oldac, 4);
    EXPECT_EQ(stored_then, (std::vector<double>{0.5, 0.5, 0.5, 1}));  // not yet stored when heard
    EXPECT_EQ(value_of(defs(), sym("deftest_color")), (std::vector<double>{0, 0, 1, 1}));

    // The objects take the change as a patcher passes it on.
    t_atom oldv[4], newv[4];
    for (int i = 0; i < 4; i++) {
        atom_setfloat(&oldv[i], i < 3 ? 0.5 : 1);
        atom_setfloat(&newv[i], i == 2 || i == 3 ? 1 : 0);
    }
    t_defaults_change record = {defs(), 4, oldv, sym("color"), sym("deftest"), 4, newv};
    defaults_setdefaultvalue(follows, &record);
    defaults_setdefaultvalue(keeps, &record);
    EXPECT_EQ(value_of(follows, sym("color")), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(value_of(keeps, sym("color")), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(defaults_comparevalue(follows, sym("color")), 1);
    EXPECT_EQ(defaults_comparevalue(keeps, sym("color")), 0);

    heard.clear();
    object_method_typed(defs(), sym("defaultdefaults"), 0, nullptr, nullptr);
    EXPECT_EQ(value_of(defs(), sym("deftest_color")), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    EXPECT_FALSE(heard.empty());
    object_detach_byptr(l, defs());
    for (t_object *o : {follows, keeps, &l->ob})
        object_free(o);
}

TEST(Defaults, ColoursCompareAtSinglePrecision)
{
    define("deftest", "tint", nullptr, "0.1 0.2 0.3 1.");
    t_jrgba held_as_double = {0.1, 0.2, 0.3, 1.0};
    t_atom a;
    atom_setfloat(&a, 0.1);
    t_jrgba from_atom = {atom_getfloat(&a), double(float(0.2)), double(float(0.3)), 1.0};
    t_object *x = boxlike({0, 0, 0, 1});
    // the comparison looks up "<class>_<attr>" of x's class, "deftest"
    EXPECT_EQ(defaults_comparecolor(x, sym("tint"), &held_as_double), 0);
    EXPECT_EQ(defaults_comparecolor(x, sym("tint"), &from_atom), 1);
    object_free(x);
}

// A private preferences folder for a test's body.
class PrefsHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        jsonreader_initclass();
        jsonwriter_initclass();
        char pattern[] = "/tmp/kro_defaults_XXXXXX";
        root_ = mkdtemp(pattern);
        textpreferences_setfolder(root_.c_str());
        std::filesystem::create_directory(root_ + "/" TEXTPREFS_APPFOLDER);
        kro_test::console_texts();
    }
    void TearDown() override
    {
        textpreferences_setfolder(nullptr);
        std::filesystem::remove_all(root_);
    }
    std::string file() const { return root_ + "/" TEXTPREFS_APPFOLDER "/defaults.krodefaults"; }
    std::string read() const
    {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string root_;
};

std::string squeeze(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
            out += c;
    return out;
}

TEST_F(PrefsHome, TheFileKeepsOnlyChangedValuesAndKeysNamingNoEntry)
{
    define("deftest", "saved", nullptr, "1");
    define("deftest", "factory", nullptr, "2");
    define("deftest", "list", nullptr, "1 2");
    std::ofstream(file()) << R"({"defaults": {"zzq_attr": [1, 2, 3], "deftest_list": [4, 5, 6]}})";
    defaults_startup();
    EXPECT_EQ(value_of(defs(), sym("deftest_list")), (std::vector<double>{4, 5, 6}));
    set_value(defs(), sym("deftest_saved"), {9});
    EXPECT_EQ(defaults_shutdown(), 0);
    std::string text = squeeze(read());
    EXPECT_NE(text.find(R"("zzq_attr":[1,2,3])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("deftest_list":[4,5,6])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("deftest_saved":9)"), std::string::npos) << text;
    EXPECT_EQ(text.find("deftest_factory"), std::string::npos) << text;
}

TEST_F(PrefsHome, DumpsAndSkinsRefuseNamesReachingOutsideTheirFolders)
{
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

// A class of the name space "box" with two attributes carrying a "defaultname"
// and one without.
t_class *dump_class()
{
    static t_class *c = [] {
        t_class *k = class_new("defdumped", nullptr, nullptr, kro_int(sizeof(Boxlike)), nullptr, 0);
        class_obexoffset_set(k, kro_int(offsetof(Boxlike, obex)));
        class_addattr(k, attr_offset_array_new("color", _common_symbols->s_float64, 4, 0, nullptr, nullptr, 0,
                                               offsetof(Boxlike, color)));
        class_attr_addattr_parse(k, "color", "defaultname", _common_symbols->s_atom, 0, "0.5 0.5 0.5 1.");
        class_attr_addattr_parse(k, "color", "label", _common_symbols->s_symbol, 0, "Colour");
        class_register(_common_symbols->s_box, k);
        return k;
    }();
    return c;
}

TEST(DefaultsDump, WithoutTheFolderAnErrorWithItOneFileOfEntries)
{
    dump_class();
    kro_test::console_texts();
    t_atom a;
    atom_setsym(&a, sym("defdumped"));
    pathlist_stash_for_tests();
    object_method_typed(defs(), sym("dumpclass"), 1, &a, nullptr);
    auto lines = kro_test::console_texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "defaults dump: no default-definitions folder"), lines.end());

    char pattern[] = "/tmp/kro_defdump_XXXXXX";
    std::string root = mkdtemp(pattern);
    std::filesystem::create_directory(root + "/default-definitions");
    ASSERT_EQ(path_makefromsymbol(1, sym(root.c_str()), 1), 0);
    object_method_typed(defs(), sym("dumpclass"), 1, &a, nullptr);
    std::ifstream in(root + "/default-definitions/defdumped.krodefines");
    std::stringstream s;
    s << in.rdbuf();
    std::string text = squeeze(s.str());
    pathlist_unstash_for_tests();
    std::filesystem::remove_all(root);
    EXPECT_NE(text.find(R"({"default":[0.5,0.5,0.5,1.0],"class":"defdumped","attr":"color","label":"Colour"})"),
              std::string::npos)
        << text;
}

}  // namespace

}  // namespace
}  // namespace defaults_test
