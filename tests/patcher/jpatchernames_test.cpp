// jpatchernames_test.cpp - finding boxes by name: unique names and their
// limits, name paths through subpatchers, global patcher names, instances of
// a "poly~" and attributes of a box's object, monikers that find a box
// re-made with its id, boxes by class, and the log of new boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/dictionary.h"
#include "kro/hashtab.h"
#include "kro/jpatcherscript.h"
#include "kro/objmethod.h"
#include "kro/sysmem.h"
#include "edit_fixture.h"
#include "jpatcherdoc_fixture.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "patcher/jpatcherscript_internal.h"

using namespace kro_test;
using kro_native::as_method;

namespace {

//==============================================================================
// A "poly~" stand-in: holds instance patchers and answers "subpatcher" with
// them, and "parentpatcher" with the patcher of its box.

struct t_polytest {
    // Kept first, so that a pointer to the header is also a pointer to the t_polytest.
    t_object p_ob;               // header
    t_jpatcher *instances[4];    // owned
    t_jpatcher *parent;          // not owned
};

// Null until make_classes has run; it also serves as the guard for both classes.
t_class *s_poly_class = nullptr;

// The index counts from 0, while name paths count from 1: "voice.3" ends up at instances[2]. An
// index outside 0 to 3 gives null, meaning there is no such instance.
void *poly_subpatcher(t_polytest *x, kro_word index, void *)
{
    return index >= 0 && index < 4 ? x->instances[index] : nullptr;
}

// Lets a path leave an instance: "parent" goes from the instance to its owner, and from there to
// this patcher.
void *poly_parentpatcher(t_polytest *x) { return x->parent; }

// Frees the instances with the object, so they must not also be put in the fixture's extra list.
void poly_free(t_polytest *x)
{
    for (t_jpatcher *p : x->instances)
        object_free(p);
}

// An object whose class has the attribute "rate".
struct t_lfotest {
    t_object l_ob;  // header
    kro_int rate;   // the attribute
};

t_class *s_lfo_class = nullptr;

void make_classes()
{
    if (s_poly_class)
        return;
    // There is no constructor, so the tests make these objects with object_alloc and fill in the
    // fields themselves.
    s_poly_class = class_new("poly~", nullptr, as_method(poly_free), sizeof(t_polytest), nullptr, 0);
    class_addmethod(s_poly_class, as_method(poly_subpatcher), "subpatcher", A_CANT, 0);
    class_addmethod(s_poly_class, as_method(poly_parentpatcher), "parentpatcher", A_CANT, 0);
    class_register(S("nobox"), s_poly_class);
    s_lfo_class = class_new("lfotest", nullptr, nullptr, sizeof(t_lfotest), nullptr, 0);
    // The attribute reads and writes the field at this offset directly, with no getter or setter.
    // Its name is what the path "lfo::rate" has to match.
    class_addattr(s_lfo_class, attr_offset_new("rate", S("long"), 0, nullptr, nullptr, offsetof(t_lfotest, rate)));
    class_register(S("nobox"), s_lfo_class);
}

// The caller owns the patcher and must free it, put it in extra, or hand it to something that
// frees it.
t_jpatcher *new_patcher() { return static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr)); }

class Names : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        make_classes();
    }
    // Order matters here. The boxes in held must still exist, so they are handled before the
    // patchers in extra and before the base class takes down its own. Pointing a box back at
    // itself first keeps it from referring to the freed object when it is freed later.
    void TearDown() override
    {
        for (auto &[b, o] : held) {  // the boxes get their own object back first
            b->object = &b->b_ob;
            object_free(o);
        }
        for (t_jpatcher *p : extra)
            object_free(p);
        EditTest::TearDown();
    }
    // A box named name in p whose object is o (freed at the end).
    t_jbox *holding(t_jpatcher *p, const char *name, t_object *o)
    {
        // The new box gets its patcher as its single creation argument.
        t_atom a = obj(reinterpret_cast<t_object *>(p));
        auto *b = reinterpret_cast<t_jbox *>(object_new_typed(S("box"), S("jboxtest"), 1, &a));
        jbox_set_varname(&b->b_ob, S(name));
        b->object = o;
        // From here the fixture frees o, so a patcher passed as o must not be added to extra as
        // well, or it would be freed twice.
        held.emplace_back(b, o);
        return b;
    }
    // Like holding, but the box keeps itself as its object and goes when its patcher is freed.
    t_jbox *named(t_jpatcher *p, const char *name)
    {
        t_atom a = obj(reinterpret_cast<t_object *>(p));
        auto *b = reinterpret_cast<t_jbox *>(object_new_typed(S("box"), S("jboxtest"), 1, &a));
        jbox_set_varname(&b->b_ob, S(name));
        return b;
    }
    std::vector<std::pair<t_jbox *, t_object *>> held;  // boxes given another object
    std::vector<t_jpatcher *> extra;                     // patchers freed at the end
};

TEST_F(Names, UniqueNamesCountUpInBracketsAndStayBounded)
{
    named(patcher, "osc");
    named(patcher, "osc[1]");
    // "osc" and "osc[1]" are taken, so 2 is the first free number.
    EXPECT_EQ(jpatcher_uniqueboxname(patcher, S("osc")), S("osc[2]"));
    // A suffix already in the name is not counted up; a new one is appended to the whole name.
    EXPECT_EQ(jpatcher_uniqueboxname(patcher, S("osc[1]")), S("osc[1][1]"));
    EXPECT_EQ(jpatcher_uniqueboxname(patcher, S("free")), S("free"));
    std::string huge(600, 'n');
    named(patcher, huge.c_str());
    EXPECT_EQ(jpatcher_uniqueboxname(patcher, S(huge.c_str())), nullptr);  // no room for "[1]"
    kro_int n = 0;
    t_symbol **names = nullptr;
    jpatcher_getboxnames(patcher, &n, &names);
    // "osc", "osc[1]" and the long name: asking for a unique name does not give it to a box.
    EXPECT_EQ(n, 3);
    // The array belongs to the caller; the symbols in it do not.
    sysmem_freeptr(names);
}

TEST_F(Names, PathsReachIntoSubpatchersGlobalNamesInstancesAndAttributes)
{
    t_jpatcher *synth = new_patcher();
    t_jbox *filter = named(synth, "filter");
    // The box's object is the subpatcher itself, which is how "synth::" leads into it.
    holding(patcher, "synth", &synth->p_ob);

    t_jpatcher *mix = new_patcher();
    extra.push_back(mix);
    jpatcher_setglobalpatchername(mix, S("mix"));
    t_jbox *gain = named(mix, "gain");

    auto *poly = static_cast<t_polytest *>(object_alloc(s_poly_class));
    poly->parent = patcher;
    t_jbox *amp = nullptr;
    for (int i = 0; i < 4; i++) {
        poly->instances[i] = new_patcher();
        t_jbox *b = named(poly->instances[i], "amp");
        // The third instance holds the box that "voice.3::amp" must find; the other three hold
        // boxes of the same name, so a wrong index would show.
        if (i == 2)
            amp = b;
    }
    // Needed for the "parent" path below, which goes from this instance to its owner and asks that
    // for "parentpatcher".
    poly->instances[0]->owner = &poly->p_ob;
    holding(patcher, "voice", &poly->p_ob);
    // Both names look like an instance of "voice", but instances count from 1 and "x" is no
    // number, so they must be found as plain box names.
    t_jbox *plain0 = named(patcher, "voice.0"), *plainx = named(patcher, "voice.x");

    auto *lfo = static_cast<t_lfotest *>(object_alloc(s_lfo_class));
    t_jbox *lfobox = holding(patcher, "lfo", &lfo->l_ob);
    // This name contains the separator. Since "lfo" has no attribute "whole", the full text must
    // still find the box.
    t_jbox *whole = named(patcher, "lfo::whole");

    struct Case {
        const char *path;
        t_jbox *box;
        const char *attr;
    } cases[] = {
        {"synth::filter", filter, nullptr},   {"synth:filter", filter, nullptr},
        {"::mix::gain", gain, nullptr},       {"::mix", nullptr, nullptr},
        {"voice.3::amp", amp, nullptr},       {"voice.0", plain0, nullptr},
        {"voice.x", plainx, nullptr},         {"lfo::rate", lfobox, "rate"},
        {"lfo::nosuch", nullptr, nullptr},    {"lfo::whole", whole, nullptr},
        {"synth::nobody", nullptr, nullptr},  {"nobody::filter", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Starts as a symbol that no case expects, so the check also shows that the call writes
        // null when the path names no attribute.
        t_symbol *attr = S("unset");
        EXPECT_EQ(jpatcher_resolvebox(patcher, S(c.path), &attr), c.box) << c.path;
        EXPECT_EQ(attr, c.attr ? S(c.attr) : nullptr) << c.path;
    }
    t_jpatcher *where = nullptr;
    EXPECT_EQ(jpatcher_resolvebox_ex(patcher, S("voice.3::amp"), nullptr, &where), amp);
    // The last argument receives the patcher that holds the found box, here the instance and not
    // the patcher the search began in.
    EXPECT_EQ(where, poly->instances[2]);
    EXPECT_EQ(jpatcher_resolvepatcher(patcher, S("voice.2")), poly->instances[1]);
    EXPECT_EQ(jpatcher_resolvepatcher(patcher, S("synth")), synth);
    // Gives the object inside the box, whereas jpatcher_resolvebox gives the box for the same
    // path.
    EXPECT_EQ(jpatcher_resolveobj(patcher, S("lfo::rate"), nullptr), &lfo->l_ob);
    // "parent" climbs to the patcher of the "poly~" that owns an instance.
    EXPECT_EQ(jpatcher_resolvebox(poly->instances[0], S("parent::synth::filter"), nullptr), filter);

    // Paths beyond the limits find nothing.
    std::string many;
    for (int i = 0; i < 256; i++)
        many += "synth::";
    many += "filter";
    EXPECT_EQ(jpatcher_resolvebox(patcher, S(many.c_str()), nullptr), nullptr);
    std::string wide = "synth::" + std::string(512, 'f');
    EXPECT_EQ(jpatcher_resolvebox(patcher, S(wide.c_str()), nullptr), nullptr);
    jpatcher_setglobalpatchername(mix, S(""));
}

// A global name is borne by one patcher at a time. The second to ask for "mix" gets "mix[1]", and
// it keeps that when the first gives the name up.
TEST_F(Names, ASecondGlobalNameGetsASuffixAndTheFirstCanBeFreed)
{
    t_jpatcher *first = new_patcher(), *second = new_patcher(), *third = new_patcher();
    extra = {first, second, third};
    jpatcher_setglobalpatchername(first, S("mix"));
    jpatcher_setglobalpatchername(second, S("mix"));
    EXPECT_EQ(second->globalpatchername, S("mix[1]"));
    jpatcher_setglobalpatchername(first, S(""));
    jpatcher_setglobalpatchername(third, S("mix"));
    EXPECT_EQ(third->globalpatchername, S("mix"));
}

TEST_F(Names, ThousandsOfPatchersAreFoundByIdAndGlobalNameWithoutWalkingLongSlots)
{
    // A collective opens thousands of documents: both tables of patchers
    // keep a few entries a slot, and every patcher stays found.
    const int n = 3000;
    std::vector<t_jpatcher *> many;
    std::vector<t_symbol *> names;
    for (int i = 0; i < n; i++) {
        many.push_back(new_patcher());
        ASSERT_NE(many.back(), nullptr);
        names.push_back(S(("many " + std::to_string(i)).c_str()));
        jpatcher_setglobalpatchername(many.back(), names.back());
        ASSERT_EQ(many.back()->globalpatchername, names.back());
    }
    extra = many;
    for (t_hashtab *table : {jpatcher_idtable(), jpatcher_globalnames()}) {
        ASSERT_NE(table, nullptr);
        // At least n, not exactly n, because the fixture's own patcher may be in a table too.
        EXPECT_GE(hashtab_getsize(table), n);
        // The average is at most two entries a slot, so 3000 patchers need at least 1500 slots and
        // the tables have to grow with their contents.
        EXPECT_LE(hashtab_getsize(table), 2 * table->ht_slotcount);
    }
    // Checks both tables for patcher i. It reads the patcher's id, so it may be called just for
    // patchers that are still alive.
    auto found = [&](int i) {
        t_object *named = nullptr;
        hashtab_lookup(jpatcher_globalnames(), names[i], &named);
        return jpatcher_frompatcherid(many[i]->patcherid) == many[i] && named == &many[i]->p_ob;
    };
    for (int i = 0; i < n; i++)
        ASSERT_TRUE(found(i)) << i;
    // Copied before the frees, since a freed patcher can no longer be asked for its id.
    std::vector<t_symbol *> ids;
    for (t_jpatcher *p : many)
        ids.push_back(p->patcherid);
    for (int i = 0; i < n; i += 2)
        object_free(many[i]);
    // The list still holds the freed patchers. It is emptied and then filled again with the odd
    // ones that remain, or TearDown would free the even ones twice.
    extra.clear();
    for (int i = 0; i < n; i++) {
        if (i % 2) {
            ASSERT_TRUE(found(i)) << i;
            extra.push_back(many[i]);
        } else {
            t_object *named = nullptr;
            EXPECT_EQ(jpatcher_frompatcherid(ids[i]), nullptr) << i;
            EXPECT_NE(hashtab_lookup(jpatcher_globalnames(), names[i], &named), 0) << i;
        }
    }
}

// A moniker is a dictionary that names an object by ids, so it can outlive the object and find its
// successor.
TEST_F(Names, AMonikerFindsABoxReMadeWithItsIdAndACord)
{
    t_jbox *a = box(0, 0), *b = box(0, 50);
    t_jpatchline *l = cord(a, 0, b, 1);
    t_dictionary *mbox = jpatcher_monikerforobject(patcher, nullptr, &a->b_ob);
    t_dictionary *mline = jpatcher_monikerforobject(patcher, nullptr, &l->l_ob);
    EXPECT_EQ(keys_in_order(mline), (std::vector<std::string>{"type", "box1", "outletnum", "box2", "inletnum"}));
    EXPECT_EQ(jpatcher_objectformoniker(patcher, &mline->d_obj), &l->l_ob);
    // The box written out, freed and made again from its record keeps its id.
    t_dictionary *record = record_of(a);
    t_dictionary *outer = dictionary_new();
    // jpatcher_newobject expects the record under the key "box". The outer dictionary now owns the
    // record and frees it at the end.
    dictionary_appenddictionary(outer, S("box"), &record->d_obj);
    object_free(a);
    // With the box gone its id matches nothing, so the result is null and not a stale pointer.
    EXPECT_EQ(jpatcher_objectformoniker(patcher, &mbox->d_obj), nullptr);
    t_atom arg = obj(&outer->d_obj), rv;
    jpatcher_newobject(patcher, S("newobject"), 1, &arg, &rv);
    EXPECT_NE(rv.a_w.w_obj, nullptr);
    EXPECT_EQ(jpatcher_objectformoniker(patcher, &mbox->d_obj), rv.a_w.w_obj);
    t_atom plain = obj(&b->b_ob);
    // An object that is no moniker dictionary is handed back as it is.
    EXPECT_EQ(jpatcher_objectformoniker(patcher, plain.a_w.w_obj), &b->b_ob);
    for (t_dictionary *d : {mbox, mline, outer})
        object_free(d);
}

// The call returns -1 both without a log and with an empty one, leaving no array to free. Of three
// boxes made, the middle one is freed, so a and c remain in that order.
TEST_F(Names, TheLogOfNewBoxesKeepsCreationOrderAndForgetsFreedBoxes)
{
    kro_int n = 0;
    t_atom *made = nullptr;
    EXPECT_EQ(jpatcher_getnewobjects(patcher, &n, &made), -1);  // no log
    jpatcher_beginlognewobjects(patcher);
    EXPECT_EQ(jpatcher_getnewobjects(patcher, &n, &made), -1);  // empty
    t_jbox *a = box_from_json(patcher, R"({"box": {"kroclass": "iotest"}})");
    t_jbox *b = box_from_json(patcher, R"({"box": {"kroclass": "iotest"}})");
    t_jbox *c = box_from_json(patcher, R"({"box": {"kroclass": "iotest"}})");
    object_free(b);
    ASSERT_EQ(jpatcher_getnewobjects(patcher, &n, &made), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(made[0].a_w.w_obj, &a->b_ob);
    EXPECT_EQ(made[1].a_w.w_obj, &c->b_ob);
    sysmem_freeptr(made);
    jpatcher_endlognewobjects(patcher);
    EXPECT_EQ(jpatcher_getnewobjectssize(patcher), 0);
    // Ending the log drops the record of the boxes, not the boxes: a and c are still in the
    // patcher.
    EXPECT_EQ(boxcount(), 2);
}

}  // namespace
