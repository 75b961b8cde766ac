// desktopswitches.h - the process-wide switches of text rendering and the
// active-window lock.
//
// The toolkit's desktop has no place for them, so they live here, in an
// object of our own that only has static members: whether text is laid out as
// whole lines by the text backend (native text rendering), whether that also
// holds for images with an alpha channel, the largest character height drawn
// with font smoothing, and whether bringing a window to the front may make it
// the active window.
//
// Threads: any; every switch is an atomic value.
#pragma once

#include <juce_graphics/juce_graphics.h>

class DesktopSwitches {
public:
    // Native text rendering: off at start. Glyph arrangements choose their
    // mode from it when they are made.
    static bool getNativeTextRendering();
    static void setNativeTextRendering(bool on);

    // Native text rendering into images that have an alpha channel: on at start.
    static bool getEnableNativeTextRenderingToTransparentImages();
    static void setEnableNativeTextRenderingToTransparentImages(bool on);

    // The largest character height (points) drawn with font smoothing: 16 at start.
    static float getMaximumCharacterHeightForSubpixelAntialiasing();
    static void setMaximumCharacterHeightForSubpixelAntialiasing(float height);

    // While locked, bringing a window to the front or focusing it does not
    // make it the active window: off at start.
    static bool getActiveWindowLocked();
    static void setActiveWindowLocked(bool locked);

    // 2 (subpixel) when the font's character height is at most the maximum
    // above, else 1 (plain).
    static int getAntialiasingTypeForFont(const juce::Font &font);

    // Whether a character height is within the maximum above. Character
    // heights come back from the toolkit through single-precision arithmetic,
    // so they are compared at a thousandth of a point.
    static bool isWithinSubpixelHeight(float characterHeight);

private:
    DesktopSwitches() = delete;
};
