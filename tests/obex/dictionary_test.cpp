// dictionary_test.cpp - the dictionary: order of appending, ownership of
// values on replace, delete, chuck and free, string values turning into
// atoms, copies, and readers on several threads.
#include "kro/dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "obex/dictionary_internal.h"
#include "kro/atom.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/hashtab.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/linklist_internal.h"

namespace dictionary_test {
namespace {

namespace {

// ---------------------------------------------------------------------------
// Probes: objects of a test class that count their frees and clones.

struct probe {
    // Has to stay the first member: new_probe casts a probe pointer straight to t_object, and the
    // probe's address must also be that of its header.
    t_object ob;  // object header
    kro_int id;   // caller's number
};

// Shared by both probe classes and raised by each free, whichever dictionary or test caused it.
// SetUp sets it back to zero, so a test reads counts of its own.
int g_probe_frees = 0;

void probe_free(probe *) { g_probe_frees++; }

// Takes the class as an argument so that one struct serves both the clonable class and the plain
// one.
probe *probe_make(t_class *c, kro_int id)
{
    auto *p = static_cast<probe *>(object_alloc(c));
    p->id = id;
    return p;
}

// Declared ahead because the two need each other: probe_clone allocates from this class, and the
// class registers probe_clone as a method.
t_class *probe_class();

// The added 100 tells a clone from its original: a probe with id 2 yields a clone with id 102.
probe *probe_clone(probe *x) { return probe_make(probe_class(), x->id + 100); }

// A clonable class and one without "object_clone".
t_class *probe_class()
{
    // The static local runs the lambda on the first call alone, so the class is registered once
    // and later calls return the same pointer.
    static t_class *c = [] {
        t_class *k = class_new("dicttest_probe", nullptr, kro_native::as_method(probe_free), sizeof(probe),
                               nullptr, 0);
        class_addmethod(k, kro_native::as_method(probe_clone), "object_clone", A_CANT, 0);
        return k;
    }();
    return c;
}

t_class *plain_probe_class()
{
    // Uses the same free method and size as the clonable class, so frees of plain probes land in
    // the same counter.
    static t_class *c = class_new("dicttest_plainprobe", nullptr, kro_native::as_method(probe_free),
                                  sizeof(probe), nullptr, 0);
    return c;
}

// The caller owns the result until a plain append hands it to a dictionary. With
// DICTIONARY_ENTRY_REFERENCE the caller keeps it and must free it.
t_object *new_probe(kro_int id) { return reinterpret_cast<t_object *>(probe_make(probe_class(), id)); }

std::vector<std::string> keys_in_order(t_dictionary *d)
{
    std::vector<std::string> out;
    // The unary plus turns the lambda into a plain function pointer, which as_method can take. A
    // lambda with captures has no such conversion, so the vector travels as the callback's
    // argument instead. The keys come out in the order of the list, that is, the order of
    // appending.
    dictionary_funall(d, kro_native::as_method(+[](t_dictionary_entry *e, std::vector<std::string> *v) {
                          v->push_back(dictionary_entry_getkey(e)->s_name);
                      }),
                      &out);
    return out;
}

// The entry count from which a dictionary keeps a hash table beside its list.
constexpr int kTableFrom = 32;

// The symbol prefix<i>.
t_symbol *nth_key(const char *prefix, int i) { return gensym((prefix + std::to_string(i)).c_str()); }

// Appends n long entries named prefix0, prefix1, ... holding their index.
void fill(t_dictionary *d, int n, const char *prefix = "filler")
{
    for (int i = 0; i < n; i++)
        dictionary_appendlong(d, nth_key(prefix, i), i);
}

// A key list copied out of a sysmem array, which is freed.
std::vector<t_symbol *> taken_keys(kro_int count, t_symbol **keys)
{
    // Copied before the array is released. For an empty dictionary keys is null and count is 0,
    // which makes an empty range and so an empty vector.
    std::vector<t_symbol *> out(keys, keys + count);
    sysmem_freeptr(keys);
    return out;
}

// Gives each test an empty dictionary and a zeroed free counter. A test may free d halfway, but
// must then store a new dictionary in it, because TearDown frees whatever d points to.
class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_probe_frees = 0;
        d = dictionary_new();
        ASSERT_NE(d, nullptr);
    }
    // Runs after the test body, so the values d still holds at the end are not part of the counts
    // a test has checked.
    void TearDown() override { object_free(d); }
    t_dictionary *d = nullptr;
};

// ---------------------------------------------------------------------------
// Appending and ownership

TEST_F(DictionaryTest, AppendingAKeyAgainMovesItLastAndFreesItsFirstValue)
{
    // The probe under "a" is owned by the entry. Appending 3 under the same key frees it, which
    // makes one free, and leaves two entries in the order b, a.
    dictionary_appendobject(d, gensym("a"), new_probe(1));
    dictionary_appendlong(d, gensym("b"), 2);
    dictionary_appendlong(d, gensym("a"), 3);

    EXPECT_EQ(keys_in_order(d), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(g_probe_frees, 1);
    kro_int v = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("a"), &v), 0);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(dictionary_getentrycount(d), 2);
}

static void keys_searched_in_vain_are_found_once_appended(t_dictionary *d)
{
    auto key = [](const char *prefix, int i) { return gensym((prefix + std::to_string(i)).c_str()); };
    for (int i = 0; i < 20; i++)
        dictionary_appendlong(d, key("k", i), i);
    // Each key is searched for in vain before it exists: a5 is missed in round 3 as i + 2 and in
    // round 4 as i + 1, then appended and found in round 5. The dictionary grows from 20 to 60
    // entries meanwhile, so it passes kTableFrom at i = 11 and the same checks cover it with and
    // without a hash table.
    for (int i = 0; i < 40; i++) {
        EXPECT_FALSE(dictionary_hasentry(d, key("a", i + 1)));
        EXPECT_FALSE(dictionary_hasentry(d, key("a", i + 2)));
        dictionary_appendlong(d, key("a", i), 100 + i);
        kro_int v = 0;
        EXPECT_EQ(dictionary_getlong(d, key("a", i), &v), 0) << i;
        EXPECT_EQ(v, 100 + i);
    }
    // Two more vain searches at the full 60 entries, just before the delete, so that the removal
    // of k3 is checked on a dictionary that has lately been searched for absent keys.
    EXPECT_FALSE(dictionary_hasentry(d, key("b", 0)));
    EXPECT_FALSE(dictionary_hasentry(d, key("b", 1)));
    EXPECT_EQ(dictionary_deleteentry(d, key("k", 3)), 0);
    EXPECT_FALSE(dictionary_hasentry(d, key("k", 3)));
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(dictionary_hasentry(d, key("k", i)) != 0, i != 3) << i;
}

// A dictionary searched twice in vain keeps a filter of its keys: a key
// appended after that is found, a key deleted is gone, every other key stays;
// so does a read-only one (as the readers of text make them).
TEST_F(DictionaryTest, KeysSearchedInVainAreFoundOnceAppendedAndGoneOnceDeleted)
{
    for (kro_int readonly : {0, 1}) {
        // The first pass frees the dictionary SetUp made, the second the one from the first pass;
        // the last one is left in d for TearDown.
        object_free(d);
        d = dictionary_new();
        dictionary_readonly(d, readonly);
        SCOPED_TRACE(readonly);
        keys_searched_in_vain_are_found_once_appended(d);
    }
}

TEST_F(DictionaryTest, AppendingAKeysOwnValueAgainKeepsItAlive)
{
    t_object *p = new_probe(1);
    dictionary_appendobject(d, gensym("a"), p);
    // The old and the new value are the same object here. Freeing the old value as an ordinary
    // replace does would leave the entry pointing at a dead probe, so the count must stay at 0.
    EXPECT_EQ(dictionary_appendobject(d, gensym("a"), p), 0);
    EXPECT_EQ(g_probe_frees, 0);
    t_object *got = nullptr;
    EXPECT_EQ(dictionary_getobject(d, gensym("a"), &got), 0);
    EXPECT_EQ(got, p);
}

TEST_F(DictionaryTest, AppendingOverATableEntryWithANullValueStoresOverIt)
{
    // The key is held by the table although its value is null: the append
    // must store over that entry, not add a second one.
    fill(d, kTableFrom);
    ASSERT_NE(d->d_hashtab, nullptr);
    // Written straight into the table, past the dictionary's own functions, because this is how
    // the test gets a key whose stored value is null.
    ASSERT_EQ(hashtab_store(d->d_hashtab, gensym("a"), nullptr), 0);
    EXPECT_EQ(dictionary_appendlong(d, gensym("a"), 3), 0);
    // 32 filler keys and "a" make 33. A second entry for "a" would make 34.
    EXPECT_EQ(hashtab_getsize(d->d_hashtab), kTableFrom + 1);
    kro_int v = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("a"), &v), 0);
    EXPECT_EQ(v, 3);
}

TEST_F(DictionaryTest, AppendDictionaryRefusesAnAtomArrayAndStoresNothing)
{
    // Both appends here are refused, so the array stays with the test, which frees it at the end.
    t_atomarray *array = atomarray_new(0, nullptr);
    EXPECT_EQ(dictionary_appenddictionary(d, gensym("x"), reinterpret_cast<t_object *>(array)), -1);
    EXPECT_EQ(dictionary_appendatomarray(d, gensym("x"), nullptr), -1);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    object_free(array);
}

TEST_F(DictionaryTest, ChuckLeavesTheValueDeleteFreesItAndReferencesAreNeverFreed)
{
    t_object *chucked = new_probe(1);
    dictionary_appendobject(d, gensym("c"), chucked);
    dictionary_appendobject(d, gensym("d"), new_probe(2));
    t_object *referenced = new_probe(3);
    // The flag leaves ownership with the test: deleting "r" below removes the entry but keeps the
    // free count at 1.
    dictionary_appendobject_flags(d, gensym("r"), referenced, DICTIONARY_ENTRY_REFERENCE);

    EXPECT_EQ(dictionary_chuckentry(d, gensym("c")), 0);
    EXPECT_EQ(g_probe_frees, 0);
    EXPECT_EQ(dictionary_deleteentry(d, gensym("d")), 0);
    EXPECT_EQ(g_probe_frees, 1);
    EXPECT_EQ(dictionary_deleteentry(d, gensym("r")), 0);
    EXPECT_EQ(g_probe_frees, 1);
    EXPECT_EQ(dictionary_deleteentry(d, gensym("absent")), -1);

    // A chucked value belongs to the caller again and a referenced one never left it, so both are
    // freed by hand.
    object_free(chucked);
    object_free(referenced);
}

TEST_F(DictionaryTest, FreeingADictionaryFreesDictionariesAndObjectsInsideNestedArrays)
{
    // A baseline is needed because the fixture's own dictionary is already counted. The three
    // added are outer and the two placed in inner.
    kro_int before = dictionary_instancecount();
    t_dictionary *outer = dictionary_new();
    t_atom inner[3];
    atom_setobj(inner + 0, dictionary_new());
    atom_setobj(inner + 1, dictionary_new());
    t_atom deep;
    atom_setobj(&deep, new_probe(1));
    // Puts the probe two arrays deep: outer holds the list, the list holds this array, and the
    // array holds the probe. A free that stopped at the first level would leave g_probe_frees at
    // 0.
    atom_setobj(inner + 2, atomarray_new(1, &deep));
    dictionary_appendatoms(outer, gensym("list"), 3, inner);
    EXPECT_EQ(dictionary_instancecount(), before + 3);

    object_free(outer);
    EXPECT_EQ(dictionary_instancecount(), before);
    EXPECT_EQ(g_probe_frees, 1);
}

TEST_F(DictionaryTest, AppendBinbufCopiesTheBuffersAtomsAndRefusesAnEmptyOne)
{
    t_binbuf *b = binbuf_new();
    // The buffer is still empty, so the append fails. The same call succeeds once the text has
    // been parsed into three atoms.
    EXPECT_EQ(dictionary_appendbinbuf(d, gensym("b"), b), -1);
    const char *text = "1 2 foo";
    binbuf_text(b, const_cast<char **>(&text), 7);
    ASSERT_EQ(dictionary_appendbinbuf(d, gensym("b"), b), 0);
    kro_int count = 0;
    t_atom *atoms = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("b"), &count, &atoms), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(atom_getlong(atoms + 1), 2);
    EXPECT_EQ(atom_getsym(atoms + 2), gensym("foo"));
    // The dictionary holds copies of the atoms, so the buffer remains the test's to free.
    object_free(b);
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(DictionaryTest, StringValuesBecomeTheAtomsTheirTextsStandFor)
{
    struct Case {
        const char *text;
        int16_t type;
        kro_int dollar;  // for A_DOLLAR
    };
    // A dollar sign with one digit turns into A_DOLLAR holding that digit, while "$12" with two
    // digits stays a symbol. The empty text stays a symbol too.
    const Case cases[] = {
        {"$3", A_DOLLAR, 3}, {"$12", A_SYM, 0}, {";", A_SEMI, 0}, {",", A_COMMA, 0}, {"word", A_SYM, 0}, {"", A_SYM, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Replaces the atom left by the previous case with a string again, so each case starts
        // unconverted.
        dictionary_appendstring(d, gensym("s"), c.text);
        EXPECT_EQ(dictionary_entryisstring(d, gensym("s")), 1);
        // The first read converts the stored string and the second finds the converted value; both
        // must give the same atom.
        for (int read = 0; read < 2; read++) {
            t_atom a;
            ASSERT_EQ(dictionary_getatom(d, gensym("s"), &a), 0);
            EXPECT_EQ(a.a_type, c.type);
            if (c.type == A_DOLLAR) {
                EXPECT_EQ(a.a_w.w_long, c.dollar);
            }
            if (c.type == A_SYM) {
                EXPECT_STREQ(a.a_w.w_sym->s_name, c.text);
            }
        }
        // The conversion is written back into the entry, so reading an atom changes what the
        // dictionary holds.
        EXPECT_EQ(dictionary_entryisstring(d, gensym("s")), 0);
    }
}

TEST_F(DictionaryTest, GetStringGivesTextsWithoutConverting)
{
    t_atom semi;
    semi.a_type = A_SEMI;
    semi.a_w.w_long = 0;
    t_atom dollar;
    dollar.a_type = A_DOLLAR;
    dollar.a_w.w_long = 7;
    dictionary_appendlong(d, gensym("n"), 5);
    dictionary_appendsym(d, gensym("sym"), gensym("hello"));
    dictionary_appendatom(d, gensym("semi"), &semi);
    dictionary_appendatom(d, gensym("dollar"), &dollar);
    dictionary_appendstring(d, gensym("str"), "some text");

    const struct {
        const char *key;
        const char *text;
    } cases[] = {{"n", ""}, {"sym", "hello"}, {"semi", ";"}, {"dollar", "$7"}, {"str", "some text"}};
    // A number has no text but is not an error: "n" gives an empty string and returns 0. An absent
    // key returns -1 and leaves the caller's pointer as it was.
    for (const auto &c : cases) {
        const char *text = nullptr;
        EXPECT_EQ(dictionary_getstring(d, gensym(c.key), &text), 0) << c.key;
        EXPECT_STREQ(text, c.text) << c.key;
    }
    // Unlike dictionary_getatom, dictionary_getstring leaves the entry a string.
    EXPECT_EQ(dictionary_entryisstring(d, gensym("str")), 1);
    const char *text = "untouched";
    EXPECT_EQ(dictionary_getstring(d, gensym("absent"), &text), -1);
    EXPECT_STREQ(text, "untouched");
}

TEST_F(DictionaryTest, GetAtomsOfAPlainValueGivesTheEntrysOwnAtom)
{
    dictionary_appendlong(d, gensym("n"), 5);
    kro_int count = 0;
    t_atom *atoms = nullptr;
    // The pointer leads into the dictionary, so it must not be freed, in contrast to the array
    // from dictionary_copyatoms.
    ASSERT_EQ(dictionary_getatoms(d, gensym("n"), &count, &atoms), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(atom_getlong(atoms), 5);
    // The count pointer is required; a null one makes the call fail even though the key exists.
    EXPECT_EQ(dictionary_getatoms(d, gensym("n"), nullptr, &atoms), -1);
}

TEST_F(DictionaryTest, CopyAtomsConvertsStringsInsideAnArray)
{
    t_atom in[2];
    atom_setlong(in + 0, 1);
    atom_setobj(in + 1, string_new("two"));
    dictionary_appendatoms(d, gensym("l"), 2, in);
    kro_int count = 0;
    t_atom *copy = nullptr;
    // The caller owns the copied array and releases it with sysmem_freeptr. The string object at
    // index 1 arrives as the symbol "two".
    ASSERT_EQ(dictionary_copyatoms(d, gensym("l"), &count, &copy), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(atom_getlong(copy + 0), 1);
    EXPECT_EQ(atom_getsym(copy + 1), gensym("two"));
    sysmem_freeptr(copy);
}

TEST_F(DictionaryTest, GettersWithDefaultsGiveTheDefaultForAbsentOrWrongValues)
{
    dictionary_appendlong(d, gensym("n"), 5);
    kro_int n = 0;
    EXPECT_EQ(dictionary_getdeflong(d, gensym("absent"), &n, 42), -1);
    EXPECT_EQ(n, 42);
    t_symbol *s = nullptr;
    // A failed read still writes its output: the empty symbol here, or the given default in the
    // call after it. Callers that care must test the return value.
    EXPECT_EQ(dictionary_getsym(d, gensym("n"), &s), -1);
    EXPECT_EQ(s, gensym(""));
    EXPECT_EQ(dictionary_getdefsym(d, gensym("n"), &s, gensym("dflt")), -1);
    EXPECT_EQ(s, gensym("dflt"));
    double f = 0;
    // Numbers convert between types, so the long 5 read as a float is a success and not a wrong
    // type.
    EXPECT_EQ(dictionary_getfloat(d, gensym("n"), &f), 0);
    EXPECT_EQ(f, 5.0);
}

TEST_F(DictionaryTest, GetKeysOfAnEmptyDictionaryGivesNoArray)
{
    kro_int count = 7;
    // A non-null junk pointer, like the 7 in count, shows that the call really writes null and 0
    // and does not leave its outputs alone.
    t_symbol **keys = reinterpret_cast<t_symbol **>(&count);
    EXPECT_EQ(dictionary_getkeys(d, &count, &keys), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(keys, nullptr);
    dictionary_appendlong(d, gensym("k1"), 1);
    dictionary_appendlong(d, gensym("k2"), 2);
    EXPECT_EQ(dictionary_getkeys(d, &count, &keys), 0);
    EXPECT_EQ(count, 2);
    dictionary_freekeys(d, count, keys);
}

// ---------------------------------------------------------------------------
// Strings held by reference, and readers on several threads

TEST_F(DictionaryTest, ReadingAReferencedStringNeverFreesIt)
{
    t_string *s = string_new("shared");
    dictionary_appendobject_flags(d, gensym("s"), reinterpret_cast<t_object *>(s), DICTIONARY_ENTRY_REFERENCE);
    t_atom a;
    ASSERT_EQ(dictionary_getatom(d, gensym("s"), &a), 0);
    EXPECT_EQ(atom_getsym(&a), gensym("shared"));
    EXPECT_STREQ(string_getptr(s), "shared");  // still alive
    // Frees the dictionary in the middle of the test to prove that the string outlives it; the new
    // one is for TearDown to free.
    object_free(d);
    d = dictionary_new();
    EXPECT_STREQ(string_getptr(s), "shared");
    object_free(s);
}

TEST_F(DictionaryTest, TwoThreadsReadingOneReadOnlyDictionaryConvertAStringOnce)
{
    // A string is converted on its first read, so the two threads can meet on that step just once
    // per round. Each round therefore appends fresh strings, under "s" and inside the array "l".
    for (int round = 0; round < 50; round++) {
        dictionary_readonly(d, 0);
        dictionary_appendstring(d, gensym("s"), "value");
        t_atom in[2];
        atom_setobj(in + 0, string_new("a"));
        atom_setobj(in + 1, string_new("b"));
        dictionary_appendatoms(d, gensym("l"), 2, in);
        // Set while the threads read and cleared again before the next round's appends. Both
        // threads are joined first, so no append runs beside a reader.
        dictionary_readonly(d, 1);
        auto reader = [this] {
            t_atom a;
            kro_int count = 0;
            t_atom *atoms = nullptr;
            EXPECT_EQ(dictionary_getatom(d, gensym("s"), &a), 0);
            EXPECT_EQ(atom_getsym(&a), gensym("value"));
            EXPECT_EQ(dictionary_getatoms(d, gensym("l"), &count, &atoms), 0);
            EXPECT_EQ(count, 2);
        };
        std::thread t1(reader), t2(reader);
        t1.join();
        t2.join();
    }
    dictionary_readonly(d, 0);
}

// ---------------------------------------------------------------------------
// Copies

TEST_F(DictionaryTest, CloneSharesReferencesAndClonesOwnedObjects)
{
    t_object *shared = new_probe(1);
    dictionary_appendobject_flags(d, gensym("ref"), shared, DICTIONARY_ENTRY_REFERENCE);
    dictionary_appendobject(d, gensym("own"), new_probe(2));
    dictionary_appendobject(d, gensym("plain"),
                            reinterpret_cast<t_object *>(probe_make(plain_probe_class(), 3)));
    dictionary_appendlong(d, gensym("n"), 4);

    // Each kind of value is copied in its own way: the reference as the same pointer, the owned
    // probe through object_clone, the plain probe as a null object, the number as it is. All four
    // keys are kept, in order.
    t_dictionary *copy = dictionary_clone(d);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(keys_in_order(copy), (std::vector<std::string>{"ref", "own", "plain", "n"}));
    t_object *o = nullptr;
    dictionary_getobject(copy, gensym("ref"), &o);
    EXPECT_EQ(o, shared);
    dictionary_getobject(copy, gensym("own"), &o);
    EXPECT_EQ(reinterpret_cast<probe *>(o)->id, 102);
    EXPECT_EQ(dictionary_getobject(copy, gensym("plain"), &o), 0);
    EXPECT_EQ(o, nullptr);  // not clonable: a null object in its place

    object_free(copy);
    EXPECT_EQ(g_probe_frees, 1);  // only the clone
    // Neither dictionary owns the referenced probe, so the test frees it.
    object_free(shared);
}

TEST_F(DictionaryTest, CopyUniqueAddsOnlyMissingKeys)
{
    t_dictionary *src = dictionary_new();
    dictionary_appendlong(src, gensym("a"), 1);
    dictionary_appendlong(src, gensym("b"), 2);
    dictionary_appendlong(d, gensym("a"), 9);
    // The first argument receives and the second is read: "a" keeps its 9 although src holds 1,
    // and "b" is added with 2.
    EXPECT_EQ(dictionary_copyunique(d, src), 0);
    kro_int a = 0, b = 0;
    dictionary_getlong(d, gensym("a"), &a);
    dictionary_getlong(d, gensym("b"), &b);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 2);
    object_free(src);
}

TEST_F(DictionaryTest, ClearEmptiesAndTheDictionaryStaysUsable)
{
    dictionary_appendobject(d, gensym("a"), new_probe(1));
    EXPECT_EQ(dictionary_clear(d), 0);
    EXPECT_EQ(g_probe_frees, 1);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    // Append and lookup are tried again because clearing replaces the storage, and the new storage
    // must work like that of a new dictionary.
    EXPECT_EQ(dictionary_appendlong(d, gensym("a"), 1), 0);
    EXPECT_EQ(dictionary_hasentry(d, gensym("a")), 1);
    EXPECT_EQ(dictionary_hasentry(d, gensym("b")), 0);
}

// The "readonly: n" line that linklist_print posts for a list.
std::string readonly_line(t_linklist *x)
{
    // Discards lines posted earlier, so that index 4 below counts from the first line
    // linklist_print posts. With fewer than five lines the result is empty, which matches neither
    // expected text.
    consolequeue_takelines();
    linklist_print(x);
    std::vector<t_console_line> lines = consolequeue_takelines();
    return lines.size() > 4 ? lines[4].text : "";
}

TEST_F(DictionaryTest, ADictionaryReadOnlyFromBirthIsOneMadeReadOnlyAfterwards)
{
    t_dictionary *born = dictionary_newreadonly(1);
    ASSERT_NE(born, nullptr);
    dictionary_readonly(d, 1);
    // The same checks run on both dictionaries, which is what makes them equal. The appends
    // succeed although both are read-only.
    for (t_dictionary *x : {born, d}) {
        EXPECT_EQ(dictionary_appendlong(x, gensym("a"), 1), 0);
        EXPECT_EQ(dictionary_appendobject(x, gensym("b"), new_probe(2)), 0);
        EXPECT_EQ(readonly_line(x->d_linklist), "readonly: 1");
        // The table made once the dictionary grows is read-only as well.
        fill(x, kTableFrom);
        ASSERT_NE(x->d_hashtab, nullptr);
        EXPECT_EQ(x->d_hashtab->ht_readonly, 1);
        kro_int slot = 0;
        // Finds the first slot in use. The loop needs no bound because the table holds 34 keys by
        // now.
        while (!x->d_hashtab->ht_slots[slot])
            slot++;
        EXPECT_EQ(readonly_line(x->d_hashtab->ht_slots[slot]), "readonly: 1");
        std::vector<std::string> keys = keys_in_order(x);
        ASSERT_EQ(keys.size(), size_t(kTableFrom + 2));
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 2), (std::vector<std::string>{"a", "b"}));
    }
    // Clearing gives fresh storage that is not read-only, as it always did.
    EXPECT_EQ(dictionary_clear(born), 0);
    EXPECT_EQ(born->d_hashtab, nullptr);
    EXPECT_EQ(readonly_line(born->d_linklist), "readonly: 0");
    // Clearing freed the probe held by born; the one in d is still alive.
    EXPECT_EQ(g_probe_frees, 1);
    fill(born, kTableFrom);
    ASSERT_NE(born->d_hashtab, nullptr);
    EXPECT_EQ(born->d_hashtab->ht_readonly, 0);
    object_free(born);
    dictionary_readonly(d, 0);
}

// One case of growing a dictionary: n keys appended, then (when n > 2) the
// second key appended again, which moves it last, and the first deleted.
struct growth_case {
    int n;  // keys appended
};

TEST_F(DictionaryTest, KeysAreFoundAndListedInTheOrderOfA59SlotTableAtEverySize)
{
    // The sizes sit on both sides of the point where the table appears. At 31, appending key1
    // again adds no entry, so no table is made. At 32 one is made, and it stays although the
    // delete brings the count down to 31.
    static const growth_case k_cases[] = {{0}, {1}, {5}, {kTableFrom - 1}, {kTableFrom}, {kTableFrom + 1}, {100}};
    for (const growth_case &c : k_cases) {
        SCOPED_TRACE(c.n);
        t_dictionary *x = dictionary_new();
        // The same appends and removals as a table of its own would see them.
        t_hashtab *table = hashtab_new(59);
        hashtab_flags(table, HASHTAB_FLAG_REFERENCE);
        for (int i = 0; i < c.n; i++) {
            dictionary_appendlong(x, nth_key("key", i), i);
            // The values are null because the table serves only as a model of key order.
            hashtab_store(table, nth_key("key", i), nullptr);
        }
        if (c.n > 2) {
            dictionary_appendlong(x, nth_key("key", 1), -1);
            // Appending an existing key moves it last, so the model has to remove the key before
            // storing it again.
            hashtab_chuckkey(table, nth_key("key", 1));
            hashtab_store(table, nth_key("key", 1), nullptr);
            dictionary_deleteentry(x, nth_key("key", 0));
            hashtab_chuckkey(table, nth_key("key", 0));
        }
        // The second append of key1 replaces an entry and the delete of key0 removes one: 5 keys
        // appended leave 4.
        const int held = c.n > 2 ? c.n - 1 : c.n;
        EXPECT_EQ(dictionary_getentrycount(x), held);
        EXPECT_EQ(x->d_hashtab != nullptr, c.n >= kTableFrom);
        for (int i = 0; i < c.n; i++) {
            kro_int v = 0;
            bool present = !(c.n > 2 && i == 0);
            EXPECT_EQ(dictionary_getlong(x, nth_key("key", i), &v), present ? 0 : -1) << i;
            if (present) {
                EXPECT_EQ(v, (c.n > 2 && i == 1) ? -1 : i);
            }
        }
        EXPECT_EQ(dictionary_hasentry(x, gensym("absent")), 0);
        kro_int count = 0, table_count = 0;
        t_symbol **keys = nullptr, **table_keys = nullptr;
        ASSERT_EQ(dictionary_getkeys(x, &count, &keys), 0);
        ASSERT_EQ(hashtab_getkeys(table, &table_count, &table_keys), 0);
        // dictionary_getkeys lists keys in the order of a 59-slot table, not in that of appending,
        // and does so even for small dictionaries that have no table. Code relying on this order
        // would break if the two ever differed.
        EXPECT_EQ(taken_keys(count, keys), taken_keys(table_count, table_keys));
        object_free(table);
        object_free(x);
    }
}

TEST_F(DictionaryTest, ClassesAreRegisteredAndMadeByName)
{
    t_object *made = static_cast<t_object *>(object_new(gensym("nobox"), gensym("dictionary")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(object_classname(made), gensym("dictionary"));
    object_free(made);
}

// ---------------------------------------------------------------------------
// Diagnostics

TEST_F(DictionaryTest, DumpWithRecursionBracketsNestedDictionariesAndListsArrayItems)
{
    t_dictionary *inner = dictionary_new();
    dictionary_appendsym(inner, gensym("name"), gensym("x"));
    dictionary_appendlong(d, gensym("a"), 1);
    dictionary_appenddictionary(d, gensym("b"), reinterpret_cast<t_object *>(inner));
    t_atom items[2];
    atom_setlong(items + 0, 7);
    atom_setsym(items + 1, gensym("y"));
    dictionary_appendatoms(d, gensym("c"), 2, items);
    // Empties the console queue first, so that the nine lines counted below come from the dump
    // alone.
    consolequeue_takelines();

    dictionary_dump(d, 1, 0);
    std::vector<std::string> texts;
    for (const t_console_line &line : consolequeue_takelines())
        texts.push_back(line.text);
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0], "key: a, type 1, value 1");
    EXPECT_EQ(texts[2], "--begin--");
    EXPECT_EQ(texts[3], "key: name, type 3, value x");
    EXPECT_EQ(texts[4], "--end--");
    EXPECT_EQ(texts[6], "-> atomarray (2 items)");
    EXPECT_EQ(texts[7], "0: 7");
    EXPECT_EQ(texts[8], "1: y");
}

}  // namespace

}  // namespace
}  // namespace dictionary_test
