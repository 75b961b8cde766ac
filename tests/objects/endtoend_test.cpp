// endtoend_test.cpp - whole patcher documents read through the document
// loader and run: abstractions found through the search path and numbered
// per instance, load bangs of nested patchers, a document that names
// itself, built-in objects wired by cords, and a document saved and read
// back. Documents come from tests/fixtures/patcher/e2e_*.
//
// A probe class ("e2e_probe") stands at the end of the cords: made with
// arguments, it writes "<arguments>: new" into the sink log when it is made
// and "<arguments>: <message>" for what it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatcherview.h"
#include "kro/loader.h"
#include "kro/object.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/consolequeue.h"
#include "kro/console.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcherdoc_fixture.h"
#include "support/kernel_env.h"
#include "support/patcherjson.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/searchtree.h"
#include "support/sink.h"
#include "patcher/jpatcherview_internal.h"
#include "files/pathlist_internal.h"
#include "files/workgate.h"
#include "patcher/jpatcherdoc_internal.h"
#include "kernel/console_internal.h"

using kro_native::as_method;
using kro_test::describe;

namespace {

//==============================================================================
// The probe class.

// When set, the next probe made overwrites this file with this text (once):
// a document read a second time would then make a different probe.
std::string g_rewrite_file;  // full native name, or empty
std::string g_rewrite_text;  // what the file is overwritten with

void *probe_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    auto *x = static_cast<kro_test::t_sink *>(
        object_alloc(class_findbyname(_common_symbols->s_box, gensym("e2e_probe"))));
    if (!x)
        return nullptr;
    std::string tag;
    for (kro_int i = 0; i < ac; i++)
        tag += (i ? " " : "") + kro_test::sink_atom_text(av[i]);
    x->s_tag = gensym(tag.c_str());
    kro_test::sink_write(x, "new");
    if (!g_rewrite_file.empty()) {
        std::ofstream(g_rewrite_file) << g_rewrite_text;
        g_rewrite_file.clear();
    }
    return x;
}

// A bang says whether it came while a load was still under way.
void probe_bang(kro_test::t_sink *x) { kro_test::sink_write(x, g_loader_inlowload ? "bang during load" : "bang"); }

void probe_int(kro_test::t_sink *x, kro_int n) { kro_test::sink_int(x, n); }

void probe_anything(kro_test::t_sink *x, t_symbol *s, kro_int ac, t_atom *av) { kro_test::sink_anything(x, s, ac, av); }

void probe_register()
{
    if (class_findbyname(_common_symbols->s_box, gensym("e2e_probe")))
        return;
    t_class *c = class_new("e2e_probe", as_method(probe_new), nullptr, sizeof(kro_test::t_sink), nullptr, A_GIMME, 0);
    class_addmethod(c, as_method(probe_bang), "bang", 0);
    class_addmethod(c, as_method(probe_int), "int", A_LONG, 0);
    class_addmethod(c, as_method(probe_anything), "list", A_GIMME, 0);
    class_addmethod(c, as_method(probe_anything), "anything", A_GIMME, 0);
    class_register(_common_symbols->s_box, c);
}

//==============================================================================
// The fixture: the patcher library and the probe class, the fixture
// documents copied into a private folder, and the patchers loaded, freed at
// the end.

class EndToEndTest : public kro_test::SearchTree {
protected:
    EndToEndTest() : SearchTree("/tmp/kro_e2e_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        kro_test_patcher_api_init();
        probe_register();
        // The patcher's own delivery of box changes (other fixtures install recorders).
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        jbox_set_namechange_fn(jpatcher_appendnamechange);
        std::filesystem::copy(kro_fixture_path("patcher"), root_, std::filesystem::copy_options::recursive);
        kro_test::sink_taken();
        kro_test::console_texts();
    }

    void TearDown() override
    {
        for (auto p = loaded_.rbegin(); p != loaded_.rend(); ++p)
            object_free(*p);
        g_rewrite_file.clear();
        kro_test::sink_taken();
        kro_test::console_texts();
        EXPECT_EQ(g_loader_inlowload, 0);  // every load bracket was closed
        SearchTree::TearDown();
    }

    // The document opened by file from the folder relative (below the
    // private copy); kept until the end of the test. Null when none came.
    t_object *open(const std::string &relative, const char *name)
    {
        auto *p = static_cast<t_object *>(fileload(name, folder(relative)));
        if (p)
            loaded_.push_back(p);
        return p;
    }

    // The boxes of p, back to front.
    static std::vector<t_object *> boxes(t_object *p)
    {
        std::vector<t_object *> out;
        for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
            out.push_back(b);
        return out;
    }

    std::vector<t_object *> loaded_;  // patchers loaded by the test, freed newest first
};

// The text of a file.
std::string read_file(const std::string &name)
{
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The "arguments" of a patcher, described.
std::vector<std::string> arguments_of(t_object *p)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    std::vector<std::string> out;
    if (object_attr_getvalueof(p, gensym("arguments"), &ac, &av) == 0)
        for (kro_int i = 0; i < ac; i++)
            out.push_back(describe(av[i]));
    sysmem_freeptr(av);
    return out;
}

// One line of text for a value: dictionaries key by key in their order,
// arrays in their order, except the cords under "lines", which are sorted:
// cords are written newest first and made in the order read, so each save
// and read reverses them.
std::string canonical(const t_atom &a);

std::string canonical_dictionary(t_dictionary *d)
{
    std::string text = "{";
    for (const std::string &key : kro_test::keys_in_order(d)) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        dictionary_getatoms(d, gensym(key.c_str()), &ac, &av);
        std::vector<std::string> values;
        for (kro_int i = 0; i < ac; i++)
            values.push_back(canonical(av[i]));
        if (key == "lines")
            std::sort(values.begin(), values.end());
        text += key + ":[";
        for (const std::string &v : values)
            text += v + " ";
        text += "] ";
    }
    return text + "}";
}

std::string canonical(const t_atom &a)
{
    auto *d = a.a_type == A_OBJ ? reinterpret_cast<t_dictionary *>(a.a_w.w_obj) : nullptr;
    if (d && object_classname(d) == _common_symbols->s_dictionary)
        return canonical_dictionary(d);
    return describe(a);
}

// The canonical text of a JSON document file; empty when it does not parse.
std::string canonical_file(const std::string &name)
{
    t_dictionary *d = kro_test::parse_json(read_file(name));
    if (!d)
        return "";
    std::string text = canonical_dictionary(d);
    object_free(d);
    return text;
}

//==============================================================================
// Abstractions.

// "#0" counts from 1000 in each process and other tests of this program load
// abstractions too: the numbering is checked in a fresh process. (The
// abstraction is not called "abs": that name belongs to a built-in object,
// which the registry finds before any file.)
TEST_F(EndToEndTest, TwoBoxesOfOneAbstractionReadItsFileOnceAndGetTheirOwnNumberAndArguments)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The abstraction's folder joins the search list, over which the
            // cache is built as at start-up.
            path_build(&g_path_pathlist_search, folder("e2e_abs"), 0);
            path_buildcache();
            // The first instance made rewrites the abstraction: a second read would show.
            g_rewrite_file = root_ + "/e2e_abs/e2e_abstr.kropat";
            g_rewrite_text = read_file(g_rewrite_file);
            g_rewrite_text.replace(g_rewrite_text.find("e2e_probe #0 #1"), 15, "e2e_probe reread");
            t_object *p = open(".", "e2e_twoabs.kropat");
            std::string report;
            for (const std::string &line : kro_test::sink_taken())
                report += line + " / ";
            for (t_object *box : p ? boxes(p) : std::vector<t_object *>{}) {
                report += "[";
                for (const std::string &a : arguments_of(jbox_get_object(box)))
                    report += a + " ";
                report += "] ";
            }
            for (const std::string &line : kro_test::console_texts())
                report += "console: " + line;
            std::fprintf(stderr, "%s\n", report.c_str());
            std::fflush(stderr);
            std::filesystem::remove_all(root_);  // no TearDown in this process
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        // Each abstraction made its probe from the one reading (no "reread"),
        // and each patcher keeps its ten load arguments (boxes front to back).
        "1000 7: new / 1001 8: new / \\[long:1001 long:8 (long:0 ){8}\\] \\[long:1000 long:7 (long:0 ){8}\\] \n");
}

//==============================================================================
// Load bangs.

// The probes' bangs show when each patcher ran its loadbang pass. (A patcher
// answers the "clean" that follows with nothing visible here.)
TEST_F(EndToEndTest, ASubpatchersLoadbangFiresBeforeItsParentsOnceEachAfterTheWholeLoad)
{
    t_object *p = open(".", "e2e_nested.kropat");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kro_test::sink_taken(),
              (std::vector<std::string>{"top: new", "sub: new", "sub: bang", "top: bang"}));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

// What a document does as it closes is its own automatic work, as at its
// load: closebang (its window closing) and freebang (the document freed)
// write nothing outside the document's folder, each refusal on one line.
TEST_F(EndToEndTest, ADocumentClosingWritesNothingOutsideItsFolder)
{
    const std::vector<std::string> files = {"/tmp/kro_e2e_closebang.mid", "/tmp/kro_e2e_freebang.mid"};
    for (const std::string &f : files)
        std::filesystem::remove(f);
    t_object *p = open(".", "e2e_closing.kropat");
    ASSERT_NE(p, nullptr);
    object_method(p, gensym("closebang"));  // as its window closes
    loaded_.pop_back();
    object_free(p);
    std::vector<std::string> lines;
    for (const std::string &f : files) {
        EXPECT_FALSE(std::filesystem::exists(f)) << f;
        lines.push_back(workgate_refusal("seq", f, "written", "closing", "e2e_closing.kropat"));
    }
    EXPECT_EQ(kro_test::console_texts(), lines);
}

// A generated document of 20,000 boxes: loadbang objects spread through the
// patcher and its subpatchers (one subpatcher holding another), each wired to
// a probe that names its patcher and place. Every loadbang fires once, after
// the whole load: patcher by patcher in the order their reading ended (every
// subpatcher before the patcher that holds it), and within one patcher from
// the back to the front (the box written last first).
class BigDocument {
public:
    // The patcher dictionary text of a patcher tagged tag, with n boxes of its
    // own (subpatcher boxes included) and the subpatchers given, the first of
    // which holds one of subsubs boxes.
    std::string patcher(const std::string &tag, int n, const std::vector<std::pair<std::string, int>> &subs,
                        int subsubs = 0)
    {
        kro_test::PatcherJson doc;
        std::vector<std::string> tags;
        size_t next_sub = 0;
        auto add = [&doc](const std::string &text, const std::string &extra = "") { return doc.box(text, extra); };
        auto cord = [&doc](int from, int to) { doc.cord(from, to); };
        int chain = 0;
        while (doc.count() < n) {
            const int made = doc.count();
            if (next_sub < subs.size() && made >= int(next_sub + 1) * n / int(subs.size() + 1)) {
                const auto &[subtag, subn] = subs[next_sub++];
                std::vector<std::pair<std::string, int>> inner;
                if (subsubs && next_sub == 1)
                    inner.push_back({subtag + ".0", subsubs});  // the first subpatcher holds one more
                add("p " + subtag, ",\"patcher\":" + patcher(subtag, subn, inner));
            } else if (made % 100 == 0 && made + 2 <= n) {
                const std::string probe = tag + " " + std::to_string(made);
                const int lb = add("loadbang");
                cord(lb, add("e2e_probe " + probe));
                tags.push_back(probe + ": bang");
            } else {
                const int plus = add("+ 1");
                if (chain)
                    cord(chain, plus);
                chain = plus;
            }
        }
        boxes_ += doc.count();
        order_.insert(order_.end(), tags.rbegin(), tags.rend());  // back to front
        return doc.text("0.0,0.0,800.0,600.0");
    }
    int boxes() const { return boxes_; }
    // Every probe's line in the order the loadbangs must fire.
    const std::vector<std::string> &order() const { return order_; }

private:
    int boxes_ = 0;                   // boxes written, all patchers
    std::vector<std::string> order_;  // expected probe lines
};

TEST_F(EndToEndTest, TwentyThousandBoxesStartEveryLoadbangOnceInTheirOrder)
{
    BigDocument doc;
    std::vector<std::pair<std::string, int>> subs;
    for (int k = 0; k < 5; k++)
        subs.push_back({"s" + std::to_string(k), 1800});
    const std::string text = "{\"patcher\":" + doc.patcher("top", 10000, subs, 1000) + "}";
    ASSERT_EQ(doc.boxes(), 20000);
    std::ofstream(root_ + "/big.kropat") << text;

    t_object *p = open(".", "big.kropat");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> fired;
    for (const std::string &line : kro_test::sink_taken())
        if (line.size() < 5 || line.compare(line.size() - 5, 5, ": new") != 0)
            fired.push_back(line);
    EXPECT_EQ(fired.size(), doc.order().size());
    EXPECT_EQ(fired, doc.order());
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

// The outermost document's box and cord records are read one at a time as
// their boxes and cords are made; a document written so that it must be read
// whole (its "boxes" key spelt with an escape) makes exactly the same, and a
// broken record stops the load before anything is made.
TEST_F(EndToEndTest, RecordsReadOneAtATimeMakeWhatTheWholeDocumentMakes)
{
    kro_test::PatcherJson doc;
    const int lb = doc.box("loadbang");
    const int t = doc.box("t b b");
    const int first = doc.box("e2e_probe first");
    const int plus = doc.box("+ 1");
    const int lb2 = doc.box("loadbang");
    const int second = doc.box("e2e_probe second");
    const int third = doc.box("e2e_probe third");
    doc.cord(lb, t);
    doc.cord(t, first);
    doc.cord(lb2, second);
    doc.cord(plus, third);
    const std::string held = "{\"patcher\":" + doc.text("0.0,0.0,400.0,300.0") + "}";
    std::string whole = held;
    whole.replace(whole.find("\"boxes\""), 7, "\"\\u0062oxes\"");
    std::string broken = held;
    broken.insert(broken.rfind("}}],\"lines\""), "!");

    std::vector<std::string> made[2];
    const std::string *texts[2] = {&held, &whole};
    for (int k = 0; k < 2; k++) {
        std::ofstream(root_ + "/records.kropat") << *texts[k];
        t_object *p = open(".", "records.kropat");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(boxes(p).size(), 7u);
        made[k] = kro_test::sink_taken();
        EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
    }
    EXPECT_EQ(made[0], (std::vector<std::string>{"first: new", "second: new", "third: new", "second: bang",
                                                 "first: bang"}));
    EXPECT_EQ(made[1], made[0]);

    std::ofstream(root_ + "/records.kropat") << broken;
    EXPECT_EQ(open(".", "records.kropat"), nullptr);
    EXPECT_EQ(kro_test::sink_taken(), std::vector<std::string>{});
    std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "error parsing patcher file records.kropat");
}

//==============================================================================
// A document that names itself.

TEST_F(EndToEndTest, ADocumentHoldingABoxOfItsOwnNameIsRefusedForThatBox)
{
    t_object *p = open("e2e_selfload", "foo.kropat");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kro_test::console_texts(),
              (std::vector<std::string>{
                  "patcher attempting to load itself: Boot:" + root_ + "/e2e_selfload/foo.kropat",
                  "perhaps you have mistakenly named a patcher file the same name as an object it contains. this "
                  "is not permitted.",
                  "foo: No such object"}));
    std::vector<t_object *> in_p = boxes(p);
    ASSERT_EQ(in_p.size(), 1u);
    // No object came of the text: the box holds only the placeholder.
    t_object *held = jbox_get_object(in_p[0]);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(object_classname(held), gensym("jbogus"));
}

//==============================================================================
// Built-in objects wired by cords.

TEST_F(EndToEndTest, LoadbangThroughPlusFiveDeliversFiveAndTheSavedDocumentReadsBackTheSame)
{
    t_object *p = open(".", "e2e_plus5.kropat");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kro_test::sink_taken(), (std::vector<std::string>{"out: new", "out: int 5"}));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});

    int16_t saved = folder("saved");
    ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher *>(p), nullptr, "first.kropat", saved, 0), 0);
    t_object *again = open("saved", "first.kropat");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(kro_test::sink_taken(), (std::vector<std::string>{"out: new", "out: int 5"}));
    ASSERT_EQ(jpatcher_saveto(reinterpret_cast<t_jpatcher *>(again), nullptr, "second.kropat", saved, 0), 0);
    std::string first = canonical_file(root_ + "/saved/first.kropat");
    EXPECT_NE(first.find("text:[sym:+ 5 ]"), std::string::npos) << first;
    EXPECT_EQ(canonical_file(root_ + "/saved/second.kropat"), first);
}

// trigger 3 2 1 fills pack's inlets right to left; its right and middle
// outlets also feed the prints "first" and "second".
TEST_F(EndToEndTest, TriggerFillsPackRightToLeftAndThePrintsPostInThatOrder)
{
    t_object *p = open(".", "e2e_printorder.kropat");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> lines;
    for (const t_console_line &line : consolequeue_takelines())
        lines.push_back(std::string(postrow_refname(line.object)->s_name) + ": " + line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"first: 1", "second: 2", "print: 3 2 1"}));
}

}  // namespace
