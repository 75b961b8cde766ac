// jpatcher_internal.h - what the patcher library's own files (and its tests)
// see of the patcher class beyond the public header: the class-wide state.
//
// Main thread only; not part of the exported interface.
#pragma once

#include <vector>

#include "kro/jpatcher.h"
#include "kro/linklist.h"

struct _hashtab;

// The class record of "jpatcher", or null before jpatcher_initclass.
t_class *jpatcher_class(void);
// The number the next "pat-%ld" id will carry.
kro_int jpatcher_peek_idcounter(void);
// The number of live patchers.
kro_int jpatcher_livecount(void);
// How many times a box or cord has left a patcher's list since start-up. A
// walk over a copy of a box or cord list (jpatcher_listitems) whose calls may
// free items needs to ask whether an item is still listed only once this
// has changed. Main thread.
kro_word jpatcher_unlinkcount(void);
// p's enclosing patcher may have changed (it was put in a box) or p is
// freed: the remembered chain of enclosing patchers that holds p is
// forgotten (objectbox.cpp). Main thread.
void objectbox_patchermoved(t_jpatcher *p);
// The global-name table registered as "__pattr_marker_tab" (not owned), or null.
struct _hashtab *jpatcher_globalnames(void);

// The path id of the folder of the document p belongs to: its top patcher's
// (0 for a document never saved).
int16_t jpatcher_documentpath(t_jpatcher *p);

// Register the messages of the patcher's set-operations and tree modules
// (jpatcheredit.cpp, jpatchertree.cpp) with the class.
void jpatcher_edit_addmethods(t_class *c);
void jpatcher_tree_addmethods(t_class *c);
// The small messages of jpatchermethods.cpp.
void jpatcher_methods_addmethods(t_class *c);
// Drags dropped onto the patcher (jpatcherdrop.cpp).
void jpatcher_drop_addmethods(t_class *c);

// What the loadbang passes under way (jpatcherview.cpp) must hear: box was
// taken out of p, or p is being freed. Each costs one test when no pass runs.
void jpatcher_loadbang_boxgone(t_jpatcher *p, t_object *box);
void jpatcher_loadbang_patchergone(t_jpatcher *p);
// p is freed: its pvars by name go (notify.cpp).
void jpatcher_forgetpvars(t_jpatcher *p);
// "pvarrenamed" (pvar): a listed pvar changed its name (notify.cpp).
void jpatcher_pvarrenamed(t_jpatcher *p, t_object *pvar);

// The marks of the set operations (jpatcheredit.cpp): a box or cord leaving
// p forgets its mark; a patcher being freed forgets all of its own.
void jpatcher_marks_itemgone(t_jpatcher *p, const void *item);
void jpatcher_marks_patchergone(t_jpatcher *p);

// Deletes box b of p as a script or a message to the patcher asks: at once
// while the main thread sends nothing; otherwise b's cords go now (so that
// nothing more reaches b through them) and b itself once the outermost send
// has returned, so that no object is freed while a message passes through
// it. A box already waiting is left alone.
void jpatcher_deletebox_aftersends(t_jpatcher *p, struct _jbox *b);
// Box b, already out of its cords, leaves p at once (its place in the box
// list and its id go to a box put in its place) and is freed as
// jpatcher_deletebox_aftersends frees it: at once, or once the outermost
// send has returned, or when p is freed first.
void jpatcher_releasebox_aftersends(t_jpatcher *p, struct _jbox *b);
// p is being freed: the boxes that left it and wait to be freed go now.
void jpatcher_deletebox_patchergone(t_jpatcher *p);
// b is being freed: its waiting deletion or work is dropped.
void jpatcher_deletebox_gone(struct _jbox *b);

// Every live patcher, in no particular order.
std::vector<t_jpatcher *> jpatcher_livepatchers(void);
// The obtrusive-error watchers (jpatcherservices.cpp) forget p, which is
// being freed.
void jpatcher_services_patchergone(t_jpatcher *p);

// The items of a list in list order, taken in one pass: callers walk the
// copy, so what the items do when called cannot shift the walk.
inline std::vector<t_object *> jpatcher_listitems(t_linklist *list)
{
    std::vector<t_object *> items(list ? size_t(linklist_getsize(list)) : 0);
    if (!items.empty()) {
        kro_int n = linklist_makearray(list, reinterpret_cast<void **>(items.data()), kro_int(items.size()));
        items.resize(n > 0 ? size_t(n) : 0);
    }
    return items;
}
