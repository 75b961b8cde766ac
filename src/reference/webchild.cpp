// webchild.cpp - the body of the web view's child program ("kroplay-web"):
// a GtkPlug holding a WebKit view, driven by command lines from the parent
// on descriptor 3 and reporting page events back on it (protocol:
// webhost.cpp).
//
// The page's links of scheme "kro" and "kromessage" are never loaded: they
// are reported as "link" lines. Those lines and "started" say whether a
// user's gesture in the page (a click, a key) asked for the link or the load,
// as the engine tells of each navigation; the program lets a page's own
// script do less than its user. A page that asks for a new window loads in
// this view. No download is let write a file: each is cancelled and reported
// as a "download" line; what pages store stays in memory. The view offers no
// object to page scripts. The process ends when the parent closes its end.
// Built into the child program only, with webline.cpp and its entry point
// (app/webmain.cpp): it alone links GTK and WebKit, and it uses nothing else
// of the program.
#include "reference/webchild.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int kFd = 3;  // the socket to the parent

struct Child {
    WebKitWebView *view = nullptr;
    WebKitUserContentManager *content = nullptr;
    std::string pending;      // bytes after the last complete command line
    std::string findtext;     // text of the search in progress, "" when none
    bool findwrap = true;     // its wrap option
    bool finding = false;     // a search waits for its answer
    std::string title;        // the title reported for the load in progress
    guint serial = 0;         // number of the load in progress
    std::string navigating;   // address of the last navigation the engine was let go to
    bool refused = false;     // the load in progress stands in for a refused one
    bool gesture = false;     // a user's gesture asked for the navigation the engine was last let go to
    bool carried = false;     // a user's gesture asked for the new window whose address loads next here
};

Child s_child;

void send_line(const std::string &line)
{
    std::string data = line + "\n";
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = send(kFd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

void send_fields(std::initializer_list<std::string> fields)
{
    std::string line;
    for (const std::string &f : fields)
        line += (line.empty() ? "" : "\t") + webchild_escape(f);
    send_line(line);
}

std::string current_uri()
{
    const char *u = webkit_web_view_get_uri(s_child.view);
    return u ? u : "";
}

bool is_program_link(const char *uri)
{
    return uri && (g_ascii_strncasecmp(uri, "kro:", 4) == 0 || g_ascii_strncasecmp(uri, "kromessage:", 11) == 0);
}

// The program's documentation folder ("docs" beside the program), with a
// trailing slash; empty when it cannot be found.
const std::string &docs_folder()
{
    static const std::string folder = [] {
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0)
            return std::string();
        exe[n] = 0;
        std::string docs(exe);
        docs.resize(docs.find_last_of('/') + 1);
        docs += "docs";
        char *real = realpath(docs.c_str(), nullptr);
        if (!real)
            return std::string();
        docs = std::string(real) + "/";
        free(real);
        return docs;
    }();
    return folder;
}

// Whether the address is a file of the documentation folder.
bool in_docs(const char *uri)
{
    if (!uri || g_ascii_strncasecmp(uri, "file:", 5) != 0 || docs_folder().empty())
        return false;
    gchar *path = g_filename_from_uri(uri, nullptr, nullptr);
    if (!path)
        return false;
    char *real = realpath(path, nullptr);
    g_free(path);
    const bool inside = real && std::strncmp(real, docs_folder().c_str(), docs_folder().size()) == 0;
    free(real);
    return inside;
}

// The reference pages and vignettes are XML shown through an XSL style sheet
// beside them, which the engine fetches only for a page allowed to read files
// of its own kind of address. Only pages of the documentation folder get that.
void set_file_access_for(const char *uri)
{
    WebKitSettings *settings = webkit_web_view_get_settings(s_child.view);
    const gboolean allow = in_docs(uri) ? TRUE : FALSE;
    if (webkit_settings_get_allow_file_access_from_file_urls(settings) != allow)
        webkit_settings_set_allow_file_access_from_file_urls(settings, allow);
}

//==============================================================================
// Page events.

// Reports the page title once per load (the engine may tell it late, after
// the load has finished, or more than once).
void report_title(WebKitWebView *view)
{
    const char *t = webkit_web_view_get_title(view);
    if (!t || !*t || s_child.title == t)
        return;
    s_child.title = t;
    send_fields({"title", t, current_uri()});
}

void on_title(WebKitWebView *view, GParamSpec *, gpointer) { report_title(view); }

// The title read from the page after a finish that came before the title
// notification; then the finish. Dropped when another load began meanwhile.
void finish_with_title(GObject *view, GAsyncResult *result, gpointer serial)
{
    JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (GPOINTER_TO_UINT(serial) != s_child.serial) {
        if (value)
            g_object_unref(value);
        return;
    }
    if (value && jsc_value_is_string(value) && s_child.title.empty()) {
        char *t = jsc_value_to_string(value);
        if (t && *t) {
            s_child.title = t;
            send_fields({"title", t, current_uri()});
        }
        g_free(t);
    }
    if (value)
        g_object_unref(value);
    send_fields({"finished", current_uri()});
}

// The engine may tell the title only after the load has finished: a finish
// without a title asks the page for it first, so that the title comes first.
// The engine refuses some addresses without a failure of their own (ports it
// never contacts, such as 9): it shows an empty page instead. A main-frame
// load that commits the empty page when another address was asked for is that
// refusal, and is reported as the failed load it is.
bool refused_load()
{
    return current_uri() == "about:blank" && !s_child.navigating.empty() && s_child.navigating != "about:blank";
}

void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_STARTED) {
        s_child.serial++;
        s_child.title.clear();
        s_child.refused = false;
        send_fields({"started", s_child.gesture ? "1" : "0"});
        s_child.gesture = false;
    } else if (event == WEBKIT_LOAD_COMMITTED && refused_load()) {
        s_child.refused = true;
        send_fields({"failed", "0", "Not allowed to use restricted network port", s_child.navigating});
    } else if (event == WEBKIT_LOAD_FINISHED && s_child.refused) {
        s_child.refused = false;  // the empty page has no title or address of its own to report
    } else if (event == WEBKIT_LOAD_FINISHED) {
        report_title(view);
        if (!s_child.title.empty()) {
            send_fields({"finished", current_uri()});
            return;
        }
        const char *script = "document.title";
        webkit_web_view_evaluate_javascript(view, script, -1, "kroplay", nullptr, nullptr, finish_with_title,
                                            GUINT_TO_POINTER(s_child.serial));
    }
}

gboolean on_load_failed(WebKitWebView *, WebKitLoadEvent, gchar *uri, GError *error, gpointer)
{
    // A navigation this child refused (a program link) is no failure.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        return TRUE;
    bool plugin = g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
    send_fields({"failed", plugin ? "1" : "0", error->message, uri ? uri : ""});
    return TRUE;
}

void on_resource_failed(WebKitWebResource *resource, GError *, gpointer)
{
    g_object_set_data(G_OBJECT(resource), "kro-failed", GINT_TO_POINTER(1));
    send_line("res\t2");
}

void on_resource_finished(WebKitWebResource *resource, gpointer)
{
    if (!g_object_get_data(G_OBJECT(resource), "kro-failed"))
        send_line("res\t1");
}

void on_resource_started(WebKitWebView *, WebKitWebResource *resource, WebKitURIRequest *, gpointer)
{
    send_line("res\t0");
    g_signal_connect(resource, "failed", G_CALLBACK(on_resource_failed), nullptr);
    g_signal_connect(resource, "finished", G_CALLBACK(on_resource_finished), nullptr);
}

// Whether the user asked for the navigation: a link clicked or a form sent
// by the user's own gesture. A script that navigates inside a click handler
// has a gesture too, but what it asks for is the page's choice.
static bool users_navigation(WebKitNavigationAction *action)
{
    const WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
    return webkit_navigation_action_is_user_gesture(action) &&
           (how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || how == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED);
}

gboolean on_decide_policy(WebKitWebView *view, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                          gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto *nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool gesture = users_navigation(action);
    if (is_program_link(uri)) {
        send_fields({"link", uri, gesture ? "1" : "0"});
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        set_file_access_for(uri);
        s_child.carried = gesture;
        webkit_web_view_load_uri(view, uri);
        return TRUE;
    }
    set_file_access_for(uri);
    s_child.navigating = uri ? uri : "";
    s_child.gesture = gesture || s_child.carried;
    s_child.carried = false;
    return FALSE;
}

// Downloads. No page writes files: whatever starts a download (a link with
// "download", a script clicking one, an address the engine cannot show), the
// download is cancelled before it has a destination, so nothing is written,
// and the program is told the page and the file's name ("download PAGE
// FILE") to say so.
// Reports the download once, named by the file the page suggests, else by
// its address.
void report_download(WebKitDownload *download, const char *suggested)
{
    if (g_object_get_data(G_OBJECT(download), "kro-reported"))
        return;
    g_object_set_data(G_OBJECT(download), "kro-reported", GINT_TO_POINTER(1));
    WebKitWebView *view = webkit_download_get_web_view(download);
    const char *page = view ? webkit_web_view_get_uri(view) : nullptr;
    const char *file = suggested && *suggested ? suggested
                                               : webkit_uri_request_get_uri(webkit_download_get_request(download));
    send_fields({"download", page ? page : "", file ? file : ""});
}

gboolean on_decide_destination(WebKitDownload *download, gchar *suggested, gpointer)
{
    report_download(download, suggested);
    webkit_download_cancel(download);
    return TRUE;
}

// A download the engine ended before it asked for a destination (the page
// went on meanwhile) wrote nothing either; it is reported all the same.
void on_download_failed(WebKitDownload *download, GError *, gpointer) { report_download(download, nullptr); }

void on_download_started(WebKitWebContext *, WebKitDownload *download, gpointer)
{
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

// A page asking for a new window: its request loads in this view.
GtkWidget *on_create(WebKitWebView *view, WebKitNavigationAction *action, gpointer)
{
    const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool gesture = users_navigation(action);
    if (is_program_link(uri)) {
        send_fields({"link", uri, gesture ? "1" : "0"});
    } else if (uri && *uri) {
        s_child.carried = gesture;
        webkit_web_view_load_uri(view, uri);
    }
    return nullptr;
}

// The default menu without items that open new windows, download, or step
// through the engine's own history, nor items of no listed kind.
gboolean on_context_menu(WebKitWebView *, WebKitContextMenu *menu, GdkEvent *, WebKitHitTestResult *, gpointer)
{
    static const WebKitContextMenuAction dropped[] = {
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,  WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
        WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,               WEBKIT_CONTEXT_MENU_ACTION_CUSTOM,
        WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION};
    GList *items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList *l = items; l; l = l->next) {
        auto *item = static_cast<WebKitContextMenuItem *>(l->data);
        WebKitContextMenuAction a = webkit_context_menu_item_get_stock_action(item);
        for (WebKitContextMenuAction d : dropped)
            if (a == d && !webkit_context_menu_item_is_separator(item))
                webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0;
}

void on_found(WebKitFindController *, guint, gpointer)
{
    if (s_child.finding)
        send_line("found\t1");
    s_child.finding = false;
}

void on_not_found(WebKitFindController *, gpointer)
{
    if (s_child.finding)
        send_line("found\t0");
    s_child.finding = false;
}

//==============================================================================
// Commands.

void set_scrollbars(bool on)
{
    webkit_user_content_manager_remove_all_style_sheets(s_child.content);
    if (on)
        return;
    WebKitUserStyleSheet *sheet = webkit_user_style_sheet_new(
        "html, body { overflow: hidden !important; }", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(s_child.content, sheet);
    webkit_user_style_sheet_unref(sheet);
}

void find(const std::string &text, bool wrap)
{
    WebKitFindController *fc = webkit_web_view_get_find_controller(s_child.view);
    s_child.finding = true;
    if (text == s_child.findtext && wrap == s_child.findwrap) {
        webkit_find_controller_search_next(fc);
        return;
    }
    s_child.findtext = text;
    s_child.findwrap = wrap;
    guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | (wrap ? WEBKIT_FIND_OPTIONS_WRAP_AROUND : 0);
    webkit_find_controller_search(fc, text.c_str(), options, G_MAXUINT);
}

void run_command(const std::vector<std::string> &f)
{
    const std::string &c = f[0];
    const std::string arg = f.size() > 1 ? f[1] : "";
    s_child.carried = false;  // what the program asks for is no gesture in the page
    if (c == "load") {
        set_file_access_for(arg.c_str());
        webkit_web_view_load_uri(s_child.view, arg.c_str());
    }
    else if (c == "reload")
        webkit_web_view_reload(s_child.view);
    else if (c == "back")
        webkit_web_view_go_back(s_child.view);
    else if (c == "forward")
        webkit_web_view_go_forward(s_child.view);
    else if (c == "scroll")
        set_scrollbars(arg == "1");
    else if (c == "find")
        find(f.size() > 2 ? f[2] : "", arg == "1");
    else if (c == "copy")
        webkit_web_view_execute_editing_command(s_child.view, WEBKIT_EDITING_COMMAND_COPY);
    else if (c == "print")
        webkit_print_operation_run_dialog(webkit_print_operation_new(s_child.view), nullptr);
}

gboolean on_input(GIOChannel *, GIOCondition, gpointer)
{
    char buffer[4096];
    ssize_t n = recv(kFd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        gtk_main_quit();
        return FALSE;
    }
    s_child.pending.append(buffer, size_t(n));
    size_t at;
    while ((at = s_child.pending.find('\n')) != std::string::npos) {
        std::string line = s_child.pending.substr(0, at);
        s_child.pending.erase(0, at + 1);
        run_command(webchild_split(line));
    }
    return TRUE;
}

// A key with Ctrl held that the page has no use of (everything but the
// editing keys: copy, cut, paste, select all, undo) goes to the program as
// "key CHARACTER SHIFT ALT", so that its menu shortcuts (Close, Quit, ...)
// work while the page has the keyboard.
gboolean on_key(GtkWidget *, GdkEventKey *event, gpointer)
{
    if (!(event->state & GDK_CONTROL_MASK))
        return FALSE;
    const guint32 c = gdk_keyval_to_unicode(gdk_keyval_to_lower(event->keyval));
    if (c < 0x21 || c > 0x7e || std::strchr("cxvaz", int(c)))
        return FALSE;
    send_fields({"key", std::string(1, char(c)), (event->state & GDK_SHIFT_MASK) ? "1" : "0",
                 (event->state & GDK_MOD1_MASK) ? "1" : "0"});
    return TRUE;
}

// A mouse button pressed in the page: the program hears of it, since a
// click into another program's window (this page's) does not reach it, and
// a menu of its own left open would stay on screen over the page.
gboolean on_press(GtkWidget *, GdkEventButton *, gpointer)
{
    send_line("press");
    return FALSE;
}

void connect_view(WebKitWebView *view)
{
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_started), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(webkit_web_view_get_context(view), "download-started", G_CALLBACK(on_download_started), nullptr);
    WebKitFindController *fc = webkit_web_view_get_find_controller(view);
    g_signal_connect(fc, "found-text", G_CALLBACK(on_found), nullptr);
    g_signal_connect(fc, "failed-to-find-text", G_CALLBACK(on_not_found), nullptr);
}

}  // namespace

int webchild_main(int, char **)
{
    // Started any other way than by the program, there is no parent to talk to.
    struct stat fd_stat;
    if (fstat(kFd, &fd_stat) != 0 || !S_ISSOCK(fd_stat.st_mode)) {
        std::fprintf(stderr, "%s: the web views' child program, started by kroplay only\n", WEBCHILD_PROGRAM);
        return 2;
    }
    // Xvfb and software-only displays draw nothing through the compositor.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    if (!gtk_init_check(nullptr, nullptr))
        return 1;
    GtkWidget *plug = gtk_plug_new(0);
    s_child.content = webkit_user_content_manager_new();
    // The engine keeps what pages store (local storage, databases, caches,
    // cookies) in memory only, for the child's life: a page writes no file
    // into the user's folders on its own.
    WebKitWebContext *context = webkit_web_context_new_ephemeral();
    s_child.view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", s_child.content, nullptr));
    g_object_unref(context);
    WebKitSettings *settings = webkit_web_view_get_settings(s_child.view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    connect_view(s_child.view);
    set_scrollbars(false);
    gtk_container_add(GTK_CONTAINER(plug), GTK_WIDGET(s_child.view));
    g_signal_connect(plug, "key-press-event", G_CALLBACK(on_key), nullptr);
    gtk_widget_show_all(plug);
    GIOChannel *channel = g_io_channel_unix_new(kFd);
    g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);
    send_fields({"plug", std::to_string(gtk_plug_get_id(GTK_PLUG(plug)))});
    gtk_main();
    return 0;
}
