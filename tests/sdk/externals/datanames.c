/*
 * datanames.c - an external that reads and writes variables of the
 * interface: the class "datanames" answers "bang" by posting what it found,
 *
 *   datanames: bang 1 common 1 slot 1 ports a f version 1234
 *
 * ps_bang and the common symbols' table are the program's (the symbol gensym
 * gives for "bang"), the MIDI port letters are set, and a version word the
 * external writes is the one kroversion() reads. Built with
 * -fvisibility=hidden, so its entry point is found only because
 * KRO_EXT_MAIN exports it, and linked with -Wl,-z,defs, so every variable
 * must come from the stub.
 */
#include "kro.h"

static t_class *s_datanames_class;

static void *datanames_new(void) { return object_alloc(s_datanames_class); }

static const char *name_of(t_symbol *s) { return s && s->s_name ? s->s_name : "-"; }

static void datanames_bang(t_object *x)
{
    (void)x;
    t_symbol *bang = gensym("bang");
    int16_t old = g_kro_version;
    g_kro_version = 1234;
    kro_int version = kroversion();
    g_kro_version = old;
    post("datanames: bang %d common %d slot %d ports %s %s version %ld", ps_bang == bang,
         _common_symbols && _common_symbols->s_bang == bang, COMMON_SYMBOL(85) == bang, name_of(g_kro_ports[0]),
         name_of(g_kro_ports[5]), (long)version);
}

KRO_EXT_MAIN(bundle)
{
    (void)bundle;
    s_datanames_class = class_new("datanames", KRO_METHOD(datanames_new), NULL, sizeof(t_object), NULL, 0);
    class_addmethod(s_datanames_class, KRO_METHOD(datanames_bang), "bang", 0);
    class_register(gensym("box"), s_datanames_class);
    return 0;
}
