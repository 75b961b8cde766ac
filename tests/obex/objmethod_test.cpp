// objmethod_test.cpp - calling methods by name from code: native words, atoms,
// handed-out functions, attributes, forwarding, per-object methods, values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/hashtab.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "obex/dvn.h"
#include "obex/objmethod_internal.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "obex/obex_internal.h"
#include "kernel/dispatch_internal.h"

namespace objmethod_test {
namespace {

using kro_test::lng;
using kro_test::sym;

namespace {

//==============================================================================
// Recording: one line per call, "<what> <value>...", receiver named when it is
// not the probe.

std::vector<std::string> g_calls;
// Some tests put another object here for a while so that its lines carry no suffix. They must
// restore it, because TearDown frees whatever it points to.
t_object *g_probe = nullptr;   // the receiver of most messages
// The decorator reads this at each call, so a test can redirect the forwarding by assigning to it.
t_object *g_target = nullptr;  // where decorators and boxes lead

// Only compares addresses and does not read the object, so it can also be used while an object is
// being freed. The probe gives an empty suffix.
std::string who(void *x) { return x == g_probe ? "" : x == g_target ? "@target" : "@?"; }

// The suffix follows the arguments without a space, so a ping with 1 and 2 on the target reads
// "ping 1 2@target".
void note(void *x, const std::string &what)
{
    g_calls.push_back(what + who(x));
}

using kro_native::as_method;

// The sum travels back as a pointer-sized word, so 40 and 2 must come out of object_method as 42.
void *m_ping(t_object *x, kro_word a, kro_word b)
{
    note(x, "ping " + std::to_string(a) + " " + std::to_string(b));
    return reinterpret_cast<void *>(a + b);
}
// Records only the final word, the one with index 15. It shows that a call passes the full set of
// words and not just the first few.
void *m_last(t_object *x, kro_word, kro_word, kro_word, kro_word, kro_word, kro_word, kro_word, kro_word,
             kro_word, kro_word, kro_word, kro_word, kro_word, kro_word, kro_word, kro_word w15)
{
    note(x, "last " + std::to_string(w15));
    return nullptr;
}
// One function serves several selectors of the probe class, so the selector is part of the line.
void *m_list(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    std::string line = std::string("gimme ") + s->s_name;
    for (kro_int i = 0; i < ac; ++i)
        line += " " + std::to_string(atom_getlong(av + i));
    note(x, line);
    return nullptr;
}
// Gives two different results, 5 as the return value and 99 in the result atom, so that a test can
// tell them apart. The atom is written without a check, so the caller must supply one.
void *m_back(t_object *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    note(x, "back " + std::to_string(ac));
    atom_setlong(rv, 99);
    return reinterpret_cast<void *>(kro_word(5));
}
void *m_int(t_object *x, kro_int n)
{
    note(x, "int " + std::to_string(n));
    return nullptr;
}
// Only the message name is recorded; the other arguments are ignored.
void *m_notify(t_object *x, t_symbol *name, t_symbol *msg, void *sender, void *data)
{
    note(x, std::string("notify ") + msg->s_name);
    return nullptr;
}
// The 3 is there to show that object_setvalueof hands back the method's own answer.
void *m_setvalueof(t_object *x, kro_int ac, t_atom *av)
{
    note(x, "setvalueof " + std::to_string(ac));
    return reinterpret_cast<void *>(kro_word(3));
}
// This is the class's free function, so it leaves a line for each freed instance, including the
// two that TearDown frees.
void m_free(t_object *x) { note(x, "freed"); }

// The decorator leads to g_target; on the target itself it leads back to it
// (a loop that object_method must cut).
t_object *m_decorator(t_object *x, t_symbol *s) { return g_target; }

// The probe class; the target is an instance of it too.
t_class *probe_class()
{
    // The class is created once and shared, so a test must not change its method list.
    static t_class *c = [] {
        t_class *k = class_new("objmethodprobe", nullptr, as_method(m_free), sizeof(t_object), nullptr, 0);
        // A_CANT entries take native words and cannot be called with atoms; the typedfun test
        // expects -1 for this one.
        class_addmethod(k, as_method(m_ping), "ping", A_CANT, 0);
        class_addmethod(k, as_method(m_last), "last", A_CANT, 0);
        class_addmethod(k, as_method(m_list), "list", A_GIMME, 0);
        class_addmethod(k, as_method(m_list), "set", A_GIMME, 0);
        // The kind is given as a plain number here; the typedfun test expects such an entry to be
        // called in the same way as A_GIMME.
        class_addmethod(k, as_method(m_list), "acc", 0x41, 0);
        // An entry of this kind needs a place for its result, and the typed call refuses it when
        // there is none.
        class_addmethod(k, as_method(m_back), "back", A_GIMMEBACK, 0);
        class_addmethod(k, as_method(m_int), "int", A_LONG, 0);
        class_addmethod(k, as_method(m_notify), "notify", A_CANT, 0);
        class_addmethod(k, as_method(m_setvalueof), "setvalueof", A_CANT, 0);
        return k;
    }();
    return c;
}

// A class whose unknown selectors go to g_target.
t_class *decorated_class()
{
    // The class deliberately lacks "ping", so that message can only be answered through the
    // decorator.
    static t_class *c = [] {
        t_class *k = class_new("objmethoddecorated", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(m_decorator), "decorator", A_CANT, 0);
        return k;
    }();
    return c;
}

// The equality operator lets whole vectors be compared in one expectation, which checks the number
// and order of lines along with their kind and text.
struct Line {
    kro_int kind;
    std::string text;
    bool operator==(const Line &o) const { return kind == o.kind && text == o.text; }
};
// GoogleTest uses this operator to print the lines when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Line &l) { return os << "{" << l.kind << ", \"" << l.text << "\"}"; }

// Taking the lines also removes them from the queue, so a second call in a test returns only what
// was posted since the first.
std::vector<Line> lines()
{
    std::vector<Line> out;
    for (const t_console_line &l : consolequeue_takelines())
        out.push_back({l.kind, l.text});
    return out;
}

class ObjmethodTest : public ::testing::Test {
protected:
    // Failed assertions here stop the test before its body runs, so the tests can use both objects
    // without checking them.
    void SetUp() override
    {
        g_probe = static_cast<t_object *>(object_alloc(probe_class()));
        g_target = static_cast<t_object *>(object_alloc(probe_class()));
        ASSERT_NE(g_probe, nullptr);
        ASSERT_NE(g_target, nullptr);
        // The objects freed by the previous TearDown left their "freed" lines here, so the list is
        // emptied before each test.
        g_calls.clear();
        consolequeue_takelines();
    }
    // The pointers are cleared only after both objects are freed, because their free function
    // still compares against them to name the receiver.
    void TearDown() override
    {
        object_free(g_probe);
        object_free(g_target);
        g_probe = g_target = nullptr;
        lines();
    }
};

//==============================================================================
// Native calls.

TEST_F(ObjmethodTest, ObjectMethodPassesTheWordsToTheClassMethodAndReturnsItsResult)
{
    EXPECT_EQ(object_method(g_probe, gensym("ping"), 40, 2), reinterpret_cast<void *>(kro_word(42)));
    kro_word words[OBJECT_METHOD_WORDS] = {};
    // Only the last index is set and the rest stay zero, so a shifted word would show up as 0 in
    // the record.
    words[15] = 1515;
    object_method_words(g_probe, gensym("last"), words);
    // The same method is now reached through the variable arguments. The negative number checks
    // that the sign survives the trip.
    object_method(g_probe, gensym("last"), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -16);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ping 40 2", "last 1515", "last -16"}));
    EXPECT_EQ(lines(), std::vector<Line>{});
}

TEST_F(ObjmethodTest, ObjectMethodWarnsOnlyForANullSelectorOrAnInvalidObject)
{
    // A zeroed header has no valid mark, so it must be treated like a null object, with a warning
    // and a null answer.
    t_object headless = {};
    EXPECT_EQ(object_method(g_probe, nullptr), nullptr);
    EXPECT_EQ(object_method(nullptr, gensym("ping")), nullptr);
    EXPECT_EQ(object_method(&headless, gensym("ping")), nullptr);
    // An unknown selector on a valid object also gives null, but without a line; that is why only
    // three lines are expected for four calls.
    EXPECT_EQ(object_method(g_probe, gensym("nosuch"), 1), nullptr);
    EXPECT_EQ(lines(), (std::vector<Line>{{2, "trying to call NULL method"},
                                          {2, "method ping called on invalid object"},
                                          {2, "method ping called on invalid object"}}));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ObjmethodTest, FreeThroughObjectMethodFreesAnObexObject)
{
    // This object is neither the probe nor the target, so its line ends in "@?". The call below
    // frees it, so nothing may touch it afterwards.
    t_object *extra = static_cast<t_object *>(object_alloc(probe_class()));
    object_method(extra, _common_symbols->s_free);
    EXPECT_EQ(g_calls, std::vector<std::string>{"freed@?"});
}

// This method must not run in the test below; if it did, "listed free" would appear in the record.
void *m_listedfree(t_object *x)
{
    note(x, "listed free");
    return nullptr;
}
// This and the next function differ only in the word they record, which shows which of two entries
// with the same name was called.
void *m_first(t_object *x, kro_word a)
{
    note(x, "first " + std::to_string(a));
    return nullptr;
}
void *m_second(t_object *x, kro_word a)
{
    note(x, "second " + std::to_string(a));
    return nullptr;
}

TEST_F(ObjmethodTest, FreeFreesTheObjectEvenWhenItsClassListsAFreeMethod)
{
    // The class has both a free function and a method listed as "free", so the test can tell which
    // of the two the message reaches.
    t_class *k = class_new("objmethodlistedfree", nullptr, as_method(m_free), sizeof(t_object), nullptr, 0);
    class_addmethod(k, as_method(m_listedfree), "free", A_CANT, 0);
    object_method(object_alloc(k), _common_symbols->s_free);
    const kro_word none[OBJECT_METHOD_WORDS] = {};
    // The same rule is checked for the call that takes an array of words. Each call gets a fresh
    // object, because the message destroys its receiver.
    object_method_words(object_alloc(k), _common_symbols->s_free, none);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"freed@?", "freed@?"}));
}

TEST_F(ObjmethodTest, ARegisteredClassAboveTwentyEntriesAnswersFromItsMethodsTable)
{
    // "dup" twice, then fillers up to 22 entries: once the class is
    // registered its table answers with the last "dup".
    t_class *k = class_new("objmethodbig", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, as_method(m_first), "dup", A_CANT, 0);
    class_addmethod(k, as_method(m_second), "dup", A_CANT, 0);
    for (int i = 0; i < 17; ++i)
        class_addmethod(k, as_method(m_int), ("filler" + std::to_string(i)).c_str(), A_CANT, 0);
    // The two "dup" entries and 17 fillers make 19, and three more belong to the list itself. The
    // assertion keeps the test above the twenty entries it is about.
    ASSERT_EQ(k->c_messcount, 22);
    // Registration has to come before the calls, since only then does the table answer.
    ASSERT_EQ(class_register(_common_symbols->s_nobox, k), 0);
    t_object *x = static_cast<t_object *>(object_alloc(k));
    // Only the first word is set to 7, to tell this call from the one above with 6.
    kro_word words[OBJECT_METHOD_WORDS] = {7};
    object_method(x, gensym("dup"), 6);
    object_method_words(x, gensym("dup"), words);
    // A miss in the table is as silent as a miss in the list: null and no line.
    EXPECT_EQ(object_method(x, gensym("nosuch"), 1), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"second 6@?", "second 7@?"}));
    EXPECT_EQ(lines(), std::vector<Line>{});
    object_free(x);
}

TEST_F(ObjmethodTest, AnObjectPointingIntoAnOlderListOfItsClassIsAnsweredFromTheClasssList)
{
    // A copy of the list whose "ping" leads elsewhere stands for the list the
    // object was made with; the class's own list decides.
    const t_class *c = probe_class();
    // The copy must outlive the calls below, because the stale object points into it.
    std::vector<t_messlist> older(c->c_messlist, c->c_messlist + c->c_messcount);
    // In the copy "ping" leads to a method that returns null and records "listed free". The
    // expected 3 and "ping 1 2" can therefore come only from the class's own list.
    for (t_messlist &m : older)
        if (m.m_sym == gensym("ping"))
            m.m_fun = as_method(m_listedfree);
    // This is a plain copy of the header on the stack, so it must not be freed. Its address
    // differs from the probe's, hence the "@?" in the record.
    t_object stale = *g_probe;
    // The pointer skips the head entry, which holds the class and not a method.
    stale.o_messlist = older.data() + 1;
    EXPECT_EQ(object_method(&stale, gensym("ping"), 1, 2), reinterpret_cast<void *>(kro_word(3)));
    EXPECT_EQ(g_calls, std::vector<std::string>{"ping 1 2@?"});
}

TEST_F(ObjmethodTest, ADecoratorForwardsWhatTheClassLacksAndALoopOfForwardsEnds)
{
    t_object *dec = static_cast<t_object *>(object_alloc(decorated_class()));
    // The receiver is the target and not the decorated object, and the result 1 + 2 = 3 comes back
    // through the forward.
    EXPECT_EQ(object_method(dec, gensym("ping"), 1, 2), reinterpret_cast<void *>(kro_word(3)));
    EXPECT_EQ(g_calls, std::vector<std::string>{"ping 1 2@target"});

    // A decorator that leads to itself.
    t_object *target = g_target;
    // The decorator now answers with the object itself, so each forward arrives where it started
    // until the limit ends it with null and one line.
    g_target = dec;
    EXPECT_EQ(object_method(dec, gensym("ping"), 1, 2), nullptr);
    EXPECT_EQ(lines(), (std::vector<Line>{{3, "object_method: \"ping\" forwarded more than 32 times"}}));
    // The real target is put back before dec is freed; otherwise TearDown would free dec a second
    // time and leave the target alive.
    g_target = target;
    object_free(dec);
}

TEST_F(ObjmethodTest, GetvalueofOfAnObexObjectWithoutTheMethodIsItsClassName)
{
    kro_int ac = 0;
    // A null pointer asks the function to provide the atoms. The caller then owns them and
    // releases them with sysmem_freeptr.
    t_atom *av = nullptr;
    EXPECT_EQ(object_getvalueof(g_probe, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    ASSERT_NE(av, nullptr);
    EXPECT_STREQ(atom_getsym(av)->s_name, "object (objmethodprobe)");

    // Into the caller's own atom.
    t_atom mine;
    // A count of 1 with a non-null pointer offers the caller's own storage. The value is written
    // there and the pointer stays as it was.
    t_atom *minep = &mine;
    ac = 1;
    EXPECT_EQ(object_method(g_probe, _common_symbols->s_getvalueof, &ac, &minep), nullptr);
    EXPECT_EQ(minep, &mine);
    // Both calls must give the very same symbol, so comparing the pointers is enough.
    EXPECT_EQ(atom_getsym(&mine), atom_getsym(av));
    sysmem_freeptr(av);

    // A missing count or a missing atom pointer is refused with -2, by the default function as
    // well.
    EXPECT_EQ(object_getvalueof(g_probe, nullptr, &av), -2);
    EXPECT_EQ(object_getvalueof(g_probe, &ac, nullptr), -2);
    EXPECT_EQ(object_getvalueof_default(g_probe, nullptr, &av), -2);
}

TEST_F(ObjmethodTest, TheGetvalueofDefaultCutsALongClassNameAtACharacterBoundary)
{
    // Both names are 400 bytes long, one of single-byte characters and one of 200 two-byte
    // characters, so both are too long to fit and must be cut.
    std::string ascii(400, 'n'), accented;
    for (int i = 0; i < 200; ++i)
        accented += "\xC3\xA9";  // e acute, two bytes
    for (const std::string &name : {ascii, accented}) {
        t_class *c = class_new(name.c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
        ASSERT_NE(c, nullptr);
        t_object *x = static_cast<t_object *>(object_alloc(c));
        kro_int ac = 0;
        t_atom *av = nullptr;
        ASSERT_EQ(object_getvalueof_default(x, &ac, &av), 0);
        const std::string text = atom_getsym(av)->s_name;
        // With 255 bytes at most, the 8 of "object (" and the closing bracket leave no more than
        // 246 for the name.
        EXPECT_LE(text.size(), 255u);
        EXPECT_EQ(text.substr(0, 8), "object (");
        EXPECT_EQ(text.back(), ')');
        // Takes off the 8 bytes in front and the one behind, which leaves the part of the name
        // that was kept.
        const std::string cut = text.substr(8, text.size() - 9);
        EXPECT_EQ(name.compare(0, cut.size(), cut), 0);
        // For the accented name an odd length would mean that a character was cut in half; for the
        // plain name any length passes.
        EXPECT_EQ(cut.size() % (name == accented ? 2 : 1), 0u);
        sysmem_freeptr(av);
        object_free(x);
    }
}

TEST_F(ObjmethodTest, SetvalueofRefusesAnEmptyValueAndOtherwiseAsksTheObject)
{
    t_atom a = lng(1);
    // Both refusals happen before the object is asked, so the record ends up with a single call.
    EXPECT_EQ(object_setvalueof(g_probe, 0, &a), -2);
    EXPECT_EQ(object_setvalueof(g_probe, 1, nullptr), -2);
    EXPECT_EQ(object_setvalueof(g_probe, 1, &a), 3);
    EXPECT_EQ(g_calls, std::vector<std::string>{"setvalueof 1"});
}

//==============================================================================
// Calls with atoms.

TEST_F(ObjmethodTest, ObjectMethodTypedTakesItsSelectorFromTheAtomsWhenNoneIsGiven)
{
    std::vector<t_atom> numbers = {lng(1), lng(2)};
    // A leading symbol becomes the selector and is not passed on, leaving 3 and 4 as arguments.
    // Atoms that begin with a number go to "list" with all of them kept.
    std::vector<t_atom> set = {sym("set"), lng(3), lng(4)};
    // The atom starts with a value so that the test can see it being reset when the method gives
    // no result.
    t_atom rv = lng(77);
    EXPECT_EQ(object_method_typed(g_probe, nullptr, 2, numbers.data(), &rv), 0);
    EXPECT_EQ(rv.a_type, A_NOTHING);
    EXPECT_EQ(object_method_typed(g_probe, nullptr, 3, set.data(), nullptr), 0);
    // The count is 1, so only the first of the two numbers is passed.
    EXPECT_EQ(object_method_typed(g_probe, gensym("int"), 1, numbers.data(), nullptr), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"gimme list 1 2", "gimme set 3 4", "int 1"}));
    EXPECT_EQ(lines(), std::vector<Line>{});

    // Unlike object_method, the typed call reports an unknown selector, with -1 and an error line.
    EXPECT_EQ(object_method_typed(g_probe, gensym("nosuch"), 0, nullptr, nullptr), -1);
    EXPECT_EQ(lines(), (std::vector<Line>{{1, "doesn't understand \"nosuch\""}}));
}

struct TypedfunCase {
    const char *what;
    const char *selector;
    // Decides whether the call gets a place for its result; the same entry can succeed with one
    // and be refused without it.
    bool with_result;
    // This is the function's return value, not the content of the result atom, which is checked
    // separately.
    kro_int result;
    const char *call;  // or null: not called
};

TEST_F(ObjmethodTest, ObjectMethodTypedfunCallsEachKindOfEntryItsOwnWay)
{
    const TypedfunCase cases[] = {
        {"gimme", "list", false, 0, "gimme list 5"},
        {"accessor kind", "acc", false, 0, "gimme acc 5"},
        {"native only", "ping", false, -1, nullptr},
        {"result kind without a result atom", "back", false, -1, nullptr},
        {"result kind with a result atom", "back", true, 5, "back 1"},
        {"typed", "int", true, 0, "int 5"},
    };
    for (const TypedfunCase &c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        t_atom five = lng(5);
        // Starts as a symbol so that anything left untouched by the call would be noticed.
        t_atom rv = sym("stale");
        // The entry comes straight from the class, so the test covers only how each kind is called
        // and not how it is found.
        t_messlist *entry = class_mess(probe_class(), gensym(c.selector));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(object_method_typedfun(g_probe, entry, gensym(c.selector), 1, &five, c.with_result ? &rv : nullptr),
                  c.result);
        EXPECT_EQ(g_calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        if (c.with_result) {
            // Only the "back" row expects 5, so that number picks the row whose atom must hold 99.
            // Other rows with an atom must find it reset to nothing and zero.
            EXPECT_EQ(rv.a_type, c.result == 5 ? A_LONG : A_NOTHING);
            EXPECT_EQ(rv.a_w.w_long, c.result == 5 ? 99 : 0);
        }
    }
    EXPECT_EQ(object_method_typedfun(g_probe, nullptr, gensym("int"), 0, nullptr, nullptr), -1);
}

//==============================================================================
// Handing out functions.

TEST_F(ObjmethodTest, ObjectGetmethodOfAnObexObjectFallsBackToMethodFalse)
{
    EXPECT_EQ(object_getmethod(g_probe, gensym("ping")), as_method(m_ping));
    // For the free message the function handed out is object_free itself, not the class's free
    // function, so calling it goes through the whole release.
    EXPECT_EQ(object_getmethod(g_probe, _common_symbols->s_free), as_method(object_free));
    // The answer is a callable function even for an unknown selector or a null object, so a caller
    // here cannot detect a miss by testing for null.
    EXPECT_EQ(object_getmethod(g_probe, gensym("nosuch")), as_method(method_false));
    EXPECT_EQ(object_getmethod(nullptr, gensym("ping")), as_method(method_false));
    EXPECT_EQ(lines(), std::vector<Line>{});
}

//==============================================================================
// Old-style objects: a class record and method list made by hand, without
// the 'obex' tag.

struct OldStyleClass {
    t_class c{};           // the class record; outlives its instances
    t_messlist list[3]{};  // head (class, tag), "ping", end

    // Fills in the record by hand instead of calling class_new, so the tag in the head entry is
    // under the test's control.
    OldStyleClass(const char *name, uint32_t tag)
    {
        c.c_sym = gensym(name);
        c.c_size = sizeof(t_object);
        c.c_freefun = as_method(m_free);
        // The count includes the head and the end entry, so one real method gives 3.
        c.c_messcount = 3;
        c.c_messlist = list;
        // The head entry has no selector; its symbol field holds the class pointer instead, hence
        // the cast.
        list[0].m_sym = reinterpret_cast<t_symbol *>(&c);
        // The tag is stored as raw bytes in the type field of the head; memcpy avoids writing a
        // 32-bit number through a pointer of another type.
        std::memcpy(list[0].m_type, &tag, sizeof tag);
        list[1] = {gensym("ping"), as_method(m_ping), {A_CANT}};
    }
    // Instances depend on this record, so they must be freed before it goes out of scope.
    t_object *make() { return static_cast<t_object *>(object_alloc(&c)); }
};

t_object *g_held = nullptr;
// Ignores which box is asked and answers with g_held, so a test controls the content by assigning
// to that variable.
t_object *held_object(t_object *) { return g_held; }

TEST_F(ObjmethodTest, OldStyleObjectsAnswerThroughTheirMethodListAndFreeWithFreeobject)
{
    OldStyleClass old("objmethodold", 0);
    OldStyleClass dvn("objmethoddvn", MESSLIST_TAG_DVN);  // the video engine is not bound
    for (OldStyleClass *k : {&old, &dvn}) {
        SCOPED_TRACE(k->c.c_sym->s_name);
        // The expectations below hold for this tag only while the engine is unbound, so the case
        // is skipped when it is available.
        if (k == &dvn && obex_dvn_init())
            continue;  // an earlier test bound the engine for the rest of the process
        g_calls.clear();
        t_object *x = k->make();
        EXPECT_EQ(object_method(x, gensym("ping"), 3, 4), reinterpret_cast<void *>(kro_word(7)));
        EXPECT_EQ(object_method(x, gensym("nosuch")), nullptr);
        EXPECT_EQ(object_getmethod(x, gensym("ping")), as_method(m_ping));
        // Here a miss gives null, where an obex object would give method_false.
        EXPECT_EQ(object_getmethod(x, gensym("nosuch")), nullptr);
        // Objects without the obex tag are released by freeobject, so that is the function handed
        // out for them.
        EXPECT_EQ(object_getmethod(x, _common_symbols->s_free), as_method(freeobject));
        object_method(x, _common_symbols->s_free);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"ping 3 4@?", "freed@?"}));
        EXPECT_EQ(lines(), std::vector<Line>{});
    }
}

TEST_F(ObjmethodTest, AMessageToAnOldStyleObjectBoxReachesTheObjectItHolds)
{
    OldStyleClass box_class("newobj", 0);
    // The box's own method is renamed so that it cannot answer "ping" itself and the message has
    // to go on to the held object.
    box_class.list[1].m_sym = gensym("objmethod_not_ping");
    t_object *box = box_class.make();
    object_method_setboxobjectfn(held_object);
    g_held = g_target;
    EXPECT_EQ(object_method(box, gensym("ping"), 1, 1), reinterpret_cast<void *>(kro_word(2)));
    // The forward leads back to the box, and the call must end with null instead of going round.
    g_held = box;  // a box holding itself stops there
    EXPECT_EQ(object_method(box, gensym("ping"), 1, 1), nullptr);
    // With the function removed there is no way to ask what the box holds. This also keeps later
    // tests from being affected.
    object_method_setboxobjectfn(nullptr);
    EXPECT_EQ(object_method(box, gensym("ping"), 1, 1), nullptr);
    EXPECT_EQ(g_calls, std::vector<std::string>{"ping 1 1@target"});
    g_held = nullptr;
    freeobject(box);
}

//==============================================================================
// Attributes. A stand-in attribute object answers "getmethod", "usercanget"
// and "usercanset" the way attribute objects do.

struct t_fakeattr {
    // The header must come first, since the attribute tables store a pointer to it and the methods
    // receive it as a t_fakeattr.
    t_object ob;      // header
    method getter;    // answer to "getmethod" "get"
    method setter;    // answer to "getmethod" "set"
    kro_word canget;  // answer to "usercanget"
    kro_word canset;  // answer to "usercanset"
};

// Any name other than "get" yields the setter, so the caller must ask with one of the two expected
// names.
void *fa_getmethod(t_fakeattr *a, t_symbol *which)
{
    return reinterpret_cast<void *>(which == _common_symbols->s_get ? a->getter : a->setter);
}
kro_word fa_usercanget(t_fakeattr *a) { return a->canget; }
kro_word fa_usercanset(t_fakeattr *a) { return a->canset; }

void *level_get(t_object *x, void *attr, kro_word ac, kro_word av) { note(x, "level get"); return nullptr; }
// The count is recorded to show that the arguments arrive, and the 8 shows that the setter's
// result is returned.
void *level_set(t_object *x, void *attr, kro_word ac, kro_word av)
{
    note(x, "level set " + std::to_string(ac));
    return reinterpret_cast<void *>(kro_word(8));
}
// Records a different text from the class setter, so a call through the wrong attribute would be
// visible.
void *local_set(t_object *x, void *attr, kro_word ac, kro_word av) { note(x, "local set"); return nullptr; }

t_class *fakeattr_class()
{
    static t_class *c = [] {
        t_class *k = class_new("objmethodfakeattr", nullptr, nullptr, sizeof(t_fakeattr), nullptr, 0);
        class_addmethod(k, as_method(fa_getmethod), "getmethod", A_CANT, 0);
        class_addmethod(k, as_method(fa_usercanget), "usercanget", A_CANT, 0);
        class_addmethod(k, as_method(fa_usercanset), "usercanset", A_CANT, 0);
        return k;
    }();
    return c;
}

// Reading and setting are both allowed at first; a test that needs a refusal clears the field
// itself. The caller owns the attribute until it is stored in a table.
t_fakeattr *fake_attr(method get, method set)
{
    t_fakeattr *a = static_cast<t_fakeattr *>(object_alloc(fakeattr_class()));
    a->getter = get;
    a->setter = set;
    a->canget = a->canset = 1;
    return a;
}

// A class with the class attribute "level".
struct AttrClass {
    t_class *c;          // the class; never freed
    t_fakeattr *level;   // its attribute "level"; owned by c's attribute table

    // The attribute table is built and filled directly, without going through the class functions
    // for attributes. The "notify" method is there so that a change leaves a line.
    explicit AttrClass(const char *name)
    {
        c = class_new(name, nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, as_method(m_notify), "notify", A_CANT, 0);
        level = fake_attr(as_method(level_get), as_method(level_set));
        c->c_attributes = hashtab_new(0);
        hashtab_store(c->c_attributes, gensym("level"), &level->ob);
    }
};

TEST_F(ObjmethodTest, TheLookupMapsAnAttributeNameToItsSetterAndGetPlusTheNameToItsGetter)
{
    // The wrapper is static and its class is not freed, so each test that makes one uses a class
    // name of its own.
    static AttrClass k("objmethodattrs");
    t_object *x = static_cast<t_object *>(object_alloc(k.c));
    // The lookup does not return a method of the class but one of two shared entries, one for
    // setting and one for getting. "level" maps to the first and "getlevel" to the second.
    EXPECT_EQ(typedmess_lookup(x, gensym("level"), 0), &g_mess_attr_set);
    EXPECT_EQ(typedmess_lookup(x, gensym("getlevel"), 0), &g_mess_attr_getdump);
    EXPECT_EQ(lines(), std::vector<Line>{});

    // Denied: no entry and no line.
    k.level->canset = 0;
    // A denied attribute is found but not offered, which gives null in silence. The flag case
    // further down gives null with an error line instead.
    k.level->canget = 0;
    EXPECT_EQ(typedmess_lookup(x, gensym("level"), 0), nullptr);
    EXPECT_EQ(typedmess_lookup(x, gensym("getlevel"), 0), nullptr);
    EXPECT_EQ(lines(), std::vector<Line>{});
    // The attribute and the class outlive this test body, so the changes are undone, as is the
    // flag below.
    k.level->canset = k.level->canget = 1;

    // A class without attributes does not understand them.
    k.c->c_flags |= CLASS_FLAG_NOATTRIBUTES;
    EXPECT_EQ(typedmess_lookup(x, gensym("level"), 0), nullptr);
    EXPECT_EQ(typedmess_lookup(x, gensym("getlevel"), 0), nullptr);
    EXPECT_EQ(lines(), (std::vector<Line>{{1, "doesn't understand \"level\""}, {1, "doesn't understand \"getlevel\""}}));
    k.c->c_flags &= ~CLASS_FLAG_NOATTRIBUTES;
    object_free(x);
}

TEST_F(ObjmethodTest, ObjectMethodCallsAnAttributeSetterAndNotifiesAttrModifiedOnce)
{
    static AttrClass k("objmethodattrs2");
    t_object *x = static_cast<t_object *>(object_alloc(k.c));
    // With this flag on, x is told about its own changes, which is how the notify line gets into
    // the record.
    ASSERT_EQ(object_obex_autostimulate_set(x, 1), 0);
    t_object *probe = g_probe;
    // Standing in for the probe keeps the suffix off the recorded lines. The old pointer has to
    // return before the test ends, or TearDown would free x again.
    g_probe = x;
    // The setter runs first and the notification follows once. Reading the attribute below must
    // not notify at all.
    EXPECT_EQ(object_method(x, gensym("level"), 1, 0), reinterpret_cast<void *>(kro_word(8)));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"level set 1", "notify attr_modified"}));
    g_calls.clear();
    object_method(x, gensym("getlevel"), 0, 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"level get"});

    void *attr = nullptr;
    // Starts at -1, which is neither answer, so the checks for 1 and 0 show that the call wrote
    // it.
    kro_int get = -1;
    EXPECT_EQ(object_attr_method(x, gensym("getlevel"), &attr, &get), as_method(level_get));
    EXPECT_EQ(attr, k.level);
    EXPECT_EQ(get, 1);
    EXPECT_EQ(object_getmethod(x, gensym("level")), as_method(level_set));
    EXPECT_EQ(class_attr_method(k.c, gensym("level"), &attr, &get), as_method(level_set));
    EXPECT_EQ(get, 0);
    // A null class gives no function and also clears the attribute left over from the call before.
    EXPECT_EQ(class_attr_method(nullptr, gensym("level"), &attr, &get), nullptr);
    EXPECT_EQ(attr, nullptr);
    g_probe = probe;
    object_free(x);
}

TEST_F(ObjmethodTest, ClassAttributesComeBeforeLocalAttributesOfTheSameName)
{
    static AttrClass k("objmethodattrs3");
    t_object *x = static_cast<t_object *>(object_alloc(k.c));
    t_hashtab *local = hashtab_new(13);
    // The local attribute shares its name with the class attribute but has another setter, so the
    // function returned shows which one was chosen.
    hashtab_store(local, gensym("level"), &fake_attr(nullptr, as_method(local_set))->ob);
    hashtab_store(local, gensym("mine"), &fake_attr(nullptr, as_method(local_set))->ob);
    // Storing the table under this key is what makes its entries local attributes of x; x then
    // owns it and frees it at the end.
    ASSERT_EQ(object_obex_store(x, _common_symbols->s_attributes, reinterpret_cast<t_object *>(local)), 0);
    void *attr = nullptr;
    kro_int get = 0;
    EXPECT_EQ(object_attr_method(x, gensym("level"), &attr, &get), as_method(level_set));
    // The class has no such attribute, so the search goes on to the object's own table.
    EXPECT_EQ(object_attr_method(x, gensym("mine"), &attr, &get), as_method(local_set));
    EXPECT_EQ(object_attr_method(x, gensym("none"), &attr, &get), nullptr);
    EXPECT_EQ(attr, nullptr);
    object_free(x);
}

//==============================================================================
// Per-object methods and the box.

TEST_F(ObjmethodTest, PerObjectMethodsAreFoundBeforeTheClassesAndCanBeRemoved)
{
    t_symbol *mine = gensym("mine"), *ping = gensym("ping");
    EXPECT_EQ(object_chuckmethod(g_probe, mine), -1);  // no table yet
    // The argument types are a list that ends with 0.
    ASSERT_EQ(object_addmethod(g_probe, as_method(m_int), "mine", A_LONG, A_SYM, 0), 0);
    t_object *mo = object_getmethod_object(g_probe, mine);
    ASSERT_NE(mo, nullptr);
    t_messlist *entry = method_object_getmesslist(mo);
    EXPECT_EQ(entry->m_fun, as_method(m_int));
    // The type field holds one byte for each argument and then a zero, so it can be compared as a
    // string.
    EXPECT_EQ(std::string(entry->m_type), std::string({char(A_LONG), char(A_SYM)}));
    // A name without a per-object entry falls back to the class, and the answer is the class's own
    // method object and not a copy.
    EXPECT_EQ(object_getmethod_object(g_probe, ping), class_getmethod_object(probe_class(), ping));
    EXPECT_NE(object_getmethod_object(g_probe, ping), nullptr);

    // Chucking detaches the method object without freeing it, so the test still holds it and can
    // add it again.
    EXPECT_EQ(object_chuckmethod(g_probe, mine), 0);
    EXPECT_EQ(object_getmethod_object(g_probe, mine), nullptr);
    EXPECT_EQ(object_addmethod_object(g_probe, mo), 0);  // the chucked object is still whole
    EXPECT_EQ(object_getmethod_object(g_probe, mine), mo);
    // After this call the object must not be used through mo any more, unlike after a chuck.
    EXPECT_EQ(object_deletemethod(g_probe, mine), 0);
    EXPECT_EQ(object_getmethod_object(g_probe, mine), nullptr);

    // Missing arguments give -2, while -1 is kept for a method that is not there. The getter has
    // no error code and answers null.
    EXPECT_EQ(object_addmethod(nullptr, as_method(m_int), "mine", 0), -2);
    EXPECT_EQ(object_addmethod_object(g_probe, nullptr), -2);
    EXPECT_EQ(object_chuckmethod(nullptr, mine), -2);
    EXPECT_EQ(object_deletemethod(g_probe, nullptr), -2);
    EXPECT_EQ(object_getmethod_object(nullptr, mine), nullptr);
}

TEST_F(ObjmethodTest, SendboxSendsTheMessageInItsAtomsToTheObjectsBox)
{
    std::vector<t_atom> msg = {sym("int"), lng(6)};
    std::vector<t_atom> empty_selector = {sym(""), lng(6)};
    EXPECT_EQ(object_sendbox(g_probe, _common_symbols->s_sendbox, 2, msg.data()), -1);  // no box
    // The target plays the box. The table does not own what is stored under this key, so TearDown
    // can still free the target.
    ASSERT_EQ(object_obex_store(g_probe, _common_symbols->s_hash_B, g_target), 0);
    // The first atom supplies the selector and the rest its arguments, so the target receives
    // "int" with 6. The selector passed as the second argument is not the one sent.
    EXPECT_EQ(object_sendbox(g_probe, _common_symbols->s_sendbox, 2, msg.data()), 0);
    EXPECT_EQ(object_sendbox(g_probe, _common_symbols->s_sendbox, 2, empty_selector.data()), -1);
    EXPECT_EQ(object_sendbox(g_probe, _common_symbols->s_sendbox, 0, nullptr), -1);
    // The single line shows that the refused calls reached no method.
    EXPECT_EQ(g_calls, std::vector<std::string>{"int 6@target"});
}

}  // namespace

}  // namespace
}  // namespace objmethod_test
