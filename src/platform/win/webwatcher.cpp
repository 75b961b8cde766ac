// webwatcher.cpp - TWatcher and find-in-page for the WebBrowser control.
#include "platform/win/webwatcher.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtml.h>
#include <shlwapi.h>

#include <cstring>
#include <string>

#include "platform/win/wide.h"

namespace {

// The URL text of an event argument (a BSTR, possibly by reference through
// a VARIANT).
std::wstring url_of(const VARIANT &v)
{
    // One level of VARIANT reference is followed before the string is read, so the same reader
    // serves events that pass the BSTR directly and events that wrap it.
    const VARIANT *p = &v;
    if (p->vt == (VT_VARIANT | VT_BYREF) && p->pvarVal)
        p = p->pvarVal;
    // The length comes from the BSTR's own prefix, not from a search for a terminator.
    if (p->vt == VT_BSTR && p->bstrVal)
        return std::wstring(p->bstrVal, SysStringLen(p->bstrVal));
    if (p->vt == (VT_BSTR | VT_BYREF) && p->pbstrVal && *p->pbstrVal)
        return std::wstring(*p->pbstrVal, SysStringLen(*p->pbstrVal));
    return std::wstring();
}

// The URL unescaped as a whole, in UTF-8; false when it cannot be.
bool canonical(const std::wstring &url, std::string &out)
{
    // On entry size is the room in wide characters; on success it is the length without the
    // terminator, which is why the string below is built from it. A URL that does not fit makes
    // the call fail and the result false.
    wchar_t buffer[2048];
    DWORD size = 2048;
    if (FAILED(UrlCanonicalizeW(url.c_str(), buffer, &size, URL_UNESCAPE | URL_DONT_SIMPLIFY)))
        return false;
    out = wide_to_utf8(std::wstring(buffer, size));
    // An empty result is accepted only when the unescaped URL was itself empty; otherwise the
    // UTF-8 conversion gave nothing and that counts as failure.
    return size == 0 || !out.empty();
}

// Answers an event through its by-reference boolean argument. Any other kind of argument is left
// untouched, so the caller gets no sign that nothing was written.
void set_bool(const VARIANT &v, bool value)
{
    if (v.vt == (VT_BOOL | VT_BYREF) && v.pboolVal)
        *v.pboolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// Only a 32-bit integer is read, after at most one level of VARIANT reference; every other type
// gives 0.
long long_of(const VARIANT &v)
{
    const VARIANT *p = &v;
    if (p->vt == (VT_VARIANT | VT_BYREF) && p->pvarVal)
        p = p->pvarVal;
    return p->vt == VT_I4 ? p->lVal : 0;
}

// The pointer is borrowed from the event's arguments: no reference is added, so the caller must
// not release it.
IDispatch *dispatch_of(const VARIANT &v) { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }

}  // namespace

// The sink must not be null, because it is dereferenced here. A null box is allowed: Invoke then
// reports nothing to the sink.
TWatcher::TWatcher(void *box, const t_webwatcher_sink *sink) : box_(box), sink_(*sink) {}

TWatcher::~TWatcher()
{
    if (defaulthandler_)
        defaulthandler_->Release();
    if (site_)
        site_->Release();
}

// Replaces the wrapped site together with the UI handler obtained from it, so that the two always
// belong to the same site. Passing null detaches both, and the forwarding methods below then give
// their own fallback answers.
void TWatcher::wrapSite(IOleClientSite *site)
{
    // The pointer is cleared as well as released, since the early return for a null site would
    // otherwise leave it pointing at a released handler.
    if (defaulthandler_)
        defaulthandler_->Release(), defaulthandler_ = nullptr;
    if (site_)
        site_->Release();
    site_ = site;
    if (!site_)
        return;
    site_->AddRef();
    // A successful query already hands over a reference, which the destructor or the next wrapSite
    // releases. On failure the pointer must be null, as the forwarders test nothing else.
    if (FAILED(site_->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void **>(&defaulthandler_))))
        defaulthandler_ = nullptr;
}

//==============================================================================
// IUnknown

STDMETHODIMP TWatcher::QueryInterface(REFIID iid, void **out)
{
    if (!out || IsBadWritePtr(out, sizeof *out))
        return E_INVALIDARG;
    // Each interface base has its own address within the object, so the cast decides which method
    // table the caller gets. IUnknown is answered with the IDispatch base every time, because COM
    // compares that pointer to tell whether two interfaces are the same object. The browser's
    // event interface is a pure dispatch interface, so IDispatch serves it too.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2)
        *out = static_cast<IDispatch *>(this);
    else if (iid == IID_IOleClientSite)
        *out = static_cast<IOleClientSite *>(this);
    else if (iid == IID_IDocHostUIHandler)
        *out = static_cast<IDocHostUIHandler *>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TWatcher::AddRef() { return ULONG(InterlockedIncrement(&count_)); }

STDMETHODIMP_(ULONG) TWatcher::Release()
{
    // The new count is kept in a local because the member is gone once the object has deleted
    // itself.
    LONG left = InterlockedDecrement(&count_);
    if (left == 0)
        delete this;
    return ULONG(left);
}

//==============================================================================
// Events

STDMETHODIMP TWatcher::GetTypeInfoCount(UINT *) { return S_OK; }
STDMETHODIMP TWatcher::GetTypeInfo(UINT, LCID, ITypeInfo **) { return S_OK; }
STDMETHODIMP TWatcher::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) { return S_OK; }

// Receives the browser's events by dispatch id and passes them to whichever sink callbacks are
// set. Unknown events, short argument lists and a missing box are all answered with S_OK.
STDMETHODIMP TWatcher::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *)
{
    if (!params)
        return S_OK;
    const VARIANT *arg = params->rgvarg;  // the arguments in reverse order
    const UINT n = params->cArgs;
    switch (id) {
    case DISPID_TITLECHANGE:
        // The converted title lives only until the callback returns, so a sink that wants to keep
        // it must copy it.
        if (box_ && n >= 1 && sink_.title)
            sink_.title(box_, wide_to_utf8(url_of(arg[0])).c_str());
        break;
    case DISPID_BEFORENAVIGATE2: {
        // This event has seven arguments, the browser object first and the cancel flag last.
        // Reversed, the flag is arg[0] and the URL, second in order, is arg[5].
        if (n < 7)
            break;
        // The navigation is allowed first, so leaving early below, for want of a box or a readable
        // URL, lets it go on.
        set_bool(arg[0], false);
        std::string url;
        if (!box_ || !canonical(url_of(arg[5]), url))
            break;
        // The prefix is cut off and the number tells the sink which scheme it was: "kro:play%201"
        // arrives as 0 and "play 1", "kromessage:go" as 1 and "go". The longer scheme cannot match
        // the first test, because its fourth character is "m" and not a colon.
        if (url.compare(0, 4, "kro:") == 0) {
            if (sink_.krourl)
                sink_.krourl(box_, 0, url.c_str() + 4);
            // Cancelled even when no callback is set, since these URLs are messages to the program
            // and not pages to load.
            set_bool(arg[0], true);
        } else if (url.compare(0, 11, "kromessage:") == 0) {
            if (sink_.krourl)
                sink_.krourl(box_, 1, url.c_str() + 11);
            set_bool(arg[0], true);
        }
        break;
    }
    case DISPID_DOCUMENTCOMPLETE: {
        // Each frame of a page reports its own completion. Only the one whose object is the
        // browser itself counts, so a page with three frames makes one history entry, not four.
        // The pointers are compared directly, so browser_ must hold the same dispatch pointer the
        // control sends.
        if (!box_ || n < 2 || !browser_ || dispatch_of(arg[1]) != browser_)
            break;
        std::string url;
        if (canonical(url_of(arg[0]), url) && sink_.history)
            sink_.history(box_, url.c_str());
        break;
    }
    case DISPID_NAVIGATEERROR:
        if (!box_ || n < 5)
            break;
        if (sink_.error)
            sink_.error(box_, long_of(arg[1]));
        // Cancelling here keeps the browser from showing its own error page. It happens whether or
        // not an error callback is set, but not without a box.
        set_bool(arg[0], true);
        break;
    default:
        break;
    }
    return S_OK;
}

//==============================================================================
// IOleClientSite: the toolkit's site answers, when there is one.

STDMETHODIMP TWatcher::SaveObject() { return site_ ? site_->SaveObject() : E_FAIL; }

STDMETHODIMP TWatcher::GetMoniker(DWORD assign, DWORD which, IMoniker **out)
{
    if (site_)
        return site_->GetMoniker(assign, which, out);
    // The out pointer is nulled before failing, so that a caller that releases whatever it finds
    // there does no harm.
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TWatcher::GetContainer(IOleContainer **out)
{
    if (site_)
        return site_->GetContainer(out);
    if (out)
        *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP TWatcher::ShowObject() { return site_ ? site_->ShowObject() : S_OK; }
STDMETHODIMP TWatcher::OnShowWindow(BOOL show) { return site_ ? site_->OnShowWindow(show) : S_OK; }
STDMETHODIMP TWatcher::RequestNewObjectLayout() { return site_ ? site_->RequestNewObjectLayout() : E_NOTIMPL; }

//==============================================================================
// IDocHostUIHandler

STDMETHODIMP TWatcher::ShowContextMenu(DWORD kind, POINT *point, IUnknown *target, IDispatch *object)
{
    // S_OK tells the browser that the menu has been dealt with, so returning it without showing
    // anything suppresses the menu; S_FALSE lets the browser show its own.
    switch (menumode_) {
    case WEBWATCHER_MENU_NONE:
        return S_OK;
    case WEBWATCHER_MENU_SELECTION:
        if (kind == CONTEXT_MENU_TEXTSELECT && defaulthandler_)
            return defaulthandler_->ShowContextMenu(kind, point, target, object);
        return S_OK;
    case WEBWATCHER_MENU_BROWSER:
        // Only the plain page menu is built here; menus for images, links, selections and the like
        // go to the default handler.
        if (kind == CONTEXT_MENU_DEFAULT) {
            showBrowserMenu(target, kind, point);
            return S_OK;
        }
        return defaulthandler_ ? defaulthandler_->ShowContextMenu(kind, point, target, object) : S_FALSE;
    case WEBWATCHER_MENU_CUSTOM:
        showCustomMenu(target, kind, point);
        return S_OK;
    default:
        return defaulthandler_ ? defaulthandler_->ShowContextMenu(kind, point, target, object) : S_FALSE;
    }
}

namespace {

// The window of the browser behind a command target (null when none).
HWND browser_window(IUnknown *target)
{
    // The interface is needed only to ask for the window handle and is released at once.
    IOleWindow *window = nullptr;
    HWND browser = nullptr;
    if (target && SUCCEEDED(target->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&window)))) {
        window->GetWindow(&browser);
        window->Release();
    }
    return browser;
}

// Tracks menu at the point for the browser window; a chosen command goes to
// that window, which runs it.
void track_for_browser(HMENU menu, HWND browser, POINT *point)
{
    // With TPM_RETURNCMD the chosen item's id is returned instead of being posted, and 0 means the
    // menu was dismissed. The item ids must therefore be commands that the browser window itself
    // understands.
    int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point->x, point->y, 0, browser, nullptr);
    if (chosen && browser)
        SendMessageW(browser, WM_COMMAND, WPARAM(chosen), 0);
}

// The browser's command group of its own view, its menu resource and the
// commands and items of that menu the page menu uses.
const GUID kCgidShellDocView = {0x000214D1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr int kBrowserMenuResource = 24641;
constexpr DWORD kGetEncodingMenu = 27;
constexpr DWORD kAddMenuExtensions = 53;
constexpr UINT kEncodingItem = 2292;
constexpr UINT kDroppedItems[] = {2139, 6047};

}  // namespace

// The submenu number is the context menu kind used as a position in the loaded menu resource.
// ShowContextMenu calls this only for CONTEXT_MENU_DEFAULT, which is 0, so the first submenu is
// taken.
void TWatcher::showBrowserMenu(IUnknown *target, DWORD submenu, POINT *point)
{
    IOleCommandTarget *command = nullptr;
    if (!target || !point ||
        FAILED(target->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void **>(&command))))
        return;
    HWND browser = browser_window(target);
    if (HINSTANCE library = LoadLibraryW(L"SHDOCLC.DLL")) {
        if (HMENU menus = LoadMenuW(library, MAKEINTRESOURCEW(kBrowserMenuResource))) {
            if (HMENU menu = GetSubMenu(menus, int(submenu))) {
                VARIANT encoding;
                VariantInit(&encoding);
                if (SUCCEEDED(command->Exec(&kCgidShellDocView, kGetEncodingMenu, 0, nullptr, &encoding))) {
                    MENUITEMINFOW item = {};
                    item.cbSize = sizeof item;
                    item.fMask = MIIM_SUBMENU;
                    // The browser returns a menu handle in the variant, and it is hung under the
                    // encoding item. From then on it belongs to the menu tree and is destroyed
                    // with it.
                    item.hSubMenu = reinterpret_cast<HMENU>(encoding.byref);
                    SetMenuItemInfoW(menu, kEncodingItem, FALSE, &item);
                }
                VARIANT in, out;
                VariantInit(&in);
                VariantInit(&out);
                in.vt = VT_INT_PTR;
                in.byref = menu;
                // Although passed in the output position, this variant also carries a value in: it
                // tells the browser which kind of menu is being extended.
                out.vt = VT_I4;
                out.lVal = LONG(submenu);
                command->Exec(&kCgidShellDocView, kAddMenuExtensions, 0, &in, &out);
                for (UINT id : kDroppedItems)
                    DeleteMenu(menu, id, MF_BYCOMMAND);
                track_for_browser(menu, browser, point);
            }
            // Destroying the loaded menu also destroys its submenus, so the tracked submenu must
            // not be destroyed separately.
            DestroyMenu(menus);
        }
        FreeLibrary(library);
    }
    command->Release();
}

void TWatcher::showCustomMenu(IUnknown *target, DWORD kind, POINT *point)
{
    HWND browser = browser_window(target);
    HMENU menu = CreatePopupMenu();
    if (!menu || !point)
        return;
    // Selected text and form controls get the editing commands; everything else gets the link and
    // page commands. The numbers are what track_for_browser sends to the browser, so changing one
    // changes the command that runs, while the labels are free text.
    if (kind == CONTEXT_MENU_TEXTSELECT || kind == CONTEXT_MENU_CONTROL) {
        AppendMenuW(menu, MF_STRING, 16, L"Cu&t");
        AppendMenuW(menu, MF_STRING, 15, L"&Copy");
        AppendMenuW(menu, MF_STRING, 26, L"&Paste");
    } else {
        AppendMenuW(menu, MF_STRING, 2262, L"&Copy Link Location");
        AppendMenuW(menu, MF_STRING, 6042, L"&Refresh Page");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, 2003, L"Print Pre&view");
        AppendMenuW(menu, MF_STRING, 27, L"&Print Page");
    }
    track_for_browser(menu, browser, point);
    DestroyMenu(menu);
}

STDMETHODIMP TWatcher::GetHostInfo(DOCHOSTUIINFO *info)
{
    if (!info)
        return E_INVALIDARG;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    // Only the scroll bar bit is changed; the other flags stay as the browser passed them in.
    if (scrollbars_)
        info->dwFlags &= ~DWORD(DOCHOSTUIFLAG_SCROLL_NO);
    else
        info->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
    return S_OK;
}

STDMETHODIMP TWatcher::ShowUI(DWORD id, IOleInPlaceActiveObject *active, IOleCommandTarget *target,
                              IOleInPlaceFrame *frame, IOleInPlaceUIWindow *doc)
{
    // S_FALSE says that the host showed no interface of its own, so the browser goes on with its
    // own.
    return defaulthandler_ ? defaulthandler_->ShowUI(id, active, target, frame, doc) : S_FALSE;
}

STDMETHODIMP TWatcher::HideUI() { return defaulthandler_ ? defaulthandler_->HideUI() : E_NOTIMPL; }
STDMETHODIMP TWatcher::UpdateUI() { return defaulthandler_ ? defaulthandler_->UpdateUI() : E_NOTIMPL; }

STDMETHODIMP TWatcher::EnableModeless(BOOL enable)
{
    return defaulthandler_ ? defaulthandler_->EnableModeless(enable) : E_NOTIMPL;
}

STDMETHODIMP TWatcher::OnDocWindowActivate(BOOL activate)
{
    return defaulthandler_ ? defaulthandler_->OnDocWindowActivate(activate) : E_NOTIMPL;
}

STDMETHODIMP TWatcher::OnFrameWindowActivate(BOOL activate)
{
    return defaulthandler_ ? defaulthandler_->OnFrameWindowActivate(activate) : E_NOTIMPL;
}

STDMETHODIMP TWatcher::ResizeBorder(LPCRECT border, IOleInPlaceUIWindow *window, BOOL frame)
{
    return defaulthandler_ ? defaulthandler_->ResizeBorder(border, window, frame) : E_NOTIMPL;
}

STDMETHODIMP TWatcher::TranslateAccelerator(LPMSG message, const GUID *group, DWORD command)
{
    return defaulthandler_ ? defaulthandler_->TranslateAccelerator(message, group, command) : E_NOTIMPL;
}

STDMETHODIMP TWatcher::GetOptionKeyPath(LPOLESTR *key, DWORD reserved)
{
    if (defaulthandler_)
        return defaulthandler_->GetOptionKeyPath(key, reserved);
    if (key && !IsBadWritePtr(key, sizeof *key))
        *key = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TWatcher::GetDropTarget(IDropTarget *target, IDropTarget **out)
{
    if (defaulthandler_) {
        HRESULT r = defaulthandler_->GetDropTarget(target, out);
        // S_FALSE passes the SUCCEEDED test, so a caller could take it for a supplied drop target;
        // it is turned into a real failure.
        return r == S_FALSE ? E_FAIL : r;
    }
    if (out && !IsBadWritePtr(out, sizeof *out))
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TWatcher::GetExternal(IDispatch **out)
{
    if (defaulthandler_)
        return defaulthandler_->GetExternal(out);
    if (out && !IsBadWritePtr(out, sizeof *out))
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TWatcher::TranslateUrl(DWORD translate, LPWSTR url, LPWSTR *out)
{
    if (defaulthandler_)
        return defaulthandler_->TranslateUrl(translate, url, out);
    if (out && !IsBadWritePtr(out, sizeof *out))
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TWatcher::FilterDataObject(IDataObject *object, IDataObject **out)
{
    if (defaulthandler_)
        return defaulthandler_->FilterDataObject(object, out);
    if (out && !IsBadWritePtr(out, sizeof *out))
        *out = nullptr;
    return E_NOTIMPL;
}

//==============================================================================
// Find in page

bool webfind_run(t_webfind_range &range, const char *text, bool forward)
{
    std::wstring wide = utf8_to_wide(text);
    // Longer texts are cut, so for 300 characters the first 255 are searched for.
    if (wide.size() > 255)
        wide.resize(255);
    if (wide.empty())
        return false;
    // The sign gives the direction of the search, and the size is meant to reach past the end of
    // any page.
    const long count = forward ? 1000000000L : -1000000000L;
    // Forward starts at the end of the current range and backward at its start, so the match
    // already selected is not found again straight away.
    range.collapse(!forward);
    bool found = range.findText(wide.c_str(), count);
    if (!found) {
        // Nothing was found in this direction, so the range is moved to the opposite end of the
        // text for one second try, which wraps the search around.
        range.moveEnd(L"character", forward ? -1 : 1);
        // The move itself is the work, hence the empty body. It repeats only while exactly one
        // unit is reported moved; 0 or -1 ends it.
        while (range.moveStart(L"textedit", forward ? -1 : 1) == 1) {
        }
        found = range.findText(wide.c_str(), count);
    }
    if (found) {
        // The selection is also the memory between calls: webfind_document starts from it, so
        // repeating a search steps from match to match.
        range.select();
        range.scrollIntoView();
    }
    return found;
}

namespace {

// The control's own text range.
class HtmlRange : public t_webfind_range {
public:
    // The range is borrowed without adding a reference, so this object must not outlive the
    // caller's own.
    explicit HtmlRange(IHTMLTxtRange *r) : r_(r) {}
    void collapse(bool start) override { r_->collapse(start ? VARIANT_TRUE : VARIANT_FALSE); }
    bool findText(const wchar_t *text, long count) override
    {
        BSTR b = SysAllocString(text);
        // Starting from false makes a failed call count as not found, since its result code is not
        // looked at.
        VARIANT_BOOL found = VARIANT_FALSE;
        r_->findText(b, count, 0, &found);
        SysFreeString(b);
        return found == VARIANT_TRUE;
    }
    long moveEnd(const wchar_t *unit, long count) override { return move(unit, count, false); }
    long moveStart(const wchar_t *unit, long count) override { return move(unit, count, true); }
    void select() override { r_->select(); }
    void scrollIntoView() override { r_->scrollIntoView(VARIANT_TRUE); }

private:
    long move(const wchar_t *unit, long count, bool start)
    {
        BSTR b = SysAllocString(unit);
        // A failed call leaves this at 0, which also ends the loop in webfind_run.
        long moved = 0;
        if (start)
            r_->moveStart(b, count, &moved);
        else
            r_->moveEnd(b, count, &moved);
        SysFreeString(b);
        return moved;
    }
    IHTMLTxtRange *r_;
};

}  // namespace

bool webfind_document(IDispatch *document, const char *text, bool forward)
{
    IHTMLDocument2 *doc = nullptr;
    if (!document || FAILED(document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void **>(&doc))))
        return false;
    // All pointers start null so that the releases at the end work whichever step of the chain
    // failed.
    IHTMLSelectionObject *selection = nullptr;
    IDispatch *made = nullptr;
    IHTMLTxtRange *range = nullptr;
    bool found = false;
    // The search begins at the page's current selection. When an element such as an image is
    // selected, the range made is not a text range, the last query fails and the result is false.
    if (SUCCEEDED(doc->get_selection(&selection)) && selection && SUCCEEDED(selection->createRange(&made)) && made &&
        SUCCEEDED(made->QueryInterface(IID_IHTMLTxtRange, reinterpret_cast<void **>(&range))) && range) {
        HtmlRange r(range);
        found = webfind_run(r, text, forward);
    }
    if (range)
        range->Release();
    if (made)
        made->Release();
    if (selection)
        selection->Release();
    doc->Release();
    return found;
}
