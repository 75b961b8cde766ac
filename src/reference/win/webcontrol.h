// webcontrol.h - the system's WebBrowser control inside a toolkit component
// (juce::ActiveXControlComponent), with its TWatcher: the control's events
// and user-interface questions go to the watcher, which hands them on to the
// web-view box through its callback table (platform/win/webwatcher.h).
//
// The control is made on the first navigate (or makeView); from then until
// the component goes, the component owns the browser and one watcher. The
// component must sit in a window (have a peer) when the control is made.
// Main thread only (single-threaded OLE apartment).
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#ifndef NOMINMAX
#define NOMINMAX  // the toolkit's headers and ours use std::min and std::max
#endif
#include <windows.h>

#include <exdisp.h>

#include "platform/win/webwatcher.h"

class WinWebControl : public juce::ActiveXControlComponent, private juce::ComponentMovementWatcher {
public:
    // Events of the control go to sink with box (not owned; may be null).
    WinWebControl(void *box, const t_webwatcher_sink *sink);
    ~WinWebControl() override;

    // Makes the control and its watcher, replacing a previous control; false
    // when the component is in no window or the control cannot be made.
    bool makeView();
    bool hasBrowser() const { return browser != nullptr; }
    // Loads url (UTF-8, no fix-up: the control completes partial addresses),
    // making the control first when there is none. False when not loaded.
    bool navigate(const char *url);
    void reload();
    // The box's "scrollbars": kept for the watcher's host information.
    void setScrollbars(bool on);
    // Find in page from the selection, wrapping once; true when found.
    bool search(const char *text, bool forward);
    // The document commands of the control (cut 16, copy 15, paste 26,
    // select all 31) and whether one can run now.
    void execCommand(DWORD command);
    bool queryCommandEnabled(DWORD command) const;
    // The box is going: late events of the control do nothing.
    void forgetBox();

    // For tests: the control's browser and watcher (null before makeView).
    IWebBrowser2 *getBrowser() const { return browser; }
    TWatcher *getWatcher() const { return watcher; }

private:
    void release();
    void place();
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void *box;
    t_webwatcher_sink sink;
    bool scrollbars = true;
    IWebBrowser2 *browser = nullptr;  // owned reference; null until made
    TWatcher *watcher = nullptr;      // owned reference; null until made
    DWORD cookie = 0;                 // the event sink's connection

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WinWebControl)
};
