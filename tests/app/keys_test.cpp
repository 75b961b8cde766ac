// keys_test.cpp - the canvas's keys: each physical press reaches the key
// objects once (auto-repeats folded, the key-up when the key is up), a
// locked view edits nothing, arrows move the selection by 1 or the grid,
// one undo step each, Delete removes cords (not during the trace loop),
// Return starts editing the one selected box, Escape abandons a pending
// cord, single-key commands fire for either case of their letter, and the
// named key codes.
#include <gtest/gtest.h>

#include "app/application.h"
#include "../editor/document_fixture.h"
#include "editor/keycodes.h"
#include "kro/classic.h"
#include "kro/krocontrol.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatchline.h"
#include "kro/jundo.h"
#include "kro/msgdebug.h"
#include "kro/outlet.h"
#include "patcher/jundo_internal.h"
#include "kernel/outlet_internal.h"
#include "kernel/krocontrol_internal.h"

using namespace kro_test;

namespace {

// Receives the ints the key hubs send.
struct Spy {
    // The object header is the whole struct. What the spy receives goes into the list behind
    // spied(), so the instance holds no state of its own.
    t_object ob;
};
// One list for the whole program, made at the first call. It outlives each test, which is why
// SetUp empties it and some tests clear it again halfway.
std::vector<kro_int> &spied()
{
    static std::vector<kro_int> v;
    return v;
}
void spy_int(Spy *, kro_int n) { spied().push_back(n); }
// The class is made at the first call and kept in the static, so later calls only allocate an
// instance. The caller owns the object and frees it with object_free.
t_object *make_spy()
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("keyspy", nullptr, nullptr, sizeof(Spy), nullptr, 0);
        class_addmethod(c, kro_native::as_method(spy_int), "int", A_LONG, 0);
    }
    return static_cast<t_object *>(object_alloc(c));
}

// Puts one spy behind both the key-down and the key-up hub, so spied() shows the order of the
// codes but not which hub sent them: pressing and releasing 'a' reads as {'a', 'a'}.
class KeysTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        spied().clear();
        spy = make_spy();
        // The key-code hubs of [key] and [keyup] with one receiver each.
        down = c_outlet_new(nullptr, nullptr);
        up = c_outlet_new(nullptr, nullptr);
        outlet_add(down, spy);
        outlet_add(up, spy);
        g_key_picodeout = down;
        g_keyup_picodeout = up;
        // The set of held keys is static, shared by all canvases. A key left in it by an earlier
        // test would be taken for an auto-repeat here, and its key-down would not be sent.
        PatcherComponent::s_current_keys_down.clear();
    }
    void TearDown() override
    {
        // The globals are cleared first so that no key can reach a freed outlet. The outlets go
        // before the spy, because they still hold connections to it.
        g_key_picodeout = g_keyup_picodeout = nullptr;
        outlet_free(down);
        outlet_free(up);
        object_free(spy);
        PatcherComponent::s_current_keys_down.clear();
        // Reset here as well as in the test that sets it, since a fatal assertion there would
        // leave the flag on for the tests that follow.
        g_msg_debug_intraceloop = 0;
        DocumentTest::TearDown();
    }
    // Writes the view's field directly. The views of these tests start out locked, so each test
    // that edits calls this after make_view().
    void unlock() { reinterpret_cast<t_patcherview *>(view)->locked = 0; }
    t_jpatchercontroller *controller() const
    {
        return reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&patcher->p_ob));
    }
    // Counts the groups on the undo stack by popping them all, then pushes them back from last
    // popped to first. With C on top of B and A it pops C, B, A and pushes A, B, C, so the stack
    // ends in its old order and the count can be taken again later in the same test.
    int undo_steps()
    {
        int n = 0;
        std::vector<t_jundo_commandgroup *> steps;
        t_jundo_commandgroup *g = nullptr;
        while (jundo_popcommand(controller()->undo, 0, &g) == 0 && g)
            steps.push_back(g), n++;
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            jundo_pushcommand(controller()->undo, 0, *it);
        return n;
    }
    // Calls the canvas's handler directly and returns whether it took the key. No real key goes
    // down, so for the toolkit every key is up all the time.
    bool press(const juce::KeyPress &k) { return canvas()->keyPressed(k); }
    t_object *spy = nullptr;
    t_outlet *down = nullptr, *up = nullptr;
};

TEST_F(KeysTest, RepeatsGiveOneKeyDownAndTheReleaseOneKeyUp)
{
    load(grid_document(1, 1, 60, 22, 0, 0));
    make_view();
    const juce::KeyPress a('a');
    for (int i = 0; i < 3; i++)
        press(a);  // the press and two auto-repeats
    EXPECT_EQ(spied(), std::vector<kro_int>{'a'});
    // The toolkit finds 'a' not held, so the canvas sends its key-up and drops it from the held
    // set. The second 'a' below is that key-up.
    canvas()->keyStateChanged(false);  // nothing is down any more
    EXPECT_EQ(spied(), (std::vector<kro_int>{'a', 'a'}));
    EXPECT_TRUE(PatcherComponent::s_current_keys_down.isEmpty());
}

TEST_F(KeysTest, ALockedViewEditsNothingAndAnUnhandledEscapeClosesTheFindBar)
{
    load(grid_document(1, 2, 60, 22, 0, 100));
    make_view();
    t_object *b = box_by_id("obj-1");
    canvas()->getSelectedBoxSet().addToSelection(box_view(b));
    t_rect before{};
    jbox_get_patching_rect(b, &before);
    // Three different keys, so none is folded as a repeat of another and three codes must arrive.
    // The box is selected, so in an unlocked view the arrow would move it and Delete would apply
    // to it.
    for (int code : {juce::KeyPress::tabKey, juce::KeyPress::rightKey, juce::KeyPress::deleteKey})
        press(juce::KeyPress(code));
    t_rect after{};
    jbox_get_patching_rect(b, &after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(canvas()->getBoxComponents().size(), 2u);
    EXPECT_EQ(canvas()->getSelectedBoxSet().getNumSelected(), 1);
    EXPECT_EQ(spied().size(), 3u) << "every key reached the key objects";
    // A false result lets the toolkit offer the key to the components around the canvas.
    EXPECT_FALSE(press(juce::KeyPress(juce::KeyPress::escapeKey))) << "Escape is left unhandled";
}

TEST_F(KeysTest, ArrowsMoveByOneOrTheGridOneUndoStepPerPress)
{
    load(grid_document(1, 1, 60, 22, 0, 0));
    make_view();
    unlock();
    // A grid of 15 both ways, so that a grid step cannot be mistaken for a step of 1.
    jpatcher_set_gridsize(&patcher->p_ob, 15, 15);
    t_object *b = box_by_id("obj-1");
    canvas()->getSelectedBoxSet().addToSelection(box_view(b));
    // The step is the grid when exactly one of snapping and Shift is on: Shift turns the current
    // setting round. Snapping off with Shift gives 15, snapping on with Shift gives 1.
    const struct {
        bool gridsnap, shift;
        double step;
    } cases[] = {{false, false, 1}, {false, true, 15}, {true, false, 15}, {true, true, 1}};
    for (const auto &c : cases) {
        reinterpret_cast<t_patcherview *>(view)->gridsnap = c.gridsnap;
        t_rect before{};
        jbox_get_patching_rect(b, &before);
        const juce::ModifierKeys mods(c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::rightKey, mods, 0)));
        t_rect after{};
        jbox_get_patching_rect(b, &after);
        EXPECT_DOUBLE_EQ(after.x - before.x, c.step) << c.gridsnap << c.shift;
        // No release is reported between the cases, so the held set is emptied by hand. Otherwise
        // each later press of the same arrow would count as a repeat of the first.
        PatcherComponent::s_current_keys_down.clear();
    }
    EXPECT_EQ(undo_steps(), 4);
    EXPECT_STREQ(jundo_topname(controller()->undo, 0), "Move box");
    // A held arrow moves at every repeat; the key objects see one key-down.
    spied().clear();
    // Each of the three presses moves the box and adds an undo step, so the count goes from 4 to
    // 7. The key stays in the held set throughout, so the key hub fires only for the first.
    for (int i = 0; i < 3; i++)
        press(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(undo_steps(), 7);
    EXPECT_EQ(spied().size(), 1u);
}

TEST_F(KeysTest, DeleteRemovesSelectedCordsButNotDuringTheTraceLoop)
{
    load(grid_document(1, 2, 60, 22, 0, 100));
    make_view();
    unlock();
    // Exactly one cord has to exist, or taking element 0 below would not be valid.
    ASSERT_EQ(canvas()->getPatchlineComponents().size(), 1u);
    canvas()->getSelectedCordSet().addToSelection(canvas()->getPatchlineComponents()[0]);
    g_msg_debug_intraceloop = 1;
    // The key counts as handled although the cord stays: in the trace loop Delete is taken and
    // dropped.
    EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_NE(jpatcher_get_firstline(&patcher->p_ob), nullptr);
    EXPECT_TRUE(spied().empty()) << "nothing reaches the key objects in the trace loop";
    g_msg_debug_intraceloop = 0;
    EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_EQ(jpatcher_get_firstline(&patcher->p_ob), nullptr);
    // Only the cord was selected, so both boxes are still there.
    EXPECT_EQ(canvas()->getBoxComponents().size(), 2u);
}

TEST_F(KeysTest, ReturnStartsEditingTheOneSelectedBoxAndEscapeAbandonsACord)
{
    load(grid_document(1, 2, 60, 22, 0, 100, -1));
    make_view();
    unlock();
    t_object *b = box_by_id("obj-1");
    canvas()->getSelectedBoxSet().addToSelection(box_view(b));
    EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(canvas()->getCurrentEditBox(), box_view(b));
    // Starting to edit empties the selection, so the box is the edit box but no longer a selected
    // one.
    EXPECT_EQ(canvas()->getSelectedBoxSet().getNumSelected(), 0);
    canvas()->endEditBox();
    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);

    // Drops whatever the Return press sent, so the last check of this test covers only the keys
    // pressed while the cord is pending.
    spied().clear();
    canvas()->startConnecting(b, 0, event_at(*canvas()->getWorldComponent(), 0, 0));
    ASSERT_NE(canvas()->getPendingCord(), nullptr);
    EXPECT_TRUE(press(juce::KeyPress('x')));
    EXPECT_NE(canvas()->getPendingCord(), nullptr) << "other keys are swallowed";
    EXPECT_TRUE(press(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(canvas()->getPendingCord(), nullptr);
    EXPECT_TRUE(spied().empty()) << "nothing passed on";
}

TEST_F(KeysTest, ASingleKeyCommandFiresForItsOtherCaseAtTheMouse)
{
    load(grid_document(1, 1, 60, 22, 0, 0));
    make_view();
    unlock();
    // Another test in this program may already have made the "kro" object. It is made only when
    // the symbol is unbound, so an existing instance is not replaced.
    if (!_common_symbols->s_kro->s_thing)
        krocontrol_init();
    t_object *kro = _common_symbols->s_kro->s_thing;
    ASSERT_NE(kro, nullptr);
    // "N" in the patcher context makes a [t b] box at the mouse.
    t_atom def[5];
    // The atoms are the key, the context, the message and then the message's arguments.
    atom_setsym(&def[0], gensym("N"));
    atom_setsym(&def[1], gensym("patcher"));
    atom_setsym(&def[2], gensym("insertobj"));
    atom_setsym(&def[3], gensym("t"));
    atom_setsym(&def[4], gensym("b"));
    object_method_typed(kro, gensym("definecommand"), 5, def, nullptr);
    // Both the key code and the typed character are lower-case, while the command was defined as
    // "N".
    EXPECT_TRUE(press(juce::KeyPress('n', 0, 'n')));
    EXPECT_EQ(jpatcher_get_count(&patcher->p_ob), 2) << "the lower-case key found the upper-case command";
    // "insertobj" places the new object box in editing ("begineditbox" from its controller).
    t_object *made = nullptr;
    // Runs to the end of the object list, which leaves the last box in `made`. The new box is
    // expected there.
    for (t_object *b = jpatcher_get_firstobject(&patcher->p_ob); b; b = jbox_get_nextobject(b))
        made = b;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(canvas()->getCurrentEditBox(), box_view(made));
    // The new box is still being edited, so this is ended before the next key is tried as a
    // command.
    canvas()->endEditBox();
    EXPECT_FALSE(press(juce::KeyPress('j', 0, 'j'))) << "no command: the key goes on";
}

// "lookupcommand" answers the block "definecommand" made as an object atom
// that points at the block's atoms: [argument count, 0, message, arguments].
TEST(KeyCommandsTest, LookupAnswersTheDefinedBlockOfAtoms)
{
    if (!_common_symbols->s_kro->s_thing)
        krocontrol_init();
    t_object *kro = _common_symbols->s_kro->s_thing;
    ASSERT_NE(kro, nullptr);
    auto define = [kro](std::vector<t_atom> atoms) {
        object_method_typed(kro, gensym("definecommand"), kro_int(atoms.size()), atoms.data(), nullptr);
    };
    // Takes the context first and the command second, the reverse of "definecommand", whose first
    // atom is the command.
    auto lookup = [kro](const char *context, const char *command) {
        t_atom av[2], rv;
        atom_setsym(&av[0], gensym(context));
        atom_setsym(&av[1], gensym(command));
        object_method_typed(kro, gensym("lookupcommand"), 2, av, &rv);
        return rv;
    };
    t_atom a[5];
    atom_setsym(&a[0], gensym("Q"));
    atom_setsym(&a[1], gensym("keytest"));
    atom_setsym(&a[2], gensym("insertobj"));
    atom_setsym(&a[3], gensym("t"));
    atom_setlong(&a[4], 7);
    define({a[0], a[1], a[2], a[3], a[4]});
    t_atom found = lookup("keytest", "Q");
    ASSERT_EQ(found.a_type, A_OBJ);
    // The object atom carries a plain pointer to atoms here, so it is cast and must not be sent
    // messages as an object.
    const t_atom *block = reinterpret_cast<const t_atom *>(found.a_w.w_obj);
    // Five atoms went in. The command, the context and the message are not counted, which leaves
    // the two arguments "t" and 7.
    EXPECT_EQ(atom_getlong(&block[0]), 2);
    EXPECT_EQ(atom_getlong(&block[1]), 0);
    EXPECT_EQ(atom_getsym(&block[2]), gensym("insertobj"));
    EXPECT_EQ(atom_getsym(&block[3]), gensym("t"));
    EXPECT_EQ(atom_getlong(&block[4]), 7);
    // Defined again: the new block answers.
    define({a[0], a[1], a[2]});
    found = lookup("keytest", "Q");
    ASSERT_EQ(found.a_type, A_OBJ);
    // Three atoms leave no arguments, so a count of 0 shows that this is the new block and not the
    // first one, which had 2.
    EXPECT_EQ(atom_getlong(&reinterpret_cast<const t_atom *>(found.a_w.w_obj)[0]), 0);
    // Fewer than three atoms define nothing; what is not defined is the empty symbol.
    define({a[0], a[1]});
    // The first pair misses the command in a context that exists, the second misses the context
    // itself.
    for (const auto &[context, command] : {std::pair{"keytest", "R"}, std::pair{"nocontext", "Q"}}) {
        t_atom none = lookup(context, command);
        EXPECT_EQ(none.a_type, A_SYM) << command;
        EXPECT_EQ(atom_getsym(&none), gensym("")) << command;
    }
}

TEST(KeyCodesTest, NamedCodesAreTheToolkitsWithTheTabledNumbers)
{
    jpatcher_api_initkeycodes();
    // The code is stored as a number in the symbol's s_thing, which for these names is not a
    // pointer to an object.
    auto code = [](const char *name) { return kro_word(gensym(name)->s_thing); };
    // Keys without a character of their own are compared with the toolkit's constants, because
    // their numbers differ between platforms.
    const struct {
        const char *name;
        kro_word value;
    } cases[] = {{"key_return", 13}, {"key_esc", 27}, {"key_backspace", 8}, {"key_tab", 9},
                 {"key_spacebar", 32}, {"key_delete", juce::KeyPress::deleteKey},
                 {"key_clear", juce::KeyPress::deleteKey}, {"key_backslash", 47}, {"key_enter", 3},
                 {"key_tilde", 126}, {"key_vertbar", 124}, {"key_helpkey", juce::KeyPress::F1Key},
                 {"key_leftarrow", juce::KeyPress::leftKey}};
    for (const auto &c : cases)
        EXPECT_EQ(code(c.name), c.value) << c.name;
    // These two names get no code at all, so their symbols stay unbound.
    EXPECT_EQ(gensym("key_grave")->s_thing, nullptr);
    EXPECT_EQ(gensym("key_optionspace")->s_thing, nullptr);
}

}  // namespace
