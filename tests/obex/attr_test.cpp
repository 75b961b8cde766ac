// attr_test.cpp - attribute objects: types and widths, the default accessors
// of the three classes, filters, templates, display text, the tables.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/hashtab.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/console.h"
#include "obex/attr_internal.h"

namespace attr_test {
namespace {

using kro_native::as_method;
using kro_test::describe;
using kro_test::flt;
using kro_test::lng;
using kro_test::obj;
using kro_test::sym;

namespace {

// An owner with one field of every attribute type.
struct t_owner {
    // The object header comes first, so a t_owner pointer and a pointer to ob are the same address
    // and the casts between them hold.
    t_object ob;
    char c;
    kro_int l;
    float f32;
    double f64;
    t_symbol *s;
    void *p;
    t_object *o;
    t_atom a;
    kro_int arr[4];
    // Count field shared by arr and big. Tests that want a counted array pass its offset to
    // attr_offset_array_new; an offset of 0 there stands for no count field.
    kro_int count;
    // Twelve elements leave room for a count of 11, which is within the array but above the nine
    // arguments that getformat gives.
    kro_int big[12];
};

// The class is built on the first call and kept in a function static, so it is not created before
// a test asks for it, and later owners share the same class.
t_class *owner_class()
{
    static t_class *c = [] {
        t_class *k = class_new("attrtest_owner", nullptr, nullptr, sizeof(t_owner), nullptr, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

// Ties the owner's life to the scope, so it is freed even when an ASSERT leaves the test early. Do
// not copy an Owner: both destructors would free the same x.
struct Owner {
    t_owner *x = static_cast<t_owner *>(object_alloc(owner_class()));
    ~Owner() { object_free(x); }
};

// A filter that doubles every long and records how many atoms it saw, and a
// count of freed filters.
struct t_doubler {
    t_object ob;
    // Overwritten by each filter call, so it holds the atom count of the latest call and not a
    // sum.
    kro_int seen;
};
// Grows whenever any test frees a doubler, so a test that checks it must first set it to 0.
int g_filters_freed = 0;

// Works in place: the atoms handed in are the ones changed, and the null result carries no
// information. Each atom is read as a long and written back as a long, so 5 becomes 10.
void *doubler_filter(t_doubler *f, t_symbol *s, kro_int ac, t_atom *av, void *, t_object *)
{
    EXPECT_EQ(s, _common_symbols->s_filter);
    f->seen = ac;
    for (kro_int i = 0; i < ac; ++i)
        atom_setlong(&av[i], atom_getlong(&av[i]) * 2);
    return nullptr;
}
// Counts clones as well as originals, since both belong to the same class.
void doubler_free(t_doubler *) { ++g_filters_freed; }

t_class *doubler_class()
{
    static t_class *c = [] {
        t_class *k = class_new("attrtest_doubler", nullptr, as_method(doubler_free), sizeof(t_doubler), nullptr, 0);
        class_addmethod(k, as_method(doubler_filter), "filter", A_CANT, 0);
        // Gives the filter a clone method, which the clone test needs in order to find a second,
        // separate filter on the copied attribute.
        class_addmethod(k, as_method(object_clone_generic), "object_clone", A_CANT, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

// The filter goes to the attribute it is installed on, which frees it along with itself. Tests
// therefore never free a doubler, and must read its fields before freeing the attribute.
t_doubler *new_doubler() { return static_cast<t_doubler *>(object_alloc(doubler_class())); }

// The value of attr read from owner through "get", as described atoms.
std::vector<std::string> read_all(t_object *attr, void *owner)
{
    // A zero count with a null array asks the getter to supply the array itself. That array
    // belongs to the caller, hence the sysmem_freeptr once the atoms have been turned into
    // strings.
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_method(attr, _common_symbols->s_get, owner, &ac, &av);
    std::vector<std::string> out;
    for (kro_int i = 0; i < ac; ++i)
        out.push_back(describe(av[i]));
    sysmem_freeptr(av);
    return out;
}

// The vector is this function's own copy, so data() is a writable array that stays alive until the
// set method returns. The owner may be null for attributes that hold their own values.
void write_all(t_object *attr, void *owner, std::vector<t_atom> atoms)
{
    object_method(attr, _common_symbols->s_set, owner, kro_int(atoms.size()), atoms.data());
}

t_symbol *type(const char *name) { return gensym(name); }

//==============================================================================
// Types: a class's field and the attribute's type agree in width.

struct TypeCase {
    const char *type;    // attribute type
    // Added to width, this gives the position of the first byte after the field, which the test
    // inspects for overruns.
    size_t offset;       // field of t_owner
    size_t width;        // the field's size
    t_atom (*in)();      // value set (made once the kernel runs)
    std::string out;     // value read back
};

class AttrTypes : public ::testing::TestWithParam<TypeCase> {};

// Fills the owner with a known byte, sets one field through the attribute, then checks three
// things: the width reported for the type, the value read back, and the byte just past the field.
TEST_P(AttrTypes, AnOffsetAttributeWritesExactlyItsFieldAndReadsItBack)
{
    const TypeCase &tc = GetParam();
    Owner owner;
    // The fill starts after the object header, because the kernel still needs the header to
    // dispatch on the owner and to free it.
    std::memset(reinterpret_cast<char *>(owner.x) + sizeof(t_object), 0xAB, sizeof(t_owner) - sizeof(t_object));
    // Flags of 0 and two null accessors ask for the default getter and setter, which reach the
    // value at the given offset inside the owner.
    t_object *attr = attr_offset_new("v", type(tc.type), 0, nullptr, nullptr, kro_int(tc.offset));
    ASSERT_NE(attr, nullptr);

    EXPECT_EQ(size_t(attribute_sizeof(type(tc.type))), tc.width);
    write_all(attr, owner.x, {tc.in()});
    EXPECT_EQ(read_all(attr, owner.x), std::vector<std::string>{tc.out});
    // The bytes right after the field are untouched.
    auto *after = reinterpret_cast<unsigned char *>(owner.x) + tc.offset + tc.width;
    // For the char case this byte is padding after c, which still holds the fill. Writing 65 as a
    // wider integer would replace it with another byte of that integer.
    EXPECT_EQ(*after, 0xAB);
    object_free(attr);
}

// The float inputs 2.5 and 0.25 are exact in single precision, so they read back unchanged. The
// pointer and object rows compare just the atom's type; the address itself is checked in the next
// test. The last argument names each case after its attribute type.
INSTANTIATE_TEST_SUITE_P(
    EveryType, AttrTypes,
    ::testing::Values(TypeCase{"char", offsetof(t_owner, c), sizeof(char), [] { return lng(65); }, "long:65"},
                      TypeCase{"long", offsetof(t_owner, l), sizeof(kro_int), [] { return lng(-7); }, "long:-7"},
                      TypeCase{"float32", offsetof(t_owner, f32), sizeof(float), [] { return flt(2.5); }, "float:2.5"},
                      TypeCase{"float64", offsetof(t_owner, f64), sizeof(double), [] { return flt(0.25); }, "float:0.25"},
                      TypeCase{"symbol", offsetof(t_owner, s), sizeof(t_symbol *), [] { return sym("hi"); }, "sym:hi"},
                      TypeCase{"pointer", offsetof(t_owner, p), sizeof(void *), [] { return obj(nullptr); }, "type:4"},
                      TypeCase{"object", offsetof(t_owner, o), sizeof(t_object *), [] { return obj(nullptr); }, "type:4"},
                      TypeCase{"atom", offsetof(t_owner, a), sizeof(t_atom), [] { return sym("whole"); }, "sym:whole"}),
    [](const ::testing::TestParamInfo<TypeCase> &info) { return std::string(info.param.type); });

TEST(Attr, APointerAttributeKeepsAllEightBytesOfThePointer)
{
    // Uses the owner's own address as the value. A store of only four bytes would lose the upper
    // half of an address that has one.
    Owner owner;
    t_object *attr = attr_offset_new("p", type("pointer"), 0, nullptr, nullptr, offsetof(t_owner, p));
    t_atom a = obj(&owner.x->ob);
    write_all(attr, owner.x, {a});
    EXPECT_EQ(owner.x->p, static_cast<void *>(owner.x));
    object_free(attr);
}

TEST(Attr, AnUnknownTypeHasNoWidthAndSaysSo)
{
    // Drains messages left by earlier tests, so the comparison below sees only the two that this
    // test causes.
    kro_test::console_texts();
    EXPECT_EQ(attribute_sizeof(gensym("quaternion")), 0);
    EXPECT_EQ(attribute_sizeof(nullptr), 0);
    EXPECT_EQ(kro_test::console_texts(),
              (std::vector<std::string>{"attribute: unknown type 'quaternion'", "attribute: unknown type 'NULL'"}));
}

//==============================================================================
// "attribute": values held by the attribute.

TEST(Attr, ACharAttributeCutsToEightBitsAndReadsUnsigned)
{
    t_object *attr = attribute_new("c", type("char"), 0, nullptr, nullptr);
    // 300 is 256 + 44, so keeping the low eight bits leaves 44.
    write_all(attr, nullptr, {lng(300)});
    EXPECT_EQ(read_all(attr, nullptr), std::vector<std::string>{"long:44"});
    // The low eight bits of -1 are all ones. They read back as 255 and not -1, which shows that
    // the stored char is taken as unsigned.
    write_all(attr, nullptr, {lng(-1)});
    EXPECT_EQ(read_all(attr, nullptr), std::vector<std::string>{"long:255"});
    object_free(attr);
}

TEST(Attr, AFloat64SetFromALongGoesThroughTheSinglePrecisionAtom)
{
    t_object *attr = attribute_new("d", type("float64"), 0, nullptr, nullptr);
    // 16777217 is 2^24 + 1, the first positive integer that a float cannot hold. Passing through
    // the atom's float rounds it to 16777216, although a double could hold it exactly.
    write_all(attr, nullptr, {lng(16777217)});
    // Looks at the stored double directly, which shows that the precision is already lost when the
    // value is set and not only when it is read.
    EXPECT_DOUBLE_EQ(*reinterpret_cast<double *>(reinterpret_cast<t_attribute *>(attr)->value), 16777216.0);
    kro_int ac = 0;
    t_atom *av = nullptr;
    attribute_method_get(nullptr, attr, &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(av[0].a_type, A_FLOAT);
    EXPECT_EQ(av[0].a_w.w_float, 16777216.0f);
    sysmem_freeptr(av);
    object_free(attr);
}

TEST(Attr, ANewAttributeWithoutTypeHoldsOneZeroAtom)
{
    // With a null type the attribute falls back to "atom", and its single initial value is an atom
    // whose type field is still 0.
    t_object *attr = attribute_new("a", nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(object_method(attr, _common_symbols->s_gettype), _common_symbols->s_atom);
    EXPECT_EQ(read_all(attr, nullptr), std::vector<std::string>{"type:0"});
    object_free(attr);
}

TEST(Attr, AnEmptySetLeavesTheAttributeEmptyAndItReadsAsNothing)
{
    t_object *attr = attribute_new("a", type("long"), 0, nullptr, nullptr);
    // An empty set succeeds here, since the attribute can simply hold no values. The offset
    // attribute below refuses the same call because its field cannot be absent.
    EXPECT_EQ(attribute_method_set(nullptr, attr, 0, nullptr), 0);
    // The count starts at 5 to show that the getter writes 0 back. With a null array the 5 is not
    // taken as the capacity of a caller's array.
    kro_int ac = 5;
    t_atom *av = nullptr;
    EXPECT_EQ(attribute_method_get(nullptr, attr, &ac, &av), 0);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);
    EXPECT_EQ(attribute_method_get(nullptr, nullptr, &ac, &av), KRO_ERR_INVALID_PTR);
    object_free(attr);
}

TEST(Attr, ACallersArrayLimitsHowManyValuesAreRead)
{
    t_object *attr = attribute_new("a", type("long"), 0, nullptr, nullptr);
    write_all(attr, nullptr, {lng(1), lng(2), lng(3)});
    t_atom two[2];
    // With a non-null array, ac is its capacity on entry and the number of atoms written on
    // return. The getter fills the array in place, so nothing is freed here; the third value is
    // left out.
    kro_int ac = 2;
    t_atom *av = two;
    attribute_method_get(nullptr, attr, &ac, &av);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(av, two);
    EXPECT_EQ(describe(two[1]), "long:2");
    object_free(attr);
}

TEST(Attr, SizeResizesKeepingValuesAndSettypeReconvertsThem)
{
    t_object *attr = attribute_new("a", type("long"), 0, nullptr, nullptr);
    write_all(attr, nullptr, {lng(1), lng(2)});
    // Growing from two values to three keeps 1 and 2 and adds a zero.
    object_method(attr, _common_symbols->s_size, 3);
    EXPECT_EQ(read_all(attr, nullptr), (std::vector<std::string>{"long:1", "long:2", "long:0"}));
    // Changing the type converts the stored values, so the longs 1, 2, 0 become floats instead of
    // having their bytes read as another type.
    object_method(attr, gensym("settype"), type("float64"));
    EXPECT_EQ(read_all(attr, nullptr), (std::vector<std::string>{"float:1", "float:2", "float:0"}));
    object_free(attr);
}

//==============================================================================
// "attr_offset" and "attr_offset_array".

TEST(Attr, AnOffsetAttributeRefusesAnEmptySet)
{
    Owner owner;
    // A non-zero start value, so a refused set that still cleared the field would be noticed.
    owner.x->l = 9;
    t_object *attr = attr_offset_new("l", type("long"), 0, nullptr, nullptr, offsetof(t_owner, l));
    EXPECT_EQ(attr_offset_set(owner.x, attr, 0, nullptr), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(owner.x->l, 9);
    object_free(attr);
}

TEST(Attr, AnArrayWithoutCountFieldClearsTheElementsNotSet)
{
    Owner owner;
    // The 7s mark elements that a set does not touch; here none may survive.
    for (kro_int &v : owner.x->arr)
        v = 7;
    // After the two accessors come the count offset, 0 here for none, and the data offset. Without
    // a count the array always has its maximum of 4 values, so setting two must clear the other
    // two, and a get returns four.
    t_object *attr = attr_offset_array_new("arr", type("long"), 4, 0, nullptr, nullptr, 0, offsetof(t_owner, arr));
    write_all(attr, owner.x, {lng(1), lng(2)});
    EXPECT_EQ(std::vector<kro_int>(owner.x->arr, owner.x->arr + 4), (std::vector<kro_int>{1, 2, 0, 0}));
    EXPECT_EQ(read_all(attr, owner.x).size(), 4u);
    object_free(attr);
}

TEST(Attr, AnArrayWithCountFieldStoresTheCountAndKeepsTheRest)
{
    Owner owner;
    for (kro_int &v : owner.x->arr)
        v = 7;
    // The same array, now with a count field. The count of 2 tells readers where the valid values
    // end, so the setter can leave the old 7s in the last two elements.
    t_object *attr = attr_offset_array_new("arr", type("long"), 4, 0, nullptr, nullptr, offsetof(t_owner, count),
                                           offsetof(t_owner, arr));
    write_all(attr, owner.x, {lng(1), lng(2)});
    EXPECT_EQ(owner.x->count, 2);
    EXPECT_EQ(std::vector<kro_int>(owner.x->arr, owner.x->arr + 4), (std::vector<kro_int>{1, 2, 7, 7}));
    EXPECT_EQ(read_all(attr, owner.x), (std::vector<std::string>{"long:1", "long:2"}));
    object_free(attr);
}

TEST(Attr, AnArrayGetReadsNoMoreThanTheCallersArrayNorTheMaximum)
{
    Owner owner;
    t_object *attr = attr_offset_array_new("arr", type("long"), 4, 0, nullptr, nullptr, offsetof(t_owner, count),
                                           offsetof(t_owner, arr));
    // Written straight into the field, as the owner's own code could do, so the getter cannot
    // assume that the count came from its setter.
    owner.x->count = 4;
    t_atom two[2];
    kro_int ac = 2;
    t_atom *av = two;
    attr_offset_array_get(owner.x, attr, &ac, &av);
    EXPECT_EQ(ac, 2);
    // A count field larger than the array is clamped to the array's maximum.
    owner.x->count = 1000;
    EXPECT_EQ(read_all(attr, owner.x).size(), 4u);
    // A negative count reads as an empty array and is not used as a size.
    owner.x->count = -3;
    EXPECT_EQ(read_all(attr, owner.x).size(), 0u);
    object_free(attr);
}

//==============================================================================
// Methods of every attribute object.

TEST(Attr, GetmethodtypeFollowsTheKindBitsInTheirOrder)
{
    // The pairs fix the precedence of the kind bits: KIND4 wins over KIND2, KIND2 over KIND3, and
    // KIND3 over KIND1. With no kind bit the answer is 8. Get and set bits are judged separately,
    // so a get bit leaves the set answer at 8.
    struct Case {
        kro_int flags;
        kro_int get;
        kro_int set;
    } cases[] = {
        {0, 8, 8},
        {ATTR_FLAG_GET_KIND1, 0x41, 8},
        {ATTR_FLAG_GET_KIND1 | ATTR_FLAG_GET_KIND3, 0x43, 8},
        {ATTR_FLAG_GET_KIND2 | ATTR_FLAG_GET_KIND3, 0x42, 8},
        {ATTR_FLAG_GET_KIND4 | ATTR_FLAG_GET_KIND2, 0x44, 8},
        {ATTR_FLAG_SET_KIND1 | ATTR_FLAG_SET_KIND4, 8, 0x44},
        {ATTR_FLAG_SET_KIND3, 8, 0x43},
    };
    t_object *attr = attribute_new("k", type("long"), 0, nullptr, nullptr);
    for (const Case &c : cases) {
        // setflags must replace the old flags, not add to them. Otherwise KIND1 and KIND4 from
        // earlier rows would still take part in later answers.
        object_method(attr, _common_symbols->s_setflags, c.flags);
        auto answer = [&](t_symbol *which) {
            // object_method returns a pointer-sized result, so a numeric answer has to go through
            // kro_word before it can be compared.
            return kro_int(reinterpret_cast<kro_word>(object_method(attr, gensym("getmethodtype"), which)));
        };
        EXPECT_EQ(answer(_common_symbols->s_get), c.get) << c.flags;
        EXPECT_EQ(answer(_common_symbols->s_set), c.set) << c.flags;
    }
    object_free(attr);
}

TEST(Attr, TheFlagsAnswerTheFourChecks)
{
    // One flag from each side: NOSET turns off canset but leaves usercanset at 1, and NOUSERGET
    // turns off usercanget but leaves canget at 1. The general and user checks do not imply each
    // other.
    t_object *attr = attribute_new("k", type("long"), ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERGET, nullptr, nullptr);
    auto ask = [&](const char *s) { return reinterpret_cast<kro_word>(object_method(attr, gensym(s))); };
    EXPECT_EQ(ask("canget"), 1);
    EXPECT_EQ(ask("canset"), 0);
    EXPECT_EQ(ask("usercanget"), 0);
    EXPECT_EQ(ask("usercanset"), 1);
    EXPECT_EQ(ask("class_attribute"), 1);
    object_free(attr);
}

TEST(Attr, ASetFilterWorksOnACopyOfAtMost256Atoms)
{
    t_object *attr = attribute_new("a", type("long"), 0, nullptr, nullptr);
    t_doubler *f = new_doubler();
    EXPECT_EQ(reinterpret_cast<kro_word>(object_method(attr, _common_symbols->s_filterset, f)), 0);
    // Installing the filter swaps the setter for a wrapper that runs the filter before the value
    // is stored.
    EXPECT_EQ(object_method(attr, _common_symbols->s_getmethod, _common_symbols->s_set),
              reinterpret_cast<void *>(as_method(attr_filterset_wrap)));
    std::vector<t_atom> atoms(300, lng(5));
    write_all(attr, nullptr, atoms);
    // The wrapper passes on the first 256 of the 300 atoms, and the other 44 are dropped: the
    // stored value has 256 elements too.
    EXPECT_EQ(f->seen, 256);
    EXPECT_EQ(describe(atoms[0]), "long:5");
    std::vector<std::string> value = read_all(attr, nullptr);
    ASSERT_EQ(value.size(), 256u);
    EXPECT_EQ(value[0], "long:10");
    object_free(attr);
}

TEST(Attr, AGetFilterChangesTheAtomsRead)
{
    t_object *attr = attribute_new("a", type("long"), 0, nullptr, nullptr);
    write_all(attr, nullptr, {lng(3)});
    // Installed after the set and on the get side, so the 3 is stored unfiltered and doubled on
    // its way out.
    object_method(attr, _common_symbols->s_filterget, new_doubler());
    EXPECT_EQ(read_all(attr, nullptr), std::vector<std::string>{"long:6"});
    object_free(attr);
}

TEST(Attr, AnObjectWithoutFilterMethodIsRefusedAsFilter)
{
    t_object *attr = attribute_new("a", type("long"), 0, nullptr, nullptr);
    Owner notfilter;
    // The owner class has no "filter" method, so the call answers -1 and the setter stays the
    // default. A refused object remains the caller's, and Owner frees it.
    EXPECT_EQ(kro_int(reinterpret_cast<kro_word>(object_method(attr, _common_symbols->s_filterset, notfilter.x))), -1);
    EXPECT_EQ(object_method(attr, _common_symbols->s_getmethod, _common_symbols->s_set),
              reinterpret_cast<void *>(as_method(attribute_method_set)));
    object_free(attr);
}

TEST(Attr, ACloneHasItsOwnValuesAndFilters)
{
    g_filters_freed = 0;
    t_object *attr = attribute_new("a", type("long"), 0, nullptr, nullptr);
    write_all(attr, nullptr, {lng(1), lng(2)});
    object_method(attr, _common_symbols->s_filterget, new_doubler());
    t_object *copy = object_clone(attr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(reinterpret_cast<t_attr *>(copy)->filterget, reinterpret_cast<t_attr *>(attr)->filterget);
    EXPECT_NE(reinterpret_cast<t_attribute *>(copy)->value, reinterpret_cast<t_attribute *>(attr)->value);
    // The original goes first, so the read that follows would fail if the copy still used the
    // original's values or filter. The copy's own doubler turns 1 and 2 into 2 and 4.
    object_free(attr);
    EXPECT_EQ(read_all(copy, nullptr), (std::vector<std::string>{"long:2", "long:4"}));
    object_free(copy);
    // One doubler was installed and one was made by the clone, and each attribute freed its own.
    EXPECT_EQ(g_filters_freed, 2);
}

TEST(Attr, GetformatGivesOneDollarArgumentPerValueUpToNine)
{
    Owner owner;
    t_object *arr = attr_offset_array_new("big", type("long"), 12, 0, nullptr, nullptr, offsetof(t_owner, count),
                                          offsetof(t_owner, big));
    t_object *empty = attribute_new("e", type("long"), 0, nullptr, nullptr);
    // A new attribute starts with one value, so it has to be emptied explicitly to reach the
    // zero-value case.
    attribute_method_set(nullptr, empty, 0, nullptr);
    struct Case {
        t_object *attr;
        // Written to the owner's count field before each call, so it sets the size of arr. Six
        // values give six arguments, eleven stop at nine, and an attribute with no values still
        // gives one. The empty attribute ignores the field.
        kro_int count;
        std::vector<std::string> expected;
    } cases[] = {
        {arr, 6, {"dollar:1", "dollar:2", "dollar:3", "dollar:4", "dollar:5", "dollar:6"}},
        {arr, 11, {"dollar:1", "dollar:2", "dollar:3", "dollar:4", "dollar:5", "dollar:6", "dollar:7", "dollar:8",
                   "dollar:9"}},
        {empty, 0, {"dollar:1"}},
    };
    for (const Case &c : cases) {
        owner.x->count = c.count;
        kro_int ac = 0;
        t_atom *av = nullptr;
        object_method(c.attr, _common_symbols->s_getformat, owner.x, &ac, &av);
        std::vector<std::string> got;
        for (kro_int i = 0; i < ac; ++i)
            got.push_back(describe(av[i]));
        EXPECT_EQ(got, c.expected);
        sysmem_freeptr(av);
    }
    object_free(arr);
    object_free(empty);
}

TEST(Attr, GettextShowsAtMostTheAtomsAskedForAndMarksTheCut)
{
    t_object *attr = attribute_new("a", type("long"), 0, nullptr, nullptr);
    std::vector<t_atom> ten;
    for (kro_int i = 1; i <= 10; ++i)
        ten.push_back(lng(i));
    write_all(attr, nullptr, ten);
    Owner owner;
    struct Case {
        // Zero means no limit for either. The marker is not counted against maxchars: "1 2 3"
        // already uses the five characters, and " ..." is added after it.
        kro_int maxatoms, maxchars;
        const char *text;
    } cases[] = {
        {4, 0, "1 2 3 4 ..."},
        {0, 0, "1 2 3 4 5 6 7 8 9 10"},
        {0, 5, "1 2 3 ..."},
    };
    for (const Case &c : cases) {
        kro_int size = 0;
        char *text = nullptr;
        object_method(attr, gensym("gettext"), owner.x, &size, &text, c.maxatoms, c.maxchars, 0);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        sysmem_freeptr(text);
    }
    // Six bytes hold "1 2 3" and its terminator. In a caller's buffer the text is cut to fit and
    // no marker is added.
    char small[6];
    kro_int size = sizeof small;
    char *out = small;
    object_method(attr, gensym("gettext"), owner.x, &size, &out, 0, 0, 0);
    EXPECT_STREQ(small, "1 2 3");
    object_free(attr);
}

//==============================================================================
// Tables.

TEST(Attr, ASecondClassAttributeOfTheSameNameReplacesAndFreesTheFirst)
{
    g_filters_freed = 0;
    t_class *c = class_new("attrtest_replace", nullptr, nullptr, sizeof(t_owner), nullptr, 0);
    t_object *first = attribute_new("v", type("long"), 0, nullptr, nullptr);
    // The filter serves as a witness: its free count shows that the replaced attribute really was
    // freed and not merely dropped from the table.
    object_method(first, _common_symbols->s_filterget, new_doubler());
    t_object *second = attribute_new("v", type("long"), 0, nullptr, nullptr);
    EXPECT_EQ(class_addattr(c, first), 0);
    EXPECT_EQ(class_addattr(c, second), 0);
    EXPECT_EQ(g_filters_freed, 1);
    EXPECT_EQ(class_attr_get(c, gensym("v")), second);
    EXPECT_EQ(class_addattr(c, nullptr), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(class_addattr(nullptr, second), KRO_ERR_INVALID_PTR);
    class_free(c);
}

TEST(Attr, StickyAttributesOfAClassAreClonedOntoEachNewAttribute)
{
    t_class *c = class_new("attrtest_sticky", nullptr, nullptr, sizeof(t_owner), nullptr, 0);
    t_object *label = attribute_new("label", type("symbol"), 0, nullptr, nullptr);
    // Must come before class_addattr, since the sticky attribute is copied at the moment another
    // attribute is added.
    ASSERT_EQ(class_sticky(c, _common_symbols->s_sticky_attr, gensym("label"), label), 0);
    t_object *v = attribute_new("v", type("long"), 0, nullptr, nullptr);
    EXPECT_EQ(class_addattr(c, v), 0);
    // Attributes are objects and can carry attributes themselves. The label is looked up on v, and
    // it must be a copy, so that v and the class do not share one object.
    t_object *own = object_attr_get(v, gensym("label"));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, label);
    class_free(c);
}

}  // namespace

}  // namespace
}  // namespace attr_test
