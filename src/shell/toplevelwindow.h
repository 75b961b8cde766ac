// toplevelwindow.h - the toolkit window behind every window object ("jwind").
//
// KroTopLevelWindow is a document window with a native title bar whose
// buttons, floating, full screen and plain border (no title bar), size
// limits, first place, background colour and title follow its window object
// and that object's owner. New windows take the least used of six cascade
// places; a window that moves gives its place back. A style change re-creates
// the native window, telling the owner "recreate_invis" before and
// "recreate_vis" after; the new native window of a shown window, made here or
// by the toolkit itself, stays where the window stood. A window whose
// object's "hasmenu" is 1 shows the program's menu bar above its content, and
// runs Ctrl keys that stand for a menu item's shortcut as that item. On X11
// floating is always-on-top; the proxy icon and the modified marker have no
// equivalent and do nothing.
// Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

#include "kro/kro_types.h"

struct _jwind;
class SysMenuBarModel;

class KroTopLevelWindow : public juce::DocumentWindow, private juce::AsyncUpdater {
public:
    // A hidden window on the desktop for the window object and its owner
    // (either may be null in tests; not owned), its native window made at
    // size (width, height), the default 800 x 600 where none is known yet.
    KroTopLevelWindow(_jwind *wind, t_object *owner, juce::Point<int> size = {800, 600});
    ~KroTopLevelWindow() override;

    //==============================================================================
    _jwind *getJWind() const { return jwind; }
    t_object *getOwner() const { return owner; }

    // Shows the owner's component ("getcomponent") in the window and brings
    // it to the front; a click brings it forward unless "allwindowsactive" is on.
    void makeVisible();
    // Brings the window to the front, where it becomes the active window
    // unless the active window is locked (jwind_setlockactivewindow).
    void bringToFront();
    // Hides the window, takes the content out (not deleted), gives the cascade place back.
    void makeInvisible();

    void setFloating(bool shouldFloat);
    bool isFloating() const { return floating; }
    void setPlainBorder(bool plain);
    bool isPlainBorder() const { return plainBorder; }
    // Stored only; the window object re-creates the native window after.
    void setHasZoomButton(bool b) { hasZoom = b; }
    void setHasCloseButton(bool b) { hasClose = b; }
    void setHasMinimizeButton(bool b) { hasMinimize = b; }
    bool getHasZoomButton() const { return hasZoom; }
    bool getHasCloseButton() const { return hasClose; }
    bool getHasMinimizeButton() const { return hasMinimize; }

    void setMaximize(bool shouldMaximize);
    void setFullScreen(bool shouldBeFullScreen);
    bool isFullScreenRequested() const { return fullScreen; }
    void setTopmost(bool topmost);

    // While disabled a re-creation only marks itself pending; enabling again
    // performs one when pending.
    void setRecreateDisabled(bool disabled);
    bool getRecreateDisabled() const { return recreateDisabled; }
    // Re-creates the native window (see the class comment).
    void recreateNativeWindow();
    // Native windows made since construction (tests).
    int getRecreationCount() const { return recreations; }

    void updateTitle();
    void updateDirty();
    void setProxyIcon() {}
    // Moves the window so that its title bar lies on a display.
    void moveIfOffDisplay();
    bool hasMenu() const { return menuBarModel != nullptr || nativeMenuBar; }
    // The toolkit's bar model of this window, or null (none, or the system's bar).
    SysMenuBarModel *getMenuBarModel() const { return menuBarModel.get(); }
    // Shows the menu bar when the window object's "hasmenu" is 1, else none.
    // The bar counts as part of the window's frame: showing or hiding it
    // leaves the content where it was on screen (unless told not to, while
    // the window is being made).
    void updateMenuBar(bool keepContentInPlace = true);
    // The area of the content on screen (the window less its menu bar), and
    // the window placed so that its content covers that area.
    juce::Rectangle<int> getContentRect() const;
    void setContentRect(juce::Rectangle<int> area);
    // The window's bounds where the program put it. A hidden window keeps
    // the place it was hidden at (or was given since), whatever the window
    // system did with the hidden native window; it is shown there again.
    juce::Rectangle<int> getPlacedBounds() const;
    void setPlacedBounds(juce::Rectangle<int> bounds);
    // The height of the menu bar shown above the content, 0 without one.
    int menuBarHeight() const;
    static void updateActiveStatus(bool foreground) { s_isApplicationActive = foreground; }
    // Gives the cascade place back, when the window holds one.
    void clearCanon();
    int getCascadeSlot() const { return cascadeSlot; }
    // Tests: every cascade place free.
    static void resetCascade();

    juce::Colour getOwnerBackgroundColor() const;
    void updateBackgroundColor();
    bool canHaveTransparentBackground() const { return plainBorder || fullScreen; }

    //==============================================================================
    void paint(juce::Graphics &g) override;
    void resized() override;
    void moved() override;
    void activeWindowStatusChanged() override;
    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override;
    // Ctrl with a menu item's shortcut runs that item for this window.
    bool keyPressed(const juce::KeyPress &key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void modifierKeysChanged(const juce::ModifierKeys &modifiers) override;
    void focusGained(FocusChangeType) override {}
    void focusLost(FocusChangeType) override {}

    // The shell's platform half shows and takes off the bar.
    friend bool shellplatform_attachmenubar(KroTopLevelWindow &window, t_object *wind);
    friend void shellplatform_detachmenubar(KroTopLevelWindow &window);

private:
    void handleAsyncUpdate() override;
    void takeCascadePlace();
    void applyTitleBar();
    void showAt(juce::Rectangle<int> bounds);
    void keepPlace(juce::ComponentPeer &peer, juce::Rectangle<int> bounds);
    void forgetPlace();
    juce::ComponentPeer *createNewPeer(int styleFlags, void *nativeWindowToAttachTo) override;
    void moveTo(juce::Rectangle<int> bounds);
    void leaveDesktop();
    void correctFramePlace();

    _jwind *jwind;                    // the window object; not owned
    t_object *owner;                  // its owner; not owned, may be null
    int cascadeSlot = 127;            // 0..5 while holding a cascade place, else 127
    juce::Point<int> cascadePosition; // where the place put the window
    std::optional<juce::Rectangle<int>> hiddenPlace;  // while hidden after being shown: where it stood
    std::optional<juce::Rectangle<int>> shownPlace;   // just shown there, until the frame is known
    void *keptNative = nullptr;       // the native window kept in place (platform/wmplace.h), until it goes
    bool dirtyShown = false;          // the modified state last shown
    bool floating = false;            // always on top
    bool plainBorder = false;         // no title bar
    bool fullScreen = false;          // full screen asked for
    bool hasZoom = true, hasClose = true, hasMinimize = true;
    bool recreateDisabled = false;    // re-creations wait
    bool recreatePending = false;     // one waited
    int recreations = 0;              // native windows re-made
    std::unique_ptr<SysMenuBarModel> menuBarModel;  // the toolkit's bar shown; null when none
    bool nativeMenuBar = false;                     // the platform's own bar is shown instead

    static bool s_isApplicationActive;  // the program was in front at the last activation change

    // Hears every press of a mouse button in the window: what moves the
    // focus after it is the user's (toplevelwindow.cpp).
    struct UserPress final : juce::MouseListener {
        void mouseDown(const juce::MouseEvent &) override;
    };
    UserPress userPress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KroTopLevelWindow)
};
