// desktopswitches.cpp - the process-wide text and window switches.
//
// Invariant: each switch is one atomic value, read and written whole.
#include "graphics/desktopswitches.h"

#include <atomic>
#include <cmath>

namespace {

std::atomic<bool> s_native{false};          // native text rendering
std::atomic<bool> s_transparent{true};      // ... also into images with alpha
std::atomic<float> s_maxsubpixel{16.0f};    // largest smoothed character height, points
std::atomic<bool> s_activelocked{false};    // bringing a window forward keeps the active one

}  // namespace

bool DesktopSwitches::getNativeTextRendering() { return s_native.load(); }
void DesktopSwitches::setNativeTextRendering(bool on) { s_native.store(on); }

bool DesktopSwitches::getEnableNativeTextRenderingToTransparentImages() { return s_transparent.load(); }
void DesktopSwitches::setEnableNativeTextRenderingToTransparentImages(bool on) { s_transparent.store(on); }

float DesktopSwitches::getMaximumCharacterHeightForSubpixelAntialiasing() { return s_maxsubpixel.load(); }
void DesktopSwitches::setMaximumCharacterHeightForSubpixelAntialiasing(float height) { s_maxsubpixel.store(height); }

bool DesktopSwitches::getActiveWindowLocked() { return s_activelocked.load(); }
void DesktopSwitches::setActiveWindowLocked(bool locked) { s_activelocked.store(locked); }

bool DesktopSwitches::isWithinSubpixelHeight(float characterHeight)
{
    return std::round(double(characterHeight) * 1000.0) / 1000.0 <= double(s_maxsubpixel.load());
}

int DesktopSwitches::getAntialiasingTypeForFont(const juce::Font &font)
{
    return isWithinSubpixelHeight(font.getHeightInPoints()) ? 2 : 1;
}
