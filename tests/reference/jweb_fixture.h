// jweb_fixture.h - what the web-view box tests share: a fake engine behind
// the bridge (it writes down every operation and lets the test play the
// page), a stand-in patcher view that holds the box's components, and boxes
// made from a dictionary with their outlet wired to a sink.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/objmethod.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "reference/jweb.h"
#include "reference/webbridge.h"
#include "reference/webcomponent.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/sink.h"
#include "patcher/jpatcher_internal.h"

namespace kro_test {

//==============================================================================
// The fake engine.

struct FakeEngine {
    KroWeb *web;  // its bridge instance
    int hits;     // matches a search without wrapping still finds
};

inline std::vector<std::string> g_engine_log;      // operations of every fake engine, oldest first
inline std::vector<FakeEngine *> g_engines;        // live fake engines, oldest first
inline int g_engine_hits = 0;                      // hits a new engine's no-wrap searches find

inline void *fake_make(void *, KroWeb *web)
{
    auto *e = new FakeEngine{web, g_engine_hits};
    g_engines.push_back(e);
    return e;
}
inline void fake_free(void *e)
{
    std::erase(g_engines, static_cast<FakeEngine *>(e));
    delete static_cast<FakeEngine *>(e);
}
inline void fake_load(void *, const char *url) { g_engine_log.push_back(std::string("load ") + url); }
inline void fake_reload(void *) { g_engine_log.push_back("reload"); }
inline void fake_scroll(void *, kro_int on) { g_engine_log.push_back("scroll " + std::to_string(on)); }
inline kro_int fake_find(void *e, const char *text, kro_int wrap)
{
    g_engine_log.push_back(std::string("find ") + text + (wrap ? " wrap" : ""));
    auto *f = static_cast<FakeEngine *>(e);
    if (wrap)
        return 1;
    return f->hits-- > 0;
}

inline const t_webbridge_ops g_fake_ops = {fake_make, fake_free, fake_load, fake_reload, nullptr, nullptr, fake_scroll,
                                           fake_find, nullptr,   nullptr,   nullptr,     nullptr, nullptr};

// The engine log since the last call, without the "scroll" lines.
inline std::vector<std::string> engine_taken()
{
    std::vector<std::string> out;
    for (const std::string &s : g_engine_log)
        if (s.rfind("scroll", 0) != 0)
            out.push_back(s);
    g_engine_log.clear();
    return out;
}

//==============================================================================
// The stand-in patcher view ("jwebtestview" in "nobox").

struct TestView {
    t_object ob;
    char locked;             // attribute "locked"
    char presentation;       // attribute "presentation"
    t_object *findmaster;    // attribute "findmaster"
    t_symbol *title;         // attribute "title"
    juce::Component *component;  // the view's toolkit component, owned
    std::map<void *, WebComponent *> *contained;  // box -> its component, owned
    t_rect canvas;           // visible canvas rectangle
    const char *findtext;    // text of the find bar; not owned
    bool window;             // has a platform window
};

inline void *testview_new(void)
{
    auto *v = static_cast<TestView *>(object_alloc(class_findbyname(_common_symbols->s_nobox, gensym("jwebtestview"))));
    v->component = new juce::Component;
    v->contained = new std::map<void *, WebComponent *>;
    v->canvas = {0, 0, 800, 600};
    v->title = gensym("");
    v->window = true;
    return v;
}
inline void testview_free(TestView *v)
{
    for (auto &[box, c] : *v->contained)
        delete c;
    delete v->contained;
    delete v->component;
}
inline void testview_getcomponent(TestView *v, juce::Component **out)
{
    if (out)
        *out = v->component;
}
inline void *testview_nativewindow(TestView *v) { return v->window ? v : nullptr; }
inline void testview_setcontained(TestView *v, void *box, WebComponent *c)
{
    (*v->contained)[box] = c;
    v->component->addChildComponent(c);
}
inline void *testview_getcontained(TestView *v, void *box)
{
    auto it = v->contained->find(box);
    return it == v->contained->end() ? nullptr : it->second;
}
inline void testview_canvas(TestView *v, t_rect *r) { *r = v->canvas; }
inline void *testview_findtext(TestView *v) { return const_cast<char *>(v->findtext); }
inline void testview_finddone(TestView *) { g_engine_log.push_back("view finddoneclicked"); }

inline void testview_class()
{
    if (class_findbyname(_common_symbols->s_nobox, gensym("jwebtestview")))
        return;
    using kro_native::as_method;
    t_class *c = class_new("jwebtestview", as_method(testview_new), as_method(testview_free), sizeof(TestView),
                           nullptr, 0, 0);
    class_addmethod(c, as_method(testview_getcomponent), "getcomponent", A_CANT, 0);
    class_addmethod(c, as_method(testview_nativewindow), "nativewindow", A_CANT, 0);
    class_addmethod(c, as_method(testview_setcontained), "setcontainedcomponent", A_CANT, 0);
    class_addmethod(c, as_method(testview_getcontained), "getcontainedcomponent", A_CANT, 0);
    class_addmethod(c, as_method(testview_canvas), "getvisiblecanvasrect", A_CANT, 0);
    class_addmethod(c, as_method(testview_findtext), "getfindtext", A_CANT, 0);
    class_addmethod(c, as_method(testview_finddone), "finddoneclicked", A_CANT, 0);
    class_addattr(c, attr_offset_new("locked", _common_symbols->s_char, 0, nullptr, nullptr, offsetof(TestView, locked)));
    class_addattr(c, attr_offset_new("presentation", _common_symbols->s_char, 0, nullptr, nullptr,
                                     offsetof(TestView, presentation)));
    class_addattr(c, attr_offset_new("findmaster", _common_symbols->s_object, 0, nullptr, nullptr,
                                     offsetof(TestView, findmaster)));
    class_addattr(c, attr_offset_new("title", _common_symbols->s_symbol, 0, nullptr, nullptr, offsetof(TestView, title)));
    class_register(_common_symbols->s_nobox, c);
}

//==============================================================================
// The fixture.

class WebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gui_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        jpatcher_initclass();
        jweb_initclass();
        testview_class();
        webbridge_setops(&g_fake_ops);
        patcher_ = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
        g_engine_log.clear();
        g_engine_hits = 0;
        sink_ = sink_new("web");
        sink_taken();
        console_texts();
    }
    void TearDown() override
    {
        object_free(patcher_);  // the boxes first: a view that goes first would tell them ("freepatcherview")
        for (TestView *v : views_)
            object_free(v);
        object_free(sink_);
        webbridge_setops(nullptr);
        sink_taken();
        gui_.reset();
    }

    // A new "jweb" box at (x, y, w, h), its outlet to the sink; extra
    // dictionary entries as (key, atom).
    t_jweb *make(t_rect r = {0, 0, 320, 240}, std::vector<std::pair<const char *, t_atom>> extra = {})
    {
        t_dictionary *d = dictionary_new();
        dictionary_appendobject_flags(d, gensym("#P"), reinterpret_cast<t_object *>(patcher_), DICTIONARY_ENTRY_REFERENCE);
        t_atom rect[4] = {flt(r.x), flt(r.y), flt(r.width), flt(r.height)};
        dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
        for (auto &[key, a] : extra)
            dictionary_appendatom(d, gensym(key), &a);
        t_atom a = obj(reinterpret_cast<t_object *>(d));
        auto *x = static_cast<t_jweb *>(object_new_typed(_common_symbols->s_box, gensym("jweb"), 1, &a));
        object_free(d);
        if (x)
            outlet_add(x->outlet, sink_);
        return x;
    }
    // A new view, told to the box as its view ("newpatcherview").
    TestView *view(t_jweb *x, bool locked = true)
    {
        auto *v = static_cast<TestView *>(testview_new());
        v->locked = locked;
        views_.push_back(v);
        object_method(x, gensym("newpatcherview"), v);
        return v;
    }
    // The engine of the box's component in v.
    static FakeEngine *engine_of(t_jweb *, size_t index = 0) { return index < g_engines.size() ? g_engines[index] : nullptr; }
    static void send(t_jweb *x, const char *sel, std::vector<t_atom> atoms = {})
    {
        object_method_typed(x, gensym(sel), kro_int(atoms.size()), atoms.empty() ? nullptr : atoms.data(), nullptr);
    }

    t_jpatcher *patcher_ = nullptr;       // holds the boxes; freed in TearDown
    t_object *sink_ = nullptr;            // receives the outlet of every box made
    std::vector<TestView *> views_;       // views made by view(); freed in TearDown
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui_;  // the toolkit, for the components
};

}  // namespace kro_test
