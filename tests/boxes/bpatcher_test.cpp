// bpatcher_test.cpp - the embedded-patcher box: loading files with arguments,
// replacing them with their cords kept, embedding, legacy arguments, errors;
// and its hosting components in parent views: one per view, zoom, offset and
// outline.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "editor/bpatchercomponent.h"
#include "editor/document_fixture.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/jdrag.h"
#include "kro/jpatchercontroller.h"
#include "kro/jundo.h"
#include "kro/linklist.h"
#include "patcher/jbpatcher.h"
#include "support/console.h"
#include "support/tempdir.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/jdrag_internal.h"

namespace kro_test {
namespace {

// A patcher file: inlet -> [<op> #1] -> outlet.
std::string inner_document(const char *op)
{
    // The argument op is pasted into the box text, so "+" gives [+ #1]. With the box argument 7,
    // #1 becomes 7 and an incoming 10 leaves the outlet as 17. The result is a complete JSON
    // object with its outer braces, which matters to the test that cuts them off to embed the
    // contents.
    return std::string("{\"patcher\":{\"fileversion\":1,\"boxes\":[") +
           "{\"box\":{\"id\":\"obj-1\",\"kroclass\":\"inlet\",\"patching_rect\":[20,20,25,25]}}," +
           "{\"box\":{\"id\":\"obj-2\",\"kroclass\":\"newobj\",\"text\":\"" + op +
           " #1\",\"patching_rect\":[20,60,60,22]}}," +
           "{\"box\":{\"id\":\"obj-3\",\"kroclass\":\"outlet\",\"patching_rect\":[20,100,25,25]}}],\"lines\":[" +
           "{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-2\",0]}}," +
           "{\"patchline\":{\"source\":[\"obj-2\",0],\"destination\":[\"obj-3\",0]}}]}}";
}

// The atoms under key described one by one (empty when absent).
std::vector<std::string> value_of(t_dictionary *d, const char *key)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0)
        return {};
    return describe_all(ac, av);
}

// Sets up two patcher files that differ only in their operator, so the number printed tells which
// one is loaded: with argument 7, "add" turns 10 into 17 and "times" turns it into 70.
class BPatcherTest : public DocumentTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The closing console_texts() call throws away whatever
        // was printed so far, since reading the console also empties it, so each test starts with
        // no old lines.
        DocumentTest::SetUp();
        std::ofstream(dir.file("add.kropat")) << inner_document("+");
        std::ofstream(dir.file("times.kropat")) << inner_document("*");
        console_texts();
    }
    // A document: [t 10] -> bpatcher (record extra) -> print.
    void load_with(const std::string &extra)
    {
        // The text in extra lands right after the closing bracket of patching_rect, inside the
        // bpatcher's record, so it must be empty or start with a comma. The three ids are relied
        // on elsewhere: obj-1 is the box that run() bangs and obj-2 is the one bp() finds.
        load("{\"patcher\":{\"fileversion\":1,\"boxes\":["
             "{\"box\":{\"id\":\"obj-1\",\"kroclass\":\"newobj\",\"text\":\"t 10\",\"patching_rect\":[20,20,40,22]}},"
             "{\"box\":{\"id\":\"obj-2\",\"kroclass\":\"bpatcher\",\"patching_rect\":[20,60,128,80]" +
             extra +
             "}},"
             "{\"box\":{\"id\":\"obj-3\",\"kroclass\":\"newobj\",\"text\":\"print\",\"patching_rect\":[20,200,40,22]}}"
             "],\"lines\":["
             "{\"patchline\":{\"source\":[\"obj-1\",0],\"destination\":[\"obj-2\",0]}},"
             "{\"patchline\":{\"source\":[\"obj-2\",0],\"destination\":[\"obj-3\",0]}}]}}");
    }
    // The box is looked up again on each call instead of being kept, so no pointer is held across
    // edits and undo steps.
    t_jbpatcher *bp() { return reinterpret_cast<t_jbpatcher *>(box_by_id("obj-2")); }
    // Gives a record fragment with its leading comma, ready for load_with(); more keys can be
    // appended to it.
    std::string named(const char *file) { return ",\"name\":\"" + dir.file(file) + "\""; }
    // Bangs [t 10] and gives the lines printed.
    std::vector<std::string> run()
    {
        // Lines printed before the bang, such as load warnings, are dropped so that they don't mix
        // with the result.
        console_texts();
        t_atom rv;
        object_method_typed(jbox_get_object(box_by_id("obj-1")), gensym("bang"), 0, nullptr, &rv);
        std::vector<std::string> out;
        // The prefix "print: " is 7 characters long and is cut off. Other lines are kept whole, so
        // an unexpected error message makes a test's comparison fail instead of being lost.
        for (const std::string &t : console_texts())
            out.push_back(t.rfind("print: ", 0) == 0 ? t.substr(7) : t);
        return out;
    }
    TempDir dir;
};

TEST_F(BPatcherTest, NoneGivesAnEmptyPlaceholder)
{
    load_with(",\"name\":\"<none>\"");
    EXPECT_EQ(jbpatcher_getpatcher(bp()), nullptr);
    EXPECT_TRUE(bp()->box.bogus);
    EXPECT_EQ(object_method(bp(), gensym("pname")), static_cast<void *>(gensym("<none>")));
}

TEST_F(BPatcherTest, ArgumentsReachTheInnerPatcherAndReplacingKeepsCords)
{
    // The [t 10] box sends 10 and the argument is 7, so the file with [+ #1] prints 17 and its
    // replacement with [* #1] prints 70. The second result needs both the old argument and the two
    // cords to have survived, as neither is given again.
    load_with(named("add.kropat") + ",\"args\":[7]");
    ASSERT_NE(jbpatcher_getpatcher(bp()), nullptr);
    EXPECT_FALSE(bp()->box.bogus);
    EXPECT_EQ(run(), (std::vector<std::string>{"17"}));
    t_atom name = sym(dir.file("times.kropat").c_str()), rv;
    object_method_typed(bp(), gensym("replace"), 1, &name, &rv);
    EXPECT_EQ(run(), (std::vector<std::string>{"70"}));
}

TEST_F(BPatcherTest, FilesOutsideTheSearchPathAreLoadedWithAWarning)
{
    load_with(named("add.kropat"));
    // The lines are copied once because a second console_texts() call would no longer return them.
    const std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("add.kropat: patcher is not in the search path"), std::string::npos) << lines[0];
}

TEST_F(BPatcherTest, EmbeddingSavesTheContentsAndTurningItOffReloads)
{
    load_with(named("add.kropat") + ",\"args\":[1]");
    t_jpatcher *loaded = jbpatcher_getpatcher(bp());
    // Contents that come from a file can't be edited in place; embedding lifts this, and turning
    // embedding off sets it again.
    EXPECT_TRUE(loaded->noedit);
    object_attr_setlong(bp(), gensym("embed"), 1);
    // Embedding keeps the very same inner patcher instead of loading a new one.
    EXPECT_EQ(jbpatcher_getpatcher(bp()), loaded);
    EXPECT_FALSE(loaded->noedit);
    t_dictionary *d = dictionary_new();
    object_method(bp(), gensym("jsave"), d);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("patcher")));
    object_free(d);
    object_attr_setlong(bp(), gensym("embed"), 0);
    // From here on the pointer "loaded" is not used: the contents have been read from the file
    // again, so the patcher is fetched afresh. The result 11 is 10 + 1, which shows that the
    // argument was applied to the reloaded contents too.
    EXPECT_NE(jbpatcher_getpatcher(bp()), nullptr);
    EXPECT_TRUE(jbpatcher_getpatcher(bp())->noedit);
    EXPECT_EQ(run(), (std::vector<std::string>{"11"}));
}

TEST_F(BPatcherTest, AnEmbeddedBoxGivesBackTheNameItBound)
{
    t_symbol *bpname = gensym("#BP");
    // A symbol is shared by the whole program, so something may be bound to it already. The
    // earlier value is remembered and compared at the end, instead of expecting null.
    t_object *before = bpname->s_thing;
    load_with(",\"embed\":1");
    EXPECT_EQ(bpname->s_thing, &bp()->box.b_ob);
    // The box is gone after this call, so bp() must not be used below it.
    object_free(box_by_id("obj-2"));
    EXPECT_EQ(bpname->s_thing, before);
}

TEST_F(BPatcherTest, AJsonSiblingIsPreferredToAnOldFormat)
{
    // The old-format file holds an empty patcher, which could print nothing. The box asks for
    // "both.txt" by name, yet 10 + 2 = 12 is printed, which only the sibling "both.kropat" can
    // produce.
    std::ofstream(dir.file("both.txt")) << "#N vpatcher 0 0 100 100;\n#P pop;\n";
    std::ofstream(dir.file("both.kropat")) << inner_document("+");
    load_with(named("both.txt") + ",\"args\":[2]");
    EXPECT_EQ(run(), (std::vector<std::string>{"12"}));
}

TEST_F(BPatcherTest, LegacyArgumentsBecomeBoxKeys)
{
    t_class *c = class_findbyname(_common_symbols->s_box, gensym("bpatcher"));
    // The method is fetched from the class and called as a plain function, as it works on a
    // dictionary before a box exists.
    auto stdargs = kro_native::fn_cast<kro_int (*)(t_dictionary *, t_symbol *, kro_int, t_atom *)>(
        class_method(c, gensym("stdargs")));
    ASSERT_NE(stdargs, nullptr);
    // Arguments are told apart by position: 3 and 4 become the offset, the symbol becomes the
    // name, and the trailing 1 and 2 become the inner patcher's arguments.
    t_atom av[] = {lng(10), lng(20), lng(100), lng(50), lng(3), lng(4), sym("x.kropat"), lng(5), lng(1), lng(2)};
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(stdargs(d, gensym("bpatcher"), 10, av), 0);
    struct Case {
        const char *key;
        std::vector<std::string> value;
    };
    const Case cases[] = {
        {"border", {"long:1"}}, {"embed", {"long:0"}}, {"noscroll", {"long:1"}}, {"args", {"long:1", "long:2"}},
        {"name", {"sym:x.kropat"}}, {"offset", {"long:3", "long:4"}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(value_of(d, k.key), k.value) << k.key;
    // The first five atoms end before the file name, so the list is too short and is refused with
    // -1.
    EXPECT_EQ(stdargs(d, gensym("bpatcher"), 5, av), -1);
    object_free(d);
}

TEST_F(BPatcherTest, LoadErrorsAreReported)
{
    load_with(",\"name\":\"nosuchpatcher.kropat\"");
    // Reading the console here also empties it, which is why the second check below can expect its
    // own message alone.
    EXPECT_EQ(console_texts().at(0), "bpatcher: error loading patcher nosuchpatcher.kropat");
    EXPECT_TRUE(bp()->box.bogus);
    // The [t 10] object is a valid object of the wrong class, so setpatcher has to check what it
    // is given.
    t_object *notpatcher = jbox_get_object(box_by_id("obj-1"));
    object_method(bp(), gensym("setpatcher"), notpatcher);
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"what was loaded is not a patcher!"}));
}

//==============================================================================
// Undoable replacements.

// A dragged thing: it answers "getname" and has a "dragrole".
struct DragItem {
    // Must stay the first field: the item is handed out as a pointer to this header and cast back
    // to the whole struct by the method that reads its name.
    t_object ob;
    // Its offset is passed to class_obexoffset_set when the class is made.
    void *obex;
    t_symbol *name;
    t_symbol *dragrole;
};

t_symbol *dragitem_getname(DragItem *x) { return x->name; }

t_object *new_dragitem(const std::string &name, const char *role)
{
    // The class is made and registered on the first call only; later calls reuse it. The role is
    // exposed as an attribute read at its offset in the struct, while the name is given by a
    // method.
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("bpatcherdragitem", nullptr, nullptr, sizeof(DragItem), nullptr, 0);
        class_obexoffset_set(c, kro_int(offsetof(DragItem, obex)));
        class_addmethod(c, kro_native::as_method(dragitem_getname), "getname", A_CANT, 0);
        class_addattr(c, attr_offset_new("dragrole", _common_symbols->s_symbol, 0, nullptr, nullptr,
                                         kro_int(offsetof(DragItem, dragrole))));
        class_register(_common_symbols->s_nobox, c);
    }
    // The caller owns the new item and releases it with object_free.
    auto *x = static_cast<DragItem *>(object_alloc(c));
    x->name = gensym(name.c_str());
    x->dragrole = gensym(role);
    return &x->ob;
}

// Adds edits that go through the patcher's controller, so that they are recorded and can be
// undone, unlike a direct object_attr_setlong on the box.
class BPatcherUndoTest : public BPatcherTest {
protected:
    t_jpatchercontroller *controller() const
    {
        return reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&patcher->p_ob));
    }
    // Sets one attribute of the box as one undoable edit.
    void set_through_controller(const char *attr, t_atom value)
    {
        t_atom box = obj(&bp()->box.b_ob);
        // Begin and end must enclose the change: what happens between them forms one undo step, so
        // a single undo takes it back.
        jpatchercontroller_begintransaction_localized(controller(), gensym("attrchange"));
        jpatchercontroller_setattr(controller(), 1, &box, gensym(attr), 1, &value);
        jpatchercontroller_endtransaction(controller());
    }
};

TEST_F(BPatcherUndoTest, TurningEmbedOffCanBeUndone)
{
    // Embedded contents [* #1] under the name of the file holding [+ #1].
    const std::string times = inner_document("*");
    // Taking size - 2 characters from position 1 strips the outer braces and leaves
    // "patcher":{...}, which fits into the box record as one more key. File and embedded contents
    // disagree on purpose: 10 * 1 = 10 comes from the embedded ones, 10 + 1 = 11 from the file.
    load_with(named("add.kropat") + ",\"args\":[1],\"embed\":1," + times.substr(1, times.size() - 2));
    ASSERT_EQ(run(), (std::vector<std::string>{"10"}));
    set_through_controller("embed", lng(0));
    EXPECT_EQ(run(), (std::vector<std::string>{"11"})) << "the file's contents";
    ASSERT_TRUE(jundo_canundo(controller()->undo));
    jpatchercontroller_undo(controller());
    // Undo has to restore the attribute and the inner patcher together; the flag alone would leave
    // the file's contents running.
    EXPECT_EQ(bp()->embed, 1);
    EXPECT_EQ(run(), (std::vector<std::string>{"10"})) << "the embedded contents are back";
}

TEST_F(BPatcherUndoTest, ADroppedPatcherReplacesTheContentsUndoably)
{
    load_with(named("add.kropat") + ",\"args\":[1]");
    t_object *drag = jdrag_new();
    // An item with the role "file" and a name that is no patcher is declined, so the answer is 0.
    t_object *file = new_dragitem("x.txt", "file");
    jdrag_addsource(drag, file, nullptr);
    EXPECT_EQ(reinterpret_cast<kro_word>(object_method(bp(), gensym("acceptsdrag_unlocked"), drag, nullptr)), 0);
    object_free(drag);
    object_free(file);

    drag = jdrag_new();
    t_object *item = new_dragitem(dir.file("times.kropat"), "patcher");
    jdrag_addsource(drag, item, nullptr);
    // Accepting the drag also adds the action to it, so this call must come before the actions are
    // counted, described or carried out.
    EXPECT_EQ(reinterpret_cast<kro_word>(object_method(bp(), gensym("acceptsdrag_unlocked"), drag, nullptr)), 1);
    // Asserted rather than expected, since the next lines use action 0.
    ASSERT_EQ(jdrag_actioncount(drag), 1);
    EXPECT_STREQ(jdrag_actiondescription(drag, 0), "Set Patcher");
    object_method(bp(), gensym("drag_replace"), drag, 0);
    // The argument 1 is kept when the contents are replaced: 10 * 1 = 10 from the dropped file,
    // and 10 + 1 = 11 again after the undo.
    EXPECT_EQ(run(), (std::vector<std::string>{"10"}));
    EXPECT_STREQ(jundo_topname(controller()->undo, 0), "dragpatcher");
    jpatchercontroller_undo(controller());
    EXPECT_EQ(run(), (std::vector<std::string>{"11"}));
    object_free(drag);
    object_free(item);
}

TEST_F(BPatcherUndoTest, CommandShiftDragScrollsTheContents)
{
    load_with(named("add.kropat"));
    // The view must exist before the canvas can be asked for the box's component.
    make_view();
    BoxComponent *b = canvas()->boxComponentFromBox(box_by_id("obj-2"));
    ASSERT_NE(b, nullptr);
    const juce::ModifierKeys mods(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier |
                                  juce::ModifierKeys::leftButtonModifier);
    // Switched on before the mouse goes down, so that the drag scrolls the contents of the box.
    object_attr_setlong(bp(), gensym("lockeddragscroll"), 1);
    b->mouseDown(event_at(*b, 20, 20, mods));
    // Moving from (20, 20) to (30, 25) is a distance of 10 across and 5 down, which becomes the
    // offset as it started from zero.
    b->mouseDrag(event_at(*b, 30, 25, mods));
    b->mouseUp(event_at(*b, 30, 25, mods));
    EXPECT_DOUBLE_EQ(bp()->offset[0], 10);
    EXPECT_DOUBLE_EQ(bp()->offset[1], 5);
    EXPECT_EQ(bp()->dragging, 0);
}

//==============================================================================
// Hosting.

class BPatcherHostTest : public BPatcherTest {
protected:
    BPatcherComponent *component_in(t_object *v)
    {
        // The cast is unchecked and relies on obj-2 being a bpatcher; callers check the result for
        // null before using it.
        return static_cast<BPatcherComponent *>(patcherview_containedcomponent(v, box_by_id("obj-2")));
    }
    // The hosted view's visible canvas rect.
    t_rect visible(BPatcherComponent *c)
    {
        // The method fills in the rect through the pointer, so it starts out as zeros.
        t_rect r{0, 0, 0, 0};
        object_method(c->getPatcherview(), gensym("getvisiblecanvasrect"), &r);
        return r;
    }
};

TEST_F(BPatcherHostTest, EachViewHostsItsOwnZoomedView)
{
    load_with(named("add.kropat"));
    t_object *v1 = make_view();
    t_object *v2 = make_view();
    // The box keeps one component for each view that shows it, so two views give two entries.
    EXPECT_EQ(linklist_getsize(bp()->components), 2);
    BPatcherComponent *c1 = component_in(v1), *c2 = component_in(v2);
    ASSERT_TRUE(c1 && c2 && c1 != c2);
    ASSERT_TRUE(c1->getPatcherview() && c2->getPatcherview());
    // Zooming one parent view must reach only the view hosted inside it; the one under v2 stays at
    // 1.0.
    patcherview_set_zoomfactor(v1, 2.0);
    EXPECT_DOUBLE_EQ(patcherview_get_zoomfactor(c1->getPatcherview()), 2.0);
    EXPECT_DOUBLE_EQ(patcherview_get_zoomfactor(c2->getPatcherview()), 1.0);
}

TEST_F(BPatcherHostTest, OffsetScrollsTheHostedCanvasAndResizingKeepsIt)
{
    load_with(named("add.kropat"));
    make_view();
    BPatcherComponent *c = component_in(view);
    ASSERT_TRUE(c && c->getPatcherview());
    // A known starting size makes the later change to 200 by 100 a real resize.
    c->setSize(128, 80);
    struct Case {
        double dx, dy;
    };
    for (const Case &k : {Case{10, 20}, Case{-50, 0}}) {
        // The visible origin is the offset with its sign turned: an offset of (10, 20) shows the
        // canvas from (-10, -20), and (-50, 0) shows it from x = 50.
        jbpatcher_setoffset(bp(), k.dx, k.dy);
        EXPECT_DOUBLE_EQ(visible(c).x, -k.dx);
        EXPECT_DOUBLE_EQ(visible(c).y, -k.dy);
    }
    c->setSize(200, 100);
    // The offset of -50 from the last pass of the loop is still in force, so the origin stays at
    // 50 after the resize.
    EXPECT_DOUBLE_EQ(visible(c).x, 50);
}

TEST_F(BPatcherHostTest, OutlineShowsBorderAndLock)
{
    load_with(named("add.kropat"));
    make_view();
    BPatcherComponent *c = component_in(view);
    ASSERT_NE(c, nullptr);
    c->setSize(40, 30);
    // Paints the outline onto a fresh white image and samples the left edge at half height. White
    // therefore means that nothing was drawn there.
    auto edge = [c] {
        juce::Image image(juce::Image::ARGB, 40, 30, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        c->paintOverChildren(g);
        return image.getPixelAt(0, 15);
    };
    // The player's views stay locked; an editing view is one with the flag off.
    auto setlocked = [this](char on) { reinterpret_cast<t_patcherview *>(view)->locked = on; };
    // Without a border, the light blue edge appears only while the parent view is unlocked; once
    // it is locked nothing is drawn.
    setlocked(0);
    EXPECT_EQ(edge(), juce::Colours::lightblue);
    setlocked(1);
    EXPECT_EQ(edge(), juce::Colours::white);
    // With the border on, the edge is black whether the view is locked or not, so the border takes
    // the place of the light blue editing outline.
    object_attr_setlong(bp(), gensym("border"), 1);
    EXPECT_EQ(edge(), juce::Colours::black);
    setlocked(0);
    EXPECT_EQ(edge(), juce::Colours::black);
}

}  // namespace
}  // namespace kro_test
