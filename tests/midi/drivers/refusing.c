/*
 * refusing.c - a MIDI driver that answers "mididriverinfo" without
 * accepting: the MIDI system must free it and go on.
 */
#include "kro.h"

typedef struct _refusing {
    t_mididriver r_driver; /* driver header; md_accept stays 0 */
} t_refusing;

static t_class *s_refusing_class;

static void *refusing_new(void) { return object_alloc(s_refusing_class); }

static void refusing_info(t_refusing *x) { (void)x; }

int main(void *bundle)
{
    (void)bundle;
    s_refusing_class = class_new("refusing", (method)refusing_new, NULL, sizeof(t_refusing), NULL, 0);
    class_addmethod(s_refusing_class, (method)refusing_info, "mididriverinfo", A_CANT, 0);
    class_register(gensym("box"), s_refusing_class);
    return 0;
}
