/*
 * loopback.c - the MIDI driver "loopback": whatever is sent to one of its
 * output ports comes back on its input port of the same name.
 *
 * It makes the input ports "loop1" and "loop2", then the output ports of the
 * same names (switched on, saved). Bytes sent are cut into messages as a
 * MIDI receiver does (running status, real-time bytes alone, system
 * exclusive in fragments of at most 256 bytes; a status byte ends a pending
 * system exclusive) and each message is queued on the input, stamped when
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

#define LB_FRAGMENT 256

/* The receiver state of one output port (the port's second driver word). */
typedef struct _lbparser {
    unsigned char running;          /* running status, 0 for none */
    unsigned char sysex;            /* inside a system exclusive */
    int need;                       /* data bytes the message needs */
    int len;                        /* bytes in buf */
    unsigned char buf[LB_FRAGMENT]; /* the message being received */
} t_lbparser;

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

static void queue(t_midiportinfo *out, const unsigned char *bytes, int n)
{
    t_midiportinfo *in = input_named(out->p_name);
    if (in && in->p_enabled && n > 0)
        sysmidi_enqbigpacket(in, bytes, 0, n, 1);
}

/* ==== The receiver ======================================================== */

/* Data bytes after a status byte. */
static int data_bytes(unsigned char status)
{
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 1 : 2;
    if (status == 0xF1 || status == 0xF3)
        return 1;
    return status == 0xF2 ? 2 : 0;
}

static void flush(t_midiportinfo *out, t_lbparser *r)
{
    queue(out, r->buf, r->len);
    r->len = 0;
}

static void take_status(t_midiportinfo *out, t_lbparser *r, unsigned char b)
{
    if (r->sysex) { /* any status ends a pending system exclusive */
        if (b == 0xF7)
            r->buf[r->len++] = b;
        flush(out, r);
        r->sysex = 0;
        if (b == 0xF7)
            return;
    }
    r->len = 0;
    if (b == 0xF0) {
        r->sysex = 1;
        r->running = 0;
        r->buf[r->len++] = b;
        return;
    }
    r->running = b < 0xF0 ? b : 0;
    r->need = data_bytes(b);
    r->buf[r->len++] = b;
    if (r->need == 0) /* tune request, stray 0xF7 ... */
        flush(out, r);
}

static void take_data(t_midiportinfo *out, t_lbparser *r, unsigned char b)
{
    if (r->sysex) {
        r->buf[r->len++] = b;
        if (r->len == LB_FRAGMENT)
            flush(out, r);
        return;
    }
    if (r->len == 0) { /* running status */
        if (!r->running)
            return;
        r->buf[r->len++] = r->running;
        r->need = data_bytes(r->running);
    }
    r->buf[r->len++] = b;
    if (r->len == r->need + 1)
        flush(out, r);
}

static void take_byte(t_midiportinfo *out, t_lbparser *r, unsigned char b)
{
    if (b >= 0xF8)
        queue(out, &b, 1);
    else if (b & 0x80)
        take_status(out, r, b);
    else
        take_data(out, r, b);
}

static void loopback_send(t_mididriver *d, t_midiportinfo *port, kro_int count, kro_int b1, kro_int b2, kro_int b3)
{
    t_lbparser *r = (t_lbparser *)port->p_data2;
    kro_int bytes[3] = {b1, b2, b3};
    kro_int i;
    if (!r || !port->p_enabled)
        return;
    for (i = 0; i < count && i < 3; i++)
        take_byte(port, r, (unsigned char)bytes[i]);
}

/* ==== Ports =============================================================== */

static t_midiportinfo *make_port(t_loopback *x, t_symbol *name, short input, kro_int flags)
{
    t_midiportinfo *p = sysmidi_createport(sysmidi_uniqueid(), 0, name, &x->l_driver, input, flags);
    if (p && !input)
        p->p_data2 = (kro_word)sysmem_newptrclear(sizeof(t_lbparser));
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
