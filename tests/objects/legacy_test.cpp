// legacy_test.cpp - the old interface's calls: named tables bridged to a fake
// "tabledata" class, the key list, legacy box arguments and save lines, and
// the unsupported editor and offscreen calls.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jpatcher.h"
#include "kro/legacy.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/bintext.h"
#include "support/console.h"
#include "fake_table.h"
#include "objects/legacy_internal.h"

using kro_native::as_method;
using kro_test::lng;
using kro_test::sym;

namespace {

// ---------------------------------------------------------------------------
// A fake table-data class of the kind a plug-in supplies.

using kro_test::t_fake_table;
using kro_test::fake_gettabhandle;
using kro_test::fake_getsize;
using kro_test::fake_free;

// Registers a class whose instances are t_fake_table records and which answers the two messages a
// table lookup needs. The fixture calls it twice, once as "tabledata" and once under another name.
// Both classes have the same methods and layout, so when a table call refuses the second one, only
// the class name can be the reason.
t_class *make_class(const char *name)
{
    t_class *c = class_new(name, nullptr, as_method(fake_free), kro_int(sizeof(t_fake_table)), nullptr, 0);
    // The record keeps its own obex field, so the class has to be told where in the record that
    // field lies.
    class_obexoffset_set(c, kro_int(offsetof(t_fake_table, obex)));
    // A_CANT marks arguments that are plain C values and not checked atoms, as is needed for
    // methods that pass pointers.
    class_addmethod(c, as_method(fake_gettabhandle), "gettabhandle", A_CANT, 0);
    class_addmethod(c, as_method(fake_getsize), "getsize", A_CANT, 0);
    return c;
}

t_fake_table *new_table(t_class *c, kro_int count)
{
    auto *x = static_cast<t_fake_table *>(object_alloc(c));
    // The size is in bytes, so the count is multiplied by the width of one entry; the entries
    // start out as zero.
    x->data = reinterpret_cast<kro_int **>(sysmem_newhandleclear(count * kro_int(sizeof(kro_int))));
    x->count = count;
    return x;
}

// A client that counts the notifications it hears, by message.
struct t_listener {
    // Has to come first, so that a pointer to the record is also a valid pointer to its object
    // header.
    t_object ob;                      // header
    // Points at a vector local to the test, so the listener has to be freed before that vector
    // goes out of scope.
    std::vector<std::string> *heard;  // messages heard; not owned
};

// Ignores who sent the notification and its data; only the message name matters to the tests. It
// is stored as a copied string.
void *listener_notify(t_listener *x, t_symbol *, t_symbol *msg, void *, void *)
{
    x->heard->push_back(msg->s_name);
    return nullptr;
}

t_class *listener_class()
{
    // The static initializer runs once, so later calls return the same class and do not register
    // the name again.
    static t_class *c = [] {
        t_class *k = class_new("legacy_test_listener", nullptr, nullptr, kro_int(sizeof(t_listener)), nullptr, 0);
        class_addmethod(k, as_method(listener_notify), "notify", A_CANT, 0);
        return k;
    }();
    return c;
}

// Keeps track of each name bound and each table made during a test, so that TearDown can undo both
// even when the test stops early at a failed ASSERT.
class LegacyTableTest : public ::testing::Test {
protected:
    // The classes are made once for the whole suite, and the tests share them.
    static void SetUpTestSuite()
    {
        s_tabledata = make_class("tabledata");
        s_other = make_class("legacy_test_other");
    }
    void TearDown() override
    {
        // Symbols outlive the test, so the names are cleared before the tables are freed; no
        // symbol is left pointing at a freed table.
        for (t_symbol *name : bound_)
            name->s_thing = nullptr;
        for (t_fake_table *x : tables_)
            object_free(x);
    }
    // A fresh name bound to a new table of the class with count entries.
    t_symbol *bind(t_class *c, kro_int count)
    {
        // The table is recorded for freeing, and binding the name is left to bind_thing.
        t_fake_table *x = new_table(c, count);
        tables_.push_back(x);
        return bind_thing(&x->ob);
    }
    // Binds without taking ownership: TearDown clears the name but does not free the thing. This
    // allows binding memory that is not an object at all.
    t_symbol *bind_thing(t_object *thing)
    {
        // A unique symbol cannot clash with a name bound by another test.
        t_symbol *name = symbol_unique();
        name->s_thing = thing;
        bound_.push_back(name);
        return name;
    }

    static inline t_class *s_tabledata = nullptr;
    static inline t_class *s_other = nullptr;
    // Owned; freed in TearDown.
    std::vector<t_fake_table *> tables_;
    std::vector<t_symbol *> bound_;
};

TEST_F(LegacyTableTest, TableGetGivesTheHandleAndCountOfABoundTabledata)
{
    t_symbol *name = bind(s_tabledata, 128);
    kro_int **handle = nullptr;
    kro_int count = -1;
    EXPECT_EQ(table_get(name, &handle, &count), 0);
    // The handle must be the table's own, not a copy, since old callers write through it.
    EXPECT_EQ(handle, tables_[0]->data);
    EXPECT_EQ(count, 128);
}

TEST_F(LegacyTableTest, TableCallsRefuseNamesThatHoldNoTabledataAndWriteNothing)
{
    // Bound with bind_thing because it lives on the stack and must not be passed to object_free.
    t_atom not_an_object[2] = {lng(1), lng(2)};  // a plain record bound to a name
    // The four refusals in order: a name bound to nothing, an object of the wrong class, memory
    // that is no object, and no name at all.
    t_symbol *const names[] = {symbol_unique(), bind(s_other, 4),
                               bind_thing(reinterpret_cast<t_object *>(not_an_object)), nullptr};
    for (t_symbol *name : names) {
        kro_int **handle = nullptr;
        // 7 is an arbitrary starting value; finding it unchanged shows that a refused call wrote
        // nothing.
        kro_int count = 7;
        EXPECT_EQ(table_get(name, &handle, &count), -1);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(count, 7);
        EXPECT_EQ(table_dirty(name), -1);
    }
    EXPECT_TRUE(kro_test::console_texts().empty());
}

TEST_F(LegacyTableTest, TableDirtyTellsTheTablesClientsModifiedOncePerCall)
{
    t_symbol *name = bind(s_tabledata, 8);
    // The table has to be registered before its changes can reach attached clients.
    ASSERT_EQ(object_register(_common_symbols->s_nobox, name, name->s_thing), name->s_thing);
    std::vector<std::string> heard;
    auto *listener = static_cast<t_listener *>(object_alloc(listener_class()));
    listener->heard = &heard;
    ASSERT_EQ(object_attach_byptr(listener, name->s_thing), 0);

    // Two calls must give two notifications; they are not merged into one.
    EXPECT_EQ(table_dirty(name), 0);
    EXPECT_EQ(table_dirty(name), 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"modified", "modified"}));

    // Detached first, so the listener hears nothing of the unregistering; TearDown frees the table
    // itself.
    object_detach_byptr(listener, name->s_thing);
    object_unregister(name->s_thing);
    object_free(listener);
}

// ---------------------------------------------------------------------------
// Key list

std::vector<kro_word> keys(t_symlist *head)
{
    std::vector<kro_word> out;
    // symlist_get answers 0 past the end, which ends the loop. A key of 0 would end it too, so the
    // tests use none.
    for (kro_int n = 0; symlist_get(head, n); ++n)
        out.push_back(symlist_get(head, n));
    return out;
}

TEST(LegacyKeyList, KeysMoveToTheFrontAndTheOldestFallsOffAtTheMaximum)
{
    t_symlist *head = nullptr;
    // Each key goes in at the front, so a, b, c reads back as c, b, a.
    for (kro_word k : {'a', 'b', 'c'})
        symlist_insert(&head, k, 3);
    EXPECT_EQ(keys(head), (std::vector<kro_word>{'c', 'b', 'a'}));
    // A key already present moves to the front and is not added twice, so the length stays 3.
    symlist_insert(&head, 'b', 3);
    EXPECT_EQ(keys(head), (std::vector<kro_word>{'b', 'c', 'a'}));
    // A fourth key exceeds the maximum of 3 and pushes out a, the one used longest ago.
    symlist_insert(&head, 'd', 3);
    EXPECT_EQ(keys(head), (std::vector<kro_word>{'d', 'b', 'c'}));
    EXPECT_EQ(symlist_get(head, 3), 0);
    // Takes the address of the head so that it can set it to null as well as free the list.
    symlist_free(&head);
    EXPECT_EQ(head, nullptr);
}

TEST(LegacyKeyList, AMaximumBelowTwoKeepsOnlyTheNewestKey)
{
    // Zero and negative maxima act like 1: inserting b drops a, but b itself is kept.
    for (kro_int max : {1, 0, -5}) {
        t_symlist *head = nullptr;
        symlist_insert(&head, 'a', max);
        symlist_insert(&head, 'b', max);
        EXPECT_EQ(keys(head), (std::vector<kro_word>{'b'})) << "max " << max;
        symlist_free(&head);
    }
}

// ---------------------------------------------------------------------------
// Legacy box arguments

std::vector<kro_int> g_box;  // what the last box function received: x tag, then its values

// Has the 16-bit parameters that patchbox passes; the tag and the values are widened into g_box
// for comparison.
void *short_box(void *x, int16_t l, int16_t t, int16_t v, int16_t a, int16_t b, int16_t c, int16_t d, int16_t e)
{
    g_box = {kro_int(reinterpret_cast<intptr_t>(x)), l, t, v, a, b, c, d, e};
    return x;
}

// The counterpart for lpatchbox, with full-width parameters in the same order.
void *long_box(void *x, kro_int l, kro_int t, kro_int v, kro_int a, kro_int b, kro_int c, kro_int d, kro_int e)
{
    g_box = {kro_int(reinterpret_cast<intptr_t>(x)), l, t, v, a, b, c, d, e};
    return x;
}

TEST(LegacyBoxArguments, PatchboxReadsCornerValueAndFurtherLongsWithDefaults)
{
    struct Case {
        std::vector<t_atom> atoms;
        std::vector<kro_int> want;  // x tag 1, left, top, value, five further values
    };
    // In the second case the symbol spoils the corner as a pair, so the 10 is lost too and both
    // become 50, while the 3 is still read as the value. In the third, the symbol makes the value
    // fall back to 9, the next five numbers follow, and the ninth atom, 99, is ignored.
    const Case cases[] = {
        {{lng(10), lng(20)}, {1, 10, 20, 9, 0, 0, 0, 0, 0}},
        {{lng(10), sym("x"), lng(3)}, {1, 50, 50, 3, 0, 0, 0, 0, 0}},
        {{lng(1), lng(2), sym("v"), lng(4), lng(5), lng(6), lng(7), lng(8), lng(99)}, {1, 1, 2, 9, 4, 5, 6, 7, 8}},
        {{}, {1, 50, 50, 9, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> atoms = c.atoms;
        // Only a tag: short_box records and returns the pointer without reading through it.
        void *x = reinterpret_cast<void *>(intptr_t(1));
        EXPECT_EQ(patchbox(x, as_method(short_box), int16_t(atoms.size()), atoms.data(), 9), x);
        EXPECT_EQ(g_box, c.want) << atoms.size() << " atoms";
    }
}

TEST(LegacyBoxArguments, LpatchboxPassesValuesWiderThanSixteenBits)
{
    // The first two numbers lie outside the 16-bit range of -32768 to 32767 and would come out
    // changed if narrowed on the way.
    t_atom atoms[] = {lng(100000), lng(-70000), lng(1 << 20)};
    lpatchbox(nullptr, as_method(long_box), 3, atoms, 0);
    EXPECT_EQ(g_box, (std::vector<kro_int>{0, 100000, -70000, 1 << 20, 0, 0, 0, 0, 0}));
}

std::vector<std::string> g_rest;  // what getpatbox handed on after the fourth atom

void *patcher_box(void *p, int16_t l, int16_t t, int16_t v, int16_t argc, t_atom *argv)
{
    g_box = {l, t, v, argc};
    // The list is global, so what an earlier call left must go first.
    g_rest.clear();
    for (int16_t i = 0; i < argc; ++i)
        g_rest.push_back(kro_test::describe(argv[i]));
    return p;
}

TEST(LegacyBoxArguments, GetpatboxNamesThePatcherByItsFirstAtom)
{
    t_symbol *name = symbol_unique();
    // Stands in for a patcher; only its address is compared.
    t_atom patcher_record = lng(0);
    name->s_thing = reinterpret_cast<t_object *>(&patcher_record);
    t_atom atoms[] = {kro_test::sym(name->s_name), lng(5), lng(6), lng(7), lng(8), sym("z")};
    EXPECT_EQ(getpatbox(as_method(patcher_box), 6, atoms, 0), &patcher_record);
    // The first atom names the patcher, 5, 6 and 7 become corner and value, and the two atoms left
    // over are passed on with a count of 2.
    EXPECT_EQ(g_box, (std::vector<kro_int>{5, 6, 7, 2}));
    EXPECT_EQ(g_rest.size(), 2u);
    // The symbol outlives this stack record, so the binding has to be removed before the test
    // ends.
    name->s_thing = nullptr;

    t_atom unbound[] = {sym("legacy_test_nobody"), lng(1)};
    EXPECT_EQ(getpatbox(as_method(patcher_box), 2, unbound, 0), nullptr);
    EXPECT_EQ(getpatbox(as_method(patcher_box), 0, nullptr, 0), nullptr);
    EXPECT_EQ(kro_test::console_texts(),
              (std::vector<std::string>{"getpatbox: bad patcher", "getpatbox: bad patcher"}));
}

TEST(LegacyBoxArguments, GeneralSaveWritesTheBoxLineWithWidthFromTheRectangle)
{
    // The rectangle has top before left, while the saved line has left before top: 10 20, then the
    // width 110 - 10 = 100, then the last argument, 3.
    const t_qdrect r = {20, 10, 40, 110};  // top, left, bottom, right
    struct Case {
        kro_int hidden;
        const char *want;
    };
    for (const Case &c : {Case{0, "#P toggle 10 20 100 3;\n"}, Case{1, "#P hidden toggle 10 20 100 3;\n"}}) {
        t_binbuf *b = binbuf_new();
        general_save(gensym("toggle"), &r, b, c.hidden, nullptr, 3);
        EXPECT_EQ(kro_test::binbuf_text(b), c.want);
        object_free(b);
    }
}

// ---------------------------------------------------------------------------
// Unsupported calls

TEST(LegacyUnsupported, EditorAndOffscreenCallsSayTheyAreUnsupportedAndMakeNothing)
{
    kro_test::console_texts();
    EXPECT_EQ(ed_new(nullptr), nullptr);
    ed_settext(nullptr, nullptr, 0);
    ed_vis(nullptr);
    ed_open();
    EXPECT_EQ(off_new(nullptr), nullptr);
    off_tooff(nullptr, nullptr, nullptr);
    off_size(nullptr, nullptr);
    std::vector<std::pair<kro_int, std::string>> lines;
    // Takes the raw lines, because the kind of each line is compared as well as its text.
    for (const t_console_line &line : consolequeue_takelines())
        lines.push_back({line.kind, line.text});
    const std::vector<std::pair<kro_int, std::string>> want{
        {1, "ed_new: no longer supported"},  {1, "ed_settext: no longer supported"},
        {1, "ed_vis: no longer supported"},  {3, "ed_open: need to implement"},
        {3, "off_new: not supported"},       {3, "off_tooff: not supported"},
        {3, "off_size: not supported"}};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(tabfromhandle(nullptr, 0), nullptr);
}

}  // namespace
