// bpatcherhost.cpp - the hosting functions that the embedded-patcher box
// calls (patcher/bpatcherhooks.h), each on a BPatcherComponent. A host is the
// address of the component as a juce::Component, the contained component the
// parent view's box component keeps. Main thread only.
#include "editor/bpatcherhost.h"

#include "editor/bpatchercomponent.h"
#include "kro/jpatcher.h"
#include "patcher/bpatcherhooks.h"
#include "patcher/jbpatcher.h"

namespace {

BPatcherComponent *as_component(void *host)
{
    return static_cast<BPatcherComponent *>(static_cast<juce::Component *>(host));
}

void *newhost(t_jbpatcher *x, t_object *view)
{
    auto *box = reinterpret_cast<t_object *>(x);
    auto *c = new BPatcherComponent(x, view);
    patcherview_setcontainedcomponent(view, box, c);
    if (patcherview_containedcomponent(view, box) != c)
        return nullptr;  // the view keeps no component of this box, and deleted it
    return static_cast<juce::Component *>(c);
}

void *gethost(t_object *view, t_object *box) { return patcherview_containedcomponent(view, box); }

void attach(void *host, t_jpatcher *p) { as_component(host)->attachToPatcher(p); }

void offset(void *host) { as_component(host)->updateOffset(); }

void border(void *host)
{
    BPatcherComponent *c = as_component(host);
    c->resized();
    c->repaint();
}

void zoom(void *host, double z) { as_component(host)->zoomTo(z); }

t_object *hostedview(void *host) { return as_component(host)->getPatcherview(); }

}  // namespace

void bpatcherhost_install(void)
{
    const bpatcherhooks_table hooks = {bpatcher_holder_initclass, newhost, gethost, attach, offset, border, zoom,
                                       hostedview};
    bpatcherhooks_install(&hooks);
}
