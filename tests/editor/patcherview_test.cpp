// patcherview_test.cpp - the patcher view without a display: its window
// object and frame at creation, attributes and title, the model's
// notifications, its services (selection, activation of "active" objects,
// images, export), what its window asks of it while closing and saving, and
// the frame with its message bar. Window objects exist here without toolkit
// windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document_fixture.h"
#include "editor/findcomponent.h"
#include "editor/patcherview_internal.h"
#include "editor/patcherframecomponent.h"
#include "editor/patchertoolbarcomponent.h"
#include "editor/patcherviewtoolkit.h"
#include "editor/trackingtooltipwindow.h"
#include "files/filedialog.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/console.h"
#include "kro/jpatcherservices.h"
#include "kro/linklist.h"
#include "kro/preferences.h"
#include "kro/qelem.h"
#include "kro/sysmem.h"
#include "shell/krowindow.h"
#include "shell/lookandfeel.h"
#include "support/console.h"
#include "patcher/jpatcher_internal.h"
#include "support/tempdir.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatcherservices_internal.h"
#include "kernel/qelem_internal.h"

using namespace kro_test;

namespace {

// A box holding an untitled subpatcher ("p" with no name) and an "active"
// object.
const char *const kSubDocument = R"({"patcher":{"fileversion":1,"rect":[50,60,300,200],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"p","numinlets":0,"numoutlets":0,
          "patching_rect":[20,20,60,22],
          "patcher":{"fileversion":1,"rect":[300,300,200,150],"boxes":[
            {"box":{"id":"obj-1","kroclass":"newobj","text":"t b","numinlets":1,"numoutlets":1,
                    "patching_rect":[10,10,40,22]}}],"lines":[]}}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"active","numinlets":0,"numoutlets":1,
          "patching_rect":[100,20,60,22]}},
  {"box":{"id":"obj-3","kroclass":"newobj","text":"print act","numinlets":1,"numoutlets":0,
          "patching_rect":[100,60,60,22]}}],
  "lines":[{"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}}]}})";

class PatcherViewTest : public DocumentTest {
protected:
    t_patcherview *pv(t_object *v = nullptr) const { return reinterpret_cast<t_patcherview *>(v ? v : view); }

    // A view of the patcher with a window class (and no other argument).
    t_object *make_view_in(const char *windclass)
    {
        t_atom a[2];
        atom_setobj(&a[0], patcher);
        atom_setsym(&a[1], gensym(windclass));
        view = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("patcherview"), 2, a));
        views.push_back(view);
        return view;
    }

    t_jpatcher *subpatcher() const
    {
        t_object *box = jpatcher_get_firstobject(&patcher->p_ob);
        while (box && jbox_get_nextobject(box))
            box = jbox_get_nextobject(box);  // the first box of the file is the last in the list
        return reinterpret_cast<t_jpatcher *>(jbox_get_object(box));
    }

    std::string title_of(t_object *v)
    {
        t_symbol *s = object_attr_getsym(v, gensym("title"));
        return s ? s->s_name : "";
    }

    // The view leaves the fixture's list (it was freed by the code under test).
    void forget(t_object *v) { std::erase(views, v); }
};

//==============================================================================
// Creation.

TEST_F(PatcherViewTest, WindowClassDecidesTheWindowObjectAndTheFrame)
{
    struct Case {
        const char *windclass;  // null: only the patcher
        bool window;            // a window object is made
        bool frame;             // the view has a frame
    };
    const Case cases[] = {
        {nullptr, true, true},
        {"jwind", true, true},
        {"jpatcherholder", false, false},
        {"bpatcher_holder", false, false},
        {"nosuchwindowclass", false, false},
    };
    t_rect defrect{12, 34, 321, 123};
    jpatcher_set_defrect(&patcher->p_ob, &defrect);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.windclass ? c.windclass : "(patcher only)");
        t_object *v = c.windclass ? make_view_in(c.windclass) : make_view();
        ASSERT_NE(v, nullptr);
        t_object *holder = nullptr;
        object_method(v, gensym("getholder"), &holder);
        EXPECT_EQ(holder != nullptr, c.window);
        if (holder) {
            EXPECT_EQ(object_classname(holder), gensym("jwind"));
        }
        EXPECT_EQ(patcherview_frame(pv(v)) != nullptr, c.frame);
        // Without a toolkit window the rect is the patcher's.
        double r[4] = {};
        object_attr_getdouble_array(v, gensym("rect"), 4, r);
        EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{12, 34, 321, 123}));
        // The component handed to the window: the frame when there is one.
        juce::Component *content = nullptr;
        object_method(v, gensym("getcomponent"), &content);
        EXPECT_EQ(content, c.frame ? static_cast<juce::Component *>(patcherview_frame(pv(v)))
                                   : static_cast<juce::Component *>(patcherview_canvas(pv(v))));
    }
}

// Without a display a view makes no canvas or frame (no geometry, no text
// measured) until something asks for them; the canvas then holds the
// patcher as it is by then, changes heard before included.
TEST_F(PatcherViewTest, WithoutADisplayTheCanvasWaitsUntilAskedAndShowsThePatcherAsItIsThen)
{
    load(kSubDocument);
    view = jpatcher_vis(patcher);
    ASSERT_NE(view, nullptr);
    views.push_back(view);
    EXPECT_EQ(pv()->patchercomponent, nullptr);
    EXPECT_EQ(pv()->framecomponent, nullptr);
    EXPECT_EQ(patcherview_get_visible(view), 1);

    t_object *late = make_box({200, 100, 30, 20});  // heard by the view, with no canvas to tell
    t_object *gone = box_by_id("obj-3");
    ASSERT_NE(gone, nullptr);
    jpatcher_deleteobj(patcher, reinterpret_cast<t_jbox *>(gone));  // its cord goes with it
    EXPECT_EQ(pv()->patchercomponent, nullptr);

    PatcherComponent *c = patcherview_canvas(pv());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(patcherview_frame(pv()), nullptr);
    EXPECT_EQ(patcherview_canvas(pv()), c);  // made once
    size_t boxes = 0;
    for (t_object *b = jpatcher_get_firstobject(&patcher->p_ob); b; b = jbox_get_nextobject(b), boxes++)
        EXPECT_NE(c->boxComponentFromBox(b), nullptr);
    EXPECT_EQ(boxes, 3u);
    EXPECT_EQ(c->getBoxComponents().size(), boxes);
    EXPECT_NE(c->boxComponentFromBox(late), nullptr);
    EXPECT_TRUE(c->getPatchlineComponents().empty());
}

//==============================================================================
// Attributes and title.

TEST_F(PatcherViewTest, LockedStaysWhatThePatcherWasAtCreation)
{
    make_view();
    const kro_int before = object_attr_getlong(view, gensym("locked"));
    EXPECT_EQ(object_attr_setlong(view, gensym("locked"), before ? 0 : 1), 0);
    EXPECT_EQ(object_attr_getlong(view, gensym("locked")), before);
}

TEST_F(PatcherViewTest, GridOnOpenAndThePreference)
{
    struct Case {
        kro_int gridonopen, preference, grid;
    };
    const Case cases[] = {{0, 1, 1}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 1}, {2, 1, 1}};
    const char old = preferences_getchar(gensym("gridshowdefault"));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "gridonopen " << c.gridonopen << " preference " << c.preference);
        preferences_setchar(gensym("gridshowdefault"), static_cast<char>(c.preference));
        object_attr_setlong(patcher, gensym("gridonopen"), c.gridonopen);
        make_view();
        EXPECT_EQ(object_attr_getlong(view, gensym("grid")), c.grid);
    }
    preferences_setchar(gensym("gridshowdefault"), old);
}

TEST_F(PatcherViewTest, TitleComesFromOwnerThenViewThenPatcher)
{
    load(kSubDocument);
    make_view();
    object_attr_setsym(patcher, gensym("title"), gensym("Main"));
    EXPECT_EQ(title_of(view), "Main");
    object_attr_setsym(view, gensym("title"), gensym("Mine"));
    EXPECT_EQ(title_of(view), "Mine");

    // An owner with a "title" attribute wins: another view serves as one.
    t_object *owner = view;
    t_object *second = make_view();
    object_attr_setobj(second, gensym("owner"), owner);
    EXPECT_EQ(title_of(second), "Mine");
    object_attr_setobj(second, gensym("owner"), nullptr);

    // An untitled subpatcher in a box without "allowmod".
    t_atom a;
    atom_setobj(&a, subpatcher());
    t_object *sub = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("patcherview"), 1, &a));
    ASSERT_NE(sub, nullptr);
    views.push_back(sub);
    EXPECT_EQ(title_of(sub), "[sub patch]");

    // A title beyond the limit is cut to 511 bytes.
    const std::string longtitle(700, 'x');
    object_attr_setsym(subpatcher(), gensym("title"), gensym(longtitle.c_str()));
    EXPECT_EQ(title_of(sub), "[" + longtitle.substr(0, 510));
}

//==============================================================================
// Notifications.

TEST_F(PatcherViewTest, MalformedBoxNotificationsDoNothing)
{
    make_view();
    t_object *b = make_box({10, 10, 20, 20});
    const size_t boxes = canvas()->getBoxComponents().size();
    struct Case {
        const char *what;
        std::vector<t_atom> atoms;
    };
    t_atom name, number, null_obj, box;
    atom_setsym(&name, gensym("newobject"));
    atom_setlong(&number, 3);
    atom_setobj(&null_obj, nullptr);
    atom_setobj(&box, b);
    const Case cases[] = {
        {"one atom", {name}},
        {"a number first", {number, box}},
        {"a null object", {name, null_obj}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        object_method_typed(view, gensym("boxnotify"), kro_int(c.atoms.size()), const_cast<t_atom *>(c.atoms.data()),
                            nullptr);
        EXPECT_EQ(canvas()->getBoxComponents().size(), boxes);
    }
}

TEST_F(PatcherViewTest, NewObjectMakesABoxViewAndFreeLetsTheViewGo)
{
    make_view();
    t_object *b = make_box({10, 10, 20, 20});
    t_atom av[2];
    atom_setsym(&av[0], gensym("free"));
    atom_setobj(&av[1], b);
    object_method_typed(view, gensym("boxnotify"), 2, av, nullptr);
    ASSERT_EQ(box_view(b), nullptr);
    atom_setsym(&av[0], gensym("varname_set"));
    object_method_typed(view, gensym("boxnotify"), 2, av, nullptr);  // reaches no handler
    EXPECT_EQ(box_view(b), nullptr);
    atom_setsym(&av[0], gensym("newobject"));
    object_method_typed(view, gensym("boxnotify"), 2, av, nullptr);
    EXPECT_NE(box_view(b), nullptr);

    // The patcher's "free": the view lets go of the patcher and frees itself.
    atom_setsym(&av[0], gensym("free"));
    atom_setobj(&av[1], patcher);
    object_method_typed(view, gensym("patchernotify"), 2, av, nullptr);
    forget(view);
    EXPECT_EQ(linklist_getsize(patcher->views), 0);
}

TEST_F(PatcherViewTest, FreeingThePatcherFreesEveryView)
{
    make_view();
    make_view();
    object_free(patcher);  // must not touch the freed views afterwards
    patcher = nullptr;
    views.clear();
    SUCCEED();
}

//==============================================================================
// Services.

TEST_F(PatcherViewTest, NothingSelectedGivesNoBoxesButThePatcherAsFontTarget)
{
    make_view();
    make_box({10, 10, 20, 20});
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(view, gensym("selectedboxes"), &ac, &av);
    EXPECT_EQ(ac, 0);
    sysmem_freeptr(av);
    ac = 0;
    av = nullptr;
    object_attr_getvalueof(view, gensym("fonttarget"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getobj(av), &patcher->p_ob);
    sysmem_freeptr(av);
}

TEST_F(PatcherViewTest, ActivationReachesActiveObjectsLaterButNotAfterARebuild)
{
    load(kSubDocument);
    make_view();
    while (!console_texts().empty()) {
    }
    object_method(view, gensym("activate"), kro_word(1));
    EXPECT_TRUE(console_texts().empty()) << "not at once";
    sched_dequeue();
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"1"}));

    // A rebuild of the visible window ("window" "exec") causes one activation
    // change that "active" objects do not hear.
    object_method(view, gensym("vis"));
    t_atom exec;
    atom_setsym(&exec, gensym("exec"));
    object_method(view, gensym("window"), patcher, kro_word(1), &exec);
    object_method(view, gensym("activate"), kro_word(0));
    sched_dequeue();
    EXPECT_TRUE(console_texts().empty());
    object_method(view, gensym("activate"), kro_word(0));
    sched_dequeue();
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"0"}));
}

TEST_F(PatcherViewTest, FreedViewLeavesNoQueuedActivationBehind)
{
    load(kSubDocument);
    make_view();
    while (!console_texts().empty()) {
    }
    object_method(view, gensym("activate"), kro_word(1));
    object_free(view);
    forget(view);
    sched_dequeue();  // the queued call went with the view
    EXPECT_TRUE(console_texts().empty());
}

TEST_F(PatcherViewTest, BoxImageWithoutAViewIsNullAndChangesNothing)
{
    make_view();
    t_object *b = make_box({10, 10, 20, 20});
    object_attr_setfloat(view, gensym("zoomfactor"), 1.5);
    t_rect r{0, 0, 20, 20};
    t_object *stranger = reinterpret_cast<t_object *>(patcher);  // not a box of the canvas
    EXPECT_EQ(object_method(view, gensym("getboximage"), stranger, &r), nullptr);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(view, gensym("zoomfactor")), 1.5);
    auto *image = static_cast<t_jsurface *>(object_method(view, gensym("getboximage"), b, &r));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(image), 80);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(view, gensym("zoomfactor")), 1.5);
    jgraphics_surface_destroy(image);
}

TEST_F(PatcherViewTest, ZoomedImageDoublesThePixels)
{
    make_view();
    make_box({10, 10, 20, 20});
    t_rect r{0, 0, 50, 40};
    auto *one = static_cast<t_jsurface *>(object_method(view, gensym("getimage"), &r));
    using Zoomed = t_jsurface *(*)(t_object *, t_rect *, double);
    auto *two = kro_native::fn_cast<Zoomed>(object_getmethod(view, gensym("getzoomedimage")))(view, &r, 2.0);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(two), 2 * jgraphics_image_surface_get_width(one));
    EXPECT_EQ(jgraphics_image_surface_get_height(two), 2 * jgraphics_image_surface_get_height(one));
    jgraphics_surface_destroy(one);
    jgraphics_surface_destroy(two);
}

// The export's save dialog: answers with a file in the folder, remembers the key.
struct ExportDialog {
    static inline std::string folder;
    static inline t_fourcc key = 0;
    static inline std::string name;
    static int run(const filedialog_request *r, filedialog_answer *a)
    {
        key = r->key;
        name = r->name ? r->name : "";
        std::snprintf(a->path, sizeof a->path, "%s/shot.png", folder.c_str());
        a->selected = 0;
        return 0;
    }
};

class ExportTest : public PatcherViewTest {
protected:
    void SetUp() override
    {
        PatcherViewTest::SetUp();
        ExportDialog::folder = dir.path;
        const filedialog_backend backend{&ExportDialog::run};
        filedialog_install(&backend);
    }
    void TearDown() override
    {
        filedialog_install(nullptr);
        PatcherViewTest::TearDown();
    }
    // The written PNG's width, or 0.
    int written_width()
    {
        juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(dir.file("shot.png")));
        return image.isValid() ? image.getWidth() : 0;
    }
    TempDir dir;
};

TEST_F(ExportTest, DpiGivesTheZoomAndAnEmptyPatcherIsRefused)
{
    make_view();
    while (!console_texts().empty()) {
    }
    patcherview_exportimage(pv());
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"export image: nothing to do since patcher is empty"}));
    EXPECT_EQ(written_width(), 0);

    make_box({10, 10, 20, 20});
    const kro_int old = preferences_getlong(gensym("export_dpi"));
    struct Case {
        kro_int dpi, zoom;
    };
    int width1 = 0;
    for (const Case &c : {Case{96, 1}, Case{150, 2}}) {
        SCOPED_TRACE(c.dpi);
        preferences_setlong(gensym("export_dpi"), c.dpi);
        patcherview_exportimage(pv());
        const int w = written_width();
        ASSERT_GT(w, 0);
        if (c.zoom == 1)
            width1 = w;
        else
            EXPECT_EQ(w, 2 * width1);
    }
    EXPECT_EQ(ExportDialog::key, KRO_FOURCC('e', 'x', 'p', 'i'));
    preferences_setlong(gensym("export_dpi"), old);
}

//==============================================================================
// What the window asks while closing and saving.

TEST_F(PatcherViewTest, TwoWindowViewsCloseWithoutAsking)
{
    make_view();
    t_object *first = view;
    make_view();
    int16_t answer = 0;
    char prompt[] = "Save?";
    EXPECT_EQ(kro_word(object_method(first, gensym("okclose"), prompt, &answer)), 3);
    EXPECT_EQ(answer, 3);
    EXPECT_EQ(kro_word(object_method(first, gensym("forbidclose"))), 0);
    object_free(view);
    forget(view);
    answer = 0;
    EXPECT_EQ(kro_word(object_method(first, gensym("okclose"), prompt, &answer)), 0);
    EXPECT_EQ(answer, 0);
}

// The views' toolkit set-up makes the one tooltip window (700 ms); the
// tracking calls pass to it, and do nothing without it.
TEST_F(PatcherViewTest, TooltipTrackingPassesToTheOneTooltipWindow)
{
    make_view();
    patcherview_maketooltipwindow();  // an earlier test's toolkit may have taken it along
    TrackingTooltipWindow *tips = patcherview_tooltipwindow();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->getDelay(), 700);
    patcherview_start_tooltip_tracking();
    EXPECT_EQ(patcherview_get_tooltip_tracking(), 1);
    patcherview_stop_tooltip_tracking();
    EXPECT_EQ(patcherview_get_tooltip_tracking(), 0);
    patcherview_set_tooltip_tracking(1);
    EXPECT_TRUE(tips->isTracking());
    patcherview_track_tooltip(pv(), nullptr);  // no box: nothing

    patcherview_freetooltipwindow();
    patcherview_start_tooltip_tracking();
    patcherview_track_tooltip_for_component(nullptr);
    EXPECT_EQ(patcherview_get_tooltip_tracking(), 0);
    patcherview_maketooltipwindow();
    EXPECT_EQ(patcherview_get_tooltip_tracking(), 0);  // a new window starts untracked
}

// The toolkit set-up makes the program's look and feel and a plain
// old-school default; the tooltip window and toolbars use the program's; all
// go with the toolkit.
TEST_F(PatcherViewTest, ToolkitSetUpMakesTheProgramsLookAndFeels)
{
    patcherview_initjuce();  // an earlier test's toolkit may have taken them along
    ASSERT_NE(KroLookAndFeel::programLook, nullptr);
    EXPECT_NE(dynamic_cast<KroLookAndFeel *>(KroLookAndFeel::programLook), nullptr);
    ASSERT_NE(KroLookAndFeel::defaultLook, nullptr);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), KroLookAndFeel::defaultLook);
    EXPECT_NE(dynamic_cast<juce::LookAndFeel_V1 *>(KroLookAndFeel::defaultLook), nullptr);
    EXPECT_EQ(dynamic_cast<KroLookAndFeel *>(KroLookAndFeel::defaultLook), nullptr);
    ASSERT_NE(patcherview_tooltipwindow(), nullptr);
    EXPECT_EQ(&patcherview_tooltipwindow()->getLookAndFeel(), KroLookAndFeel::programLook);
    PatcherToolbarComponent toolbar(nullptr, gensym("none"));
    EXPECT_EQ(&toolbar.getLookAndFeel(), KroLookAndFeel::programLook);
    juce::Label other;
    EXPECT_EQ(&other.getLookAndFeel(), KroLookAndFeel::defaultLook);

    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ(KroLookAndFeel::programLook, nullptr);
    EXPECT_EQ(KroLookAndFeel::defaultLook, nullptr);
    EXPECT_EQ(patcherview_tooltipwindow(), nullptr);
}

// An object's own control shown over its box: the box's view holds it over
// the box, passes clicks to it only while locked, deletes the one it
// replaces and the last one when the box view goes.
TEST_F(PatcherViewTest, BoxViewHoldsTheComponentItsObjectHandsOver)
{
    struct Tracked : juce::Component {
        bool &gone;
        explicit Tracked(bool &g) : gone(g) {}
        ~Tracked() override { gone = true; }
    };
    make_view();
    t_object *b = make_box({10, 10, 40, 20});
    BoxComponent *bv = box_view(b);
    ASSERT_NE(bv, nullptr);
    bool firstGone = false, secondGone = false;
    auto *first = new Tracked(firstGone);
    first->setInterceptsMouseClicks(true, false);
    object_method(view, gensym("setcontainedcomponent"), b, first);
    EXPECT_EQ(first->getParentComponent(), bv);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->getBounds(), bv->getLocalBounds().reduced(3)) << "over the box, inside the margin";
    void *out = nullptr;
    EXPECT_EQ(object_method(view, gensym("getcontainedcomponent"), b, &out), first);
    EXPECT_EQ(out, first);

    auto clicks = [&] {
        bool self = false, children = false;
        first->getInterceptsMouseClicks(self, children);
        return std::pair<bool, bool>(self, children);
    };
    EXPECT_EQ(clicks(), std::make_pair(true, false)) << "locked: its own settings";
    bv->notify_locked(false);
    EXPECT_EQ(clicks(), std::make_pair(false, false));
    bv->notify_locked(true);
    EXPECT_EQ(clicks(), std::make_pair(true, false));

    object_method(view, gensym("setcontainedcomponent"), b, new Tracked(secondGone));
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    object_free(b);
    EXPECT_TRUE(secondGone);
}

TEST_F(PatcherViewTest, FileKindsAndRefcountOverride)
{
    make_view();
    int16_t count = 0;
    t_fourcc *types = nullptr;
    EXPECT_EQ(kro_word(object_method(view, gensym("gettypelist"), &count, &types)), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(types[0], KRO_FOURCC('J', 'S', 'O', 'N'));
    sysmem_freeptr(types);

    char ext[64] = {};
    object_method(view, gensym("getdefext"), ext);
    EXPECT_STREQ(ext, ".kropat");
    patcher->oldformat = 1;
    patcher->legacyfilename = gensym("old.help");
    object_method(view, gensym("getdefext"), ext);
    EXPECT_STREQ(ext, ".krohelp");

    EXPECT_EQ(kro_word(object_method(view, gensym("refcountoverride"))), 0);
    patcher->allowmod = 1;
    EXPECT_EQ(kro_word(object_method(view, gensym("refcountoverride"))), 1);
}

//==============================================================================
// Closing.

TEST_F(PatcherViewTest, ClosingTheOnlyViewOfATopLevelPatcherFreesIt)
{
    make_view();
    t_object *first = view;
    make_view();
    object_method(view, gensym("close"));
    forget(view);
    EXPECT_EQ(linklist_getsize(patcher->views), 1) << "one of two: only the view goes";
    const kro_int live = jpatcher_livecount();
    object_method(first, gensym("close"));
    forget(first);
    EXPECT_EQ(jpatcher_livecount(), live - 1);
    patcher = nullptr;
}

TEST_F(PatcherViewTest, ClosingASubpatcherWindowHidesItAndKeepsTheView)
{
    load(kSubDocument);
    t_object *sub = jpatcher_vis(subpatcher());
    ASSERT_NE(sub, nullptr);
    t_object *wind = nullptr;
    object_method(sub, gensym("getholder"), &wind);
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(object_attr_getlong(sub, gensym("visible")), 1);
    object_method(wind, gensym("close"));
    EXPECT_EQ(jpatcher_get_firstview(&subpatcher()->p_ob), sub);
    EXPECT_EQ(object_attr_getlong(sub, gensym("visible")), 0);

    // Opened with "allowmod", the window closes: the view goes, the patcher stays.
    object_method(sub, gensym("vis"));
    subpatcher()->allowmod = 1;
    object_method(wind, gensym("close"));
    EXPECT_EQ(jpatcher_get_firstview(&subpatcher()->p_ob), nullptr);
    EXPECT_NE(subpatcher(), nullptr);
}

//==============================================================================
// The frame and the message bar.

class FrameTest : public PatcherViewTest {
protected:
    PatcherFrameComponent *frame() const { return patcherview_frame(pv()); }
    MessageBarComponent *bar() const { return frame()->getMessageBar(); }
    void click_bar(int x, int y, std::initializer_list<juce::Point<int>> drags = {})
    {
        bar()->mouseDown(event_at(*bar(), x, y));
        for (auto p : drags)
            bar()->mouseDrag(event_at(*bar(), p.x, p.y));
        bar()->mouseUp(event_at(*bar(), x, y));
    }
};

TEST_F(FrameTest, LayoutStacksBarFindBarCanvasAndToolbar)
{
    make_view();
    frame()->setSize(400, 300);
    EXPECT_EQ(bar()->getBounds(), juce::Rectangle<int>(0, 0, 400, 0));
    EXPECT_EQ(canvas()->getBounds(), juce::Rectangle<int>(0, 0, 400, 300 - frame()->getCurrentToolbarHeight()));

    object_method(view, gensym("vis"));  // errors are kept for patchers shown in a window
    jpatcher_error_obtrusive(patcher, nullptr, "something is wrong");
    EXPECT_EQ(bar()->getHeight(), 22);
    frame()->setFindVisible(true, false);
    EXPECT_TRUE(frame()->isFindVisible());
    EXPECT_EQ(frame()->getFindComponent()->getBounds(), juce::Rectangle<int>(0, 22, 400, 26));
    EXPECT_EQ(canvas()->getY(), 48);
    frame()->setFindVisible(false, false);
    EXPECT_EQ(canvas()->getY(), 22);
}

TEST_F(FrameTest, ShowingTheFindBarKeepsTheContentInPlace)
{
    make_view();
    make_box({10, 500, 20, 20});
    frame()->setSize(400, 300);
    PatcherViewport *vp = canvas()->getViewport();
    vp->setViewPosition(0, 100);
    const int before = vp->getViewPositionY();
    frame()->setFindVisible(true, false);
    EXPECT_EQ(vp->getViewPositionY(), before + 26);
    frame()->setFindVisible(true, false);  // already shown: no scroll
    EXPECT_EQ(vp->getViewPositionY(), before + 26);
    frame()->setFindVisible(false, false);
    EXPECT_EQ(vp->getViewPositionY(), before);
}

TEST_F(FrameTest, MessageBarTextAndHeight)
{
    make_view();
    frame()->setSize(400, 300);
    bar()->setMessage("", "plain");
    EXPECT_EQ(bar()->getMessageX(), 16);
    EXPECT_EQ(bar()->getHeight(), 22);
    bar()->setMessage("pack", "");
    EXPECT_EQ(bar()->getHeight(), 0);
    bar()->setMessage("pack", "bad");
    EXPECT_GT(bar()->getMessageX(), 16);
    EXPECT_EQ(bar()->getTooltip(), "bad");
}

// The class name is underlined: below the name's letters a row runs dark
// under most of its width, and no such row lies under the message.
TEST_F(FrameTest, MessageBarUnderlinesTheClassNameOnly)
{
    make_view();
    frame()->setSize(400, 300);
    bar()->setMessage("pack", "bad arguments");
    const juce::Image image = bar()->createComponentSnapshot(bar()->getLocalBounds());
    {
        juce::File out = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kro_messagebar.png");
        out.deleteFile();
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    // The longest run of dark pixels (the text's black, not the bar's
    // colour) in one row between x0 and x1.
    const float bg = image.getPixelAt(4, 2).getBrightness();
    auto longest_run = [&](int x0, int x1) {
        int best = 0;
        for (int y = 0; y < image.getHeight() - 1; y++) {  // the last row is the bar's edge
            int run = 0;
            for (int x = x0; x < x1; x++) {
                run = image.getPixelAt(x, y).getBrightness() < bg / 2 ? run + 1 : 0;
                best = std::max(best, run);
            }
        }
        return best;
    };
    const int name_end = bar()->getMessageX() - 16;  // the name and its ":"
    EXPECT_GE(longest_run(10, name_end), (name_end - 10) * 2 / 3) << "the class name is underlined";
    EXPECT_LT(longest_run(bar()->getMessageX(), bar()->getMessageX() + 60), 20) << "the message is not";
}

TEST_F(FrameTest, CloseButtonClearsOnlyWhenReleasedOnIt)
{
    make_view();
    frame()->setSize(400, 300);
    object_method(view, gensym("vis"));
    jpatcher_error_obtrusive(patcher, nullptr, "first");
    jpatcher_error_obtrusive(patcher, nullptr, "second");
    ASSERT_EQ(bar()->getHeight(), 22);
    click_bar(390, 10, {{200, 10}});  // dragged off, released there
    EXPECT_EQ(jpatcher_obtrusiveerror_count(patcher), 2);
    click_bar(390, 10, {{200, 10}, {391, 11}});  // back on before the release
    EXPECT_EQ(jpatcher_obtrusiveerror_count(patcher), 1);
    EXPECT_FALSE(bar()->isClosePressed());
}

TEST_F(FrameTest, ClickOnAnErrorOfASubpatcherObjectMovesItThere)
{
    load(kSubDocument);
    make_view();
    frame()->setSize(400, 300);
    t_jpatcher *sub = subpatcher();
    t_object *inner = jbox_get_object(jpatcher_get_firstobject(&sub->p_ob));
    ASSERT_NE(inner, nullptr);
    object_method(view, gensym("vis"));
    jpatcher_error_obtrusive(patcher, inner, "inner trouble");
    ASSERT_EQ(jpatcher_obtrusiveerror_count(patcher), 1);
    EXPECT_EQ(bar()->getMessage(), "inner trouble") << "the notification reached the bar";
    click_bar(20, 10);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(patcher), 0);
    t_object *subview = jpatcher_get_firstview(&sub->p_ob);
    ASSERT_NE(subview, nullptr) << "the subpatcher's window opened";
    EXPECT_EQ(object_attr_getlong(subview, gensym("visible")), 1);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(sub), 1);
}

// A stand-in view that records the count of each "tinge" it gets.
struct TingeRecorder {
    t_object ob;
    kro_int count;
};

void *tingerecorder_tinge(TingeRecorder *x, kro_int count, t_atom *, kro_int, kro_int, kro_int)
{
    x->count = count;
    return nullptr;
}

TEST_F(PatcherViewTest, TingeListsAreCutAt259Objects)
{
    static t_class *c = [] {
        t_class *k = class_new("tingerecorder", nullptr, nullptr, sizeof(TingeRecorder), nullptr, 0);
        class_addmethod(k, kro_native::as_method(tingerecorder_tinge), "tinge", A_CANT, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    auto *recorder = static_cast<TingeRecorder *>(object_alloc(c));
    std::vector<t_object *> objects(300, &patcher->p_ob);
    for (kro_int n : {1, 259, 300}) {
        recorder->count = -1;
        object_tinge(&recorder->ob, n, objects.data());
        EXPECT_EQ(recorder->count, n > 259 ? 259 : n);
    }
    object_free(recorder);
}

}  // namespace
