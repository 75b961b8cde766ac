// boxquickref_test.cpp - the quick-reference menu of a box's inlet, shown by
// a test runner: its lines and headings, frozen values, items the inlet does
// not take, and the actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atom.h"
#include "editor/boxquickref.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "support/kernel_env.h"
#include "patcher/jpatcher_internal.h"
#include "obex/attrattr_internal.h"

namespace {

// A runner installed in place of the user's choice copies the menu's items into g_shown and
// answers g_choose, so a test calls jbox_quickref_show and then reads what was listed. SetUp
// registers the probe box class, installs the runner and builds a patcher holding one probe box;
// TearDown takes the runner out and frees the patcher. The class outlives the single test, while
// the patcher, the list and the answer are renewed for each one.
struct t_qrprobe {
    // Kept first, so that a pointer to the probe is also a pointer to its box, which the casts in
    // probe_new rely on.
    t_jbox j_box;
    kro_int pair[2];  // attribute "pair", two values
    kro_int count;    // count of "pair"'s values
};

t_class *s_probe = nullptr;

void *probe_new(t_symbol *, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_qrprobe *>(object_alloc(s_probe));
    kro_int err = jbox_new(&x->j_box, 0, ac, av);
    x->j_box.object = reinterpret_cast<t_object *>(x);
    // The attribute finds its number of values through this field's offset, so it has to agree
    // with the size of pair.
    x->count = 2;
    if (err == 0)
        jbox_ready(&x->j_box);
    return x;
}
void probe_free(t_qrprobe *x) { jbox_free(&x->j_box); }
void probe_clear(t_qrprobe *) {}
void probe_set(t_qrprobe *, t_symbol *, kro_int, t_atom *) {}

void register_probe()
{
    // SetUp comes here before each test, but the class is made and registered once in the process.
    if (s_probe)
        return;
    t_class *c = class_new("qrprobe", kro_native::as_method(probe_new), kro_native::as_method(probe_free),
                           kro_int(sizeof(t_qrprobe)), nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, kro_native::as_method(probe_clear), "clear", 0);
    class_addmethod(c, kro_native::as_method(probe_set), "set", A_GIMME, 0);
    class_addattr(c, attr_offset_array_new("pair", gensym("long"), 2, 0, nullptr, nullptr,
                                           kro_int(offsetof(t_qrprobe, count)), kro_int(offsetof(t_qrprobe, pair))));
    // The method object can be looked up only once "set" has been added above. "clear" gets no
    // such attribute and so stays enabled on both inlets, while "set" is enabled on inlet 0 and
    // disabled on inlet 1.
    object_addattr_parse(class_getmethod_object(c, gensym("set")), "inlet", gensym("long"), 0, "1");
    class_register(_common_symbols->s_box, c);
    s_probe = c;
}

std::vector<QuickrefItem> g_shown;
kro_int g_choose = 0;
kro_int runner(const std::vector<QuickrefItem> &items)
{
    // A copy, so the tests can read the items after the menu call has returned.
    g_shown = items;
    return g_choose;
}

class QuickrefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        jpatcher_api_init();
        register_probe();
        quickref_set_runner(runner);
        t_dictionary *d = dictionary_sprintf("@defrect 0. 0. 400. 400.");
        t_atom a;
        atom_setobj(&a, d);
        patcher = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &a));
        // The dictionary only carries the patcher's starting attributes and is freed here, once
        // the patcher is made.
        object_free(d);
        box = newobject_sprintf(patcher, "@kroclass qrprobe @patching_rect 50. 100. 40. 20.");
        g_shown.clear();
        g_choose = 0;
    }
    void TearDown() override
    {
        quickref_set_runner(nullptr);
        object_free(patcher);
    }

    // Finds the first item whose text begins with prefix, or null. The pointer goes into g_shown,
    // so the next menu shown or a clear makes it invalid. Lines under a heading begin with four
    // spaces, which belong in the prefix.
    const QuickrefItem *item(const std::string &prefix)
    {
        for (const QuickrefItem &i : g_shown)
            if (i.text.compare(0, prefix.size(), prefix) == 0)
                return &i;
        return nullptr;
    }

    t_object *patcher = nullptr;
    t_object *box = nullptr;
};

TEST_F(QuickrefTest, AnOwnBoxListsItsLinesUnderPlainHeadingsThenTheActionsOfItsDescription)
{
    ASSERT_NE(box, nullptr);
    jbox_quickref_show(box, nullptr, 0, 0);
    ASSERT_FALSE(g_shown.empty());
    EXPECT_NE(item("Attributes:"), nullptr);
    EXPECT_NE(item("Messages:"), nullptr);
    EXPECT_EQ(item("Box Attributes:"), nullptr);
    EXPECT_EQ(g_shown.back().text, "Send Message...");
    EXPECT_NE(item("Open \"qrprobe\" Help File"), nullptr);
    const QuickrefItem *clear = item("    clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->enabled);
}

TEST_F(QuickrefTest, AMessageForTheLeftInletOnlyIsDisabledOnInletOne)
{
    struct {
        kro_int inlet;
        bool enabled;
    } cases[] = {{0, true}, {1, false}};
    for (const auto &c : cases) {
        jbox_quickref_show(box, nullptr, 0, c.inlet);
        const QuickrefItem *set = item("    set");
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->enabled, c.enabled) << c.inlet;
        EXPECT_TRUE(item("    clear")->enabled);
    }
}

TEST_F(QuickrefTest, AFrozenValueFollowsItsLine)
{
    t_atom v[2];
    atom_setlong(&v[0], 3);
    atom_setlong(&v[1], 4);
    object_attr_setvalueof(box, gensym("pair"), 2, v);
    object_attr_freeze(box, gensym("pair"), 1);
    // The menu is shown after the freeze, so the line for pair carries both values, 3 and 4, as "
    // {3 4}".
    jbox_quickref_show(box, nullptr, 0, 0);
    const QuickrefItem *pair = item("    pair");
    ASSERT_NE(pair, nullptr);
    EXPECT_TRUE(pair->frozen);
    EXPECT_NE(pair->text.find(" {3 4}"), std::string::npos) << pair->text;
}

TEST_F(QuickrefTest, AnObjectBoxWithAltShowsItsBoxLinesRenamed)
{
    t_object *plus = newobject_sprintf(patcher, "@kroclass newobj @text \"+ 1\"");
    ASSERT_NE(plus, nullptr);
    jbox_quickref_show(plus, nullptr, 3, 0);
    EXPECT_NE(item("Box Attributes:"), nullptr);
    EXPECT_NE(item("Messages:"), nullptr);
    // Emptied so that a heading left by the first menu cannot be found after the second call.
    g_shown.clear();
    jbox_quickref_show(plus, nullptr, 0, 0);
    EXPECT_EQ(item("Box Attributes:"), nullptr);
}

TEST_F(QuickrefTest, NothingChosenChangesNothing)
{
    kro_int before = 0;
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        before++;
    g_choose = 0;
    jbox_quickref_show(box, nullptr, 0, 0);
    kro_int after = 0;
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        after++;
    EXPECT_EQ(after, before);
}

}  // namespace
