// patchercomponent.cpp - the canvas: construction of its component tree,
// coordinates, the preferences it defines, listeners, focus, selection
// access and the box-taking mouse handlers, which in a locked view hand
// every click on a box to the box's object. Main thread only.
#include "editor/patchercomponent.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "editor/boxcomponent.h"
#include "editor/patcherlisteners.h"
#include "editor/patchersizing.h"
#include "editor/patchlinecomponent.h"
#include "kro/attrargs.h"
#include "kro/atomtext.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcheredit.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jpatcher_internal.h"
#include "graphics/jgraphics_internal.h"

using kro_native::as_method;

// Builds the canvas as nested components: a viewport shows the content component, which holds the
// world, whose layers hold the views. Screen points reach the world through one of those layers
// and go on from there to canvas coordinates. Maps lead from a box or line object to its view, and
// the constructor and destructor fix the order in which layers, listeners and views come and go.
// Colours and times are shared by every canvas of the process and change through preferences that
// the first canvas registers. A change of what lies under the mouse reaches the listeners as a
// leave call followed by an enter call.
const juce::Identifier PatcherComponent::PROP_SELECTED("selected");
const juce::Identifier PatcherComponent::PROP_START_X("start_x");
const juce::Identifier PatcherComponent::PROP_START_Y("start_y");
const juce::Identifier PatcherComponent::PROP_DRAGSTART_X("drag_start_x");
const juce::Identifier PatcherComponent::PROP_DRAGSTART_Y("drag_start_y");
const juce::Identifier PatcherComponent::PROP_START_WIDTH("start_width");
const juce::Identifier PatcherComponent::PROP_START_HEIGHT("start_height");
const juce::Identifier PatcherComponent::PROP_START_FONTSIZE("start_fontsize");
const juce::Identifier PatcherComponent::PROP_SIZING_BOX("sizing_box");
const juce::Identifier PatcherComponent::PROP_DRAGGING_BOX("dragging_box");
const juce::Identifier PatcherComponent::PROP_SELECTED_AT_DRAG_START("selected_at_drag_start");

// Both times are in milliseconds. The preference setters below write straight into them, so a
// change holds for every canvas.
int PatcherComponent::s_boxfadetime = 200;
int PatcherComponent::s_scrollanimatetime = 200;

// The three colours list red, green, blue and alpha in that order. Code outside these functions
// gets them as toolkit colours through the static accessors further down.
static t_jrgba s_box_selectioncolor{0.5, 0.5, 0.5, 0.5};   // preference "box_selectioncolor"
static t_jrgba s_assistance_bgcolor{0, 0, 0, 0.55};        // preference "assistance_bgcolor"
static t_jrgba s_assistance_textcolor{1, 1, 1, 1};         // preference "assistance_textcolor"
static t_symbol *ps_minimumviewspan = nullptr;             // "minimumviewspan"; made once
static bool s_preferences_defined = false;                 // the five preferences exist

//==============================================================================
// The canvas's preferences: colours as four atoms, times as one long.

static kro_int get_color(const t_jrgba &c, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    // On failure the error goes back to the caller and no atom is written.
    if (kro_int err = atom_alloc_array(4, ac, av, &alloc))
        return err;
    jrgba_to_atoms(&c, *av);
    return 0;
}

static kro_int set_color(t_jrgba &c, kro_int ac, t_atom *av)
{
    // Parsed into a temporary first, so that a list that cannot be read leaves the current colour
    // whole.
    t_jrgba v{};
    if (kro_int err = atoms_to_jrgba(ac, av, &v))
        return err;
    c = v;
    return 0;
}

static kro_int patchercomponent_get_long(int v, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setlong(*av, v);
    return 0;
}

static kro_int set_long(int &v, kro_int ac, t_atom *av)
{
    // An empty list keeps the old value and still reports success, unlike a colour, where the
    // parser's error is returned.
    if (ac > 0 && av)
        v = static_cast<int>(atom_getlong(av));
    return 0;
}

extern "C" {
// The getters and setters ignore their object arguments because the values belong to the process,
// not to one object. They have C linkage and a fixed signature, as the table below passes them on
// as untyped methods.
kro_int patchercomponent_getboxselectioncolor(void *, t_object *, kro_int *ac, t_atom **av)
{
    return get_color(s_box_selectioncolor, ac, av);
}
kro_int patchercomponent_setboxselectioncolor(void *, t_object *, kro_int ac, t_atom *av)
{
    return set_color(s_box_selectioncolor, ac, av);
}
kro_int patchercomponent_getassistancebgcolor(void *, t_object *, kro_int *ac, t_atom **av)
{
    return get_color(s_assistance_bgcolor, ac, av);
}
kro_int patchercomponent_setassistancebgcolor(void *, t_object *, kro_int ac, t_atom *av)
{
    return set_color(s_assistance_bgcolor, ac, av);
}
kro_int patchercomponent_getassistancetextcolor(void *, t_object *, kro_int *ac, t_atom **av)
{
    return get_color(s_assistance_textcolor, ac, av);
}
kro_int patchercomponent_setassistancetextcolor(void *, t_object *, kro_int ac, t_atom *av)
{
    return set_color(s_assistance_textcolor, ac, av);
}
kro_int patchercomponent_getboxfadetime(void *, t_object *, kro_int *ac, t_atom **av)
{
    return patchercomponent_get_long(PatcherComponent::s_boxfadetime, ac, av);
}
kro_int patchercomponent_setboxfadetime(void *, t_object *, kro_int ac, t_atom *av)
{
    return set_long(PatcherComponent::s_boxfadetime, ac, av);
}
kro_int patchercomponent_getscrollanimatetime(void *, t_object *, kro_int *ac, t_atom **av)
{
    return patchercomponent_get_long(PatcherComponent::s_scrollanimatetime, ac, av);
}
kro_int patchercomponent_setscrollanimatetime(void *, t_object *, kro_int ac, t_atom *av)
{
    return set_long(PatcherComponent::s_scrollanimatetime, ac, av);
}
}

struct CanvasPreference {
    const char *name, *type, *label, *style, *category;  // as preferences_define takes them
    method get, set;                                     // getter and setter
};

// One row for each preference; defineOncePerProcess registers them in this order. A new preference
// needs its getter and setter above and a row here, nothing more. The rows without a style are
// plain numbers.
static const CanvasPreference s_preferences[] = {
    {"box_selectioncolor", "atom", "Box Select-Highlight Color", "rgba", "Patching",
     as_method(patchercomponent_getboxselectioncolor), as_method(patchercomponent_setboxselectioncolor)},
    {"assistance_bgcolor", "atom", "Assistance Background Color", "rgba", "Assistance",
     as_method(patchercomponent_getassistancebgcolor), as_method(patchercomponent_setassistancebgcolor)},
    {"assistance_textcolor", "atom", "Assistance Text Color", "rgba", "Assistance",
     as_method(patchercomponent_getassistancetextcolor), as_method(patchercomponent_setassistancetextcolor)},
    {"patcher_boxfadetime", "long", "Box Fade Time (ms)", nullptr, "Patching",
     as_method(patchercomponent_getboxfadetime), as_method(patchercomponent_setboxfadetime)},
    {"patcher_scrollanimatetime", "long", "Scroll Animation Time (ms)", nullptr, "Patching",
     as_method(patchercomponent_getscrollanimatetime), as_method(patchercomponent_setscrollanimatetime)},
};

void PatcherComponent::defineOncePerProcess()
{
    // Kept apart from the flag below, so the symbol is there even if the preferences have been
    // defined already.
    if (!ps_minimumviewspan)
        ps_minimumviewspan = gensym("minimumviewspan");
    if (s_preferences_defined)
        return;
    // Set before the loop, so that a canvas constructed while the preferences are being registered
    // would not register them a second time.
    s_preferences_defined = true;
    // Assigned before registration, so a getter called during it finds the defaults. They equal
    // the static initialisers, so a colour read before the first canvas exists is the same.
    s_box_selectioncolor = {0.5, 0.5, 0.5, 0.5};  // the toolkit's grey at half alpha
    s_assistance_bgcolor = {0, 0, 0, 0.55};
    s_assistance_textcolor = {1, 1, 1, 1};
    for (const CanvasPreference &p : s_preferences)
        preferences_define(p.name, p.type, p.label, p.style, p.category, 0, p.get, p.set, 0);
}

//==============================================================================
// Construction and destruction.

// Tab never moves the focus away from the canvas.
class PatcherKeyboardFocusTraverser : public juce::KeyboardFocusTraverser {
public:
    explicit PatcherKeyboardFocusTraverser(PatcherComponent *c) : canvas(c) {}
    juce::Component *getNextComponent(juce::Component *) override { return canvas; }
    juce::Component *getPreviousComponent(juce::Component *) override { return canvas; }
    // Null names no child as the one to receive the focus first.
    juce::Component *getDefaultComponent(juce::Component *) override { return nullptr; }

private:
    PatcherComponent *canvas;  // not owned
};

// The world component: 65536 x 65536 pixels; deleting it deletes its layers.
class PatcherWorldComponent : public juce::Component {
public:
    // A toolkit component does not own its children and would only detach them, so without this
    // call the layers would leak.
    ~PatcherWorldComponent() override { deleteAllChildren(); }
};

static PatcherLayerComponent *make_layer(PatcherComponent *canvas, juce::Component *world)
{
    auto *layer = new PatcherLayerComponent(canvas);
    // The layer itself lets clicks through while its children still take them. Otherwise the
    // topmost layer, which covers the whole world, would swallow every click meant for a view
    // below it.
    layer->setInterceptsMouseClicks(false, true);
    // The world becomes the owner. Children added later lie in front, so the order of the
    // make_layer calls is the stacking order.
    world->addAndMakeVisible(layer);
    layer->setBounds(0, 0, 65536, 65536);
    return layer;
}

PatcherComponent::PatcherComponent(t_object *p, t_object *view) : patcher(p), patcherView(view)
{
    // Comes first, so that the preferences and their defaults exist before any part of the canvas
    // is built.
    defineOncePerProcess();
    // The element carries this canvas as its argument, which is why the destructor has to free it.
    boundsQueueElement = qelem_new(this, kro_native::as_method(updateBoundsForPatcherComponent));
    contentComponent = new PatcherContentComponent(this);
    worldComponent = new PatcherWorldComponent();
    // The empty world is transparent to the mouse, so a click that hits no view falls through to
    // the content component.
    worldComponent->setInterceptsMouseClicks(false, true);
    zoomController = std::make_unique<ZoomController>(this, worldComponent, 32768, 32768);
    selectedBoxes.init(this);
    selectedCords.init(this);
    // The built-in listeners delete themselves when the canvas goes.
    addPatcherComponentListener(new AssistancePatcherComponentListener());
    addPatcherComponentListener(new SizingPatcherComponentListener(this));
    addPatcherComponentListener(new SignalProbePatcherComponentListener(this));
    setWantsKeyboardFocus(true);
    setFocusContainerType(FocusContainerType::keyboardFocusContainer);
    // A canvas may be built without a patcher; it then has no controller, and code using the
    // controller has to allow for null.
    patcherController = patcher ? jpatcher_get_controller(patcher) : nullptr;
    contentComponent->addAndMakeVisible(worldComponent);
    // With this offset the world's point (32768, 32768), the one handed to the zoom controller,
    // falls on (0, 0) of the content component. That leaves 32768 pixels of world in each
    // direction from there.
    worldComponent->setBounds(-32768, -32768, 65536, 65536);
    // Stacked from back to front: background, foreground, cords, tools, patching tools,
    // presentation. Reordering these lines changes what covers what.
    backgroundLayer = make_layer(this, worldComponent);
    foregroundLayer = make_layer(this, worldComponent);
    cordLayer = make_layer(this, worldComponent);
    // Overrides what make_layer set: here the children are shut out as well. Cord views get no
    // mouse events of their own, and clicks on a cord reach the components behind the layer.
    cordLayer->setInterceptsMouseClicks(false, false);
    toolsLayer = make_layer(this, worldComponent);
    patchingToolsLayer = make_layer(this, worldComponent);
    presentationLayer = make_layer(this, worldComponent);
    viewport = new PatcherViewport(this);
    addAndMakeVisible(viewport);
    viewport->setViewedComponent(contentComponent);
    // Called once the viewport and all layers exist, since the canvas has no valid inner geometry
    // before.
    resized();
    updateVisibilityOfContent(false, true);
}

// Deletes the views, each parent letting go of them first from its last
// child back: a component leaving its parent on its own is searched for and
// moved past in the parent's list, which for a document of thousands of
// boxes made taking the view apart quadratic.
template <typename View>
static void deleteDetached(const std::vector<View *> &views)
{
    // A set makes the membership test below constant in time, which keeps the whole pass linear.
    // The views must be distinct and not null, as each one is deleted at the end.
    std::unordered_set<const juce::Component *> ours(views.begin(), views.end());
    std::unordered_set<juce::Component *> parents;
    // Views can be spread over several layers, so their parents are gathered first and each parent
    // is walked once. A view without a parent is simply deleted.
    for (View *v : views)
        if (juce::Component *parent = v->getParentComponent())
            parents.insert(parent);
    for (juce::Component *parent : parents)
        for (int i = parent->getNumChildComponents(); --i >= 0;)
            if (ours.count(parent->getChildComponent(i)))
                parent->removeChildComponent(i);
    for (View *v : views)
        delete v;
}

PatcherComponent::~PatcherComponent()
{
    // The listeners are told while views, layers and zoom controller still exist, the last one
    // added first. The list is then emptied so that nothing later in the teardown can call a
    // listener that has deleted itself.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        (*it)->freeingPatcherComponent(this);
    listeners.clear();
    finishPendingLine(true);
    removeHoverOverlays();  // they listen to box views
    deleteScalingTool();
    // Done while the selected views still exist; after deleteDetached the selections would refer
    // to deleted views.
    selectedBoxes.deselectAll();
    selectedCords.deselectAll();
    // Hidden first, so that a view leaving its layer asks the window nothing
    // (whether it shows is a question to the display server).
    worldComponent->setVisible(false);
    // Cord views first: a cord's wiretap badge lives in another layer.
    deleteDetached(cordComponentList);
    cordComponentList.clear();
    cordComponents.clear();
    deleteDetached(boxComponentList);
    boxComponentList.clear();
    boxComponents.clear();
    viewport->setViewedComponent(nullptr);
    delete contentComponent;  // the world and its layers with it
    deleteAllChildren();
    zoomController.reset();
    // The element holds a pointer to this canvas and must not outlive it.
    qelem_free(boundsQueueElement);
}

//==============================================================================
// Coordinates.

juce::Point<double> PatcherComponent::componentPositionToCanvas(const juce::Component *c, int x, int y) const
{
    return zoomController->componentPositionToCanvas(c, x, y);
}

juce::Point<int> PatcherComponent::canvasToComponentPosition(const juce::Component *c, double x, double y) const
{
    return zoomController->canvasToComponentPosition(c, x, y);
}

juce::Point<int> PatcherComponent::screenToWorld(int x, int y) const
{
    // Any layer would do: each lies at (0, 0) of the world with the world's size, so its local
    // coordinates are world coordinates. A null source stands for the screen.
    return foregroundLayer->getLocalPoint(nullptr, juce::Point<int>{x, y});
}

juce::Point<int> PatcherComponent::worldToScreen(int x, int y) const
{
    return foregroundLayer->localPointToGlobal(juce::Point<int>{x, y});
}

juce::Point<double> PatcherComponent::screenToCanvas(int x, int y) const
{
    // Two steps: the first takes off the window position and scrolling, the second the zoom.
    // canvasToScreen runs the same steps in reverse; both pass through whole world pixels, so a
    // round trip can differ by a fraction.
    juce::Point<int> w = screenToWorld(x, y);
    return worldToCanvas(w.x, w.y);
}

juce::Point<int> PatcherComponent::canvasToScreen(double x, double y) const
{
    juce::Point<int> w = canvasToWorld(x, y);
    return worldToScreen(w.x, w.y);
}

void PatcherComponent::setZoomFactor(double factor)
{
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with zero and negative factors. The second test refuses infinity. A refused factor changes
    // nothing.
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    // The controller takes the factor first, because the steps after it have to work with the new
    // zoom.
    zoomController->ZoomTo(factor);
    boxSpanChanged();
    for (BoxComponent *b : boxComponentList)
        b->invalidateAllLayers();
    doUpdateBounds();
    repaint();
}

//==============================================================================
// Accessors.

bool PatcherComponent::getLocked() const { return patcherView && patcherview_get_locked(patcherView) != 0; }

bool PatcherComponent::getPresentation() const
{
    return patcherView && patcherview_get_presentation(patcherView) != 0;
}

void PatcherComponent::setPresentation(bool b)
{
    // The state is kept by the view object, not here, and getPresentation asks it there. Without a
    // view the call has no effect.
    if (patcherView)
        patcherview_set_presentation(patcherView, b ? 1 : 0);
}

bool PatcherComponent::getUnlockedInteraction() const
{
    // The symbol is looked up on the first call only. Without a view the answer is false.
    static t_symbol *const s = gensym("unlockedinteraction");
    return patcherView && object_attr_getlong(patcherView, s) != 0;
}

BoxComponent *PatcherComponent::boxComponentFromBox(t_object *box) const
{
    // Searched with find, not with the index operator, which would add an empty entry for an
    // unknown box. An unknown box gives null.
    auto it = boxComponents.find(box);
    return it == boxComponents.end() ? nullptr : it->second;
}

PatchlineComponent *PatcherComponent::PatchlineComponentFromPatchline(t_object *line) const
{
    auto it = cordComponents.find(line);
    return it == cordComponents.end() ? nullptr : it->second;
}

int PatcherComponent::getCurrentBoxes(kro_int *count, t_atom **list)
{
    if (!count || !list)
        return -1;
    // A count of 0 asks for a new array, which the caller has to free; any other count is the room
    // in the caller's own array. With three boxes, 0 yields three new atoms, while 2 is too small
    // and gives -1. With no boxes, a count of 0 gives a null list and success.
    const auto n = static_cast<kro_int>(currentBoxes.size());
    if (*count == 0) {
        *count = n;
        *list = n ? static_cast<t_atom *>(sysmem_newptr(n * kro_int(sizeof(t_atom)))) : nullptr;
    } else if (*count < n) {
        return -1;
    }
    // Catches both a failed allocation and a caller who gave a count but no array.
    if (n > 0 && !*list)
        return -1;
    // An empty slot in the list becomes an atom with a null object, so positions match those in
    // currentBoxes and callers have to check each object.
    for (kro_int i = 0; i < n; i++)
        atom_setobj(&(*list)[i], currentBoxes[size_t(i)] ? currentBoxes[size_t(i)]->getBox() : nullptr);
    return 0;
}

BoxComponent *PatcherComponent::getFocusedChildBoxComponent() const
{
    // The focus is often on something inside a box, such as a text editor, so the search climbs
    // the parents. The first box view met decides: if it belongs to another canvas the answer is
    // null, even if a box of this canvas lies further up.
    for (juce::Component *c = juce::Component::getCurrentlyFocusedComponent(); c; c = c->getParentComponent())
        if (auto *b = dynamic_cast<BoxComponent *>(c))
            return b->getPatcherComponent() == this ? b : nullptr;
    return nullptr;
}

void PatcherComponent::addPatcherComponentListener(PatcherComponentListener *l)
{
    // Null and repeated listeners are ignored, so each is told once per event. Removing one that
    // was never added does nothing.
    if (l && std::find(listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back(l);
}

void PatcherComponent::removePatcherComponentListener(PatcherComponentListener *l)
{
    std::erase(listeners, l);
}

juce::Colour PatcherComponent::getBoxSelectionColour() { return juce_color_from_jrgba(s_box_selectioncolor); }

juce::Colour PatcherComponent::getAssistanceBackgroundColour() { return juce_color_from_jrgba(s_assistance_bgcolor); }

juce::Colour PatcherComponent::getAssistanceTextColour() { return juce_color_from_jrgba(s_assistance_textcolor); }

bool PatcherComponent::focusGained(FocusChangeType, BoxComponent *)
{
    // True when the view is locked or allows interaction while unlocked; the cause and the box
    // play no part. focusLost gives the same answer, so both directions stay consistent.
    return getUnlockedInteraction() || getLocked();
}

bool PatcherComponent::focusLost(FocusChangeType cause, BoxComponent *view) { return focusGained(cause, view); }

//==============================================================================
// Selection.

kro_int PatcherComponent::getSelectedBoxes(kro_int *count, t_atom **atoms, kro_int leading, kro_int trailing)
{
    return selectedBoxes.getSelectedObjects(count, atoms, leading, trailing);
}

kro_int PatcherComponent::getSelectedLines(kro_int *count, t_atom **atoms)
{
    return selectedCords.getSelectedObjects(count, atoms, 0, 0);
}

kro_int PatcherComponent::setSelectedBoxes(kro_int count, t_atom *atoms)
{
    return selectedBoxes.setSelectedObjects(count, atoms);
}

kro_int PatcherComponent::setSelectedLines(kro_int count, t_atom *atoms)
{
    return selectedCords.setSelectedObjects(count, atoms);
}

void PatcherComponent::notifySelectionChanged()
{
    // The offset and the scaling tool belong to the previous selection, so neither may carry over
    // to the new one.
    for (double &d : duplicateOffset)
        d = 0;
    deleteScalingTool();
}

//==============================================================================
// What lies under the mouse (the gestures live in patchergestures.cpp).

void PatcherComponent::updateMouseNearParameters(int part, juce::Component *c, int argument)
{
    // All three values must match for the mouse to count as unmoved. Going from inlet 0 to inlet 1
    // of one box changes only the argument, yet it is told as leaving one inlet area and entering
    // another.
    if (part == mouseNearPlace && c == mouseNearComponent && argument == mouseNearIndex)
        return;
    using Call = void (PatcherComponentListener::*)(PatcherComponent *);
    // The part number indexes two parallel tables: 1 box, 2 inlet, 3 outlet, 5 line. Places 0 and
    // 4 have no calls. A new place needs an entry in both tables and a wider range check below.
    auto tell = [this](int place, bool entering) {
        static const Call enter[] = {nullptr, &PatcherComponentListener::mouseEnterBox,
                                     &PatcherComponentListener::mouseEnterInletArea,
                                     &PatcherComponentListener::mouseEnterOutletArea, nullptr,
                                     &PatcherComponentListener::mouseEnterLine};
        static const Call leave[] = {nullptr, &PatcherComponentListener::mouseExitBox,
                                     &PatcherComponentListener::mouseExitInletArea,
                                     &PatcherComponentListener::mouseExitOutletArea, nullptr,
                                     &PatcherComponentListener::mouseExitLine};
        if (place < 0 || place > 5)
            return;
        Call call = entering ? enter[place] : leave[place];
        if (!call)
            return;
        // Listeners are told in reverse order, so the one added last hears of it first and the
        // built-in ones come after it.
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
            ((*it)->*call)(this);
    };
    // The leave call runs before the fields change, so a listener that reads them still finds the
    // old place; the enter call runs after and finds the new one. From a box (1) to its inlet (2),
    // listeners get mouseExitBox and then mouseEnterInletArea.
    tell(mouseNearPlace, false);
    mouseNearPlace = part;
    mouseNearComponent = c;
    mouseNearIndex = argument;
    tell(mouseNearPlace, true);
}

//==============================================================================
