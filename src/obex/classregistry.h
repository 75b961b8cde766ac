// classregistry.h - the object kernel's own state shared by its modules.
//
// The public side of classes, name spaces and obex_init is kro/class.h; this
// header holds what only the kernel (and the tests) read: whether obex_init
// has run, the symbols it makes once, and a count of external loads asked
// for, so that tests can tell a lookup that never touched the disk.
#pragma once

#include <atomic>
#include <cstdarg>

#include "kro/class.h"

using kro_native::fn_cast;

// 1 once obex_init has begun (main thread writes; any thread reads).
extern std::atomic<kro_int> _obex_init;

// Symbols made once by obex_init (null before it); never freed.
extern t_symbol *ps_object_clone;  // "object_clone"
extern t_symbol *ps_stdargs;       // "stdargs"
extern t_symbol *ps_namespace;     // "namespace": extra-table key of a class's name space
extern t_symbol *ps_filevolume;    // "filevolume": extra-table key of a class's file path id

// The class table of a name space (null: "nobox"), made on first use; null
// before obex_init or when it cannot be made. Main thread. Not owned.
struct _hashtab *class_namespace_fromsym(t_symbol *name_space);

// Fills the static method entries (_mess_nonmethod ...); obex_init, once.
void class_static_entries_init(void);

// Frees the method lists c left behind when its list moved (class.cpp);
// class_free calls it.
void class_messlist_release(t_class *c);

// How many times class_load has been asked to load a file since start.
kro_int class_load_attempts(void);

// A file of a class name that class_load_find found and that is no external
// (a patcher): the name as found, its folder and its type.
struct t_class_loadfind {
    bool found = false;  // the rest holds a find
    char filename[512];  // the file name as the search gave it
    int16_t path = 0;    // its folder
    t_fourcc type = 0;   // its type
};

// class_load searching the given file types (in their order). When the file
// found is no external, *find (when given) gets it, so that a caller opening
// the name as a file next need not search again.
kro_int class_load_find(t_symbol *classname, const t_fourcc *types, int16_t count, t_class_loadfind *find);
