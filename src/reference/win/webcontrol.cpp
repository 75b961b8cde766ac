// webcontrol.cpp - the WebBrowser control in a toolkit component, its
// watcher connected as event sink, client site and user-interface handler.
#include "reference/win/webcontrol.h"

#include <docobj.h>
#include <mshtml.h>
#include <ocidl.h>

#include <string>

#include "platform/win/wide.h"

namespace {

// The command group of the document commands (cut, copy, paste, select all).
const GUID kCommandGroup = {0xDE4BA900, 0x59CA, 0x11CF, {0x95, 0x92, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Drops one owned reference and clears the caller's pointer, so a second call on the same pointer
// does nothing.
template <typename T>
void release_ref(T *&p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Finds the browser's outgoing event connection. The caller owns the returned reference and must
// release it; null means the browser offers no such events. Connecting and disconnecting both come
// through here, so a cookie goes back to the same kind of connection point that issued it.
IConnectionPoint *event_point(IWebBrowser2 *browser)
{
    IConnectionPointContainer *container = nullptr;
    IConnectionPoint *point = nullptr;
    if (SUCCEEDED(browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container)))) {
        if (FAILED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)))
            point = nullptr;
        container->Release();
    }
    return point;
}

}  // namespace

// The callback table is copied, so s must not be null but need not outlive this call. The box is
// only a borrowed pointer.
WinWebControl::WinWebControl(void *b, const t_webwatcher_sink *s)
    : juce::ComponentMovementWatcher(this), box(b), sink(*s)
{
}

WinWebControl::~WinWebControl() { release(); }

// Undoes makeView, and does nothing harmful when no control exists. The event connection is cut
// while the browser reference is still held, since it is needed to find the connection point. The
// watcher's box is cleared before our reference goes, because the control may still hold the
// watcher as its client site and call it late.
void WinWebControl::release()
{
    if (browser && watcher) {
        if (IConnectionPoint *point = event_point(browser)) {
            point->Unadvise(cookie);
            point->Release();
        }
        watcher->setBox(nullptr);
    }
    release_ref(watcher);
    release_ref(browser);
    cookie = 0;
    deleteControl();
}

bool WinWebControl::makeView()
{
    // The previous control goes first, so a failure below leaves the component with no control
    // rather than the old one.
    release();
    if (!getPeer() || !createControl(&CLSID_WebBrowser))
        return false;
    browser = static_cast<IWebBrowser2 *>(queryInterface(&IID_IWebBrowser2));
    if (!browser) {
        deleteControl();
        return false;
    }
    watcher = new TWatcher(box, &sink);
    watcher->AddRef();
    // The setting may have been changed before there was a watcher, so the kept value is handed
    // over here.
    watcher->setScrollbars(scrollbars);
    watcher->setBrowser(browser);
    if (IConnectionPoint *point = event_point(browser)) {
        if (FAILED(point->Advise(static_cast<IDispatch *>(watcher), &cookie)))
            cookie = 0;
        point->Release();
    }
    // The watcher stands in for the toolkit's site, keeping it for what it
    // does not answer itself, so that the control asks the watcher for its UI.
    IOleObject *object = nullptr;
    // The toolkit's site must be fetched and wrapped before SetClientSite replaces it; afterwards
    // GetClientSite would answer the watcher itself.
    if (SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&object)))) {
        IOleClientSite *site = nullptr;
        if (SUCCEEDED(object->GetClientSite(&site)) && site) {
            watcher->wrapSite(site);
            site->Release();
        }
        object->SetClientSite(static_cast<IOleClientSite *>(watcher));
        object->Release();
    }
    place();
    return true;
}

bool WinWebControl::navigate(const char *url)
{
    if (!url)
        return false;
    std::wstring wide = utf8_to_wide(url);
    // An empty result from non-empty input marks a failed conversion, whereas an empty url passes
    // this test and goes on to the control.
    if (wide.empty() && *url)
        return false;  // not UTF-8
    if (!browser && !makeView())
        return false;
    BSTR text = SysAllocStringLen(wide.data(), UINT(wide.size()));
    if (!text)
        return false;
    // An empty VARIANT stands for each optional argument: flags, target frame, post data and
    // headers.
    VARIANT none;
    VariantInit(&none);
    HRESULT r = browser->Navigate(text, &none, &none, &none, &none);
    SysFreeString(text);
    // Success means that the control accepted the request; the page itself loads later and reports
    // through the watcher.
    return SUCCEEDED(r);
}

void WinWebControl::reload()
{
    if (!browser)
        return;
    VARIANT level;
    VariantInit(&level);
    level.vt = VT_I4;
    level.lVal = REFRESH_COMPLETELY;
    browser->Refresh2(&level);
}

void WinWebControl::setScrollbars(bool on)
{
    scrollbars = on;
    if (watcher)
        watcher->setScrollbars(on);
}

void WinWebControl::forgetBox()
{
    // Cleared here as well as in the watcher, so that a later makeView would not give the old box
    // to a new watcher.
    box = nullptr;
    if (watcher)
        watcher->setBox(nullptr);
}

bool WinWebControl::search(const char *text, bool forward)
{
    IDispatch *document = nullptr;
    // The call can succeed and still give no document, hence the separate null test.
    if (!browser || !text || FAILED(browser->get_Document(&document)) || !document)
        return false;
    bool found = webfind_document(document, text, forward);
    document->Release();
    return found;
}

void WinWebControl::execCommand(DWORD command)
{
    IOleCommandTarget *target = nullptr;
    if (!browser || FAILED(browser->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void **>(&target))))
        return;
    target->Exec(&kCommandGroup, command, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
    target->Release();
}

bool WinWebControl::queryCommandEnabled(DWORD command) const
{
    IOleCommandTarget *target = nullptr;
    if (!browser || FAILED(browser->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void **>(&target))))
        return false;
    OLECMD one = {command, 0};
    HRESULT r = target->QueryStatus(&kCommandGroup, 1, &one, nullptr);
    target->Release();
    // The control answers in flag bits: with supported as 1 and enabled as 2, a cmdf of 3 gives
    // true and 1 gives false.
    return SUCCEEDED(r) && (one.cmdf & OLECMDF_ENABLED) != 0;
}

//==============================================================================
// Placement: the toolkit component keeps the control's window over it; when
// the control's window is not the one the component placed (it may make a new
// one for the new site), the control is told its rectangle here.

void WinWebControl::place()
{
    IOleInPlaceObject *inplace = nullptr;
    juce::ComponentPeer *peer = getPeer();
    // The interface is asked for last, so an early return holds no reference to release.
    if (!browser || !peer ||
        FAILED(browser->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&inplace))))
        return;
    juce::Rectangle<int> area = peer->getAreaCoveredBy(*this);
    // RECT takes edges, not a size: an area at 10, 20 measuring 300 by 200 becomes 10, 20, 310,
    // 220. The same rectangle serves as position and clip.
    RECT r = {area.getX(), area.getY(), area.getRight(), area.getBottom()};
    inplace->SetObjectRects(&r, &r);
    HWND window = nullptr;
    if (SUCCEEDED(inplace->GetWindow(&window)) && window)
        ShowWindow(window, isShowing() ? SW_SHOWNA : SW_HIDE);
    inplace->Release();
}

// These can arrive before the control is made; place then returns at once, and makeView places the
// control itself.
void WinWebControl::componentMovedOrResized(bool, bool) { place(); }
void WinWebControl::componentPeerChanged() { place(); }
void WinWebControl::componentVisibilityChanged() { place(); }
