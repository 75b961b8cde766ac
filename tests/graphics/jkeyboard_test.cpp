// jkeyboard_test.cpp - modifier keys and key presses as the system's bits and
// characters, and the cursor types; no display needed.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/jgraphics.h"
#include "graphics/jgraphics_internal.h"

namespace {

using M = juce::ModifierKeys;

// Shift and the left button give 2 | 16 = 18, while the toolkit's Ctrl sets two bits at once, 1 |
// 4 = 5. The right button also yields two bits, so callers have to test for a bit, not compare the
// whole value.
TEST(JKeyboard, ToolkitModifiersBecomeTheSystemsBits)
{
    const struct {
        int flags;
        kro_int bits;
    } cases[] = {
        {M::shiftModifier | M::leftButtonModifier, 18},
        {M::ctrlModifier, 5},  // Ctrl is command and control
        {M::altModifier, 8},
        {M::rightButtonModifier, 32 | 128},
        {M::middleButtonModifier, 64},
        {0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kro_modifiers_from_juce_modifier_keys(M(c.flags)), c.bits) << c.flags;
}

TEST(JKeyboard, TheSystemsBitsBecomeToolkitModifiersAndCapsLockIsDropped)
{
    // The mapping is not a plain inverse: 128 alone comes back as the right button together with
    // Ctrl.
    EXPECT_EQ(juce_modifiers_from_kro_modifiers(128).getRawFlags(), M::rightButtonModifier | M::ctrlModifier);
    EXPECT_EQ(juce_modifiers_from_kro_modifiers(2 | 16).getRawFlags(), M::shiftModifier | M::leftButtonModifier);
    // Caps lock, 256, has no toolkit flag here, so the result is empty rather than a stray raw
    // bit.
    EXPECT_EQ(juce_modifiers_from_kro_modifiers(256).getRawFlags(), 0);
    EXPECT_EQ(juce_modifiers_from_kro_modifiers(8).getRawFlags(), M::altModifier);
}

TEST(JKeyboard, KeyPressesBecomeTheSystemsCharacters)
{
    const struct {
        juce::KeyPress key;
        kro_int character;
    } cases[] = {
        {juce::KeyPress(juce::KeyPress::F5Key), 16},
        {juce::KeyPress('a', M(), 'a'), 97},
        {juce::KeyPress(juce::KeyPress::pageUpKey), 11},
        {juce::KeyPress(juce::KeyPress::pageDownKey), 12},
        {juce::KeyPress(juce::KeyPress::leftKey), 28},
        {juce::KeyPress(juce::KeyPress::downKey), 31},
        {juce::KeyPress(juce::KeyPress::homeKey), 1},
        {juce::KeyPress(juce::KeyPress::endKey), 4},
        {juce::KeyPress(juce::KeyPress::deleteKey), 127},
        {juce::KeyPress('s', M(M::ctrlModifier), 0), 's'},  // no text with Ctrl: its code
    };
    // A key with a text character reports that character. Ctrl+S carries text 0, so the conversion
    // falls back to the key code, 's'.
    for (const auto &c : cases)
        EXPECT_EQ(kro_character_from_juce_keypress(c.key), c.character) << c.key.getTextDescription();
}

TEST(JKeyboard, NamedKeysHaveNoTextCharacter)
{
    // These codes stand for keys, not text, and must give 0 so that nothing is typed for them; an
    // ordinary 97 passes through.
    for (kro_int named : {1, 4, 11, 12, 16, 28, 29, 30, 31, 127})
        EXPECT_EQ(juce_textcharacter_from_kro_character(named), 0) << named;
    EXPECT_EQ(juce_textcharacter_from_kro_character(97), 97);
}

TEST(JKeyboard, CursorTypesOutsideTheTableAreTheArrow)
{
    // Both ends are probed, 42 past the table and -1 before it. Index 0 is a real entry, no
    // cursor, and must not be taken for a missing one.
    EXPECT_EQ(jmouse_cursortype(42), juce::MouseCursor::NormalCursor);
    EXPECT_EQ(jmouse_cursortype(-1), juce::MouseCursor::NormalCursor);
    EXPECT_EQ(jmouse_cursortype(0), juce::MouseCursor::NoCursor);
    EXPECT_EQ(jmouse_cursortype(3), juce::MouseCursor::IBeamCursor);
    EXPECT_EQ(jmouse_cursortype(18), juce::MouseCursor::BottomRightCornerResizeCursor);
}

TEST(JKeyboard, WithoutADisplayTheRealtimeModifiersAreTheLatestEvents)
{
    // Only the agreement of the two calls is checked, not a particular modifier value.
    EXPECT_EQ(jkeyboard_getcurrentmodifiers_realtime(), jkeyboard_getcurrentmodifiers());
}

}  // namespace
