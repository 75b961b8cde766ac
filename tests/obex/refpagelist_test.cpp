// refpagelist_test.cpp - which messages of a class are documented, in what
// order they are shown, and the page name of an object name.
#include "kro/refpagelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/fileformat.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/refpage.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "kernel/fileformat_internal.h"

namespace refpagelist_test {
namespace {

using namespace kro_test;

namespace {

// Builds one class with a varied message table and checks which messages are listed as documented,
// in what order, and how object names turn into page names. An instance answers "nsiginlets" and
// "helpname" from its fields, so a test changes the outcome by writing a field before it asks for
// the list. The class is made once and shared by the tests, so an attribute set on one of its
// method objects stays until it is set back. Two tests use entries of their own instead, where
// position or starting order matters.
struct Lister {
    t_object ob;
    kro_int siginlets;       // what "nsiginlets" answers
    const char *helpname;    // what "helpname" writes
};

void nothing(Lister *) {}
kro_int nsiginlets(Lister *x) { return x->siginlets; }
void helpname(Lister *x, char *out) { std::strcpy(out, x->helpname); }

t_class *lister_class()
{
    // The class is built at the first call, which SetUp makes after starting the kernel; later
    // calls get the same class.
    static t_class *c = [] {
        t_class *k = class_new("rpl_lister", nullptr, nullptr, sizeof(Lister), nullptr, 0);
        auto m = kro_native::as_method(nothing);
        // These share one function and one argument type, so only the selector can decide.
        // "assist", "preset" and "importattrs" are never expected in a list; "help" and "signal"
        // depend on the flags and the instance.
        for (const char *name : {"set", "help", "assist", "preset", "signal", "importattrs", "shown_elsewhere"})
            class_addmethod(k, m, name, A_GIMME, 0);
        class_addmethod(k, m, "int", A_LONG, 0);
        class_addmethod(k, m, "bang", 0);
        class_addmethod(k, m, "mousedown", A_CANT, 0);
        class_addmethod(k, m, "internal", A_CANT, 0);
        class_addmethod(k, kro_native::as_method(nsiginlets), "nsiginlets", A_CANT, 0);
        class_addmethod(k, kro_native::as_method(helpname), "helpname", A_CANT, 0);
        // The attribute goes on the method object and holds two help names, separated by a space.
        object_addattr_parse(class_getmethod_object(k, gensym("shown_elsewhere")), "undocumentedfor",
                             gensym("atom"), 0, "other_help lister_help");
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class RefpageListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        // The result is dropped; the call takes out lines posted earlier, so that a test can
        // expect an empty console.
        console_texts();
        x = static_cast<Lister *>(object_alloc(lister_class()));
        // This name is in no "undocumentedfor" list, so "shown_elsewhere" is listed unless a test
        // changes it.
        x->helpname = "lister";
    }
    void TearDown() override { object_free(x); }

    // The checks in here are EXPECT because ASSERT cannot be used in a function that returns a
    // value. A list left null counts as no messages.
    std::vector<std::string> listed(kro_int flags, bool sorted = true)
    {
        t_class *c = lister_class();
        t_linklist *list = nullptr;
        EXPECT_EQ(object_refpage_messlist(c, &x->ob, c->c_messlist, c->c_messcount, &list, flags), 0);
        std::vector<std::string> out;
        if (!list)
            return out;
        if (sorted)
            linklist_sort(list, object_refpage_messlist_sort);
        for (kro_int i = 0; i < linklist_getsize(list); i++)
            out.push_back(static_cast<t_messlist *>(linklist_getindex(list, i))->m_sym->s_name);
        linklist_chuck(list);
        return out;
    }

    Lister *x = nullptr;
};

TEST_F(RefpageListTest, ABoxListsItsDocumentedMessagesSorted)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(listed(REFPAGE_BOX), (V{"bang", "int", "set", "shown_elsewhere"}));
    // "signal" is documented only for an instance that reports signal inlets.
    x->siginlets = 2;
    EXPECT_EQ(listed(REFPAGE_BOX), (V{"bang", "int", "set", "shown_elsewhere", "signal"}));
    // Without the box flag "help" is documented too.
    x->siginlets = 0;
    EXPECT_EQ(listed(0), (V{"bang", "int", "help", "set", "shown_elsewhere"}));
}

TEST_F(RefpageListTest, CodeOnlyInputHandlersNeedTheirFlagAndADocumentedMethod)
{
    auto has = [](const std::vector<std::string> &v, const char *s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    // "mousedown" was added with A_CANT, which keeps it out unless code-only messages are asked
    // for.
    EXPECT_FALSE(has(listed(REFPAGE_BOX), "mousedown"));
    EXPECT_TRUE(has(listed(REFPAGE_BOX | REFPAGE_CODEONLY), "mousedown"));
    // Other code-only messages need "documentable".
    EXPECT_FALSE(has(listed(REFPAGE_BOX | REFPAGE_CODEONLY), "internal"));
    t_class *c = lister_class();
    t_object *internal = class_getmethod_object(c, gensym("internal"));
    // This changes the method object of the shared class, so it is set back to 0 below; otherwise
    // "internal" would turn up in later listings.
    object_addattr_parse(internal, "documentable", _common_symbols->s_long, 0, "1");
    EXPECT_TRUE(has(listed(REFPAGE_BOX | REFPAGE_CODEONLY), "internal"));
    object_addattr_parse(internal, "documentable", _common_symbols->s_long, 0, "0");
    t_object *mousedown = class_getmethod_object(c, gensym("mousedown"));
    // "undocumented" wins over the code-only flag that let the same message in above.
    object_addattr_parse(mousedown, "undocumented", _common_symbols->s_long, 0, "1");
    EXPECT_FALSE(has(listed(REFPAGE_BOX | REFPAGE_CODEONLY), "mousedown"));
    object_addattr_parse(mousedown, "undocumented", _common_symbols->s_long, 0, "0");
}

TEST_F(RefpageListTest, UndocumentedForDropsTheMessageForThatHelpNameOnly)
{
    t_object *mo = class_getmethod_object(lister_class(), gensym("shown_elsewhere"));
    // "lister_help" is the second name in the attribute, so the whole list is searched and not
    // just its head.
    x->helpname = "lister_help";
    EXPECT_EQ(object_refpage_method_is_undocumented(&x->ob, mo), 1);
    x->helpname = "third_help";
    EXPECT_EQ(object_refpage_method_is_undocumented(&x->ob, mo), 0);
    // An empty help name matches no entry, so the message stays documented.
    x->helpname = "";
    EXPECT_EQ(object_refpage_method_is_undocumented(&x->ob, mo), 0);
}

TEST_F(RefpageListTest, TheFirstOfTwoEntriesWithOneSelectorStays)
{
    auto m = kro_native::as_method(nothing);
    auto m2 = kro_native::as_method(nsiginlets);
    // Entries 0 and 3 stay zeroed and add nothing to the list, though the count of 4 covers them.
    t_messlist head[4] = {};
    head[1].m_sym = gensym("foo");
    head[1].m_fun = m;
    head[2].m_sym = gensym("foo");
    head[2].m_fun = m2;
    t_linklist *list = nullptr;
    ASSERT_EQ(object_refpage_messlist(nullptr, &x->ob, head, 4, &list, REFPAGE_BOX), 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(linklist_getsize(list), 1);
    // The two entries differ only in their function, which tells that the earlier one was kept.
    EXPECT_EQ(static_cast<t_messlist *>(linklist_getindex(list, 0))->m_fun, m);
    linklist_chuck(list);
    // Bad arguments answer -1 and make no list.
    t_linklist *none = nullptr;
    // In turn: no message table, a count of zero, and nowhere to put the list.
    EXPECT_EQ(object_refpage_messlist(nullptr, &x->ob, nullptr, 4, &none, 0), -1);
    EXPECT_EQ(object_refpage_messlist(nullptr, &x->ob, head, 0, &none, 0), -1);
    EXPECT_EQ(object_refpage_messlist(nullptr, &x->ob, head, 4, nullptr, 0), -1);
    EXPECT_EQ(none, nullptr);
}

TEST_F(RefpageListTest, SortingPutsTheBasicSelectorsFirstThenTheRestByName)
{
    std::vector<t_messlist> entries;
    for (const char *s : {"anything", "zeta", "float", "alpha", "bang", "list", "int"}) {
        t_messlist e = {};
        e.m_sym = gensym(s);
        entries.push_back(e);
    }
    t_linklist *list = linklist_new();
    linklist_flags(list, 2);
    // Addresses are taken in a second loop, once the vector has its final size; growing it could
    // move the entries and leave the list with stale pointers.
    for (auto &e : entries)
        linklist_append(list, &e);
    linklist_sort(list, object_refpage_messlist_sort);
    std::vector<std::string> order;
    for (kro_int i = 0; i < linklist_getsize(list); i++)
        order.push_back(static_cast<t_messlist *>(linklist_getindex(list, i))->m_sym->s_name);
    // "int" before "float" is not alphabetical: the basic selectors have a fixed rank, and the
    // alphabet orders only what follows "anything".
    EXPECT_EQ(order, (std::vector<std::string>{"bang", "int", "float", "list", "anything", "alpha", "zeta"}));
    // The entries live in the vector, so only the list itself may be released here.
    linklist_chuck(list);
}

TEST_F(RefpageListTest, ClassInformationIsNeverFoundAndNothingIsPosted)
{
    EXPECT_EQ(object_refpage_get_class_info(lister_class()), nullptr);
    // The class is registered under this very name, and the answer is still null.
    EXPECT_EQ(object_refpage_get_class_info_fromclassname(gensym("rpl_lister")), nullptr);
    EXPECT_EQ(object_refpage_get_fallback_dictionary_item(&x->ob, gensym("methods"), gensym("bang")), nullptr);
    EXPECT_TRUE(console_texts().empty());
}

TEST_F(RefpageListTest, AHelpNameTooLongForItsTextCountsAsNone)
{
    // With 300 characters the help name is passed over and the object name comes back unchanged;
    // 255 characters still come through whole.
    std::string longname(300, 'h');
    nametab_add(gensym("rpl_longhelp"), gensym("rpl_longhelp"), gensym(longname.c_str()));
    EXPECT_EQ(object_refpage_objname2objname(gensym("rpl_longhelp")), gensym("rpl_longhelp"));
    std::string fits(255, 'f');
    nametab_add(gensym("rpl_fits"), gensym("rpl_fits"), gensym(fits.c_str()));
    EXPECT_EQ(object_refpage_objname2objname(gensym("rpl_fits")), gensym(fits.c_str()));
}

}  // namespace

}  // namespace
}  // namespace refpagelist_test
