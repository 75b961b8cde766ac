// follow.cpp - the "follow" object: a score follower. It holds a score of
// note-ons in the sequence store (it embeds a whole "seq"), compares played
// pitches with it, allowing for a few wrong, missing or extra notes, and
// sends the new score position. It also records, plays, reads and writes the
// score as "seq" does; played bytes pass through a small MIDI parser whose
// pitches leave by the right outlet.
//
// Invariant: while following, the store's play position (m_block, m_cur,
// m_end) stands on the expected note-on, or f_atend is set; f_scoretime is the
// sum of the deltas up to that event. The skip list holds notes passed over
// that may still come late (pitch 0: an empty entry).
//
// Threads: where its messages arrive, as "seq".
#include <cstring>

#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/inlet.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "objects/creators.h"
#include "objects/midiseq.h"
#include "kernel/outlet_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/inlet_internal.h"
#include "kernel/console_internal.h"

using kro_native::as_method;

namespace {

constexpr int k_skipslots = 16;

struct t_skipentry {
    kro_int time;   // score time of the passed note, whole ms
    int16_t pitch;  // its pitch; 0: empty
};

struct t_follow {
    t_midiseq f_seq;                    // the sequence part (first: seq's operations take it)
    t_outlet *f_noteout;                // left: the score position
    int16_t f_skipwin;                  // notes that may be passed before the time window applies
    int16_t f_timewin;                  // the time window, ms
    kro_int f_pos;                      // number of the expected note-on; -1 before following
    double f_scoretime;                 // ms: deltas up to the expected event
    double f_matchtime;                 // score time of the last matched note, ms
    t_inlet *f_hidden_in;               // calls "in1"; belongs to no box; owned
    t_outlet *f_pitchout;               // right: pitches of the note-ons passing the parser
    t_skipentry f_skip[k_skipslots];    // notes passed over
    kro_int f_held;                     // parser: the pitch held
    char f_octave;                      // 1: a pitch an octave off matches too
    char f_state;                       // parser: 0 wait for note-on status, 1 pitch, 2 velocity
    char f_atend;                       // 1 when the position is past the last note-on
    char f_atstart;                     // 1 just before the first event
    t_outlet *f_hidden_out;             // the sequence's MIDI outlet; belongs to no box; owned
};

t_messlist *s_follow_class = nullptr;  // class variable; main thread

bool is_noteon(const t_seqevent *e) { return (e->b[0] & 0xF0) == 0x90 && e->b[2] != 0; }

bool pitch_matches(const t_follow *x, kro_int expected, kro_int played)
{
    return expected == played || (x->f_octave && (expected == played + 12 || expected == played - 12));
}

void empty_skiplist(t_follow *x)
{
    for (t_skipentry &e : x->f_skip)
        e = {0, 0};
}

// Moves to the next event -> false at the end of the score.
bool next_event(t_follow *x)
{
    if (x->f_atstart) {
        x->f_atstart = 0;
        return midiseq_rewind(&x->f_seq);
    }
    return midiseq_advance(&x->f_seq);
}

// One step: to the next note-on -> false at the end of the score.
bool advance(t_follow *x)
{
    if (x->f_atend) {
        post("still end of score");
        return false;
    }
    x->f_pos++;
    while (next_event(x)) {
        x->f_scoretime += x->f_seq.m_cur->delta;
        if (is_noteon(x->f_seq.m_cur))
            return true;
    }
    x->f_atend = 1;
    return false;
}

// The play position and score values remembered around a search.
struct Mark {
    t_seqblock *block;
    t_seqevent *cur, *end;
    kro_int pos;
    double scoretime;
    char atend, atstart;
};

Mark mark(const t_follow *x)
{
    return {x->f_seq.m_block, x->f_seq.m_cur, x->f_seq.m_end, x->f_pos, x->f_scoretime, x->f_atend, x->f_atstart};
}

void restore(t_follow *x, const Mark &m)
{
    x->f_seq.m_block = m.block, x->f_seq.m_cur = m.cur, x->f_seq.m_end = m.end;
    x->f_pos = m.pos, x->f_scoretime = m.scoretime, x->f_atend = m.atend, x->f_atstart = m.atstart;
}

// Step 1: a late note in the skip list is consumed -> true when p was one.
bool consume_skipped(t_follow *x, kro_int p)
{
    for (t_skipentry &e : x->f_skip) {
        if (!e.pitch)
            continue;
        if (e.time <= x->f_matchtime - x->f_timewin)
            e = {0, 0};
        else if (pitch_matches(x, e.pitch, p)) {
            e = {0, 0};
            return true;
        }
    }
    return false;
}

// The notes passed over in one search, in a ring of 16.
struct Passed {
    t_skipentry ring[k_skipslots] = {};
    int written = 0;  // notes written in all
};

// The new skip list: the notes just passed, then the old entries.
void rebuild_skiplist(t_follow *x, const Passed &passed)
{
    t_skipentry fresh[k_skipslots] = {};
    int n = 0;
    int upto = passed.written < k_skipslots ? passed.written : passed.written % k_skipslots;
    for (int i = 0; i < upto; i++)
        fresh[n++] = passed.ring[i];
    for (const t_skipentry &e : x->f_skip)
        if (e.pitch && n < k_skipslots)
            fresh[n++] = e;
    std::memcpy(x->f_skip, fresh, sizeof fresh);
}

// Step 2: searches forward for p -> true on a match (the position then on it).
bool search(t_follow *x, kro_int p, Passed *passed)
{
    int count = 0;
    bool window = false;
    double window_end = 0;
    for (;;) {
        if (x->f_atend || (window && x->f_scoretime > window_end))
            return false;
        const t_seqevent *e = x->f_seq.m_cur;
        if (!is_noteon(e)) {
            bug("follow_check");
            return false;
        }
        if (pitch_matches(x, e->b[1], p))
            return true;
        if (++count > x->f_skipwin && !window) {
            window = true;
            window_end = kro_int(x->f_scoretime) + x->f_timewin;
        }
        passed->ring[passed->written++ % k_skipslots] = {kro_int(x->f_scoretime), int16_t(e->b[1])};
        advance(x);
    }
}

void send_positions(t_follow *x, kro_int from, kro_int to)
{
    for (kro_int n = from; n <= to; n++)
        outlet_int(x->f_noteout, n);
}

void follow_pitch(t_follow *x, kro_int p)
{
    if (consume_skipped(x, p))
        return;
    Mark m = mark(x);
    Passed passed;
    if (!search(x, p, &passed)) {
        restore(x, m);
        return;
    }
    x->f_matchtime = x->f_scoretime;
    rebuild_skiplist(x, passed);
    advance(x);
    send_positions(x, m.pos + 1, x->f_pos);
}

//==============================================================================
// Messages.

void *follow_int(t_follow *x, kro_int n)
{
    if (x->f_seq.m_recording) {
        midiseq_int(&x->f_seq, 144);
        midiseq_int(&x->f_seq, n & 127);
        midiseq_int(&x->f_seq, 60);
    } else if (x->f_seq.m_following) {
        follow_pitch(x, n);
    }
    return nullptr;
}

void *follow_float(t_follow *x, double f) { return follow_int(x, kro_int(f)); }

void *follow_follow(t_follow *x, kro_int n)
{
    midiseq_stop(&x->f_seq);
    empty_skiplist(x);
    x->f_atstart = 1;
    x->f_atend = 0;
    x->f_scoretime = x->f_matchtime = 0;
    x->f_seq.m_following = 1;
    x->f_pos = -1;
    advance(x);
    for (kro_int i = 0; i < n; i++)
        advance(x);
    outlet_int(x->f_noteout, x->f_pos);
    return nullptr;
}

void *follow_next(t_follow *x)
{
    empty_skiplist(x);
    if (!x->f_seq.m_following) {
        object_error(&x->f_seq.m_ob, "next: need to turn on follow");
        return nullptr;
    }
    if (x->f_atend) {
        post("end of score");
    } else if (!is_noteon(x->f_seq.m_cur)) {
        bug("follow_next");
    } else {
        const t_seqevent *e = x->f_seq.m_cur;
        for (int i = 0; i < 3; i++)
            outlet_int(x->f_hidden_out, e->b[i]);
        advance(x);
    }
    x->f_matchtime = 0;
    outlet_int(x->f_noteout, x->f_pos);
    return nullptr;
}

// The MIDI parser behind the hidden inlet.
void *follow_in1(t_follow *x, kro_int n)
{
    if (n & 0x80) {
        x->f_state = (n & 0xF0) == 0x90 ? 1 : 0;
    } else if (x->f_state == 1) {
        x->f_held = n;
        x->f_state = 2;
    } else if (x->f_state == 2) {
        x->f_state = 1;
        outlet_int(x->f_pitchout, x->f_held & 127);
    }
    return nullptr;
}

void *follow_assist(t_follow *x, void *box, kro_int kind, kro_int index, char *text)
{
    (void)x, (void)box;
    const char *help = kind == 1 ? " MIDI Pitch Input, Many Other Messages"
                                 : (index == 0 ? " Number of Note In Score" : " MIDI Pitch Output");
    std::strncpy(text, help, 255);
    return nullptr;
}

void *follow_free(t_follow *x)
{
    if (x->f_hidden_out && x->f_hidden_in)
        outlet_rm(x->f_hidden_out, reinterpret_cast<t_object *>(x->f_hidden_in));
    if (x->f_hidden_in)
        inlet_free(x->f_hidden_in);
    midiseq_free(&x->f_seq);
    if (x->f_hidden_out)
        outlet_free(x->f_hidden_out);
    return nullptr;
}

struct FollowMessage {
    const char *name;  // selector
    method fn;         // the method
    char arg;          // its one argument code, or 0
};

const FollowMessage s_follow_messages[] = {
    {"follow", as_method(follow_follow), A_DEFLONG},
    {"next", as_method(follow_next), 0},
    {"in1", as_method(follow_in1), A_LONG},
    {"assist", as_method(follow_assist), A_CANT},
    {nullptr, nullptr, 0},
};

void c_follow(void)
{
    c_new(gensym("follow"), as_method(follow_free), sizeof(t_follow), 0, 0);
    addint(as_method(follow_int));
    addfloat(as_method(follow_float));
    addbang(as_method(midiseq_bang));
    midiseq_addmessages();
    for (const FollowMessage *m = s_follow_messages; m->name; m++)
        addmess(m->fn, m->name, m->arg, 0);
}

// The creation atoms: [-o] [file name] [skip window] [time window].
void read_arguments(t_follow *x, kro_int ac, const t_atom *av)
{
    t_object *box = _common_symbols->s_hash_B->s_thing;
    if (ac > 0 && av[0].a_type == A_SYM && !std::strcmp(av[0].a_w.w_sym->s_name, "-o")) {
        x->f_octave = 1;
        ac--, av++;
    }
    if (ac > 0) {
        if (av[0].a_type != A_SYM) {
            object_error(box, "bad filename");
        } else {
            x->f_seq.m_filename = av[0].a_w.w_sym;
            if (midiseq_locate(&x->f_seq, av[0].a_w.w_sym->s_name) != 0)
                object_error(box, "couldn't read %s", av[0].a_w.w_sym->s_name);
        }
    }
    if (ac > 1) {
        if (av[1].a_type == A_LONG)
            x->f_skipwin = int16_t(av[1].a_w.w_long < 0 ? 0 : av[1].a_w.w_long);
        else
            object_error(box, "third arg needs an integer");
    }
    if (ac > 2) {
        if (av[2].a_type == A_LONG)
            x->f_timewin = int16_t(av[2].a_w.w_long);
        else
            object_error(box, "fourth arg needs an integer");
    }
}

}  // namespace

void *follow_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    auto *x = static_cast<t_follow *>(box_obj_new(&s_follow_class, as_method(c_follow)));
    if (!x)
        return nullptr;
    x->f_pitchout = intout(x);
    x->f_noteout = intout(x);
    x->f_hidden_out = c_outlet_new(nullptr, nullptr);
    x->f_hidden_in = c_inlet_new(nullptr, &x->f_seq.m_ob, gensym("int"), gensym("in1"));
    if (x->f_hidden_out && x->f_hidden_in)
        outlet_add(x->f_hidden_out, reinterpret_cast<t_object *>(x->f_hidden_in));
    midiseq_init(&x->f_seq, x->f_hidden_out, nullptr);
    x->f_skipwin = 2;
    x->f_timewin = 150;
    x->f_pos = -1;
    x->f_atend = 1;
    read_arguments(x, ac, av);
    return x;
}
