// hostdevicecomponent.cpp - the window class "hostwind": a patcher shown as a
// device inside another program's window. The view's canvas goes into a
// HostDeviceComponent that joins the host's native window given by
// "windowhandle" (editorplatform_joinhost: an X11 window on Linux, a child
// window of the host's on Windows); "devicerects" says where the device lies
// in the host window and which part of it shows. There is no overlay window
// nor window group: the component sits at the visible origin inside the
// host window.
//
// Invariant: while shown, the canvas is a child of the component (the view
// keeps owning it). Main thread only.
#include "editor/hostdevicecomponent.h"

#include "editor/editorplatform.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/symbol.h"

using kro_native::as_method;

// Pastes the name onto the s_ prefix: SYM(close) becomes _common_symbols->s_close.
#define SYM(name) (_common_symbols->s_##name)

// Also the guard of hostwind_initclass and the class hostwind_new allocates from, so it must be
// set before an object is made.
static t_class *s_hostwind_class = nullptr;  // "hostwind" in "nobox"; made once

//==============================================================================
// HostDeviceComponent.

HostDeviceComponent::HostDeviceComponent(t_hostwind *owner, t_object *view) : hostwind(owner), view(view)
{
    // Tells JUCE not to draw what lies behind, which obliges paint() to cover the whole area.
    setOpaque(true);
}

// Takes the canvas out first, so the view's component is no longer a child when the base class is
// torn down.
HostDeviceComponent::~HostDeviceComponent() { makeInvisible(); }

void HostDeviceComponent::paint(juce::Graphics &g) { g.fillAll(juce::Colours::white); }

void HostDeviceComponent::updateDeviceRects()
{
    // Until "devicerects" has been set, the bounds given at creation or by "setrect" stand.
    if (hostwind->devicerectcount != 8)
        return;
    const kro_int *r = hostwind->devicerects;
    // The visible origin is relative to the device. Device 100, 50, 400, 300 with visible 20, 10,
    // 200, 150 puts the component at 120, 60 sized 200 by 150, and the canvas at -20, -10 sized
    // 400 by 300; the component's edges clip the rest.
    setBounds(int(r[0] + r[4]), int(r[1] + r[5]), int(r[6]), int(r[7]));
    if (canvas)
        canvas->setBounds(int(-r[4]), int(-r[5]), int(r[2]), int(r[3]));
}

void HostDeviceComponent::makeVisible(void *hostWindow)
{
    if (!view)
        return;
    // A repeated "vis" first lets go of the current canvas and window, so the view is asked afresh
    // and the component can join a different host window.
    if (canvas)
        makeInvisible();
    juce::Component *c = nullptr;
    // The view writes its canvas into c. If c stays null, nothing has been added and the component
    // remains hidden.
    object_method(view, SYM(getcomponent), &c);
    if (!c)
        return;
    canvas = c;
    // Fills the component as a default; updateDeviceRects() below replaces this size once the
    // eight numbers are there.
    canvas->setSize(getWidth(), getHeight());
    addAndMakeVisible(canvas);
    updateDeviceRects();
    // Comes last so that the canvas and the bounds are in place before the component joins the
    // host.
    editorplatform_joinhost(*this, hostWindow);
}

void HostDeviceComponent::makeInvisible()
{
    setVisible(false);
    if (isOnDesktop())
        removeFromDesktop();
    // removeChildComponent detaches without deleting, as the view owns the canvas. Clearing the
    // pointer makes a second call, such as the destructor's after "invis", do nothing here.
    if (canvas) {
        removeChildComponent(canvas);
        canvas = nullptr;
    }
}

//==============================================================================
// "hostwind".

static HostDeviceComponent *component_of(t_hostwind *x) { return x ? x->component : nullptr; }

static kro_int attr_setdevicerects(t_hostwind *x, t_object *, kro_int ac, t_atom *av)
{
    // Any other count is ignored and the previous rectangles stay in force.
    if (ac != 8 || !av)
        return 0;
    for (int i = 0; i < 8; i++)
        x->devicerects[i] = atom_getlong(&av[i]);
    // Set before the update, because updateDeviceRects() returns early unless the count is 8.
    x->devicerectcount = 8;
    if (x->component)
        x->component->updateDeviceRects();
    return 0;
}

static void *hostwind_new(t_symbol *, kro_int ac, t_atom *av)
{
    // The first argument must be the patcher view object; without it no window object is made.
    if (ac < 1 || !av || av[0].a_type != A_OBJ || !av[0].a_w.w_obj)
        return nullptr;
    auto *x = static_cast<t_hostwind *>(object_alloc(s_hostwind_class));
    if (!x)
        return nullptr;
    x->assoc = av[0].a_w.w_obj;
    x = reinterpret_cast<t_hostwind *>(object_register(SYM(nobox), symbol_unique(), x));
    if (!x)
        return nullptr;
    // Paired with the detach in hostwind_free.
    object_attach_byptr(x, x->assoc);
    x->component = new HostDeviceComponent(x, x->assoc);
    // Zeroed so that a view which supplies no "windowrect" gives an empty size rather than stray
    // values.
    t_rect r{0, 0, 0, 0};
    object_attr_get_rect(x->assoc, gensym("windowrect"), &r);
    if (r.x == 0 && r.y == 0)
        x->component->setSize(int(r.width), int(r.height));
    else
        x->component->setBounds(int(r.x), int(r.y), int(r.width), int(r.height));
    return x;
}

static void hostwind_free(t_hostwind *x)
{
    if (x->assoc)
        object_detach_byptr(x, x->assoc);
    // The destructor runs makeInvisible(), so freeing a window that is still shown also leaves the
    // host and releases the canvas.
    delete x->component;
    x->component = nullptr;
}

static void hostwind_vis(t_hostwind *x)
{
    // The handle is read at this moment: "windowhandle" must be set before "vis", and a later
    // change waits for the next "vis".
    if (x->component)
        x->component->makeVisible(x->windowhandle);
}

static void hostwind_invis(t_hostwind *x)
{
    if (x->component)
        x->component->makeInvisible();
}

static kro_int hostwind_close(t_hostwind *x)
{
    // Passed on to the view; this object and its component are left as they are.
    if (x->assoc)
        object_method(x->assoc, SYM(close));
    return 0;
}

static void hostwind_scrollto(t_hostwind *x, kro_word a, kro_word b)
{
    if (x->assoc)
        object_method(x->assoc, gensym("scrollto"), a, b);
}

static kro_int hostwind_getrect(t_hostwind *x, t_rect *r)
{
    HostDeviceComponent *c = component_of(x);
    if (!c || !r)
        return 0;
    *r = {double(c->getX()), double(c->getY()), double(c->getWidth()), double(c->getHeight())};
    return -1;
}

static kro_int hostwind_setrect(t_hostwind *x, t_rect *r)
{
    HostDeviceComponent *c = component_of(x);
    if (!c || !r)
        return 0;
    // Fractions are cut towards zero, so 10.9 becomes 10. The stored device rectangles don't
    // change, and the next updateDeviceRects() with eight numbers overrides these bounds.
    c->setBounds(int(r->x), int(r->y), int(r->width), int(r->height));
    return -1;
}

static t_object *hostwind_getassoc(t_hostwind *x) { return x->assoc; }

static void hostwind_repaint(t_hostwind *x)
{
    if (HostDeviceComponent *c = component_of(x))
        c->repaint();
}

static void hostwind_screentocanvas(t_hostwind *x, kro_int sx, kro_int sy, double *cx, double *cy)
{
    HostDeviceComponent *c = component_of(x);
    if (!c || !cx || !cy)
        return;
    // A null source means screen coordinates: with the component's corner at screen 120, 60, the
    // point 130, 75 becomes 10, 15.
    const juce::Point<int> p = c->getLocalPoint(nullptr, juce::Point<int>(int(sx), int(sy)));
    *cx = p.x;
    *cy = p.y;
}

static void hostwind_canvastoscreen(t_hostwind *x, double cx, double cy, kro_int *sx, kro_int *sy)
{
    HostDeviceComponent *c = component_of(x);
    if (!c || !sx || !sy)
        return;
    // The way back from hostwind_screentocanvas; the fraction is dropped before the conversion, so
    // 10.9 counts as 10.
    const juce::Point<int> p = c->localPointToGlobal(juce::Point<int>(int(cx), int(cy)));
    *sx = p.x;
    *sy = p.y;
}

static kro_int hostwind_notify(t_hostwind *, t_symbol *, t_symbol *, void *, void *) { return 0; }

void *hostwind_getsyswind(t_hostwind *x)
{
    HostDeviceComponent *c = component_of(x);
    // The desktop test comes first because getPeer() on a child component would answer with its
    // parent's window.
    return c && c->isOnDesktop() && c->getPeer() ? c->getPeer()->getNativeHandle() : nullptr;
}

namespace {

struct HostMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // A_CANT, or A_NOTHING for "close"
};

// The functions have different parameters but share one pointer type, so a caller must pass what
// the function named here takes. The null name ends the loop in hostwind_initclass and has to stay
// last.
const HostMessage s_messages[] = {
    {"vis", as_method(hostwind_vis), A_CANT},
    {"invis", as_method(hostwind_invis), A_CANT},
    {"close", as_method(hostwind_close), A_NOTHING},
    {"scrollto", as_method(hostwind_scrollto), A_CANT},
    {"getrect", as_method(hostwind_getrect), A_CANT},
    {"setrect", as_method(hostwind_setrect), A_CANT},
    {"getassoc", as_method(hostwind_getassoc), A_CANT},
    {"repaint", as_method(hostwind_repaint), A_CANT},
    {"screentocanvas", as_method(hostwind_screentocanvas), A_CANT},
    {"canvastoscreen", as_method(hostwind_canvastoscreen), A_CANT},
    {"notify", as_method(hostwind_notify), A_CANT},
    {nullptr, nullptr, A_NOTHING},
};

}  // namespace

void hostwind_initclass(void)
{
    if (s_hostwind_class)
        return;
    // A_GIMME hands the arguments to hostwind_new as a count and an array, which it checks itself.
    // The size must be that of the whole struct, as the attributes below address fields by offset.
    t_class *c = class_new("hostwind", as_method(hostwind_new), as_method(hostwind_free), kro_int(sizeof(t_hostwind)),
                           nullptr, A_GIMME, 0);
    for (const HostMessage *m = s_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->type, 0);
    // Read-only from outside: hostwind_new sets the field, and hostwind_free relies on it to
    // detach from the same view.
    class_addattr(c, attr_offset_new("assoc", SYM(object), ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET,
                                     nullptr, nullptr, kro_int(offsetof(t_hostwind, assoc))));
    // Needs its own setter, since a plain store would not move a component that already exists.
    class_addattr(c, attr_offset_array_new("devicerects", SYM(long), 8, 0, nullptr, as_method(attr_setdevicerects),
                                           kro_int(offsetof(t_hostwind, devicerectcount)),
                                           kro_int(offsetof(t_hostwind, devicerects))));
    // A plain store without a setter, so setting it doesn't move a window already shown.
    class_addattr(c, attr_offset_new("windowhandle", SYM(object), 0, nullptr, nullptr,
                                     kro_int(offsetof(t_hostwind, windowhandle))));
    class_register(SYM(nobox), c);
    s_hostwind_class = c;
}
