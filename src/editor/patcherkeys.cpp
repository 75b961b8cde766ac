// patcherkeys.cpp - the canvas's keys. While a cord is pending every key is
// swallowed (Escape abandons the cord). In an unlocked view the keys edit:
// arrows move the selection by one step, Delete removes it, typing or Return
// starts editing the one selected box, and single keys bound as commands in
// the "patcher" context act at the mouse. Whatever the view, every key then
// reaches the key objects once per physical press: auto-repeats (which the
// toolkit reports on X11 as presses without releases) are folded into one
// key-down, and the key-up goes out when the toolkit says the key is up.
// Also the table of named key codes and the hand-over of text editing.
// Main thread only.
#include <algorithm>
#include <atomic>
#include <string>

#include "editor/boxcomponent.h"
#include "editor/keycodes.h"
#include "editor/patchercomponent.h"
#include "editor/patcherframecomponent.h"
#include "obex/objmethod_internal.h"
#include "editor/textfieldcomponent.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/objnew.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherscript.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/obex.h"
#include "kro/plughost.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "graphics/jgraphics_internal.h"

juce::Array<juce::KeyPress> PatcherComponent::s_current_keys_down;

//==============================================================================
// Named key codes: the toolkit's own codes, so that they equal what key
// events carry on this platform.

void jpatcher_api_initkeycodes(void)
{
    using K = juce::KeyPress;
    const struct {
        const char *name;
        kro_int code;
    } codes[] = {
        // 47 is the code of "/", not of a backslash; plug-ins compare against
        // this value, so it stays.
        {"key_backslash", 47},
        {"key_backspace", K::backspaceKey},
        {"key_clear", K::deleteKey},
        {"key_delete", K::deleteKey},
        {"key_downarrow", K::downKey},
        {"key_end", K::endKey},
        {"key_enter", 3},
        {"key_esc", K::escapeKey},
        {"key_helpkey", K::F1Key},
        {"key_home", K::homeKey},
        {"key_insert", K::insertKey},
        {"key_leftarrow", K::leftKey},
        {"key_pagedown", K::pageDownKey},
        {"key_pageup", K::pageUpKey},
        {"key_return", K::returnKey},
        {"key_rightarrow", K::rightKey},
        {"key_spacebar", K::spaceKey},
        {"key_tab", K::tabKey},
        {"key_tilde", 126},
        {"key_uparrow", K::upKey},
        {"key_vertbar", 124},
    };
    for (const auto &c : codes)
        gensym(c.name)->s_thing = reinterpret_cast<t_object *>(static_cast<kro_word>(c.code));
}

//==============================================================================
// Keys.

static bool in_trace_loop() { return g_msg_debug_intraceloop.load() != 0; }

static bool is_arrow(int code)
{
    return code == juce::KeyPress::upKey || code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey ||
           code == juce::KeyPress::rightKey;
}

// A key press already passed to the key objects (an auto-repeat).
static bool is_held(const juce::KeyPress &key)
{
    const int code = key.getKeyCode();
    return std::any_of(PatcherComponent::s_current_keys_down.begin(), PatcherComponent::s_current_keys_down.end(),
                       [code](const juce::KeyPress &k) { return k.getKeyCode() == code; });
}

// The command record bound to the key's character in the "patcher"
// context, trying the other case of a letter too: the first of its atoms
// [argument count n, 0, message, n arguments] (not owned); null when none.
static const t_atom *single_key_command(juce::juce_wchar ch)
{
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (!kro || ch == 0)
        return nullptr;
    auto lookup = [kro](juce::juce_wchar c) -> const t_atom * {
        const std::string text = juce::String::charToString(c).toStdString();
        t_atom av[2], rv;
        atom_setsym(&av[0], gensym("patcher"));
        atom_setsym(&av[1], gensym(text.c_str()));
        atom_setsym(&rv, gensym(""));
        object_method_typed(kro, gensym("lookupcommand"), 2, av, &rv);
        return rv.a_type == A_OBJ ? reinterpret_cast<const t_atom *>(rv.a_w.w_obj) : nullptr;
    };
    if (const t_atom *found = lookup(ch))
        return found;
    if (juce::CharacterFunctions::isLetter(ch)) {
        const juce::juce_wchar other = juce::CharacterFunctions::isUpperCase(ch)
                                           ? juce::CharacterFunctions::toLowerCase(ch)
                                           : juce::CharacterFunctions::toUpperCase(ch);
        return lookup(other);
    }
    return nullptr;
}

bool PatcherComponent::keyPressed(const juce::KeyPress &key)
{
    using K = juce::KeyPress;
    const int code = key.getKeyCode();
    const juce::ModifierKeys mods = key.getModifiers();
    if (pendingCord) {
        if (code == K::escapeKey)
            finishPendingLine(true);
        return true;
    }
    bool handled = false;
    bool toViewport = getLocked() || mouseIsDown;
    if (!toViewport) {
        const int nb = boxselectcount(), nc = lineselectcount();
        if (mods.isCommandDown())
            return false;
        if (code == K::tabKey) {
            selectedBoxes.deselectAll();
            selectedCords.deselectAll();
            if (isShowing())
                grabKeyboardFocus();
            return true;
        }
        if (nb > 0 && !movingBoxes && is_arrow(code)) {
            double gx = 1, gy = 1;
            const bool gridsnap = patcherView && object_attr_getlong(patcherView, gensym("gridsnap")) != 0;
            if (gridsnap != mods.isShiftDown())
                jpatcher_get_gridsize(patcher, &gx, &gy);
            const double dx = code == K::leftKey ? -gx : code == K::rightKey ? gx : 0;
            const double dy = code == K::upKey ? -gy : code == K::downKey ? gy : 0;
            beginMoveSelectedBoxes();
            moveBoxes(dx, dy);
            endMoveBoxes();
            handled = true;
        } else {
            const bool deleting = code == K::deleteKey || code == K::backspaceKey;
            if ((nb > 0 || nc > 0) && deleting) {
                if (!in_trace_loop())
                    deleteSelection();
                handled = true;
            }
            if (code == K::F1Key) {
                if (!handled) {
                    if (nb == 1 && patcherView)
                        object_method(patcherView, gensym("help"));
                    else if (t_object *kro = _common_symbols->s_kro->s_thing)
                        object_method_typed(kro, gensym("docintro"), 0, nullptr, nullptr);
                    handled = true;
                }
            } else if (!handled && nb == 1 && code != K::escapeKey && nc == 0 && !mods.isAltDown() &&
                       !in_trace_loop() &&
                       (code == K::returnKey ||
                        preferences_getlong(gensym(getPresentation() ? "autoboxedit_presentation" : "autoboxedit_patching")) !=
                            0)) {
                auto *view = dynamic_cast<BoxComponent *>(selectedBoxes.getSelectedItem(0));
                if (view) {
                    selectedBoxes.deselectAll();
                    view->beginEdit(&key);
                    handled = true;
                }
            }
            if (!handled && !is_held(key)) {
                if (const t_atom *record = single_key_command(key.getTextCharacter())) {
                    t_atom *av = const_cast<t_atom *>(record);
                    const kro_int n = atom_getlong(&av[0]);
                    if (n >= 0 && av[2].a_type == A_SYM && patcherView) {
                        const juce::Point<int> at = getMouseXYRelative();
                        const juce::Point<int> w = worldComponent->getLocalPoint(this, at);
                        juce::Point<double> c = worldToCanvas(w.x, w.y);
                        if (object_attr_getlong(patcherView, gensym("gridsnap")))
                            jpatcher_snappointtogrid(reinterpret_cast<t_jpatcher *>(patcher), &c.x, &c.y);
                        // (count, atoms, x, y): the point travels as two doubles.
                        using Insert = void (*)(t_object *, kro_int, t_atom *, double, double);
                        if (method fn = object_method_direct(patcherView, av[2].a_w.w_sym))
                            reinterpret_cast<Insert>(reinterpret_cast<void (*)(void)>(fn))(
                                patcherView, n, n > 0 ? &av[3] : nullptr, c.x, c.y);
                        handled = true;
                    }
                }
            }
        }
        toViewport = !handled;
    }
    if (toViewport && !handled)
        handled = viewport && viewport->keyPressed(key);
    // The key objects see each physical press once.
    if (!in_trace_loop() && !is_held(key)) {
        const kro_int ch = kro_character_from_juce_keypress(key);
        kro_unicodekeydown(ch, code, kro_modifiers_from_juce_modifier_keys(mods), code);
        s_current_keys_down.add(key);
    }
    if (!handled && code == K::escapeKey && patcherView)
        object_method(patcherView, gensym("finddoneclicked"));
    return handled;
}

std::unique_ptr<juce::ComponentTraverser> PatcherComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<PatcherFrameFocusTraverser>(this);
}

bool PatcherComponent::keyStateChanged(bool)
{
    for (int i = s_current_keys_down.size() - 1; i >= 0; i--) {
        const juce::KeyPress key = s_current_keys_down[i];
        if (juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode()) || key.isCurrentlyDown())
            continue;
        const int code = key.getKeyCode();
        kro_unicodekeyup(kro_character_from_juce_keypress(key), code,
                         kro_modifiers_from_juce_modifier_keys(key.getModifiers()), code);
        s_current_keys_down.remove(i);
    }
    return false;
}

bool PatcherComponent::keyPressed(const juce::KeyPress &, BoxComponent *) { return getUnlockedInteraction() || getLocked(); }

//==============================================================================
// Text editing handed to and from box views.

void PatcherComponent::beginEditBox(t_object *box, const char *text)
{
    if (in_trace_loop())
        return;
    BoxComponent *view = box ? boxComponentFromBox(box) : nullptr;
    if (!view)
        return;
    view->beginEdit(nullptr);
    if (text)
        view->insertText(text);
}

// The text editor of the box being edited, or null.
static juce::TextEditor *patcherkeys_edited_text(BoxComponent *box)
{
    TextfieldComponent *field = box ? box->getTextfieldComponent() : nullptr;
    return field ? field->getTextEditor() : nullptr;
}

void PatcherComponent::setEditBoxHighlightedRegion(int start, int end)
{
    juce::TextEditor *ed = patcherkeys_edited_text(currentEditBox);
    if (!ed)
        return;
    const int length = ed->getTotalNumChars();
    if (end < 0 || end > length)
        end = length;  // to the end of the text
    start = std::clamp(start, 0, length);
    ed->setHighlightedRegion({std::min(start, end), std::max(start, end)});
}

void PatcherComponent::setEditBoxCaretPosition(int position)
{
    if (juce::TextEditor *ed = patcherkeys_edited_text(currentEditBox))
        ed->setCaretPosition(position);
}

BoxComponent *PatcherComponent::endEditBox()
{
    if (!currentEditBox)
        return nullptr;
    auto *p = reinterpret_cast<t_jpatcher *>(patcher);
    t_dictionary *moniker = jpatcher_monikerforobject(p, reinterpret_cast<t_jbox *>(currentEditBox->getBox()), nullptr);
    currentEditBox->endEdit();
    BoxComponent *view = nullptr;
    if (moniker) {
        if (t_object *box = jpatcher_objectformoniker(p, reinterpret_cast<t_object *>(moniker)))
            view = boxComponentFromBox(box);
        object_free(moniker);
    }
    return view;
}
