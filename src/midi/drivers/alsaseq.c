/*
 * alsaseq.c - the MIDI driver "alsaseq": the ports of ALSA's sequencer.
 *
 * At set-up it opens the sequencer as client "kroplay" with one port of its
 * own, and makes an input port for every readable port and an output port
 * for every writable port of the other clients (the system client aside),
 * named as ALSA names them; the first driver word is client x 256 + port.
 * "openports" connects the enabled inputs and starts the one input thread,
 * which waits in poll() and turns events back into MIDI bytes; output bytes
 * are turned into events as they complete a message and sent directly.
 * Devices plugged in later show at the next start.
 *
 * Without a sequencer (no /dev/snd) the driver stays loaded with no port and
 * no thread, and says so once; libasound's own messages are silenced.
 *
 * Threads: output from the main thread or the timer thread, serialised by
 * s_out_lock; input on the driver's thread, which only reads the port list
 * through sysmidi_data1toport.
 */
#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include "kro.h"

#define AS_BUFFER 256 /* bytes of one decoded event (system exclusive is cut) */

typedef struct _alsaseq {
    t_mididriver a_driver;  /* driver header */
    snd_seq_t *a_seq;       /* the sequencer, or NULL */
    int a_client;           /* our client number */
    int a_port;             /* our port */
    pthread_t a_thread;     /* the input thread, when a_running */
    int a_running;          /* the thread runs */
    int a_wake[2];          /* pipe that ends the thread's poll */
} t_alsaseq;

static t_class *s_alsaseq_class;
static pthread_mutex_t s_out_lock = PTHREAD_MUTEX_INITIALIZER;

static void quiet(const char *file, int line, const char *function, int err, const char *fmt, ...)
{
    (void)file, (void)line, (void)function, (void)err, (void)fmt;
}

/* ==== Conversion ========================================================== */

/* Feeds count bytes to the encoder; each completed event goes to fn. */
static void encode_bytes(snd_midi_event_t *enc, const unsigned char *bytes, long count,
                         void (*fn)(void *arg, snd_seq_event_t *ev), void *arg)
{
    long i;
    for (i = 0; i < count; i++) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        if (snd_midi_event_encode_byte(enc, bytes[i], &ev) == 1 && ev.type != SND_SEQ_EVENT_NONE)
            fn(arg, &ev);
    }
}

typedef struct _asround {
    snd_midi_event_t *dec; /* decoder */
    unsigned char *out;    /* where decoded bytes go */
    long room, used;       /* its size and fill */
} t_asround;

static void decode_into(void *arg, snd_seq_event_t *ev)
{
    t_asround *r = (t_asround *)arg;
    long n = snd_midi_event_decode(r->dec, r->out + r->used, r->room - r->used, ev);
    if (n > 0)
        r->used += n;
}

/* Bytes turned into events and back, as output and input do: the number of
 * bytes written to out, or -1. For tests; any thread. */
__attribute__((visibility("default"))) long alsaseq_roundtrip(const unsigned char *in, long count, unsigned char *out,
                                                             long room)
{
    snd_midi_event_t *enc, *dec;
    t_asround r;
    if (snd_midi_event_new(AS_BUFFER, &enc) < 0)
        return -1;
    if (snd_midi_event_new(AS_BUFFER, &dec) < 0) {
        snd_midi_event_free(enc);
        return -1;
    }
    snd_midi_event_no_status(dec, 1); /* every message whole, no running status */
    r.dec = dec, r.out = out, r.room = room, r.used = 0;
    encode_bytes(enc, in, count, decode_into, &r);
    snd_midi_event_free(enc);
    snd_midi_event_free(dec);
    return r.used;
}

/* ==== Output ============================================================== */

typedef struct _assend {
    t_alsaseq *x;          /* the driver */
    t_midiportinfo *port;  /* destination */
} t_assend;

static void send_event(void *arg, snd_seq_event_t *ev)
{
    t_assend *s = (t_assend *)arg;
    snd_seq_ev_set_source(ev, s->x->a_port);
    snd_seq_ev_set_dest(ev, (int)(s->port->p_data1 >> 8), (int)(s->port->p_data1 & 0xFF));
    snd_seq_ev_set_direct(ev);
    snd_seq_event_output_direct(s->x->a_seq, ev);
}

static void alsaseq_send(t_mididriver *d, t_midiportinfo *port, kro_int count, kro_int b1, kro_int b2, kro_int b3)
{
    t_alsaseq *x = (t_alsaseq *)d;
    unsigned char bytes[3];
    kro_int i;
    t_assend s;
    if (!x->a_seq || !port->p_data2 || !port->p_enabled)
        return;
    bytes[0] = (unsigned char)b1, bytes[1] = (unsigned char)b2, bytes[2] = (unsigned char)b3;
    s.x = x, s.port = port;
    for (i = 0; i < count && i < 3; i++) {
        pthread_mutex_lock(&s_out_lock);
        encode_bytes((snd_midi_event_t *)port->p_data2, bytes + i, 1, send_event, &s);
        pthread_mutex_unlock(&s_out_lock);
    }
}

/* ==== Input =============================================================== */

static void take_event(t_alsaseq *x, snd_midi_event_t *dec, snd_seq_event_t *ev)
{
    unsigned char buf[AS_BUFFER];
    long n;
    t_midiportinfo *p = sysmidi_data1toport(ev->source.client * 256 + ev->source.port, 1);
    if (!p || !p->p_enabled)
        return;
    n = snd_midi_event_decode(dec, buf, sizeof buf, ev);
    if (n > 0)
        sysmidi_enqbigpacket(p, buf, 0, (kro_int)n, 1);
}

static void *input_thread(void *arg)
{
    t_alsaseq *x = (t_alsaseq *)arg;
    snd_midi_event_t *dec;
    struct pollfd fds[8];
    int n;
    if (snd_midi_event_new(AS_BUFFER, &dec) < 0)
        return NULL;
    snd_midi_event_no_status(dec, 1);
    n = snd_seq_poll_descriptors(x->a_seq, fds, 7, POLLIN);
    fds[n].fd = x->a_wake[0], fds[n].events = POLLIN;
    while (x->a_running) {
        snd_seq_event_t *ev;
        if (poll(fds, (nfds_t)(n + 1), -1) < 0 || (fds[n].revents & POLLIN))
            break;
        while (snd_seq_event_input(x->a_seq, &ev) >= 0 && ev)
            take_event(x, dec, ev);
    }
    snd_midi_event_free(dec);
    return NULL;
}

/* ==== Ports =============================================================== */

static void make_ports_of(t_alsaseq *x, snd_seq_client_info_t *client, snd_seq_port_info_t *port)
{
    const unsigned int rd = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    const unsigned int wr = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    int c = snd_seq_client_info_get_client(client);
    snd_seq_port_info_set_client(port, c);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(x->a_seq, port) >= 0) {
        unsigned int caps = snd_seq_port_info_get_capability(port);
        t_symbol *name = gensym(snd_seq_port_info_get_name(port));
        kro_word word = c * 256 + snd_seq_port_info_get_port(port);
        t_midiportinfo *p;
        if ((caps & rd) == rd) {
            p = sysmidi_createport(sysmidi_uniqueid(), word, name, &x->a_driver, 1,
                                   MIDIPORT_ENABLED | MIDIPORT_SAVED);
            if (p)
                p->p_data1 = word;
        }
        if ((caps & wr) == wr) {
            p = sysmidi_createport(sysmidi_uniqueid(), word, name, &x->a_driver, 0,
                                   MIDIPORT_ENABLED | MIDIPORT_SAVED);
            if (p) {
                snd_midi_event_t *enc = NULL;
                p->p_data1 = word;
                if (snd_midi_event_new(AS_BUFFER, &enc) >= 0)
                    p->p_data2 = (kro_word)enc;
            }
        }
    }
}

static void make_ports(t_alsaseq *x)
{
    snd_seq_client_info_t *client;
    snd_seq_port_info_t *port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(x->a_seq, client) >= 0) {
        int c = snd_seq_client_info_get_client(client);
        if (c != SND_SEQ_CLIENT_SYSTEM && c != x->a_client)
            make_ports_of(x, client, port);
    }
}

/* ==== The driver protocol ================================================= */

static void alsaseq_info(t_alsaseq *x) { x->a_driver.md_accept = 1; }

static void alsaseq_setup(t_alsaseq *x, t_object *sysmidi)
{
    int err;
    (void)sysmidi;
    snd_lib_error_set_handler(quiet);
    err = snd_seq_open(&x->a_seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (err < 0) {
        x->a_seq = NULL;
        post("alsaseq: no ALSA sequencer (%s), no MIDI ports", snd_strerror(err));
        return;
    }
    snd_seq_set_client_name(x->a_seq, "kroplay");
    x->a_client = snd_seq_client_id(x->a_seq);
    x->a_port = snd_seq_create_simple_port(x->a_seq, "kroplay",
                                           SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE |
                                               SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    make_ports(x);
}

static void *connect_input(t_midiportinfo *p, t_alsaseq *x)
{
    if (p->p_driver == &x->a_driver && p->p_enabled)
        snd_seq_connect_from(x->a_seq, x->a_port, (int)(p->p_data1 >> 8), (int)(p->p_data1 & 0xFF));
    return NULL;
}

static void alsaseq_openports(t_alsaseq *x)
{
    if (!x->a_seq || x->a_running)
        return;
    sysmidi_iterate(KRO_METHOD(connect_input), x, 1);
    if (pipe(x->a_wake) != 0)
        return;
    x->a_running = 1;
    if (pthread_create(&x->a_thread, NULL, input_thread, x) != 0)
        x->a_running = 0;
}

static void alsaseq_portenable(t_alsaseq *x, t_midiportinfo *p, kro_int previous)
{
    int client = (int)(p->p_data1 >> 8), port = (int)(p->p_data1 & 0xFF);
    if (!x->a_seq || !x->a_running || !p->p_data1 || p->p_data2 || (previous != 0) == (p->p_enabled != 0))
        return; /* outputs (with an encoder) are switched at every send */
    if (p->p_enabled)
        snd_seq_connect_from(x->a_seq, x->a_port, client, port);
    else
        snd_seq_disconnect_from(x->a_seq, x->a_port, client, port);
}

static void alsaseq_saveprefs(t_alsaseq *x, t_symbol *md, t_binbuf *b) { (void)x, (void)md, (void)b; }

static void alsaseq_stop(t_alsaseq *x)
{
    if (x->a_running) {
        char c = 1;
        x->a_running = 0;
        if (write(x->a_wake[1], &c, 1) == 1)
            pthread_join(x->a_thread, NULL);
        close(x->a_wake[0]);
        close(x->a_wake[1]);
    }
    if (x->a_seq)
        snd_seq_close(x->a_seq);
    x->a_seq = NULL;
}

static void *alsaseq_new(void)
{
    t_alsaseq *x;
    if (!gensym("#SM_DI")->s_thing) /* made by the MIDI system only */
        return NULL;
    x = (t_alsaseq *)object_alloc(s_alsaseq_class);
    if (x) {
        x->a_driver.md_name = gensym("alsaseq");
        x->a_driver.md_send = alsaseq_send;
    }
    return x;
}

static void alsaseq_free(t_alsaseq *x) { alsaseq_stop(x); }

KRO_EXT_MAIN(bundle)
{
    (void)bundle;
    s_alsaseq_class = class_new("alsaseq", KRO_METHOD(alsaseq_new), KRO_METHOD(alsaseq_free), sizeof(t_alsaseq), NULL,
                                0);
    class_addmethod(s_alsaseq_class, KRO_METHOD(alsaseq_info), "mididriverinfo", A_CANT, 0);
    class_addmethod(s_alsaseq_class, KRO_METHOD(alsaseq_setup), "setup", A_CANT, 0);
    class_addmethod(s_alsaseq_class, KRO_METHOD(alsaseq_openports), "openports", 0);
    class_addmethod(s_alsaseq_class, KRO_METHOD(alsaseq_stop), "stop", 0);
    class_addmethod(s_alsaseq_class, KRO_METHOD(alsaseq_portenable), "portenable", A_CANT, 0);
    class_addmethod(s_alsaseq_class, KRO_METHOD(alsaseq_saveprefs), "saveprefs", A_CANT, 0);
    class_register(gensym("box"), s_alsaseq_class);
    return 0;
}
