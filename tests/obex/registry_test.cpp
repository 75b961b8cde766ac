// registry_test.cpp - registering objects by name, attaching clients,
// notifications and unique names.
#include "kro/obex.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/kroglobals.h"
#include "kro/critical.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "obex/obex_internal.h"
#include "kernel/critical_internal.h"

namespace registry_test {
namespace {

using kro_test::console_texts;

namespace {

// An object of the test classes: the header and its extension-table pointer.
struct t_regthing {
    t_object ob;     // header
    t_object *obex;  // extension table (classes with an offset); owned by the object
};

// An object of the tiny test class: no room for an extension table.
struct t_regtiny {
    t_messlist *messlist;  // tiny header
    uint32_t magic;        // tiny header
    kro_int value;         // payload
};

// One notification as a listener heard it.
struct Heard {
    void *listener;
    t_symbol *name;
    t_symbol *message;
    void *sender;
    void *data;
};

std::vector<Heard> g_heard;  // every notification heard, in order; main thread
int g_frees = 0;             // instances freed so far, all test classes

// The record keeps bare pointers. They may be compared after an object is freed, but not followed.
void *regthing_notify(void *x, t_symbol *name, t_symbol *message, void *sender, void *data)
{
    g_heard.push_back({x, name, message, sender, data});
    return nullptr;
}

// It counts without telling instances apart, so tests note g_frees before a call and look at the
// difference.
void regthing_free(void *) { ++g_frees; }

// "newcopy": a fresh object of the same class.
void *regthing_newcopy(void *x) { return object_alloc(object_class(x)); }

// Lets functions of different signatures be stored as one type. The stored pointer does not carry
// the signature, so whoever calls it has to know the real one.
template <typename F>
method as_method(F fn)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(fn));
}

// A test class that counts frees and hears notifications.
t_class *make_class(const char *name, kro_int flags)
{
    t_class *c = class_new(name, nullptr, as_method(regthing_free), kro_int(sizeof(t_regthing)), nullptr, 0);
    // Tells where in the instance the extension table pointer lies; object flags and the box link
    // used below depend on that table.
    class_obexoffset_set(c, kro_int(offsetof(t_regthing, obex)));
    // Or'ed in, so flags that class_new has already set stay.
    c->c_flags |= flags;
    class_addmethod(c, as_method(regthing_notify), "notify", A_CANT, 0);
    class_addmethod(c, as_method(regthing_newcopy), "newcopy", A_CANT, 0);
    return c;
}

// Made at the first use and then kept, so the class is not built during static initialization and
// its name is taken once.
t_class *thing_class()
{
    static t_class *c = make_class("regtest_thing", 0);
    return c;
}

t_class *other_class()
{
    static t_class *c = make_class("regtest_other", 0);
    return c;
}

t_class *box_class()
{
    static t_class *c = make_class("regtest_boxed", CLASS_FLAG_BOX);
    return c;
}

t_class *ui_class()
{
    static t_class *c = make_class("regtest_ui", CLASS_FLAG_BOX | CLASS_FLAG_UIOBJECT);
    return c;
}

t_class *tiny_class()
{
    // make_class is no use here: it sets an extension table offset, and t_regtiny has no such
    // field. c_tiny is set before the first instance can be allocated.
    static t_class *c = [] {
        kro_int size = kro_int(sizeof(t_regtiny));
        t_class *made = class_new("regtest_tiny", nullptr, as_method(regthing_free), size, nullptr, 0);
        made->c_tiny = 1;
        return made;
    }();
    return c;
}

t_object *new_object(t_class *c) { return static_cast<t_object *>(object_alloc(c)); }
t_object *new_thing() { return new_object(thing_class()); }

t_symbol *nobox() { return _common_symbols->s_nobox; }

// A name that is not registered also counts as 0.
kro_int refcount(t_symbol *name)
{
    t_reg_object *record = object_findregistered_regob(nobox(), name);
    return record ? record->ro_refcount : 0;
}

// Number of notifications that listener heard with that message.
int heard(void *listener, t_symbol *message)
{
    // Both conditions must hold for a record to add 1, so the same message heard by another object
    // does not count.
    int n = 0;
    for (const Heard &h : g_heard)
        n += h.listener == listener && h.message == message;
    return n;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The records are global and would otherwise carry over from the test before.
        g_heard.clear();
        console_texts();
    }
};

}  // namespace

//==============================================================================
// Registering.

TEST_F(Registry, ASecondObjectOfTheSameClassUnderATakenNameIsFreedAndTheHolderIsShared)
{
    t_symbol *name = gensym("regtest shared");
    t_object *a = new_thing();
    t_object *b = new_thing();
    ASSERT_EQ(object_register(nobox(), name, a), a);
    int frees = g_frees;

    // The name is held by an object of the same class, so b is freed inside the call and must not
    // be touched afterwards.
    t_object *result = object_register(nobox(), name, b);

    EXPECT_EQ(result, a);            // the caller continues with a: b is gone
    EXPECT_EQ(g_frees, frees + 1);
    // One reference for a and one for the caller that passed b.
    EXPECT_EQ(refcount(name), 2);
    // Here -1 means that references remain, not that the call failed; 0 reports that the last one
    // went.
    EXPECT_EQ(object_unregister(a), -1);
    EXPECT_EQ(object_findregistered(nobox(), name), a);
    EXPECT_EQ(object_unregister(a), 0);
    EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
    // Unregistering ended the registration but left the object alive, so it still has to be freed.
    object_free(a);
}

TEST_F(Registry, CallersThatContinueWithTheReturnedObjectShareItUntilTheLastOneFreesIt)
{
    t_symbol *name = gensym("regtest two users");
    // Only the returned pointer is kept, since the object passed in may be gone after the call.
    t_object *first_user = object_register(nobox(), name, new_thing());
    t_object *second_user = object_register(nobox(), name, new_thing());
    ASSERT_EQ(first_user, second_user);
    int frees = g_frees;

    object_free(first_user);  // drops one reference only
    EXPECT_EQ(g_frees, frees);
    EXPECT_EQ(object_findregistered(nobox(), name), second_user);

    object_free(second_user);
    EXPECT_EQ(g_frees, frees + 1);
    EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
}

TEST_F(Registry, AnObjectOfAnotherClassUnderATakenNameIsFreedAndRefused)
{
    t_symbol *name = gensym("regtest taken");
    t_object *a = object_register(nobox(), name, new_thing());
    int frees = g_frees;

    // The refused object is freed although the answer is null, so the caller has nothing left to
    // release.
    EXPECT_EQ(object_register(nobox(), name, new_object(other_class())), nullptr);

    EXPECT_EQ(g_frees, frees + 1);
    // A refusal adds no reference to the holder.
    EXPECT_EQ(refcount(name), 1);
    object_free(a);
}

TEST_F(Registry, RegisteringUnderItsOwnNameAgainOnlyRaisesTheCount)
{
    t_symbol *name = gensym("regtest again");
    t_object *a = object_register(nobox(), name, new_thing());
    int frees = g_frees;

    // The object passed is the holder itself, so it must not be freed as a duplicate would be.
    EXPECT_EQ(object_register(nobox(), name, a), a);

    EXPECT_EQ(g_frees, frees);
    EXPECT_EQ(refcount(name), 2);
    // Takes the count back to 1; with 2, object_free would drop a reference and leave the object
    // alive.
    object_unregister(a);
    object_free(a);
}

TEST_F(Registry, RegisteringWithTheEmptyNameUnregisters)
{
    t_symbol *name = gensym("regtest emptied");
    t_object *a = object_register(nobox(), name, new_thing());

    // The object is returned alive, so the same call can serve to take a name away.
    EXPECT_EQ(object_register(nobox(), _common_symbols->s_empty, a), a);

    EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
    EXPECT_EQ(object_obex_flags_get(a) & OBEX_FLAG_REGISTERED, 0);
    object_free(a);
}

TEST_F(Registry, RegisteringUnderANewNameMovesTheRegistration)
{
    t_symbol *old_name = gensym("regtest old name");
    t_symbol *new_name = gensym("regtest new name");
    t_object *a = object_register(nobox(), old_name, new_thing());

    // The count is 1, so nobody else relies on the old name and the object itself can move.
    EXPECT_EQ(object_register(nobox(), new_name, a), a);

    EXPECT_EQ(object_findregistered(nobox(), old_name), nullptr);
    EXPECT_EQ(object_findregistered(nobox(), new_name), a);
    object_free(a);
}

TEST_F(Registry, AnObjectStillHeldUnderItsOldNameIsReplacedByItsCopyUnderTheNewName)
{
    t_symbol *old_name = gensym("regtest held old");
    t_symbol *new_name = gensym("regtest held new");
    t_object *a = object_register(nobox(), old_name, new_thing());
    // A second reference stands for another user who knows the object by its old name.
    object_register(nobox(), old_name, a);

    // Moving the object would take it away from that other user. It stays under the old name with
    // one reference fewer, and the caller goes on with a new object of the same class under the
    // new name.
    t_object *copy = object_register(nobox(), new_name, a);

    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_EQ(object_findregistered(nobox(), old_name), a);
    EXPECT_EQ(refcount(old_name), 1);
    EXPECT_EQ(object_findregistered(nobox(), new_name), copy);
    object_free(copy);
    object_free(a);
}

TEST_F(Registry, AnObjectCannotMoveToAnotherNameSpace)
{
    t_symbol *name = gensym("regtest one space");
    t_object *a = object_register(nobox(), name, new_thing());

    // Unlike an object refused for its class, this one is not freed: it keeps its registration and
    // remains the caller's.
    EXPECT_EQ(object_register(gensym("regtest space"), name, a), nullptr);

    std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "object_register: object already registered in nobox, cannot reregister in regtest space");
    EXPECT_EQ(object_findregistered(nobox(), name), a);
    object_free(a);
}

TEST_F(Registry, ANullNameIsAUniqueNameAndANullNameSpaceIsNobox)
{
    t_object *a = object_register(nullptr, nullptr, new_thing());
    t_symbol *name_space = nullptr, *name = nullptr;

    ASSERT_EQ(object_findregisteredbyptr(&name_space, &name, a), 0);

    EXPECT_EQ(name_space, nobox());
    // A unique name is a "u" and nine digits, 10 characters in all.
    EXPECT_EQ(std::strlen(name->s_name), 10u);
    EXPECT_EQ(name->s_name[0], 'u');
    EXPECT_EQ(object_findregistered(nobox(), name), a);
    // The place for the name is required. The one for the name space may be null, as the
    // unique-name test below uses it.
    EXPECT_EQ(object_findregisteredbyptr(&name_space, nullptr, a), -1);
    object_free(a);
    EXPECT_EQ(object_findregisteredbyptr(&name_space, &name, nullptr), -1);
}

TEST_F(Registry, FreeingARegisteredObjectEndsItsRegistrationWithOrWithoutExtensionTable)
{
    struct Case {
        const char *what;
        t_class *cls;
        bool has_table;
    };
    const Case cases[] = {
        {"object with extension table", thing_class(), true},
        {"tiny object without extension table", tiny_class(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_symbol *name = gensym((std::string("regtest freed ") + c.what).c_str());
        // The remark about the missing extension table goes to standard output and not to the
        // console, so it has to be captured there.
        testing::internal::CaptureStdout();
        t_object *x = object_register(nobox(), name, new_object(c.cls));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.has_table ? "" : "trying to register object, but no obex pointer\n");
        ASSERT_EQ(object_findregistered(nobox(), name), x);
        // The lookup by pointer and the lookup by name must lead to the same record.
        EXPECT_EQ(reg_object_findbyptr(x), object_findregistered_regob(nobox(), name));

        // Freed while still registered: the lookup afterwards would otherwise hand out a dead
        // pointer.
        object_free(x);

        EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
    }
}

TEST_F(Registry, FreeingATinyObjectEndsWhateverRegistrationItHoldsThen)
{
    // Steps on x before it is freed: 'r' registers it, 'u' unregisters it.
    // A registered bystander keeps the pointer map from being empty.
    struct Case {
        const char *what;
        const char *steps;
    };
    const Case cases[] = {
        {"never registered", ""},
        {"registered", "r"},
        {"unregistered again", "ru"},
        {"registered after unregistering", "rur"},
    };
    // Registering a tiny object prints a line each time. The capture spans the whole loop, and the
    // text is thrown away at the end.
    testing::internal::CaptureStdout();
    t_symbol *bystander_name = gensym("regtest tiny bystander");
    t_object *bystander = object_register(nobox(), bystander_name, new_object(tiny_class()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_symbol *name = gensym((std::string("regtest tiny ") + c.what).c_str());
        t_object *x = new_object(tiny_class());
        // "rur" registers, unregisters and registers again, so the object is freed while it holds
        // its second registration.
        for (const char *step = c.steps; *step; step++) {
            if (*step == 'r')
                EXPECT_EQ(object_register(nobox(), name, x), x);
            else
                EXPECT_EQ(object_unregister(x), 0);
        }
        object_free(x);
        EXPECT_EQ(object_findregistered(nobox(), name), nullptr);
        // Freeing x must not disturb the registration of another tiny object.
        EXPECT_EQ(object_findregistered(nobox(), bystander_name), bystander);
    }
    object_free(bystander);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(object_findregistered(nobox(), bystander_name), nullptr);
}

TEST_F(Registry, RegisterUniqueTakesTheFirstFreeNameOfTheSeriesAndCutsALongBase)
{
    t_symbol *name = gensym("regtest series");
    t_object *a = object_register(nobox(), name, new_thing());
    t_object *b = new_thing();
    t_object *c = new_thing();

    // The plain name is taken by a, so the series starts at [1].
    EXPECT_STREQ(object_register_unique(nobox(), name, b)->s_name, "regtest series[1]");
    // A base that already ends in an index is counted on from there: the result is "[2]" and not
    // "[1][1]".
    t_symbol *used = object_register_unique(nobox(), gensym("regtest series[1]"), c);
    EXPECT_STREQ(used->s_name, "regtest series[2]");

    std::string long_text(300, 'a');
    t_object *d = object_register(nobox(), gensym(long_text.c_str()), new_thing());
    t_object *e = new_thing();
    used = object_register_unique(nobox(), gensym(long_text.c_str()), e);
    // The base is cut to 255 characters before the index is added, so the name is 258 long.
    EXPECT_EQ(std::string(used->s_name), std::string(255, 'a') + "[1]");
    EXPECT_EQ(object_findregistered(nobox(), used), e);
    // An unknown name space is refused here, whereas object_register makes one on first use.
    EXPECT_EQ(object_register_unique(gensym("regtest no such space"), name, e), nullptr);

    for (t_object *x : {a, b, c, d, e})
        object_free(x);
}

//==============================================================================
// Attaching and notifying.

TEST_F(Registry, AClientAttachedTwiceIsHeldOnceAndDetachingTheLastClientClearsFlag4)
{
    t_symbol *name = gensym("regtest attached");
    t_object *a = object_register(nobox(), name, new_thing());
    t_object *client = new_thing();

    EXPECT_EQ(object_attach(nobox(), name, client), a);
    // A repeated attach succeeds and returns the object as before; the client count of 1 below
    // shows that nothing was added.
    EXPECT_EQ(object_attach(nobox(), name, client), a);
    EXPECT_NE(object_obex_flags_get(a) & OBEX_FLAG_CLIENTS, 0);
    EXPECT_EQ(hashtab_getsize(object_findregistered_regob(nobox(), name)->ro_clients), 1);
    object_notify(a, gensym("regtest ping"), nullptr);
    EXPECT_EQ(heard(client, gensym("regtest ping")), 1);

    EXPECT_EQ(object_detach(nobox(), name, client), 0);
    EXPECT_EQ(object_obex_flags_get(a) & OBEX_FLAG_CLIENTS, 0);
    // The client is already gone, and that is reported as -1, as is a null client.
    EXPECT_EQ(object_detach(nobox(), name, client), -1);
    EXPECT_EQ(object_detach(nobox(), name, nullptr), -1);
    // Nothing is registered under that name, so there is no object to return.
    EXPECT_EQ(object_attach(nobox(), gensym("regtest nobody"), client), nullptr);
    object_free(client);
    object_free(a);
}

TEST_F(Registry, ThousandsOfClientsOfOneObjectAreEachHeldOnceHearOnceAndLeaveOneByOne)
{
    t_symbol *name = gensym("regtest crowded");
    t_object *a = object_register(nobox(), name, new_thing());
    std::vector<t_object *> clients;
    for (int i = 0; i < 3000; i++)
        clients.push_back(new_thing());
    for (t_object *c : clients)
        ASSERT_EQ(object_attach(nobox(), name, c), a);
    // Every seventh client, 429 in all, attaches once more while the table is full; the size must
    // stay at 3000.
    for (size_t i = 0; i < clients.size(); i += 7)
        ASSERT_EQ(object_attach(nobox(), name, clients[i]), a);  // again: still held once
    t_hashtab *table = object_findregistered_regob(nobox(), name)->ro_clients;
    EXPECT_EQ(hashtab_getsize(table), 3000);
    EXPECT_GT(table->ht_slotcount, 13);  // made larger on the way
    object_notify(a, gensym("regtest crowd"), nullptr);
    // Exactly one each: a client moved to a new slot as the table grew must be neither lost nor
    // doubled.
    for (t_object *c : clients)
        ASSERT_EQ(heard(c, gensym("regtest crowd")), 1);
    for (size_t i = 0; i < clients.size(); i++) {
        ASSERT_EQ(object_detach(nobox(), name, clients[i]), 0);
        // The flag has to stay until the last client leaves: it is still set after client 2998 and
        // cleared after client 2999.
        EXPECT_EQ((object_obex_flags_get(a) & OBEX_FLAG_CLIENTS) != 0, i + 1 < clients.size()) << i;
    }
    for (t_object *c : clients)
        object_free(c);
    object_free(a);
}

TEST_F(Registry, AnObjectAttachedToItselfHearsItsOwnNotificationsUntilItDetaches)
{
    t_symbol *name = gensym("regtest self");
    t_object *a = object_register(nobox(), name, new_thing());

    EXPECT_EQ(object_attach(nobox(), name, a), a);
    // An object listening to itself is marked by a flag of its own, apart from the one for
    // clients.
    EXPECT_NE(object_obex_flags_get(a) & OBEX_FLAG_SELF, 0);
    object_notify(a, gensym("regtest hello"), a);
    // One record in total, so attaching to itself does not make the object hear twice.
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].name, name);
    EXPECT_EQ(g_heard[0].sender, a);
    EXPECT_EQ(g_heard[0].data, a);

    EXPECT_EQ(object_detach(nobox(), name, a), 0);
    EXPECT_EQ(object_obex_flags_get(a) & OBEX_FLAG_SELF, 0);
    object_free(a);
}

TEST_F(Registry, NotifyReachesSelfEachClientAndTheBoxOfANonUserInterfaceBoxObjectOnly)
{
    struct Case {
        const char *what;
        t_class *cls;
        bool box_hears;
    };
    const Case cases[] = {
        {"plain class", thing_class(), false},
        {"box class", box_class(), true},
        {"user-interface box class", ui_class(), false},
    };
    t_symbol *message = gensym("regtest news");
    // Its address serves only as a token to recognise in the records.
    int data = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_heard.clear();
        t_object *x = new_object(c.cls);
        t_object *box = new_thing();
        t_object *client1 = new_thing();
        t_object *client2 = new_thing();
        // The box is kept in the extension table of x under this symbol, which is where the
        // notification has to find it.
        object_obex_store(x, _common_symbols->s_hash_B, box);
        // Box and object are both switched to hear their own notifications; x is not attached to
        // itself here.
        object_obex_autostimulate_set(box, 1);
        object_obex_autostimulate_set(x, 1);
        // x has no registration yet, so the variant that registers has to come first; the plain
        // call on the next line would fail without it.
        ASSERT_EQ(object_attach_byptr_register(client1, x, nullptr), 0);
        ASSERT_EQ(object_attach_byptr(client2, x), 0);

        EXPECT_EQ(object_notify(x, message, &data), 0);

        EXPECT_EQ(heard(x, message), 1);
        EXPECT_EQ(heard(client1, message), 1);
        EXPECT_EQ(heard(client2, message), 1);
        EXPECT_EQ(heard(box, message), c.box_hears ? 1 : 0);
        for (const Heard &h : g_heard) {
            // The box hears a notification of its own and so appears as its sender, while the
            // object itself and its clients see x.
            EXPECT_EQ(h.sender, h.listener == box ? box : x);
            EXPECT_EQ(h.data, &data);
        }
        EXPECT_EQ(object_detach_byptr(client2, x), 0);
        // x goes first, while client1 is still attached; whatever is heard then is cleared at the
        // start of the next case.
        for (t_object *o : {x, box, client1, client2})
            object_free(o);
    }
}

TEST_F(Registry, ClientsHearFreeWhenTheLastReferenceGoes)
{
    t_symbol *name = gensym("regtest going");
    t_object *a = object_register(nobox(), name, new_thing());
    // A second reference, so that the first unregister below is not the last.
    object_register(nobox(), name, a);
    t_object *client = new_thing();
    object_attach(nobox(), name, client);

    EXPECT_EQ(object_unregister(a), -1);
    // Dropping one of several references is no reason to tell the clients.
    EXPECT_EQ(heard(client, _common_symbols->s_free), 0);
    EXPECT_EQ(object_unregister(a), 0);

    // Once from the object's own notification, once from its registry record.
    EXPECT_EQ(heard(client, _common_symbols->s_free), 2);
    for (const Heard &h : g_heard) {
        // Name and sender are still those of the registered object, although its registration is
        // just ending.
        EXPECT_EQ(h.name, name);
        EXPECT_EQ(h.sender, a);
    }
    object_free(client);
    object_free(a);
}

TEST_F(Registry, AttachingByPointerNeedsARegistration)
{
    t_object *a = new_thing();
    t_object *client = new_object(other_class());

    // Without a registration there is no record to hold clients.
    EXPECT_EQ(object_attach_byptr(client, a), -1);
    // Detaching fails as well but posts nothing: the single line checked below comes from the
    // attach.
    EXPECT_EQ(object_detach_byptr(client, a), -1);

    std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "object_attach_byptr: regtest_thing is not registered. trying to attach regtest_other");
    object_free(client);
    object_free(a);
}

TEST_F(Registry, NotifyingAnInvalidObjectFails)
{
    t_regthing dead = {};  // magic word 0
    EXPECT_EQ(object_notify(nullptr, gensym("regtest x"), nullptr), -1);
    // A zeroed object is not null, so it has to be told from a live one by its header.
    EXPECT_EQ(object_notify(&dead, gensym("regtest x"), nullptr), -1);
}

//==============================================================================
// Unique names.

TEST_F(Registry, The10001stFreedUniqueNameMakesTheNextUniqueNameTheFirstFreedOne)
{
    // Names freed by earlier tests may still wait for reuse, and the counts below start from zero.
    symbol_unique_poolclear();
    t_object *x = object_register(nobox(), nullptr, new_thing());
    t_symbol *first = nullptr;
    // The name is noted now because the next registration gives it up, which makes it the oldest
    // in the pool.
    object_findregisteredbyptr(nullptr, &first, x);

    // Each registration under a fresh name frees the previous unique name.
    while (symbol_unique_poolsize() < 10000)
        object_register(nobox(), nullptr, x);
    // With exactly 10000 names waiting the pool is left alone: the name is new and the size does
    // not change.
    t_symbol *fresh = symbol_unique();
    EXPECT_NE(fresh, first);
    EXPECT_EQ(symbol_unique_poolsize(), 10000);
    // Gives up one more name, which takes the pool past 10000.
    object_register(nobox(), nullptr, x);
    ASSERT_EQ(symbol_unique_poolsize(), 10001);

    // The oldest name is reused first, and taking it brings the pool back to 10000.
    EXPECT_EQ(symbol_unique(), first);
    EXPECT_EQ(symbol_unique_poolsize(), 10000);

    object_free(x);
    symbol_unique_poolclear();
}

TEST_F(Registry, OnlyUFollowedByNineDigitsIsSlatedForReuse)
{
    struct Case {
        const char *name;
        bool unique;
    };
    // Beside the one valid form: a digit too few, a digit too many, a letter at the end, a letter
    // in the middle and another first letter.
    const Case cases[] = {
        {"u123456789", true},  {"u12345678", false}, {"u1234567890", false},
        {"u12345678x", false}, {"u1234a6789", false}, {"v123456789", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        symbol_unique_poolclear();
        t_object *x = object_register(nobox(), gensym(c.name), new_thing());

        // The name is given up when the object is freed, and only then can it enter the pool.
        object_free(x);

        EXPECT_EQ(symbol_unique_poolsize(), c.unique ? 1 : 0);
    }
    symbol_unique_poolclear();
}

//==============================================================================
// The global critical region.

TEST_F(Registry, EveryRegistryCallLeavesTheGlobalCriticalRegion)
{
    kro_int overdrive = kro_preempt.exchange(1);  // the null region is the timer region now
    t_symbol *name = gensym("regtest region");
    t_object *a = new_thing();
    t_object *client = new_thing();
    // The cases run in order on the same two objects and build on each other. The second register
    // raises the count to 2, so the first unregister leaves a reference and the second ends the
    // registration.
    struct Case {
        const char *what;
        void (*run)(t_symbol *name, t_object *a, t_object *client);
    };
    const Case cases[] = {
        {"register", [](t_symbol *n, t_object *x, t_object *) { object_register(nobox(), n, x); }},
        {"register again", [](t_symbol *n, t_object *x, t_object *) { object_register(nobox(), n, x); }},
        {"refused: another class",
         [](t_symbol *n, t_object *, t_object *) { object_register(nobox(), n, new_object(other_class())); }},
        {"refused: another name space",
         [](t_symbol *n, t_object *x, t_object *) { object_register(gensym("regtest elsewhere"), n, x); }},
        {"attach", [](t_symbol *n, t_object *, t_object *c) { object_attach(nobox(), n, c); }},
        {"attach self", [](t_symbol *n, t_object *x, t_object *) { object_attach(nobox(), n, x); }},
        {"detach", [](t_symbol *n, t_object *, t_object *c) { object_detach(nobox(), n, c); }},
        {"detach again", [](t_symbol *n, t_object *, t_object *c) { object_detach(nobox(), n, c); }},
        {"unregister, references remain", [](t_symbol *, t_object *x, t_object *) { object_unregister(x); }},
        {"unregister", [](t_symbol *, t_object *x, t_object *) { object_unregister(x); }},
        {"find in a new name space",
         [](t_symbol *n, t_object *, t_object *) {
             object_findregistered(gensym("regtest fresh space"), n);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Measured anew for each case, so a region left open is reported under the call that left
        // it.
        kro_int depth = critical_helddepth();
        c.run(name, a, client);
        EXPECT_EQ(critical_helddepth(), depth);
    }
    // Takes out what the refused calls posted.
    console_texts();
    object_free(client);
    object_free(a);
    // The old value goes back because a later test requires overdrive to be off.
    kro_preempt.store(overdrive);
}

TEST_F(Registry, ThousandsOfNamesInOneNameSpaceAreFoundWithoutWalkingLongSlots)
{
    // A name space that starts with the default slots, and the busy one.
    for (t_symbol *space : {gensym("regtest many"), nobox()}) {
        SCOPED_TRACE(space->s_name);
        std::vector<t_object *> things;
        std::vector<t_symbol *> names;
        for (int i = 0; i < 20000; i++) {
            names.push_back(gensym(("regtest many " + std::to_string(i)).c_str()));
            things.push_back(object_register(space, names.back(), new_thing()));
            ASSERT_NE(things.back(), nullptr);
        }
        // The lookup returns the table as another type, hence the cast.
        t_hashtab *table = reinterpret_cast<t_hashtab *>(reg_object_namespace_lookup(space));
        ASSERT_NE(table, nullptr);
        // With 20000 names this asks for at least 10000 slots, so the table must have grown along
        // with its contents.
        EXPECT_LE(hashtab_getsize(table), 2 * table->ht_slotcount);  // a few names a slot at most
        for (size_t i = 0; i < things.size(); i++) {
            ASSERT_EQ(object_findregistered(space, names[i]), things[i]) << i;
            // The way back, from pointer to name space and name, has to work at this size as well.
            t_symbol *found_space = nullptr, *found_name = nullptr;
            ASSERT_EQ(object_findregisteredbyptr(&found_space, &found_name, things[i]), 0) << i;
            EXPECT_EQ(found_name, names[i]);
        }
        for (size_t i = 0; i < things.size(); i += 2)
            object_free(things[i]);  // unregistered as it goes
        // Removing every second object must leave the others reachable, also where they shared a
        // slot.
        for (size_t i = 0; i < things.size(); i++)
            ASSERT_EQ(object_findregistered(space, names[i]), i % 2 ? things[i] : nullptr) << i;
        for (size_t i = 1; i < things.size(); i += 2)
            object_free(things[i]);
        EXPECT_EQ(object_findregistered(space, names[1]), nullptr);
    }
}

TEST_F(Registry, TwoThreadsRegisteringThousandsInOneNameSpaceLoseNoName)
{
    // Without overdrive the registry's region locks nothing: the worker and
    // the main thread store into the growing table at once, as a systhread
    // of an external does.
    ASSERT_FALSE(kro_preempt.load());
    t_symbol *space = gensym("regtest two threads");
    const int n = 20000;
    std::vector<t_object *> things[2];
    std::vector<t_symbol *> names[2];
    // Names and objects are all made before the worker starts, so the threads compete in
    // registering and nothing else.
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < n; i++) {
            names[t].push_back(gensym(("regtest two " + std::to_string(t) + " " + std::to_string(i)).c_str()));
            things[t].push_back(new_thing());
        }
    // Results are not looked at here; the main thread checks them after the join.
    auto register_all = [&](int t) {
        for (int i = 0; i < n; i++)
            object_register(space, names[t][i], things[t][i]);
    };
    // The worker starts before the main thread begins its own half, so the two can overlap.
    std::thread worker(register_all, 1);
    register_all(0);
    worker.join();
    t_hashtab *table = reinterpret_cast<t_hashtab *>(reg_object_namespace_lookup(space));
    ASSERT_NE(table, nullptr);
    // A name lost while the table grew, or overwritten by the other thread, would leave fewer than
    // 40000.
    EXPECT_EQ(hashtab_getsize(table), 2 * n);
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < n; i++)
            ASSERT_EQ(object_findregistered(space, names[t][i]), things[t][i]) << t << " " << i;
    for (int t = 0; t < 2; t++)
        for (t_object *thing : things[t])
            object_free(thing);
    // Freeing the objects empties the table but leaves it in place, so the pointer can still be
    // read.
    EXPECT_EQ(hashtab_getsize(table), 0);
}

}  // namespace
}  // namespace registry_test
