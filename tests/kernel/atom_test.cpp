// atom_test.cpp - tests of the atom accessors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

namespace atom_test {
namespace {

namespace {

// Takes the queued console lines and returns the texts of kind 2. Taking empties the queue, so a
// call both reads and resets it, and lines of other kinds are dropped on the way.
std::vector<std::string> warnings_posted()
{
    std::vector<std::string> texts;
    for (const t_console_line &line : consolequeue_takelines())
        if (line.kind == 2)
            texts.push_back(line.text);
    return texts;
}

t_atom long_atom(kro_int v)
{
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

t_atom float_atom(double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

t_atom sym_atom(const char *text)
{
    t_atom a;
    atom_setsym(&a, gensym(text));
    return a;
}

// The atom is zeroed before its type is set, so A_SYM gives a symbol atom whose symbol pointer is
// null.
t_atom typed_atom(int16_t type)
{
    t_atom a{};
    a.a_type = type;
    return a;
}

// NaN is unequal to itself, so results expected to be NaN are checked with isnan below.
const float k_nan = std::numeric_limits<float>::quiet_NaN();

TEST(Atom, GettersConvertEveryTypeWithinRangeAndWarnOnTextsThatAreNoNumber)
{
    // Any non-null address will do, as an object atom is expected to read as 0 in all three
    // getters.
    t_object *some_object = reinterpret_cast<t_object *>(&warnings_posted);
    t_atom obj;
    atom_setobj(&obj, some_object);
    // Floats are cut towards zero and held to the 32-bit range: -2.7 gives -2 and 3e9 gives
    // INT32_MAX. charfix holds longs to 0..255 but scales floats, so 0.5 gives 127, which is 127.5
    // cut. Symbols are read as far as they look like a number, after leading spaces, and warn only
    // when no number is found.
    const struct {
        const char *what;
        t_atom atom;
        kro_int as_long;
        kro_float as_float;
        kro_int charfix;
        const char *warning;  // posted by atom_getlong and by atom_getfloat, or null
    } cases[] = {
        {"long 7", long_atom(7), 7, 7.0f, 7, nullptr},
        {"long 300", long_atom(300), 300, 300.0f, 255, nullptr},
        {"long -4", long_atom(-4), -4, -4.0f, 0, nullptr},
        {"float 0.5", float_atom(0.5), 0, 0.5f, 127, nullptr},
        {"float -2.7", float_atom(-2.7), -2, -2.7f, 0, nullptr},
        {"float 3e9", float_atom(3e9), INT32_MAX, 3e9f, 255, nullptr},
        {"float -3e9", float_atom(-3e9), INT32_MIN, -3e9f, 0, nullptr},
        {"float NaN", float_atom(k_nan), 0, k_nan, 0, nullptr},
        {"symbol 12abc", sym_atom("12abc"), 12, 12.0f, 0, nullptr},
        {"symbol  -3.5x", sym_atom("  -3.5x"), -3, -3.5f, 0, nullptr},
        {"symbol 99999999999", sym_atom("99999999999"), INT32_MAX, 1e11f, 0, nullptr},
        {"symbol abc", sym_atom("abc"), 0, 0.0f, 0, "abc: bad number"},
        {"symbol -", sym_atom("-"), 0, 0.0f, 0, "-: bad number"},
        {"null symbol", typed_atom(A_SYM), 0, 0.0f, 0, "(null): bad number"},
        {"object", obj, 0, 0.0f, 0, nullptr},
        {"nothing", typed_atom(A_NOTHING), 0, 0.0f, 0, nullptr},
        {"semicolon", typed_atom(A_SEMI), 0, 0.0f, 0, nullptr},
    };
    // Throws away lines left by earlier tests, which would otherwise be counted against the first
    // case.
    warnings_posted();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(atom_getlong(&c.atom), c.as_long);
        kro_float f = atom_getfloat(&c.atom);
        if (std::isnan(c.as_float))
            EXPECT_TRUE(std::isnan(f));
        else
            EXPECT_EQ(f, c.as_float);
        EXPECT_EQ(atom_getcharfix(&c.atom), c.charfix);
        std::vector<std::string> expected;
        // One warning comes from atom_getlong and one from atom_getfloat. atom_getcharfix runs
        // before the queue is read, so exactly two lines also show that it posts none.
        if (c.warning)
            expected = {c.warning, c.warning};
        EXPECT_EQ(warnings_posted(), expected);
    }
}

TEST(Atom, SettersStoreTypeAndValueAndRefuseANullAtom)
{
    t_atom a;
    int marker = 0;
    EXPECT_EQ(atom_setlong(&a, -5), 0);
    EXPECT_EQ(atom_gettype(&a), A_LONG);
    EXPECT_EQ(a.a_w.w_long, -5);
    EXPECT_EQ(atom_setfloat(&a, 1.1), 0);
    EXPECT_EQ(atom_gettype(&a), A_FLOAT);
    // The value is kept as a 32-bit float, so it equals 1.1f and not the double 1.1.
    EXPECT_EQ(a.a_w.w_float, 1.1f);
    EXPECT_EQ(atom_setsym(&a, ps_bang), 0);
    EXPECT_EQ(atom_getsym(&a), ps_bang);
    // Any pointer is accepted and only stored, so the address of an int serves as the object.
    EXPECT_EQ(atom_setobj(&a, &marker), 0);
    EXPECT_EQ(atom_gettype(&a), A_OBJ);
    EXPECT_EQ(atom_getobj(&a), &marker);

    EXPECT_EQ(atom_setlong(nullptr, 1), -2);
    EXPECT_EQ(atom_setfloat(nullptr, 1), -2);
    EXPECT_EQ(atom_setsym(nullptr, ps_bang), -2);
    EXPECT_EQ(atom_setobj(nullptr, &marker), -2);
}

TEST(Atom, NullAtomsAndOtherTypesGiveNeutralValues)
{
    t_atom l = long_atom(3);
    // A wrong type or a null atom gives the symbol ps_ and not a null pointer, whereas atom_getobj
    // gives null in both cases.
    EXPECT_EQ(atom_getsym(&l), ps_);
    EXPECT_EQ(atom_getobj(&l), nullptr);
    EXPECT_EQ(atom_getsym(nullptr), ps_);
    EXPECT_EQ(atom_getobj(nullptr), nullptr);
    EXPECT_EQ(atom_getlong(nullptr), 0);
    EXPECT_EQ(atom_getfloat(nullptr), 0.0f);
    EXPECT_EQ(atom_getcharfix(nullptr), 0);
    EXPECT_EQ(atom_gettype(nullptr), 0);
}

TEST(Atom, ArgumentReadersCheckEveryArgumentAndLeaveTheOutputAloneOnFailure)
{
    t_atom atoms[2] = {sym_atom("bang"), float_atom(1.1)};
    // Only the first case succeeds, and it reads the float 1.1 at index 1. Each other case breaks
    // one condition, so a reader that skipped that check would return 0.
    const struct {
        kro_int index, count;
        bool atoms_given, out_given;
        kro_int result;
    } cases[] = {
        {1, 2, true, true, 0},
        {2, 2, true, true, -1},   // index equal to count
        {-1, 2, true, true, -1},  // negative index
        {0, 0, true, true, -1},   // no atoms counted
        {0, 2, false, true, -1},  // no atom list
        {0, 2, true, false, -1},  // no output
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " count " << c.count);
        const t_atom *av = c.atoms_given ? atoms : nullptr;
        // The start values 77 and ps_int differ from what a successful read gives, so any write by
        // a failing reader is noticed.
        kro_int l = 77;
        kro_float f = 77;
        double d = 77;
        t_symbol *s = ps_int;
        EXPECT_EQ(atom_arg_getlong(c.out_given ? &l : nullptr, c.index, c.count, av), c.result);
        EXPECT_EQ(atom_arg_getfloat(c.out_given ? &f : nullptr, c.index, c.count, av), c.result);
        EXPECT_EQ(atom_arg_getdouble(c.out_given ? &d : nullptr, c.index, c.count, av), c.result);
        EXPECT_EQ(atom_arg_getsym(c.out_given ? &s : nullptr, c.index, c.count, av), c.result);
        bool read = c.result == 0;
        EXPECT_EQ(l, read ? 1 : 77);
        EXPECT_EQ(f, read ? 1.1f : 77.0f);
        EXPECT_EQ(d, read ? static_cast<double>(1.1f) : 77.0);  // through a 32-bit float
        // Success depends on the arguments and not on the atom's type: reading the float as a
        // symbol returns 0 and gives ps_.
        EXPECT_EQ(s, read ? ps_ : ps_int);
    }
}

TEST(Atom, DynamicArraysAreMadeOnlyWhenTheFixedArrayIsTooSmall)
{
    t_atom fixed[4];
    // The fixed array is handed back when the count just fits, and also for zero and negative
    // counts.
    EXPECT_EQ(atom_dynamic_start(fixed, 4, 4), fixed);
    EXPECT_EQ(atom_dynamic_start(fixed, 4, 0), fixed);
    EXPECT_EQ(atom_dynamic_start(fixed, 4, -3), fixed);

    t_atom *big = atom_dynamic_start(fixed, 4, 100);
    ASSERT_NE(big, nullptr);
    EXPECT_NE(big, fixed);
    // The block may be larger than asked for but not smaller; the loop then writes all 100 atoms
    // to it.
    EXPECT_GE(sysmem_ptrsize(big), static_cast<kro_int>(100 * sizeof(t_atom)));
    for (int i = 0; i < 100; i++)
        atom_setlong(big + i, i);
    atom_dynamic_end(fixed, big);
    atom_dynamic_end(fixed, fixed);    // the fixed array is never freed
    atom_dynamic_end(fixed, nullptr);

    consolequeue_takelines();
    // That many atoms need more bytes than a 32-bit size can express, so the call must refuse and
    // return null. It posts a single line, which is why the queue is emptied first.
    EXPECT_EQ(atom_dynamic_start(fixed, 4, INT32_MAX), nullptr);
    std::vector<t_console_line> lines = consolequeue_takelines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, 1);
    EXPECT_EQ(lines[0].text, "atom_dynamic_start: 2147483647 atoms are too many");
}

TEST(Atom, ObjectAtomsAreRecognisedByTheirLiveObjectsClassName)
{
    // Three classes under the names the tests look for, and one other.
    struct Named {
        const char *name;
        t_class *cls;
    } named[] = {{"string", nullptr}, {"atomarray", nullptr}, {"dictionary", nullptr}, {"other", nullptr}};
    for (Named &n : named)
        n.cls = class_new(n.name, nullptr, nullptr, sizeof(t_object), nullptr, 0);

    // The functions stand in the order of the first three class names, so test t must say yes
    // exactly when held equals t. The fourth class, "other", must match none of them.
    kro_int (*const tests[])(const t_atom *) = {atomisstring, atomisatomarray, atomisdictionary};
    for (int held = 0; held < 4; held++) {
        void *o = object_alloc(named[held].cls);
        ASSERT_NE(o, nullptr);
        t_atom a;
        atom_setobj(&a, static_cast<t_object *>(o));
        for (int t = 0; t < 3; t++)
            EXPECT_EQ(tests[t](&a), held == t ? 1 : 0) << named[held].name << " tested as " << named[t].name;
        // The object keeps its class here and only loses its magic number, so a test that looked
        // at the class name alone would still say yes.
        static_cast<t_object *>(o)->o_magic = 0;  // a dead object is never taken for one
        for (int t = 0; t < 3; t++)
            EXPECT_EQ(tests[t](&a), 0);
        // The mark is put back so that object_free gets a live object.
        static_cast<t_object *>(o)->o_magic = OBJ_MAGIC;
        object_free(o);
    }
    // An atom that holds no object and a null atom both give 0.
    t_atom none;
    atom_setlong(&none, 4);
    EXPECT_EQ(atomisstring(&none), 0);
    EXPECT_EQ(atomisdictionary(nullptr), 0);
}

}  // namespace

}  // namespace
}  // namespace atom_test
