/*
 * midibytes.h - the receiver a driver runs on its output: the bytes the MIDI
 * system hands over, one to three at a time, are cut into whole messages as
 * a MIDI receiver does (running status, real-time bytes alone, system
 * exclusive in fragments of at most MB_FRAGMENT bytes; a status byte ends a
 * pending system exclusive), and each message goes to the driver's function.
 *
 * Included by the drivers' sources (each plug-in compiles its own copy); one
 * t_mbparser per output port, used by one thread at a time.
 */
#ifndef KRO_MIDIBYTES_H
#define KRO_MIDIBYTES_H

#define MB_FRAGMENT 256 /* bytes of one message at most (an input packet's limit) */

/* A whole message, or a fragment of a system exclusive. */
typedef void (*t_mbmessage)(void *arg, const unsigned char *bytes, int n);

/* The receiver state of one output port. */
typedef struct _mbparser {
    unsigned char running;          /* running status, 0 for none */
    unsigned char sysex;            /* inside a system exclusive */
    int need;                       /* data bytes the message needs */
    int len;                        /* bytes in buf */
    unsigned char buf[MB_FRAGMENT]; /* the message being received */
} t_mbparser;

/* Data bytes after a status byte. */
static int mb_databytes(unsigned char status)
{
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 1 : 2;
    if (status == 0xF1 || status == 0xF3)
        return 1;
    return status == 0xF2 ? 2 : 0;
}

static void mb_flush(t_mbparser *r, t_mbmessage fn, void *arg)
{
    if (r->len > 0)
        fn(arg, r->buf, r->len);
    r->len = 0;
}

static void mb_status(t_mbparser *r, unsigned char b, t_mbmessage fn, void *arg)
{
    if (r->sysex) { /* any status ends a pending system exclusive */
        if (b == 0xF7)
            r->buf[r->len++] = b;
        mb_flush(r, fn, arg);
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
    r->need = mb_databytes(b);
    r->buf[r->len++] = b;
    if (r->need == 0) /* tune request, stray 0xF7 ... */
        mb_flush(r, fn, arg);
}

static void mb_data(t_mbparser *r, unsigned char b, t_mbmessage fn, void *arg)
{
    if (r->sysex) {
        r->buf[r->len++] = b;
        if (r->len == MB_FRAGMENT)
            mb_flush(r, fn, arg);
        return;
    }
    if (r->len == 0) { /* running status */
        if (!r->running)
            return;
        r->buf[r->len++] = r->running;
        r->need = mb_databytes(r->running);
    }
    r->buf[r->len++] = b;
    if (r->len == r->need + 1)
        mb_flush(r, fn, arg);
}

/* Takes one byte; a message it completes goes to fn(arg, bytes, n). */
static void mb_take(t_mbparser *r, unsigned char b, t_mbmessage fn, void *arg)
{
    if (b >= 0xF8)
        fn(arg, &b, 1);
    else if (b & 0x80)
        mb_status(r, b, fn, arg);
    else
        mb_data(r, b, fn, arg);
}

#endif
