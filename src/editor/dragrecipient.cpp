// dragrecipient.cpp - the steps of a component that takes drags (see
// dragrecipient.h), and the canvas and box views as recipients: the canvas
// answers for its patcher, a box view for its box, both with their view.
#include "editor/dragrecipient.h"

#include <string>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jclue.h"
#include "kro/jdrag.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "patcher/jbox_internal.h"
#include "kro/symbol.h"
#include "patcher/jdrag_internal.h"

namespace {

// Widens through intptr_t, so an int fills one pointer-sized message argument and keeps its sign:
// -5 arrives as -5, not as a large positive number.
void *arg(int v) { return reinterpret_cast<void *>(intptr_t(v)); }

// The receiver's name in the hover headline: "patcher", or the class of a
// text box's object, or the box's class.
std::string receiver_name(t_object *receiver)
{
    t_symbol *cls = object_classname(receiver);
    if (cls == _common_symbols->s_jpatcher)
        return "patcher";
    // A text box is named after the object it holds; while it holds none, the box's own class name
    // stays.
    if (cls == _common_symbols->s_newobj)
        if (t_object *o = jbox_get_object(receiver))
            cls = object_classname(o);
    return cls ? cls->s_name : "";
}

}  // namespace

// A non-null answer also means that receiver is set, so the callers below use receiver without
// checking it again.
t_object *DragRecipient::findDrag(const juce::String &description)
{
    // The receiver is asked for once and kept. A null answer is not kept, so the next call asks
    // again.
    if (!receiver)
        receiver = getDragReceiver();
    if (!receiver)
        return nullptr;
    return jdrag_fromstring(description.toRawUTF8());
}

bool DragRecipient::isInterestedInDragSource(const juce::String &description)
{
    t_object *drag = findDrag(description);
    // A receiver without an "acceptsdrag" method is refused here, before the message is sent.
    if (!drag || !jbox_findmethod(receiver, gensym("acceptsdrag")))
        return false;
    // itemDragMove reads the drag's action list, so entries from an earlier query are dropped
    // before this receiver is asked.
    jdrag_clearactions(drag);
    return object_method(receiver, gensym("acceptsdrag"), drag, getDragReference()) != nullptr;
}

void DragRecipient::itemDragEnter(const juce::String &description, juce::Component *source, int x, int y)
{
    if (t_object *drag = findDrag(description)) {
        const juce::Point<int> p = receiverPoint(x, y);
        object_method(receiver, gensym("dragenter"), drag, getDragReference(), source, arg(p.x), arg(p.y));
    }
}

void DragRecipient::itemDragMove(const juce::String &description, juce::Component *source, int x, int y)
{
    t_object *drag = findDrag(description);
    if (!drag)
        return;
    const juce::Point<int> p = receiverPoint(x, y);
    object_method(receiver, gensym("dragmove"), drag, getDragReference(), source, arg(p.x), arg(p.y));
    // With one action its description shows whatever the keys. With two, Alt shows the second;
    // with three or more, Alt shows the fixed line about the menu. With none the text is empty.
    const kro_int count = jdrag_actioncount(drag);
    const bool alt = juce::ModifierKeys::getCurrentModifiers().isAltDown();
    const char *text = count > 0 ? jdrag_actiondescription(drag, 0) : "";
    if (alt && count == 2)
        text = jdrag_actiondescription(drag, 1);
    else if (alt && count > 2)
        text = "Multiple actions possible, menu will appear when item dropped";
    t_object *first = jdrag_getobject(drag, 0);
    // The attribute is looked up before it is read, because the dragged object may lack it. A
    // missing or empty role reads as "item", as in "Drag item to patcher".
    t_symbol *role = first && object_attr_get(first, gensym("dragrole")) ? object_attr_getsym(first, gensym("dragrole"))
                                                                          : nullptr;
    const std::string headline = std::string("Drag ") + (role && *role->s_name ? role->s_name : "item") + " to " +
                                 receiver_name(receiver);
    jclue_writetext(0, headline.c_str(), text ? text : "");
}

void DragRecipient::itemDragExit(const juce::String &description, juce::Component *source)
{
    if (t_object *drag = findDrag(description)) {
        object_method(receiver, gensym("dragexit"), drag, getDragReference(), source);
        // Blanks the hover text that itemDragMove wrote, which would otherwise stay after the
        // pointer has left.
        jclue_writetext(0, "", "");
    }
}

void DragRecipient::itemDropped(const juce::String &description, juce::Component *source, int x, int y)
{
    t_object *drag = findDrag(description);
    if (!drag)
        return;
    // The drag gets its screen point before "dragdrop" is sent, so the handler can already use it.
    // The point comes from the raw component position, not from receiverPoint, and the step is
    // skipped while no recipient component is set.
    if (recipient) {
        const juce::Point<int> s = recipient->localPointToGlobal(juce::Point<int>(x, y));
        object_method(drag, gensym("setglobalcoords"), arg(s.x), arg(s.y));
    }
    const juce::Point<int> p = receiverPoint(x, y);
    object_method(receiver, gensym("dragdrop"), drag, getDragReference(), source, arg(p.x), arg(p.y));
}

bool DragRecipient::isInterestedInDragSource(const SourceDetails &d)
{
    return isInterestedInDragSource(d.description.toString());
}
void DragRecipient::itemDragEnter(const SourceDetails &d)
{
    // sourceComponent is a weak reference, so the source passed on is null once that component is
    // deleted.
    itemDragEnter(d.description.toString(), d.sourceComponent.get(), d.localPosition.x, d.localPosition.y);
}
void DragRecipient::itemDragMove(const SourceDetails &d)
{
    itemDragMove(d.description.toString(), d.sourceComponent.get(), d.localPosition.x, d.localPosition.y);
}
void DragRecipient::itemDragExit(const SourceDetails &d)
{
    itemDragExit(d.description.toString(), d.sourceComponent.get());
}
void DragRecipient::itemDropped(const SourceDetails &d)
{
    itemDropped(d.description.toString(), d.sourceComponent.get(), d.localPosition.x, d.localPosition.y);
}

//==============================================================================
// The canvas and the box views.

t_object *PatcherComponent::getDragReceiver() { return getPatcher(); }
t_object *PatcherComponent::getDragReference() { return getPatcherView(); }
juce::Point<int> PatcherComponent::receiverPoint(int x, int y)
{
    const juce::Point<double> p = componentPositionToCanvas(this, x, y);
    // The cast cuts toward zero: 12.7 becomes 12 and -0.5 becomes 0.
    return {int(p.x), int(p.y)};
}

t_object *BoxComponent::getDragReceiver() { return getBox(); }
t_object *BoxComponent::getDragReference() { return getPatcherComponent()->getPatcherView(); }
