// webcomponent.cpp - the web component of a "jweb" box in one patcher view:
// it makes the bridge instance once the view has a window, installs the
// box's callbacks, shows the web view only while asked, and keeps it over
// the box. Main thread only.
#include "reference/webcomponent.h"

#include <algorithm>
#include <cmath>

#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/jpatcher_accessors.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"

// Connects a box to a bridge instance and keeps both in step with the patcher view. Construction
// tries makeView at once, and visibility changes of the watched component retry it until the view
// reports a native window. After that, loads, reloads, searches and copying are passed to the
// instance, while geometry runs from the box's rectangle through setBounds to resized, which
// stretches the children.
#define SYM(name) (_common_symbols->s_##name)

// The movement watcher needs a component, so with a null viewComponent this one watches itself;
// host then stays null.
WebComponent::WebComponent(t_jweb *b, t_object *v, juce::Component *viewComponent)
    : juce::ComponentMovementWatcher(viewComponent ? viewComponent : this), box(b), view(v), host(viewComponent)
{
    setVisible(false);
    makeView();
}

WebComponent::~WebComponent()
{
    // box is null once forgetBox has run, so a freed box's list is not touched.
    if (box && box->components)
        linklist_chuckobject(box->components, this);  // deleted by its holder before the view went
    FreeKroWebInstance(web);
    web = nullptr;
}

bool WebComponent::canShowPages() { return webbridge_canshow(); }

void WebComponent::makeView()
{
    if (!box)
        return;
    nativeWindow = view ? object_method(view, SYM(nativewindow)) : nullptr;
    if (!nativeWindow || !canShowPages())
        return;
    // nativeWindow is already set here, so a visibility callback caused by this call cannot enter
    // makeView again.
    setShown(!box->j_box.hidden && view && patcherview_get_locked(view));
    web = NewKroWebInstance(this, box);
    if (!web) {
        error("error loading instance of cocoa bundle");
        return;
    }
    SetTitleCallback(web, jweb_titlecallback);
    SetResourceCallback(web, jweb_resourcecallback);
    SetHistoryCallback(web, jweb_historycallback);
    SetErrorCallback(web, jweb_errorcallback);
    SetKroUrlCallback(web, jweb_krourlcallback);
    boxScreenRectChanged();
}

void WebComponent::componentVisibilityChanged()
{
    // Once a window has been found makeView is not repeated, which keeps an existing instance from
    // being replaced.
    if (!nativeWindow)
        makeView();
}

void WebComponent::navigate(t_symbol *)
{
    if (!box->url)
        return;
    applyScrollbars();
    webbridge_load(web, box->url->s_name, box->origin);
    boxScreenRectChanged();
}

void WebComponent::applyScrollbars() { SetScrollbars(web, box->scrollbars); }
void WebComponent::reload() { Reload(web); }
void WebComponent::reload(const t_workorigin *origin) { webbridge_reload(web, origin); }
void WebComponent::copySelected() { CopySelected(web); }

void WebComponent::makeVisible() { setShown(true); }
void WebComponent::makeInvisible() { setShown(false); }

void WebComponent::setShown(bool s)
{
    shown = s;
    setVisible(s);
}

void WebComponent::search(const char *text, bool forward)
{
    if (!text)
        return;
    // Direction plays no part: "cat" forward is fresh, "cat" backward next is not, "dog" is again.
    bool fresh = !searched || searchText != text;
    if (web)
        forward ? SearchForward(web, text, fresh) : SearchBackward(web, text, fresh);
    if (fresh) {
        searchText = text;
        searched = true;
    }
}

void WebComponent::searchNext(const char *text) { search(text, true); }
void WebComponent::searchPrev(const char *text) { search(text, false); }

void WebComponent::boxScreenRectChanged()
{
    t_rect r{};
    if (!box || jbox_get_rect_for_view(reinterpret_cast<t_object *>(box), view, &r) != 0)
        return;
    // Held by the box's own component (not the view's), it covers that one.
    const bool inBox = getParentComponent() && getParentComponent() != host;
    // Adding 0.5 before floor rounds halves upward, also below zero: 10.5 gives 11, -2.5 gives -2.
    setBounds(inBox ? 0 : int(std::floor(r.x + 0.5)), inBox ? 0 : int(std::floor(r.y + 0.5)),
              int(std::floor(r.width + 0.5)), int(std::floor(r.height + 0.5)));
}

void WebComponent::fitToCanvas(const t_rect &b, const t_rect &canvas)
{
    // Only the size of b is used; the position comes from the current bounds, so the component
    // must be placed first. With top 40, box height 300 and canvas height 200, the height becomes
    // 160.
    juce::Rectangle<int> frame = getBounds();
    double height = frame.getY() + b.height >= canvas.height ? canvas.height - frame.getY() : b.height;
    double width = frame.getX() + b.width >= canvas.width ? canvas.width - frame.getX() : b.width;
    // A frame starting beyond the canvas edge gives a negative size, which becomes 0.
    setSize(std::max(0, int(std::floor(width + 0.5))), std::max(0, int(std::floor(height + 0.5))));
}

void WebComponent::resized()
{
    // The default engine's plug is such a child: showPlug sizes it once, and later size changes
    // reach it here.
    for (juce::Component *child : getChildren())
        child->setBounds(getLocalBounds());
}

void WebComponent::componentMovedOrResized(bool, bool wasResized)
{
    if (wasResized)
        jweb_resizehack(box, view);
}
