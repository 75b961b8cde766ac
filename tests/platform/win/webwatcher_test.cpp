// webwatcher_test.cpp - the WebBrowser control's watcher, its events called
// directly (no page is ever loaded here), and find-in-page over a fake text
// range.
#include <gtest/gtest.h>

#include <exdisp.h>
#include <exdispid.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/win/webwatcher.h"

namespace {

struct Heard {
    std::vector<std::string> lines;
};

// A global, because the sink's callbacks are plain functions that capture nothing and ignore their
// first argument. SetUp empties it so that one test does not read another's lines.
Heard s_heard;

const t_webwatcher_sink kSink = {
    [](void *, const char *t) { s_heard.lines.push_back(std::string("title ") + t); },
    [](void *, const char *u) { s_heard.lines.push_back(std::string("history ") + u); },
    [](void *, long status) { s_heard.lines.push_back("error " + std::to_string(status)); },
    [](void *, kro_int kind, const char *t) { s_heard.lines.push_back("krourl " + std::to_string(kind) + " " + t); },
};

// The arguments of one event, given in order and stored reversed as the
// control does.
struct Args {
    // Adding at the front reverses the order: dispatch, url, cancel are stored as cancel, url,
    // dispatch, so element 0 is the event's last argument.
    std::vector<VARIANT> v;
    // These strings are owned here and freed by the destructor; the VARIANTs only borrow them and
    // are never cleared. The url, cancel and status members are the targets of by-reference
    // arguments, so this object must stay in place until send returns.
    std::vector<BSTR> strings;
    VARIANT url = {};
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT status = {};
    ~Args()
    {
        for (BSTR b : strings)
            SysFreeString(b);
    }
    BSTR str(const wchar_t *s)
    {
        strings.push_back(SysAllocString(s));
        return strings.back();
    }
    void add(VARIANT a) { v.insert(v.begin(), a); }
    // The address arrives doubly wrapped, as a by-reference VARIANT pointing at another that holds
    // the string. There is one url member, so an event can carry one address.
    void add_url(const wchar_t *s)
    {
        url.vt = VT_BSTR;
        url.bstrVal = str(s);
        VARIANT r = {};
        r.vt = VT_VARIANT | VT_BYREF;
        r.pvarVal = &url;
        add(r);
    }
    void add_dispatch(IDispatch *d)
    {
        VARIANT a = {};
        a.vt = VT_DISPATCH;
        a.pdispVal = d;
        add(a);
    }
    void add_empty() { add(VARIANT{}); }
    // Passed by reference, so what the watcher answers lands in the cancel member, where the test
    // reads it after send.
    void add_cancel()
    {
        VARIANT a = {};
        a.vt = VT_BOOL | VT_BYREF;
        a.pboolVal = &cancel;
        add(a);
    }
    HRESULT send(TWatcher *w, DISPID id)
    {
        // Points straight into the vector, so all arguments must have been added by now. No
        // argument is named, hence the null and the 0.
        DISPPARAMS p = {v.data(), nullptr, UINT(v.size()), 0};
        return w->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr);
    }
};

struct Watcher : ::testing::Test {
    int box = 0;
    TWatcher *w = nullptr;
    void SetUp() override
    {
        s_heard.lines.clear();
        // The box is only a non-null address for the watcher to hold. The AddRef is the test's own
        // reference, given back in TearDown; a later test expects a count of exactly 1, so a new
        // watcher starts at 0.
        w = new TWatcher(&box, &kSink);
        w->AddRef();
    }
    void TearDown() override { w->Release(); }
    // Plays one BeforeNavigate2 event, whose seven arguments are the dispatch, the address, four
    // that stay empty here, and the cancel flag. VARIANT_TRUE as the answer means the watcher
    // stopped the navigation.
    VARIANT_BOOL navigate(const wchar_t *url)
    {
        Args a;
        a.add_dispatch(nullptr);
        a.add_url(url);
        for (int i = 0; i < 4; ++i)
            a.add_empty();
        a.add_cancel();
        a.send(w, DISPID_BEFORENAVIGATE2);
        return a.cancel;
    }
};

TEST_F(Watcher, ProgramLinksAreDecodedWholeAndCancelled)
{
    // The escape %2F becomes a slash and the rest is kept whole, giving a/b/c with kind 1; the
    // kro: prefix reports kind 0. Web addresses pass through without a line.
    EXPECT_EQ(navigate(L"kromessage:a%2Fb/c"), VARIANT_TRUE);
    EXPECT_EQ(navigate(L"kro:open%20it"), VARIANT_TRUE);
    EXPECT_EQ(navigate(L"http://example.org/x"), VARIANT_FALSE);
    EXPECT_EQ(navigate(L"KRO:upper"), VARIANT_FALSE);  // prefixes are compared exactly
    EXPECT_EQ(s_heard.lines, (std::vector<std::string>{"krourl 1 a/b/c", "krourl 0 open it"}));
    // Without a box there is nobody to tell, so even a program link is neither reported nor
    // cancelled and the count stays at two.
    w->setBox(nullptr);
    EXPECT_EQ(navigate(L"kromessage:late"), VARIANT_FALSE);
    EXPECT_EQ(s_heard.lines.size(), 2u);
}

TEST_F(Watcher, PagesCountOnlyForTheControlsOwnDocument)
{
    // These addresses are no objects. The test works because the watcher only compares them, so a
    // call through either would crash.
    IDispatch *browser = reinterpret_cast<IDispatch *>(0x1000), *frame = reinterpret_cast<IDispatch *>(0x2000);
    w->setBrowser(browser);
    // The frame's event comes first and must leave no line; only the browser's own one gives the
    // single history entry, with %20 decoded to a space.
    for (IDispatch *from : {frame, browser}) {
        Args a;
        a.add_dispatch(from);
        a.add_url(L"http://example.org/a%20b");
        a.send(w, DISPID_DOCUMENTCOMPLETE);
    }
    Args title;
    VARIANT t = {};
    t.vt = VT_BSTR;
    t.bstrVal = title.str(L"Caf\u00e9");
    title.add(t);
    title.send(w, DISPID_TITLECHANGE);
    // NavigateError carries the dispatch, the address, the frame (empty here), the status and the
    // cancel flag, in that order. The status is wrapped by reference like the address, and its
    // negative value must reach the sink unchanged.
    Args failed;
    failed.add_dispatch(browser);
    failed.add_url(L"http://nowhere.invalid/");
    failed.add_empty();
    failed.status.vt = VT_I4;
    failed.status.lVal = -2146697211;
    VARIANT status = {};
    status.vt = VT_VARIANT | VT_BYREF;
    status.pvarVal = &failed.status;
    failed.add(status);
    failed.add_cancel();
    failed.send(w, DISPID_NAVIGATEERROR);
    EXPECT_EQ(failed.cancel, VARIANT_TRUE);  // no error page of the control's own
    EXPECT_EQ(s_heard.lines, (std::vector<std::string>{"history http://example.org/a b", "title Caf\xc3\xa9",
                                                        "error -2146697211"}));
}

TEST_F(Watcher, HostInfoFollowsTheScrollbars)
{
    DOCHOSTUIINFO info = {};
    info.cbSize = sizeof info;
    info.dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
    w->setScrollbars(false);
    ASSERT_EQ(w->GetHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, DWORD(DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO));
    // The same structure is used again with SCROLL_NO still set from the first call, so
    // GetHostInfo has to clear that flag, not merely leave it out, while keeping the border flag
    // it was given.
    w->setScrollbars(true);
    w->GetHostInfo(&info);
    EXPECT_EQ(info.dwFlags, DWORD(DOCHOSTUIFLAG_NO3DBORDER));
    EXPECT_EQ(info.dwDoubleClick, DWORD(DOCHOSTUIDBLCLK_DEFAULT));
}

TEST_F(Watcher, AnswersItsThreeInterfacesAndForwardsNothingWithoutASite)
{
    // Each successful query adds a reference, and the Release after it gives that back, which is
    // why the count ends at 1. The pointers are compared per interface because, with several base
    // classes, each interface may sit at its own address.
    void *p = nullptr;
    ASSERT_EQ(w->QueryInterface(DIID_DWebBrowserEvents2, &p), S_OK);
    EXPECT_EQ(p, static_cast<IDispatch *>(w));
    static_cast<IUnknown *>(p)->Release();
    ASSERT_EQ(w->QueryInterface(IID_IDocHostUIHandler, &p), S_OK);
    EXPECT_EQ(p, static_cast<IDocHostUIHandler *>(w));
    static_cast<IUnknown *>(p)->Release();
    ASSERT_EQ(w->QueryInterface(IID_IOleClientSite, &p), S_OK);
    static_cast<IUnknown *>(p)->Release();
    EXPECT_EQ(w->QueryInterface(IID_IStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(w->count(), 1u);
    EXPECT_EQ(w->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(w->SaveObject(), E_FAIL);
    // Starts as a non-null value so that the check below can see the pointer being cleared along
    // with the refusal. The external object further down is tested the same way.
    IOleContainer *container = reinterpret_cast<IOleContainer *>(1);
    EXPECT_EQ(w->GetContainer(&container), E_NOINTERFACE);
    EXPECT_EQ(container, nullptr);
    IDispatch *external = reinterpret_cast<IDispatch *>(1);
    EXPECT_EQ(w->GetExternal(&external), E_NOTIMPL);
    EXPECT_EQ(external, nullptr);
}

// A command target that only notes which interfaces it was asked for.
struct AskedTarget : IUnknown {
    // Kept in the order of asking. The object lives on the test's stack, so AddRef and Release
    // count nothing and never delete it.
    std::vector<IID> asked;
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        asked.push_back(iid);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

TEST_F(Watcher, TheBrowserMenuModeBuildsThePageMenuAndLeavesOtherKindsToTheBrowser)
{
    w->setMenuMode(WEBWATCHER_MENU_BROWSER);
    POINT at = {10, 10};
    // Without a default handler of the site, other kinds get the browser's own menu.
    EXPECT_EQ(w->ShowContextMenu(CONTEXT_MENU_TEXTSELECT, &at, nullptr, nullptr), S_FALSE);
    // The page menu is built here: the target is asked for its commands, and
    // a target without them shows nothing.
    AskedTarget target;
    // S_OK tells the control that the host has dealt with the menu, while S_FALSE leaves it to
    // show its own. Only the first request is checked, so the watcher may go on to ask for other
    // interfaces.
    EXPECT_EQ(w->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, &target, nullptr), S_OK);
    ASSERT_FALSE(target.asked.empty());
    EXPECT_TRUE(IsEqualIID(target.asked.front(), IID_IOleCommandTarget));
    EXPECT_EQ(w->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, nullptr, nullptr), S_OK);
}

// A page's text with a range over it, searching without regard to case.
class FakeRange : public t_webfind_range {
public:
    // The range covers the characters from s_ up to but not including e_. The text is put in lower
    // case once here, and findText does the same to the word, which together make the search
    // ignore case.
    FakeRange(std::string text, size_t start, size_t end) : text_(lower(text)), s_(start), e_(end) {}
    void collapse(bool start) override { start ? e_ = s_ : s_ = e_; }
    // A positive count searches forward from the start of the range, otherwise backward for a
    // match ending no later than its end. With a five-letter word and an end of 16, the backward
    // search starts at 11. An end smaller than the word's length is caught first, as the unsigned
    // subtraction would wrap. A miss leaves the range as it was.
    bool findText(const wchar_t *w, long count) override
    {
        std::string word;
        for (; *w; ++w)
            word += char(std::tolower(*w));
        size_t at = count > 0 ? text_.find(word, s_) : (e_ >= word.size() ? text_.rfind(word, e_ - word.size())
                                                                             : std::string::npos);
        if (at == std::string::npos)
            return false;
        s_ = at, e_ = at + word.size();
        return true;
    }
    // The end is held between 0 and the text's length, so a huge n means as far as possible. The
    // return value is the n asked for, not the distance moved.
    long moveEnd(const wchar_t *, long n) override
    {
        e_ = size_t(std::clamp<long>(long(e_) + n, 0, long(text_.size())));
        s_ = std::min(s_, e_);  // a range never ends before it starts
        return n;
    }
    // Only the sign of n counts: the start jumps to the beginning or the end of the text, and the
    // end is pushed along if it would fall behind. Returns 0 when the start was already there.
    long moveStart(const wchar_t *, long n) override
    {
        size_t to = n < 0 ? 0 : text_.size();
        if (s_ == to)
            return 0;
        s_ = to;
        e_ = std::max(s_, e_);
        return 1;
    }
    void select() override { selected = {s_, e_}; }
    void scrollIntoView() override {}
    // The pair 99, 99 lies outside these short texts and so means that select was never called.
    std::pair<size_t, size_t> selected = {99, 99};

private:
    static std::string lower(std::string s)
    {
        for (char &c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    std::string text_;
    size_t s_, e_;
};

// In this text alpha covers 0 to 5, beta 6 to 10 and gamma 11 to 16. Nothing follows the
// selection, so the search has to start again from the beginning, where it finds 6 to 10.
TEST(WinWebFind, ForwardSearchWrapsToAWordBeforeTheSelection)
{
    FakeRange range("alpha Beta gamma", 11, 16);  // "gamma" selected
    EXPECT_TRUE(webfind_run(range, "beta", true));
    EXPECT_EQ(range.selected, (std::pair<size_t, size_t>{6, 10}));
}

// Nothing precedes the selection at 0 to 5, so the search goes on from the text's end and finds
// gamma at 16 - 5 = 11. The word in capitals also shows that case is ignored.
TEST(WinWebFind, BackwardSearchWrapsToAWordAfterTheSelection)
{
    FakeRange range("alpha beta gamma", 0, 5);  // "alpha" selected
    EXPECT_TRUE(webfind_run(range, "GAMMA", false));
    EXPECT_EQ(range.selected, (std::pair<size_t, size_t>{11, 16}));
}

// Both the first search and the wrapped one fail, and select must not be called, so the marker
// pair is still there.
TEST(WinWebFind, AMissingWordLeavesTheSelection)
{
    FakeRange range("alpha beta gamma", 6, 10);
    EXPECT_FALSE(webfind_run(range, "delta", true));
    EXPECT_EQ(range.selected, (std::pair<size_t, size_t>{99, 99}));
}

}  // namespace
