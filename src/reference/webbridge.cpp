// webbridge.cpp - the shared half of the web view's platform bridge: the
// bridge instance (callbacks, resource counters, the title flag), the fix-up
// of typed addresses, program links and the find counter. The engine itself
// is reached through the operations table (webbridge.h).
//
// Invariants: once `freeing` is set an instance calls no callback and loads
// nothing; every callback from the page runs through deliver, as the work of
// the page's origin. Main thread only.
#include "reference/webbridge.h"

#include <cctype>
#include <cstring>
#include <string>

#include "kernel/workorigin.h"
#include "kro/console.h"
#include "kro/path.h"
#include "files/path_internal.h"

// One bridge instance.
struct KroWeb {
    void *engine = nullptr;          // the body's record; owned, freed through ops->free
    const t_webbridge_ops *ops = nullptr;  // the table that made the engine; not owned
    void *context = nullptr;         // the box; not owned
    kro_int resourceCount = 0;       // requests sent since the main frame's load started
    kro_int resourceFailedCount = 0;
    kro_int resourceCompletedCount = 0;
    bool gotTitle = false;           // the main frame reported its title during this load
    bool freeing = false;            // being released: no callback, no load
    bool lost = false;               // the engine went away; reported once
    const t_workorigin *origin = nullptr;      // of the work that asked for the page; null: none, or a user's
    const t_workorigin *prevorigin = nullptr;  // that of the page before the last load, back when it fails
    t_webtitle_fn titleCallback = nullptr;
    t_webresource_fn resourceCallback = nullptr;
    t_webhistory_fn historyCallback = nullptr;
    t_weberror_fn errorCallback = nullptr;
    t_webkrourl_fn kroUrlCallback = nullptr;
};

const t_webbridge_ops *webhost_ops(void);  // the WebKit child (webhost.cpp)

static const t_webbridge_ops *s_ops = nullptr;  // the table in use; null: the default
static kro_int s_count = 0;  // find counter, shared by every web view: the occurrence the next search reaches

static const t_webbridge_ops *ops_in_use() { return s_ops ? s_ops : webhost_ops(); }

const t_webbridge_ops *webbridge_setops(const t_webbridge_ops *ops)
{
    const t_webbridge_ops *was = ops_in_use();
    s_ops = ops;
    return was;
}

kro_int webbridge_searchcount(void) { return s_count; }

static bool starts_with(const char *s, const char *prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Whether the text begins with a URL scheme and its colon: a letter, then
// letters, digits, "+", "-" or ".".
static bool has_scheme(const std::string &text)
{
    size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < colon; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string webbridge_fixurl(const std::string &text)
{
    if (text.empty())
        return "about:blank";
    if (has_scheme(text))
        return text;  // a whole URL: "file:///etc/passwd" is never made "file:///etc/passwd.com"
    std::string url = text;
    if (url.find(':') == std::string::npos)
        url = "http://" + url;
    if (url.find('.') == std::string::npos)
        url += ".com";
    return url;
}

//==============================================================================
// Instances.

KroWeb *NewKroWebInstance(void *host, void *context)
{
    auto *web = new KroWeb;
    web->ops = ops_in_use();
    web->context = context;
    web->engine = web->ops->make ? web->ops->make(host, web) : nullptr;
    if (!web->engine) {
        delete web;
        return nullptr;
    }
    return web;
}

void FreeKroWebInstance(KroWeb *web)
{
    if (!web)
        return;
    web->freeing = true;
    if (web->ops->free)
        web->ops->free(web->engine);
    delete web;
}

// Runs op on the engine unless the instance is gone or freeing.
#define WEB_OP(web, op, ...)                                      \
    do {                                                          \
        if ((web) && !(web)->freeing && (web)->ops->op)           \
            (web)->ops->op((web)->engine __VA_OPT__(, ) __VA_ARGS__); \
    } while (0)

// The "file://" URL of a text without a scheme that names a file: a full
// path, or a name the search path finds (the patcher's own folder first).
// Empty when it names none, and the text is then a typed address.
static std::string local_file_url(const char *text)
{
    if (!*text || has_scheme(text) || std::strlen(text) >= KRO_FILENAME_MAX)
        return "";
    char url[KRO_PATH_MAX];
    return path_tourl(text, url) == 0 ? std::string(url) : std::string();
}

// Runs fn under origin, and as a user's event or not as userevent says.
template <class Fn>
static void run_as(const t_workorigin *origin, bool userevent, Fn &&fn)
{
    workorigin_userevent event(userevent);
    WorkOriginScope scope(origin);
    fn();
}

// A callback from the page: the work of the page's origin and no user's
// event, or a user's event when a user's gesture in the page asked for it.
template <class Fn>
static void deliver(KroWeb *web, bool usergesture, Fn &&fn)
{
    run_as(web->origin, usergesture, std::forward<Fn>(fn));
}

void webbridge_load(KroWeb *web, const char *url, const t_workorigin *origin)
{
    if (!web || web->freeing || !url)
        return;
    if (starts_with(url, "kro:") || starts_with(url, "kromessage:")) {
        bool message = starts_with(url, "kromessage:");
        // A user's event that asked for it stays one; a document's work never is.
        if (web->kroUrlCallback)
            run_as(origin, !origin && workorigin_inuserevent(),
                   [&] { web->kroUrlCallback(web->context, message ? 1 : 0, url + (message ? 11 : 4)); });
        return;
    }
    web->gotTitle = false;
    web->prevorigin = web->origin;
    web->origin = origin;
    const std::string file = local_file_url(url);
    WEB_OP(web, load, (file.empty() ? webbridge_fixurl(url) : file).c_str());
}

void LoadURL(KroWeb *web, const char *url) { webbridge_load(web, url, workorigin_current()); }

void webbridge_reload(KroWeb *web, const t_workorigin *origin)
{
    if (!web || web->freeing)
        return;
    web->prevorigin = web->origin = origin;
    WEB_OP(web, reload);
}

void Reload(KroWeb *web) { WEB_OP(web, reload); }
void Back(KroWeb *web) { WEB_OP(web, back); }
void Forward(KroWeb *web) { WEB_OP(web, forward); }
void SetScrollbars(KroWeb *web, kro_int on) { WEB_OP(web, setscrollbars, on); }
void CopySelected(KroWeb *web) { WEB_OP(web, copy); }
void Print(KroWeb *web) { WEB_OP(web, print); }
void webbridge_edit(KroWeb *web, t_webedit command) { WEB_OP(web, edit, command); }

bool webbridge_canedit(KroWeb *web, t_webedit command)
{
    return web && !web->freeing && web->ops->canedit && web->ops->canedit(web->engine, command) != 0;
}

void SetTitleCallback(KroWeb *web, t_webtitle_fn fn) { if (web) web->titleCallback = fn; }
void SetResourceCallback(KroWeb *web, t_webresource_fn fn) { if (web) web->resourceCallback = fn; }
void SetHistoryCallback(KroWeb *web, t_webhistory_fn fn) { if (web) web->historyCallback = fn; }
void SetErrorCallback(KroWeb *web, t_weberror_fn fn) { if (web) web->errorCallback = fn; }
void SetKroUrlCallback(KroWeb *web, t_webkrourl_fn fn) { if (web) web->kroUrlCallback = fn; }

//==============================================================================
// Find in page. The counter stands for the occurrence that the next forward
// search reaches: the k-th repeated search runs the engine's search k times.

static kro_int find_once(KroWeb *web, const char *text, kro_int wrap)
{
    return (web->ops->find && !web->freeing) ? web->ops->find(web->engine, text, wrap) : 0;
}

// The engine's own search from the selection, when it has one.
static bool search_from_selection(KroWeb *web, const char *text, kro_int forward)
{
    if (!web->ops->search)
        return false;
    if (!web->freeing)
        web->ops->search(web->engine, text, forward);
    return true;
}

kro_int SearchForward(KroWeb *web, const char *text, kro_int newsearch)
{
    if (!web || !text || search_from_selection(web, text, 1))
        return s_count;
    if (newsearch)
        s_count = 1;
    for (kro_int i = 0; i < s_count; i++)
        find_once(web, text, 1);
    s_count++;
    return s_count;
}

kro_int SearchBackward(KroWeb *web, const char *text, kro_int newsearch)
{
    if (!web || !text || search_from_selection(web, text, 0))
        return s_count;
    if (newsearch)
        s_count = 1;
    s_count--;
    if (s_count > 0) {
        for (kro_int i = 0; i < s_count - 1; i++)
            find_once(web, text, 1);
    } else {
        s_count = 0;
        while (find_once(web, text, 0))
            s_count++;
    }
    return s_count;
}

//==============================================================================
// Page events.

static bool live(KroWeb *web) { return web && !web->freeing; }

static void report_resources(KroWeb *web)
{
    if (live(web) && web->resourceCallback)
        deliver(web, false, [web] {
            web->resourceCallback(web->context, web->resourceCount, web->resourceCompletedCount,
                                  web->resourceFailedCount);
        });
}

void webbridge_page_started(KroWeb *web, bool usergesture)
{
    if (!live(web))
        return;
    // A page reached from the page, even by the user's click on one of its
    // links, is the page's choice: it stays the work that asked for the
    // first page. Only a program link the user clicks is the user's.
    (void)usergesture;
    web->gotTitle = false;
    web->resourceCount = web->resourceCompletedCount = web->resourceFailedCount = 0;
}

// The title, then the URL when there is one.
static void report_page(KroWeb *web, const char *title, const char *url)
{
    deliver(web, false, [&] {
        if (web->titleCallback)
            web->titleCallback(web->context, title);
        if (live(web) && url && *url && web->historyCallback)
            web->historyCallback(web->context, url);
    });
}

void webbridge_page_title(KroWeb *web, const char *title, const char *url)
{
    if (!live(web))
        return;
    report_page(web, title ? title : "", url);
    web->gotTitle = true;
}

void webbridge_page_finished(KroWeb *web, const char *url)
{
    if (!live(web) || web->gotTitle)
        return;
    report_page(web, url && *url ? url : "Untitled", url);
}

void webbridge_page_failed(KroWeb *web, const char *text, const char *url, bool plugin)
{
    if (plugin) {
        webbridge_page_finished(web, url);
        return;
    }
    if (!live(web))
        return;
    // The failure is the work that asked for the load; the page before stays.
    const t_workorigin *asker = web->origin;
    web->origin = web->prevorigin;
    if (web->errorCallback)
        run_as(asker, false, [&] { web->errorCallback(web->context, text ? text : ""); });
}

void webbridge_page_resource(KroWeb *web, int what)
{
    if (!live(web))
        return;
    if (what == 0)
        web->resourceCount++;
    else if (what == 1)
        web->resourceCompletedCount++;
    else
        web->resourceFailedCount++;
    report_resources(web);
}

static int hexval(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string webbridge_percentdecode(const std::string &s, bool keepslashes)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        int hi = s[i] == '%' && i + 2 < s.size() ? hexval(s[i + 1]) : -1;
        int lo = hi >= 0 ? hexval(s[i + 2]) : -1;
        if (lo < 0 || (keepslashes && hi == 2 && lo == 15)) {
            out += s[i];
            continue;
        }
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

bool webbridge_page_link(KroWeb *web, const char *url, bool usergesture)
{
    if (!url)
        return false;
    const char *colon = std::strchr(url, ':');
    std::string scheme(url, colon ? size_t(colon - url) : 0);
    for (char &c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "kro" && scheme != "kromessage")
        return false;
    bool message = scheme == "kromessage";
    const char *prefix = message ? "kromessage:" : "kro:";
    if (!starts_with(url, prefix) || !live(web))
        return true;
    std::string rest = webbridge_percentdecode(url + std::strlen(prefix), true);
    if (web->kroUrlCallback)
        deliver(web, usergesture, [&] { web->kroUrlCallback(web->context, message ? 1 : 0, rest.c_str()); });
    return true;
}

void webbridge_page_programlink(KroWeb *web, kro_int kind, const char *text)
{
    if (live(web) && text && web->kroUrlCallback)
        deliver(web, false, [&] { web->kroUrlCallback(web->context, kind, text); });
}

void webbridge_page_download(KroWeb *web, const char *page, const char *file)
{
    if (!live(web))
        return;
    deliver(web, false, [&] { error("jweb: %s: download of %s refused", page ? page : "", file ? file : ""); });
}

void webbridge_page_lost(KroWeb *web)
{
    if (!web || web->lost || web->freeing)
        return;
    web->lost = true;
    deliver(web, false, [] { error("error loading instance of cocoa bundle"); });  // error objects hear it
}

bool webhost_hasdisplay(void);  // webhost.cpp

bool webbridge_canshow(void) { return s_ops != nullptr || webhost_hasdisplay(); }
