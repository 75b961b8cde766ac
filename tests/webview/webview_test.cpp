// webview_test.cpp - the web-view box over the real WebKit child program, on
// a private X server: titles, URLs, resources, program links from scripts,
// new windows and failed loads, and a child program that is missing or ends
// at once. Pages are file fixtures and a local HTTP server of the test; HOME
// is a private folder.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/extensions/XTest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "kernel/workorigin.h"
#include "kro/loader.h"
#include "kro/path.h"
#include "reference/jweb_fixture.h"
#include "reference/webchild.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/made.h"
#include "support/pumping.h"
#include "support/tempdir.h"
#include "support/xscreen.h"
#include "support/xvfb.h"
#include "files/loader_internal.h"
#include "files/workgate.h"

using namespace kro_test;

// The toolkit's entry for the events of embedded windows, which its event
// loop calls (declared in its embedding header).
namespace juce {
bool juce_handleXEmbedEvent(ComponentPeer *, void *);
}

namespace {

const auto *const g_xvfb = ::testing::AddGlobalTestEnvironment(new kro_test::XvfbEnvironment);

// A top-level window for the views' components.
struct HostWindow : juce::Component {
    HostWindow()
    {
        setBounds(0, 0, 800, 600);
        setOpaque(true);
        addToDesktop(0);
        setVisible(true);
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

class RealWebTest : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        webbridge_setops(nullptr);
        webhost_setprogram(KRO_WEB_PROGRAM);
        home_was_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", home_.path.c_str(), 1);
    }
    void TearDown() override
    {
        pump(200);
        WebTest::TearDown();
        webhost_setprogram(nullptr);
        setenv("HOME", home_was_.c_str(), 1);
    }

    // A box over a visible window, its view locked; the child is started.
    t_jweb *shown_box()
    {
        t_jweb *x = make({0, 0, 600, 400});
        auto *v = static_cast<TestView *>(testview_new());
        delete v->component;
        v->component = new HostWindow;
        v->locked = 1;
        views_.push_back(v);
        object_method(x, gensym("newpatcherview"), v);
        return x;
    }

    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

    // Runs the message loop until a sink line satisfies pred (a failure
    // naming what after a generous deadline); every line seen is kept in
    // seen_.
    ::testing::AssertionResult wait_for(const std::function<bool(const std::string &)> &pred,
                                        const std::string &what = "a line of the web view")
    {
        return pump_for(what, [&] {
            for (const std::string &line : sink_taken())
                unread_.push_back(line);
            while (!unread_.empty()) {
                std::string line = unread_.front();
                unread_.erase(unread_.begin());
                seen_.push_back(line);
                if (pred(line))
                    return true;
            }
            return false;
        });
    }
    ::testing::AssertionResult wait_line(const std::string &line)
    {
        return wait_for([&](const std::string &l) { return l == line; }, "the line \"" + line + "\"");
    }

    static std::string fixture(const char *name) { return kro_fixture_path((std::string("web/") + name).c_str()); }

    std::vector<std::string> seen_;    // sink lines seen by wait_for
    std::vector<std::string> unread_;  // sink lines wait_for has not looked at yet
    TempDir home_;
    std::string home_was_;
};


TEST_F(RealWebTest, AFileReportsItsTitleThenItsUrl)
{
    t_jweb *x = shown_box();
    send(x, "readfile", {sym(fixture("kroweb_title.html").c_str())});
    ASSERT_TRUE(wait_line("web: title KroTitle")) << ::testing::PrintToString(seen_);
    std::string url = "web: url file://" + fixture("kroweb_title.html");
    ASSERT_TRUE(wait_line(url)) << ::testing::PrintToString(seen_);
    EXPECT_EQ(x->url, gensym(url.substr(9).c_str()));
}

TEST_F(RealWebTest, ResourcesEndWithTheirCounts)
{
    t_jweb *x = shown_box();
    object_attr_setchar(x, gensym("res_report"), 1);
    send(x, "readfile", {sym(fixture("kroweb_images.html").c_str())});
    EXPECT_TRUE(wait_line("web: resource 4 3 1")) << ::testing::PrintToString(seen_);
}

TEST_F(RealWebTest, AScriptGoingToAKromessageLinkOutputsItAndThePageStays)
{
    t_jweb *x = shown_box();
    send(x, "readfile", {sym(fixture("kroweb_script.html").c_str())});
    ASSERT_TRUE(wait_line("web: kromessage hi 2")) << ::testing::PrintToString(seen_);
    pump(500);
    for (const std::string &l : sink_taken())
        unread_.push_back(l);
    for (const std::string &l : unread_)
        EXPECT_EQ(l.find("web: error"), std::string::npos) << l;
    EXPECT_EQ(x->url, gensym(("file://" + fixture("kroweb_script.html")).c_str()));
}

// A document's folder, a folder outside it, and a box whose program links
// ("kromessage:write/FILE") become "write FILE" to a seq.
class DocumentPageTest : public RealWebTest {
protected:
    void SetUp() override
    {
        RealWebTest::SetUp();
        char leaf[KRO_PATH_MAX] = "";
        ASSERT_EQ(path_frompathname(doc_.path.c_str(), &folder_, leaf), 0);
        route_ = new_by_name("route", {sym("kromessage")});
        seq_ = new_by_name("seq");
        ASSERT_TRUE(route_ && seq_);
    }
    void TearDown() override
    {
        freeobject(seq_);
        freeobject(route_);
        RealWebTest::TearDown();
    }

    // A shown box wired to the route and seq.
    t_jweb *wired_box()
    {
        t_jweb *x = shown_box();
        outlet_add(x->outlet, route_);
        outlet_add(outlet_nth(route_, 0), seq_);
        return x;
    }
    // The program link that asks the seq to write file.
    static std::string write_link(const std::string &file)
    {
        std::string link = "kromessage:write/";
        for (char ch : file)
            link += ch == '/' ? std::string("%2F") : std::string(1, ch);
        return link;
    }
    // Reads page into x as the document loading from doc_ does.
    void read_as_document(t_jweb *x, const std::string &page)
    {
        const int8_t nested = lowload_preload(folder_);
        send(x, "readfile", {sym(page.c_str())});
        lowload_postload(nested);
    }
    // The console line of the seq writing file, or refusing it for a document.
    static std::string write_line(const std::string &file, bool written)
    {
        return written ? "writing: " + file : workgate_refusal("seq", file, "written", "loading", "", true);
    }
    // Runs the message loop until the console shows line; the lines seen go
    // to *lines.
    static ::testing::AssertionResult wait_console(const std::string &line, std::vector<std::string> *lines)
    {
        return pump_for("the console line \"" + line + "\"", [&] {
            for (const std::string &l : console_texts())
                lines->push_back(l);
            return std::find(lines->begin(), lines->end(), line) != lines->end();
        });
    }

    TempDir doc_, outside_;
    int16_t folder_ = 0;
    t_object *route_ = nullptr, *seq_ = nullptr;
};

// A page a loading document asked for is the document's work: its script's
// program link may not have a seq write outside the document's folder. The
// same page asked for by the user writes.
TEST_F(DocumentPageTest, APageScriptsLinkIsTheWorkOfWhoeverAskedForThePage)
{
    const struct {
        const char *who;
        bool by_document;
    } cases[] = {{"a loading document", true}, {"the user", false}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        const std::string file = outside_.file(std::to_string(++n) + ".mid");
        const std::string page = doc_.file("page" + std::to_string(n) + ".html");
        std::ofstream(page) << "<html><body><script>setTimeout(function () { location.href = '"
                            << write_link(file) << "'; }, 50);</script></body></html>";
        t_jweb *x = wired_box();
        console_texts();
        if (c.by_document) {
            read_as_document(x, page);
        } else {
            workorigin_userevent click;
            send(x, "readfile", {sym(page.c_str())});
        }
        std::vector<std::string> lines;
        EXPECT_TRUE(wait_console(write_line(file, !c.by_document), &lines)) << ::testing::PrintToString(lines);
        EXPECT_EQ(std::filesystem::exists(file), !c.by_document);
        outlet_rm(x->outlet, route_);
    }
}

// A click of the user's in a page a loading document asked for: on a program
// link of the page it is the user's (the message writes); anywhere else,
// where the page's own script answers by going to a page of its choosing
// whose script sends the same link, it stays the document's (refused).
TEST_F(DocumentPageTest, AClickInADocumentsPageIsTheUsersOnlyOnAProgramLink)
{
    const std::string by_script = outside_.file("script.mid"), by_link = outside_.file("link.mid");
    std::ofstream(doc_.file("next.html")) << "<html><body><script>setTimeout(function () { location.href = '"
                                          << write_link(by_script) << "'; }, 100);</script></body></html>";
    const std::string link =
        "<a style='display:block;width:100%;height:100vh' href='" + write_link(by_link) + "'>link</a>";
    const struct {
        const char *what, *body;
        std::string link, file;
        bool written;
    } cases[] = {
        {"a click on no link, the page's script going on", "onclick=\"location.href='next.html'\"", "", by_script,
         false},
        {"a click on a program link of the page", "", link, by_link, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page = doc_.file("page" + std::to_string(++n) + ".html");
        std::ofstream(page) << "<html><body style='margin:0;height:100vh' " << c.body << ">" << c.link
                            << "</body></html>";
        t_jweb *x = wired_box();
        read_as_document(x, page);
        // The child tells the page loaded; the click then needs its window
        // embedded over the point.
        ASSERT_TRUE(wait_line("web: url file://" + page)) << ::testing::PrintToString(seen_);
        DisplayConnection display;
        Display *const d = display.d;
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(pump_for("the page shown under the point clicked", [&] { return embedded_under(d, 300, 200); }));
        console_texts();
        XTestFakeMotionEvent(d, -1, 300, 200, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
        std::vector<std::string> lines;
        EXPECT_TRUE(wait_console(write_line(c.file, c.written), &lines)) << ::testing::PrintToString(lines);
        EXPECT_EQ(std::filesystem::exists(c.file), c.written);
        outlet_rm(x->outlet, route_);
    }
}

// No page writes a file, whoever starts the download: a page a loading
// document shows whose script clicks links with "download" (the first over a
// file of the user's Downloads folder), and a link with "download" the user
// clicks. Each is refused with a line naming the page and the file, and the
// Downloads folder holds what it held.
TEST_F(DocumentPageTest, DownloadsAreRefusedWithALineWhoeverStartsThem)
{
    const std::string downloads = home_.path + "/Downloads";
    std::filesystem::create_directories(downloads);
    std::ofstream(downloads + "/victim.txt") << "precious";
    const std::string saver = "<script>function save(name) { var a = document.createElement('a');"
                              " a.href = URL.createObjectURL(new Blob(['overwritten'], {type: 'text/plain'}));"
                              " a.download = name; document.body.appendChild(a); a.click(); }";
    const struct {
        const char *what, *body;
        std::vector<std::string> files;
        bool click;
    } cases[] = {
        {"the page's script, the document's work",
         "addEventListener('load', function () { save('victim.txt');"
         " setTimeout(function () { save('new.txt'); }, 100); });</script>",
         {"victim.txt", "new.txt"},
         false},
        {"the user's click on a link",
         "</script><a style='display:block;width:100%;height:100vh' download='clicked.txt'"
         " href='data:text/plain,overwritten'>save</a>",
         {"clicked.txt"},
         true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string page = doc_.file("save" + std::to_string(++n) + ".html");
        std::ofstream(page) << "<html><body style='margin:0;height:100vh'>" << saver << c.body << "</body></html>";
        t_jweb *x = wired_box();
        console_texts();
        read_as_document(x, page);
        if (c.click) {
            ASSERT_TRUE(wait_line("web: url file://" + page)) << ::testing::PrintToString(seen_);
            DisplayConnection display;
            Display *const d = display.d;
            ASSERT_NE(d, nullptr);
            ASSERT_TRUE(
                pump_for("the page shown under the point clicked", [&] { return embedded_under(d, 300, 200); }));
            XTestFakeMotionEvent(d, -1, 300, 200, 0);
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
            XFlush(d);
        }
        std::vector<std::string> lines;
        for (const std::string &file : c.files)
            EXPECT_TRUE(wait_console("jweb: file://" + page + ": download of " + file + " refused", &lines))
                << ::testing::PrintToString(lines);
        outlet_rm(x->outlet, route_);
    }
    // Each line comes as the child cancels its download, before it has a file.
    std::vector<std::string> held;
    for (const auto &entry : std::filesystem::directory_iterator(downloads))
        held.push_back(entry.path().filename().string());
    EXPECT_EQ(held, std::vector<std::string>{"victim.txt"});
    std::ifstream in(downloads + "/victim.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "precious");
    for (const char *file : {"victim.txt", "new.txt", "clicked.txt"})
        EXPECT_FALSE(std::filesystem::exists(home_.path + "/" + file)) << file;
}

TEST_F(RealWebTest, ANewWindowLoadsInTheSameView)
{
    t_jweb *x = shown_box();
    send(x, "readfile", {sym(fixture("kroweb_open.html").c_str())});
    EXPECT_TRUE(wait_line("web: title KroTitle")) << ::testing::PrintToString(seen_);
}

// A local port nothing listens on.
int closed_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// A load that fails, whether nothing answers on the port or the engine
// refuses the port itself (9, "discard", is one it never contacts).
TEST_F(RealWebTest, AFailedOrRefusedLoadOutputsAnErrorAndRestoresTheUrl)
{
    for (int port : {closed_port(), 9}) {
        t_jweb *x = shown_box();
        send(x, "readfile", {sym(fixture("kroweb_title.html").c_str())});
        ASSERT_TRUE(wait_line("web: title KroTitle"));
        t_symbol *before = x->url;
        std::string addr = "http://127.0.0.1:" + std::to_string(port) + "/";
        send(x, "read", {sym(addr.c_str())});
        EXPECT_TRUE(wait_for([](const std::string &l) { return l.rfind("web: error ", 0) == 0; }))
            << port << ": " << ::testing::PrintToString(seen_);
        EXPECT_EQ(x->url, before) << port;
        seen_.clear();
    }
}

// A one-page HTTP server on 127.0.0.1 that answers every request with a page.
struct PageServer {
    PageServer()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
        port = ntohs(a.sin_port);
        listen(fd, 8);
        thread = std::thread([this] { serve(); });
    }
    ~PageServer()
    {
        stop = true;
        shutdown(fd, SHUT_RDWR);
        close(fd);
        thread.join();
    }
    void serve()
    {
        while (!stop) {
            int c = accept(fd, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[2048];
            (void)!read(c, buf, sizeof buf);
            const char *page = "<html><head><title>Served</title></head><body>served</body></html>";
            std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                std::to_string(std::strlen(page)) + "\r\nConnection: close\r\n\r\n" + page;
            (void)!write(c, reply.data(), reply.size());
            close(c);
        }
    }
    int fd = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST_F(RealWebTest, AHostAddressIsRecordedWithItsSlash)
{
    PageServer server;
    t_jweb *x = shown_box();
    std::string host = "http://127.0.0.1:" + std::to_string(server.port);
    send(x, "read", {sym(host.c_str())});
    ASSERT_TRUE(wait_line("web: title Served")) << ::testing::PrintToString(seen_);
    ASSERT_TRUE(wait_line("web: url " + host + "/")) << ::testing::PrintToString(seen_);
    EXPECT_EQ(object_attr_getsym(x, gensym("url")), gensym((host + "/").c_str()));
}

// The window inside `in` that carries the embedding property: the web
// child's plug; 0 when there is none.
Window embedded_plug(Display *d, Window in)
{
    const Atom info = XInternAtom(d, "_XEMBED_INFO", False);
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, in, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; i++) {
        int count = 0;
        Atom *props = XListProperties(d, children[i], &count);
        for (int k = 0; k < count; k++)
            if (props[k] == info)
                found = children[i];
        if (props)
            XFree(props);
        if (!found)
            found = embedded_plug(d, children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

// The page's plug reports a new size, and its view goes before the toolkit
// has taken the size up (a window closed or the program quitting in the
// same turn of the event loop): the size is taken up harmlessly later.
// Freed memory is filled (see __asan_default_options below), so that the
// toolkit, built without the sanitizer, fails at once on a freed view.
TEST_F(RealWebTest, APageResizedAsItsViewGoesLeavesNoCallToTheFreedView)
{
    t_jweb *x = shown_box();
    TestView *v = views_.back();
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window top = (Window)v->component->getPeer()->getNativeHandle();
    Window plug = 0;
    ASSERT_TRUE(pump_for("the page's plug in the window", [&] { return (plug = embedded_plug(d, top)) != 0; }));
    XCloseDisplay(d);
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = plug;
    e.xconfigure.window = plug;
    e.xconfigure.width = 300;
    e.xconfigure.height = 200;
    juce::juce_handleXEmbedEvent(nullptr, &e);  // as the toolkit's event loop hands it the plug's events
    object_method(x, gensym("freepatcherview"), v);  // the view closes: it tells the box, then frees its page
    delete (*v->contained)[x];
    v->contained->erase(x);
    // A call queued now runs after every call queued before it.
    bool after = false;
    juce::MessageManager::callAsync([&after] { after = true; });
    EXPECT_TRUE(pump_for("the calls queued before the view went", [&] { return after; }));
}

// A child program that cannot start or ends at once: the view posts one line
// and stays empty, without waiting; later commands find no child and do nothing.
TEST_F(RealWebTest, AChildProgramThatIsMissingOrEndsAtOnceGivesOneLine)
{
    const std::string not_executable = fixture("kroweb_title.html");
    for (const char *program : {"/nonexistent/kroplay-web", not_executable.c_str(), "/bin/true"}) {
        SCOPED_TRACE(program);
        console_texts();
        webhost_setprogram(program);
        // The time the view's calls take: none waits for the child.
        double spent = juce::Time::getMillisecondCounterHiRes();
        t_jweb *x = shown_box();
        spent = juce::Time::getMillisecondCounterHiRes() - spent;
        std::vector<std::string> lines;
        EXPECT_TRUE(pump_for("the line of the lost child", [&] {
            for (const std::string &l : console_texts())
                lines.push_back(l);
            return !lines.empty();
        }));
        double began = juce::Time::getMillisecondCounterHiRes();
        send(x, "read", {sym("http://127.0.0.1/")});
        send(x, "reload");
        spent += juce::Time::getMillisecondCounterHiRes() - began;
        pump(200);  // a second line would come now
        for (const std::string &l : console_texts())
            lines.push_back(l);
        EXPECT_LT(spent, 5000);
        EXPECT_EQ(lines, std::vector<std::string>{"error loading instance of cocoa bundle"});
    }
}

}  // namespace

// Freed memory is filled in this test program, so that the toolkit (built
// without the sanitizer) reading it fails at once.
extern "C" const char *__asan_default_options() { return "max_free_fill_size=65536"; }
