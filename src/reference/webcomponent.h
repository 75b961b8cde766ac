// webcomponent.h - the web component of one "jweb" box in one patcher view:
// a toolkit component placed over the box that holds the web view of the
// bridge (webbridge.h) and watches the view's own component for moves,
// resizes and visibility.
//
// The box keeps its components in a list it does not own; the view deletes
// the component it contains. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "reference/jweb.h"
#include "reference/webbridge.h"

class WebComponent : public juce::Component, public juce::ComponentMovementWatcher {
public:
    // Watches viewComponent (not owned; may be null) and tries makeView.
    WebComponent(t_jweb *box, t_object *view, juce::Component *viewComponent);
    ~WebComponent() override;

    // Whether this run can show pages at all (a display, or a test's engine).
    static bool canShowPages();

    //==============================================================================
    // Makes the web view and its bridge instance once the view has a window.
    void makeView();
    // Applies "scrollbars" and loads the box's current URL (null: nothing)
    // for the work that asked for it.
    void navigate(t_symbol *unused);
    // Reloads the page shown, which stays the page of the work that asked for it.
    void reload();
    // Reloads the page shown for the work of origin, which now asks for it.
    void reload(const t_workorigin *origin);
    void makeVisible();
    void makeInvisible();
    void setShown(bool shown);
    bool isShown() const { return shown; }
    bool hasWebView() const { return web != nullptr; }
    void searchNext(const char *text);
    void searchPrev(const char *text);
    void copySelected();
    void applyScrollbars();
    // The page's editing commands, through the engine: on Linux it has none
    // (nothing is done and nothing can be), on Windows the browser control's.
    bool canCut() const { return webbridge_canedit(web, WEBEDIT_CUT); }
    bool canCopy() const { return webbridge_canedit(web, WEBEDIT_COPY); }
    bool canPaste() const { return webbridge_canedit(web, WEBEDIT_PASTE); }
    bool canSelectAll() const { return webbridge_canedit(web, WEBEDIT_SELECTALL); }
    void cut() { webbridge_edit(web, WEBEDIT_CUT); }
    void copy() { webbridge_edit(web, WEBEDIT_COPY); }
    void paste() { webbridge_edit(web, WEBEDIT_PASTE); }
    void selectAll() { webbridge_edit(web, WEBEDIT_SELECTALL); }
    // Places this component over the box, in its view's coordinates.
    void boxScreenRectChanged();
    // With autosize off: the web view keeps to the visible canvas.
    void fitToCanvas(const t_rect &box, const t_rect &canvas);
    t_object *getView() const { return view; }
    // The box is being freed: the component no longer refers to it.
    void forgetBox() { box = nullptr; }

    //==============================================================================
    void paint(juce::Graphics &) override {}
    void resized() override;
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    void search(const char *text, bool forward);

    t_jweb *box;                 // the box shown; not owned
    t_object *view;              // the patcher view; not owned
    juce::Component *host;       // the view's component; not owned, may be null
    void *nativeWindow = nullptr;  // the view's window handle, null until known
    std::string searchText;      // text of the last search
    bool searched = false;       // a search text is remembered
    KroWeb *web = nullptr;       // bridge instance, owned; null until made or when it failed
    bool shown = false;          // the web view is shown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WebComponent)
};
