// jpatcher_internal.h - what the patcher library's own files (and its tests)
// see of the patcher class beyond the public header: the class-wide state.
//
// Main thread only; not part of the exported interface.
#pragma once

#include "kro/jpatcher.h"

struct _hashtab;

// The class record of "jpatcher", or null before jpatcher_initclass.
t_class *jpatcher_class(void);
// The number the next "pat-%ld" id will carry.
kro_int jpatcher_peek_idcounter(void);
// The number of live patchers.
kro_int jpatcher_livecount(void);
// The global-name table registered as "__pattr_marker_tab" (not owned), or null.
struct _hashtab *jpatcher_globalnames(void);

// Register the messages of the patcher's set-operations and tree modules
// (jpatcheredit.cpp, jpatchertree.cpp) with the class.
void jpatcher_edit_addmethods(t_class *c);
void jpatcher_tree_addmethods(t_class *c);

// What the loadbang passes under way (jpatcherview.cpp) must hear: box was
// taken out of p, or p is being freed. Each costs one test when no pass runs.
void jpatcher_loadbang_boxgone(t_jpatcher *p, t_object *box);
void jpatcher_loadbang_patchergone(t_jpatcher *p);
