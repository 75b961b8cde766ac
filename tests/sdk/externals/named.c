/*
 * named.c - a test external whose class takes the name it is installed
 * under: main reads the class name bound to "#I" while it runs, so one file
 * copied under several names defines one class per name. An instance
 * answers "bang" with a message whose selector is its class name; the
 * argument main received is stored in g_named_bundle.
 */
#include "kro.h"

void *g_named_bundle; /* main's argument: the library handle */

typedef struct _named {
    t_object n_obj;   /* header */
    t_outlet *n_out;  /* the one outlet */
} t_named;

static void *named_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)ac, (void)av;
    t_class *c = class_findbyname(gensym("box"), s);
    t_named *x = c ? (t_named *)object_alloc(c) : NULL;
    if (x)
        x->n_out = outlet_new(x, NULL);
    return x;
}

static void named_bang(t_named *x) { outlet_anything(x->n_out, object_classname(x), 0, NULL); }

int main(void *bundle)
{
    t_symbol *name = (t_symbol *)gensym("#I")->s_thing;
    g_named_bundle = bundle;
    if (!name)
        return 1;
    t_class *c = class_new(name->s_name, (method)named_new, NULL, sizeof(t_named), NULL, A_GIMME, 0);
    class_addmethod(c, (method)named_bang, "bang", 0);
    class_register(gensym("box"), c);
    return 0;
}
