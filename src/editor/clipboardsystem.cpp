// clipboardsystem.cpp - the system clipboard on Linux: the toolkit's
// clipboard (text only), when a display is there.
#include "editor/clipboardsystem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/display.h"

bool clipboardsystem_available(void)
{
    return juce::MessageManager::getInstanceWithoutCreating() && display_available();
}

bool clipboardsystem_gettext(std::string &out)
{
    out = juce::SystemClipboard::getTextFromClipboard().toStdString();
    return !out.empty();
}

void clipboardsystem_settext(const std::string &text)
{
    juce::SystemClipboard::copyTextToClipboard(juce::String::fromUTF8(text.c_str()));
    // The ownership request waits in the connection's buffer until the next
    // round trip; asking the owner makes one, so that other programs find
    // the text at once.
    juce::SystemClipboard::getTextFromClipboard();
}

void clipboardsystem_clear(void) { juce::SystemClipboard::copyTextToClipboard(juce::String()); }

// No platform picture reaches the clipboard here.
kro_int clipboard_getimage(void *, void **surface)
{
    if (surface)
        *surface = nullptr;
    return -1;
}
