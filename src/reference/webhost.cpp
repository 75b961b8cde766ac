// webhost.cpp - the default engine of the web view's bridge: a WebKit child
// process (the child program "kroplay-web" beside the program; webchild.cpp)
// whose GtkPlug is shown through a juce::XEmbedComponent inside the web
// component. The program itself never links GTK or WebKit: the child is
// started only when a web view first needs it.
//
// The two processes talk in lines over one socket pair (the child's fd 3);
// fields are separated by tabs, and "\\", tab and line feed inside a field
// are escaped. Parent to child: "load URL", "reload", "back", "forward",
// "scroll 0|1", "find WRAP TEXT", "copy", "print". Child to parent:
// "plug ID", "started GESTURE", "title TITLE URL", "finished URL",
// "failed PLUGIN TEXT URL", "res 0|1|2", "link URL GESTURE", "found 0|1",
// "download PAGE FILE" (a download the child refused: nothing was written),
// "key CHARACTER SHIFT ALT" (a Ctrl key the page passes on), "press" (a
// mouse button pressed in the page: the program's open menus close, as at
// a click into any of its own windows). GESTURE is "1" when the user
// clicked a link or sent a form of the page (a script navigating in a click
// handler does not count), and "0" when the page's own script or the
// program asked; a line without it (a child of an earlier build) counts as
// "0". Only a program link's GESTURE makes its message the user's: a page
// reached from the page stays the work that asked for the first page. Fields a line does not know are
// ignored, so that lines may grow.
// A socket (not a pipe) so that writing to a child that died gives an error
// instead of SIGPIPE.
//
// Invariant: a child that cannot start (a missing child program included)
// or dies is reported once (the bridge's page_lost, or the web component's
// line for an engine that could not be made) and never waited for: a child
// that ends, or is ended with its host, is reaped in the background. Main
// thread only.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_extra/juce_gui_extra.h>

#include "kernel/workorigin.h"
#include "platform/display.h"
#include "platform/guiprims.h"
#include "platform/shelllaunch.h"
#include "reference/webbridge.h"
#include "reference/webchild.h"
#include "kernel/binbuf_internal.h"

extern char **environ;

static std::string s_program;  // the child program; empty: WEBCHILD_PROGRAM beside this program

void webhost_setprogram(const char *path) { s_program = path ? path : ""; }

// The child program in the folder of the running program, found through the
// system (the toolkit's executable file is argv[0] taken from the working
// folder, wrong for a program started through PATH); "" when unknown.
static std::string default_program()
{
    std::string exe = guiprim_executablepath();
    const size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos)
        return "";
    return exe.substr(0, slash + 1) + WEBCHILD_PROGRAM;
}

bool webhost_hasdisplay(void)
{
    return display_available() != 0;
}

static const char *field(const std::vector<std::string> &f, size_t i) { return i < f.size() ? f[i].c_str() : ""; }

bool webhost_pageline(KroWeb *web, const std::vector<std::string> &f)
{
    const std::string &what = f[0];
    auto flag = [&f](size_t i) { return std::strcmp(field(f, i), "1") == 0; };
    if (what == "started")
        webbridge_page_started(web, flag(1));
    else if (what == "title")
        webbridge_page_title(web, field(f, 1), field(f, 2));
    else if (what == "finished")
        webbridge_page_finished(web, field(f, 1));
    else if (what == "failed")
        webbridge_page_failed(web, field(f, 2), field(f, 3), flag(1));
    else if (what == "res")
        webbridge_page_resource(web, std::atoi(field(f, 1)));
    else if (what == "link")
        webbridge_page_link(web, field(f, 1), flag(2));
    else if (what == "download")
        webbridge_page_download(web, field(f, 1), field(f, 2));
    else
        return false;
    return true;
}

namespace {

// The toolkit's embedding component queues a call to itself when its
// client reports a new size, and nothing cancels that call when the
// component is deleted: one deleted at once (a view closed, the program
// quitting) leaves the call to run on freed memory. A plug taken out of
// use is therefore first cut from its client (no further calls are
// queued) and deleted by a call queued after the ones already waiting;
// those the event loop never reaches go with the toolkit's end, before
// its display closes (made after the display, deleted before it).
class RetiredPlugs : private juce::DeletedAtShutdown {
public:
    static void retire(std::unique_ptr<juce::XEmbedComponent> embed)
    {
        if (!instance)
            instance = new RetiredPlugs;
        embed->removeClient();
        if (auto *parent = embed->getParentComponent())
            parent->removeChildComponent(embed.get());
        juce::XEmbedComponent *which = embed.get();
        instance->plugs.push_back(std::move(embed));
        juce::MessageManager::callAsync([which] {
            if (!instance)
                return;
            auto &plugs = instance->plugs;
            for (auto it = plugs.begin(); it != plugs.end(); ++it)
                if (it->get() == which) {
                    plugs.erase(it);
                    return;
                }
        });
    }

private:
    ~RetiredPlugs() override { instance = nullptr; }

    static inline RetiredPlugs *instance = nullptr;
    std::vector<std::unique_ptr<juce::XEmbedComponent>> plugs;
};

void retire_embed(std::unique_ptr<juce::XEmbedComponent> embed)
{
    if (embed)
        RetiredPlugs::retire(std::move(embed));
}

// One child and its place in the window.
class WebHost : private juce::Timer {
public:
    WebHost(juce::Component *h, KroWeb *w) : host(h), web(w) {}

    ~WebHost() override
    {
        *alive = false;
        stopTimer();
        retire_embed(std::move(embed));
        if (fd >= 0)
            close(fd);  // the child ends when its command socket closes
        if (pid > 0) {
            kill(pid, SIGTERM);
            sysprim_reap(pid);
        }
    }

    bool start()
    {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
            return false;
        const std::string program = s_program.empty() ? default_program() : s_program;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, sv[1], 3);
        // The child's own lines (the toolkit's banner) stay out of the program's output.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
        posix_spawnattr_t attr;
        int rc = sysprim_spawnattr_init(&attr);
        if (rc == 0) {
            rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
            posix_spawnattr_destroy(&attr);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(sv[1]);
        if (rc != 0) {
            pid = -1;
            close(sv[0]);
            return false;
        }
        fd = sv[0];
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        startTimer(10);
        return true;
    }

    void send(const std::string &line)
    {
        if (fd < 0)
            return;
        std::string data = line + "\n";
        const char *p = data.data();
        size_t left = data.size();
        while (left > 0) {
            ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
            if (n < 0 && errno == EAGAIN) {
                pollfd pfd{fd, POLLOUT, 0};
                if (poll(&pfd, 1, 1000) <= 0)
                    break;
                continue;
            }
            if (n <= 0) {
                lost();
                return;
            }
            p += n;
            left -= size_t(n);
        }
    }

    // Sends a search and waits (at most 2 s) for its answer; other lines
    // that arrive meanwhile are handled after it.
    kro_int find(const char *text, kro_int wrap)
    {
        send("find\t" + std::string(wrap ? "1" : "0") + "\t" + webchild_escape(text));
        double until = juce::Time::getMillisecondCounterHiRes() + 2000;
        while (fd >= 0 && juce::Time::getMillisecondCounterHiRes() < until) {
            readAvailable();
            for (auto it = lines.begin(); it != lines.end(); ++it) {
                std::vector<std::string> f = webchild_split(*it);
                if (f[0] == "found") {
                    lines.erase(it);
                    return f.size() > 1 && f[1] == "1";
                }
            }
            pollfd pfd{fd, POLLIN, 0};
            poll(&pfd, 1, 50);
        }
        return 0;
    }

private:
    void timerCallback() override
    {
        readAvailable();
        // A line may end the host: a key the page passes on that quits, or a
        // link whose message closes the window.
        const std::shared_ptr<bool> still = alive;
        while (*still && !lines.empty() && web) {
            std::string line = lines.front();
            lines.pop_front();
            handle(webchild_split(line));
        }
    }

    void readAvailable()
    {
        char buffer[4096];
        while (fd >= 0) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                pending.append(buffer, size_t(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                lost();
            break;
        }
        size_t at;
        while ((at = pending.find('\n')) != std::string::npos) {
            lines.push_back(pending.substr(0, at));
            pending.erase(0, at + 1);
        }
    }

    void lost()
    {
        stopTimer();
        if (fd >= 0)
            close(fd);
        fd = -1;
        if (pid > 0)
            sysprim_reap(pid);
        pid = -1;
        retire_embed(std::move(embed));
        webbridge_page_lost(web);
    }

    void handle(const std::vector<std::string> &f)
    {
        const std::string &what = f[0];
        if (what == "plug")
            showPlug(std::strtoul(field(f, 1), nullptr, 10));
        else if (what == "key")
            shortcut(field(f, 1)[0], field(f, 2)[0] == '1', field(f, 3)[0] == '1');
        else if (what == "press")
            juce::PopupMenu::dismissAllActiveMenus();
        else
            webhost_pageline(web, f);
    }

    // A Ctrl key pressed in the page: the window holding the view takes it
    // as it takes its own keys (its menu shortcuts), as the user's key.
    void shortcut(char c, bool shift, bool alt)
    {
        juce::Component *top = host->getTopLevelComponent();
        if (!top || c == 0)
            return;
        workorigin_userevent event;
        int mods = juce::ModifierKeys::ctrlModifier;
        if (shift)
            mods |= juce::ModifierKeys::shiftModifier;
        if (alt)
            mods |= juce::ModifierKeys::altModifier;
        const int code = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        top->keyPressed(juce::KeyPress(code, juce::ModifierKeys(mods), 0));
    }

    void showPlug(unsigned long id)
    {
        embed = std::make_unique<juce::XEmbedComponent>(id, true, false);
        host->addAndMakeVisible(*embed);
        embed->setBounds(host->getLocalBounds());
    }

    juce::Component *host;  // the web component; not owned
    KroWeb *web;            // the bridge instance; not owned
    pid_t pid = -1;         // the child
    int fd = -1;            // our end of the socket pair; -1 once the child is gone
    std::string pending;    // bytes after the last complete line
    std::deque<std::string> lines;  // complete lines not handled yet
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // false once the destructor runs
    std::unique_ptr<juce::XEmbedComponent> embed;  // the child's plug; null until it reports it
};

WebHost *host_of(void *engine) { return static_cast<WebHost *>(engine); }

void *host_make(void *host, KroWeb *web)
{
    if (!webhost_hasdisplay() || !host)
        return nullptr;
    auto *h = new WebHost(static_cast<juce::Component *>(host), web);
    if (!h->start()) {
        delete h;
        return nullptr;
    }
    return h;
}

void host_free(void *e) { delete host_of(e); }
void host_load(void *e, const char *url) { host_of(e)->send("load\t" + webchild_escape(url)); }
void host_reload(void *e) { host_of(e)->send("reload"); }
void host_back(void *e) { host_of(e)->send("back"); }
void host_forward(void *e) { host_of(e)->send("forward"); }
void host_scroll(void *e, kro_int on) { host_of(e)->send(on ? "scroll\t1" : "scroll\t0"); }
kro_int host_find(void *e, const char *text, kro_int wrap) { return host_of(e)->find(text, wrap); }
void host_copy(void *e) { host_of(e)->send("copy"); }
void host_print(void *e) { host_of(e)->send("print"); }

// The page's editing commands stay with WebKit's own keys and menu: the
// child offers none to the box.
const t_webbridge_ops s_host_ops = {host_make, host_free,   host_load, host_reload, host_back,
                                    host_forward, host_scroll, host_find, host_copy, host_print, nullptr,
                                    nullptr,   nullptr};

}  // namespace

const t_webbridge_ops *webhost_ops(void) { return &s_host_ops; }
