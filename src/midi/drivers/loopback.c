/*
 * loopback.c - the MIDI driver "loopback": whatever is sent to one of its
 * output ports comes back on its input port of the same name.
 *
 * It makes the input ports "loop1" and "loop2", then the output ports of the
 * same names (switched on, saved). Bytes sent are cut into messages as a
 * MIDI receiver does (midibytes.h: running status, real-time bytes alone,
 * system exclusive in fragments of at most 256 bytes; a status byte ends a
 * pending system exclusive) and each message is queued on the input, stamped when
 * the scheduler takes it. A message is queued while the MIDI system hands
 * over the byte that completes it, so the system hands the input on as the
 * work of whoever sent that byte, not as input from outside. A switched-off
 * port, output or input, passes nothing. Ports can be made and deleted by
 * message ("createinport name loopback"). loopback_inject queues a packet on
 * an input port directly (tests and benchmarks).
 *
 * Threads: output may come from the main thread or the timer thread; each
 * output port's receiver state is its own, written by the sending thread.
 */
#include <string.h>

#include "kro.h"
#include "midibytes.h"

typedef struct _loopback {
    t_mididriver l_driver; /* driver header */
    t_object *l_sysmidi;   /* the MIDI system; not owned */
} t_loopback;

static t_class *s_loopback_class;
static t_loopback *s_loopback; /* the driver loaded, or NULL */

/* ==== Finding the input of an output ===================================== */

typedef struct _lbfind {
    t_symbol *name;         /* wanted name */
    t_midiportinfo *found;  /* the first input port of that name and this driver */
} t_lbfind;

static void *find_input(t_midiportinfo *p, t_lbfind *f)
{
    if (!f->found && p->p_name == f->name && p->p_driver == &s_loopback->l_driver)
        f->found = p;
    return NULL;
}

static t_midiportinfo *input_named(t_symbol *name)
{
    t_lbfind f = {name, NULL};
    if (s_loopback)
        sysmidi_iterate(KRO_METHOD(find_input), &f, 1);
    return f.found;
}

/* A message sent to the output port arg, queued on its input. */
static void queue(void *arg, const unsigned char *bytes, int n)
{
    t_midiportinfo *out = (t_midiportinfo *)arg;
    t_midiportinfo *in = input_named(out->p_name);
    if (in && in->p_enabled && n > 0)
        sysmidi_enqbigpacket(in, bytes, 0, n, 1);
}

static void loopback_send(t_mididriver *d, t_midiportinfo *port, kro_int count, kro_int b1, kro_int b2, kro_int b3)
{
    t_mbparser *r = (t_mbparser *)port->p_data2;
    kro_int bytes[3] = {b1, b2, b3};
    kro_int i;
    if (!r || !port->p_enabled)
        return;
    for (i = 0; i < count && i < 3; i++)
        mb_take(r, (unsigned char)bytes[i], queue, port);
}

/* ==== Ports =============================================================== */

static t_midiportinfo *make_port(t_loopback *x, t_symbol *name, short input, kro_int flags)
{
    t_midiportinfo *p = sysmidi_createport(sysmidi_uniqueid(), 0, name, &x->l_driver, input, flags);
    if (p && !input)
        p->p_data2 = (kro_word)sysmem_newptrclear(sizeof(t_mbparser));
    return p;
}

static void loopback_createport(t_loopback *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 1 || atom_gettype(av) != A_SYM)
        return;
    make_port(x, atom_getsym(av), strcmp(s->s_name, "createinport") == 0,
              MIDIPORT_ENABLED | MIDIPORT_DYNAMIC | MIDIPORT_SAVED);
}

static void loopback_deleteport(t_loopback *x, t_midiportinfo *port, short input, short *deleted)
{
    if (!input && port->p_data2)
        sysmem_freeptr((void *)port->p_data2);
    port->p_data2 = 0;
    *deleted = 1;
}

/* ==== The driver protocol ================================================= */

static void loopback_info(t_loopback *x) { x->l_driver.md_accept = 1; }

static void loopback_setup(t_loopback *x, t_object *sysmidi)
{
    static const char *const names[] = {"loop1", "loop2"};
    int i;
    x->l_sysmidi = sysmidi;
    for (i = 0; i < 2; i++)
        make_port(x, gensym(names[i]), 1, MIDIPORT_ENABLED | MIDIPORT_SAVED);
    for (i = 0; i < 2; i++)
        make_port(x, gensym(names[i]), 0, MIDIPORT_ENABLED | MIDIPORT_SAVED);
}

static void loopback_nothing(t_loopback *x) { (void)x; }

static void loopback_portenable(t_loopback *x, t_midiportinfo *port, kro_int previous)
{
    (void)x, (void)port, (void)previous; /* the enabled byte is read at every send */
}

/* The driver's own settings line: its version. */
static void loopback_saveprefs(t_loopback *x, t_symbol *md, t_binbuf *b)
{
    textpreferences_addraw(b, "ssl", md, gensym("loopbackversion"), (kro_int)1);
}

static void loopback_version(t_loopback *x, kro_int v) { (void)x, (void)v; }

static void *loopback_new(void)
{
    t_loopback *x;
    if (!gensym("#SM_DI")->s_thing || s_loopback) /* made by the MIDI system only, once */
        return NULL;
    x = (t_loopback *)object_alloc(s_loopback_class);
    if (!x)
        return NULL;
    x->l_driver.md_name = gensym("loopback");
    x->l_driver.md_send = loopback_send;
    s_loopback = x;
    return x;
}

static void loopback_free(t_loopback *x)
{
    if (s_loopback == x)
        s_loopback = NULL;
}

/* Queues count bytes on the input port name, stamped when taken. 0, or -1
 * without such a port or when the ring refuses. Any thread. */
__attribute__((visibility("default"))) int loopback_inject(const char *name, const unsigned char *bytes, long count)
{
    t_midiportinfo *in = input_named(gensym(name));
    if (!in)
        return -1;
    return (int)sysmidi_enqbigpacket(in, bytes, 0, (kro_int)count, 1);
}

KRO_EXT_MAIN(bundle)
{
    (void)bundle;
    s_loopback_class = class_new("loopback", KRO_METHOD(loopback_new), KRO_METHOD(loopback_free), sizeof(t_loopback),
                                 NULL, 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_info), "mididriverinfo", A_CANT, 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_setup), "setup", A_CANT, 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_nothing), "openports", 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_nothing), "stop", 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_portenable), "portenable", A_CANT, 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_saveprefs), "saveprefs", A_CANT, 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_version), "loopbackversion", A_LONG, 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_createport), "createinport", A_GIMME, 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_createport), "createoutport", A_GIMME, 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_deleteport), "deleteinport", A_CANT, 0);
    class_addmethod(s_loopback_class, KRO_METHOD(loopback_deleteport), "deleteoutport", A_CANT, 0);
    class_register(gensym("box"), s_loopback_class);
    return 0;
}
