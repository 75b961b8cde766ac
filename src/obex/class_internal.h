// class_internal.h - the calls of kro/class.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/class.h"

KRO_EXTERN_C_BEGIN

/* Not exported. The entry of s, or null: from the methods table when the
 * class has one (set at registration) and more than 20 list entries, else by
 * a scan of the list from its head (the first equal selector wins). c must
 * not be null. Any thread. */
t_messlist *class_fastmess(t_class *c, t_symbol *s);

/* 1 when the class is a box class (flag 0x1), else 0 (also for null). */
kro_int class_is_box(t_class *c);
/* 1 when the class is a user-interface class (flag 0x10), else 0 (also for null). */
kro_int class_is_ui(t_class *c);
/* Not exported. Sets flag 0x10; returns c (null for null). */
t_class *class_set_ui(t_class *c);
/* Not exported. The menu constructor, or null. */
method class_menufun_get(t_class *c);

/*
 * Not exported. Stores c under its name in name_space (null: "nobox"): -3
 * when the name is taken (nothing changes), -2 for a null class, -1 when the
 * name space's table cannot be had, else 0. Records "namespace" (a second
 * registration warns and replaces it) and "filevolume" for non-alias classes.
 */
kro_int class_doregister(t_symbol *name_space, t_class *c);
/*
 * Not exported. Registers a copy of c (sharing its list and tables) under
 * aliasname with flag 0x20, in "box" for a box class, else in "nobox". The
 * result of class_doregister (the copy is freed when that fails), -1 when the
 * copy cannot be had, -2 for null arguments.
 */
kro_int class_alias(t_class *c, t_symbol *aliasname);

/* The same, with names also compared without regard to case. */
t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname);
/* Not exported. class_findbyname without loading. */
t_class *class_getifloaded(t_symbol *name_space, t_symbol *classname);
/* Not exported. The same, with a case-free retry over the name space. */
t_class *class_getifloaded_casefree(t_symbol *name_space, t_symbol *classname);
/* Not exported. Finds the external file of the object name in the search
 * path and loads it: the loader's result, or -1 (null name, not found, or a
 * patcher file found instead). */
kro_int class_load(t_symbol *classname);

/* The name space c was registered in ("namespace"), or the empty symbol. */
t_symbol *class_namespace(t_class *c);
/* The same for the object's class. */
t_symbol *object_namespace(void *x);
/* Stores the path id of the class's file ("filevolume"); 0 removes it. 0, or
 * -1 for a null class or when the id cannot be stored. */
kro_int class_setpath(t_class *c, int16_t path);
/* The path id of the class's file, 0 when unknown or for a null class. */
int16_t class_getpath(t_class *c);
/* 1 when the class came from a file (non-zero path id), else 0. */
kro_int class_isexternal(t_class *c);
/* class_isexternal and class_getpath of the class of that name loaded in "box". */
kro_int classname_isexternal(t_symbol *classname);
int16_t classname_getpath(t_symbol *classname);
/* Not exported. 1 when name is not null and is c's name, else 0. */
kro_int class_symcompare(t_class *c, t_symbol *name);
/* Not exported. 1 when c's name and name have equal texts regardless of case. */
kro_int class_symcompare_casefree(t_class *c, t_symbol *name);
/* Not exported. The class names of a name space (null: "nobox") into *kc and
 * *kv (hashtab_getkeys rules; a new array is freed by the caller with
 * sysmem_freeptr). 0, or -1 when the name space cannot be had. */
kro_int class_namespace_getclassnames(t_symbol *name_space, kro_int *kc, t_symbol ***kv);

/*
 * Starts the object kernel once (a second call returns 0 at once): the static
 * method entries, the containers, the table of name spaces, the registry and
 * the kernel's own classes. 0, or -1 with an error line when a table cannot
 * be made. Main thread, at start-up.
 */
kro_int obex_init(void);
/* Shutdown step: frees what obex_init set up for the process's end. */
void obex_shutdown(void);

KRO_EXTERN_C_END
