// classic_internal.h - the calls of kro/classic.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/classic.h"

KRO_EXTERN_C_BEGIN

/*
 * Pushes a new installation record. newmess: the loader's constructor entry
 * whose selector is the class name (null for built-in classes; not owned,
 * setup writes the constructor into it). classname, filename: the class and
 * file name symbols (may be null). path: the path id of the file being
 * installed, 0 for built-in classes.
 */
void c_setup(t_messlist *newmess, t_symbol *classname, int16_t path, t_symbol *filename);

/*
 * Sets the name (and file name), free function, instance size (bytes, header
 * included) and the tiny-header and no-inlet flags of the class being
 * described; clears its flags, menu function, method list and tables. The
 * constructor entry is kept. A size smaller than the object header or larger
 * than 32767 is refused with an error line: the class will not be installed.
 */
void c_new(t_symbol *name, method freefun, kro_int size, kro_int tiny, kro_int noinlet);

/* The same with a selector symbol. */
t_symbol *c_addmess(method f, t_symbol *selector, kro_int type, ...);

void addlist(method f);
void addanything(method f);

/* When both texts are given and differ, the file name without its external
 * suffix becomes an alias unless it then equals the class name. */
void check_alias(const char *filename, const char *classname);

/* The loading path of the top record; 0 when no class is being described. */
int16_t install_loadingpath(void);

/*
 * Registration in "box" (called by class_register): while a class is being
 * described, c's file name becomes the record's file name without its
 * external suffix and c's path the loading path; then class_doregister in
 * "box". Returns what class_doregister returns; -2 for a null class.
 */
kro_int box_class_register(t_class *c);

/*
 * Finishes the top record: builds and registers the class, stores its
 * method list (head entry) at location (or at the one given to setup), and
 * pops the record. Returns 0.
 */
kro_int c_install(t_messlist **location);

/*
 * A new instance of the built-in class whose class variable is *location.
 * When the variable is empty the class is described first: c_setup, setupfn
 * called with 0, c_install. Null when the class could not be installed or
 * memory runs out. box_obj_new also makes the class a box class.
 */
void *obj_new(t_messlist **location, method setupfn);
void *box_obj_new(t_messlist **location, method setupfn);

void *c_newobject(t_messlist *list);

/* Fills an object header for the method list (head entry): method-list
 * pointer, magic word and, unless the class has tiny headers, empty inlet and
 * outlet lists. */
void obj_header(t_object *x, t_messlist *list);

/* The same as freeobject. */
void obj_free(t_object *x);
/* The number of freeobject calls in progress (any thread). */
kro_int within_freeobject(void);
/* Calls c's free function on the raw structure x (when it has one) and
 * frees x with sysmem_freeptr. */
void freeraw(void *x, t_class *c);

/* Posts the line "\u2022 external object error:" and then the formatted message. */
void exterror(const char *fmt, ...) KRO_PRINTF(1, 2);
/* exterror("function not yet implemented"). */
void c_notyet(void);
/* Returns null. */
void *callback_new(void);

KRO_EXTERN_C_END
