// objnew_test.cpp - allocating, making by name, cloning and freeing objects,
// "object_reference" and the video-engine binding.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classregistry.h"
#include "obex/dvn.h"
#include "support/creator.h"
#include "obex/objnew_internal.h"

namespace objnew_test {
namespace {

namespace {

// An instance of the test classes: header, extension table, two fields.
struct t_thing {
    // Must stay first: the tests read the same address as a t_thing and as a t_object.
    t_object ob;       // header
    // Its position is handed to the class with class_obexoffset_set, which is how object_alloc
    // knows where to store the table.
    t_object *obex;    // extension table; owned by the object
    kro_int number;    // a field
    t_symbol *name;    // a field
};

template <typename F>
method M(F fn)
{
    // Class functions have many signatures while class_new and class_addmethod take one pointer
    // type, so each registration here goes through this cast.
    return fn_cast<method>(fn);
}

std::string fresh_name(const char *stem)
{
    // Classes stay registered under their names for the rest of the process. The static counter
    // gives each call a new name, such as objnew_test_clone_7, so tests cannot pick up one
    // another's classes, even when the run is repeated.
    static int serial = 0;
    return std::string("objnew_test_") + stem + "_" + std::to_string(++serial);
}

// A class of t_thing with its extension table inside, registered in "nobox".
// The constructor takes up to two type codes.
t_class *thing_class(const char *stem, kro_int flags = 0, method ctor = nullptr, kro_int type1 = 0, kro_int type2 = 0)
{
    // The type codes form a list that ends at the first 0. With both defaults the list is empty,
    // and with type1 alone the default type2 already ends it.
    t_class *c = class_new(fresh_name(stem).c_str(), ctor, nullptr, sizeof(t_thing), nullptr, type1, type2, 0);
    c->c_flags |= flags;
    class_obexoffset_set(c, offsetof(t_thing, obex));
    // object_clone and object_clonable depend on this method; the class built without it further
    // down cannot be cloned.
    class_addmethod(c, M(&object_clone_generic), "object_clone", A_CANT, 0);
    // Registration lets object_new and object_new_typed find the class by its symbol. object_alloc
    // takes the class pointer and does not need the name.
    class_register(_common_symbols->s_nobox, c);
    return c;
}

// What the native test constructor received.
std::vector<kro_word> g_words;

// Sixteen word parameters match the fixed call that object_new makes to an A_CANT constructor. The
// result is a recognisable number and no object, so a test may compare it but must not free it.
void *record_words(kro_word a, kro_word b, kro_word c, kro_word d, kro_word e, kro_word f, kro_word g, kro_word h,
                   kro_word i, kro_word j, kro_word k, kro_word l, kro_word m, kro_word n, kro_word o, kro_word p)
{
    g_words = {a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p};
    return reinterpret_cast<void *>(0x1234);
}

// Checks a fresh instance field by field: the class flags are 0 here, so each field after the
// header starts as zero, except the table word, which gets a real table.
TEST(ObjectAlloc, WritesTheHeaderAndZeroFillsTheFields)
{
    t_class *c = thing_class("header");
    t_thing *x = static_cast<t_thing *>(object_alloc(c));
    ASSERT_NE(x, nullptr);
    // The header points one entry past the start of the class's message list, not at its first
    // entry.
    EXPECT_EQ(x->ob.o_messlist, c->c_messlist + 1);
    EXPECT_EQ(x->ob.o_magic, OBJ_MAGIC);
    EXPECT_EQ(x->ob.o_inlet, nullptr);
    EXPECT_EQ(x->ob.o_outlet, nullptr);
    EXPECT_EQ(x->number, 0);
    EXPECT_EQ(x->name, nullptr);
    EXPECT_NE(x->obex, nullptr);
    EXPECT_EQ(object_obex_get(x), x->obex);
    EXPECT_EQ(object_free(x), 0);
    EXPECT_EQ(object_alloc(nullptr), nullptr);
}

TEST(ObjectAlloc, WithTheNoZeroFlagTheAllocatorsBytesStay)
{
    // Runs the same steps once with ordinary zero filling and once with the flag that leaves the
    // memory as it is.
    for (kro_int flags : {0, int(CLASS_FLAG_DO_NOT_ZERO)}) {
        SCOPED_TRACE(flags);
        t_class *c = thing_class("nozero", flags);
        // The heap hands the block just freed back for the same size.
        char *block = static_cast<char *>(sysmem_newptr(c->c_size));
        // The pattern has to be in the block before it is released, because the next allocation of
        // this size is expected to reuse it with its old contents.
        std::memset(block, 0xA5, size_t(c->c_size));
        sysmem_freeptr(block);
        t_thing *x = static_cast<t_thing *>(object_alloc(c));
        // Everything below rests on getting the same block back. With another block the old bytes
        // would be unknown, so the test stops here.
        ASSERT_EQ(reinterpret_cast<char *>(x), block);
        // Compared as unsigned because a 32-bit value of four 0xA5 bytes is negative when read as
        // signed.
        EXPECT_EQ(uint32_t(x->number), flags ? 0xA5A5A5A5u : 0u);
        EXPECT_NE(x->obex, nullptr);  // the table word is always written
        object_free(x);
    }
}

// Runs 44 combinations: two header kinds, two flag settings and eleven body lengths. A length just
// below or above a clearing width shows whether a tail is missed. Length 17, for instance, leaves
// one byte after a 16-byte step.
TEST(ObjectAlloc, AClassWithoutTableWordClearsExactlyItsBodyWhateverItsLength)
{
    // Bodies around the widths object_alloc clears them with (8, 16, 32).
    const size_t bodies[] = {1, 7, 8, 12, 15, 16, 17, 31, 32, 33, 48};
    for (char tiny : {0, 1}) {
        for (kro_int flags : {0, int(CLASS_FLAG_DO_NOT_ZERO)}) {
            for (size_t body : bodies) {
                SCOPED_TRACE(std::to_string(tiny) + " " + std::to_string(flags) + " " + std::to_string(body));
                // The body starts right after whichever header the class uses, so this size serves
                // both for the class size and for finding the body in the instance.
                size_t header = tiny ? OBJ_TINY_HEADER_SIZE : sizeof(t_object);
                t_class *c = class_new(fresh_name("plain").c_str(), nullptr, nullptr, kro_int(header + body),
                                       nullptr, 0);
                // Must be set before object_alloc, since the header kind decides where clearing
                // begins.
                c->c_tiny = tiny;
                c->c_flags |= flags;
                char *block = static_cast<char *>(sysmem_newptr(c->c_size));
                // Header and body together are the whole instance size, so no byte keeps an
                // earlier value that could pass for a cleared one.
                std::memset(block, 0xA5, header + body);
                sysmem_freeptr(block);
                char *x = static_cast<char *>(object_alloc(c));
                ASSERT_EQ(x, block);
                EXPECT_EQ(reinterpret_cast<t_object *>(x)->o_magic, OBJ_MAGIC);
                // Built with an explicit length because the body may consist of zero bytes;
                // comparing as C strings would stop at the first of them.
                std::string expected(body, flags ? '\xA5' : '\0');
                EXPECT_EQ(std::string(x + header, body), expected);
                object_free(x);
            }
        }
    }
}

// Eight bytes cannot hold a full header, so allocation must fail with one console line. The same
// class then becomes a tiny one whose size is exactly its header, which is the smallest size that
// still works.
TEST(ObjectAlloc, AClassTooSmallForItsHeaderMakesNoInstanceAndSaysSo)
{
    t_class *c = class_new(fresh_name("tiny").c_str(), nullptr, nullptr, 8, nullptr, 0);
    // Empties the queue first, so that the count below covers only what object_alloc says.
    consolequeue_takelines();
    EXPECT_EQ(object_alloc(c), nullptr);
    EXPECT_EQ(consolequeue_takelines().size(), 1u);
    c->c_tiny = 1;
    c->c_size = int16_t(OBJ_TINY_HEADER_SIZE);
    void *x = object_alloc(c);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_free(x), 0);
}

TEST(ObjectAlloc, AnExtensionOffsetOutsideTheInstanceGetsNoTable)
{
    t_class *c = thing_class("offset");
    // A table word at offset sizeof(t_thing) would lie wholly outside the instance. The object is
    // still made, but without a table and with one console line.
    class_obexoffset_set(c, sizeof(t_thing));  // one word past the end
    consolequeue_takelines();
    t_thing *x = static_cast<t_thing *>(object_alloc(c));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(consolequeue_takelines().size(), 1u);
    // The valid offset is put back before the object is freed, so that object_free finds the empty
    // word inside the instance and does not look past its end.
    class_obexoffset_set(c, offsetof(t_thing, obex));
    EXPECT_EQ(x->obex, nullptr);
    object_free(x);
}

struct BoxCase {
    const char *what;
    kro_int flags;
    // Whether the symbols for the patcher and the box point at objects while the instance is
    // allocated.
    bool bind;
    bool has_patcher;
    // Differs from has_patcher for user-interface classes, which record the patcher but not the
    // box.
    bool has_box;
};

// object_alloc takes the patcher and box from the s_thing of two shared symbols and stores them in
// the new object's extension table, where object_obex_lookup finds them. The class flags decide
// which of the two are recorded.
TEST(ObjectAlloc, BoxClassesRecordThePatcherAndBoxBeingBuilt)
{
    const BoxCase cases[] = {
        {"box class, nothing being built", CLASS_FLAG_BOX, false, false, false},
        {"box class", CLASS_FLAG_BOX, true, true, true},
        {"user-interface box class", CLASS_FLAG_BOX | CLASS_FLAG_UIOBJECT, true, true, false},
        {"other class", 0, true, false, false},
    };
    // Ordinary objects are enough for both roles, since the test compares only pointers.
    t_class *holder = thing_class("holder");
    t_object *patcher = static_cast<t_object *>(object_alloc(holder));
    t_object *box = static_cast<t_object *>(object_alloc(holder));
    for (const BoxCase &k : cases) {
        SCOPED_TRACE(k.what);
        t_class *c = thing_class("boxed", k.flags);
        _common_symbols->s_hash_P->s_thing = k.bind ? patcher : nullptr;
        _common_symbols->s_hash_B->s_thing = k.bind ? box : nullptr;
        void *x = object_alloc(c);
        // These symbols are shared by the whole process. They are cleared straight after the
        // allocation so that no later object records this patcher and box.
        _common_symbols->s_hash_P->s_thing = nullptr;
        _common_symbols->s_hash_B->s_thing = nullptr;
        // Starting from null makes a lookup that finds nothing compare as "not recorded".
        t_object *p = nullptr, *b = nullptr;
        object_obex_lookup(x, _common_symbols->s_hash_P, &p);
        object_obex_lookup(x, _common_symbols->s_hash_B, &b);
        EXPECT_EQ(p, k.has_patcher ? patcher : nullptr);
        EXPECT_EQ(b, k.has_box ? box : nullptr);
        object_free(x);
    }
    // Freed after the loop because every case binds or compares against the same two objects;
    // freeing an instance must leave them alive.
    object_free(patcher);
    object_free(box);
}

TEST(ObjectZero, ClearsTheFieldsAfterTheHeaderOnly)
{
    t_class *c = thing_class("zero");
    t_thing *x = static_cast<t_thing *>(object_alloc(c));
    // The table pointer is kept aside because object_zero clears the memory after the header. Were
    // the only pointer lost there, object_free could no longer release the table.
    t_object *table = x->obex;
    x->obex = nullptr;
    x->number = 5;
    x->name = ps_bang;
    object_zero(x);
    EXPECT_EQ(x->ob.o_magic, OBJ_MAGIC);
    EXPECT_EQ(x->number, 0);
    EXPECT_EQ(x->name, nullptr);
    // Put back before object_free, which releases the table through this word.
    x->obex = table;
    object_free(x);
    object_zero(nullptr);
}

TEST(ObjectFree, RefusesNullAndAnObjectWithoutMethodList)
{
    EXPECT_EQ(object_free(nullptr), KRO_ERR_INVALID_PTR);
    // Lives on the stack with a valid magic but no message list. The unchanged magic afterwards
    // shows that object_free turned back before marking the object as freed.
    t_object headless = {nullptr, OBJ_MAGIC, nullptr, nullptr};
    EXPECT_EQ(object_free(&headless), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(headless.o_magic, OBJ_MAGIC);
}

// Covers arguments of different kinds, no arguments at all, and an unknown class name, which gives
// null. The constructor's return value comes back unchanged.
TEST(ObjectNew, CallsTheConstructorWithSixteenWordsPaddedWithZeros)
{
    t_class *c = thing_class("native", 0, M(&record_words), A_CANT);
    int local = 0;
    g_words.clear();
    // A null name space finds a class registered in "nobox". The three arguments fill words 0 to
    // 2, with -1 keeping its sign as a full word, and words 3 to 15 are zero.
    EXPECT_EQ(object_new(nullptr, c->c_sym, &local, 7, -1), reinterpret_cast<void *>(0x1234));
    ASSERT_EQ(g_words.size(), 16u);
    EXPECT_EQ(g_words[0], reinterpret_cast<kro_word>(&local));
    EXPECT_EQ(g_words[1], 7);
    EXPECT_EQ(g_words[2], -1);
    for (size_t i = 3; i < 16; i++)
        EXPECT_EQ(g_words[i], 0);

    g_words.clear();
    EXPECT_EQ(object_new(_common_symbols->s_nobox, c->c_sym), reinterpret_cast<void *>(0x1234));
    EXPECT_EQ(g_words, std::vector<kro_word>(16, 0));
    EXPECT_EQ(object_new(nullptr, gensym("objnew_test_nowhere")), nullptr);
}

TEST(ObjectNew, TheVariadicEntryPointPassesTheSixteenWordsItIsGiven)
{
    t_class *c = thing_class("variadic", 0, M(&record_words), A_CANT);
    // object_new is overloaded; the cast to this exact type selects the C variadic form, which a
    // plain call need not choose.
    auto c_entry = static_cast<void *(*)(t_symbol *, const t_symbol *, ...)>(&object_new);
    g_words.clear();
    // Variadic arguments are not converted to a parameter type, so each literal is cast to a full
    // word. A plain int would be passed with its own width and read back as something else.
    c_entry(nullptr, c->c_sym, kro_word(1), kro_word(2), kro_word(3), kro_word(4), kro_word(5), kro_word(6),
            kro_word(7), kro_word(8), kro_word(9), kro_word(10), kro_word(11), kro_word(12), kro_word(13),
            kro_word(14), kro_word(15), kro_word(16));
    std::vector<kro_word> expected;
    for (kro_word i = 1; i <= 16; i++)
        expected.push_back(i);
    EXPECT_EQ(g_words, expected);
}

// The typed test constructors get the converted atoms.
kro_int g_typed_number;
t_symbol *g_typed_symbol;
// Takes real C parameters, so it can be called only after the atoms have been converted according
// to the class's type list. Its result, too, is a marker and not an object.
void *typed_ctor(kro_int n, t_symbol *s)
{
    g_typed_number = n;
    g_typed_symbol = s;
    return reinterpret_cast<void *>(0x5678);
}

// Tries three classes with the same two atoms: a typed constructor called directly, an A_CANT
// constructor reached through its typed wrapper, and a dictionary class, which gives null.
TEST(ObjectNewTyped, SendsTheAtomsToTheConstructorOrItsTypedWrapper)
{
    // object_new_typed works through the object creator in g_kro_qnewobj, so one has to exist for
    // the length of this test.
    kro_test::StandInCreator creator;
    t_atom av[2];
    atom_setlong(&av[0], 42);
    atom_setsym(&av[1], ps_bang);

    t_class *typed = thing_class("typed", 0, M(&typed_ctor), A_LONG, A_SYM);
    g_typed_number = 0;
    EXPECT_EQ(object_new_typed(nullptr, typed->c_sym, 2, av), reinterpret_cast<void *>(0x5678));
    EXPECT_EQ(g_typed_number, 42);
    EXPECT_EQ(g_typed_symbol, ps_bang);

    t_class *wrapped = thing_class("wrapped", 0, M(&record_words), A_CANT);
    // The native constructor takes no atoms. The wrapper named "new" supplies the type list, and
    // the result 0x5678 shows that typed_ctor ran and not record_words.
    class_addtypedwrapper(wrapped, M(&typed_ctor), "new", A_LONG, A_SYM, 0);
    // Reset so that 42 can come only from this call and not from the one before.
    g_typed_number = 0;
    EXPECT_EQ(object_new_typed(nullptr, wrapped->c_sym, 2, av), reinterpret_cast<void *>(0x5678));
    EXPECT_EQ(g_typed_number, 42);

    t_class *dictionary = thing_class("dictionary", CLASS_FLAG_NEWDICTIONARY, M(&typed_ctor), A_LONG);
    EXPECT_EQ(object_new_typed(nullptr, dictionary->c_sym, 2, av), nullptr);
    EXPECT_EQ(object_new_typed(nullptr, gensym("objnew_test_nowhere"), 0, nullptr), nullptr);
}

TEST(ObjectNewTyped, WithoutAnObjectCreatorNothingIsMadeAndTheConsoleSaysWhy)
{
    t_class *typed = thing_class("nocreator", 0, M(&typed_ctor), A_LONG);
    // The creator is shared by the process, so it is saved and put back for the tests that follow.
    t_object *saved = g_kro_qnewobj;
    g_kro_qnewobj = nullptr;
    consolequeue_takelines();
    EXPECT_EQ(object_new_typed(nullptr, typed->c_sym, 0, nullptr), nullptr);
    EXPECT_EQ(consolequeue_takelines().size(), 1u);
    g_kro_qnewobj = saved;
}

TEST(ObjectClone, TheGenericCloneCopiesTheFieldsAndHasItsOwnExtensionTable)
{
    t_class *c = thing_class("clone");
    t_thing *x = static_cast<t_thing *>(object_alloc(c));
    x->number = 99;
    x->name = ps_bang;
    EXPECT_EQ(object_clonable(&x->ob), 1);
    t_thing *y = reinterpret_cast<t_thing *>(object_clone(&x->ob));
    ASSERT_NE(y, nullptr);
    ASSERT_NE(y, x);
    EXPECT_EQ(y->number, 99);
    EXPECT_EQ(y->name, ps_bang);
    EXPECT_NE(y->obex, nullptr);
    // The tables must be separate because each object owns its own; with a shared one, the second
    // object_free would release it again.
    EXPECT_NE(y->obex, x->obex);
    EXPECT_EQ(y->ob.o_inlet, nullptr);
    EXPECT_EQ(object_class(y), c);
    object_free(y);
    object_free(x);
    EXPECT_EQ(object_clone_generic(nullptr), nullptr);
    EXPECT_EQ(object_clone(nullptr), nullptr);
}

TEST(ObjectClone, AClassWithoutCloneMethodIsNotClonable)
{
    // Same size as the other test class, but with neither an "object_clone" method nor an
    // extension table offset.
    t_class *c = class_new(fresh_name("noclone").c_str(), nullptr, nullptr, sizeof(t_thing), nullptr, 0);
    class_register(_common_symbols->s_nobox, c);
    EXPECT_EQ(class_clonable(c), 0);
    EXPECT_EQ(class_clonable(nullptr), 0);
    t_object *x = static_cast<t_object *>(object_alloc(c));
    EXPECT_EQ(object_clonable(x), 0);
    EXPECT_EQ(object_clone(x), nullptr);
    object_free(x);
}

// A reference and its clone both answer the decorator message with the same target. Neither owns
// it, so the target survives both frees and is released by the test itself.
TEST(ObjectReference, AnswersWithTheObjectItStandsForAndLeavesItAliveWhenFreed)
{
    t_class *c = thing_class("referred");
    t_object *target = static_cast<t_object *>(object_alloc(c));
    t_object *ref = object_reference_new(target);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(object_classname(ref), gensym("object_reference"));
    EXPECT_EQ(object_method(ref, _common_symbols->s_decorator), target);
    t_object *copy = object_clone(ref);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(object_method(copy, _common_symbols->s_decorator), target);
    object_free(copy);
    object_free(ref);
    EXPECT_EQ(target->o_magic, OBJ_MAGIC);
    object_free(target);
}

// The video engine stand-in answers every entry point with this function.
void *dvn_entry(void) { return nullptr; }

TEST(ObexDvnInit, BindsOnlyWhenAllTenEntryPointsAreThereAndThenStaysBound)
{
    // g_dvn_object_method is never cleared once set, so the unbound state checked first exists
    // only once in a process.
    if (g_dvn_object_method)
        GTEST_SKIP() << "the binding lasts for the process: an earlier repetition made it";
    t_symbol *dravon = gensym("dravon");
    EXPECT_EQ(obex_dvn_init(), 0);  // nothing bound to "dravon"

    const char *names[] = {"exp_dvn_object_method", "exp_dvn_object_getmethod", "exp_dvn_object_findregistered",
                           "exp_kro_dvn_obex_dvnob_get", "exp_kro_dvn_method_is_attr",
                           "exp_kro_dvn_obex_attrlist_get", "exp_dvn_mop_ioproc_tosym", "exp_kro_dvn_classex_get",
                           "exp_kro_defer_method", "exp_kro_dvn_usurp_method"};
    t_class *partial = class_new(fresh_name("dvn_partial").c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
    t_class *full = class_new(fresh_name("dvn_full").c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
    for (int i = 0; i < 10; i++) {
        // The partial class gets the first nine names and lacks only the last,
        // exp_kro_dvn_usurp_method. One missing entry point must be enough to refuse the binding.
        if (i != 9)
            class_addmethod(partial, M(&dvn_entry), names[i], A_CANT, 0);
        class_addmethod(full, M(&dvn_entry), names[i], A_CANT, 0);
    }
    class_register(_common_symbols->s_nobox, partial);
    class_register(_common_symbols->s_nobox, full);
    t_object *engine = static_cast<t_object *>(object_alloc(partial));
    dravon->s_thing = engine;
    EXPECT_EQ(obex_dvn_init(), 0);
    // A refused attempt must leave no entry point set, even though this one was available.
    EXPECT_EQ(g_dvn_object_method, nullptr);
    object_free(engine);

    engine = static_cast<t_object *>(object_alloc(full));
    dravon->s_thing = engine;
    EXPECT_EQ(obex_dvn_init(), 1);
    EXPECT_EQ(g_dvn_object_method, M(&dvn_entry));
    EXPECT_EQ(g_dvn_usurp_method, M(&dvn_entry));
    // The symbol lets go of the engine before it is freed, so it never points at a dead object.
    // The last call then returns 1 with nothing bound to the symbol, because the earlier binding
    // holds.
    dravon->s_thing = nullptr;
    object_free(engine);
    EXPECT_EQ(obex_dvn_init(), 1);
}

}  // namespace

}  // namespace
}  // namespace objnew_test
