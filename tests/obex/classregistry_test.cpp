// classregistry_test.cpp - name spaces, registering and finding classes,
// aliases, file paths of classes, and what obex_init leaves registered.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/hashtab.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classregistry.h"
#include "obex/class_internal.h"
#include "kernel/linklist_internal.h"
#include "obex/hashtab_internal.h"

namespace classregistry_test {
namespace {

namespace {

// Fills the slots for constructors and methods that have to be non-null. The one object these
// tests build comes from object_alloc.
void *test_new(void) { return nullptr; }

// One counter serves all stems, so no two calls in a run return the same text: if "creator" comes
// first it gives registry_test_creator_1, and "nullspace" after it registry_test_nullspace_2. The
// tests rely on this because the classes they register are not freed and keep their names taken
// for the tests that follow.
std::string fresh_name(const char *stem)
{
    static int serial = 0;
    return std::string("registry_test_") + stem + "_" + std::to_string(++serial);
}

// Makes a class that is not yet registered, with plain t_object instances. The flags are or-ed in
// afterwards, so whatever class_new set stays. A failed class_new is passed on as null.
t_class *new_class(const std::string &name, kro_int flags = 0)
{
    t_class *c = class_new(name.c_str(), fn_cast<method>(&test_new), nullptr, sizeof(t_object), nullptr, 0);
    if (c)
        c->c_flags |= flags;
    return c;
}

// Functions rather than constants, so _common_symbols is read at each call and not while static
// objects are still being set up.
t_symbol *box() { return _common_symbols->s_box; }
t_symbol *nobox() { return _common_symbols->s_nobox; }

TEST(ClassFindByName, PatcherNamesInTheBoxSpaceAreRefusedWithoutLookingForAFile)
{
    // Empties the queue first, so that the zero pending lines checked at the end speak for these
    // lookups alone.
    consolequeue_takelines();
    kro_int attempts = class_load_attempts();
    // A null name space refuses the patcher names just as "box" does, although class_register and
    // class_findbyname treat null as nobox for ordinary classes. The cast gives both list elements
    // one type, which the braced list needs.
    for (t_symbol *name_space : {box(), static_cast<t_symbol *>(nullptr)}) {
        EXPECT_EQ(class_findbyname(name_space, _common_symbols->s_p), nullptr);
        EXPECT_EQ(class_findbyname(name_space, _common_symbols->s_patcher), nullptr);
    }
    // The counter not moving over four lookups tells a refusal from a search that merely found
    // nothing, since both return null.
    EXPECT_EQ(class_load_attempts(), attempts);
    EXPECT_EQ(consolequeue_pending(), 0u);
}

TEST(ClassFindByName, NamesTheObjectCreatorMakesItselfAreNotLookedForInBox)
{
    t_class *creator_class = new_class(fresh_name("creator"));
    // The name exists just as a method of the creator's class, not as a class, so null is right in
    // both name spaces. What differs is whether a file is tried.
    class_addmethod(creator_class, fn_cast<method>(&test_new), "registry_test_builtin", A_GIMME, 0);
    ASSERT_EQ(class_register(nobox(), creator_class), 0);
    t_object *creator = static_cast<t_object *>(object_alloc(creator_class));
    t_object *saved = g_kro_qnewobj;
    g_kro_qnewobj = creator;
    kro_int attempts = class_load_attempts();
    EXPECT_EQ(class_findbyname(box(), gensym("registry_test_builtin")), nullptr);
    EXPECT_EQ(class_load_attempts(), attempts);
    // The same name in nobox does cost one load attempt: the creator's methods are consulted for
    // "box" and not here.
    EXPECT_EQ(class_findbyname(nobox(), gensym("registry_test_builtin")), nullptr);
    EXPECT_EQ(class_load_attempts(), attempts + 1);
    g_kro_qnewobj = saved;
    object_free(creator);
}

TEST(ClassFindByName, AnUnknownNameIsLookedForAsAFileAndGivesNull)
{
    kro_int attempts = class_load_attempts();
    EXPECT_EQ(class_findbyname(box(), gensym("registry_test_nowhere")), nullptr);
    EXPECT_EQ(class_findbyname(nobox(), _common_symbols->s_p), nullptr);  // only "box" refuses "p"
    // One attempt each for the unknown name in box and for "p" in nobox. The null names below are
    // checked after the count, so this test says nothing about whether they move it.
    EXPECT_EQ(class_load_attempts(), attempts + 2);
    EXPECT_EQ(class_findbyname(box(), nullptr), nullptr);
    EXPECT_EQ(class_load(nullptr), KRO_ERR_GENERIC);
}

TEST(ClassRegister, ANullNameSpaceRegistersInNobox)
{
    std::string name = fresh_name("nullspace");
    t_class *c = new_class(name);
    ASSERT_EQ(class_register(nullptr, c), 0);
    EXPECT_EQ(class_findbyname(nobox(), gensym(name.c_str())), c);
    // Lookup maps null to nobox in the same way as registration, so both calls must give the very
    // same class.
    EXPECT_EQ(class_findbyname(nullptr, gensym(name.c_str())), c);
    EXPECT_EQ(class_namespace(c), nobox());
    EXPECT_EQ(class_getifloaded(box(), gensym(name.c_str())), nullptr);
    EXPECT_EQ(class_register(nobox(), nullptr), KRO_ERR_INVALID_PTR);
}

TEST(ClassRegister, ATakenNameGivesMinusThreeForOtherClassesAndIsIgnoredForBoxClasses)
{
    std::string name = fresh_name("taken");
    t_class *first = new_class(name);
    t_class *second = new_class(name);
    ASSERT_EQ(class_register(nobox(), first), 0);
    // Outside "box" a taken name is reported, and the first class keeps it.
    EXPECT_EQ(class_register(nobox(), second), KRO_ERR_DUPLICATE);
    EXPECT_EQ(class_findbyname(nobox(), gensym(name.c_str())), first);

    std::string boxname = fresh_name("taken_box");
    t_class *box_first = new_class(boxname);
    t_class *box_second = new_class(boxname, CLASS_FLAG_BOX);
    ASSERT_EQ(class_register(box(), box_first), 0);
    // The 0 does not mean that box_second got in: the lookup after it still gives box_first. A
    // caller that needs to know has to look the name up.
    EXPECT_EQ(class_register(box(), box_second), 0);
    EXPECT_EQ(class_findbyname(box(), gensym(boxname.c_str())), box_first);
    // Neither class entered the registry, so both still belong to the test. The two that did are
    // left alone, because the registry goes on pointing at them.
    class_free(second);
    class_free(box_second);
}

TEST(ClassRegister, ABoxClassGetsTheBoxFlagAndASendboxMethod)
{
    std::string name = fresh_name("boxed");
    // Made without flags, so the box flag and the sendbox method found below can come from
    // class_register alone.
    t_class *c = new_class(name);
    ASSERT_EQ(class_register(box(), c), 0);
    EXPECT_EQ(class_is_box(c), 1);
    t_messlist *sendbox = class_mess(c, _common_symbols->s_sendbox);
    ASSERT_NE(sendbox, nullptr);
    EXPECT_EQ(sendbox->m_type[0], A_GIMME);
    EXPECT_EQ(class_namespace(c), box());
}

TEST(ClassRegister, RegisteringInASecondNameSpaceWarnsAndReplacesTheRecordedOne)
{
    std::string name = fresh_name("twospaces");
    t_class *c = new_class(name);
    t_symbol *other = gensym("registry_test_space");
    ASSERT_EQ(class_register(nobox(), c), 0);
    // Drops earlier lines, so that exactly one line, the warning, is left to compare.
    consolequeue_takelines();
    ASSERT_EQ(class_register(other, c), 0);
    std::vector<t_console_line> lines = consolequeue_takelines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "warning duplicate class registration for " + name + " (was nobox, registering " +
                                 "registry_test_space)");
    // The second registration succeeds in spite of the warning. The class records one name space,
    // the latest, and is found there.
    EXPECT_EQ(class_namespace(c), other);
    EXPECT_EQ(class_findbyname(other, gensym(name.c_str())), c);
}

TEST(ClassRegister, TheClassTablesBecomeReadOnlyAndTheMethodsTableIsTakenOver)
{
    t_class *c = new_class(fresh_name("frozen"));
    class_addmethod(c, fn_cast<method>(&test_new), "frozen_method", A_CANT, 0);
    // A method has been added, yet c_methods is still null. Registration then points it at the
    // very table that c_extra holds under s_methods, so the two are one table and not copies.
    ASSERT_EQ(c->c_methods, nullptr);
    ASSERT_EQ(class_register(nobox(), c), 0);
    EXPECT_EQ(c->c_methods, class_extra_lookup(c, _common_symbols->s_methods));
    ASSERT_NE(c->c_methods, nullptr);
    EXPECT_NE(c->c_methods->ht_readonly, 0);
    EXPECT_NE(c->c_extra->ht_readonly, 0);
}

TEST(ClassFindByName, AClassIsAlsoFoundWithAnExternalSuffixAppended)
{
    std::string name = fresh_name("suffix");
    t_class *c = new_class(name);
    ASSERT_EQ(class_register(nobox(), c), 0);
    // The lookup drops the suffix and tries the bare name, so name.qzo gives the class called
    // name. The suffix matches in either case, while .txt is no such suffix and stays part of the
    // name.
    EXPECT_EQ(class_findbyname(nobox(), gensym((name + ".qzo").c_str())), c);
    EXPECT_EQ(class_getifloaded(nobox(), gensym((name + ".QZO").c_str())), c);
    EXPECT_EQ(class_getifloaded(nobox(), gensym((name + ".txt").c_str())), nullptr);
}

TEST(ClassFindByName, AVeryLongNameIsNotCutIntoAnotherClassName)
{
    // The name is longer than 511 characters, and the first class is registered under exactly its
    // first 511. Cutting the long name to that length during a lookup would wrongly find that
    // class, so both lookups must give null.
    std::string name = fresh_name("long") + std::string(520, 'x');
    t_class *c = new_class(name.substr(0, 511));
    ASSERT_EQ(class_register(nobox(), c), 0);
    EXPECT_EQ(class_getifloaded(nobox(), gensym((name + ".qzo").c_str())), nullptr);
    EXPECT_EQ(class_getifloaded_casefree(nobox(), gensym((name + ".qzo").c_str())), nullptr);
    // With the full name registered too, the lookup has to tell it from the 511-character one,
    // which shares its whole beginning.
    t_class *whole = new_class(name);
    ASSERT_EQ(class_register(nobox(), whole), 0);
    EXPECT_EQ(class_getifloaded(nobox(), gensym(name.c_str())), whole);
}

TEST(ClassFindByName, TheCaseFreeLookupIgnoresCaseAlsoWithASuffix)
{
    std::string name = fresh_name("MixedCase");
    t_class *c = new_class(name);
    ASSERT_EQ(class_register(nobox(), c), 0);
    std::string lower = name;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char &ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // The plain lookup must miss here; otherwise the case-free hits below would prove nothing.
    EXPECT_EQ(class_getifloaded(nobox(), gensym(lower.c_str())), nullptr);
    EXPECT_EQ(class_getifloaded_casefree(nobox(), gensym(lower.c_str())), c);
    EXPECT_EQ(class_findbyname_casefree(nobox(), gensym((lower + ".qzo").c_str())), c);
    // The compare functions answer 1 for a match and 0 for a difference, the reverse of strcmp.
    EXPECT_EQ(class_symcompare_casefree(c, gensym(lower.c_str())), 1);
    EXPECT_EQ(class_symcompare(c, gensym(lower.c_str())), 0);
    EXPECT_EQ(class_symcompare(c, c->c_sym), 1);
}

TEST(ClassFindByName, AClassRegisteredAfterACaseFreeMissIsThenFoundRegardlessOfCase)
{
    std::string name = fresh_name("LateCase");
    std::string lower = name;
    for (char &ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // The miss has to come before the registration: if the lookup remembers its answers, a stale
    // "not found" would show in the check after class_register.
    EXPECT_EQ(class_getifloaded_casefree(nobox(), gensym(lower.c_str())), nullptr);
    t_class *c = new_class(name);
    ASSERT_EQ(class_register(nobox(), c), 0);
    EXPECT_EQ(class_getifloaded_casefree(nobox(), gensym(lower.c_str())), c);
    // A second class of the same name but for case: the first in table order, as before.
    std::string upper = name;
    for (char &ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    t_class *other = new_class(upper);
    ASSERT_EQ(class_register(nobox(), other), 0);
    t_class *either = class_getifloaded_casefree(nobox(), gensym(lower.c_str()));
    // Two classes now differ by case alone and the lower-case name is the exact spelling of
    // neither, so both answers are accepted. Asking for an exact spelling must give the class of
    // that spelling, as the next check does.
    EXPECT_TRUE(either == c || either == other);
    EXPECT_EQ(class_getifloaded_casefree(nobox(), gensym(upper.c_str())), other);
}

TEST(ClassAlias, AnAliasLandsInBoxForBoxClassesAndInNoboxOtherwise)
{
    struct Case {
        const char *what;
        t_symbol *name_space;
        t_symbol *other_space;
    } cases[] = {
        {"box class", box(), nobox()},
        {"other class", nobox(), box()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        t_class *c = new_class(fresh_name("aliased"));
        ASSERT_EQ(class_register(k.name_space, c), 0);
        // The path is set before the alias is made, so that the 7 read from the copy below shows
        // that it was carried over.
        ASSERT_EQ(class_setpath(c, 7), 0);
        t_symbol *alias = gensym(fresh_name("alias").c_str());
        ASSERT_EQ(class_alias(c, alias), 0);
        t_class *copy = class_getifloaded(k.name_space, alias);
        ASSERT_NE(copy, nullptr);
        // The alias is a separate t_class with its own name and CLASS_FLAG_ALIAS, but its
        // c_messlist is the same pointer. A change inside that list shows in both classes.
        EXPECT_NE(copy, c);
        EXPECT_EQ(class_getifloaded(k.other_space, alias), nullptr);
        EXPECT_EQ(copy->c_sym, alias);
        EXPECT_TRUE(copy->c_flags & CLASS_FLAG_ALIAS);
        EXPECT_EQ(copy->c_messlist, c->c_messlist);
        EXPECT_EQ(class_namespace(copy), k.name_space);
        EXPECT_EQ(class_getpath(copy), 7);
        // A taken alias is reported for box classes too, unlike class_register, which answers 0
        // for a taken name in "box".
        EXPECT_EQ(class_alias(c, alias), KRO_ERR_DUPLICATE);
    }
    EXPECT_EQ(class_alias(nullptr, ps_bang), KRO_ERR_INVALID_PTR);
}

TEST(ClassPath, ThePathIdIsStoredReadAndRemoved)
{
    t_class *c = new_class(fresh_name("path"));
    // Zero means that no path is stored, and storing 0 later takes the path away again.
    EXPECT_EQ(class_getpath(c), 0);
    EXPECT_EQ(class_isexternal(c), 0);
    // Negative ids are valid: a class counts as external when its id is not zero, so -3 does as
    // well as 12.
    EXPECT_EQ(class_setpath(c, -3), 0);
    EXPECT_EQ(class_getpath(c), -3);
    EXPECT_EQ(class_isexternal(c), 1);
    EXPECT_EQ(class_setpath(c, 0), 0);
    EXPECT_EQ(class_getpath(c), 0);
    EXPECT_EQ(class_setpath(nullptr, 1), KRO_ERR_GENERIC);
    // Null reads as 0, the same as a class without a path, so this result cannot tell the two
    // apart. The name space of null is the empty symbol ps_ and not a null pointer.
    EXPECT_EQ(class_getpath(nullptr), 0);
    EXPECT_EQ(class_namespace(nullptr), ps_);

    std::string name = fresh_name("external");
    t_class *ext = new_class(name);
    class_setpath(ext, 12);
    ASSERT_EQ(class_register(box(), ext), 0);
    // The classname functions take just a name and no name space; here they find a class
    // registered in "box".
    EXPECT_EQ(classname_getpath(gensym(name.c_str())), 12);
    EXPECT_EQ(classname_isexternal(gensym(name.c_str())), 1);
    class_free(c);
}

TEST(ClassNamespace, TheClassNamesOfANameSpaceAreHandedOut)
{
    // A name space of its own keeps other tests' classes out, so the count must be exactly 1.
    t_symbol *space = gensym(fresh_name("space").c_str());
    t_class *c = new_class(fresh_name("listed"));
    ASSERT_EQ(class_register(space, c), 0);
    kro_int count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(class_namespace_getclassnames(space, &count, &names), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(names[0], c->c_sym);
    // The array is the caller's to free. The symbols in it are interned and are left alone.
    sysmem_freeptr(names);
}

TEST(ObexInit, TheKernelClassesAreRegisteredInNoboxAndASecondCallDoesNothing)
{
    EXPECT_EQ(obex_init(), 0);
    EXPECT_EQ(class_findbyname(nobox(), gensym("linklist")), linklist_class());
    EXPECT_EQ(class_findbyname(nobox(), gensym("hashtab")), hashtab_class());
    EXPECT_EQ(class_findbyname(nobox(), gensym("hashtab_entry")), hashtab_entry_class());
    // These four are checked for presence alone, while the classes above are compared with the
    // pointers their own accessors return.
    for (const char *name : {"method_object", "object_reference", "reg_object", "reg_object_pmap"})
        EXPECT_NE(class_findbyname(nobox(), gensym(name)), nullptr) << name;
    EXPECT_EQ(_mess_nonmethod.m_sym, gensym("nonmethod"));
    EXPECT_EQ(g_mess_attr_getdump.m_sym, gensym("g_mess_attr_getdump"));
    // The symbol text differs from the variable's name here: g_mess_attr_set is entered as
    // g_mess_attr_setvalueof.
    EXPECT_EQ(g_mess_attr_set.m_sym, gensym("g_mess_attr_setvalueof"));
    EXPECT_EQ(g_mess_attr_set.m_type[0], A_GIMME);
}

TEST(ClassFree, FreesAnUnregisteredClassAndRefusesNull)
{
    t_class *c = new_class(fresh_name("freed"));
    // The added method gives class_free a class that already carries a method, and not just a bare
    // one.
    class_addmethod(c, fn_cast<method>(&test_new), "freed_method", A_CANT, 0);
    EXPECT_EQ(class_free(c), 0);
    EXPECT_EQ(class_free(nullptr), KRO_ERR_INVALID_PTR);
}

}  // namespace

}  // namespace
}  // namespace classregistry_test
