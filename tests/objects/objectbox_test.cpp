// objectbox_test.cpp - the object box and the placeholders: text that makes
// nothing, text the box refuses, subpatchers kept or replaced on retyping,
// the place a retyped box keeps in the saved document, placeholder iolets on
// demand, and "juibogus" boxes that keep and save back the data of a missing
// class, nested dictionaries included.
// Kept with the objects: its boxes hold built-in classes ("+", "p", "metro"), which the objects room registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atomarray.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/inlet.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatchline.h"
#include "kro/iobox.h"
#include "kro/textfield.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/objectbox.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/textfield_internal.h"
#include "patcher/objectbox_internal.h"
#include "kernel/outlet_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "patcher/iobox_internal.h"
#include "obex/attrattr_internal.h"

using namespace kro_test;

namespace {

#define SYM(name) (_common_symbols->s_##name)

// One console line: its text and the object it is about.
struct Line {
    std::string text;
    t_object *about;
};

std::vector<Line> take_lines()
{
    std::vector<Line> lines;
    for (const t_console_line &l : consolequeue_takelines())
        lines.push_back({l.text, l.object});
    return lines;
}

bool posted(const std::vector<Line> &lines, const std::string &text, t_object *about)
{
    for (const Line &l : lines)
        if (l.text == text && l.about == about)
            return true;
    return false;
}

class ObjectBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The classes these tests use (the library's own start-up is left
        // to its test, which must be the first to run it).
        for (void (*init)(void) : {jpatcher_initclass, textfield_initclass, jnewobj_initclass, jinlet_initclass,
                                   joutlet_initclass, jpatchline_initclass, jbogus_initclass})
            init();
        patcher = static_cast<t_jpatcher *>(object_new_typed(SYM(nobox), SYM(jpatcher), 0, nullptr));
        ASSERT_NE(patcher, nullptr);
        take_lines();
    }
    void TearDown() override { object_free(patcher); }

    // A box dictionary for this patcher (caller frees).
    t_dictionary *box_dictionary(const char *kroclass)
    {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, SYM(kroclass), gensym(kroclass));
        dictionary_appendobject_flags(d, SYM(hash_P), reinterpret_cast<t_object *>(patcher),
                                      DICTIONARY_ENTRY_REFERENCE);
        return d;
    }
    // A new object box with that text, made by its constructor as a document does.
    t_jnewobj *make_newobj(const char *text, t_dictionary *extra = nullptr)
    {
        t_dictionary *d = box_dictionary("newobj");
        dictionary_appendstring(d, SYM(text), text);
        if (extra)
            dictionary_copyunique(d, extra);
        t_atom a = obj(reinterpret_cast<t_object *>(d));
        auto *x = static_cast<t_jnewobj *>(object_new_typed(SYM(box), SYM(newobj), 1, &a));
        object_free(d);
        return x;
    }
    // The box's record as the patcher would save it (caller frees).
    t_dictionary *saved(t_object *box) { return saved_record(box); }
    static t_dictionary *saved_record(void *box)
    {
        t_dictionary *d = dictionary_new();
        jbox_appendtodictionary(static_cast<t_jbox *>(box), d);
        return d;
    }
    static std::string text_of(t_jnewobj *x)
    {
        t_handle h = sysmem_newhandle(0);
        kro_int length = 0;
        atombuf_totext(x->j_box.text, h, &length);
        std::string s(*h, size_t(length));
        sysmem_freehandle(h);
        return s;
    }
    t_jpatcher *patcher = nullptr;  // owns every box made in a test
};

TEST_F(ObjectBox, TextThatMakesNothingPostsOnTheBoxHoldsAPlaceholderAndSavesTheTextUnchanged)
{
    t_jnewobj *x = make_newobj("nosuchobj 1 2");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(posted(take_lines(), "nosuchobj: No such object", reinterpret_cast<t_object *>(x)));
    EXPECT_EQ(x->j_box.bogus, 1);
    EXPECT_EQ(object_classname(x->j_box.object), SYM(jbogus));
    EXPECT_EQ(text_of(x), "nosuchobj 1 2");
    t_object *holder = nullptr;
    EXPECT_EQ(object_obex_lookup(x->j_box.object, SYM(hash_B), &holder), 0);
    EXPECT_EQ(holder, reinterpret_cast<t_object *>(x));
    char help[256];
    jbogus_helpname(x->j_box.object, help);
    EXPECT_STREQ(help, "nosuchobj");
    t_symbol *name = nullptr;
    jnewobj_postname(x, &name);
    EXPECT_EQ(name, gensym("nosuchobj"));

    t_dictionary *out = saved(reinterpret_cast<t_object *>(x));
    const char *text = nullptr;
    ASSERT_EQ(dictionary_getstring(out, SYM(text), &text), 0);
    EXPECT_STREQ(text, "nosuchobj 1 2");
    object_free(out);
}

TEST_F(ObjectBox, TextWithACommaIsRefusedAndLeavesAPlaceholder)
{
    t_jnewobj *x = make_newobj("1, 2");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(posted(take_lines(), "object box has comma or semicolon", reinterpret_cast<t_object *>(x)));
    EXPECT_EQ(x->j_box.bogus, 1);
    EXPECT_EQ(object_classname(x->j_box.object), SYM(jbogus));
}

TEST_F(ObjectBox, NoevalGivesABoxWithoutObjectOrPlaceholder)
{
    t_dictionary *extra = dictionary_new();
    dictionary_appendlong(extra, SYM(noeval), 1);
    t_jnewobj *x = make_newobj("nosuchobj", extra);
    object_free(extra);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->j_box.object, nullptr);
    EXPECT_EQ(x->j_box.bogus, 0);
    EXPECT_TRUE(take_lines().empty());
}

TEST_F(ObjectBox, AFreedBoxNoLongerStandsBehindTheBoxUnderConstruction)
{
    t_jnewobj *x = make_newobj("+ 1");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(SYM(hash_B)->s_thing, reinterpret_cast<t_object *>(x));
    object_free(x);
    EXPECT_EQ(SYM(hash_B)->s_thing, nullptr);
    t_atom a = lng(1);
    typedmess(SYM(hash_N)->s_thing, gensym("nosuchobj"), 1, &a);  // posts about no box, safely
    EXPECT_TRUE(posted(take_lines(), "nosuchobj: No such object", nullptr));
}

// An object box frees its object before the patcher hears that the box goes,
// and then frees its cords: their connections must be taken out while the
// object's inlets and outlets are still there.
TEST_F(ObjectBox, FreeingABoxWithCordsAtEitherEndFreesTheCordsAndLeavesTheOthersUnconnected)
{
    for (int freed = 0; freed < 3; freed++) {
        SCOPED_TRACE(freed);
        t_jnewobj *box[3] = {make_newobj("+ 1"), make_newobj("+ 1"), make_newobj("+ 1")};
        for (t_jnewobj *x : box)
            ASSERT_NE(x, nullptr);
        auto b = [&](int i) { return &box[i]->j_box; };
        for (int from = 0; from < 2; from++) {  // 0 -> 1 -> 2
            t_atom av[5] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(b(from))),
                            lng(0), obj(reinterpret_cast<t_object *>(b(from + 1))), lng(0)};
            ASSERT_NE(object_new_typed(SYM(nobox), SYM(jpatchline), 5, av), nullptr);
        }
        ASSERT_EQ(linklist_getsize(patcher->lines), 2);
        object_free(box[freed]);
        EXPECT_EQ(linklist_getsize(patcher->lines), freed == 1 ? 0 : 1);
        for (int i = 0; i < 2; i++) {
            if (i == freed)
                continue;
            bool cord_left = i + 1 != freed && i != freed;
            auto *o = static_cast<t_outlet *>(jbox_getoutlet(b(i), 0));
            EXPECT_EQ(outlet_get(o) != nullptr, cord_left) << "outlet of box " << i;
        }
        EXPECT_TRUE(take_lines().empty());
        for (int i = 0; i < 3; i++)
            if (i != freed)
                object_free(box[i]);
        EXPECT_EQ(linklist_getsize(patcher->lines), 0);
        EXPECT_TRUE(take_lines().empty());
    }
}

TEST_F(ObjectBox, ABuiltInClassBecomesTheBoxsObjectAndNamesItsBox)
{
    t_jnewobj *x = make_newobj("+ 1");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->j_box.object, nullptr);
    EXPECT_EQ(x->j_box.bogus, 0);
    EXPECT_EQ(jbox_numinlets(&x->j_box), 2);
    EXPECT_EQ(jbox_numoutlets(&x->j_box), 1);
    t_object *box = nullptr;
    EXPECT_EQ(object_obex_lookup(x->j_box.object, SYM(hash_B), &box), 0);
    EXPECT_EQ(box, reinterpret_cast<t_object *>(x));
}

// The text of a text field and every setting of it, one line each.
std::vector<std::string> field_state(t_object *field)
{
    std::vector<std::string> state{textfield_getptr(reinterpret_cast<t_textfield *>(field))};
    for (const char *name : {"textcolor", "textmargins", "emptytext", "editonclick", "selectallonedit", "noactivate",
                             "readonly", "wordwrap", "useellipsis", "autoscroll", "wantsreturn", "wantstab",
                             "autofixwidth", "isediting", "underline", "dontsave", "visible", "ready"}) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(field, gensym(name), &ac, &av);
        std::string line = name;
        for (const std::string &a : describe_all(ac, av))
            line += " " + a;
        state.push_back(line);
        if (av)
            sysmem_freeptr(av);
    }
    return state;
}

TEST_F(ObjectBox, ItsTextFieldIsMadeWhenFirstNeededAsTheBoxWouldHaveMadeItAtOnce)
{
    // A record that gives the field another text colour than the one it
    // starts with has the field made with the box; others put it off (also
    // one that gives the starting colour, as the class's default does).
    auto record = [](double red) {
        t_dictionary *d = dictionary_new();
        t_atom colour[4] = {flt(red), flt(0), flt(0), flt(1)};
        dictionary_appendatoms(d, gensym("textcolor"), 4, colour);
        return d;
    };
    t_dictionary *coloured = record(0.5), *starting = record(0);
    const struct {
        const char *need;
        void (*act)(t_jnewobj *x);
    } needs[] = {
        {"the attribute", [](t_jnewobj *x) { jbox_get_textfield(reinterpret_cast<t_object *>(x)); }},
        {"its size", [](t_jnewobj *x) {
             double size[2];
             object_attr_getdouble_array(x, gensym("patching_size"), 2, size);
         }},
        {"saving", [](t_jnewobj *x) { object_free(reinterpret_cast<t_object *>(ObjectBox::saved_record(x))); }},
        {"retyping", [](t_jnewobj *x) { jnewobj_retype(x, "p mixer"); }},
    };
    for (const auto &n : needs) {
        t_jnewobj *now = make_newobj("p", coloured);
        t_jnewobj *later = make_newobj("p");
        t_jnewobj *alike = make_newobj("p", starting);
        ASSERT_TRUE(now && later && alike);
        ASSERT_NE(now->j_box.textfield, nullptr) << n.need;
        EXPECT_EQ(later->j_box.textfield, nullptr) << n.need;
        EXPECT_EQ(alike->j_box.textfield, nullptr) << n.need;
        for (t_jnewobj *x : {now, later, alike})
            n.act(x);
        ASSERT_NE(later->j_box.textfield, nullptr) << n.need;
        ASSERT_NE(alike->j_box.textfield, nullptr) << n.need;
        // The same text and settings (but the colour), the same size.
        std::vector<std::string> expected = field_state(now->j_box.textfield);
        expected[1] = "textcolor float:0 float:0 float:0 float:1";
        EXPECT_EQ(field_state(later->j_box.textfield), expected) << n.need;
        EXPECT_EQ(field_state(alike->j_box.textfield), expected) << n.need;
        for (t_jnewobj *x : {later, alike}) {
            EXPECT_EQ(x->j_box.patching_rect.width, now->j_box.patching_rect.width) << n.need;
            EXPECT_EQ(x->j_box.patching_rect.height, now->j_box.patching_rect.height) << n.need;
        }
    }
    object_free(coloured);
    object_free(starting);
}

TEST_F(ObjectBox, AUserInterfaceClassTypedOutsideALoadGivesABoxOfThatClassInItsPlace)
{
    t_dictionary *extra = dictionary_new();
    dictionary_appendsym(extra, SYM(varname), gensym("here"));
    t_object *box = reinterpret_cast<t_object *>(make_newobj("inlet", extra));
    object_free(extra);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_classname(box), SYM(inlet));
    EXPECT_EQ(reinterpret_cast<t_jbox *>(box)->varname, gensym("here"));
    EXPECT_EQ(linklist_getsize(patcher->boxes), 1);  // the object box is gone
}

TEST_F(ObjectBox, APlaceholderGrowsTheInletsAndOutletsThatCordsAskFor)
{
    t_jnewobj *x = make_newobj("nosuchobj");
    ASSERT_NE(x, nullptr);
    take_lines();
    EXPECT_NE(jbogus_makeinlet(&x->j_box, 2), nullptr);
    EXPECT_NE(jbogus_makeoutlet(&x->j_box, 1), nullptr);
    EXPECT_EQ(inlet_count(x->j_box.object), 3);
    EXPECT_EQ(outlet_count(x->j_box.object), 2);
    t_jnewobj *real = make_newobj("+ 1");
    EXPECT_EQ(jbogus_makeinlet(&real->j_box, 5), nullptr);  // only placeholders grow
}

TEST_F(ObjectBox, APlaceholderGrowsNoFurtherThanItsSavedCountsOrTheDefaultBound)
{
    struct Case {
        kro_int saved_inlets;   // "numinlets" of the box dictionary; -1 none
        kro_int saved_outlets;  // "numoutlets"; -1 none
        kro_int inlets;         // inlets it may grow
        kro_int outlets;        // outlets it may grow
    };
    const Case cases[] = {
        {-1, -1, JBOGUS_PORTS_DEFAULT, JBOGUS_PORTS_DEFAULT},
        {3, 2, JBOGUS_PORTS_DEFAULT, JBOGUS_PORTS_DEFAULT},  // smaller counts do not lower the bound
        {2000, 1500, 2000, 1500},
        {1000000000, -5, JBOGUS_PORTS_MAX, JBOGUS_PORTS_DEFAULT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saved_inlets);
        t_dictionary *extra = dictionary_new();
        if (c.saved_inlets >= 0)
            dictionary_appendlong(extra, gensym("numinlets"), c.saved_inlets);
        dictionary_appendlong(extra, gensym("numoutlets"), c.saved_outlets);
        t_jnewobj *x = make_newobj("nosuchobj", extra);
        object_free(extra);
        ASSERT_NE(x, nullptr);
        t_jbox *b = &x->j_box;
        EXPECT_EQ(jbogus_hasport(b, c.inlets - 1, 0), 1);
        EXPECT_EQ(jbogus_hasport(b, c.inlets, 0), 0);
        EXPECT_EQ(jbogus_hasport(b, c.outlets - 1, 1), 1);
        EXPECT_EQ(jbogus_hasport(b, c.outlets, 1), 0);
        EXPECT_EQ(jbogus_makeinlet(b, c.inlets), nullptr);
        EXPECT_EQ(jbogus_makeoutlet(b, c.outlets), nullptr);
        EXPECT_EQ(inlet_count(x->j_box.object), 0);  // a refused index grows nothing
        EXPECT_NE(jbogus_makeoutlet(b, JBOGUS_PORTS_DEFAULT - 1), nullptr);
        EXPECT_EQ(outlet_count(x->j_box.object), JBOGUS_PORTS_DEFAULT);
    }
    take_lines();
}

TEST_F(ObjectBox, TypingPMakesASubpatcherThatRetypingKeepsAndAnotherClassReplaces)
{
    t_jnewobj *x = make_newobj("p");
    ASSERT_NE(x, nullptr);
    t_object *sub = x->j_box.object;
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(object_classname(sub), SYM(jpatcher));
    auto *inner = reinterpret_cast<t_jpatcher *>(sub);
    // contents of the subpatcher
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, SYM(kroclass), SYM(newobj));
    dictionary_appendobject_flags(d, SYM(hash_P), sub, DICTIONARY_ENTRY_REFERENCE);
    dictionary_appendstring(d, SYM(text), "+ 1");
    t_atom a = obj(reinterpret_cast<t_object *>(d));
    ASSERT_NE(object_new_typed(SYM(box), SYM(newobj), 1, &a), nullptr);
    object_free(d);
    ASSERT_EQ(linklist_getsize(inner->boxes), 1);

    EXPECT_EQ(jnewobj_retype(x, "p mixer"), 0);
    EXPECT_EQ(x->j_box.object, sub);
    EXPECT_EQ(text_of(x), "p mixer");
    EXPECT_EQ(linklist_getsize(inner->boxes), 1);

}

TEST_F(ObjectBox, RetypingWithAnotherClassReplacesTheBoxKeepingItsIdAndPlace)
{
    t_jnewobj *x = make_newobj("p");
    ASSERT_NE(x, nullptr);
    jbox_setrect(&x->j_box, SYM(patching_rect), 30, 40, 60, 22);
    t_symbol *id = x->j_box.id;
    EXPECT_EQ(jnewobj_retype(x, "+ 5"), 0);  // x is freed by the patcher's "replace"
    auto *replacement = reinterpret_cast<t_jnewobj *>(jpatcher_getboxfromid(patcher, id));
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(linklist_getsize(patcher->boxes), 1);
    ASSERT_NE(replacement->j_box.object, nullptr);
    EXPECT_NE(object_classname(replacement->j_box.object), SYM(jpatcher));
    EXPECT_EQ(text_of(replacement), "+ 5");
    EXPECT_EQ(replacement->j_box.patching_rect.x, 30);
    EXPECT_EQ(replacement->j_box.patching_rect.y, 40);
    EXPECT_EQ(SYM(hash_D)->s_thing, nullptr);
}

// The record the patcher's writer gives the box with that id (not owned; it
// lives in doc), or null.
t_dictionary *written_box(t_dictionary *doc, t_symbol *id)
{
    t_object *pd = nullptr;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getdictionary(doc, SYM(patcher), &pd) != 0 ||
        dictionary_getatoms(reinterpret_cast<t_dictionary *>(pd), SYM(boxes), &ac, &av) != 0)
        return nullptr;
    for (kro_int i = 0; i < ac; i++) {
        t_object *box = nullptr;
        t_symbol *boxid = nullptr;
        if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(atom_getobj(&av[i])), SYM(box), &box) == 0 &&
            dictionary_getsym(reinterpret_cast<t_dictionary *>(box), SYM(id), &boxid) == 0 && boxid == id)
            return reinterpret_cast<t_dictionary *>(box);
    }
    return nullptr;
}

// The first two numbers under key (the position of a rectangle), or -1, -1.
std::vector<double> position_in(t_dictionary *d, const char *key)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!d || dictionary_getatoms(d, gensym(key), &ac, &av) != 0 || ac < 2)
        return {-1, -1};
    return {atom_getfloat(&av[0]), atom_getfloat(&av[1])};
}

// Each row: the new text typed into the box and the class of the box that
// takes its place (every box class is a user-interface class).
struct RetypeCase {
    const char *text;
    const char *boxclass;
};

TEST_F(ObjectBox, ARetypedBoxKeepsItsPatchingAndPresentationPlaceInTheSavedDocument)
{
    const RetypeCase cases[] = {{"+ 5", "newobj"}, {"inlet", "inlet"}, {"outlet", "outlet"}};
    for (const RetypeCase &c : cases) {
        t_jnewobj *x = make_newobj("* 2");
        ASSERT_NE(x, nullptr);
        jbox_setrect(&x->j_box, SYM(patching_rect), 30, 40, 60, 22);
        jbox_setpresentation(&x->j_box, 1);
        jbox_setrect(&x->j_box, SYM(presentation_rect), 70, 80, 60, 22);
        t_symbol *id = x->j_box.id;
        EXPECT_EQ(jnewobj_retype(x, c.text), 0) << c.text;  // x is freed by the patcher's "replace"
        t_object *box = jpatcher_getboxfromid(patcher, id);
        ASSERT_NE(box, nullptr) << c.text;
        EXPECT_EQ(object_classname(box), gensym(c.boxclass)) << c.text;
        t_dictionary *doc = dictionary_new();
        jpatcher_appendtodictionary(patcher, doc);
        t_dictionary *record = written_box(doc, id);
        EXPECT_EQ(position_in(record, "patching_rect"), (std::vector<double>{30, 40})) << c.text;
        EXPECT_EQ(position_in(record, "presentation_rect"), (std::vector<double>{70, 80})) << c.text;
        object_free(doc);
        object_free(box);
    }
}

// A stand-in for the database query class of completion: one class serves as
// query, result and row; the result's rows are fixed names.
struct FakeQuery {
    t_object ob;       // object header
    t_symbol *name;    // a row's name; null for the query itself
};
std::string g_last_query;                 // text of the last "execparams"
std::vector<std::string> g_last_values;   // its bound values, described
std::vector<t_atom> g_rows;               // the rows every query answers

void *fakequery_new(void) { return object_alloc(class_findbyname(SYM(box), gensym("ezquery"))); }
void *fakequery_execparams(FakeQuery *x, const char *q, kro_word ac, const t_atom *av, t_object **result)
{
    g_last_query = q;
    g_last_values.clear();
    for (kro_word i = 0; i < ac; i++)
        g_last_values.push_back(kro_test::describe(av[i]));
    *result = &x->ob;
    return nullptr;
}
void *fakequery_getsize(FakeQuery *) { return reinterpret_cast<void *>(kro_word(g_rows.size())); }
void fakequery_getatoms(FakeQuery *, kro_int *n, t_atom **av)
{
    *n = kro_int(g_rows.size());
    *av = g_rows.data();
}
void fakequery_getindex(FakeQuery *x, kro_word, t_atom *out) { atom_setsym(out, x->name); }

void make_fakequery_class()
{
    if (class_findbyname(SYM(box), gensym("ezquery")))
        return;
    t_class *c = class_new("ezquery", kro_native::as_method(fakequery_new), nullptr, sizeof(FakeQuery), nullptr, 0);
    class_addmethod(c, kro_native::as_method(fakequery_execparams), "execparams", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(fakequery_getsize), "getsize", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(fakequery_getatoms), "getatoms", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(fakequery_getindex), "getindex", A_CANT, 0);
    class_register(SYM(box), c);
    for (const char *name : {"metro", "message", "mtof"}) {
        auto *row = static_cast<FakeQuery *>(fakequery_new());
        row->name = gensym(name);
        g_rows.push_back(obj(&row->ob));
    }
}

TEST_F(ObjectBox, CompletionKeepsTheRowsThatBeginWithTheTypedTextWhichItBindsAsAnEscapedPattern)
{
    make_fakequery_class();
    t_jnewobj *x = make_newobj("");
    ASSERT_NE(x, nullptr);
    kro_int count = -1;
    t_symbol **names = nullptr;
    jnewobj_autocompletion_query(x, "me", &count, &names);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(names[0], gensym("metro"));
    EXPECT_EQ(names[1], gensym("message"));
    sysmem_freeptr(names);
    EXPECT_NE(g_last_query.find("WHERE name LIKE ? ESCAPE '\\'"), std::string::npos);
    EXPECT_EQ(g_last_values, std::vector<std::string>{"sym:me%"});

    // The typed text never becomes query text: quotes stay in the value,
    // and the pattern's wildcards and escape character are escaped.
    jnewobj_autocompletion_query(x, "5%_\\' OR '1'='1", &count, &names);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(g_last_query.find('5'), std::string::npos);
    EXPECT_EQ(g_last_values, std::vector<std::string>{"sym:5\\%\\_\\\\' OR '1'='1%"});
}

// A "juibogus" box read from the dictionary of a missing class.
class Placeholder : public ObjectBox {
protected:
    t_juibogus *make_juibogus(t_dictionary *d)
    {
        t_atom a = obj(reinterpret_cast<t_object *>(d));
        return static_cast<t_juibogus *>(object_new_typed(SYM(box), SYM(juibogus), 1, &a));
    }
    t_dictionary *missing_class_dictionary()
    {
        t_dictionary *d = box_dictionary("juibogus");
        dictionary_appendsym(d, SYM(realclass), gensym("nosuchui"));
        dictionary_appendlong(d, gensym("alpha"), 12);
        t_atom list[2] = {lng(1), lng(2)};
        dictionary_appendatoms(d, gensym("beta"), 2, list);
        t_atom arg = lng(7);
        dictionary_appendatoms(d, SYM(arguments), 1, &arg);
        return d;
    }
};

TEST_F(Placeholder, KeepsUnknownKeysAndSavesThemBackUnderTheMissingClass)
{
    t_dictionary *d = missing_class_dictionary();
    t_juibogus *x = make_juibogus(d);
    object_free(d);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->realclass, gensym("nosuchui"));
    EXPECT_EQ(object_attr_getlong(x, gensym("alpha")), 12);
    EXPECT_EQ(object_attr_get(x, SYM(arguments)), nullptr);
    EXPECT_EQ(object_attr_get(x, SYM(hash_P)), nullptr);
    EXPECT_EQ(object_attr_attr_getlong(x, gensym("alpha"), SYM(bogus)), 1);

    t_dictionary *b = saved(reinterpret_cast<t_object *>(x));
    t_symbol *cls = nullptr;
    EXPECT_EQ(dictionary_getsym(b, SYM(kroclass), &cls), 0);
    EXPECT_EQ(cls, gensym("nosuchui"));
    kro_int alpha = 0;
    EXPECT_EQ(dictionary_getlong(b, gensym("alpha"), &alpha), 0);
    EXPECT_EQ(alpha, 12);
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(b, gensym("beta"), &ac, &av), 0);
    EXPECT_EQ(describe_all(ac, av), (std::vector<std::string>{describe(lng(1)), describe(lng(2))}));
    EXPECT_EQ(dictionary_hasentry(b, SYM(arguments)), 0);
    EXPECT_EQ(dictionary_hasentry(b, SYM(hash_P)), 0);
    object_free(b);
}

TEST_F(Placeholder, ADictionaryValueIsTheBoxsOwnCopyAndOutlivesTheDictionaryItCameFrom)
{
    t_dictionary *d = missing_class_dictionary();
    t_dictionary *nested = dictionary_new();
    dictionary_appendlong(nested, gensym("k"), 3);
    dictionary_appenddictionary(d, gensym("nested"), reinterpret_cast<t_object *>(nested));
    t_juibogus *x = make_juibogus(d);
    object_free(d);  // frees nested with it
    ASSERT_NE(x, nullptr);

    t_object *kept = object_attr_getobj(x, gensym("nested"));
    ASSERT_NE(kept, nullptr);
    kro_int k = 0;
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(kept), gensym("k"), &k), 0);
    EXPECT_EQ(k, 3);

    t_dictionary *out = saved(reinterpret_cast<t_object *>(x));
    t_object *back = nullptr;
    ASSERT_EQ(dictionary_getdictionary(out, gensym("nested"), &back), 0);
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary *>(back), gensym("k"), &k), 0);
    EXPECT_EQ(k, 3);
    object_free(out);  // the saved record and the box each free only what they own
}

}  // namespace
