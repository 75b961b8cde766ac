// toplevelwindow.cpp - the toolkit window of a window object: its style,
// cascade places, re-creation of the native window, activation, the key map
// fed from its key events, and the move back onto a display.
//
// Invariant: s_wind_canons[i] counts the windows holding cascade place i; a
// window holds at most one, from construction until it moves away from it
// or is hidden. Main thread only.
#include "shell/toplevelwindow.h"

#include "platform/appeventdispatch.h"
#include "platform/displaywatch.h"

#include <algorithm>
#include <cmath>

#include "graphics/desktopswitches.h"
#include "graphics/jmonitor.h"
#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/jgraphics.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/uishims.h"
#include "shell/keymap.h"
#include "platform/fsnames.h"
#include "platform/guiprims.h"
#include "platform/keyrepeat.h"
#include "platform/keytext.h"
#include "platform/queuedevents.h"
#include "platform/sidewheel.h"
#include "platform/windowcolormaps.h"
#include "platform/wmatoms.h"
#include "platform/wmplace.h"
#include "shell/jmenu.h"
#include "shell/jwind_internal.h"
#include "shell/shellplatform.h"
#include "shell/sysmenubar.h"
#include "shell/uishims_internal.h"
#include "graphics/jgraphics_internal.h"

static int s_wind_canons[6] = {};  // windows holding each cascade place
bool KroTopLevelWindow::s_isApplicationActive = false;

namespace {

// Keeps the toolkit's idea of the keyboard focus with the server's. The
// toolkit judges each focus event by where the focus is when it reads it, not
// by what the event says: events read late, after the focus went on and came
// back (a window manager's switch, windows made active in quick turn), can
// leave it sure that the program is in the background, or its focused part in
// another window, while the server gives the keys to one of its windows. The
// keys then go to the other window's part, menu keys do nothing and no window
// draws active, until a click. The watcher compares the two now and then and
// hands the focus to the window that has the keys. It also takes the modifier
// keys from the keyboard whenever the focus moves to another part or window:
// a key let go while another program had the keyboard (the Alt of the
// manager's Alt+Tab) reaches none of this program's windows, and a dialog
// opened next would read Escape as Alt+Escape. Linux only: elsewhere the
// toolkit asks the system. Main thread; freed with the toolkit.
class FocusWatcher final : public juce::Timer, public juce::FocusChangeListener, private juce::DeletedAtShutdown {
public:
    static void start()
    {
#if JUCE_LINUX
        static FocusWatcher *watcher = new FocusWatcher;
        (void)watcher;
#endif
    }

private:
    FocusWatcher()
    {
        juce::Desktop::getInstance().addFocusChangeListener(this);
        startTimer(250);
    }
    ~FocusWatcher() override
    {
        stopTimer();
        juce::Desktop::getInstance().removeFocusChangeListener(this);
    }

    void globalFocusChanged(juce::Component *) override { keymap_resync_modifiers(); }

    void timerCallback() override
    {
        auto *focused = juce::Component::getCurrentlyFocusedComponent();
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); i++) {
            juce::ComponentPeer *peer = juce::ComponentPeer::getPeer(i);
            juce::Component &window = peer->getComponent();
            if (!peer->isFocused())
                continue;
            const bool inside = focused && (focused == &window || window.isParentOf(focused));
            if ((juce::Process::isForegroundProcess() && (inside || !focused)) ||
                window.isCurrentlyBlockedByAnotherModalComponent())
                return;
            // The part focused last in the window takes the keys, and the
            // window's focus event told again sets the program in front.
            peer->handleFocusGain();
            guiprim_refocus(peer->getNativeHandle());
            keymap_resync_modifiers();
            return;
        }
    }
};

}  // namespace

static t_object *toplevelwindow_kro_object() { return _common_symbols->s_kro->s_thing; }

//==============================================================================
// The window system tells of a change of the active window later than the
// show, front, hide or close that caused it, outside any work. The change is
// the work of whoever moved the focus (kernel/workorigin.h): a document whose
// work shows a window does not get work of no origin from the activation
// that follows ("active" objects hear of it). The work of no origin that
// moves the focus leaves the origin as it was; a user's event, or a press of
// a mouse button in one of the windows, makes it nobody's.
static const t_workorigin *s_focus_origin = nullptr;  // of the work that moved the focus last

static void focus_moved()
{
    const t_workorigin *origin = workorigin_current();
    if (origin || workorigin_inuserevent())
        s_focus_origin = origin;
}

void KroTopLevelWindow::UserPress::mouseDown(const juce::MouseEvent &) { s_focus_origin = nullptr; }

//==============================================================================
// The toolkit paces each window's repaints with a timer at its display's
// refresh rate, and at 100 Hz for a display that reports none (a virtual
// X server): such a display is taken as refreshing at 60 Hz, as common
// screens do, so that an idle window wakes the program less often. Before
// each window's native peer is made, which starts that timer.
static void pace_displays_without_rate()
{
    auto &displays = const_cast<juce::Displays &>(juce::Desktop::getInstance().getDisplays());
    for (juce::Displays::Display &d : displays.displays)
        if (d.verticalFrequencyHz.value_or(0.0) < 1.0)
            d.verticalFrequencyHz = 60.0;
}

// The displays changed (a monitor unplugged, plugged in or moved): a window
// now on none of them comes back onto the nearest, as a document saved there
// does. The toolkit's list is fresh by now.
static void displays_changed()
{
    juce::RectangleList<int> areas;
    for (const jmonitor_display &d : jmonitor_displays())
        areas.add(d.area);
    auto &desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto *window = dynamic_cast<KroTopLevelWindow *>(desktop.getComponent(i)))
            if (window->isVisible() && !areas.intersectsRectangle(window->getBounds()))
                window->moveIfOffDisplay();
}

KroTopLevelWindow::KroTopLevelWindow(_jwind *wind, t_object *own, juce::Point<int> size)
    : juce::DocumentWindow("", juce::Colours::white, juce::DocumentWindow::allButtons, false), jwind(wind),
      owner(own)
{
    setWantsKeyboardFocus(false);
    setUsingNativeTitleBar(true);
    setDropShadowEnabled(false);
    setResizable(true, false);
    setResizeLimits(2, 2, 32768, 32768);
    setBounds(0, 0, size.x, size.y);
    wmatoms_intern();  // its first properties name real atoms
    windowcolormaps_install();  // its colormap is shared, not left in the server
    pace_displays_without_rate();
    addToDesktop(getDesktopWindowStyleFlags());
    keyrepeat_detectable();  // a held key: [key] and [keyup] once each
    keytext_install();       // key texts in UTF-8 in every locale
    sidewheel_install();     // buttons 6 and 7 scroll sideways
    queuedevents_install();  // events a request read are handled at once
    wmplace_install();       // no move to where the window is: a menu stays open
    displaywatch_install(displays_changed);  // monitors plugged in and unplugged
    keymap_followmouse(*this);
    FocusWatcher::start();
    addMouseListener(&userPress, true);
    updateMenuBar(false);
    takeCascadePlace();
    updateTitle();
    updateDirty();
    updateBackgroundColor();
}

KroTopLevelWindow::~KroTopLevelWindow()
{
    cancelPendingUpdate();
    removeMouseListener(&userPress);
    makeInvisible();
    clearContentComponent();
    shellplatform_detachmenubar(*this);
    leaveDesktop();
}

void KroTopLevelWindow::resetCascade()
{
    for (int &n : s_wind_canons)
        n = 0;
}

void KroTopLevelWindow::takeCascadePlace()
{
    int slot = 0;
    for (int i = 1; i < 6; i++)
        if (s_wind_canons[i] < s_wind_canons[slot])
            slot = i;
    auto displays = jmonitor_displays();
    juce::Point<int> origin = displays.empty() ? juce::Point<int>() : displays.front().workarea.getTopLeft();
    juce::BorderSize<int> frame;
    if (auto *peer = getPeer())
        if (auto size = peer->getFrameSizeIfPresent())
            frame = *size;
    const int offset = 25 + 25 * slot;
    cascadePosition = {origin.x + frame.getLeft() + offset, origin.y + frame.getTop() + offset};
    s_wind_canons[slot]++;
    cascadeSlot = slot;
    setTopLeftPosition(cascadePosition);
}

void KroTopLevelWindow::clearCanon()
{
    if (cascadeSlot >= 0 && cascadeSlot < 6) {
        s_wind_canons[cascadeSlot]--;
        cascadeSlot = 127;
    }
}

//==============================================================================
void KroTopLevelWindow::makeVisible()
{
    if (!owner)
        return;
    const auto bounds = getPlacedBounds();
    juce::Component *content = nullptr;
    object_method(owner, gensym("getcomponent"), &content);
    if (content)
        setContentNonOwned(content, false);
    showAt(bounds);
    bringToFront();
    setBroughtToFrontOnMouseClick(preferences_getlong(gensym("allwindowsactive")) == 0);
}

// The window shown with its content at bounds, to the pixel, framed or not:
// the window manager is asked to build its frame around the content, and to
// keep the content where the toolkit moves it from then on. A window already
// shown is only moved.
void KroTopLevelWindow::showAt(juce::Rectangle<int> bounds)
{
    hiddenPlace.reset();
    moveTo(bounds);
    if (!isVisible())
        if (auto *peer = getPeer())
            keepPlace(*peer, bounds);
    setVisible(true);
}

// The hidden native window of peer asked to show with its content at bounds
// and to keep it there; the window watches for the toolkit misreading the
// frame's corner as its place once shown.
void KroTopLevelWindow::keepPlace(juce::ComponentPeer &peer, juce::Rectangle<int> bounds)
{
    shownPlace = bounds;
    // The display's pixels of the toolkit's screen places, which are the
    // window's own scaled by the program's scale (GDK_SCALE, Xft.dpi).
    const auto physical = juce::Desktop::getInstance()
                              .getDisplays()
                              .logicalToPhysical(bounds.toFloat() * getDesktopScaleFactor())
                              .toNearestInt();
    if (wmplace_keepcontent(peer.getNativeHandle(), physical.getX(), physical.getY(), physical.getWidth(),
                            physical.getHeight()))
        keptNative = peer.getNativeHandle();
}

// The native window kept in place goes: its handle names no window kept.
void KroTopLevelWindow::forgetPlace()
{
    if (keptNative)
        wmplace_forget(keptNative);
    keptNative = nullptr;
}

// The toolkit makes a new native window whenever the window's style changes,
// and rebuilds it by itself for some of them (the grow box's going or coming
// back) without passing through recreateNativeWindow: the old native window
// has gone with its peer by now, and a window shown is mapped again at once,
// so the new one is kept in place as showAt keeps one, where the window
// stands.
juce::ComponentPeer *KroTopLevelWindow::createNewPeer(int styleFlags, void *nativeWindowToAttachTo)
{
    forgetPlace();
    juce::ComponentPeer *peer = juce::DocumentWindow::createNewPeer(styleFlags, nativeWindowToAttachTo);
    if (peer && isVisible())
        keepPlace(*peer, getBounds());
    return peer;
}

void KroTopLevelWindow::moveTo(juce::Rectangle<int> bounds) { setBounds(bounds); }

// The native window goes: its handle names no window kept in place.
void KroTopLevelWindow::leaveDesktop()
{
    forgetPlace();
    removeFromDesktop();
}

juce::Rectangle<int> KroTopLevelWindow::getPlacedBounds() const { return hiddenPlace ? *hiddenPlace : getBounds(); }

void KroTopLevelWindow::setPlacedBounds(juce::Rectangle<int> bounds)
{
    if (hiddenPlace)
        hiddenPlace = bounds;
    moveTo(bounds);
}

void KroTopLevelWindow::bringToFront()
{
    focus_moved();
    toFront(!DesktopSwitches::getActiveWindowLocked());
}

void KroTopLevelWindow::makeInvisible()
{
    const bool wasVisible = isVisible();
    if (wasVisible) {
        focus_moved();
        hiddenPlace = getBounds();
    }
    setVisible(false);
    jwind_checkactive(jwind);
    clearContentComponent();  // not owned: the owner keeps it
    clearCanon();
    if (wasVisible)
        jwind_windowhidden();
}

void KroTopLevelWindow::setFloating(bool shouldFloat)
{
    if (floating == shouldFloat)
        return;
    floating = shouldFloat;
    recreateNativeWindow();
}

void KroTopLevelWindow::setPlainBorder(bool plain)
{
    if (plainBorder == plain)
        return;
    plainBorder = plain;
    recreateNativeWindow();
}

void KroTopLevelWindow::setMaximize(bool shouldMaximize) { juce::DocumentWindow::setFullScreen(shouldMaximize); }

void KroTopLevelWindow::setFullScreen(bool shouldBeFullScreen)
{
    fullScreen = shouldBeFullScreen;
    if (shouldBeFullScreen && !plainBorder)
        recreateNativeWindow();  // without its title bar
    juce::DocumentWindow::setFullScreen(shouldBeFullScreen);
    if (!shouldBeFullScreen && !plainBorder)
        recreateNativeWindow();  // the title bar back
}

void KroTopLevelWindow::setTopmost(bool topmost) { setAlwaysOnTop(topmost || floating); }

void KroTopLevelWindow::setRecreateDisabled(bool disabled)
{
    recreateDisabled = disabled;
    if (!disabled && recreatePending) {
        recreatePending = false;
        recreateNativeWindow();
    }
}

void KroTopLevelWindow::applyTitleBar()
{
    int buttons = 0;
    if (!plainBorder && !fullScreen) {
        if (hasClose)
            buttons |= closeButton;
        if (hasZoom)
            buttons |= maximiseButton;
        if (hasMinimize)
            buttons |= minimiseButton;
    }
    setTitleBarButtonsRequired(buttons, false);
    setTitleBarHeight((plainBorder || fullScreen) ? 0 : 26);
}

void KroTopLevelWindow::recreateNativeWindow()
{
    if (!isOnDesktop())
        return;
    if (recreateDisabled) {
        recreatePending = true;
        return;
    }
    const auto bounds = getPlacedBounds();
    const bool wasVisible = isVisible();
    if (owner)
        object_method(owner, _common_symbols->s_recreate_invis);
    if (wasVisible)
        focus_moved();  // the window made again is shown again
    setVisible(false);
    leaveDesktop();
    updateBackgroundColor();
    applyTitleBar();
    pace_displays_without_rate();
    addToDesktop(getDesktopWindowStyleFlags());
    setAlwaysOnTop(floating);
    if (wasVisible)
        showAt(bounds);  // the new native window's frame is not known yet
    recreations++;
    if (owner)
        object_method(owner, _common_symbols->s_recreate_vis);
    setPlacedBounds(bounds.withSizeKeepingCentre(bounds.getWidth() + 1, bounds.getHeight() + 1).translated(1, 1));
    setPlacedBounds(bounds);
}

int KroTopLevelWindow::getDesktopWindowStyleFlags() const
{
    int flags = juce::DocumentWindow::getDesktopWindowStyleFlags();
    if (plainBorder || fullScreen)
        flags &= ~(juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton |
                   juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton);
    return flags;
}

//==============================================================================
void KroTopLevelWindow::updateTitle()
{
    // A title made from a file name that is not UTF-8 is shown readably.
    t_symbol *title = owner ? object_attr_getsym(owner, _common_symbols->s_title) : nullptr;
    setName(juce::String::fromUTF8(fsnames_readable(title ? title->s_name : "").c_str()));
}

void KroTopLevelWindow::updateDirty()
{
    const bool dirty = owner && object_attr_getlong(owner, _common_symbols->s_dirty) != 0;
    dirtyShown = dirty;  // X11 windows have no modified marker
}

juce::Colour KroTopLevelWindow::getOwnerBackgroundColor() const
{
    juce::Colour colour = juce::Colours::white;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (owner && object_attr_getvalueof(owner, _common_symbols->s_bgcolor, &ac, &av) == 0 && ac >= 4 && av)
        colour = juce_color_from_doubles(atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                                         atom_getfloat(av + 3));
    sysmem_freeptr(av);
    return colour;
}

void KroTopLevelWindow::updateBackgroundColor()
{
    juce::Colour colour = getOwnerBackgroundColor();
    if (!canHaveTransparentBackground())
        colour = colour.withAlpha(1.0f);
    setBackgroundColour(colour);
}

void KroTopLevelWindow::paint(juce::Graphics &g)
{
    juce::Colour colour = getOwnerBackgroundColor();
    if (canHaveTransparentBackground()) {
        if (!juce::approximatelyEqual(colour.getFloatAlpha(), getBackgroundColour().getFloatAlpha()))
            triggerAsyncUpdate();
    } else {
        colour = colour.withAlpha(1.0f);
    }
    g.fillAll(colour);
}

void KroTopLevelWindow::handleAsyncUpdate() { updateBackgroundColor(); }

void KroTopLevelWindow::resized()
{
    juce::DocumentWindow::resized();
#ifndef _WIN32  // the Windows bar is the system's, which wraps its titles itself
    if (auto *bar = dynamic_cast<juce::MenuBarComponent *>(getMenuBarComponent()))
        if (menuBarModel)
            menuBarModel->fitTo(*bar);
#endif
    const int top = menuBarHeight();
    if (owner)
        if (auto *content = getContentComponent())
            content->setBounds(0, top, getWidth(), getHeight() - top);
}

//==============================================================================
int KroTopLevelWindow::menuBarHeight() const
{
    const auto *bar = getMenuBarComponent();
    return bar && bar->isVisible() ? bar->getBottom() : 0;
}

juce::Rectangle<int> KroTopLevelWindow::getContentRect() const
{
    return getPlacedBounds().withTrimmedTop(menuBarHeight());
}

void KroTopLevelWindow::setContentRect(juce::Rectangle<int> area)
{
    const int bar = menuBarHeight();
    setPlacedBounds({area.getX(), area.getY() - bar, area.getWidth(), area.getHeight() + bar});
}

void KroTopLevelWindow::updateMenuBar(bool keepContentInPlace)
{
    const bool wanted = jwind && jwind->hasmenu;
    if (wanted == hasMenu())
        return;
    const auto content = getContentRect();
    if (wanted)
        shellplatform_attachmenubar(*this, &jwind->ob);
    else
        shellplatform_detachmenubar(*this);
    if (keepContentInPlace)
        setContentRect(content);
    resized();
}

bool KroTopLevelWindow::keyPressed(const juce::KeyPress &key)
{
    // A key may carry the Alt of the window manager's switch that made the
    // window active, let go while the manager held the keyboard: an Alt the
    // keyboard says is up is not the key's (no menu key has Alt).
    const auto mods = keymap_without_released_alt(key.getModifiers());
    if (!jwind || !hasMenu() || !mods.isCtrlDown())
        return juce::DocumentWindow::keyPressed(key);
    const int code = key.getKeyCode();
    // The shortcut "del" is kept as key 9 (shown as Delete); Backspace is its key too.
    const bool del = code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey;
    const kro_int shortcut = del ? 9 : kro_int(code);
    const kro_int modifiers = (mods.isShiftDown() ? 1 : 0) | (mods.isAltDown() ? 2 : 0);
#ifndef _WIN32
    // As before a menu opens, the bar's items are enabled for this window
    // first: a shortcut finds only an enabled item.
    for (t_sysmenu *menu : sysmenu_barmenus())
        sysmenu_update(menu);
#endif
    const kro_int id = jmenu_shortcut_find(shortcut, modifiers);
    if (id == 0)
        return juce::DocumentWindow::keyPressed(key);
    interface_process(id, &jwind->ob);
    return true;
}

void KroTopLevelWindow::moved()
{
    juce::DocumentWindow::moved();
    correctFramePlace();
    if (cascadeSlot != 127 && getPosition() != cascadePosition)
        clearCanon();
}

// While the window manager frames a window just shown, the toolkit may read
// the frame's corner as the window's place (the content then seems moved up
// and left by the frame's title bar and border), and keep it: such a place
// is put right once the frame is known. Any other move ends the watch.
void KroTopLevelWindow::correctFramePlace()
{
    if (!shownPlace || !isVisible())
        return;
    auto *peer = getPeer();
    const auto frame = peer ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize{};
    if (!frame || (frame->getLeft() == 0 && frame->getTop() == 0))
        return;
    const auto place = *shownPlace;
    if (getPosition() == place.getPosition().translated(-frame->getLeft(), -frame->getTop())) {
        shownPlace.reset();
        moveTo(place);
    } else if (getPosition() != place.getPosition()) {
        shownPlace.reset();
    }
}

void KroTopLevelWindow::activeWindowStatusChanged()
{
    const bool foreground = juce::Process::isForegroundProcess();
    const t_workorigin *current = workorigin_current();
    workorigin_userevent none(false);  // no user's event, even when one runs a nested event loop
    WorkOriginScope whose(current ? current : s_focus_origin);
    juce::DocumentWindow::activeWindowStatusChanged();
    if (isActiveWindow()) {
        keymap_resync_modifiers();  // keys let go while elsewhere, caps lock
    } else {
        keymap_update_from_toolkit();
    }
    if (isActiveWindow()) {
        if (t_object *kro = toplevelwindow_kro_object())
            object_attr_setobj(kro, _common_symbols->s_activewindow, jwind);
        if (owner)
            object_method(owner, gensym("activate"), kro_word(-1));
    } else if (owner) {
        object_method(owner, gensym("activate"), kro_word(0));
    }
    updateActiveStatus(foreground);
    appevent_setforeground(foreground);
}

void KroTopLevelWindow::closeButtonPressed()
{
    // The close may free this window: it runs after the button's own handling,
    // as the user's press of the button it is (the window then made active
    // is the user's doing too).
    juce::Component::SafePointer<KroTopLevelWindow> self(this);
    juce::MessageManager::callAsync([self] {
        workorigin_userevent event;
        if (self)
            jwind_close(self->jwind);
    });
}

bool KroTopLevelWindow::keyStateChanged(bool)
{
    keymap_update_from_toolkit();
    return false;
}

void KroTopLevelWindow::modifierKeysChanged(const juce::ModifierKeys &)
{
    keymap_update_from_toolkit();
}

//==============================================================================
void KroTopLevelWindow::moveIfOffDisplay()
{
    auto *peer = getPeer();
    if (!peer)
        return;
    juce::BorderSize<int> frame;
    if (auto size = peer->getFrameSizeIfPresent())
        frame = *size;
    const int top = frame.getTop() == 0 ? 20 : frame.getTop();
    const auto b = getBounds();
    const juce::Rectangle<int> strip(b.getX() - frame.getLeft(), b.getY() - top,
                                     b.getWidth() + frame.getLeft() + frame.getRight(), top);
    juce::RectangleList<int> all;
    std::vector<juce::Rectangle<int>> areas;
    for (const auto &d : jmonitor_displays()) {
        all.add(d.workarea);
        areas.push_back(d.workarea);
    }
    if (areas.empty() || all.containsRectangle(strip))
        return;
    juce::Rectangle<int> area;
    double best = 1.0e9;
    for (const auto &a : areas) {
        const double distance = std::hypot(double(a.getX() - strip.getX()), double(a.getY() - strip.getY()));
        if (distance < best) {
            best = distance;
            area = a;
        }
    }
    // The strip's right edge is drawn in, and its bottom lifted half a
    // window above the area's bottom; then its left and top edges are held
    // inside the area, so that a window wider or taller than the area keeps
    // its title bar and menu bar on it.
    int dx = 0, dy = 0;
    if (strip.getRight() > area.getRight())
        dx = area.getRight() - strip.getRight();
    if (strip.getBottom() > area.getBottom())
        dy = area.getBottom() - (strip.getBottom() + b.getHeight() / 2);
    dx = std::max(dx, area.getX() - strip.getX());
    dy = std::max(dy, area.getY() - strip.getY());
    setTopLeftPosition(b.getX() + dx, b.getY() + dy);
}
