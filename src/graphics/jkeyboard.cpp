/*
 * jkeyboard.cpp - the modifier keys as the system's bits, and toolkit key
 * presses as the system's key characters.
 *
 * Ctrl stands for the command key: it sets both command (1) and control (4);
 * a right-button click also sets the popup-click bit (128). Caps lock (256)
 * has no toolkit modifier and is dropped on the way back. Main thread.
 */
#include "kro/jgraphics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/display.h"
#include "graphics/jgraphics_internal.h"

namespace {

// One system bit and the toolkit flags it stands for.
struct ModifierRow {
    kro_int bit;  // the system's bit
    int flags;    // toolkit ModifierKeys flags
};

const ModifierRow kModifiers[] = {
    {1, juce::ModifierKeys::commandModifier},
    {2, juce::ModifierKeys::shiftModifier},
    {4, juce::ModifierKeys::ctrlModifier},
    {8, juce::ModifierKeys::altModifier},
    {16, juce::ModifierKeys::leftButtonModifier},
    {32, juce::ModifierKeys::rightButtonModifier},
    {64, juce::ModifierKeys::middleButtonModifier},
    {128, juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier},
};

// A named key and the system's character for it.
struct KeyRow {
    int code;       // toolkit key code
    kro_int character;
};

const KeyRow kKeys[] = {
    {juce::KeyPress::leftKey, 28},     {juce::KeyPress::rightKey, 29},    {juce::KeyPress::upKey, 30},
    {juce::KeyPress::downKey, 31},     {juce::KeyPress::pageUpKey, 11},   {juce::KeyPress::pageDownKey, 12},
    {juce::KeyPress::homeKey, 1},      {juce::KeyPress::endKey, 4},       {juce::KeyPress::deleteKey, 127},
    {juce::KeyPress::F1Key, 16},       {juce::KeyPress::F2Key, 16},       {juce::KeyPress::F3Key, 16},
    {juce::KeyPress::F4Key, 16},       {juce::KeyPress::F5Key, 16},       {juce::KeyPress::F6Key, 16},
    {juce::KeyPress::F7Key, 16},       {juce::KeyPress::F8Key, 16},       {juce::KeyPress::F9Key, 16},
    {juce::KeyPress::F10Key, 16},      {juce::KeyPress::F11Key, 16},      {juce::KeyPress::F12Key, 16},
};

}  // namespace

kro_int kro_modifiers_from_juce_modifier_keys(const juce::ModifierKeys &mods)
{
    kro_int out = 0;
    if (mods.isCommandDown())
        out |= 1 | 4;  // Ctrl is the command key
    if (mods.isShiftDown())
        out |= 2;
    if (mods.isAltDown())
        out |= 8;
    if (mods.isLeftButtonDown())
        out |= 16;
    if (mods.isRightButtonDown())
        out |= 32 | 128;
    if (mods.isMiddleButtonDown())
        out |= 64;
    return out;
}

juce::ModifierKeys juce_modifiers_from_kro_modifiers(kro_int mods)
{
    int flags = 0;
    for (const ModifierRow &row : kModifiers)
        if (mods & row.bit)
            flags |= row.flags;
    return juce::ModifierKeys(flags);
}

kro_int kro_character_from_juce_keypress(const juce::KeyPress &key)
{
    const int code = key.getKeyCode();
    for (const KeyRow &row : kKeys)
        if (row.code == code)
            return row.character;
    if (juce::juce_wchar text = key.getTextCharacter())
        return kro_int(text);
    // A key pressed with Ctrl may carry no text: its own code then.
    return (code > 0 && code < 128) ? kro_int(code) : 0;
}

kro_int juce_textcharacter_from_kro_character(kro_int c)
{
    switch (c) {
    case 1: case 4: case 11: case 12: case 16: case 28: case 29: case 30: case 31: case 127:
        return 0;  // named keys have no text
    default:
        return c;
    }
}

kro_int jkeyboard_getcurrentmodifiers(void)
{
    return kro_modifiers_from_juce_modifier_keys(juce::ModifierKeys::currentModifiers);
}

kro_int jkeyboard_getcurrentmodifiers_realtime(void)
{
    // Asking the keyboard needs the display; without one the latest event's.
    if (!display_available() || !juce::MessageManager::getInstanceWithoutCreating())
        return jkeyboard_getcurrentmodifiers();
    return kro_modifiers_from_juce_modifier_keys(juce::ModifierKeys::getCurrentModifiersRealtime());
}
