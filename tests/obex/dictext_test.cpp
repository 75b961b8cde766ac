// dictext_test.cpp - dictionaries from text and box text, attribute values to
// and from dictionaries, class prototypes, placeholder replacement, and
// objects of classes constructed from a dictionary.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/creator.h"
#include "obex/dictionary_internal.h"
#include "obex/dictext_internal.h"

namespace dictext_test {
namespace {

using kro_test::describe;
using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

t_symbol *s(const char *text) { return gensym(text); }

using texts = std::vector<std::string>;

// Each entry of d in insertion order as "key=atom atom...".
texts entries(t_dictionary *d)
{
    texts out;
    // The unary plus turns the lambda into a plain function pointer, which a captureless lambda
    // allows. As it cannot capture, the result list travels as the extra argument.
    dictionary_funall(d, kro_native::as_method(+[](t_dictionary_entry *e, texts *lines) {
                          t_atom v;
                          dictionary_entry_getvalue(e, &v);
                          std::string line = std::string(dictionary_entry_getkey(e)->s_name) + "=";
                          // Brackets mark a value stored as an atom array, so "b=[long:2 long:3]"
                          // and "a=long:1" differ in kind and not just in length.
                          if (atomisatomarray(&v)) {
                              auto *array = static_cast<t_atomarray *>(atom_getobj(&v));
                              line += "[";
                              for (kro_int i = 0; i < array->ac; ++i)
                                  line += (i ? " " : "") + describe(array->av[i]);
                              line += "]";
                          } else {
                              line += describe(v);
                          }
                          lines->push_back(line);
                      }),
                      &out);
    return out;
}

// A class with a colour (style "rgba"), an on/off switch (style "onoff") and
// a long array; constructed from a dictionary when made by name.
struct t_widget {
    // The object header comes first, so the one pointer from object_alloc serves both as t_widget
    // and as t_object.
    t_object ob;
    float color[4];   // "color", float32 x 4, style "rgba"
    kro_int on;       // "on", long, style "onoff"
    kro_int pair[2];  // "pair", long array of 2 without count field
    t_object *peer;   // "peer", object; not owned
};

void add_style(t_class *c, const char *attrname, const char *style)
{
    // The style is itself an attribute hung on the attribute, so the named attribute must already
    // have been added to the class.
    object_addattr(class_attr_get(c, gensym(attrname)),
                   attribute_new_parse("style", _common_symbols->s_symbol, 0, style));
}

// What the dictionary-constructed class saw at its last construction.
texts g_made_from;     // the entries of the dictionary its constructor got
texts g_stdargs;       // the atoms its "stdargs" method got
t_class *g_widget = nullptr;

// Accepts exactly one atom that holds a dictionary; anything else is recorded as "no dictionary".
// It notes the entries but does not apply them to the object, so tests check g_made_from and not
// the widget's fields. g_widget must be set first, which widget_class does.
void *widget_new(t_symbol *, kro_int ac, t_atom *av)
{
    t_dictionary *d = ac == 1 ? object_dictionaryarg(ac, av) : nullptr;
    g_made_from = d ? entries(d) : texts{"no dictionary"};
    return object_alloc(g_widget);
}

// Gets the atoms that stand before the first @ setting. It adds their number to the dictionary
// under construction as "args", which lets the expected lists show at what point it ran. The
// global is cleared first because it outlives a single construction.
kro_int widget_stdargs(t_dictionary *d, t_symbol *, kro_int ac, t_atom *av)
{
    g_stdargs.clear();
    for (kro_int i = 0; i < ac; ++i)
        g_stdargs.push_back(describe(av[i]));
    dictionary_appendlong(d, s("args"), ac);
    return 0;
}

t_class *widget_class()
{
    // The static local runs the set-up once, since the class is registered under a fixed name.
    // Attributes, styles, methods and prototype are all put in before class_register, which makes
    // the class's tables read-only.
    static t_class *c = [] {
        t_class *k = class_new("dictext_widget", kro_native::as_method(&widget_new), nullptr, sizeof(t_widget),
                               nullptr, A_GIMME, 0);
        const auto *cs = _common_symbols;
        class_addattr(k, attr_offset_array_new("color", cs->s_float32, 4, 0, nullptr, nullptr, 0,
                                               offsetof(t_widget, color)));
        class_addattr(k, attr_offset_new("on", cs->s_long, 0, nullptr, nullptr, offsetof(t_widget, on)));
        class_addattr(k, attr_offset_array_new("pair", cs->s_long, 2, 0, nullptr, nullptr, 0,
                                               offsetof(t_widget, pair)));
        class_addattr(k, attr_offset_new("peer", cs->s_object, 0, nullptr, nullptr, offsetof(t_widget, peer)));
        add_style(k, "color", "rgba");
        add_style(k, "on", "onoff");
        class_addmethod(k, kro_native::as_method(&widget_stdargs), "stdargs", A_CANT, 0);
        // With this flag object_new_typed gives the constructor one dictionary in place of the
        // caller's atoms.
        k->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        // The prototype is shared by all the tests that follow, and they expect exactly these two
        // entries in this order. A test that adds to it has to take its entry out again.
        dictionary_appendlong(dictionary_prototypefromclass(k), s("on"), 1);
        dictionary_appendsym(dictionary_prototypefromclass(k), s("kind"), s("plain"));
        class_register(_common_symbols->s_nobox, k);
        g_widget = k;
        return k;
    }();
    return c;
}

class DictExt : public ::testing::Test {
protected:
    // The widget is allocated directly, so widget_new does not run and the prototype's values are
    // not in the fields.
    void SetUp() override { x = static_cast<t_widget *>(object_alloc(widget_class())); }
    void TearDown() override
    {
        object_free(x);
        // A test may free d itself, and then has to set it to null to keep this from freeing it
        // twice.
        if (d)
            object_free(d);
    }

    t_widget *x = nullptr;
    t_dictionary *d = dictionary_new();
};

}  // namespace

//==============================================================================
// Text to dictionary.

TEST(DictionaryFromText, EntersEachSettingInOrder)
{
    // One value after the @ name is stored as a single atom, several as an array.
    t_dictionary *d = dictionary_fromtext("@a 1 @b 2 3 @c foo");
    EXPECT_EQ(entries(d), (texts{"a=long:1", "b=[long:2 long:3]", "c=sym:foo"}));
    object_free(d);
    d = dictionary_fromtext("");
    // An empty text gives an empty dictionary, not null, and the caller still has to free it.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(d);
    d = dictionary_sprintf("@n %d @name %s", 4, "four");
    EXPECT_EQ(entries(d), (texts{"n=long:4", "name=sym:four"}));
    object_free(d);
}

TEST(DictionaryFromText, ATextOfMoreAtomsThanA16BitCountKeepsItsFirstSettings)
{
    std::string text = "@a 1 @b";
    for (int i = 0; i < 40000; ++i)
        text += " 2";
    t_dictionary *d = dictionary_fromtext(text.c_str());
    t_atom a;
    EXPECT_EQ(dictionary_getatom(d, s("a"), &a), 0);  // not lost to a count that wrapped around
    kro_int ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(dictionary_getatoms(d, s("b"), &ac, &av), 0);
    // The text has 40003 atoms, of which the first 32767, the largest signed 16-bit count, are
    // kept. Three of them are "@a", "1" and "@b", which leaves 32764 values for b.
    EXPECT_EQ(ac, 32767 - 3);
    object_free(d);
}

TEST(DictionaryFromBoxText, QuotesTheTextUnlessItStartsWithNewobj)
{
    // A text without a leading newobj becomes one symbol under "text", spaces and inner quotes
    // included. After a leading newobj the rest is read as settings, so "@text foo" gives
    // text=foo.
    struct {
        const char *box;
        texts dict;
    } cases[] = {
        {"abc 1 2", {"kroclass=sym:newobj", "text=sym:abc 1 2"}},
        {"newobj @text foo", {"kroclass=sym:newobj", "text=sym:foo"}},
        {"say \"hi\"", {"kroclass=sym:newobj", "text=sym:say \"hi\""}},
    };
    for (const auto &c : cases) {
        t_dictionary *d = dictionary_fromboxtext(c.box);
        EXPECT_EQ(entries(d), c.dict) << c.box;
        object_free(d);
    }
}

TEST(DictionaryFromBoxText, ALongTextIsCutAndStillClosed)
{
    std::string text(5000, 'x');
    t_dictionary *d = dictionary_fromboxtext(text.c_str());
    t_symbol *got = nullptr;
    ASSERT_EQ(dictionary_getsym(d, s("text"), &got), 0);
    // The exact length is left open: more than 4000 of the 5000 characters must survive, but fewer
    // than 4096. That "text" can be read at all shows that the cut left a readable setting.
    EXPECT_GT(std::string(got->s_name).size(), 4000u);
    EXPECT_LT(std::string(got->s_name).size(), 4096u);
    object_free(d);
}

//==============================================================================
// Attributes.

TEST_F(DictExt, ApplyAttributesTakesTheEntryOfThatNameFirst)
{
    // "other" is inserted first and its 0 would suit an on/off attribute too, so a choice by order
    // alone would leave on at 0. The 1 shows that the matching name wins.
    dictionary_appendlong(d, s("other"), 0);
    dictionary_appendlong(d, s("on"), 1);
    EXPECT_EQ(dictionary_applyattributes(d, &x->ob, s("on")), 0);
    EXPECT_EQ(x->on, 1);
}

TEST_F(DictExt, ApplyAttributesTakesTheFirstEntryThatFitsTheStyle)
{
    // Each entry before "fg" fails in its own way: "bg" has 1.5, which is above 1, and "ints"
    // holds longs where the colour needs floats. So color[1] must be 0.2 and not 1.5 or 0.
    t_atom too_bright[] = {flt(0.5), flt(1.5), flt(0.2), flt(1)};
    t_atom longs[] = {lng(0), lng(0), lng(1), lng(1)};
    t_atom fits[] = {flt(0.1), flt(0.2), flt(0.3), flt(1)};
    dictionary_appendatoms(d, s("bg"), 4, too_bright);
    dictionary_appendatoms(d, s("ints"), 4, longs);
    dictionary_appendatoms(d, s("fg"), 4, fits);
    // 5 is no on/off value, so "level" is passed over and "switch" supplies the 1.
    dictionary_appendlong(d, s("level"), 5);
    dictionary_appendlong(d, s("switch"), 1);
    EXPECT_EQ(dictionary_applyattributes(d, &x->ob, s("color")), 0);
    EXPECT_FLOAT_EQ(x->color[1], 0.2f);
    EXPECT_EQ(dictionary_applyattributes(d, &x->ob, s("on")), 0);
    EXPECT_EQ(x->on, 1);
    EXPECT_EQ(dictionary_applyattributes(d, &x->ob, s("nosuch")), -1);
}

TEST_F(DictExt, ApplyAttributesWalksTheInsertionOrderNotTheTableOrder)
{
    // The keys go in in the reverse of their table order, so the first
    // inserted fitting entry is not the first in the table.
    std::vector<t_symbol *> table;
    {
        t_dictionary *probe = dictionary_fromtext("@zeta 0 @alpha 0 @mid 0 @q 0 @beta 0 @k9 0 @omega 0 @a1 0");
        kro_int count = 0;
        t_symbol **keys = nullptr;
        ASSERT_EQ(dictionary_getkeys(probe, &count, &keys), 0);
        // The key pointers are copied out before the array and the probe are freed. They stay good
        // because symbols are interned.
        table.assign(keys, keys + count);
        dictionary_freekeys(probe, count, keys);
        object_free(probe);
    }
    // Counts down from the last key. With eight keys the first inserted entry is table[7] with the
    // pair 7 7, so a walk in insertion order gives 7 and one in table order 0.
    for (size_t i = table.size(); i-- > 0;) {
        t_atom pair[] = {lng(kro_int(i)), lng(kro_int(i))};
        dictionary_appendatoms(d, table[i], 2, pair);
    }
    EXPECT_EQ(dictionary_applyattributes(d, &x->ob, s("pair")), 0);
    EXPECT_EQ(x->pair[0], kro_int(table.size() - 1));
}

TEST_F(DictExt, AppendAttributeAppendsOneAtomOrAnArray)
{
    x->on = 1;
    // Just the first element is set. The 0 expected for the second relies on object_alloc handing
    // out cleared memory.
    x->pair[0] = 3;
    EXPECT_EQ(dictionary_appendattribute(d, s("on"), s("on"), &x->ob), 0);
    EXPECT_EQ(dictionary_appendattribute(d, s("p"), s("pair"), &x->ob), 0);
    EXPECT_EQ(dictionary_appendattribute(d, s("x"), s("nosuch"), &x->ob), -1);
    EXPECT_EQ(entries(d), (texts{"on=long:1", "p=[long:3 long:0]"}));
}

TEST_F(DictExt, AppendAttributeLeavesAnObjectValueToItsOwner)
{
    t_dictionary *peer = dictionary_new();
    x->peer = &peer->d_obj;
    // Counts both d and peer. If freeing d also freed the object it refers to, the count would
    // fall by 2 instead of 1.
    const kro_int live = dictionary_instancecount();
    EXPECT_EQ(dictionary_appendattribute(d, s("peer"), s("peer"), &x->ob), 0);
    object_free(d);
    d = nullptr;
    EXPECT_EQ(dictionary_instancecount(), live - 1);  // d went, peer stayed
    object_free(peer);
}

TEST_F(DictExt, GetAttributeFallsBackToTheClassPrototype)
{
    dictionary_appendlong(d, s("on"), 0);
    // 7 is neither the dictionary's 0 nor the prototype's 1, so each check shows that a value was
    // really written.
    x->on = 7;
    EXPECT_EQ(dictionary_getattribute(d, s("on"), s("on"), &x->ob), 0);
    EXPECT_EQ(x->on, 0);
    EXPECT_EQ(dictionary_getattribute(nullptr, s("on"), s("on"), &x->ob), 0);
    EXPECT_EQ(x->on, 1);
    // The key is neither in d nor in the prototype, so the fallback finds nothing either and the
    // call fails.
    EXPECT_EQ(dictionary_getattribute(d, s("nosuch"), s("on"), &x->ob), -1);
    EXPECT_EQ(dictionary_getattribute(d, s("on"), s("on"), nullptr), -1);
}

TEST_F(DictExt, CopyUniqueDefaultsAddsWhatTheDictionaryLacksAndClonesObjects)
{
    t_class *c = widget_class();
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, s("deep"), 1);
    t_dictionary *prototype = dictionary_prototypefromclass(c);
    EXPECT_EQ(prototype, dictionary_prototypefromclass(c));
    // The prototype takes over inner, so the test does not free it itself.
    dictionary_appenddictionary(prototype, s("sub"), &inner->d_obj);
    dictionary_appendlong(d, s("on"), 0);
    EXPECT_EQ(dictionary_copyunique_defaults(d, c), 0);
    // The dictionary's own "on" keeps its 0 and its place, although the prototype has 1. The
    // missing entries follow in the prototype's order.
    EXPECT_EQ(entries(d)[0], "on=long:0");
    EXPECT_EQ(entries(d)[1], "kind=sym:plain");
    t_object *sub = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, s("sub"), &sub), 0);
    // The nested dictionary must be a clone: were it shared, freeing d would take it away from the
    // prototype.
    EXPECT_NE(sub, &inner->d_obj);
    // Puts the shared prototype back to its two entries, which later tests compare exactly.
    dictionary_deleteentry(prototype, s("sub"));
}

TEST(ClassPrototype, IsMadeOnceAndCopiedReadOnly)
{
    EXPECT_EQ(dictionary_prototypefromclass(nullptr), nullptr);
    EXPECT_EQ(class_cloneprototype(nullptr), nullptr);
    // The copy belongs to the caller, who can free it without touching the prototype.
    t_dictionary *copy = class_cloneprototype(widget_class());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, dictionary_prototypefromclass(widget_class()));
    EXPECT_EQ(entries(copy), (texts{"on=long:1", "kind=sym:plain"}));
    object_free(copy);
}

//==============================================================================
// New boxes.

namespace {

// A stand-in patcher: "newobject" records the box dictionary's entries and
// answers itself as the new object.
struct t_fakepatcher {
    t_object ob;
};
texts g_box;  // entries of the last box dictionary

// The answer goes back through rv and the return value just reports success. The entries are
// copied out as text, because the caller frees the box dictionary soon after. Without a "box"
// entry it returns -1, which the caller sees as a null object.
kro_int fakepatcher_newobject(t_fakepatcher *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    t_object *box = nullptr;
    t_dictionary *outer = object_dictionaryarg(ac, av);
    if (!outer || dictionary_getdictionary(outer, _common_symbols->s_box, &box) != 0)
        return -1;
    g_box = entries(reinterpret_cast<t_dictionary *>(box));
    atom_setobj(rv, x);
    return 0;
}

t_object *fakepatcher()
{
    // The class is registered once under its fixed name, while each call makes a new patcher that
    // the caller frees.
    static t_class *c = [] {
        t_class *k = class_new("dictext_fakepatcher", nullptr, nullptr, sizeof(t_fakepatcher), nullptr, 0);
        class_addmethod(k, kro_native::as_method(&fakepatcher_newobject), "newobject", A_GIMMEBACK, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

}  // namespace

TEST(NewObject, HandsThePatcherABoxDictionaryAndAnswersTheNewObject)
{
    t_object *p = fakepatcher();
    const kro_int live = dictionary_instancecount();
    EXPECT_EQ(newobject_fromboxtext(p, "metro 100"), p);
    EXPECT_EQ(g_box, (texts{"kroclass=sym:newobj", "text=sym:metro 100"}));
    // Text given here is read as settings straight away, so the class is button and no "text"
    // entry appears, unlike the box text above.
    EXPECT_EQ(newobject_sprintf(p, "@kroclass %s @size %d %d", "button", 20, 30), p);
    EXPECT_EQ(g_box, (texts{"kroclass=sym:button", "size=[long:20 long:30]"}));
    EXPECT_EQ(dictionary_instancecount(), live);  // every dictionary made was freed
    t_dictionary *bare = dictionary_new();
    EXPECT_EQ(newobject_fromdictionary(p, bare), nullptr);  // no "box": the patcher refuses
    EXPECT_EQ(newobject_fromdictionary(nullptr, bare), nullptr);
    // Neither call frees the dictionary it was given, so it stays with the caller even when no
    // object is made.
    object_free(bare);
    object_free(p);
}

//==============================================================================
// Placeholders.

TEST(DictionaryReplaceArgs, ReplacesInPlaceAndHandsBackTheOldAtoms)
{
    t_dictionary *d = dictionary_fromtext("@a #1 @b 1 2 @c #2 x");
    // Arguments are indexed from 0, as in box text: #1 is the second.
    t_atom args[] = {lng(0), lng(5), sym("two")};
    // Starts at -1, so the count compared below must have been written by the call.
    kro_int count = -1;
    t_atom *old = nullptr;
    // Returns 1 when something was replaced. The former atoms come back in a new array that the
    // caller frees.
    EXPECT_EQ(dictionary_replaceargs(d, s("a"), 3, args, '#', 0, &count, &old), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(describe(old[0]), "sym:#1");
    sysmem_freeptr(old);
    EXPECT_EQ(dictionary_replaceargs(d, s("c"), 3, args, '#', 0, &count, &old), 1);
    // All the old atoms are handed back, not just the replaced one: "x" had no placeholder but is
    // counted too.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(describe(old[0]), "sym:#2");
    sysmem_freeptr(old);
    EXPECT_EQ(entries(d), (texts{"a=long:5", "b=[long:1 long:2]", "c=[sym:two sym:x]"}));

    // A string entry gets a new string; the old text comes back as a symbol.
    dictionary_appendstring(d, s("str"), "#1-x");
    EXPECT_EQ(dictionary_replaceargs(d, s("str"), 3, args, '#', 0, &count, &old), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(describe(old[0]), "sym:#1-x");
    sysmem_freeptr(old);
    const char *now = nullptr;
    EXPECT_EQ(dictionary_getstring(d, s("str"), &now), 0);
    // The placeholder is replaced inside the longer text: #1 picks args[1], which is 5, and "-x"
    // stays.
    EXPECT_STREQ(now, "5-x");
    dictionary_deleteentry(d, s("str"));

    EXPECT_EQ(dictionary_replaceargs(d, s("b"), 3, args, '#', 0, &count, &old), 0);
    EXPECT_EQ(count, 0);
    // The pointer still held the array freed above, so null shows that the call resets it when
    // nothing was replaced. There is nothing to free then.
    EXPECT_EQ(old, nullptr);
    EXPECT_EQ(dictionary_replaceargs(d, s("none"), 3, args, '#', 0, &count, &old), 0);
    object_free(d);
}

//==============================================================================
// Objects constructed from a dictionary.

TEST(ObjectNewTyped, BuildsTheDictionaryFromThePrototypeAndTheArguments)
{
    kro_test::StandInCreator creator;  // the object creator is made in a room above
    widget_class();
    // The atoms divide at the first @ name: 1 and 2 go to the stdargs method, the rest become
    // settings.
    t_atom args[] = {lng(1), lng(2), sym("@on"), lng(0), sym("@pair"), lng(3), lng(4)};
    t_object *w = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, s("dictext_widget"), 7, args));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_stdargs, (texts{"long:1", "long:2"}));
    // The order shows the steps. The prototype gives on=1 and kind, then stdargs adds args=2, and
    // last the settings are entered. Setting "on" again drops the old entry and puts the new one
    // at the end, behind "args".
    EXPECT_EQ(g_made_from, (texts{"kind=sym:plain", "args=long:2", "on=long:0", "pair=[long:3 long:4]"}));
    object_free(w);
    // The prototype itself is untouched.
    EXPECT_EQ(entries(dictionary_prototypefromclass(g_widget)), (texts{"on=long:1", "kind=sym:plain"}));
}

TEST(ObjectNewTyped, CompletesTheCallersDictionaryAndLeavesItToTheCaller)
{
    kro_test::StandInCreator creator;  // the object creator is made in a room above
    widget_class();
    t_dictionary *mine = dictionary_new();
    dictionary_appendlong(mine, s("on"), 0);
    // A dictionary as first atom is used as the base. No other atom stands before the first @
    // name, so stdargs gets none and records args=0.
    t_atom args[] = {kro_test::obj(&mine->d_obj), sym("@pair"), lng(9)};
    t_object *w = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, s("dictext_widget"), 3, args));
    ASSERT_NE(w, nullptr);
    // "on" stays first with the caller's 0, as the prototype adds just what is lacking, here
    // "kind". A single value after @pair stays one atom, so no brackets appear.
    EXPECT_EQ(g_made_from, (texts{"on=long:0", "kind=sym:plain", "args=long:0", "pair=long:9"}));
    object_free(w);
    // The caller's own dictionary was filled in place, from one entry to four. It outlives the
    // object, and freeing it is still up to the caller.
    EXPECT_EQ(dictionary_getentrycount(mine), 4);
    object_free(mine);
}

}  // namespace
}  // namespace dictext_test
