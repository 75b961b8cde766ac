// bpatchercomponent.cpp - BPatcherComponent, the view of an embedded-patcher
// box's inner patcher inside one parent view; the window class
// "bpatcher_holder" that puts the hosted view's canvas into it; and the
// contained components that a parent view's box components keep.
//
// A contained component is a child of its box component, laid out at the
// box's place inside the box component's margin whenever the box component
// moves or changes size. Main thread only.
#include "editor/bpatchercomponent.h"

#include <map>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherquery.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/symbol.h"
#include "patcher/jbpatcher.h"

using kro_native::as_method;

// A common symbol by its name, without a lookup by text.
#define SYM(name) (_common_symbols->s_##name)

//==============================================================================
// Contained components.

namespace {

// Keeps the contained component of one box component at the box's place and
// deletes itself with the box component.
class ContainedLayout : public juce::ComponentListener {
public:
    // Listening starts with construction and stops in the destructor, so deleting a layout is
    // enough to end its callbacks.
    ContainedLayout(BoxComponent *b, juce::Component *c) : boxView(b), contained(c) { boxView->addComponentListener(this); }
    ~ContainedLayout() override { boxView->removeComponentListener(this); }

    juce::Component *get() const { return contained; }
    void layout()
    {
        const double zoom = boxView->getPatcherComponent()->getZoomFactor();
        // The margin grows with the zoom: a margin of 4 at zoom 1.5 gives 6, so a box view 100
        // wide leaves 88 for the contained component. Sizes stop at 0 when the box is smaller than
        // its two margins.
        const int a = int(zoom * BoxComponent::getMargin());
        contained->setBounds(a, a, std::max(0, boxView->getWidth() - 2 * a), std::max(0, boxView->getHeight() - 2 * a));
    }
    void componentMovedOrResized(juce::Component &, bool, bool) override { layout(); }
    void componentBeingDeleted(juce::Component &) override;

private:
    BoxComponent *boxView;          // not owned
    juce::Component *contained;     // owned by boxView as its child
};

// Each entry lives until its box component is deleted or its contained component is replaced. A
// null key is never inserted.
std::map<BoxComponent *, ContainedLayout *> s_contained;  // box component -> its layout; owned

void ContainedLayout::componentBeingDeleted(juce::Component &)
{
    // The entry must go first, because erasing reads a member and nothing of this object may be
    // used after the delete.
    s_contained.erase(boxView);
    delete this;
}

// Asks the view for its component of the box. The answer stays null when view or box is null, or
// when the view leaves the pointer unset.
BoxComponent *box_view(t_object *view, t_object *box)
{
    void *out = nullptr;
    if (view && box)
        object_method(view, gensym("boxcomponent"), box, &out);
    // The pointer was passed as void, so it must go back to the toolkit's base class before it is
    // narrowed; a direct cast could give a wrong address.
    return static_cast<BoxComponent *>(static_cast<juce::Component *>(out));
}

}  // namespace

juce::Component *patcherview_containedcomponent(t_object *view, t_object *box)
{
    // A box without a component in this view looks up the null key, which finds nothing.
    auto it = s_contained.find(box_view(view, box));
    return it == s_contained.end() ? nullptr : it->second->get();
}

// Takes ownership of c in every case. Passing null just removes the present component.
void patcherview_setcontainedcomponent(t_object *view, t_object *box, juce::Component *c)
{
    BoxComponent *b = box_view(view, box);
    if (!b) {
        // There is no box component to own c, so it is deleted here rather than left to the
        // caller.
        delete c;
        return;
    }
    if (auto it = s_contained.find(b); it != s_contained.end()) {
        // The old component is read out before its layout goes, and is deleted last, once no
        // layout refers to it. As this happens before c is added, c must be a different component.
        juce::Component *old = it->second->get();
        delete it->second;
        s_contained.erase(it);
        delete old;
    }
    if (!c)
        return;
    b->addAndMakeVisible(c);
    auto *layout = new ContainedLayout(b, c);
    s_contained[b] = layout;
    // The listener hears only later moves and size changes, so the first placing is done by hand.
    layout->layout();
}

//==============================================================================
// BPatcherComponent.

BPatcherComponent::BPatcherComponent(t_jbpatcher *box, t_object *parentView)
    : owner(box), parentPatcherview(parentView)
{
    // The component itself takes no clicks but its children do, so the hosted canvas gets them.
    setInterceptsMouseClicks(false, true);
}

BPatcherComponent::~BPatcherComponent()
{
    // Takes this component off the box's list before the view is freed, so that work set off by
    // the free does not find it there. Being chucked, it is not freed by the list.
    if (owner && owner->components)
        linklist_chuckobject(owner->components, this);
    attachToPatcher(nullptr);
}

static PatcherComponent *canvas_of_view(t_object *view)
{
    void *c = nullptr;
    if (view)
        object_method(view, gensym("patchercomponent"), &c);
    return static_cast<PatcherComponent *>(static_cast<juce::Component *>(c));
}

// Frees the old view first and makes the new one after. Freeing can run foreign code, so the state
// is looked at again afterwards. With p null it only drops the view, which is how the destructor
// uses it.
void BPatcherComponent::attachToPatcher(t_jpatcher *p)
{
    if (patcherview) {
        t_object *v = patcherview;
        // Cleared before the free so that a call coming back in during it sees no view and does
        // not free the same one twice.
        patcherview = nullptr;
        // The view's patcher hears closebang: its work may delete this box,
        // and this component with its box view.
        juce::Component::SafePointer<BPatcherComponent> alive(this);
        object_free(v);
        if (!alive)
            return;
        // Or give the box new contents, whose view this component shows now.
        if (patcherview)
            return;
        deleteAllChildren();
    }
    if (p) {
        t_atom av[4];
        atom_setobj(&av[0], p);
        atom_setsym(&av[1], gensym("bpatcher_holder"));
        // holder_new casts this pointer straight back to BPatcherComponent, so it must be passed
        // as that type and not as a base class pointer.
        atom_setobj(&av[2], this);
        atom_setobj(&av[3], parentPatcherview);
        patcherview = static_cast<t_object *>(object_new_typed(SYM(nobox), gensym("patcherview"), 4, av));
        if (patcherview) {
            object_attr_setlong(patcherview, gensym("enablehscroll"), owner->enablehscroll);
            object_attr_setlong(patcherview, gensym("enablevscroll"), owner->enablevscroll);
            object_attr_setobj(patcherview, gensym("owner"), nullptr);
            // Shown only after the scroll settings are in place.
            object_method(patcherview, SYM(vis));
            jbpatcher_notifyzoom(owner, parentPatcherview);
        }
    }
    // Also reached when no view is hosted; updateOffset then returns before it reads the owner.
    updateOffset();
}

// Scrolls so that inner point (-ox, -oy) sits at the top left corner: with an offset of (20, 10),
// inner (0, 0) shows 20 right and 10 down at zoom 1.
void BPatcherComponent::updateOffset()
{
    PatcherComponent *canvas = canvas_of_view(patcherview);
    if (!canvas)
        return;
    PatcherViewport *viewport = canvas->getViewport();
    // A positive offset needs a view position before the content's start, which the viewport would
    // otherwise pull back.
    viewport->setConstrainViewPosition(false);
    const double ox = owner->offset[0], oy = owner->offset[1];
    const double zoom = canvas->getZoomFactor();
    // The visible area in the inner patcher's units: 300 pixels at zoom 2 are 150 units.
    const t_rect span{-ox, -oy, getWidth() / zoom, getHeight() / zoom};
    object_attr_set_rect(patcherview, gensym("minimumviewspan"), &span);
    // The canvas must take on the new span before the position is worked out, because the
    // conversion depends on its bounds.
    canvas->updateBounds(false);
    const juce::Point<int> at = canvas->canvasToComponentPosition(viewport->getViewedComponent(), -ox, -oy);
    viewport->setViewPosition(at.x, at.y);
}

void BPatcherComponent::zoomTo(double z)
{
    if (!patcherview)
        return;
    // The span and the scroll position both depend on the zoom, so the offset is applied again
    // after it changes.
    patcherview_set_zoomfactor(patcherview, z);
    updateOffset();
}

void BPatcherComponent::resized()
{
    PatcherComponent *canvas = canvas_of_view(patcherview);
    if (!canvas)
        return;
    canvas->getViewport()->setConstrainViewPosition(false);
    canvas->setBounds(getLocalBounds());
    updateOffset();  // the same scroll position over the new size
}

void BPatcherComponent::paint(juce::Graphics &) {}

// Drawn over the children because the canvas fills the component and would cover a border painted
// beneath it. The box's own border wins; otherwise a light blue outline marks the box while the
// parent view is unlocked.
void BPatcherComponent::paintOverChildren(juce::Graphics &g)
{
    if (owner->border)
        g.setColour(juce::Colours::black);
    else if (parentPatcherview && !patcherview_get_locked(parentPatcherview))
        g.setColour(juce::Colours::lightblue);
    else
        return;
    g.drawRect(getLocalBounds(), 1);
}

// Answering false lets the click through to the box component behind, which then handles it.
bool BPatcherComponent::hitTest(int x, int y)
{
    // As this component takes no clicks itself, the base test is true only where a child accepts
    // the point.
    if (!juce::Component::hitTest(x, y))
        return false;
    // An unlocked parent view edits the box itself.
    if (parentPatcherview && !patcherview_get_locked(parentPatcherview))
        return false;
    const juce::ModifierKeys mods = juce::ModifierKeys::currentModifiers;
    // With this setting on, command and shift together are kept for the box component, not the
    // inner patcher.
    if (owner->lockeddragscroll && mods.isCommandDown() && mods.isShiftDown())
        return false;
    auto *boxView = findParentComponentOfClass<BoxComponent>();
    if (!boxView)
        return true;
    const juce::Point<int> p = boxView->getLocalPoint(this, juce::Point<int>(x, y));
    // The box component has the last word, in its own coordinates, so clicks it refuses do not
    // reach the inner canvas either.
    return boxView->hitTest(p.x, p.y);
}

//==============================================================================
// "bpatcher_holder": the hosted view's window object.

namespace {

// Stands in for a window: it owns nothing, and joins the hosted view, the component that shows it
// and the parent view.
struct t_bpatcher_holder {
    t_object ob;                     // object header
    void *spare;                     // unused word
    BPatcherComponent *component;    // the hosting component; not owned
    t_object *view;                  // the hosted view; not owned
    t_object *parentView;            // the parent view, or null; not owned
};

t_class *s_holder_class = nullptr;  // "bpatcher_holder" in "nobox"; made once

bool is_object(const t_atom &a) { return a.a_type == A_OBJ && a.a_w.w_obj; }

void *holder_new(t_symbol *, kro_int ac, t_atom *av)
{
    // Needs the view and the component, in that order; the parent view is optional. The class must
    // be registered before an instance can be allocated.
    if (ac < 2 || !av || !is_object(av[0]) || !is_object(av[1]))
        return nullptr;
    auto *x = static_cast<t_bpatcher_holder *>(object_alloc(s_holder_class));
    if (!x)
        return nullptr;
    x->view = av[0].a_w.w_obj;
    x->component = reinterpret_cast<BPatcherComponent *>(av[1].a_w.w_obj);
    x->parentView = ac > 2 && av[2].a_type == A_OBJ ? av[2].a_w.w_obj : nullptr;
    return x;
}

// Nothing to free, since all its pointers are borrowed.
void holder_free(t_bpatcher_holder *) {}

juce::Component *view_component(t_object *view)
{
    juce::Component *c = nullptr;
    object_method(view, SYM(getcomponent), &c);
    return c;
}

void holder_vis(t_bpatcher_holder *x)
{
    juce::Component *c = view_component(x->view);
    if (!c)
        return;
    if (juce::Component *parent = c->getParentComponent())
        parent->removeChildComponent(c);
    // Puts the canvas into the hosting component and fills it. Later size changes are followed by
    // BPatcherComponent::resized, not by the holder.
    x->component->addAndMakeVisible(c);
    c->setBounds(0, 0, x->component->getWidth(), x->component->getHeight());
}

void holder_invis(t_bpatcher_holder *x)
{
    juce::Component *c = view_component(x->view);
    // Only takes the canvas out of its parent; the component is not deleted and holder_vis can put
    // it back.
    if (c && c->getParentComponent())
        c->getParentComponent()->removeChildComponent(c);
}

// The holder's rectangle is that of the embedding box, in the parent's presentation or patching
// layout, whichever the parent view shows. Returns -1 when r was filled and 0 when it was not.
kro_int holder_getrect(t_bpatcher_holder *x, t_rect *r)
{
    if (!x || !r)
        return 0;
    t_object *patcher = nullptr;
    object_method(x->view, gensym("getpatcher"), &patcher);
    // Falls back to the accessor when the view did not fill in the pointer.
    if (!patcher)
        patcher = patcherview_get_patcher(x->view);
    t_object *box = patcher ? jpatcher_get_box(patcher) : nullptr;
    if (!box)
        return 0;
    if (x->parentView && patcherview_get_presentation(x->parentView))
        jbox_get_presentation_rect(box, r);
    else
        jbox_get_patching_rect(box, r);
    return -1;
}

t_object *holder_parentpatcherview(t_bpatcher_holder *x) { return x->parentView; }
t_object *holder_getwind(t_bpatcher_holder *x)
{
    t_object *wind = nullptr;  // the view answers "getwind" through the pointer
    if (x->parentView)
        object_method(x->parentView, gensym("getwind"), &wind);
    return wind;
}
kro_int holder_focusonvis(t_bpatcher_holder *) { return 0; }
t_object *holder_getassoc(t_bpatcher_holder *x) { return x->view; }
// The holder has no window of its own, so the request goes on to the parent view.
void holder_selectwindow(t_bpatcher_holder *x)
{
    if (x->parentView)
        object_method(x->parentView, gensym("selectwindow"));
}

struct HolderMessage {
    const char *name;  // selector
    method fn;         // the method
};

// The entry with a null name ends the table, and bpatcher_holder_initclass stops there, so new
// messages go above it.
const HolderMessage s_holder_messages[] = {
    {"vis", as_method(holder_vis)},
    {"invis", as_method(holder_invis)},
    {"getrect", as_method(holder_getrect)},
    {"parentpatcherview", as_method(holder_parentpatcherview)},
    {"getwind", as_method(holder_getwind)},
    {"focusonvis", as_method(holder_focusonvis)},
    {"getassoc", as_method(holder_getassoc)},
    {"selectwindow", as_method(holder_selectwindow)},
    {nullptr, nullptr},
};

}  // namespace

void bpatcher_holder_initclass(void)
{
    // Makes repeated calls harmless: the class is registered only once.
    if (s_holder_class)
        return;
    t_class *c = class_new("bpatcher_holder", as_method(holder_new), as_method(holder_free),
                           kro_int(sizeof(t_bpatcher_holder)), nullptr, A_GIMME, 0);
    for (const HolderMessage *m = s_holder_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, A_CANT, 0);
    class_register(SYM(nobox), c);
    s_holder_class = c;
}
