/*
 * winmm.c - the MIDI driver "winmm" of the Windows edition: the MIDI input
 * and output devices of the system's multimedia interface (midiIn,
 * midiOut).
 *
 * At set-up it makes an input port for every input device and an output port
 * for every output device present, named as the system names them (UTF-8),
 * switched on and saved; the first driver word is the device number + 1.
 * Devices plugged in later show at the next start. Without devices (a
 * machine or wine with no MIDI) the lists stay empty and nothing is said.
 *
 * "openports" opens and starts the enabled inputs; "portenable" opens or
 * closes an input as it is switched on or off. The system calls back on a
 * thread of its own with each short message, which goes whole into the
 * input ring, stamped when the scheduler takes it (system exclusive input
 * is not taken: its buffers could only be handed back to the system outside
 * the callback). Output bytes are cut into messages (midibytes.h) and each
 * is sent as it completes: a short message directly, a system exclusive
 * fragment as a long message the call waits for; an output device is opened
 * at its first message while its port is switched on. "stop" closes every
 * device. "winmmports" posts the port lists:
 *
 *   winmm: 1 input, 2 outputs
 *   winmm: in "<name>"   (one line a port)
 *   winmm: out "<name>"
 *
 * Threads: output from the main thread or the timer thread, serialised by
 * s_out_lock; input on the system's callback thread, which reads only its
 * port's record.
 */
#include <windows.h>
#include <mmsystem.h>

#include "kro.h"
#include "midibytes.h"

#define WM_LONG_WAIT_MS 2000 /* the longest wait for a long message to go out */

/* The driver's record of one port (the port's second driver word). */
typedef struct _wmport {
    UINT device;       /* the system's device number */
    short input;       /* an input port */
    HMIDIIN in;        /* an input open, or NULL */
    HMIDIOUT out;      /* an output open, or NULL */
    int failed;        /* the output could not be opened: not tried again */
    t_mbparser parser; /* the output's receiver */
} t_wmport;

typedef struct _winmm {
    t_mididriver w_driver; /* driver header */
    int w_open;            /* "openports" came */
} t_winmm;

static t_class *s_winmm_class;
static CRITICAL_SECTION s_out_lock;

static t_wmport *record_of(t_midiportinfo *p) { return (t_wmport *)p->p_data2; }

/* ==== Input =============================================================== */

static void CALLBACK input_proc(HMIDIIN in, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2)
{
    t_midiportinfo *p = (t_midiportinfo *)instance;
    unsigned char bytes[3];
    int n;
    (void)in, (void)param2;
    if (msg != MIM_DATA || !p->p_enabled)
        return;
    bytes[0] = (unsigned char)(param1 & 0xFF);
    bytes[1] = (unsigned char)((param1 >> 8) & 0x7F);
    bytes[2] = (unsigned char)((param1 >> 16) & 0x7F);
    if (!(bytes[0] & 0x80) || bytes[0] == 0xF0 || bytes[0] == 0xF7)
        return;
    n = bytes[0] >= 0xF8 ? 1 : 1 + mb_databytes(bytes[0]);
    sysmidi_enqbigpacket(p, bytes, 0, n, 1);
}

static void open_input(t_midiportinfo *p)
{
    t_wmport *r = record_of(p);
    HMIDIIN in = NULL;
    if (!r || r->in)
        return;
    if (midiInOpen(&in, r->device, (DWORD_PTR)input_proc, (DWORD_PTR)p, CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
        return;
    if (midiInStart(in) != MMSYSERR_NOERROR) {
        midiInClose(in);
        return;
    }
    r->in = in;
}

static void close_input(t_midiportinfo *p)
{
    t_wmport *r = record_of(p);
    if (!r || !r->in)
        return;
    midiInStop(r->in);
    midiInReset(r->in);
    midiInClose(r->in);
    r->in = NULL;
}

/* ==== Output ============================================================== */

/* A whole message (or a system exclusive fragment) to the port arg. */
static void send_message(void *arg, const unsigned char *bytes, int n)
{
    t_wmport *r = record_of((t_midiportinfo *)arg);
    if (!r->out && !r->failed && midiOutOpen(&r->out, r->device, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        r->out = NULL;
        r->failed = 1;
    }
    if (!r->out)
        return;
    /* A fragment that begins with F7 ends a system exclusive message: long too. */
    if (bytes[0] != 0xF0 && bytes[0] != 0xF7 && (bytes[0] & 0x80) && n <= 3) {
        DWORD word = bytes[0] | (n > 1 ? (DWORD)bytes[1] << 8 : 0) | (n > 2 ? (DWORD)bytes[2] << 16 : 0);
        midiOutShortMsg(r->out, word);
    } else {
        MIDIHDR header;
        int waited = 0;
        ZeroMemory(&header, sizeof header);
        header.lpData = (LPSTR)bytes;
        header.dwBufferLength = (DWORD)n;
        header.dwBytesRecorded = (DWORD)n;
        if (midiOutPrepareHeader(r->out, &header, sizeof header) != MMSYSERR_NOERROR)
            return;
        if (midiOutLongMsg(r->out, &header, sizeof header) == MMSYSERR_NOERROR)
            while (!(header.dwFlags & MHDR_DONE) && waited++ < WM_LONG_WAIT_MS)
                Sleep(1);
        if (!(header.dwFlags & MHDR_DONE))
            midiOutReset(r->out); /* hands the buffer back before it goes */
        midiOutUnprepareHeader(r->out, &header, sizeof header);
    }
}

static void winmm_send(t_mididriver *d, t_midiportinfo *port, kro_int count, kro_int b1, kro_int b2, kro_int b3)
{
    kro_int bytes[3] = {b1, b2, b3};
    kro_int i;
    (void)d;
    if (!record_of(port) || !port->p_enabled)
        return;
    EnterCriticalSection(&s_out_lock);
    for (i = 0; i < count && i < 3; i++)
        mb_take(&record_of(port)->parser, (unsigned char)bytes[i], send_message, port);
    LeaveCriticalSection(&s_out_lock);
}

/* ==== Ports =============================================================== */

/* The device's name as UTF-8, in a symbol. */
static t_symbol *name_of(const WCHAR *wide)
{
    char name[4 * MAXPNAMELEN];
    if (!WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, (int)sizeof name, NULL, NULL))
        name[0] = 0;
    return gensym(name);
}

static void make_port(t_winmm *x, UINT device, const WCHAR *wide, short input)
{
    t_wmport *r = (t_wmport *)sysmem_newptrclear(sizeof(t_wmport));
    t_midiportinfo *p;
    if (!r)
        return;
    r->device = device;
    r->input = input;
    p = sysmidi_createport(sysmidi_uniqueid(), (kro_word)device + 1, name_of(wide), &x->w_driver, input,
                           MIDIPORT_ENABLED | MIDIPORT_SAVED);
    if (!p) {
        sysmem_freeptr(r);
        return;
    }
    p->p_data1 = (kro_word)device + 1;
    p->p_data2 = (kro_word)r;
}

typedef struct _wmcount {
    t_winmm *x;
    int count;
} t_wmcount;

static void *count_port(t_midiportinfo *p, t_wmcount *c)
{
    if (p->p_driver == &c->x->w_driver)
        c->count++;
    return NULL;
}

typedef struct _wmlist {
    t_winmm *x;
    const char *way;
} t_wmlist;

static void *post_port(t_midiportinfo *p, t_wmlist *l)
{
    if (p->p_driver == &l->x->w_driver)
        post("winmm: %s \"%s\"", l->way, p->p_name->s_name);
    return NULL;
}

static void winmm_ports(t_winmm *x)
{
    t_wmcount ins = {x, 0}, outs = {x, 0};
    t_wmlist in = {x, "in"}, out = {x, "out"};
    sysmidi_iterate(KRO_METHOD(count_port), &ins, 1);
    sysmidi_iterate(KRO_METHOD(count_port), &outs, 0);
    post("winmm: %d input%s, %d output%s", ins.count, ins.count == 1 ? "" : "s", outs.count,
         outs.count == 1 ? "" : "s");
    sysmidi_iterate(KRO_METHOD(post_port), &in, 1);
    sysmidi_iterate(KRO_METHOD(post_port), &out, 0);
}

/* ==== The driver protocol ================================================= */

static void winmm_info(t_winmm *x) { x->w_driver.md_accept = 1; }

static void winmm_setup(t_winmm *x, t_object *sysmidi)
{
    UINT i, n;
    (void)sysmidi;
    n = midiInGetNumDevs();
    for (i = 0; i < n; i++) {
        MIDIINCAPSW caps;
        if (midiInGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
            make_port(x, i, caps.szPname, 1);
    }
    n = midiOutGetNumDevs();
    for (i = 0; i < n; i++) {
        MIDIOUTCAPSW caps;
        if (midiOutGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
            make_port(x, i, caps.szPname, 0);
    }
}

static void *open_enabled(t_midiportinfo *p, t_winmm *x)
{
    if (p->p_driver == &x->w_driver && p->p_enabled)
        open_input(p);
    return NULL;
}

static void winmm_openports(t_winmm *x)
{
    if (x->w_open)
        return;
    x->w_open = 1;
    sysmidi_iterate(KRO_METHOD(open_enabled), x, 1);
}

static void winmm_portenable(t_winmm *x, t_midiportinfo *p, kro_int previous)
{
    if (!x->w_open || p->p_driver != &x->w_driver || !record_of(p) || !record_of(p)->input ||
        (previous != 0) == (p->p_enabled != 0))
        return; /* outputs are switched at every send */
    if (p->p_enabled)
        open_input(p);
    else
        close_input(p);
}

static void winmm_saveprefs(t_winmm *x, t_symbol *md, t_binbuf *b) { (void)x, (void)md, (void)b; }

static void *close_port(t_midiportinfo *p, t_winmm *x)
{
    t_wmport *r = record_of(p);
    if (p->p_driver != &x->w_driver || !r)
        return NULL;
    close_input(p);
    if (r->out) {
        midiOutReset(r->out);
        midiOutClose(r->out);
        r->out = NULL;
    }
    return NULL;
}

static void winmm_stop(t_winmm *x)
{
    sysmidi_iterate(KRO_METHOD(close_port), x, 1);
    EnterCriticalSection(&s_out_lock);
    sysmidi_iterate(KRO_METHOD(close_port), x, 0);
    LeaveCriticalSection(&s_out_lock);
    x->w_open = 0;
}

static void *winmm_new(void)
{
    t_winmm *x;
    if (!gensym("#SM_DI")->s_thing) /* made by the MIDI system only */
        return NULL;
    x = (t_winmm *)object_alloc(s_winmm_class);
    if (x) {
        x->w_driver.md_name = gensym("winmm");
        x->w_driver.md_send = winmm_send;
    }
    return x;
}

static void winmm_free(t_winmm *x) { winmm_stop(x); }

KRO_EXT_MAIN(bundle)
{
    (void)bundle;
    InitializeCriticalSection(&s_out_lock);
    s_winmm_class = class_new("winmm", KRO_METHOD(winmm_new), KRO_METHOD(winmm_free), sizeof(t_winmm), NULL, 0);
    class_addmethod(s_winmm_class, KRO_METHOD(winmm_info), "mididriverinfo", A_CANT, 0);
    class_addmethod(s_winmm_class, KRO_METHOD(winmm_setup), "setup", A_CANT, 0);
    class_addmethod(s_winmm_class, KRO_METHOD(winmm_openports), "openports", 0);
    class_addmethod(s_winmm_class, KRO_METHOD(winmm_stop), "stop", 0);
    class_addmethod(s_winmm_class, KRO_METHOD(winmm_portenable), "portenable", A_CANT, 0);
    class_addmethod(s_winmm_class, KRO_METHOD(winmm_saveprefs), "saveprefs", A_CANT, 0);
    class_addmethod(s_winmm_class, KRO_METHOD(winmm_ports), "winmmports", 0);
    class_register(gensym("box"), s_winmm_class);
    return 0;
}
