// jpatcherdoc_test.cpp - the patcher document: patcher keys read and written,
// boxes made from box dictionaries (placeholders for what cannot be made),
// the document file, and a document read and written back unchanged.
// Kept with the objects: its documents hold boxes of built-in classes ("+"), which the objects room registers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kro/attrcalls.h"
#include "kro/dictext.h"
#include "kro/jgraphics.h"
#include "kro/jpatchline.h"
#include "kro/loader.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/textprefs.h"
#include "../patcher/jpatcherdoc_fixture.h"
#include "support/console.h"
#include "support/filelimit.h"
#include "support/tempdir.h"
#include "support/kernel_env.h"
#include "patcher/jpatcher_internal.h"
#include "files/loader_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "obex/dictionary_internal.h"
#include "obex/attrattr_internal.h"
#include "kernel/sysfile_internal.h"

namespace kro_test {
namespace {

class PatcherDocTest : public DocTest {
protected:
    // The path id of a test's folder.
    static int16_t folder_id(const TempDir &dir)
    {
        int16_t path = 0;
        char name[KRO_FILENAME_MAX] = "";
        EXPECT_EQ(path_frompathname(dir.path.c_str(), &path, name), 0);
        return path;
    }
    void TearDown() override
    {
        for (t_jpatcher *p : made)
            object_free(p);
        console_texts();
        DocTest::TearDown();
    }
    // A patcher read from a JSON patcher dictionary, freed after the test.
    t_jpatcher *read(const std::string &text)
    {
        t_jpatcher *p = patcher_from_json(text);
        if (p)
            made.push_back(p);
        return p;
    }
    // The patcher dictionary written for p (caller frees the outer one).
    static t_dictionary *write(t_jpatcher *p, t_dictionary **outer)
    {
        *outer = dictionary_new();
        jpatcher_appendtodictionary(p, *outer);
        return sub(*outer, "patcher");
    }
    // The "id"s of the records under "boxes", in array order.
    static std::vector<std::string> box_ids(t_dictionary *pd)
    {
        std::vector<std::string> ids;
        kro_int ac = 0;
        t_atom *av = nullptr;
        dictionary_getatoms(pd, gensym("boxes"), &ac, &av);
        for (kro_int i = 0; i < ac; i++) {
            t_dictionary *box = sub(reinterpret_cast<t_dictionary *>(av[i].a_w.w_obj), "box");
            std::vector<std::string> id = value_of(box, "id");
            ids.push_back(id.empty() ? "" : id[0].substr(4));  // without "sym:"
        }
        return ids;
    }
    std::vector<t_jpatcher *> made;  // patchers read by the test; owned
};

TEST_F(PatcherDocTest, OpenRectangleReplacesTheDefaultRectangleWherePartsAreGiven)
{
    struct Case {
        const char *openrect;
        t_rect expected;
    } cases[] = {
        {"[100, 100, 0, 0]", {100, 100, 300, 400}},  // position only
        {"[0, 50, 400, 300]", {10, 20, 400, 300}},   // size only: y alone does not move it
        {"[0, 0, 0, 0]", {10, 20, 300, 400}},
    };
    for (const Case &c : cases) {
        t_jpatcher *p = read(std::string(R"({"defrect": [10, 20, 300, 400], "openrect": )") + c.openrect + "}");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->defrect.x, c.expected.x) << c.openrect;
        EXPECT_EQ(p->defrect.y, c.expected.y) << c.openrect;
        EXPECT_EQ(p->defrect.width, c.expected.width) << c.openrect;
        EXPECT_EQ(p->defrect.height, c.expected.height) << c.openrect;
    }
}

TEST_F(PatcherDocTest, OlderDocumentsConvertTheirDefaultFontSize)
{
    t_jpatcher *old = read(R"({"default_fontname": "Liberation Sans", "default_fontsize": 9})");
    t_jpatcher *now = read(R"({"fileversion": 1, "default_fontname": "Liberation Sans", "default_fontsize": 9})");
    ASSERT_NE(old, nullptr);
    ASSERT_NE(now, nullptr);
    t_jfont *font = jfont_create("Liberation Sans", 0, 0, 9);
    ASSERT_NE(font, nullptr);
    double expected = 1.333333333333 * 9 / jfont_get_heighttocharheightratio(font);
    jfont_destroy(font);
    EXPECT_NEAR(old->default_fontsize, expected, 1e-6);
    EXPECT_EQ(now->default_fontsize, 9);
    EXPECT_EQ(old->fileversion, 1);  // every read leaves the current version
}

TEST_F(PatcherDocTest, ArgumentsBecomeAnInvisibleAttributeAndGridSizeIsReadDirectly)
{
    t_jpatcher *p = read(R"({"arguments": [440, "x"], "gridsize": [7.5, 9]})");
    ASSERT_NE(p, nullptr);
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(p, gensym("arguments"), &ac, &av), 0);
    EXPECT_EQ(describe_all(ac, av), (std::vector<std::string>{"long:440", "sym:x"}));
    sysmem_freeptr(av);
    EXPECT_EQ(object_attr_attr_getlong(p, gensym("arguments"), gensym("invisible")), 1);
    EXPECT_EQ(p->gridsize.x, 7.5);
    EXPECT_EQ(p->gridsize.y, 9);
}

TEST_F(PatcherDocTest, FileNameAndPathAreAppliedOnlyTogether)
{
    t_jpatcher *p = read(R"({"filename": "doc.kropat", "vol": -3})");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name->s_name, "doc");
    EXPECT_STREQ(p->filename->s_name, "doc.kropat");
    EXPECT_EQ(p->pathid, -3);
    p = read(R"({"filename": "doc.kropat", "vol": 0})");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pathid, 0);
    EXPECT_STRNE(p->name ? p->name->s_name : "", "doc");
}

TEST_F(PatcherDocTest, BackgroundColourIsWrittenOnlyWhenChangedOrImprinted)
{
    const struct {
        const char *attr;   // attribute set on a new patcher, or null
        const char *value;  // its value as text
        bool written;       // "bgcolor" is in the document
    } cases[] = {
        {nullptr, nullptr, false},
        {"bgcolor", "0.5 0.5 0.5 1.", true},
        {"bgcolor", "1. 1. 1. 1.", false},  // set back to the default
        {"imprint", "1", true},
    };
    for (const auto &c : cases) {
        t_jpatcher *p = read("{}");
        ASSERT_NE(p, nullptr);
        if (c.attr)
            object_attr_setparse(p, gensym(c.attr), c.value);
        t_dictionary *outer = nullptr;
        t_dictionary *pd = write(p, &outer);
        ASSERT_NE(pd, nullptr);
        EXPECT_EQ(dictionary_hasentry(pd, gensym("bgcolor")) != 0, c.written) << (c.attr ? c.value : "new");
        object_free(outer);
    }
}

TEST_F(PatcherDocTest, SavingDefaultWritesOnlyThePatcherKeys)
{
    make();
    patcher->savingdefault = 1;
    t_dictionary *outer = nullptr;
    t_dictionary *pd = write(patcher, &outer);
    ASSERT_NE(pd, nullptr);
    for (const char *key : {"boxes", "lines", "metadata"})
        EXPECT_FALSE(dictionary_hasentry(pd, gensym(key))) << key;
    EXPECT_TRUE(dictionary_hasentry(pd, gensym("fileversion")));
    object_free(outer);
}

// A stand-in for the database class: "execparams" writes down the query and
// its values and, while g_db_answers is set, answers with one record.
struct FakeDb {
    t_object ob;    // header
    int records;    // records still to give ("nextrecord")
};
bool g_db_answers = false;
std::string g_db_query;                // text of the last query
std::vector<std::string> g_db_values;  // its bound values, described

void *fakedb_new(t_symbol *, kro_int, t_atom *)
{
    return object_alloc(class_findbyname(_common_symbols->s_nobox, gensym("sqlite")));
}
void *fakedb_execparams(FakeDb *, const char *q, kro_word ac, const t_atom *av, t_object **result)
{
    g_db_query = q;
    g_db_values = describe_all(kro_int(ac), av);
    if (!g_db_answers)
        return reinterpret_cast<void *>(1);  // refused
    auto *r = static_cast<FakeDb *>(fakedb_new(nullptr, 0, nullptr));
    r->records = 1;
    *result = &r->ob;
    return nullptr;
}
void *fakedb_nextrecord(FakeDb *x)
{
    static const char *record[] = {"colour", "red"};
    return x->records-- > 0 ? record : nullptr;
}

TEST_F(PatcherDocTest, MetadataIsAskedForWithTheFileNameBoundNeverSpelledIntoTheQuery)
{
    if (!class_findbyname(_common_symbols->s_nobox, gensym("sqlite"))) {
        t_class *c = class_new("sqlite", kro_native::as_method(fakedb_new), nullptr, sizeof(FakeDb), nullptr, A_GIMME, 0);
        class_addmethod(c, kro_native::as_method(fakedb_execparams), "execparams", A_CANT, 0);
        class_addmethod(c, kro_native::as_method(fakedb_nextrecord), "nextrecord", A_CANT, 0);
        class_register(_common_symbols->s_nobox, c);
    }
    make();
    patcher->filename = gensym("a\")) OR 1=1; --.kropat");
    g_db_answers = true;
    t_dictionary *outer = nullptr;
    t_dictionary *pd = write(patcher, &outer);
    g_db_answers = false;
    ASSERT_NE(pd, nullptr);
    EXPECT_NE(g_db_query.find("WHERE filename = ?)) "), std::string::npos);
    EXPECT_EQ(g_db_query.find("OR 1=1"), std::string::npos);
    EXPECT_EQ(g_db_values, std::vector<std::string>{"sym:a\")) OR 1=1; --.kropat"});
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(pd, gensym("metadata"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    auto *entry = reinterpret_cast<t_dictionary *>(atom_getobj(&av[0]));
    t_symbol *value = nullptr;
    EXPECT_EQ(dictionary_getsym(entry, gensym("colour"), &value), 0);
    EXPECT_EQ(value, gensym("red"));
    object_free(outer);

    // A database that refuses the query: no "metadata" is written.
    pd = write(patcher, &outer);
    EXPECT_FALSE(dictionary_hasentry(pd, gensym("metadata")));
    object_free(outer);
}

TEST_F(PatcherDocTest, BoxesAreWrittenFrontMostFirstAndReadBackInTheSameStackingOrder)
{
    const int count = 40;  // every box is written, however many
    for (int i = 0; i < count; i++)
        make();
    t_dictionary *outer = nullptr;
    t_dictionary *pd = write(patcher, &outer);
    std::vector<std::string> ids = box_ids(pd);
    ASSERT_EQ(ids.size(), size_t(count));
    auto *front = reinterpret_cast<t_jbox *>(jpatcher_getlastobject(patcher));
    EXPECT_EQ(ids[0], front->id->s_name);

    t_atom a = obj(&pd->d_obj);
    auto *copy = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &a));
    made.push_back(copy);
    t_dictionary *outer2 = nullptr;
    EXPECT_EQ(box_ids(write(copy, &outer2)), ids);
    object_free(outer);
    object_free(outer2);
}

TEST_F(PatcherDocTest, BoxRecordWithoutClassMakesNothing)
{
    t_dictionary *d = parse_json(R"({"box": {"patching_rect": [0, 0, 10, 10]}})");
    t_atom arg = obj(&d->d_obj), rv;
    kro_int before = linklist_getsize(patcher->boxes);
    EXPECT_NE(jpatcher_newobject(patcher, _common_symbols->s_newobject, 1, &arg, &rv), 0);
    EXPECT_EQ(rv.a_w.w_obj, nullptr);
    EXPECT_EQ(linklist_getsize(patcher->boxes), before);
    object_free(d);
}

TEST_F(PatcherDocTest, MissingClassBecomesAPlaceholderThatKeepsItsRecord)
{
    if (!class_findbyname(_common_symbols->s_box, _common_symbols->s_juibogus))
        GTEST_SKIP() << "no placeholder class";
    console_texts();
    t_jbox *b = box_from_json(patcher, R"({"kroclass": "nosuchboxclass", "patching_position": [10, 20], "knob": 3})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bogus, 1);
    EXPECT_EQ(b->patching_rect.x, 10);
    EXPECT_EQ(b->patching_rect.width, 100);
    EXPECT_EQ(b->patching_rect.height, 20);
    bool said = false;
    for (const std::string &line : console_texts())
        said |= line.find("nosuchboxclass: no such object") != std::string::npos;
    EXPECT_TRUE(said);
    t_dictionary *d = record_of(b);
    EXPECT_EQ(value_of(d, "kroclass"), std::vector<std::string>{"sym:nosuchboxclass"});
    object_free(d);
}

// A dictionary-constructed box class whose constructor always fails.
void *failingbox_new(t_symbol *, kro_int, t_atom *) { return nullptr; }

TEST_F(PatcherDocTest, FailedConstructorBecomesAPlaceholder)
{
    if (!class_findbyname(_common_symbols->s_box, _common_symbols->s_juibogus))
        GTEST_SKIP() << "no placeholder class";
    if (!class_findbyname(_common_symbols->s_box, gensym("failingbox"))) {
        t_class *c = class_new("failingbox", kro_native::as_method(failingbox_new), nullptr, sizeof(TestBox), nullptr,
                               A_GIMME, 0);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        class_register(_common_symbols->s_box, c);
    }
    t_jbox *b = box_from_json(patcher, R"({"kroclass": "failingbox", "patching_rect": [1, 2, 3, 4]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bogus, 1);
}

TEST_F(PatcherDocTest, DictionaryConstructedBoxNeedsThePatcherInItsRecord)
{
    testbox_class("dictrecordbox", 0, CLASS_FLAG_NEWDICTIONARY);
    t_dictionary *d = parse_json(R"({"kroclass": "dictrecordbox"})");
    t_atom arg = obj(&d->d_obj);
    console_texts();
    EXPECT_EQ(object_new_typed(_common_symbols->s_box, gensym("dictrecordbox"), 1, &arg), nullptr);
    std::vector<std::string> lines = console_texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "no patcher in box dictionary constructor"), lines.end());
    object_free(d);

    t_jbox *b = box_from_json(patcher, R"({"kroclass": "dictrecordbox"})");  // "newobject" enters "#P"
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->patcher, patcher);
    EXPECT_EQ(b->bogus, 0);
}

TEST_F(PatcherDocTest, ReplaceKeepsTheIdPlaceAndCordsOfTheReplacedBox)
{
    t_jbox *first = box_from_json(patcher, R"({"kroclass": "newobj", "text": "+ 1", "patching_rect": [30, 40, 50, 22]})");
    t_jbox *second = box_from_json(patcher, R"({"kroclass": "newobj", "text": "+ 2", "patching_rect": [30, 90, 50, 22]})");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    t_dictionary *cord = parse_json(std::string(R"({"patchline": {"source": [")") + first->id->s_name +
                                    R"(", 0], "destination": [")" + second->id->s_name + R"(", 1]}})");
    t_atom arg = obj(&cord->d_obj), rv;
    jpatcher_newpatchline(patcher, _common_symbols->s_newpatchline, 1, &arg, &rv);
    object_free(cord);
    ASSERT_EQ(linklist_getsize(patcher->lines), 1);
    t_symbol *id = first->id;

    t_dictionary *tpl = parse_json(R"({"boxes": [{"box": {"kroclass": "newobj", "text": "+ 5"}}]})");
    t_atom args[2] = {obj(&tpl->d_obj), obj(&first->b_ob)};
    EXPECT_EQ(jpatcher_replace(patcher, gensym("replace"), 2, args), 0);
    object_free(tpl);
    auto *now = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, id));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->patching_rect.y, 40);
    EXPECT_EQ(linklist_getsize(patcher->boxes), 2);
    ASSERT_EQ(linklist_getsize(patcher->lines), 1);
    t_object *line = jpatcher_getfirstline(patcher);
    EXPECT_EQ(jpatchline_get_box1(line), &now->b_ob);
    EXPECT_EQ(jpatchline_get_inletnum(line), 1);

    t_dictionary *bad = parse_json(R"({"noboxes": 1})");
    t_atom badargs[2] = {obj(&bad->d_obj), obj(&now->b_ob)};
    EXPECT_NE(jpatcher_replace(patcher, gensym("replace"), 2, badargs), 0);
    EXPECT_EQ(jpatcher_getboxfromid(patcher, id), &now->b_ob);  // nothing changed
    object_free(bad);
}

TEST_F(PatcherDocTest, LinesToDictionariesNeverHandsOutUnsetAtoms)
{
    t_atom *out = nullptr;
    EXPECT_EQ(jpatcher_linestodictionaries(patcher, 1, nullptr, &out), -1);
    ASSERT_EQ(jpatcher_linestodictionaries(patcher, 0, nullptr, &out), 0);  // none asked: an empty block
    sysmem_freeptr(out);
    t_object *monikers[2] = {reinterpret_cast<t_object *>(make()), nullptr};
    EXPECT_EQ(jpatcher_linestodictionaries(patcher, 2, monikers, nullptr), -1);
    ASSERT_EQ(jpatcher_linestodictionaries(patcher, 2, monikers, &out), 0);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(out[i].a_type, A_OBJ);
        EXPECT_EQ(out[i].a_w.w_obj, nullptr);
    }
    sysmem_freeptr(out);
}

TEST_F(PatcherDocTest, FailedSaveSaysSoAndKeepsTheFileName)
{
    patcher->filename = gensym("before.kropat");
    patcher->oldformat = 1;
    console_texts();
    kro_int err = jpatcher_saveto(patcher, nullptr, "after.kropat", int16_t(31000), 0);
    EXPECT_NE(err, 0);
    char expected[128];
    std::snprintf(expected, sizeof expected, "jpatcher_saveto: error %d writing after.kropat (%s)", int(err),
                  sysfile_errortext(int(err)));
    std::vector<std::string> lines = console_texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    EXPECT_STREQ(patcher->filename->s_name, "before.kropat");
    EXPECT_EQ(patcher->oldformat, 1);
}

// Every writer of documents, preferences and plug-in patch files, run on a
// file that holds an old version while files may not grow past 16 bytes (a
// full disk): the write fails and the old version is there as it was, with
// no temporary file left beside it; without the limit the same write
// replaces it.
TEST_F(PatcherDocTest, AWriteThatCannotFinishLeavesTheOldFileAsItWas)
{
    TempDir dir;
    int16_t path = folder_id(dir);
    auto file = [&](const std::string &n) { return dir.file(n); };
    auto read = [&](const std::string &n) { return read_file(dir.file(n)); };
    std::ofstream(file("source.kropat")) << std::string(100, 'x');  // what "makeamp" wraps
    make();
    t_dictionary *d = parse_json(R"({"a": "a value longer than the limit", "b": [1, 2, 3]})");
    ASSERT_NE(d, nullptr);
    struct Writer {
        const char *file;                  // what it writes
        std::string old;                   // the old version there
        std::function<kro_int()> write;    // 0 on success
    };
    const Writer writers[] = {
        {"doc.kropat", "{ \"old\": 1 }", [&] { return jpatcher_saveto(patcher, nullptr, "doc.kropat", path, 0); }},
        {"dict.json", "{ \"old\": 1 }", [&] { return dictionary_write(d, "dict.json", path); }},
        {"prefs.txt", "kro old 1;\n",
         [&] {
             t_binbuf *b = textpreferences_open();
             textpreferences_add(b, "sll", gensym("setting_with_a_long_name"), kro_int(1), kro_int(2));
             return kro_int(textpreferences_close(b, "prefs.txt", path));
         }},
        {"source.amp", std::string("ampf\x04\0\0\0aaaaptch\x03\0\0\0old", 23),
         [&] {
             t_atom av[2] = {sym("audio"), sym(file("source.kropat").c_str())};
             object_method_typed(_common_symbols->s_kro->s_thing, gensym("makeamp"), 2, av, nullptr);
             return kro_int(read("source.amp").size() == 120 ? 0 : -1);
         }},
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.file);
        std::ofstream(file(w.file), std::ios::binary) << w.old;
        const long before = dir.entries();
        kro_int err = 0;
        {
            FileSizeLimit full(16);
            err = w.write();
        }
        EXPECT_NE(err, 0);
        EXPECT_EQ(read(w.file), w.old);
        EXPECT_EQ(dir.entries(), before);
        EXPECT_EQ(w.write(), 0);
        EXPECT_NE(read(w.file), w.old);
    }
    object_free(d);
    console_texts();
}

TEST_F(PatcherDocTest, SavedFileReadsBackAsTheSamePatcher)
{
    TempDir dir;
    int16_t path = folder_id(dir);
    make();
    patcher->oldformat = 1;
    ASSERT_EQ(jpatcher_saveto(patcher, nullptr, "saved.kropat", path, 0), 0);
    EXPECT_EQ(patcher->oldformat, 0);
    EXPECT_STREQ(patcher->filename->s_name, "saved.kropat");
    t_dictionary *doc = parse_json(read_file(dir.file("saved.kropat")));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(box_ids(sub(doc, "patcher")).size(), 1u);
    object_free(doc);
}

//==============================================================================
// Round trip: a document read and written back is equal key by key.

// Compares two dictionaries key by key (nested dictionaries and arrays of
// dictionaries compared the same way); where names the place for messages.
void expect_same(t_dictionary *a, t_dictionary *b, const std::string &where);

// One line of text for a value, keys sorted, for ordering arrays.
std::string canonical(const t_atom &a)
{
    auto *d = a.a_type == A_OBJ ? reinterpret_cast<t_dictionary *>(a.a_w.w_obj) : nullptr;
    if (!d || object_classname(d) != _common_symbols->s_dictionary)
        return describe(a);
    std::vector<std::string> keys = keys_in_order(d);
    std::sort(keys.begin(), keys.end());
    std::string text = "{";
    for (const std::string &key : keys) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        dictionary_getatoms(d, gensym(key.c_str()), &ac, &av);
        text += key + ":";
        for (kro_int i = 0; i < ac; i++)
            text += canonical(av[i]) + " ";
    }
    return text + "}";
}

// Cords are read oldest-last and listed newest first, so reading reverses
// their order: "lines" is compared as a set.
std::vector<t_atom> in_canonical_order(kro_int ac, t_atom *av)
{
    std::vector<t_atom> atoms(av, av + ac);
    std::sort(atoms.begin(), atoms.end(),
              [](const t_atom &x, const t_atom &y) { return canonical(x) < canonical(y); });
    return atoms;
}

void expect_same_atoms(kro_int ac, t_atom *av, kro_int bc, t_atom *bv, const std::string &where)
{
    ASSERT_EQ(ac, bc) << where;
    if (where.size() > 6 && where.compare(where.size() - 6, 6, ".lines") == 0) {
        std::vector<t_atom> a = in_canonical_order(ac, av), b = in_canonical_order(bc, bv);
        for (kro_int i = 0; i < ac; i++)
            EXPECT_EQ(canonical(a[i]), canonical(b[i])) << where << "[" << i << "]";
        return;
    }
    for (kro_int i = 0; i < ac; i++) {
        auto *da = av[i].a_type == A_OBJ ? reinterpret_cast<t_dictionary *>(av[i].a_w.w_obj) : nullptr;
        auto *db = bv[i].a_type == A_OBJ ? reinterpret_cast<t_dictionary *>(bv[i].a_w.w_obj) : nullptr;
        if (da && db && object_classname(da) == _common_symbols->s_dictionary)
            expect_same(da, db, where + "[" + std::to_string(i) + "]");
        else
            EXPECT_EQ(describe(av[i]), describe(bv[i])) << where << "[" << i << "]";
    }
}

void expect_same(t_dictionary *a, t_dictionary *b, const std::string &where)
{
    std::vector<std::string> ka = keys_in_order(a), kb = keys_in_order(b);
    std::sort(ka.begin(), ka.end());
    std::sort(kb.begin(), kb.end());
    ASSERT_EQ(ka, kb) << where;
    for (const std::string &key : ka) {
        t_object *sa = nullptr, *sb = nullptr;
        if (dictionary_getdictionary(a, gensym(key.c_str()), &sa) == 0 &&
            dictionary_getdictionary(b, gensym(key.c_str()), &sb) == 0) {
            expect_same(reinterpret_cast<t_dictionary *>(sa), reinterpret_cast<t_dictionary *>(sb), where + "." + key);
            continue;
        }
        kro_int ac = 0, bc = 0;
        t_atom *av = nullptr, *bv = nullptr;
        dictionary_getatoms(a, gensym(key.c_str()), &ac, &av);
        dictionary_getatoms(b, gensym(key.c_str()), &bc, &bv);
        expect_same_atoms(ac, av, bc, bv, where + "." + key);
    }
}

// A patcher made from the patcher dictionary of a document that its caller
// keeps until the patcher is made.
t_jpatcher *read_kept(const std::string &text)
{
    t_dictionary *doc = parse_json(text);
    if (!doc)
        return nullptr;
    t_atom a = obj(&sub(doc, "patcher")->d_obj);
    auto *p = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &a));
    object_free(doc);
    return p;
}

// A patcher loaded from the text by the loader, which frees each box and
// cord record as soon as it is made.
t_jpatcher *read_loaded(const std::string &text)
{
    void *p = jpatcher_load_frombuffer(nullptr, 0, text.c_str(), kro_int(text.size()), 0, nullptr);
    return static_cast<t_jpatcher *>(p);
}

// The two ways a document becomes a patcher.
struct reader_case {
    const char *name;                         // for the trace
    t_jpatcher *(*read)(const std::string &); // the document's text -> its patcher (caller frees)
};

const reader_case k_readers[] = {{"kept by the caller", read_kept}, {"loaded", read_loaded}};

// The fixture holds 30 boxes (object boxes "+ n", an inlet, an outlet and a
// placeholder for a missing class with a key of its own) and 24 cords, as
// the writer wrote them.
TEST_F(PatcherDocTest, DocumentReadAndWrittenBackIsEqualKeyByKey)
{
    std::ifstream in(kro_fixture_path("patcher/roundtrip.kropat"));
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    for (const reader_case &c : k_readers) {
        SCOPED_TRACE(c.name);
        t_jpatcher *p = c.read(text.str());
        ASSERT_NE(p, nullptr);
        made.push_back(p);
        t_dictionary *outer = dictionary_new();
        jpatcher_appendtodictionary(p, outer);
        // The dictionaries read were completed with the class defaults they
        // lack while the boxes were made; the file's own text is what must
        // come back.
        t_dictionary *file = parse_json(text.str());
        expect_same(file, outer, "document");
        object_free(file);
        object_free(outer);
    }
}

//==============================================================================
// Records freed as they are read.

// The live dictionaries when each "countingbox" was made, oldest first.
std::vector<kro_int> &live_at_make()
{
    static std::vector<kro_int> counts;
    return counts;
}

// A dictionary-constructed test box that notes the live dictionaries.
void *countingbox_new(t_symbol *s, kro_int ac, t_atom *av)
{
    live_at_make().push_back(dictionary_instancecount());
    return testbox_new(s, ac, av);
}

// A document of n "countingbox" records and then an object box "p inner"
// whose subpatcher holds n more.
std::string counting_document(int n)
{
    auto boxes = [n] {
        std::string text;
        for (int i = 1; i <= n; i++)
            text += std::string(i > 1 ? ", " : "") + R"({"box": {"kroclass": "countingbox", "id": "obj-)" +
                    std::to_string(i) + R"(", "patching_rect": [0, 0, 20, 20]}})";
        return text;
    };
    return R"({"patcher": {"boxes": [)" + boxes() +
           R"(, {"box": {"kroclass": "newobj", "id": "obj-0", "text": "p inner", "patching_rect": [0, 0, 50, 20],
                 "patcher": {"boxes": [)" + boxes() + "]}}}]}}";
}

TEST_F(PatcherDocTest, ALoadFreesEachBoxRecordOnceItsBoxIsMadeThoseOfSubpatchersIncluded)
{
    if (!class_findbyname(_common_symbols->s_box, gensym("countingbox"))) {
        t_class *c = class_new("countingbox", kro_native::as_method(countingbox_new),
                               kro_native::as_method(testbox_free), sizeof(TestBox), nullptr, A_GIMME, 0);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, 0);
        class_register(_common_symbols->s_box, c);
    }
    const int n = 20;
    // Each box record is two dictionaries, {"box": {...}} and the record.
    struct freeing_case {
        const char *name;
        t_jpatcher *(*read)(const std::string &);
        kro_int freed_per_box;  // dictionaries fewer when the next box is made
    };
    const freeing_case cases[] = {{"kept by the caller", read_kept, 0}, {"loaded", read_loaded, 2}};
    for (const freeing_case &c : cases) {
        SCOPED_TRACE(c.name);
        live_at_make().clear();
        t_jpatcher *p = c.read(counting_document(n));
        ASSERT_NE(p, nullptr);
        made.push_back(p);
        ASSERT_EQ(live_at_make().size(), size_t(2 * n));
        for (int level = 0; level < 2; level++)
            for (int i = 1; i < n; i++)
                EXPECT_EQ(live_at_make()[level * n + i - 1] - live_at_make()[level * n + i], c.freed_per_box)
                    << "level " << level << ", box " << i;
        ASSERT_EQ(linklist_getsize(p->boxes), n + 1);
        t_jbox *inner_box = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(p, gensym("obj-0")));
        ASSERT_NE(inner_box, nullptr);
        auto *inner = reinterpret_cast<t_jpatcher *>(inner_box->object);
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(linklist_getsize(inner->boxes), n);
    }
}

}  // namespace
}  // namespace kro_test
