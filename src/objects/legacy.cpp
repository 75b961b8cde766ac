/*
 * legacy.cpp - calls of the old plug-in interface kept for older plug-ins:
 * the unsupported text editor and offscreen calls, named tables bridged to
 * "tabledata" objects, the most-recently-used key list, and legacy box
 * arguments and save lines.
 *
 * Invariant: a table call touches a symbol's bound object only after seeing
 * the live magic word and the class "tabledata"; anything else bound to the
 * name gives -1 without a message. Table data is never read here: table_get
 * only hands out the table's own handle and count.
 */
#include "kro/legacy.h"

#include "kro/atom.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/jpatcher.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/legacy_internal.h"
#include "kernel/console_internal.h"
#include "kernel/symbol_internal.h"

#include <algorithm>
#include <array>

using kro_native::fn_cast;

namespace {

// ==== Named tables ==========================================================

// The "tabledata" object bound to name, or null.
t_object *bound_table(t_symbol *name)
{
    t_object *o = symbol_boundobject(name);
    if (!o || o->o_magic != OBJ_MAGIC)
        return nullptr;
    return object_classname_compare(o, _common_symbols->s_tabledata) ? o : nullptr;
}

// ==== Legacy box arguments ==================================================

constexpr kro_int kDefaultCorner = 50; /* left and top when the atoms give none */

bool is_long(kro_int argc, const t_atom *argv, kro_int i) { return argv && i < argc && argv[i].a_type == A_LONG; }

// A long atom's value, or fallback for a missing atom or another type.
kro_int long_or(kro_int argc, const t_atom *argv, kro_int i, kro_int fallback)
{
    return is_long(argc, argv, i) ? argv[i].a_w.w_long : fallback;
}

// The eight values of a legacy box read from the atoms starting at first:
// left and top (both longs, else 50 50), the value (else defaultvalue), then
// five further values (else 0).
std::array<kro_int, 8> box_values(kro_int argc, const t_atom *argv, kro_int first, kro_int defaultvalue)
{
    std::array<kro_int, 8> v{};
    const bool corner = is_long(argc, argv, first) && is_long(argc, argv, first + 1);
    v[0] = corner ? argv[first].a_w.w_long : kDefaultCorner;
    v[1] = corner ? argv[first + 1].a_w.w_long : kDefaultCorner;
    v[2] = long_or(argc, argv, first + 2, defaultvalue);
    for (kro_int i = 3; i < 8; ++i)
        v[size_t(i)] = long_or(argc, argv, first + i, 0);
    return v;
}

}  // namespace

// ==== Text editor ===========================================================

void *ed_new(t_object *owner)
{
    error("ed_new: no longer supported");
    return nullptr;
}

void ed_settext(void *editor, char **text, kro_int length) { error("ed_settext: no longer supported"); }

void ed_vis(void *editor) { error("ed_vis: no longer supported"); }

void ed_open(void) { bug("ed_open: need to implement"); }

void ed_openfile(void *editor) { bug("ed_openfile: need to implement"); }

void ed_binbuf(void *editor) { bug("ed_binbuf: need to implement"); }

kro_int ed_isreturnchar(kro_int c) { return c == 13; }

// ==== Offscreen drawing =====================================================

void *off_new(void *owner)
{
    bug("off_new: not supported");
    return nullptr;
}

void off_free(void *off) { bug("off_free: not supported"); }

void off_copy(void *off) { bug("off_copy: not supported"); }

void off_copyrect(void *off, void *from, void *to) { bug("off_copyrect: not supported"); }

void off_tooff(void *off, void *from, void *to) { bug("off_tooff: not supported"); }

void off_maxrect(void *off, void *rect) { bug("off_maxrect: not supported"); }

void off_size(void *off, void *rect) { bug("off_size: not supported"); }

// ==== Named tables ==========================================================

kro_int table_get(t_symbol *name, kro_int ***handle, kro_int *count)
{
    static t_symbol *const ps_gettabhandle = gensym("gettabhandle");
    t_object *table = bound_table(name);
    if (!table)
        return -1;
    if (handle)
        object_method(table, ps_gettabhandle, handle);
    if (count)
        object_method(table, _common_symbols->s_getsize, count);
    return 0;
}

kro_int table_dirty(t_symbol *name)
{
    t_object *table = bound_table(name);
    if (!table)
        return -1;
    object_notify(table, _common_symbols->s_modified, nullptr);
    return 0;
}

// ==== Key list ==============================================================

void symlist_insert(t_symlist **head, kro_word key, kro_int max)
{
    if (!head)
        return;
    kro_int held = 0;
    for (t_symlist **link = head; *link; link = &(*link)->next, ++held) {
        t_symlist *rec = *link;
        if (rec->key != key)
            continue;
        *link = rec->next;  // unlink and put at the head (a no-op for the head)
        rec->next = *head;
        *head = rec;
        return;
    }
    if (held >= std::max<kro_int>(max, 1)) {
        t_symlist **last = head;
        while ((*last)->next)
            last = &(*last)->next;
        sysmem_freeptr(*last);
        *last = nullptr;
    }
    auto *rec = static_cast<t_symlist *>(sysmem_newptr(sizeof(t_symlist)));
    if (!rec)
        return;
    *rec = {key, *head};
    *head = rec;
}

kro_word symlist_get(t_symlist *head, kro_int n)
{
    for (; head && n > 0; --n)
        head = head->next;
    return head && n == 0 ? head->key : 0;
}

void symlist_free(t_symlist **head)
{
    if (!head)
        return;
    while (t_symlist *rec = *head) {
        *head = rec->next;
        sysmem_freeptr(rec);
    }
}

// ==== Legacy user-interface boxes ===========================================

void *patchbox(void *x, method fn, int16_t argc, t_atom *argv, int16_t defaultvalue)
{
    if (!fn)
        return nullptr;
    const auto v = box_values(argc, argv, 0, defaultvalue);
    auto call = fn_cast<t_patchbox_fn>(fn);
    return call(x, int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3]), int16_t(v[4]), int16_t(v[5]),
                int16_t(v[6]), int16_t(v[7]));
}

void *lpatchbox(void *x, method fn, int16_t argc, t_atom *argv, kro_int defaultvalue)
{
    if (!fn)
        return nullptr;
    const auto v = box_values(argc, argv, 0, defaultvalue);
    return fn_cast<t_lpatchbox_fn>(fn)(x, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

void *getpatbox(method fn, int16_t argc, t_atom *argv, int16_t defaultvalue)
{
    t_object *patcher = argv && argc >= 1 && argv[0].a_type == A_SYM && argv[0].a_w.w_sym
                            ? symbol_boundobject(argv[0].a_w.w_sym)
                            : nullptr;
    if (!patcher) {
        error("getpatbox: bad patcher");
        return nullptr;
    }
    if (!fn)
        return nullptr;
    const auto v = box_values(argc, argv, 1, defaultvalue);
    const int16_t rest = argc > 4 ? int16_t(argc - 4) : 0;
    return fn_cast<t_getpatbox_fn>(fn)(patcher, int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), rest,
                                       rest ? argv + 4 : nullptr);
}

void general_save(t_symbol *classname, const struct _qdrect *r, struct binbuf *b, kro_int hidden, void *ignored,
                  kro_int value)
{
    if (!classname || !r || !b)
        return;
    const kro_int left = r->left, top = r->top, width = kro_int(r->right) - kro_int(r->left);
    if (hidden)
        binbuf_vinsert(b, "sssllll", _common_symbols->s_hash_P, _common_symbols->s_hidden, classname, left, top,
                       width, value);
    else
        binbuf_vinsert(b, "ssllll", _common_symbols->s_hash_P, classname, left, top, width, value);
}
