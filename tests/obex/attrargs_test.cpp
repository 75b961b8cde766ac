// attrargs_test.cpp - attributes by type, "@name values" creation arguments,
// attributes from a dictionary, and the clip and procedure filters.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/console.h"

namespace attrargs_test {
namespace {

using kro_test::describe;
using kro_test::describe_all;
using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

// A class with one attribute of each kind the tests need.
struct t_gadget {
    // The header comes first so that a t_gadget pointer can be passed to the object_ calls as the
    // object itself.
    t_object ob;
    kro_int level;       // "level", long
    float ratio;         // "ratio", float32
    t_symbol *label;     // "label", symbol
    char flag;           // "flag", char
    kro_int size[5];     // "size", long array of 5 with a count field
    // Holds how many slots of size are in use. Setting two values leaves 2 here although the array
    // has room for 5.
    kro_int sizecount;   // count of "size"
    float color[4];      // "color", float32 array of 4 with a count field
    kro_int colorcount;  // count of "color"
    kro_int locked;      // "locked", not settable by the user
    kro_int boxed;       // "boxed", a box attribute
};

// The class is built on the first call and kept in a static, so the tests that use it share one
// class. Changes meant for a single object must therefore go on a local attribute, not on this
// class.
t_class *gadget_class()
{
    static t_class *c = [] {
        t_class *k = class_new("attrargs_gadget", nullptr, nullptr, sizeof(t_gadget), nullptr, 0);
        const auto *cs = _common_symbols;
        // With no getter or setter given, the attribute reads and writes the field at the given
        // offset, which is why the tests can check x->level and its neighbours directly.
        class_addattr(k, attr_offset_new("level", cs->s_long, 0, nullptr, nullptr, offsetof(t_gadget, level)));
        class_addattr(k, attr_offset_new("ratio", cs->s_float32, 0, nullptr, nullptr, offsetof(t_gadget, ratio)));
        class_addattr(k, attr_offset_new("label", cs->s_symbol, 0, nullptr, nullptr, offsetof(t_gadget, label)));
        class_addattr(k, attr_offset_new("flag", cs->s_char, 0, nullptr, nullptr, offsetof(t_gadget, flag)));
        // The offset of the count field comes before the offset of the data. Both are plain
        // numbers, so swapping them would still compile and would mix up count and values.
        class_addattr(k, attr_offset_array_new("size", cs->s_long, 5, 0, nullptr, nullptr,
                                               offsetof(t_gadget, sizecount), offsetof(t_gadget, size)));
        class_addattr(k, attr_offset_array_new("color", cs->s_float32, 4, 0, nullptr, nullptr,
                                               offsetof(t_gadget, colorcount), offsetof(t_gadget, color)));
        // The flag makes attr_args_process refuse "@locked" with a console message and leave the
        // field alone.
        class_addattr(k, attr_offset_new("locked", cs->s_long, ATTR_FLAG_NOUSERSET, nullptr, nullptr,
                                         offsetof(t_gadget, locked)));
        // The flag makes attr_dictionary_process pass over a "boxed" entry without an error.
        class_addattr(k, attr_offset_new("boxed", cs->s_long, ATTR_FLAG_BOXATTR, nullptr, nullptr,
                                         offsetof(t_gadget, boxed)));
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

t_symbol *s(const char *text) { return gensym(text); }

class AttrArgs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests rely on unset fields starting at zero, such as locked and boxed, which are
        // checked for 0 after a setting was refused or skipped.
        x = static_cast<t_gadget *>(object_alloc(gadget_class()));
        // The result is dropped on purpose. Fetching the texts empties the log, so a later call
        // gives just what this test printed.
        kro_test::console_texts();
    }
    void TearDown() override { object_free(x); }

    // A local attribute of x over one of its fields (freed with x).
    t_object *local(const char *name, t_symbol *type, size_t offset)
    {
        // The local attribute takes the place of the class attribute of the same name for x, so a
        // filter added to it is met by calls that go by name, while other gadgets keep the plain
        // class attribute.
        t_object *a = attr_offset_new(name, type, 0, nullptr, nullptr, kro_int(offset));
        object_addattr(x, a);
        return a;
    }

    t_gadget *x = nullptr;
};

}  // namespace

//==============================================================================
// Typed access.

TEST_F(AttrArgs, OneValueSettersAndGettersConvertByType)
{
    EXPECT_EQ(object_attr_setlong(x, s("level"), 42), 0);
    EXPECT_EQ(object_attr_getlong(x, s("level")), 42);
    EXPECT_EQ(object_attr_setfloat(x, s("ratio"), 2.5f), 0);
    EXPECT_FLOAT_EQ(object_attr_getfloat(x, s("ratio")), 2.5f);
    // Reading a float attribute as a long drops the fraction: 2.5 gives 2.
    EXPECT_EQ(object_attr_getlong(x, s("ratio")), 2);
    EXPECT_EQ(object_attr_setsym(x, s("label"), s("hello")), 0);
    EXPECT_EQ(object_attr_getsym(x, s("label")), s("hello"));
}

TEST_F(AttrArgs, CharValuesAreCutToSignedBytes)
{
    EXPECT_EQ(object_attr_setchar(x, s("flag"), 200), 0);
    EXPECT_EQ(static_cast<unsigned char>(x->flag), 200);
    // The same stored byte reads differently by getter. As a signed char 200 becomes 200 - 256 =
    // -56, while the long getter on the next line gives it back as 200.
    EXPECT_EQ(object_attr_getchar(x, s("flag")), -56);
    EXPECT_EQ(object_attr_getlong(x, s("flag")), 200);
}

TEST_F(AttrArgs, MissingAttributesReadAsNothingAndRefuseWrites)
{
    // Reads of a missing attribute or object give the zero of their type, so a caller can't tell
    // that case from a stored zero. Writes do tell, with -1.
    EXPECT_EQ(object_attr_getlong(x, s("nosuch")), 0);
    EXPECT_EQ(object_attr_getfloat(x, s("nosuch")), 0.0f);
    EXPECT_EQ(object_attr_getsym(x, s("nosuch")), nullptr);
    EXPECT_EQ(object_attr_getchar(nullptr, s("level")), 0);
    EXPECT_EQ(object_attr_setlong(x, s("nosuch"), 1), -1);
    EXPECT_EQ(object_attr_setlong(nullptr, s("level"), 1), -1);
    EXPECT_EQ(object_attr_setsym(x, nullptr, s("a")), -1);
    kro_int vals[2] = {};
    EXPECT_EQ(object_attr_getlong_array(x, s("nosuch"), 2, vals), 0);
    // A null buffer counts as nothing read for a getter, which gives 0, but as a failure for a
    // setter, which gives -1.
    EXPECT_EQ(object_attr_getlong_array(x, s("size"), 2, nullptr), 0);
    EXPECT_EQ(object_attr_setlong_array(x, s("size"), 2, nullptr), -1);
}

TEST_F(AttrArgs, ArrayGettersCopyAtMostTheMaximumAndAnswerTheCountHeld)
{
    const kro_int five[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(object_attr_setlong_array(x, s("size"), 5, five), 0);
    // The third slot holds -9 as a marker. The getter is told it may fill two, so a changed marker
    // would mean it wrote past the maximum.
    kro_int two[3] = {0, 0, -9};
    // The answer is the count held, 5, not the 2 values copied. A caller must limit its loop to
    // the smaller of this and its own maximum.
    EXPECT_EQ(object_attr_getlong_array(x, s("size"), 2, two), 5);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 2);
    EXPECT_EQ(two[2], -9);

    // These values are exact in binary, so they survive the trip through float32 and can be
    // compared as doubles afterwards.
    const double rgba[4] = {0.25, 0.5, 0.75, 1.0};
    ASSERT_EQ(object_attr_setdouble_array(x, s("color"), 4, rgba), 0);
    double back[4] = {};
    EXPECT_EQ(object_attr_getdouble_array(x, s("color"), 4, back), 4);
    EXPECT_DOUBLE_EQ(back[2], 0.75);
    uint8_t bytes[5] = {};
    // The getter need not match the attribute's type: the longs 1 to 5 are narrowed to one byte
    // each.
    EXPECT_EQ(object_attr_getchar_array(x, s("size"), 5, bytes), 5);
    EXPECT_EQ(bytes[4], 5);
}

TEST_F(AttrArgs, ArraySettersTakeMoreThan256Values)
{
    // The setter of an "attribute" keeps every value it is given.
    object_addattr(x, attribute_new("many", _common_symbols->s_long, 0, nullptr, nullptr));
    // Three hundred values are more than 256, and i * 3 makes each one distinct, ending at 897, so
    // a cut or shifted copy would show in the comparison.
    std::vector<kro_int> values(300);
    for (kro_int i = 0; i < 300; ++i)
        values[size_t(i)] = i * 3;
    ASSERT_EQ(object_attr_setlong_array(x, s("many"), 300, values.data()), 0);
    std::vector<kro_int> back(300);
    EXPECT_EQ(object_attr_getlong_array(x, s("many"), 300, back.data()), 300);
    EXPECT_EQ(back, values);
}

//==============================================================================
// Creation arguments.

TEST(AttrArgsOffset, IsTheIndexOfTheFirstAtName)
{
    t_atom args[] = {lng(1), lng(2), sym("@size"), lng(3), lng(4), sym("@color")};
    EXPECT_EQ(attr_args_offset(6, args), 2);
    // Looking at just the first two atoms finds no name, so the count itself is the answer. It can
    // always serve as the number of plain arguments before the settings.
    EXPECT_EQ(attr_args_offset(2, args), 2);
    // With a null array the count is passed back as well, as if no atom were a name.
    EXPECT_EQ(attr_args_offset(6, nullptr), 6);
    EXPECT_EQ(attr_args_offset(0, args), 0);
    // The index is relative to the pointer given: starting at "@size" makes it 0.
    EXPECT_EQ(attr_args_offset(3, args + 2), 0);
}

TEST_F(AttrArgs, SettingsAreAppliedExceptATrailingName)
{
    // Color is filled beforehand so that an untouched attribute can be told from one set to no
    // values, which would bring the count to 0.
    x->colorcount = 2;
    x->color[0] = 0.5f;
    t_atom args[] = {lng(1), lng(2), sym("@size"), lng(3), lng(4), sym("@color")};
    // The atoms 1 and 2 come before the first name and belong to no setting. "@size" then takes 3
    // and 4, stopping at the next name.
    attr_args_process(x, 6, args);
    ASSERT_EQ(x->sizecount, 2);
    EXPECT_EQ(x->size[0], 3);
    EXPECT_EQ(x->size[1], 4);
    EXPECT_EQ(x->colorcount, 2);  // "@color" was the last atom: not applied
    EXPECT_TRUE(kro_test::console_texts().empty());
}

TEST_F(AttrArgs, ANameFollowedByANameIsSetWithNoValues)
{
    x->colorcount = 3;
    t_atom args[] = {sym("@color"), sym("@size"), lng(3)};
    attr_args_process(x, 3, args);
    // Here "@color" isn't the last atom, so it is applied with an empty list and the count falls
    // from 3 to 0. Compare a trailing name, which is ignored.
    EXPECT_EQ(x->colorcount, 0);
    EXPECT_EQ(x->sizecount, 1);
    EXPECT_EQ(x->size[0], 3);
}

TEST_F(AttrArgs, InvalidSettingsAreReportedAndTheRestApplied)
{
    // An unknown name, a name the user may not set and a bare "@" come before a good setting. Each
    // bad one is skipped together with its value, so 7 still reaches level.
    t_atom args[] = {sym("@nosuch"), lng(1), sym("@locked"), lng(2), sym("@"), lng(3), sym("@level"), lng(7)};
    attr_args_process(x, 8, args);
    EXPECT_EQ(x->level, 7);
    EXPECT_EQ(x->locked, 0);
    const std::vector<std::string> expected = {
        "attrargs_gadget: \"nosuch\" is not a valid attribute argument",
        "attrargs_gadget: \"locked\" is not a valid attribute argument",
        "attrargs_gadget: \"\" is not a valid attribute argument",
    };
    // One message per refused setting, in argument order, with the "@" left out of the quoted
    // name.
    EXPECT_EQ(kro_test::console_texts(), expected);
}

TEST(AttrArgsDictionary, StoresOneValueAsAnAtomAndSeveralAsAnArray)
{
    t_dictionary *d = dictionary_new();
    // The 9 precedes any name and is dropped. "@a" has one value and "@b" has two, while "@c" is
    // followed at once by a name and "@d" ends the list, so neither makes an entry.
    t_atom args[] = {lng(9), sym("@a"), lng(1), sym("@b"), lng(2), lng(3), sym("@c"), sym("@d")};
    EXPECT_EQ(attr_args_dictionary(d, 8, args), 0);
    t_atom a;
    ASSERT_EQ(dictionary_getatom(d, s("a"), &a), 0);
    EXPECT_EQ(describe(a), "long:1");
    EXPECT_EQ(dictionary_entryisatomarray(d, s("b")), 1);
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, s("b"), &ac, &av), 0);
    EXPECT_EQ(describe_all(ac, av), (std::vector<std::string>{"long:2", "long:3"}));
    EXPECT_EQ(dictionary_hasentry(d, s("c")), 0);  // no values
    EXPECT_EQ(dictionary_hasentry(d, s("d")), 0);  // the last atom
    EXPECT_EQ(dictionary_getentrycount(d), 2);
    // A missing dictionary gives -2, not the -1 that the attribute setters use for failure.
    EXPECT_EQ(attr_args_dictionary(nullptr, 8, args), -2);
    object_free(d);
}

//==============================================================================
// Attributes from a dictionary.

TEST_F(AttrArgs, DictionaryEntriesSetTheirAttributesSkippingBoxAttributes)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, s("level"), 12);
    t_atom sizes[] = {lng(5), lng(6), lng(7)};
    dictionary_appendatoms(d, s("size"), 3, sizes);
    // The attribute holds a symbol, so the string is turned into one. The space doesn't split it
    // into two values.
    dictionary_appendstring(d, s("label"), "two words");
    dictionary_appendlong(d, s("boxed"), 1);
    dictionary_appendlong(d, s("nosuch"), 1);
    // The result is 0 even though "boxed" is skipped and "nosuch" matches no attribute: entries
    // that can't be used don't make the call fail.
    EXPECT_EQ(attr_dictionary_process(x, d), 0);
    EXPECT_EQ(x->level, 12);
    ASSERT_EQ(x->sizecount, 3);
    EXPECT_EQ(x->size[2], 7);
    EXPECT_EQ(x->label, s("two words"));
    EXPECT_EQ(x->boxed, 0);
    EXPECT_EQ(attr_dictionary_process(nullptr, d), -2);
    object_free(d);
}

//==============================================================================
// Filters.

TEST_F(AttrArgs, ClipFilterClipsAndRoundsToTheAttributeType)
{
    t_object *level = local("level", _common_symbols->s_long, offsetof(t_gadget, level));
    t_object *ratio = local("ratio", _common_symbols->s_float32, offsetof(t_gadget, ratio));
    // The arguments after the attribute are minimum, maximum and whether each of the two limits is
    // in use.
    ASSERT_EQ(attr_addfilter_clip(level, 0, 1, 1, 1), 0);
    ASSERT_EQ(attr_addfilter_clip(ratio, 0, 1, 1, 1), 0);
    // For level, 0.7 is already within 0 to 1 and becomes 0 only because the attribute is a long,
    // while 5 is cut to 1. For ratio, 0.25 passes unchanged and 1.5 is cut to 1.0.
    struct {
        t_symbol *name;
        double in;
        double stored;
    } cases[] = {
        {s("level"), 0.7, 0}, {s("level"), -3.5, 0}, {s("level"), 5, 1}, {s("ratio"), 1.5, 1.0},
        {s("ratio"), 0.25, 0.25}, {s("ratio"), -2, 0},
    };
    for (const auto &c : cases) {
        t_atom a = flt(c.in);
        EXPECT_EQ(object_attr_setvalueof(x, c.name, 1, &a), 0);
        // Symbols can be compared by pointer because gensym gives the same symbol for the same
        // text. This picks the field to check for the current row.
        EXPECT_DOUBLE_EQ(c.name == s("level") ? double(x->level) : double(x->ratio), c.stored)
            << c.name->s_name << " " << c.in;
    }
}

TEST_F(AttrArgs, ClipFilterWithMinAboveMaxGivesMax)
{
    t_object *ratio = local("ratio", _common_symbols->s_float32, offsetof(t_gadget, ratio));
    ASSERT_EQ(attr_addfilterset_clip(ratio, 0.75, 0.25, 1, 1), 0);
    object_attr_setfloat(x, s("ratio"), 0.5f);
    // With minimum 0.75 and maximum 0.25 no value fits both limits. The maximum wins, so 0.5 ends
    // as 0.25.
    EXPECT_FLOAT_EQ(x->ratio, 0.25f);
}

TEST_F(AttrArgs, ClipScaleFilterScalesOnTheWayInAndBackOnTheWayOut)
{
    t_object *ratio = local("ratio", _common_symbols->s_float32, offsetof(t_gadget, ratio));
    // Scale is 2 and the last two zeros switch both limits off. If they were on, the range 0 to 0
    // would flatten the value to 0.
    ASSERT_EQ(attr_addfilter_clip_scale(ratio, 2, 0, 0, 0, 0), 0);
    EXPECT_EQ(object_attr_setfloat(x, s("ratio"), 0.5f), 0);
    // The field holds the scaled value, 0.5 * 2 = 1.0. Reading through the attribute undoes the
    // scaling and gives 0.5 again, so code that reads the field directly sees a different number.
    EXPECT_FLOAT_EQ(x->ratio, 1.0f);
    EXPECT_FLOAT_EQ(object_attr_getfloat(x, s("ratio")), 0.5f);
}

TEST(AttrFilter, InstallersRefuseANullAttribute)
{
    EXPECT_EQ(attr_addfilter_clip(nullptr, 0, 1, 1, 1), -1);
    EXPECT_EQ(attr_addfilter_clip_scale(nullptr, 2, 0, 1, 1, 1), -1);
    EXPECT_EQ(attr_addfilterget_proc(nullptr, nullptr), -1);
}

TEST(AttrFilter, AClipFilterMadeByNameOrByItsConstructorHasItsDefaults)
{
    // Both ways of making the filter go through the same checks, so a default changed in one path
    // alone would fail here.
    const struct {
        const char *name;
        t_object *(*make)();
    } makers[] = {
        {"by name",
         [] {
             return static_cast<t_object *>(
                 object_new(_common_symbols->s_nobox, _common_symbols->s_attr_filter_clip));
         }},
        {"attr_filter_clip_new", [] { return attr_filter_clip_new(); }},
    };
    for (const auto &m : makers) {
        SCOPED_TRACE(m.name);
        t_object *f = m.make();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(object_classname(f), _common_symbols->s_attr_filter_clip);
        EXPECT_EQ(object_attr_getsym(f, s("type")), _common_symbols->s_float64);
        EXPECT_FLOAT_EQ(object_attr_getfloat(f, s("scale")), 1.0f);
        EXPECT_FLOAT_EQ(object_attr_getfloat(f, s("max")), 1.0f);
        // Scaling is off by default while the lower limit is on, so a fresh filter clips without
        // scaling.
        EXPECT_EQ(object_attr_getlong(f, s("usescale")), 0);
        EXPECT_EQ(object_attr_getlong(f, s("usemin")), 1);
        object_free(f);
    }
}

namespace {

// A filter function edits the atoms it is given in place. The caller sees the new values through
// av, and the return value only reports success.
kro_int double_longs(t_object *, t_object *, kro_int ac, t_atom *av)
{
    for (kro_int i = 0; i < ac; ++i)
        atom_setlong(&av[i], atom_getlong(&av[i]) * 2);
    return 0;
}

}  // namespace

TEST_F(AttrArgs, AProcedureFilterFromItsConstructorRunsItsFunctionOnFilter)
{
    t_object *level = local("level", _common_symbols->s_long, offsetof(t_gadget, level));
    t_object *f = attr_filter_proc_new(kro_native::as_method(&double_longs));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(object_classname(f), s("attr_filter_proc"));
    t_atom a;
    atom_setlong(&a, 5);
    // The filter is called by hand with the attribute name, the count, the atoms, the object and
    // the attribute. The untyped call returns a pointer-sized result, which is turned back into a
    // number before it is compared.
    EXPECT_EQ(reinterpret_cast<kro_word>(object_method(f, s("filter"), s("level"), kro_word(1), &a, x, level)), 0);
    EXPECT_EQ(atom_getlong(&a), 10);
    // This filter was not attached to an attribute, so the test still owns it and must free it.
    object_free(f);
}

TEST_F(AttrArgs, ProcedureFilterChangesTheValueSetAndTheValueRead)
{
    t_object *level = local("level", _common_symbols->s_long, offsetof(t_gadget, level));
    // The same function sits on both sides: setting 3 stores 6, and reading that gives 12. The
    // field therefore shows the effect of the set filter alone.
    ASSERT_EQ(attr_addfilterset_proc(level, kro_native::as_method(&double_longs)), 0);
    ASSERT_EQ(attr_addfilterget_proc(level, kro_native::as_method(&double_longs)), 0);
    object_attr_setlong(x, s("level"), 3);
    EXPECT_EQ(x->level, 6);
    EXPECT_EQ(object_attr_getlong(x, s("level")), 12);
}

}  // namespace
}  // namespace attrargs_test
