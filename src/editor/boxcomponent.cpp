// boxcomponent.cpp - the box view (see boxcomponent.h): geometry, painting
// through the "#bglayer" and "#framelayer" box layers and the object's
// "paint", the hit test through the model, the mouse path (offered to the
// canvas first, then sent to the object in box coordinates), keys, and the
// layer table. Main thread only.
#include "editor/boxcomponent.h"

#include <cmath>

#include "editor/patchercomponent.h"
#include "editor/textfieldcomponent.h"
#include "kro/attrargs.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kernel/workorigin.h"
#include "patcher/jbox_internal.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/jdraw_internal.h"

// Shows one model box as a JUCE component inside a patcher view and relays input to the object
// behind it. The model owns the geometry: bounds, painting and mouse points all derive from the
// box's current rectangle, grown by a margin for the component. Painting runs in two passes, paint
// below the child components and paintOverChildren above them, and the locked state and drawinlast
// decide which pass carries the frame. Mouse and key events go to the canvas first and reach the
// object only if it returns true. Cached layers are redrawn after an invalidation, which the
// setters, notifications and parameter checks here must trigger.
std::function<void(int, int)> BoxComponent::setMousePosition = [](int x, int y) {
    juce::Desktop::setMousePosition({x, y});
};

static t_symbol *s_framelayer, *s_bglayer, *s_paint;  // made on the first construction

static t_jbox *jbox_of(t_object *box) { return reinterpret_cast<t_jbox *>(box); }

// The object that paints and gets the mouse: the made object of an object
// box, else the box itself.
static t_object *object_of(t_object *box)
{
    t_object *o = jbox_of(box)->object;
    return o ? o : box;
}

// The text field is made before notify_locked runs, because that call also sets the field's mouse
// interception. The layer names must exist by then too, since notify_locked invalidates the frame
// through them.
BoxComponent::BoxComponent(PatcherComponent *c, t_object *b) : SelectableComponent(c), canvas(c), box(b)
{
    if (!s_framelayer) {
        s_framelayer = gensym("#framelayer");
        s_bglayer = gensym("#bglayer");
        s_paint = gensym("paint");
    }
    t_jbox *jb = jbox_of(box);
    setOpaque(jb->opaque != 0);
    setBufferedToImage(jb->useimagebuffer != 0);
    getProperties().set("BoxComponent", true);
    if (jbox_textfield(jb)) {  // an object box's field is made now
        textfieldComponent = new TextfieldComponent(this);
        addAndMakeVisible(textfieldComponent);
    }
    notify_locked(canvas->getLocked());
}

// Tears down in order: the shared caption if this view showed it, the layers, the object's notice,
// then the children. The text field and contained component are children, so deleteAllChildren
// frees them and they need no delete of their own. They still exist while the object handles
// "freepatcherview".
BoxComponent::~BoxComponent()
{
    dropCaptionOf(this);
    invalidateFrame();
    for (auto &[name, layer] : layers)
        object_free(layer);
    // The table holds plain pointers, so it is emptied at once; a later lookup by name must not
    // find a freed layer.
    layers.clear();
    static t_symbol *const s_freepatcherview = gensym("freepatcherview");
    // Sent where "newpatcherview" went: the box when it answers it (a box
    // presenting another object, as an embedded patcher), else its object.
    t_object *hearer = object_getmethod(box, s_freepatcherview) ? box : object_of(box);
    if (t_object *view = canvas->getPatcherView())
        if (method m = object_getmethod(hearer, s_freepatcherview))
            kro_native::fn_cast<void (*)(t_object *, t_object *)>(m)(hearer, view);
    deleteAllChildren();
}

t_symbol *BoxComponent::getType()
{
    static t_symbol *const s = gensym("box");
    return s;
}

// While its text is being edited the box refuses selection.
bool BoxComponent::canSelect() { return !(textfieldComponent && textfieldComponent->isEditing()); }

//==============================================================================
// Geometry.

t_rect BoxComponent::boxRect() const
{
    // Starts from an empty rectangle. Only a box with its presentation flag set asks for a
    // rectangle that depends on the view; the others use the patching rectangle in every view.
    t_rect r{0, 0, 0, 0};
    if (jbox_of(box)->presentation)
        jbox_get_rect_for_view(box, canvas->getPatcherView(), &r);
    else
        jbox_get_patching_rect(box, &r);
    return r;
}

// The margin is added on both sides, so a box at (100, 50) sized 60 x 22 gives (97, 47) and 66 x
// 28.
void BoxComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    const t_rect r = boxRect();
    x = r.x - margin;
    y = r.y - margin;
    w = r.width + 2 * margin;
    h = r.height + 2 * margin;
}

// Rounds the margin to whole pixels: at zoom 1.25, 3 x 1.25 = 3.75 becomes 4.
int BoxComponent::pixelMargin() const { return ZoomController::roundHalfUp(margin * canvas->getZoomFactor()); }

// Converts the rounded pixel margin back, so it can differ from 3: at zoom 1.25 it is 4 / 1.25 =
// 3.2. Drawing offsets use this value so that they agree with the whole-pixel margin used for
// clipping.
double BoxComponent::canvasMargin() const { return pixelMargin() / canvas->getZoomFactor(); }

juce::AffineTransform BoxComponent::boxTransform(const juce::AffineTransform &paintTransform) const
{
    const auto c = static_cast<float>(canvasMargin());
    // The margin is in canvas units, so it is applied before the paint transform scales it.
    // Afterwards (0, 0) is the box's top-left corner, not the component's.
    return juce::AffineTransform::translation(c, c).followedBy(paintTransform);
}

void BoxComponent::resized()
{
    // The layers are made at the box's size, so a new size makes both the frame and the background
    // stale.
    layoutContainedComponent();
    invalidateFrame();
    if (textfieldComponent)
        textfieldComponent->updateComponentBounds();
}

bool BoxComponent::hitTest(int x, int y)
{
    // The tests run from cheap to exact: the component's own test, then the whole-rectangle
    // override, then the model. A false result lets the mouse reach whatever lies behind the view.
    if (!juce::Component::hitTest(x, y))
        return false;
    if (s_wholeRectHitTest)
        return true;
    // Adding getX() and getY() turns the local point into the parent's coordinates before it is
    // converted to canvas units for the model.
    const juce::Point<double> c = canvas->worldToCanvas(x + getX(), y + getY());
    kro_int part = 0, index = 0;
    jbox_hittest(jbox_of(box), canvas->getPatcherView(), c.x, c.y, &part, &index);
    return part != JBOX_HIT_NONE;
}

//==============================================================================
// Painting.

void BoxComponent::invalidateFrameIfChanged(const t_jboxdrawparams &p)
{
    // The drag-over flag is compared along with the border because paintFrame draws the highlight
    // into the cached layer; a change missed here would leave the old picture showing. Only the
    // border fields of frameParams are kept up to date.
    const char dragover = jbox_of(box)->draghilite;
    if (!jrgba_compare(&p.bordercolor, &frameParams.bordercolor) || p.bordersize != frameParams.bordersize ||
        p.cornersize != frameParams.cornersize || dragover != frameDragOver) {
        invalidateFrame();
        frameParams.bordercolor = p.bordercolor;
        frameParams.bordersize = p.bordersize;
        frameParams.cornersize = p.cornersize;
        frameDragOver = dragover;
    }
}

void BoxComponent::paintFrame(t_jgraphics *g, const t_jboxdrawparams &p)
{
    t_object *view = canvas->getPatcherView();
    t_jbox *jb = jbox_of(box);
    const bool locked = canvas->getLocked(), presentation = canvas->getPresentation();
    const t_rect r = boxRect();
    const double w = r.width, h = r.height, b = p.bordersize, radius = p.cornersize;
    if (b > 0 && p.bordercolor.alpha > 0) {
        // The path is inset by half the line width because a stroke is centred on its path. With b
        // = 2 and w = 60 the path runs from 1 to 59 and the stroke covers 0 to 60, staying inside
        // the box.
        jgraphics_rectangle_rounded(g, b / 2, b / 2, w - b, h - b, radius, radius);
        jgraphics_set_source_jrgba(g, &p.bordercolor);
        jgraphics_set_line_width(g, b);
        jgraphics_stroke(g);
    }
    t_jpatcher *patcher = jb->patcher;
    // Inlets and outlets are left out in presentation, and in a locked view unless the box sets
    // drawiolocked.
    if (patcher && !presentation && !(locked && !jb->drawiolocked)) {
        jgraphics_set_source_jrgba(g, locked ? &patcher->locked_iocolor : &patcher->unlocked_iocolor);
        for (int outlet = 0; outlet < 2; outlet++) {
            // The first pass draws the inlets, the second the outlets; a nonzero placement result
            // skips just that one.
            const kro_int n = outlet ? jbox_numoutlets(jb) : jbox_numinlets(jb);
            for (kro_int i = 0; i < n; i++) {
                t_rect io{};
                double corner = 0;
                if (jbox_ioplacement(jb, view, i, &io, &corner, outlet) != 0)
                    continue;
                jgraphics_rectangle_rounded(g, io.x, io.y, io.width, io.height, corner, corner);
                jgraphics_fill(g);
            }
        }
    }
    if (jb->draghilite) {
        const t_jrgba blue{0.0, 0.0, 205.0 / 255.0, 0.25};  // medium blue
        jgraphics_rectangle_rounded(g, 3, 3, w - 6, h - 6, radius, radius);
        jgraphics_set_source_jrgba(g, &blue);
        jgraphics_set_line_width(g, 6);
        jgraphics_stroke(g);
    }
}

// Draws the layer `name` (redrawn only when stale) and paints it into g.
void BoxComponent::paintLayer(t_jgraphics *g, t_symbol *name, const t_jboxdrawparams &p, bool body, bool frame)
{
    t_object *view = canvas->getPatcherView();
    const t_rect r = boxRect();
    const double c = canvasMargin();
    // A context comes back only when the layer needs drawing; otherwise the cached image is
    // reused. The layer includes the margin on every side, and the translation keeps box
    // coordinates for what is drawn into it.
    if (t_jgraphics *lg = jbox_start_layer(box, view, name, r.width + 2 * c, r.height + 2 * c)) {
        jgraphics_translate(lg, c, c);
        if (body) {
            const double b = p.bordersize;
            jgraphics_rectangle_rounded(lg, b / 2, b / 2, r.width - b, r.height - b, p.cornersize, p.cornersize);
            jgraphics_set_source_jrgba(lg, &p.fillcolor);
            jgraphics_fill(lg);
        }
        if (frame)
            paintFrame(lg, p);
        jbox_end_layer(box, view, name);
    }
    // The view lends its drawing context to jbox_paint_layer and is cleared afterwards, so it does
    // not keep a pointer to a context the caller will destroy. The offset of -c puts the layer's
    // margin back outside the box.
    patcherview_set_jgraphics(view, g);
    jbox_paint_layer(box, view, name, -c, -c);
    patcherview_set_jgraphics(view, nullptr);
}

void BoxComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform)
{
    t_object *view = canvas->getPatcherView();
    t_jbox *jb = jbox_of(box);
    const bool locked = canvas->getLocked();
    const t_rect r = boxRect();
    t_jboxdrawparams p{};
    jbox_getdrawparams(jb, view, &p);
    // With frameOnTop the frame gets its own layer, painted by paintOverChildren; otherwise it is
    // drawn into the background layer, under the object's own painting. Both methods must work out
    // this condition alike, or the frame would be drawn twice or not at all.
    const bool frameOnTop = !locked || jb->drawinlast;
    const double c = canvasMargin();
    const juce::AffineTransform t = boxTransform(transform);
    t_jgraphics *jg = jgraphics_create_internal(&g, &t, r.width + 2 * c, r.height + 2 * c);
    if (!jg)
        return;
    const bool fillBody = jb->drawbackground && p.fillcolor.alpha > 0;
    // The background layer is needed for a visible fill or for a frame that belongs beneath the
    // object; with neither it is skipped.
    if (!frameOnTop || fillBody) {
        if (!jrgba_compare(&p.fillcolor, &bgParams.fillcolor) || p.cornersize != bgParams.cornersize) {
            invalidateBG();
            bgParams.fillcolor = p.fillcolor;
            bgParams.cornersize = p.cornersize;
        }
        // Here the frame is part of the background layer, so a changed border must make that layer
        // stale as well.
        if (!frameOnTop)
            invalidateFrameIfChanged(p);
        paintLayer(jg, s_bglayer, p, fillBody, !frameOnTop);
    }
    t_object *obj = object_of(box);
    // The object's painting is isolated: both graphics states are saved, the clip leaves out the
    // margin, and the path is cleared before and after, so nothing left over mixes with other
    // drawing. The object finds the context through the view, which holds it only for this call.
    if (method m = object_getmethod(obj, s_paint)) {
        jgraphics_save(jg);
        juce::Graphics::ScopedSaveState state(g);
        const int mp = pixelMargin();
        g.reduceClipRegion(getLocalBounds().reduced(mp));
        patcherview_set_jgraphics(view, jg);
        jgraphics_new_path(jg);
        kro_native::fn_cast<void (*)(t_object *, t_object *)>(m)(obj, view);
        jgraphics_new_path(jg);
        jgraphics_restore(jg);
    }
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
}

void BoxComponent::paintOverChildren(juce::Graphics &g, const juce::AffineTransform &transform)
{
    t_object *view = canvas->getPatcherView();
    t_jbox *jb = jbox_of(box);
    const bool locked = canvas->getLocked();
    const bool frameOnTop = !locked || jb->drawinlast;
    const t_rect r = boxRect();
    t_jboxdrawparams p{};
    jbox_getdrawparams(jb, view, &p);
    const double c = canvasMargin();
    const juce::AffineTransform t = boxTransform(transform);
    t_jgraphics *jg = jgraphics_create_internal(&g, &t, r.width + 2 * c, r.height + 2 * c);
    if (!jg)
        return;
    if (frameOnTop) {
        invalidateFrameIfChanged(p);
        paintLayer(jg, s_framelayer, p, false, true);
    }
    // The selection is drawn directly over the frame instead of into a layer. It shows only in an
    // unlocked view outside presentation, and not while the box is being edited.
    if (!locked && !canvas->getPresentation() && !jb->editactive && isSelected()) {
        const t_jrgba sel = jrgba_from_juce_color(PatcherComponent::getBoxSelectionColour());
        const double b = p.bordersize;
        jgraphics_rectangle_rounded(jg, b / 2, b / 2, r.width - b, r.height - b, p.cornersize, p.cornersize);
        jgraphics_set_source_jrgba(jg, &sel);
        jgraphics_set_line_width(jg, b);
        // The stroke keeps the path so that the following fill can use the same shape.
        jgraphics_stroke_preserve(jg);
        jgraphics_fill(jg);
    }
    jgraphics_destroy(jg);
}

void BoxComponent::repaintCanvasInset(double inset)
{
    const double z = canvas->getZoomFactor();
    // Each part is cut to whole pixels separately, so for a positive inset the repainted area can
    // be slightly larger than exact, not smaller. At zoom 1.25 with inset 1 this gives 3 + 1 = 4
    // pixels a side instead of 5.
    const int d = static_cast<int>(margin * z) + static_cast<int>(z * inset);
    repaint(getLocalBounds().reduced(d));
}

//==============================================================================
// The mouse: offered to the canvas, then sent to the object.

void BoxComponent::sendMouse(t_symbol *msg, const juce::MouseEvent &e, juce::Point<int> at, double x1, double x2)
{
    static t_symbol *const s_mousewheel = gensym("mousewheel");
    t_object *obj = object_of(box);
    // A box holding a patcher (an embedded patcher) hears the mouse itself.
    method m = obj != box ? jbox_findmethod(box, msg) : nullptr;
    // When the box presents another object, the box's own method wins and the object's is the
    // fallback. With neither, the event is dropped.
    if (m)
        obj = box;
    else
        m = object_getmethod(obj, msg);
    if (!m)
        return;
    workorigin_userevent event;  // what the object does now is the user's doing
    // The point is converted to canvas units and made relative to the box's corner, so zoom and
    // margin do not show: canvas point (110, 60) on a box at (100, 50) is sent as (10, 10).
    const juce::Point<double> c = canvas->componentPositionToCanvas(this, at.x, at.y);
    const t_rect r = boxRect();
    const t_pt pt{c.x - r.x, c.y - r.y};
    const kro_int mods = kro_modifiers_from_juce_modifier_keys(e.mods);
    t_object *view = canvas->getPatcherView();
    // The wheel message takes two more arguments, so the function type must match the message.
    // Comparing pointers is enough, as gensym returns one symbol per name.
    if (msg == s_mousewheel)
        kro_native::fn_cast<void (*)(t_object *, t_object *, t_pt, kro_int, double, double)>(m)(obj, view, pt, mods, x1,
                                                                                            x2);
    else
        kro_native::fn_cast<void (*)(t_object *, t_object *, t_pt, kro_int)>(m)(obj, view, pt, mods);
}

void BoxComponent::mouseDown(const juce::MouseEvent &e)
{
    static t_symbol *const s_mousedown = gensym("mousedown");
    // The canvas or the object's handler may delete this view, so members are touched again only
    // after the safe pointer is checked.
    juce::Component::SafePointer<BoxComponent> alive(this);
    if (!canvas->mouseDown(e, this, 0, 0, true) || !alive)
        return;
    sendMouse(s_mousedown, e, e.getPosition());
    // The flag is read after the object has handled the press, so a handler can still choose
    // drag-delta mode for this gesture.
    if (alive && jbox_of(box)->mousedragdelta) {
        dragDelta = true;
        mouseDownScreen = dragOrigin = e.getScreenPosition();
    }
}

void BoxComponent::mouseDrag(const juce::MouseEvent &e)
{
    static t_symbol *const s_mousedrag = gensym("mousedrag"), *const s_mousedragdelta = gensym("mousedragdelta");
    if (!canvas->mouseDrag(e, this))
        return;
    if (!jbox_of(box)->mousedragdelta) {
        sendMouse(s_mousedrag, e, e.getPosition());
        return;
    }
    // Each step is measured from the previous one, in unscaled screen pixels: x positions 100,
    // 103, 101 send 3 and then -2. A step without movement sends nothing.
    const juce::Point<int> now = e.getScreenPosition();
    const juce::Point<int> d = now - dragOrigin;
    dragOrigin = now;
    if (d.x == 0 && d.y == 0)
        return;
    t_object *obj = object_of(box);
    workorigin_userevent event;
    if (method m = object_getmethod(obj, s_mousedragdelta))
        kro_native::fn_cast<void (*)(t_object *, t_object *, t_pt, kro_int)>(m)(
            obj, canvas->getPatcherView(), t_pt{double(d.x), double(d.y)},
            kro_modifiers_from_juce_modifier_keys(e.mods));
}

void BoxComponent::mouseUp(const juce::MouseEvent &e)
{
    static t_symbol *const s_mouseup = gensym("mouseup");
    juce::Component::SafePointer<BoxComponent> alive(this);
    if (!canvas->mouseUp(e, this) || !alive)
        return;
    // A drag-delta gesture ends where it began: the pointer is put back at the press point and
    // "mouseup" carries that position. The flag is cleared first, so it is already reset if the
    // handler deletes the view.
    if (dragDelta) {
        dragDelta = false;
        setMousePosition(mouseDownScreen.x, mouseDownScreen.y);
        sendMouse(s_mouseup, e, e.getMouseDownPosition());
        return;
    }
    sendMouse(s_mouseup, e, e.getPosition());
}

void BoxComponent::mouseMove(const juce::MouseEvent &e)
{
    if (canvas->mouseMove(e, this))
        sendMouse(gensym("mousemove"), e, e.getPosition());
}

void BoxComponent::mouseEnter(const juce::MouseEvent &e)
{
    if (canvas->mouseEnter(e, this))
        sendMouse(gensym("mouseenter"), e, e.getPosition());
}

void BoxComponent::mouseExit(const juce::MouseEvent &e)
{
    if (canvas->mouseExit(e, this))
        sendMouse(gensym("mouseleave"), e, e.getPosition());
}

void BoxComponent::mouseDoubleClick(const juce::MouseEvent &e)
{
    if (canvas->mouseDoubleClick(e, this))
        sendMouse(gensym("mousedoubleclick"), e, e.getPosition());
}

void BoxComponent::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w)
{
    // Both the canvas and the object get the unscaled wheel deltas.
    if (canvas->mouseWheelMove(e, w.deltaX, w.deltaY, this))
        sendMouse(gensym("mousewheel"), e, e.getPosition(), w.deltaX, w.deltaY);
}

bool BoxComponent::keyPressed(const juce::KeyPress &key)
{
    static t_symbol *const s_key = gensym("key");
    // Returning false leaves the key unused, so JUCE can offer it to the parent components. That
    // happens when the canvas returns false, when the object has no "key" method, or when that
    // method returns 0.
    if (!canvas->keyPressed(key, this))
        return false;
    t_object *obj = object_of(box);
    method m = object_getmethod(obj, s_key);
    if (!m)
        return false;
    const kro_int mods = kro_modifiers_from_juce_modifier_keys(key.getModifiers());
    const kro_int ch = kro_character_from_juce_keypress(key);
    workorigin_userevent event;
    return kro_native::fn_cast<kro_int (*)(t_object *, t_object *, kro_int, kro_int, kro_int)>(m)(
               obj, canvas->getPatcherView(), key.getKeyCode(), mods, ch) != 0;
}

juce::String BoxComponent::getTooltip()
{
    static t_symbol *const s_hint_disabled = gensym("hint_disabled");
    t_jbox *jb = jbox_of(box);
    // Hints show only in a locked view; an empty string means no tooltip.
    if (!canvas->getLocked() || !jb->hint || object_attr_getlong(box, s_hint_disabled))
        return {};
    return juce::String::fromUTF8(jb->hint);
}

//==============================================================================
// Notifications.

void BoxComponent::notify_presentation_rect()
{
    invalidateFrame();
    updateComponentBounds();
}

void BoxComponent::notify_textfield()
{
    if (textfieldComponent)
        textfieldComponent->somethingChanged();
}

void BoxComponent::notify_textmargins()
{
    if (textfieldComponent)
        textfieldComponent->updateComponentBounds();
}

void BoxComponent::notify_canhilite(bool locked)
{
    // An unlocked view takes keyboard focus for editing whatever the box is; a locked one does so
    // only for a box with canhilite.
    const bool wants = !locked || jbox_of(box)->canhilite;
    setWantsKeyboardFocus(wants);
    setMouseClickGrabsKeyboardFocus(wants);
}

void BoxComponent::notify_locked(bool locked)
{
    static t_symbol *const s_notify_locked = gensym("patcherview_notify_locked");
    notify_canhilite(locked);
    // Locking changes the port colours and can move the frame from one layer to the other, so both
    // layers must be redrawn.
    invalidateFrame();
    t_object *obj = object_of(box);
    if (t_object *view = canvas->getPatcherView())
        if (method m = object_getmethod(obj, s_notify_locked))
            kro_native::fn_cast<void (*)(t_object *, t_object *)>(m)(obj, view);
    updateContainedClicks(locked);
    if (textfieldComponent)
        textfieldComponent->updateMouseInterception();
}

void BoxComponent::notify_presentation()
{
    static t_symbol *const s_notify_presentation = gensym("patcherview_notify_presentation");
    t_object *obj = object_of(box);
    t_object *view = canvas->getPatcherView();
    if (view)
        if (method m = object_getmethod(obj, s_notify_presentation))
            kro_native::fn_cast<void (*)(t_object *, t_object *)>(m)(obj, view);
    // This only turns visibility on; a box hidden for this view keeps the state it had.
    if (!jbox_hiddenforview(jbox_of(box), view))
        setVisible(true);
    invalidateFrame();
    repaint();
}

//==============================================================================
// Layers.

t_object *BoxComponent::getLayer(t_symbol *name, bool create)
{
    // Returns a pointer the table still owns; callers must not free it. Without create, an unknown
    // name gives null. A layer that could not be made is not stored, so a later call tries again.
    if (!name)
        return nullptr;
    auto it = layers.find(name);
    if (it != layers.end())
        return it->second;
    if (!create)
        return nullptr;
    static t_symbol *const s_nobox = gensym("nobox"), *const s_boxlayer = gensym("boxlayer");
    t_atom a;
    atom_setsym(&a, name);
    auto *layer = static_cast<t_object *>(object_new_typed(s_nobox, s_boxlayer, 1, &a));
    if (layer)
        layers[name] = layer;
    return layer;
}

// Frees the layer, so pointers obtained earlier from getLayer become invalid. Returns 0, or -1
// when there is no such layer.
kro_int BoxComponent::removeLayer(t_symbol *name)
{
    auto it = layers.find(name);
    if (it == layers.end())
        return -1;
    object_free(it->second);
    layers.erase(it);
    return 0;
}

// Only marks the layer stale; drawing waits for the next paint. The result -1 is normal before a
// layer has first been painted, and invalidateFrame ignores it.
kro_int BoxComponent::invalidateLayer(t_symbol *name)
{
    static t_symbol *const s_invalidate = gensym("invalidate");
    auto it = layers.find(name);
    if (it == layers.end())
        return -1;
    object_method(it->second, s_invalidate);
    return 0;
}

void BoxComponent::invalidateAllLayers()
{
    static t_symbol *const s_invalidate = gensym("invalidate");
    for (auto &[name, layer] : layers)
        object_method(layer, s_invalidate);
}

// The frame may lie in either layer, depending on the locked state and drawinlast, so both are
// marked.
void BoxComponent::invalidateFrame()
{
    invalidateLayer(s_framelayer);
    invalidateLayer(s_bglayer);
}

void BoxComponent::invalidateBG() { invalidateLayer(s_bglayer); }
