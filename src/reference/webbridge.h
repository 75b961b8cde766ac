// webbridge.h - the platform bridge of the web view: plain functions on an
// opaque bridge instance, and the five callbacks by which the page reports
// back to its "jweb" box (title, resources, history, error, program links).
//
// The shared part (webbridge.cpp) keeps what every platform does alike: the
// URL fix-up, the "kro:"/"kromessage:" links, the title/finish/error rules,
// the resource counters and the find counter. What touches a real web engine
// sits behind a replaceable table of operations (t_webbridge_ops): the
// default is the WebKit child process (webhost.cpp); tests install a fake
// one and feed page events through the webbridge_page_* calls.
//
// Whose work a page's events are: each instance keeps the origin of the
// work that asked for the page it shows (workorigin.h), and every callback
// from the page runs as that work, never as a user's event (the toolkit may
// hand the engine's events over inside a nested loop of one). A page a user
// asked for has no origin. What a user's gesture in the page asks for (a
// link clicked) is the user's: a program link so asked is delivered inside a
// user's event, and a page so asked for has no origin.
//
// Main thread only: the operations, the page events and the callbacks all
// run on the toolkit's message thread.
#pragma once

#include <string>

#include "kro/kro_types.h"

struct t_workorigin;

// Callbacks; the first argument is the context given to NewKroWebInstance
// (the box). Texts are UTF-8 and stay the caller's: copy what is kept.
typedef void (*t_webtitle_fn)(void *context, const char *title);
typedef void (*t_webresource_fn)(void *context, kro_int total, kro_int completed, kro_int failed);
typedef void (*t_webhistory_fn)(void *context, const char *url);
typedef void (*t_weberror_fn)(void *context, const char *text);
typedef void (*t_webkrourl_fn)(void *context, kro_int kind, const char *text);

struct KroWeb;  // one bridge instance; opaque outside webbridge.cpp

// The editing commands of a page (the order of the documentation window's
// Edit menu).
enum t_webedit { WEBEDIT_CUT, WEBEDIT_COPY, WEBEDIT_PASTE, WEBEDIT_SELECTALL };

// What a platform body does with its engine. `engine` is the body's own
// record for one web view, made by make and freed by free. Every operation
// may be null (nothing is done, and a search finds nothing).
struct t_webbridge_ops {
    // A new engine shown inside host (a juce::Component*, not owned), with
    // its events going to web (not owned). Null on failure.
    void *(*make)(void *host, KroWeb *web);
    void (*free)(void *engine);
    void (*load)(void *engine, const char *url);  // url already fixed up
    void (*reload)(void *engine);
    void (*back)(void *engine);
    void (*forward)(void *engine);
    void (*setscrollbars)(void *engine, kro_int on);
    // One forward search, case-insensitive; answers 1 when a match was found.
    kro_int (*find)(void *engine, const char *text, kro_int wrap);
    void (*copy)(void *engine);
    void (*print)(void *engine);
    // A search that goes on from the page's selection and wraps by itself
    // (forward 1, backward 0); when set, each search runs it once and the
    // find counter is left alone.
    kro_int (*search)(void *engine, const char *text, kro_int forward);
    // Runs an editing command on the page, and tells whether it can run now
    // (1) or not (0). Engines without them edit nothing and answer 0.
    void (*edit)(void *engine, t_webedit command);
    kro_int (*canedit)(void *engine, t_webedit command);
};

// The operations in use; null gives back the default (the WebKit child).
// Returns the table that was in use. The table is not copied.
const t_webbridge_ops *webbridge_setops(const t_webbridge_ops *ops);

// The fix-up of a typed address: a text that begins with a URL scheme
// ("file:", "https:", "a:") is left as it is; otherwise no ":" gets
// "http://" in front, then no "." gets ".com" behind; the empty text is
// "about:blank".
std::string webbridge_fixurl(const std::string &text);

// Every "%" with two hexadecimal digits decoded (malformed escapes stay as
// written); with keepslashes an escaped slash ("%2F") stays escaped, so that
// a slash inside one piece of a link survives the split into pieces.
std::string webbridge_percentdecode(const std::string &s, bool keepslashes);

//==============================================================================
// The bridge functions, called by the web component.

KRO_EXTERN_C_BEGIN

// A new instance over the native view host (a juce::Component*, not owned)
// for context; null when the engine cannot be made. Caller frees with
// FreeKroWebInstance.
KroWeb *NewKroWebInstance(void *host, void *context);
// Marks the instance as freeing (no callback, no load from then on) and frees it.
void FreeKroWebInstance(KroWeb *web);
// Loads the URL after the fix-up, or hands a "kro:"/"kromessage:" link
// (the text after the prefix, unchanged) to the kro-URL callback; asked for
// by the work running now (webbridge_load).
void LoadURL(KroWeb *web, const char *url);
// Reloads the page shown, whose events stay the work that asked for it.
void Reload(KroWeb *web);
void Back(KroWeb *web);
void Forward(KroWeb *web);
void SetScrollbars(KroWeb *web, kro_int on);
void SetTitleCallback(KroWeb *web, t_webtitle_fn fn);
void SetResourceCallback(KroWeb *web, t_webresource_fn fn);
void SetHistoryCallback(KroWeb *web, t_webhistory_fn fn);
void SetErrorCallback(KroWeb *web, t_weberror_fn fn);
void SetKroUrlCallback(KroWeb *web, t_webkrourl_fn fn);
// Find in page through the counter shared by every web view: see webbridge.cpp.
// Answers the new counter.
kro_int SearchForward(KroWeb *web, const char *text, kro_int newsearch);
kro_int SearchBackward(KroWeb *web, const char *text, kro_int newsearch);
void CopySelected(KroWeb *web);
void Print(KroWeb *web);

KRO_EXTERN_C_END

// LoadURL asked for by the work of origin (null: a user's, or no
// document's): a page loaded has that origin, and a program link runs as
// that work.
void webbridge_load(KroWeb *web, const char *url, const t_workorigin *origin);
// Reloads the page shown, from now on the page of the work of origin.
void webbridge_reload(KroWeb *web, const t_workorigin *origin);

// An editing command on the page, and whether it can run now (false without
// an instance or when the engine has no editing).
void webbridge_edit(KroWeb *web, t_webedit command);
bool webbridge_canedit(KroWeb *web, t_webedit command);

// The shared find counter (tests look at it).
kro_int webbridge_searchcount(void);

//==============================================================================
// Page events, reported by a platform body for its instance.

// A load of the main frame started: no title yet, resource counters 0.
// usergesture: a user's gesture in the page asked for it; the new page keeps
// the origin of the work that asked for the first all the same (a page's
// links are the page's choice).
void webbridge_page_started(KroWeb *web, bool usergesture = false);
// The main frame received its title; url: the main frame's URL (may be empty).
void webbridge_page_title(KroWeb *web, const char *title, const char *url);
// A load of the main frame finished; url: its URL (may be empty).
void webbridge_page_finished(KroWeb *web, const char *url);
// A load failed; plugin: the load was taken over by a plug-in (a finish).
void webbridge_page_failed(KroWeb *web, const char *text, const char *url, bool plugin);
// One resource request sent, finished or failed (0, 1, 2).
void webbridge_page_resource(KroWeb *web, int what);
// The page followed or asked for a link of scheme "kro" or "kromessage":
// answers true when the link was taken (the navigation must be ignored).
// usergesture: a user's gesture in the page asked for it (it is then
// delivered as a user's event).
bool webbridge_page_link(KroWeb *web, const char *url, bool usergesture = false);
// A program link that the engine took itself: kind 0 "kro:", 1 "kromessage:",
// text the rest after the prefix, decoded as the engine decodes links.
void webbridge_page_programlink(KroWeb *web, kro_int kind, const char *text);
// The engine refused a download the page started (nothing was written):
// posts "jweb: <page>: download of <file> refused" as the page's work.
void webbridge_page_download(KroWeb *web, const char *page, const char *file);
// The engine is gone (the child died or never started): posts
// "error loading instance of cocoa bundle" once per instance.
void webbridge_page_lost(KroWeb *web);

// Whether pages can be shown: a test's engine is installed, or there is a
// display for the WebKit child.
bool webbridge_canshow(void);
