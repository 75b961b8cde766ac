// jbpatcher.h - the embedded-patcher box "bpatcher": a box that holds a
// whole patcher (loaded from a file with arguments, or embedded in the parent
// document) and runs it, its inlets and outlets being the inner patcher's.
//
// Invariants: `haspatcher` is 1 exactly while the box's object is an inner
// patcher (owned by the box); otherwise the box's object is the box itself and
// its `bogus` flag is set. `components` lists the hosting components of the
// parent views (patcher/bpatcherhooks.h); they are owned by those views. Main
// thread only.
#pragma once

#include "kro/jbox.h"
#include "kro/linklist.h"

struct _jpatcher;

typedef struct _jbpatcher {
    t_jbox box;                  // box header; box.object is the inner patcher or the box itself
    t_linklist *components;      // the host of each parent view (bpatcherhooks.h); the list does not own them
    short fromfile;              // 1 when the inner patcher came from a file and is not embedded
    short filepath;              // path id of the loaded file; at construction the parent's
    t_symbol *name;              // "name": file name; "<none>" when there is none
    t_atom args[256];            // "args": load arguments
    kro_int argcount;            // atoms in args (the attribute's count field)
    kro_int border;              // "border"
    kro_int embed;               // "embed"
    kro_int lockeddragscroll;    // "lockeddragscroll" (and, inverted, "noscroll")
    double offset[2];            // "offset" x, y: where the inner (0, 0) shows inside the box
    kro_int ready;               // 0 during construction: notifications are ignored
    double dragstart[2];         // last point of a drag-scroll
    kro_int dragging;            // 1 while a drag-scroll runs
    kro_int clickthrough;        // "clickthrough"
    t_jrgba bgcolor;             // "bgcolor"
    char enablehscroll;          // "enablehscroll"
    char enablevscroll;          // "enablevscroll"
    char haspatcher;             // 1 while the box holds an inner patcher
    t_object *prevbinding;       // what "#BP" was bound to before this box; not owned
    char bgmode;                 // "bgmode": 0 transparent, 1 the patcher's own colour, 2 override
    t_jrgba patcherbgcolor;      // the inner patcher's own "bgcolor" when it was set
    kro_int loadedtype;          // four-character type of the loaded file
} t_jbpatcher;

// Set (non-zero) while an embedded-patcher box loads its file: the loader
// opens no window for what it loads. Main thread.
extern int8_t g_dont_show_subpatchers;

// Makes and registers "bpatcher" ("box") and "bpatcher_holder" ("nobox"); once.
void jbpatcher_initclass(void);
// The inner patcher, or null.
struct _jpatcher *jbpatcher_getpatcher(t_jbpatcher *x);
// Whether "embed" is on or the inner patcher was allowed modification.
kro_int jbpatcher_hasmodifiablepatcher(t_jbpatcher *x);
// Sets "offset" when it changed: every hosting component follows and clients
// hear "attr_modified".
void jbpatcher_setoffset(t_jbpatcher *x, double dx, double dy);
// Zooms the box's component in view to view's zoom factor.
void jbpatcher_notifyzoom(t_jbpatcher *x, t_object *view);
