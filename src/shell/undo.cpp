// undo.cpp - the single-level undo record. Undoing makes a second record for
// the same owner in the opposite state, lets the owner save its present state
// there and restore the old one, then copies the new record over the old so
// the slot offers the opposite operation. Main thread only.
#include "kro/undo.h"

#include <cstdio>
#include <cstring>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "shell/undo_internal.h"

using kro_native::as_method;

static t_class *s_undo_class = nullptr; // class "undo"; made on first use, never freed

static void make_class(void)
{
    t_class *c = class_new("undo", nullptr, as_method(undo_free), kro_int(sizeof(t_undo)), nullptr, 0);
    if (!c)
        return;
    class_register(_common_symbols->s_nobox, c);
    s_undo_class = c;
}

static void call(t_undo *x, kro_int code)
{
    if (x->u_callback)
        x->u_callback(x->u_owner, x, code);
}

static void set_name(t_undo *x, const char *name)
{
    std::snprintf(x->u_name, sizeof x->u_name, "%s", name ? name : "");
}

extern "C" {

t_undo *undo_new(void *owner)
{
    if (!s_undo_class)
        make_class();
    auto *x = s_undo_class ? static_cast<t_undo *>(object_alloc(s_undo_class)) : nullptr;
    if (!x)
        return nullptr;
    x->u_name[0] = 0;
    x->u_callback = nullptr;
    x->u_owner = owner;
    x->u_redo = 0;
    std::memset(x->u_data, 0, sizeof x->u_data);
    return x;
}

void undo_set(t_undo *x, const char *name, t_undo_callback callback)
{
    if (!x)
        return;
    if (x->u_callback)
        undo_clear(x);
    x->u_callback = callback;
    set_name(x, name);
    x->u_redo = 0;
    call(x, UNDO_SAVE);
}

void undo_clear(t_undo *x)
{
    if (!x)
        return;
    call(x, UNDO_RELEASE);
    x->u_callback = nullptr;
    x->u_redo = 0;
    x->u_name[0] = 0;
}

void undo_undo(t_undo *x)
{
    if (!x || !x->u_callback)
        return;
    t_undo *fresh = undo_new(x->u_owner);
    if (!fresh)
        return;
    set_name(fresh, x->u_name);
    fresh->u_callback = x->u_callback;
    fresh->u_redo = x->u_redo ? 0 : 1;
    fresh->u_data[9] = x->u_data[9];
    call(fresh, UNDO_SAVE);
    call(x, UNDO_RESTORE);
    call(fresh, UNDO_CAPTURE_END);
    call(x, UNDO_RESTORE_END);
    // The slot takes the new record's contents; the header stays the old one's.
    std::memcpy(reinterpret_cast<char *>(x) + sizeof(t_object), reinterpret_cast<char *>(fresh) + sizeof(t_object),
                sizeof(t_undo) - sizeof(t_object));
    fresh->u_callback = nullptr; // freed without calling the callback again
    object_free(fresh);
}

void undo_free(t_undo *x)
{
    if (x)
        call(x, UNDO_RELEASE);
}

void undo_setitem(t_undo *x, char *out, kro_int which)
{
    if (!x || !out || !x->u_callback)
        return;
    if (which == 0 && !x->u_redo)
        std::snprintf(out, 64, "Undo %s", x->u_name);
    else if (which == 1 && x->u_redo)
        std::snprintf(out, 64, "Redo %s", x->u_name);
}

void noundo(void) {}

} // extern "C"
