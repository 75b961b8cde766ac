// parameter_internal.h - the records behind parameter mode: the parameter
// record, the hub, and the symbols and helpers the parameter files share.
#pragma once

#include "inspector/parameter.h"
#include "kro/atom.h"
#include "kro/qelem.h"

// Most enum items a record keeps; more are dropped.
#define PARAM_MAXENUM 256

enum { PARAM_TYPE_FLOAT = 0, PARAM_TYPE_INT = 1, PARAM_TYPE_ENUM = 2 };

struct _param_object {
    t_object ob;            // object header
    t_object *owner;        // the object the record belongs to; null once it is freed; not owned
    char enabled;           // parameter mode on
    kro_int type;           // PARAM_TYPE_*
    kro_int order;          // place among the top patcher's parameters; -1 until registered
    char linknames;         // 1: the long name follows the box's scripting name
    t_symbol *longname;     // the key in the table
    t_symbol *shortname;    // set to the long name at registration when empty
    double mmin, mmax;      // the value range, 0 and 127
    t_atom *enumitems;      // the items of an Enum parameter; owned (sysmem), null when none
    kro_int enumcount;      // their number, at most PARAM_MAXENUM
    t_atom mval;            // storage of "parameter_mval" (its accessors go to the owner)
    double lmin, lmax, lval;  // the second value's range and value
    char initial_enable;    // stored setting
    double initial;         // stored setting
    kro_int scalemode;      // 0 linear, 1 exponential, 2 logarithmic; stored setting
    double scaleval;        // the exponent, 1.0; stored setting
    kro_int steps;          // quantisation of the second value; 0 none
    kro_int speedlim;       // stored setting
    t_symbol *units, *info; // stored texts
    t_symbol *tablename;    // the table the record was entered in; empty until then
    t_qelem *qelem;         // runs the registration on the main thread; owned
    char busy;              // set while the second value is set (stops recursion)
    char bogus;             // 1 once the owner is freed or parameter mode is off
};
typedef struct _param_object t_param_object;

struct _param_hub {
    t_object ob;                // object header
    t_object *patcher;          // the top patcher; null once freed; not owned
    t_object *window;           // the Parameter Objects window object, or null; owned
    t_param_object **slots;     // slot i: the record of order i, or null; owned array (sysmem)
    kro_int count;              // number of slots
    t_object *table;            // the table the hub is attached to, or null; not owned
};
typedef struct _param_hub t_param_hub;

// The notification record of "param_modify": three words.
struct t_param_modify {
    t_param_object *record;  // not owned
    t_symbol *name;          // the attribute that changed
    t_object *attr;          // its attribute object; not owned
};

// Symbols used by every parameter file (made by parameter_init).
t_symbol *param_sym(const char *s);

// The namespace of the parameter tables: the word parameter in double quotes.
t_symbol *param_table_namespace(void);

// The top patcher of obj's patcher ("#P"), or null.
t_object *param_toppatcher_of(t_object *obj);
// obj's patcher ("#P"), or null.
t_object *param_patcher_of(t_object *obj);

// The hub of a top patcher ("_parameter_hub"), or null.
t_param_hub *param_hub_of(t_object *toppatcher);

// Whether the calling thread is the main thread (work for the hub and the
// window is deferred to it otherwise).
bool param_on_main_thread(void);

// Class set-ups, in parameter_init's order.
void param_hub_initclass(void);
void param_hub_window_initclass(void);
void param_tester_init(void);

// The type and scale mode names.
t_symbol *param_type_name(kro_int type);
t_symbol *param_scalemode_name(kro_int mode);
