/*
 * attrattr.h - attributes of attributes, local copies of class attributes,
 * frozen values and named commands.
 *
 * An attribute object (attr.h) is an object too, so it carries attributes of
 * its own, "attribute attributes" ("label", "category", "style", "save",
 * "default", "disabled", "frozen", ...), kept as local attributes of the
 * attribute object. A class attribute is shared by every instance; before
 * one object describes it differently, the object gets its own clone of it
 * (object_attr_enforcelocal), which its lookups find first from then on.
 *
 * Frozen values: freezing keeps an attribute's current atoms aside in the
 * attribute attributes "freezevalue" (type "atom") and "frozen" (type "char",
 * 1 or 0) of the object's own copy of the attribute; thawing clears "frozen"
 * and keeps "freezevalue".
 *
 * Commands: a class keeps two hash tables in its extra table, "commandtab"
 * (name symbol -> command function) and "enablertab" (name symbol ->
 * enabler), read-only, made by the first class_addcommand. The functions are
 * stored as plain data and never freed.
 *
 * Failures: a missing attribute gives -1 from every call here. Threads: the
 * caller's; nothing here locks (class set-up runs on the main thread).
 */
#ifndef KRO_ATTRATTR_H
#define KRO_ATTRATTR_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== Reaching attribute attributes ======================================= */

/* The attribute attribute attrattr of x's attribute attrname (x's own copy
 * first), or null when either is missing. Not owned. */
t_object *object_attr_attr_get(void *x, t_symbol *attrname, t_symbol *attrattr);
/* object_attr_setvalueof on the attribute object -> its result; -1 when the
 * attribute is missing. av not owned. */
kro_int object_attr_attr_setvalueof(void *x, t_symbol *attrname, t_symbol *attrattr, kro_int ac, t_atom *av);
/* object_attr_getvalueof on the attribute object, with its count-and-array
 * convention -> its result; -1 when the attribute is missing. */
kro_int object_attr_attr_getvalueof(void *x, t_symbol *attrname, t_symbol *attrattr, kro_int *ac, t_atom **av);
/* The same three on the class's attribute (class_attr_get). */
t_object *class_attr_attr_get(t_class *c, t_symbol *attrname, t_symbol *attrattr);
kro_int class_attr_attr_setvalueof(t_class *c, t_symbol *attrname, t_symbol *attrattr, kro_int ac, t_atom *av);
kro_int class_attr_attr_getvalueof(t_class *c, t_symbol *attrname, t_symbol *attrattr, kro_int *ac, t_atom **av);

/* ==== Adding attribute attributes ========================================= */

/* Adds the attribute object attr to the class's attribute attrname (which
 * takes ownership on success) -> object_addattr's result; -1 when the class
 * has no such attribute (the caller keeps attr). */
kro_int class_attr_addattr(t_class *c, t_symbol *attrname, t_object *attr);
/*
 * Gives x its own copy of the attribute attrname -> 0 when it already has
 * one, else object_addattr's result for a clone of the attribute its lookup
 * finds; -1 and the error "object_attr_enforcelocal: could not enforce
 * <name> in <class name>" when there is no such attribute or no clone.
 */
kro_int object_attr_enforcelocal(void *x, t_symbol *attrname);
/* Adds attr to x's own copy of the attribute attrname (made first when
 * needed; it takes ownership on success) -> 0, or -1 (the caller keeps attr). */
kro_int object_attr_addattr(void *x, t_symbol *attrname, t_object *attr);

/*
 * The same with the attribute object made here (attribute_new_atoms: an
 * "attribute" holding its own value, from atoms, message text or a format of
 * atomformat.h) -> -1 when it cannot be made, else the result of the add; an
 * attribute the add refuses is freed. Atoms and texts are not owned.
 *
 * class_addattr_* and object_addattr_* add an attribute named name to the
 * class (shared by every instance) or to the object alone;
 * class_attr_addattr_* and object_attr_addattr_* add an attribute attribute
 * named attrattr to the attribute attrname.
 */
kro_int class_addattr_atoms(t_class *c, const char *name, t_symbol *type, kro_int flags, kro_int ac, t_atom *av);
kro_int class_addattr_parse(t_class *c, const char *name, t_symbol *type, kro_int flags, const char *text);
kro_int class_addattr_format(t_class *c, const char *name, t_symbol *type, kro_int flags, const char *fmt, ...);
kro_int class_attr_addattr_atoms(t_class *c, const char *attrname, const char *attrattr, t_symbol *type,
                                 kro_int flags, kro_int ac, t_atom *av);
kro_int class_attr_addattr_parse(t_class *c, const char *attrname, const char *attrattr, t_symbol *type,
                                 kro_int flags, const char *text);
kro_int class_attr_addattr_format(t_class *c, const char *attrname, const char *attrattr, t_symbol *type,
                                  kro_int flags, const char *fmt, ...);
kro_int object_addattr_atoms(void *x, const char *name, t_symbol *type, kro_int flags, kro_int ac, t_atom *av);
kro_int object_addattr_parse(void *x, const char *name, t_symbol *type, kro_int flags, const char *text);
kro_int object_addattr_format(void *x, const char *name, t_symbol *type, kro_int flags, const char *fmt, ...);
kro_int object_attr_addattr_atoms(void *x, const char *attrname, const char *attrattr, t_symbol *type,
                                  kro_int flags, kro_int ac, t_atom *av);
kro_int object_attr_addattr_parse(void *x, const char *attrname, const char *attrattr, t_symbol *type,
                                  kro_int flags, const char *text);
kro_int object_attr_addattr_format(void *x, const char *attrname, const char *attrattr, t_symbol *type,
                                   kro_int flags, const char *fmt, ...);

/* ==== States of one object's attribute ==================================== */

/*
 * Sets the "disabled" (or "invisible") attribute attribute to one long of
 * state: on the attribute as x finds it when it already has one (a class
 * attribute's then holds for every instance), else as a new "char" attribute
 * attribute of x's own copy. Then x notifies "attr_setdisabled" (or
 * "attr_setinvisible") with the attribute object as data. -> 0; -1 when the
 * attribute is missing (nothing notified).
 */
kro_int object_attr_setdisabled(void *x, t_symbol *attrname, kro_int state);
kro_int object_attr_setinvisible(void *x, t_symbol *attrname, kro_int state);

/* ==== Commands ============================================================= */

/* A command: runs the command name on x with the atoms (not owned); rv (may
 * be null) receives a result -> an error code. */
typedef kro_int (*t_command_function)(void *x, t_symbol *name, kro_int ac, t_atom *av, t_atom *rv);
/* An enabler: non-zero when the command name is available on x now. */
typedef kro_int (*t_command_enabler)(void *x, t_symbol *name);

/*
 * Registers the command name of class c: the command function (a
 * t_command_function) in "commandtab", the enabler (a t_command_enabler, or
 * null) in "enablertab", and a method name of type A_GIMMEBACK that runs the
 * handler (same shape; null: the command itself), so the command can also be
 * sent as a message. Main thread, while the class is set up. -> 0; -2 for a
 * null class, command or name; -1 when a table cannot be made.
 */
kro_int class_addcommand(t_class *c, method command, method enabler, method handler, const char *name);
/* The command function (or enabler) of name in x's class into *fn -> 0; -1
 * when the class has no table or the name is missing (*fn then null). */
kro_int object_getcommand(void *x, t_symbol *name, method *fn);
kro_int object_getenabler(void *x, t_symbol *name, method *fn);
/* The enabler's answer; 0 when the name has none. */
kro_int object_commandenabled(void *x, t_symbol *name);
/* Runs the command function of name -> its result; 0 when there is none. */
kro_int object_handlecommand(void *x, t_symbol *name, kro_int ac, t_atom *av, t_atom *rv);

KRO_EXTERN_C_END

#endif /* KRO_ATTRATTR_H */
