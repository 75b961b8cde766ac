// bpatchercomponent.h - the component that hosts an embedded-patcher box's
// inner patcher in one parent view: it owns a "patcherview" of the inner
// patcher whose canvas fills it, scrolled by the box's "offset" and zoomed as
// the parent view. The parent view's box component keeps it as a child and
// deletes it; the box only lists it. Also the window class "bpatcher_holder"
// that such an inner view uses instead of a "jwind". Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/object.h"

struct _jbpatcher;
struct _jpatcher;

class BPatcherComponent : public juce::Component {
public:
    BPatcherComponent(struct _jbpatcher *owner, t_object *parentView);
    ~BPatcherComponent() override;

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics &g) override;
    void paintOverChildren(juce::Graphics &g) override;
    void resized() override;

    t_object *getPatcherview() const { return patcherview; }
    t_object *getParentPatcherview() const { return parentPatcherview; }
    struct _jbpatcher *getOwner() const { return owner; }

    // Scrolls the hosted canvas so that the inner (0, 0) shows at the offset.
    void updateOffset();
    // Sets the hosted view's zoom factor and scrolls again.
    void zoomTo(double z);
    // Drops the hosted view, then (p not null) hosts a new view of p.
    void attachToPatcher(struct _jpatcher *p);

private:
    struct _jbpatcher *owner;            // the embedded-patcher box; not owned
    t_object *patcherview = nullptr;     // the hosted view of the inner patcher; owned, or null
    t_object *parentPatcherview;         // the view this component sits in; not owned
    juce::MouseCursor cursor;            // the default cursor

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BPatcherComponent)
};

// Makes and registers the window class "bpatcher_holder" ("nobox"); once.
void bpatcher_holder_initclass(void);
// The contained component of box in view (its box component's child given
// by "setcontainedcomponent"), or null.
juce::Component *patcherview_containedcomponent(t_object *view, t_object *box);
// Gives box's component in view c as its contained child (deleting the one
// before); c is owned by the box component from now on.
void patcherview_setcontainedcomponent(t_object *view, t_object *box, juce::Component *c);
