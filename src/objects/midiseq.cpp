// midiseq.cpp - the "seq" object: records MIDI bytes with their times into
// the event store, plays them back at a chosen speed or following external
// clock ticks, and the store's own operations (midiseq.h). Files are in
// seqfile.cpp.
//
// Invariant: m_last is the last block of the chain starting at m_first and
// m_lastcount its number of events; every other block is full. While playing,
// m_cur lies in m_block before m_end; while recording m_cur is the next free
// slot of the last block and m_end its capacity.
#include "objects/midiseq.h"

#include <cstring>

#include "kernel/sched_internal.h"
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/creators.h"
#include "kernel/classic_internal.h"
#include "kernel/clock_internal.h"

using kro_native::as_method;

namespace {

// Keeps timed MIDI events in a chain of blocks, fills it from incoming bytes and sends it back out
// on a clock. Recorded bytes enter through midiseq_int, are gathered into whole messages or
// four-byte pieces of system-exclusive data, and are stored with the time since the event before.
// Playback sends the current event, moves on, then either sets the clock for the next one or
// leaves that to a later tick. Recording and playback share one cursor and the m_insysex flag, so
// starting either calls midiseq_stop first. midiseq_init must run before both.
t_messlist *s_seq_class = nullptr;  // class variable; main thread

// Bytes of the system messages F0..FF (F0 is handled as system exclusive).
constexpr uint8_t k_sysbytes[16] = {0, 1, 3, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// 1000 / 48 * 1024 is 21333.3, cut to a whole number; midiseq_tick counts whole seconds separately
// so that the lost fraction does not add up.
constexpr kro_int k_nominal_tick = 21333;  // one tick at 48 a second, in 1/1024 ms
constexpr kro_int k_tick_window = 40;      // ms a tick schedules ahead

bool is_twobyte(uint8_t status) { return status >= 0xC0 && status <= 0xDF; }

// Bytes of a message with this status (status included).
char message_length(uint8_t status)
{
    if (status >= 0xF0)
        return char(k_sysbytes[status & 15]);
    return is_twobyte(status) ? 2 : 3;
}

double now_ms() { return kro_clock_gettime(); }

// The end of the events in use in block b.
t_seqevent *block_end(t_midiseq *x, t_seqblock *b)
{
    // Relies on every block before the last being full: only the last one has a count of its own.
    return b->ev + (b->next ? k_seq_blockevents : x->m_lastcount);
}

}  // namespace

//==============================================================================
// The store.

void midiseq_init(t_midiseq *x, t_outlet *out, t_outlet *done)
{
    x->m_out = out;
    x->m_done = done;
    x->m_first.next = nullptr;
    x->m_last = x->m_block = &x->m_first;
    x->m_cur = x->m_first.ev;
    x->m_end = x->m_first.ev;
    x->m_lastcount = 0;
    x->m_factor = 1024;
    x->m_clock = clock_new(x, kro_native::fn_cast<method>(&midiseq_clk));
}

// The first block lies inside the object, so it is emptied but not freed. Afterwards m_cur equals
// m_end, which playback reads as an empty sequence; midiseq_record sets m_end to the capacity
// again.
void midiseq_clear(t_midiseq *x)
{
    t_seqblock *b = x->m_first.next;
    while (b) {
        t_seqblock *next = b->next;
        sysmem_freeptr(b);
        b = next;
    }
    x->m_first.next = nullptr;
    x->m_last = x->m_block = &x->m_first;
    x->m_cur = x->m_end = x->m_first.ev;
    x->m_lastcount = 0;
}

void midiseq_free(t_midiseq *x)
{
    midiseq_clear(x);
    if (x->m_clock)
        clock_free(x->m_clock);
    x->m_clock = nullptr;
}

bool midiseq_newblock(t_midiseq *x)
{
    // A spare block is taken before memory is asked for. On failure nothing has been changed yet,
    // so the chain and the cursor still hold.
    t_seqblock *b = x->m_spare;  // events are cleared as used
    if (b)
        x->m_spare = b->next;
    else if (!(b = static_cast<t_seqblock *>(sysmem_newptr(sizeof(t_seqblock)))))
        return false;
    b->next = x->m_block->next;
    x->m_block->next = b;
    x->m_last = x->m_block = b;
    x->m_cur = b->ev;
    x->m_end = b->ev + k_seq_blockevents;
    // Restarts the count for the new last block; the block before it is now counted as 16 through
    // its next pointer.
    x->m_lastcount = 0;
    return true;
}

kro_int midiseq_fillslow(t_midiseq *x, kro_int delta)
{
    // A delta of 140000 appends two fillers (131070 ms) and returns 8930 for the real event;
    // exactly 65535 needs no filler.
    while (delta > k_seq_maxdelta) {
        if (t_seqevent *e = midiseq_insevent(x, k_seq_maxdelta))
            e->b[0] = k_seq_filler;
        delta -= k_seq_maxdelta;
    }
    return delta;
}

kro_int midiseq_count(const t_midiseq *x)
{
    kro_int n = 0;
    for (const t_seqblock *b = &x->m_first; b->next; b = b->next)
        n += k_seq_blockevents;
    return n + x->m_lastcount;
}

bool midiseq_rewind(t_midiseq *x)
{
    x->m_block = &x->m_first;
    x->m_cur = x->m_first.ev;
    x->m_end = block_end(x, &x->m_first);
    return x->m_cur < x->m_end;
}

// At the end of a block the cursor moves to the next one. Past the last event it stays at m_end,
// so it must not be read after a false result.
bool midiseq_advance(t_midiseq *x)
{
    if (++x->m_cur < x->m_end)
        return true;
    if (!x->m_block->next)
        return false;
    x->m_block = x->m_block->next;
    x->m_cur = x->m_block->ev;
    x->m_end = block_end(x, x->m_block);
    return x->m_cur < x->m_end;
}

//==============================================================================
// Recording.

namespace {

// An event timed since the last recorded one (fillers first for long gaps).
t_seqevent *record_event(t_midiseq *x)
{
    double now = now_ms();
    double gap = now - x->m_lastrec;
    // The next gap is measured from here, even if storing this event fails.
    x->m_lastrec = now;
    kro_int delta = gap > 0 ? midiseq_fill(x, kro_int(gap)) : 0;
    return midiseq_insevent(x, delta);
}

// One byte of a system-exclusive message: a new event for 240 or when the
// current one is full, else the next byte of the current one.
void record_sysex(t_midiseq *x, uint8_t b)
{
    // The bytes 240 1 2 3 4 247 become two events, 240 1 2 3 and 4 247 0 0, so a later piece
    // starts with a data byte and is only recognised through m_insysex. The last test keeps m_cur
    // - 1 from pointing before the block when it holds no event.
    if (b == 0xF0 || x->m_index >= 4 || x->m_cur == x->m_last->ev) {
        t_seqevent *e = record_event(x);
        if (!e)
            return;
        e->b[0] = b;
        x->m_index = 1;
    } else {
        (x->m_cur - 1)->b[int(x->m_index++)] = b;
    }
    if (b == 0xF7) {
        x->m_insysex = 0;
        x->m_index = 0;
    }
}

// A status byte starts a new message; a complete one is stored at once.
void record_status(t_midiseq *x, uint8_t b)
{
    // An index of 1 is also the resting state after a complete message, so a status with no data
    // after it is not reported.
    if (x->m_expect && x->m_index >= 2 && x->m_index < x->m_expect)
        post("truncated midi message");
    x->m_expect = message_length(b);
    std::memset(x->m_msg, 0, sizeof x->m_msg);
    x->m_msg[0] = b;
    x->m_index = 1;
}

// Stores the message once its last byte is in. With 144 60 64 62 64 the index reaches 3 and an
// event is stored, then drops to 1; 62 and 64 overwrite the data bytes and a second event with
// status 144 follows.
void record_complete(t_midiseq *x)
{
    if (x->m_index < x->m_expect)
        return;
    if (t_seqevent *e = record_event(x))
        std::memcpy(e->b, x->m_msg, sizeof x->m_msg);
    x->m_index = 1;  // running status: the status stays
}

}  // namespace

// Routes one incoming byte, cut to 8 bits. 254 is dropped: it is MIDI active sensing, and as a
// stored status it would be taken for a filler.
void *midiseq_int(t_midiseq *x, kro_int n)
{
    auto b = uint8_t(n);
    if (!x->m_recording || b == 0xFE)
        return nullptr;
    if (b == 0xF0) {
        x->m_insysex = 1;
        // Ends running status, so data bytes after the system-exclusive message are ignored until
        // a new status comes.
        x->m_expect = 0;
    }
    if (x->m_insysex) {
        if (!(b & 0x80) || b == 0xF0 || b == 0xF7) {
            record_sysex(x, b);
            return nullptr;
        }
        // Another status inside the message closes it with a 247 of our own, then goes on below as
        // the start of a new message.
        post("unterminated sysex");
        record_sysex(x, 0xF7);
    }
    if (b & 0x80)
        record_status(x, b);
    else if (x->m_expect)
        x->m_msg[int(x->m_index++)] = b;
    else
        return nullptr;
    record_complete(x);
    return nullptr;
}

//==============================================================================
// Playback.

namespace {

void send_byte(t_midiseq *x, uint8_t b)
{
    if (x->m_out)
        outlet_int(x->m_out, b);
}

// Sends an event's bytes without the unused ones. Fillers send nothing and leave m_insysex as it
// is, so a long pause inside a system-exclusive message does not break it.
void play_event(t_midiseq *x, const t_seqevent *e)
{
    uint8_t status = e->b[0];
    if (status == k_seq_filler)
        return;
    // The flag outlives the call: an event without 247 leaves it set, and the next event is then
    // sent as raw bytes whatever its first byte is.
    if (x->m_insysex || status == 0xF0) {
        x->m_insysex = 1;
        for (uint8_t b : e->b) {
            send_byte(x, b);
            if (b == 0xF7) {
                x->m_insysex = 0;
                break;
            }
        }
        return;
    }
    int n = status > 0xF0 ? k_sysbytes[status & 15] : (is_twobyte(status) ? 2 : 3);
    for (int i = 0; i < n; i++)
        send_byte(x, e->b[i]);
}

// With factor 512 a delta of 1000 gives 1000 * 512 / 1024 = 500 ms. The product is formed in 64
// bits so that a large factor cannot overflow it.
kro_int scaled(const t_midiseq *x, kro_int delta) { return kro_int((int64_t(delta) * x->m_factor) >> 10); }

// Plays the current event and every following one due at once; schedules
// the next, or ends playback with a bang.
void play_from_current(t_midiseq *x)
{
    while (x->m_playing) {
        play_event(x, x->m_cur);
        if (!x->m_playing)
            return;  // stopped by what the event caused
        if (!midiseq_advance(x)) {
            // Cleared before the bang, so that a start caused by the bang is not undone here.
            x->m_playing = 0;
            if (x->m_done)
                outlet_bang(x->m_done);
            return;
        }
        kro_int delta = x->m_cur->delta;
        if (delta == 0)
            continue;
        kro_int delay = scaled(x, delta);
        // When following ticks, an event at or past the deadline is left for a later tick, which
        // knows the newer speed. A deadline of -1 holds back every event.
        if (!(x->m_deadline != 0 && x->m_deadline <= now_ms() + delay))
            clock_delay(x->m_clock, delay);
        // Counted whether or not the clock was set: m_playpos is the position of the event now
        // waiting, and midiseq_tick compares it with its own position.
        x->m_playpos += delta;
        return;
    }
}

}  // namespace

// midiseq_stop does not cancel the clock, so after a stop this test makes a late call do nothing.
void midiseq_clk(t_midiseq *x)
{
    if (x->m_playing)
        play_from_current(x);
}

void *midiseq_stop(t_midiseq *x)
{
    // An open system-exclusive message is closed with 247, into the store when recording or to the
    // outlet when playing, so that neither is left with an unfinished one.
    if (x->m_insysex) {
        post("incomplete sysex");
        if (x->m_recording)
            record_sysex(x, 0xF7);
        else
            send_byte(x, 0xF7);
        x->m_insysex = 0;
    }
    x->m_playing = x->m_recording = x->m_following = 0;
    return nullptr;
}

// Plays from the first event. A positive n is the speed with 1024 as normal, 0 means normal speed,
// and a negative n waits for ticks. An empty sequence leaves playback off and sends no bang.
void *midiseq_start(t_midiseq *x, kro_int n)
{
    kro_int speed = n > 0 ? n : 1024;
    x->m_deadline = n < 0 ? -1 : 0;
    midiseq_stop(x);
    x->m_insysex = 0;
    if (!midiseq_rewind(x))
        return nullptr;
    x->m_playing = 1;
    // The factor is the inverse of the speed: 2048 gives 512, so delays are halved.
    x->m_factor = 1048576 / speed;
    x->m_ticks = 0;
    x->m_playpos = x->m_cur->delta;
    if (x->m_deadline == 0)
        clock_delay(x->m_clock, scaled(x, x->m_cur->delta));
    return nullptr;
}

void *midiseq_bang(t_midiseq *x) { return midiseq_start(x, 1024); }

namespace {

void begin_recording(t_midiseq *x)
{
    x->m_recording = 1;
    // The first event's delta counts from this moment, so the silence before the first note is
    // kept, also when appending.
    x->m_lastrec = now_ms();
    x->m_insysex = 0;
    x->m_index = 0;
    x->m_expect = 0;
}

}  // namespace

void *midiseq_record(t_midiseq *x)
{
    midiseq_stop(x);
    midiseq_clear(x);
    x->m_end = x->m_first.ev + k_seq_blockevents;
    begin_recording(x);
    return nullptr;
}

void *midiseq_append(t_midiseq *x)
{
    midiseq_stop(x);
    x->m_block = x->m_last;
    // If the last block is full, this is one past its end, and midiseq_insevent links a new block
    // at the next event.
    x->m_cur = x->m_last->ev + x->m_lastcount;
    x->m_end = x->m_last->ev + k_seq_blockevents;
    begin_recording(x);
    return nullptr;
}

// Measures the speed from the time between two ticks and schedules the waiting event if it is
// near. The tick time is noted even when not playing. The first tick after a start only marks
// position 0.
void *midiseq_tick(t_midiseq *x)
{
    kro_int previous = x->m_lasttick;
    double now = now_ms();
    x->m_lasttick = kro_int(now);
    if (!x->m_playing || x->m_deadline == 0)
        return nullptr;
    kro_int c = x->m_ticks++;
    if (c == 0)
        return nullptr;
    kro_int g = x->m_lasttick - previous;
    // Bounds the interval so that a burst or a long pause cannot give an extreme speed.
    g = g < 2 ? 2 : (g > 1200 ? 1200 : g);
    // An interval of 21 ms gives 1032, close to normal; 42 ms gives 2064, about half speed.
    x->m_factor = kro_int(int64_t(g) * 1048576 / k_nominal_tick);
    kro_int tickpos = (c / 48) * 1000 + ((c % 48) * k_nominal_tick) / 1024;
    x->m_deadline = now + k_tick_window;
    // Real time left until the waiting event. At tick 1, tickpos is 20; with factor 1032 an event
    // at 50 gives 30 ms and is scheduled, while one at 70 gives 50 ms and is left until tick 2.
    kro_int m = kro_int(int64_t(x->m_factor) * (x->m_playpos - tickpos) / 1024);
    if (m < k_tick_window)
        clock_delay(x->m_clock, m);
    return nullptr;
}

// Replaces the first event's delta, which is the wait before playback begins; later events keep
// their spacing.
void *midiseq_delay(t_midiseq *x, kro_int ms)
{
    if (midiseq_count(x) == 0) {
        object_warn(&x->m_ob, "empty");
        return nullptr;
    }
    if (ms > k_seq_maxdelta || ms < 0) {
        object_error(&x->m_ob, "delay limited to 65535");
        return nullptr;
    }
    x->m_first.ev[0].delta = uint16_t(ms);
    return nullptr;
}

void *midiseq_hook(t_midiseq *x, double factor)
{
    auto f = kro_int(factor);
    for (t_seqblock *b = &x->m_first; b; b = b->next)
        for (t_seqevent *e = b->ev; e < block_end(x, b); e++)
            e->delta = uint16_t(e->delta * f);
    return nullptr;
}

//==============================================================================
// print.

namespace {

void print_sysex(const char *head, const t_seqevent *e)
{
    char line[96];
    int n = std::snprintf(line, sizeof line, head, long(e->delta));
    for (uint8_t b : e->b) {
        // A space is added only if the text does not already end in one, since both heads do:
        // "(10) 240 1 2 3".
        n += std::snprintf(line + n, sizeof line - size_t(n), "%s%d", n && line[n - 1] != ' ' ? " " : "", b);
        if (b == 0xF7)
            break;
    }
    post("%s", line);
}

void print_event(const t_seqevent *e, bool *insysex)
{
    uint8_t status = e->b[0];
    if (status == k_seq_filler) {
        post("(%ld)-> ", long(e->delta));
    } else if (*insysex || status == 0xF0) {
        print_sysex(status == 0xF0 ? "(%ld) " : "(%ld)-> ", e);
        *insysex = std::memchr(e->b, 0xF7, sizeof e->b) == nullptr;
    } else if (is_twobyte(status)) {
        post("(%ld) %d %d", long(e->delta), status, e->b[1]);
    } else {
        post("(%ld) %d %d %d", long(e->delta), status, e->b[1], e->b[2]);
    }
}

}  // namespace

// Prints at most the 16 events of the first block, with "..." when more blocks follow. The flag is
// carried between events so that later pieces of a system-exclusive message print as raw bytes.
void *midiseq_print(t_midiseq *x)
{
    if (midiseq_count(x) == 0) {
        post("no sequence");
        return nullptr;
    }
    post("midiseq:");
    bool insysex = false;
    for (t_seqevent *e = x->m_first.ev; e < block_end(x, &x->m_first); e++)
        print_event(e, &insysex);
    if (x->m_first.next)
        post("...");
    return nullptr;
}

//==============================================================================
// The class.

namespace {

void *seq_float(t_midiseq *x, double f) { return midiseq_int(x, kro_int(f)); }

void *seq_assist(t_midiseq *x, void *box, kro_int kind, kro_int index, char *text)
{
    (void)x, (void)box;
    const char *help = kind == 1 ? " MIDI Data In, Many Other Messages"
                                 : (index == 0 ? " MIDI Data Out When Playing" : " bang When Sequence Done");
    // Fills all 255 bytes, padding with zeros, so text must have room for them.
    std::strncpy(text, help, 255);
    return nullptr;
}

void *seq_free(t_midiseq *x)
{
    midiseq_free(x);
    return nullptr;
}

// One row of a message table; a row with a null name ends the table, and add_messages stops there.
struct SeqMessage {
    const char *name;  // selector
    method fn;         // the method
    char arg;          // its one argument code, or 0
};

// The messages seq and follow share.
const SeqMessage s_shared_messages[] = {
    {"start", as_method(midiseq_start), A_DEFLONG},
    {"stop", as_method(midiseq_stop), 0},
    {"record", as_method(midiseq_record), 0},
    {"append", as_method(midiseq_append), 0},
    {"delay", as_method(midiseq_delay), A_LONG},
    {"print", as_method(midiseq_print), 0},
    {"read", as_method(midiseq_rw), A_GIMME},
    {"write", as_method(midiseq_rw), A_GIMME},
    {"dump", as_method(midiseq_dump), 0},
    {nullptr, nullptr, 0},
};

// The messages of seq alone.
const SeqMessage s_seq_messages[] = {
    {"tick", as_method(midiseq_tick), 0},
    {"hook", as_method(midiseq_hook), A_FLOAT},
    {"assist", as_method(seq_assist), A_CANT},
    {nullptr, nullptr, 0},
};

void add_messages(const SeqMessage *m)
{
    for (; m->name; m++)
        addmess(m->fn, m->name, m->arg, 0);
}

void c_seq(void)
{
    // The class must exist before the calls below, which add to the class being described.
    c_new(gensym("seq"), as_method(seq_free), sizeof(t_midiseq), 0, 0);
    addint(as_method(midiseq_int));
    addfloat(as_method(seq_float));
    addbang(as_method(midiseq_bang));
    midiseq_addmessages();
    add_messages(s_seq_messages);
}

}  // namespace

void midiseq_addmessages(void) { add_messages(s_shared_messages); }

void *seq_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    auto *x = static_cast<t_midiseq *>(box_obj_new(&s_seq_class, as_method(c_seq)));
    if (!x)
        return nullptr;
    // Outlets are made from right to left, so the bang outlet comes first and the MIDI outlet ends
    // up as index 0, as seq_assist describes them.
    t_outlet *done = bangout(x);
    t_outlet *out = intout(x);
    midiseq_init(x, out, done);
    if (ac > 0 && av[0].a_type == A_SYM) {
        x->m_filename = av[0].a_w.w_sym;
        // The result is ignored: if the file is not found, the object is still made. The store
        // must be initialised by then, as reading fills it.
        midiseq_locate(x, x->m_filename->s_name);
    }
    return x;
}
