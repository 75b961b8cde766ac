// webwatcher.h - the web view host's side of the WebBrowser control on
// Windows: TWatcher, a small COM object that hears the control's events
// (DWebBrowserEvents2), answers its user-interface questions
// (IDocHostUIHandler) and stands in as its client site (IOleClientSite),
// handing what happens on to the web-view box through a table of callbacks;
// and the find-in-page walk over a text range.
//
// Main thread only (single-threaded OLE apartment).
#pragma once

#include <windows.h>

#include <ole2.h>
#include <mshtmhst.h>

#include "kro/kro_types.h"

// Where TWatcher sends what the control reports; the first argument is the
// box. Texts are UTF-8.
struct t_webwatcher_sink {
    void (*title)(void *box, const char *title);
    // A completed top-level page, its URL canonicalised.
    void (*history)(void *box, const char *url);
    // A page that could not be loaded, with the navigation's status code.
    void (*error)(void *box, long status);
    // A program link: kind 0 for "kro:", 1 for "kromessage:", text the rest,
    // percent-decoded as a whole.
    void (*krourl)(void *box, kro_int kind, const char *text);
};

// Context-menu modes; every watcher is made with the custom one. None: no
// menu; selection: only the text-selection menu, the browser's own; browser:
// the browser's own menus, its page menu built here from its resources;
// custom: the program's own menu.
enum { WEBWATCHER_MENU_NONE = 1, WEBWATCHER_MENU_SELECTION = 2, WEBWATCHER_MENU_BROWSER = 3,
       WEBWATCHER_MENU_CUSTOM = 4 };

class TWatcher final : public IDispatch, public IOleClientSite, public IDocHostUIHandler {
public:
    // A watcher for box (count 0: the maker adds the first reference).
    TWatcher(void *box, const t_webwatcher_sink *sink);

    // The box; null makes every later event do nothing.
    void setBox(void *box) { box_ = box; }
    void setScrollbars(bool on) { scrollbars_ = on; }
    void setMenuMode(int mode) { menumode_ = mode; }
    // The control's own browser: only its documents count as pages.
    void setBrowser(IDispatch *browser) { browser_ = browser; }
    // The site the toolkit gave the control: kept (with a reference) and asked
    // for its own user-interface handler, to which unhandled questions go.
    void wrapSite(IOleClientSite *site);
    ULONG count() const { return count_; }

    // IUnknown (every interface).
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch: the event sink.
    STDMETHODIMP GetTypeInfoCount(UINT *count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override;

    // IOleClientSite.
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker **out) override;
    STDMETHODIMP GetContainer(IOleContainer **out) override;
    STDMETHODIMP ShowObject() override;
    STDMETHODIMP OnShowWindow(BOOL show) override;
    STDMETHODIMP RequestNewObjectLayout() override;

    // IDocHostUIHandler.
    STDMETHODIMP ShowContextMenu(DWORD kind, POINT *point, IUnknown *target, IDispatch *object) override;
    STDMETHODIMP GetHostInfo(DOCHOSTUIINFO *info) override;
    STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject *, IOleCommandTarget *, IOleInPlaceFrame *,
                        IOleInPlaceUIWindow *) override;
    STDMETHODIMP HideUI() override;
    STDMETHODIMP UpdateUI() override;
    STDMETHODIMP EnableModeless(BOOL enable) override;
    STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
    STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow *window, BOOL frame) override;
    STDMETHODIMP TranslateAccelerator(LPMSG message, const GUID *group, DWORD command) override;
    STDMETHODIMP GetOptionKeyPath(LPOLESTR *key, DWORD reserved) override;
    STDMETHODIMP GetDropTarget(IDropTarget *target, IDropTarget **out) override;
    STDMETHODIMP GetExternal(IDispatch **out) override;
    STDMETHODIMP TranslateUrl(DWORD translate, LPWSTR url, LPWSTR *out) override;
    STDMETHODIMP FilterDataObject(IDataObject *object, IDataObject **out) override;

private:
    ~TWatcher();
    // The menu of the program's own commands for a right click.
    void showCustomMenu(IUnknown *target, DWORD kind, POINT *point);
    // The browser's own page menu: its submenu of that index from the
    // browser's menu resource, with the encoding submenu and the browser's
    // extensions, tracked like the custom menu.
    void showBrowserMenu(IUnknown *target, DWORD submenu, POINT *point);

    volatile LONG count_ = 0;
    void *box_;
    t_webwatcher_sink sink_;
    bool scrollbars_ = true;
    int menumode_ = WEBWATCHER_MENU_CUSTOM;
    IDispatch *browser_ = nullptr;               // not owned
    IOleClientSite *site_ = nullptr;             // owned reference
    IDocHostUIHandler *defaulthandler_ = nullptr;  // owned reference
};

// The text range that find-in-page walks: the calls of IHTMLTxtRange it
// needs, so the walk can run over a real range or a test's own.
class t_webfind_range {
public:
    virtual ~t_webfind_range() = default;
    virtual void collapse(bool start) = 0;
    // Finds text from the range on (count > 0 forward, < 0 backward); the
    // range becomes the match when found.
    virtual bool findText(const wchar_t *text, long count) = 0;
    virtual long moveEnd(const wchar_t *unit, long count) = 0;
    virtual long moveStart(const wchar_t *unit, long count) = 0;
    virtual void select() = 0;
    virtual void scrollIntoView() = 0;
};

// Finds text (UTF-8, at most 255 characters) from the selection's range,
// forward or backward, wrapping once around the page; a match is selected and
// scrolled into view. True when found.
bool webfind_run(t_webfind_range &range, const char *text, bool forward);
// The same over a document of the control (IHTMLDocument2): nothing without a
// document, selection or range.
bool webfind_document(IDispatch *document, const char *text, bool forward);
