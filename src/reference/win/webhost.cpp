// webhost.cpp - the web view's engine on Windows: the system's WebBrowser
// control (webcontrol.h) shown inside the web component. What the control's
// watcher reports becomes the bridge's page events: a title is kept until the
// top-level document completes, which then reports the title and the URL
// (history); a failed load reports its status code; a program link reaches
// the box decoded as a whole.
//
// Invariant: an engine's events name its bridge instance only while the
// engine lives (the control forgets the engine before it goes). Main thread.
#include <string>

#include "reference/webbridge.h"
#include "reference/win/webcontrol.h"

namespace {

struct WinWebEngine {
    explicit WinWebEngine(KroWeb *w);
    KroWeb *web;        // the bridge instance; not owned
    std::string title;  // the page's latest title, "" before one
    WinWebControl control;
};

WinWebEngine *engine_of(void *e) { return static_cast<WinWebEngine *>(e); }

void on_title(void *e, const char *title) { engine_of(e)->title = title; }

void on_history(void *e, const char *url)
{
    WinWebEngine *engine = engine_of(e);
    webbridge_page_title(engine->web, engine->title.c_str(), url);
}

void on_error(void *e, long status) { webbridge_page_failed(engine_of(e)->web, std::to_string(status).c_str(), "", false); }

void on_link(void *e, kro_int kind, const char *text) { webbridge_page_programlink(engine_of(e)->web, kind, text); }

const t_webwatcher_sink kSink = {on_title, on_history, on_error, on_link};

WinWebEngine::WinWebEngine(KroWeb *w) : web(w), control(this, &kSink) {}

void *host_make(void *host, KroWeb *web)
{
    if (!host)
        return nullptr;
    auto *engine = new WinWebEngine(web);
    auto *component = static_cast<juce::Component *>(host);
    component->addAndMakeVisible(engine->control);
    engine->control.setBounds(component->getLocalBounds());
    return engine;
}

void host_free(void *e)
{
    WinWebEngine *engine = engine_of(e);
    engine->control.forgetBox();
    delete engine;
}

void host_load(void *e, const char *url)
{
    WinWebEngine *engine = engine_of(e);
    engine->title.clear();
    engine->control.navigate(url);
}

void host_reload(void *e) { engine_of(e)->control.reload(); }
void host_scroll(void *e, kro_int on) { engine_of(e)->control.setScrollbars(on != 0); }
void host_copy(void *e) { engine_of(e)->control.execCommand(15); }

kro_int host_search(void *e, const char *text, kro_int forward)
{
    return engine_of(e)->control.search(text, forward != 0) ? 1 : 0;
}

// The control's document commands: cut 16, copy 15, paste 26, select all 31.
DWORD document_command(t_webedit command)
{
    static const DWORD ids[] = {16, 15, 26, 31};
    return ids[command];
}

void host_edit(void *e, t_webedit command) { engine_of(e)->control.execCommand(document_command(command)); }

kro_int host_canedit(void *e, t_webedit command)
{
    return engine_of(e)->control.queryCommandEnabled(document_command(command)) ? 1 : 0;
}

// Back and forward step through the box's own navigation stack (a new load),
// so the engine has none of its own; printing is the control's own menu's.
const t_webbridge_ops s_host_ops = {host_make, host_free,   host_load,   host_reload, nullptr,
                                    nullptr,   host_scroll, nullptr,     host_copy,   nullptr,
                                    host_search, host_edit, host_canedit};

}  // namespace

const t_webbridge_ops *webhost_ops(void) { return &s_host_ops; }

// A window can always hold the control on Windows.
bool webhost_hasdisplay(void) { return true; }
