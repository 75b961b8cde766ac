/*
 * classic.h - the classic class interface: describing a class call by call,
 * making instances of built-in classes on first use, and freeing any object.
 *
 * A class is described between c_setup and c_install. c_setup pushes an
 * installation record on a stack (so a class set up while another is being
 * described nests correctly); c_new, setup, addmess and the shortcuts fill the
 * record on top of the stack; c_install turns it into a class record (object.h)
 * with its method list, registers it in "box" or "nobox" and pops the record.
 * The method list that c_install builds starts with a head entry whose
 * selector word holds the class record; the address of that head entry is
 * what a class variable ("method-list location") holds.
 *
 * All of this runs on the main thread, except freeobject, which may also be
 * reached from the scheduler while overdrive is on (it then holds the global
 * timer region while the object is unregistered, freed and purged).
 *
 * The inlet and outlet shortcuts of the same interface (inlet_new, intin,
 * outlet_new, bangout, ...) make their records through the outlets and
 * inlets module.
 */
#ifndef KRO_CLASSIC_H
#define KRO_CLASSIC_H

#include "kro/inlet.h"
#include "kro/object.h"
#include "kro/outlet.h"

KRO_EXTERN_C_BEGIN

/* ==== Describing a class (main thread; each acts on the top record) ====== */

/*
 * Describes an external's class: constructor makefun with the type codes
 * (type and the further codes, at most 6, ending with 0), free function,
 * instance size. The finished method list goes to *location. A non-zero
 * menufun is refused ("%s: old user interface objects not supported"); a
 * record without a loader's constructor entry posts the bug line "extern
 * class install: no newmess defined". The class gets the flags 0x10001.
 */
void setup(t_messlist **location, method makefun, method freefun, kro_int size, method menufun,
           kro_int type, ...);

/*
 * Adds a method: function f under the selector, with the type codes (type
 * and the further codes, at most 7, ending with 0). Returns the selector
 * symbol, or null when no class is being described.
 */
t_symbol *addmess(method f, const char *selector, kro_int type, ...);

/* Shortcuts: "bang" (no arguments), "int" (long), "float" (float), "list"
 * and "anything" (atom list). */
void addbang(method f);
void addint(method f);
void addfloat(method f);
/* "in1".."in9" (long) and "ft1".."ft9" (float) for inlet n; an n outside 1..9
 * posts "inlet method out of range" and n 1 is used. */
void addinx(method f, kro_int n);
void addftx(method f, kro_int n);

/* Adds an alias name (text copied) for the class being described. */
void alias(const char *name);
/* Sets the name and the file name of the class being described (null: unchanged). */
void class_setname(const char *name, const char *filename);
/* Sets the no-inlet flag of the class whose record the head entry holds. */
void class_noinlet(t_messlist *head);

/* ==== Making and freeing objects ========================================= */

/* A new instance of the class whose method list (head entry) is given; null for null. */
void *newobject(t_messlist *list);

/*
 * Frees any object: unregisters it, calls its class's free function, frees
 * its extension table, its clocks and queue elements, its outlets and inlets,
 * and its memory. A pointer without the magic word posts "freeobject: %p: bad
 * object" and frees nothing; an object whose registration still has
 * references stays alive.
 */
void freeobject(t_object *x);
/* Sends the class name with the atoms to the object creator: the new
 * instance, or null. */
void *newinstance(t_symbol *classname, kro_int ac, t_atom *av);

/* ==== Inlet and outlet shortcuts ========================================= */
/* Each makes its record with c_inlet_new or c_outlet_new (inlet.h, outlet.h),
 * so the newest inlet or outlet stands leftmost; null when it cannot be made.
 * owner: the object that gets the inlet or outlet (not owned). */

/* An inlet passing the message name to owner's method of the same name; a
 * null name makes an inlet for any message. */
t_inlet *inlet_new(void *owner, const char *name);
/* An inlet turning message msg into method meth of receiver (null texts stay null). */
t_inlet *inlet4(void *owner, void *receiver, const char *msg, const char *meth);
/* For n 1..9: an inlet turning "int" into "in<n>" (intin) or "float" into
 * "ft<n>" (floatin) of owner; otherwise "inlet %d out of range" (exterror)
 * and null. */
t_inlet *intin(void *owner, kro_int n);
t_inlet *floatin(void *owner, kro_int n);
/* An outlet of the message type (null: any message). */
t_outlet *outlet_new(void *owner, const char *type);
/* Outlets of type "bang", "int", "float" and "list". */
t_outlet *bangout(void *owner);
t_outlet *intout(void *owner);
t_outlet *floatout(void *owner);
t_outlet *listout(void *owner);
/*
 * Sends atoms as the message they spell: one long as outlet_int, one float as
 * outlet_float, one symbol as a message of that selector without atoms; more
 * atoms led by a number as "list", led by a symbol as a message of that
 * selector with the rest. Anything else, and no atoms, sends nothing.
 */
void outlet_atoms(t_outlet *x, int16_t ac, t_atom *av);

KRO_EXTERN_C_END

#endif /* KRO_CLASSIC_H */
