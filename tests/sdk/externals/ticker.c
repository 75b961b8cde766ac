/*
 * ticker.c - a test external that schedules on a named clock. A bang sets
 * its clock 10 ms ahead on the setclock named by its argument; when the
 * clock fires it posts "ticker: fired" and sends a bang from its outlet.
 * Bytes into its right inlet are read as MIDI: each note-on posts "ticker:
 * note <pitch>". With a second argument "times" the lines end with the
 * logical time since the bang (" at +<ms>").
 */
#include <stdio.h>
#include <string.h>

#include "kro.h"

typedef struct {
    t_object t_ob;       /* header */
    t_clock *t_clock;    /* the clock set on the named clock */
    t_symbol *t_name;    /* the setclock's name */
    t_outlet *t_out;     /* bang when the clock fires */
    double t_start;      /* logical time of the bang */
    kro_int t_state;     /* MIDI: 1 after a note-on status */
    kro_int t_times;     /* 1: lines carry times */
} t_ticker;

static t_class *s_class;

static void ticker_post(t_ticker *x, const char *what, kro_int n)
{
    char line[64];
    if (n >= 0)
        snprintf(line, sizeof line, "ticker: %s %d", what, (int)n);
    else
        snprintf(line, sizeof line, "ticker: %s", what);
    if (x->t_times)
        post("%s at +%ld", line, (long)(clock_gettime() - x->t_start));
    else
        post("%s", line);
}

static void ticker_tick(t_ticker *x)
{
    ticker_post(x, "fired", -1);
    outlet_bang(x->t_out);
}

static void ticker_bang(t_ticker *x)
{
    x->t_start = clock_gettime();
    setclock_fdelay(x->t_name->s_thing, x->t_clock, 10);
}

static void ticker_in1(t_ticker *x, kro_int n)
{
    if ((n & 0xF0) == 0x90)
        x->t_state = 1;
    else if (n & 0x80)
        x->t_state = 0;
    else if (x->t_state == 1) {
        ticker_post(x, "note", n);
        x->t_state = 2;
    } else if (x->t_state == 2)
        x->t_state = 1;
}

static void ticker_free(t_ticker *x)
{
    setclock_unset(x->t_name->s_thing, x->t_clock);
    freeobject((t_object *)x->t_clock);
}

static void *ticker_new(t_symbol *s, kro_int ac, t_atom *av)
{
    t_ticker *x = (t_ticker *)object_alloc(s_class);
    (void)s;
    x->t_name = ac > 0 && av[0].a_type == A_SYM ? av[0].a_w.w_sym : gensym("");
    x->t_times = ac > 1 && av[1].a_type == A_SYM && !strcmp(av[1].a_w.w_sym->s_name, "times");
    intin(x, 1);
    x->t_out = bangout(x);
    x->t_clock = clock_new(x, (method)ticker_tick);
    return x;
}

int main(void *bundle)
{
    (void)bundle;
    s_class = class_new("ticker", (method)ticker_new, (method)ticker_free, sizeof(t_ticker), NULL, A_GIMME, 0);
    class_addmethod(s_class, (method)ticker_bang, "bang", 0);
    class_addmethod(s_class, (method)ticker_in1, "in1", A_LONG, 0);
    class_register(gensym("box"), s_class);
    return 0;
}
