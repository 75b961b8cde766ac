// dragimage.cpp - starting a toolkit drag of a drag object: the picture of
// its items (their components painted where they lie, faded to 60 %) and the
// drag itself, carried by the description text of jdrag_tostring so that
// any DragRecipient under the mouse finds the drag again.
//
// A source without a drag container of its own drags through one container
// of the process whose picture floats on the desktop, so drags cross windows.
// Main thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "editor/boxcomponent.h"
#include "editor/dragdrop_internal.h"
#include "editor/patchercomponent.h"
#include "kro/commonsyms.h"
#include "kro/jgraphics.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "graphics/jgraphics_internal.h"

namespace {

// The process's container for sources that sit in none.
class DesktopDragContainer : public juce::DragAndDropContainer, public juce::DeletedAtShutdown {
public:
    ~DesktopDragContainer() override { clearSingletonInstance(); }
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(DesktopDragContainer)
};
JUCE_IMPLEMENT_SINGLETON(DesktopDragContainer)

// The component showing item n: its own function, else the canvas's view of
// the object's box (the object itself, or the box it lives in).
juce::Component *item_component(t_object *drag, kro_int n, t_object *view)
{
    t_object *object = jdrag_getobject(drag, n);
    if (!object)
        return nullptr;
    if (t_jdrag_componentfn fn = jdrag_getitemcomponentfn(drag, n))
        return static_cast<juce::Component *>(fn(object));
    void *canvas = nullptr;
    if (!view || !object_method(view, gensym("patchercomponent"), &canvas) || !canvas)
        return nullptr;
    auto *pc = static_cast<PatcherComponent *>(canvas);
    if (BoxComponent *bc = pc->boxComponentFromBox(object))
        return bc;
    t_object *box = nullptr;
    object_obex_lookup(object, gensym("#B"), &box);
    return box ? pc->boxComponentFromBox(box) : nullptr;
}

struct Picture {
    juce::Image image;
    juce::Component *top = nullptr;  // the picture's coordinates are this component's
    juce::Rectangle<int> area;       // where the picture lies in top
};

Picture make_picture(t_object *drag, t_object *view)
{
    Picture pic;
    std::vector<juce::Component *> shown;
    for (kro_int i = 0; i < jdrag_itemcount(drag); i++)
        if (juce::Component *c = item_component(drag, i, view))
            shown.push_back(c);
    if (shown.empty())
        return pic;
    pic.top = shown.front()->getTopLevelComponent();
    for (juce::Component *c : shown)
        pic.area = pic.area.getUnion(pic.top->getLocalArea(c, c->getLocalBounds()));
    if (pic.area.isEmpty())
        return pic;
    pic.image = juce::Image(juce::Image::ARGB, pic.area.getWidth(), pic.area.getHeight(), true);
    {
        juce::Graphics g(pic.image);
        for (juce::Component *c : shown) {
            const juce::Point<int> at = pic.top->getLocalArea(c, c->getLocalBounds()).getPosition() -
                                        pic.area.getPosition();
            juce::Graphics::ScopedSaveState saved(g);
            g.setOrigin(at);
            c->paintEntireComponent(g, false);
        }
    }
    pic.image.multiplyAllAlphas(0.6f);
    return pic;
}

// The mouse that is dragging now, or null.
const juce::MouseInputSource *dragging_mouse()
{
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumDraggingMouseSources(); i++)
        if (const juce::MouseInputSource *m = desktop.getDraggingMouseSource(i); m && m->isDragging())
            return m;
    return nullptr;
}

}  // namespace

t_jsurface *jdrag_makeimage(t_object *drag, t_object *view)
{
    if (!jdrag_itemcount(drag))
        return nullptr;
    Picture pic = make_picture(drag, view);
    return pic.image.isValid() ? jgraphics_image_surface_create_from_juce_image(&pic.image) : nullptr;
}

kro_int jdrag_start(t_object *drag, t_object *view)
{
    if (!jdrag_itemcount(drag))
        return -1;
    auto *source = static_cast<juce::Component *>(jdrag_getsourcecomponent(drag));
    if (!source)
        source = item_component(drag, 0, view);
    const juce::MouseInputSource *mouse = dragging_mouse();
    if (!source || !mouse)
        return -1;
    juce::DragAndDropContainer *container = juce::DragAndDropContainer::findParentDragContainerFor(source);
    const bool desktop = container == nullptr;
    if (desktop)
        container = DesktopDragContainer::getInstance();
    Picture pic = make_picture(drag, view);
    juce::Point<int> offset;
    if (pic.image.isValid()) {
        const juce::Point<int> pressed = pic.top->getLocalPoint(nullptr, mouse->getLastMouseDownPosition().roundToInt());
        offset = pic.area.getPosition() - pressed;
    }
    container->startDragging(juce::String::fromUTF8(jdrag_tostring(drag)), source, juce::ScaledImage(pic.image),
                             desktop, pic.image.isValid() ? &offset : nullptr, mouse);
    return container->isDragAndDropActive() ? 0 : -1;
}
