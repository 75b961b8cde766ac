/*
 * selfmade.c - a test external whose main makes an object of its own class
 * before it has registered the class, as a careless set-up might: the
 * loader must run main once and refuse the object asked for inside it, not
 * load the external again. main posts one line each time it runs; an
 * instance answers "bang" with the message "selfmade".
 */
#include "kro.h"

typedef struct _selfmade {
    t_object s_obj;   /* header */
    t_outlet *s_out;  /* the one outlet */
} t_selfmade;

static t_class *s_selfmade_class; /* made by main */

static void *selfmade_new(void)
{
    t_selfmade *x = (t_selfmade *)object_alloc(s_selfmade_class);
    if (x)
        x->s_out = outlet_new(x, NULL);
    return x;
}

static void selfmade_bang(t_selfmade *x) { outlet_anything(x->s_out, gensym("selfmade"), 0, NULL); }

int main(void *bundle)
{
    (void)bundle;
    post("selfmade: set-up runs");
    t_class *c = class_new("selfmade", (method)selfmade_new, NULL, sizeof(t_selfmade), NULL, 0);
    class_addmethod(c, (method)selfmade_bang, "bang", 0);
    s_selfmade_class = c;
    void *early = object_new(gensym("box"), gensym("selfmade"));
    if (early)
        object_free(early);
    class_register(gensym("box"), c);
    return 0;
}
