// toolwindow.cpp - the window of a one-of-a-kind tool (inspector/toolwindow.h).
#include "inspector/toolwindow.h"

#include "kro/commonsyms.h"
#include "kro/jpatcher_accessors.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/qelem.h"

using kro_native::as_method;

namespace {

void forget_viewer(t_object *owner, t_toolwindow *w)
{
    // Detaching needs a live box, so this must run before the patcher that owns it is freed.
    if (w->viewer)
        object_detach_byptr(owner, w->viewer);
    w->viewer = nullptr;
}

void free_later(t_object *owner, t_symbol *, kro_int, t_atom *) { object_free(owner); }

}  // namespace

void toolwindow_free(t_object *owner, t_toolwindow *w)
{
    forget_viewer(owner, w);
    if (w->patcher) {
        // Detached first, so that the patcher's "free" does not come back to owner through
        // toolwindow_notify.
        object_detach_byptr(owner, w->patcher);
        object_free(w->patcher);
    }
    w->patcher = nullptr;
}

bool toolwindow_notify(t_object *owner, t_toolwindow *w, t_symbol *msg, void *sender,
                       void (*remember)(t_object *view))
{
    // With a null sender turned away here, a forgotten (null) patcher or viewer can never match
    // below.
    if (msg != _common_symbols->s_free || !sender)
        return false;
    if (sender == w->patcher) {
        if (remember)
            remember(jpatcher_get_firstview(w->patcher));
        object_detach_byptr(owner, w->patcher);
        // Once this is null, the toolwindow_free run by the deferred free skips the patcher, which
        // would otherwise be freed twice.
        w->patcher = nullptr;
        forget_viewer(owner, w);
        // Freed once the patcher's own freeing, which is telling it, is over.
        defer_low(owner, as_method(free_later), nullptr, 0, nullptr);
        return true;
    }
    if (sender == w->viewer)
        forget_viewer(owner, w);
    // Also the answer for the box's "free": the controller lives on without its box.
    return false;
}
